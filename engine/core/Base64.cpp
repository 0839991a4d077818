#include "engine/core/Base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
// Sixteen characters at a time with SSSE3 (every x86-64 processor of the last fifteen years has
// it; the scalar loop below stays the fallback and does the tail). Characters become their six-bit
// values through nibble lookups; a character outside the alphabet sets a bit in `bad`. Then two
// multiply-adds pack each group of four values into 24 bits and a shuffle puts the three bytes of
// each group in order. Each step stores 16 bytes of which 12 count, so the caller keeps four bytes
// of room after the last step. Returns the number of characters consumed.
__attribute__((target("ssse3"))) std::size_t decodeBlocksSsse3(const unsigned char* in,
                                                               std::size_t blocks,
                                                               unsigned char* out, bool& bad) {
    // Which nibble pairs are outside the alphabet: a bit common to lut_lo[lo] and lut_hi[hi].
    const __m128i lutLo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                        0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                        0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What to add to a character to get its value, by its high nibble ('/' has its own entry).
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i pack1 = _mm_set1_epi32(0x01400140);
    const __m128i pack2 = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i invalid = _mm_setzero_si128();
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b));
        const __m128i hi = _mm_and_si128(_mm_srli_epi32(chars, 4), nibble);
        const __m128i lo = _mm_and_si128(chars, nibble);
        invalid = _mm_or_si128(
            invalid, _mm_and_si128(_mm_shuffle_epi8(lutLo, lo), _mm_shuffle_epi8(lutHi, hi)));
        const __m128i roll =
            _mm_shuffle_epi8(lutRoll, _mm_add_epi8(_mm_cmpeq_epi8(chars, slash), hi));
        const __m128i values = _mm_add_epi8(chars, roll);
        const __m128i pairs = _mm_maddubs_epi16(values, pack1);
        const __m128i groups = _mm_madd_epi16(pairs, pack2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * b), _mm_shuffle_epi8(groups, order));
    }
    // Characters of 0x80 and above have a high nibble of 8 or more, which every lut_lo entry
    // flags through bit 0x10.
    bad = _mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF;
    return blocks * 16;
}

bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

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
#if defined(__x86_64__) || defined(__i386__)
    // Four groups per block; two groups stay behind every block for the room its wide store needs
    // and for the last group's padding.
    if (haveSsse3() && groups > 6) {
        const std::size_t blocks = (groups - 2) / 4;
        bool blockBad = false;
        decodeBlocksSsse3(in, blocks, o, blockBad);
        if (blockBad) return std::nullopt;
        g = blocks * 4;
        o += blocks * 12;
    }
#endif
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
