#pragma once
// Whether the bytes of a PNG file are whole: the signature, then chunks whose lengths stay inside
// the file and whose CRCs match, an IHDR first and an IEND last with nothing after it. A file cut
// short or with changed bytes fails here, before a decoder sees it and complains on its own.

#include <cstddef>
#include <cstdint>

namespace engine {

bool isIntactPng(const unsigned char* data, std::size_t length);

// The CRC-32 of PNG chunks (ISO 3309, polynomial 0xEDB88320), continued from `crc`.
std::uint32_t pngCrc32(const unsigned char* data, std::size_t length, std::uint32_t crc = 0);

}  // namespace engine
