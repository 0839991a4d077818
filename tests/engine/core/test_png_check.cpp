// The PNG check that runs before a picture is decoded: a whole file passes, and every kind of
// damage a cache can suffer (cut short, bytes changed, garbage after the end, not a PNG) fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Base64.h"
#include "engine/core/PngCheck.h"

using namespace engine;

namespace {

// A 1 x 1 RGB picture (IHDR, IDAT, IEND; 69 bytes), made with Python's zlib.
std::vector<unsigned char> onePixel() {
    const std::string text = base64Decode(
                                 "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP438AA"
                                 "AAQBAYDFKhhdAAAAAElFTkSuQmCC")
                                 .value();
    return {text.begin(), text.end()};
}

TEST(PngCheck, CrcOfTheStandardCheckString) {
    const std::string check = "123456789";
    EXPECT_EQ(pngCrc32(reinterpret_cast<const unsigned char*>(check.data()), check.size()),
              0xCBF43926u);
    const std::string iend = "IEND";
    EXPECT_EQ(pngCrc32(reinterpret_cast<const unsigned char*>(iend.data()), iend.size()),
              0xAE426082u);
}

TEST(PngCheck, AWholeFilePassesAndEveryDamageFails) {
    const std::vector<unsigned char> good = onePixel();
    ASSERT_GT(good.size(), 50u);
    EXPECT_TRUE(isIntactPng(good.data(), good.size()));

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{20},
                            good.size() - 12, good.size() - 1})
        cases.push_back({"cut short", {good.begin(), good.begin() + static_cast<long>(cut)}});
    for (std::size_t at :
         {std::size_t{0}, std::size_t{12}, std::size_t{20}, std::size_t{40}, good.size() - 5}) {
        auto changed = good;
        changed[at] ^= 0x40;
        cases.push_back({"a byte changed", changed});
    }
    auto longer = good;
    longer.push_back(0);
    cases.push_back({"garbage after IEND", longer});
    auto lying = good;
    lying[8 + 3] = 0xFF;  // IHDR claims 255 bytes
    cases.push_back({"a chunk longer than the file", lying});
    const std::string text = "not a picture at all, just some text of a length";
    cases.push_back({"text", {text.begin(), text.end()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + (" (" + std::to_string(c.bytes.size()) + " bytes)"));
        EXPECT_FALSE(isIntactPng(c.bytes.data(), c.bytes.size()));
    }
    EXPECT_FALSE(isIntactPng(nullptr, 0));
}

}  // namespace
