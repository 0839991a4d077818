#include "engine/core/Base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kBad = 0xFF000000u;

// Four tables, one per position in a group of four characters: each gives the character's six
// bits already shifted to their place in the 24-bit group, or kBad. A group then decodes with
// four loads and three ORs, and one test of the high byte catches any invalid character.
struct DecodeTables {
    std::array<std::uint32_t, 256> t[4];
};

constexpr DecodeTables makeTables() {
    DecodeTables d{};
    for (int pos = 0; pos < 4; ++pos) {
        for (auto& v : d.t[pos]) v = kBad;
        for (std::uint32_t i = 0; i < 64; ++i) {
            d.t[pos][static_cast<unsigned char>(kAlphabet[i])] = i << (18 - 6 * pos);
        }
    }
    return d;
}

constexpr DecodeTables kTables = makeTables();

inline std::uint32_t group(const unsigned char* p) {
    return kTables.t[0][p[0]] | kTables.t[1][p[1]] | kTables.t[2][p[2]] | kTables.t[3][p[3]];
}

// The three bytes of a group followed by one byte of no meaning, in memory order.
inline std::uint32_t bytesOf(std::uint32_t g) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(g << 8);
    return g << 8;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    if (n - i == 1) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (n - i == 2) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8);
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::size_t base64DecodedSize(std::string_view text) {
    if (text.size() % 4 != 0) return 0;
    std::size_t size = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    return size;
}

std::optional<std::size_t> base64DecodeInto(std::string_view text, unsigned char* out) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t groups = text.size() / 4;
    unsigned char* o = out;

    // Every group but the last one is a full group. Bulk: two groups per step, each stored as
    // four bytes whose fourth is overwritten by the next group. The loop stops before the last
    // group, which always yields at least one byte, so no store passes the decoded size.
    std::size_t g = 0;
    std::uint32_t bad = 0;
    for (; g + 2 < groups; g += 2) {
        const std::uint32_t a = group(in + 4 * g);
        const std::uint32_t b = group(in + 4 * g + 4);
        bad |= a | b;
        const std::uint32_t wa = bytesOf(a);
        const std::uint32_t wb = bytesOf(b);
        std::memcpy(o, &wa, 4);
        std::memcpy(o + 3, &wb, 4);
        o += 6;
    }
    for (; g + 1 < groups; ++g) {
        const std::uint32_t a = group(in + 4 * g);
        bad |= a;
        o[0] = static_cast<unsigned char>(a >> 16);
        o[1] = static_cast<unsigned char>(a >> 8);
        o[2] = static_cast<unsigned char>(a);
        o += 3;
    }
    if (bad & kBad) return std::nullopt;

    // The last group may carry padding: "xx==" gives one byte, "xxx=" two.
    const unsigned char* p = in + 4 * (groups - 1);
    if (p[3] != '=') {
        const std::uint32_t a = group(p);
        if (a & kBad) return std::nullopt;
        o[0] = static_cast<unsigned char>(a >> 16);
        o[1] = static_cast<unsigned char>(a >> 8);
        o[2] = static_cast<unsigned char>(a);
        o += 3;
    } else if (p[2] != '=') {
        const std::uint32_t a = kTables.t[0][p[0]] | kTables.t[1][p[1]] | kTables.t[2][p[2]];
        if ((a & kBad) || (a & 0xFF)) return std::nullopt;
        o[0] = static_cast<unsigned char>(a >> 16);
        o[1] = static_cast<unsigned char>(a >> 8);
        o += 2;
    } else {
        const std::uint32_t a = kTables.t[0][p[0]] | kTables.t[1][p[1]];
        if ((a & kBad) || (a & 0xFFFF)) return std::nullopt;
        o[0] = static_cast<unsigned char>(a >> 16);
        o += 1;
    }
    return static_cast<std::size_t>(o - out);
}

bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    const std::size_t size = base64DecodedSize(text);
    if (text.size() % 4 != 0) return false;
    out.resize(size);
    auto written = base64DecodeInto(text, reinterpret_cast<unsigned char*>(out.data()));
    if (!written || *written != size) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    if (!base64Decode(text, out)) return std::nullopt;
    return out;
}

}  // namespace engine
