#include "engine/core/PngCheck.h"

#include <array>
#include <cstring>

namespace engine {

namespace {

// Eight tables of 256 entries: table k advances a byte by k more zero bytes, so eight bytes are
// folded in per step (slicing by eight) instead of one.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables kCrc = makeCrcTables();

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

std::uint32_t pngCrc32(const unsigned char* data, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint32_t lo =
            crc ^ (std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                   std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24);
        crc = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
              kCrc[4][lo >> 24] ^ kCrc[3][data[i + 4]] ^ kCrc[2][data[i + 5]] ^
              kCrc[1][data[i + 6]] ^ kCrc[0][data[i + 7]];
    }
    for (; i < length; ++i) crc = kCrc[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool isIntactPng(const unsigned char* data, std::size_t length) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || length < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
    std::size_t pos = 8;
    bool first = true;
    while (length - pos >= 12) {
        const std::uint32_t size = bigEndian32(data + pos);
        // Length, type, data, CRC: the data must end at least four bytes before the file does.
        if (size > length - pos - 12) return false;
        const unsigned char* type = data + pos + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0) return false;
        first = false;
        if (pngCrc32(type, 4 + std::size_t{size}) != bigEndian32(type + 4 + size)) return false;
        pos += 12 + std::size_t{size};
        if (std::memcmp(type, "IEND", 4) == 0) return pos == length;
    }
    return false;
}

}  // namespace engine
