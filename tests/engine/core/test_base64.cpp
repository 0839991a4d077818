#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/Base64.h"

namespace {

using engine::base64Decode;
using engine::base64DecodedSize;
using engine::base64Encode;

// RFC 4648, section 10.
const std::pair<const char*, const char*> kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, RfcVectorsEncodeAndDecode) {
    for (auto [plain, coded] : kRfcVectors) {
        SCOPED_TRACE(coded);
        EXPECT_EQ(base64Encode(plain), coded);
        auto decoded = base64Decode(coded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, plain);
        EXPECT_EQ(base64DecodedSize(coded), std::string(plain).size());
    }
}

TEST(Base64, RoundTripsEveryLengthAndByteValue) {
    // Lengths around the bulk loop's two-group steps, with every byte value present.
    std::mt19937 gen(7);
    for (std::size_t n = 0; n < 70; ++n) {
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 37 + gen()) & 0xFF);
        auto decoded = base64Decode(base64Encode(bytes));
        ASSERT_TRUE(decoded.has_value()) << n;
        EXPECT_EQ(*decoded, bytes) << n;
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(base64Decode(base64Encode(all)).value(), all);
}

TEST(Base64, RefusesMalformedText) {
    const char* bad[] = {
        "Zg",                            // not a multiple of four
        "Zg=",                           // same
        "Zm9v\n",                        // line break
        "Zm 9v",                         // space
        "Zm9v Zm9v",                     // space between groups
        "Zg==Zm9v",                      // padding before the end
        "Z===",                          // three pad characters
        "====",                          // padding only
        "Zm=v",                          // pad character inside the last group
        "Zh==",                          // unused bits not zero (the canonical text is "Zg==")
        "Zm9=",                          // same for a two-byte group ("Zm8=")
        "Zm9v-_8=",                      // URL-safe alphabet is not standard Base64
        "Zm9vYmFyZm9vYmFyZm9vYmFy*m9v",  // a bad character deep inside the bulk part
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string out = "old";
        EXPECT_FALSE(base64Decode(text, out));
        EXPECT_TRUE(out.empty());
    }
    const std::string withNul("Zm9v\0Zm9", 8);
    EXPECT_FALSE(base64Decode(withNul).has_value());
}

// The wide loop handles sixteen characters at a time: every byte value, at every position of a
// block and of the tail, must be taken exactly when it is in the alphabet and decode to its value.
TEST(Base64, EveryByteValueAtEveryPositionOfALongText) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string base = base64Encode(std::string(60, '\x5A'));  // 80 characters, no padding
    ASSERT_EQ(base.size(), 80u);
    for (int c = 0; c < 256; ++c) {
        const auto at = alphabet.find(static_cast<char>(c));
        for (std::size_t pos = 0; pos < base.size(); ++pos) {
            std::string text = base;
            text[pos] = static_cast<char>(c);
            auto decoded = base64Decode(text);
            if (at == std::string::npos) {
                EXPECT_FALSE(decoded.has_value()) << "byte " << c << " at " << pos;
                continue;
            }
            ASSERT_TRUE(decoded.has_value()) << "byte " << c << " at " << pos;
            // The changed character carries six bits of the output: compare with the encoding.
            EXPECT_EQ(base64Encode(*decoded), text) << "byte " << c << " at " << pos;
        }
    }
}

TEST(Base64, LongRandomTextsRoundTrip) {
    std::mt19937 gen(11);
    for (std::size_t n : {100u, 1000u, 4096u, 65537u, 300001u}) {
        std::string bytes(n, '\0');
        for (auto& b : bytes) b = static_cast<char>(gen() & 0xFF);
        const std::string text = base64Encode(bytes);
        EXPECT_EQ(base64Decode(text).value(), bytes) << n;
        std::string damaged = text;
        damaged[text.size() / 2] = '.';
        EXPECT_FALSE(base64Decode(damaged).has_value()) << n;
    }
}

}  // namespace
