/*
 * Answers picture sizes from the first 24 bytes of a PNG, without decoding any pixels. getSize
 * scales what getPixelSize finds, and getPixelSize remembers successes and failures alike by name
 * until FileUtils reports another generation.
 */
#include "engine/core/TextureCache.h"

#include <cstring>
#include <fstream>

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"

namespace engine {

std::optional<Size> pngSizeFromHeader(const unsigned char* d, size_t n) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length test comes first, because the comparisons and both size reads reach up to byte
    // 23.
    if (n < 24 || std::memcmp(d, sig, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // PNG integers are big-endian: bytes 00 00 01 00 give 256.
    auto be32 = [&](size_t o) {
        return (std::uint32_t(d[o]) << 24) | (std::uint32_t(d[o + 1]) << 16) |
               (std::uint32_t(d[o + 2]) << 8) | std::uint32_t(d[o + 3]);
    };
    return Size(static_cast<float>(be32(16)), static_cast<float>(be32(20)));
}

std::optional<Size> TextureCache::getPixelSize(const std::string& file) {
    auto* files = FileUtils::getInstance();
    if (files->filesGeneration() != generation_) {
        // Files were written or the search paths changed: every answer may differ now.
        sizes_.clear();
        generation_ = files->filesGeneration();
    }
    if (auto it = sizes_.find(file); it != sizes_.end()) return it->second;
    std::optional<Size> size;
    // A second pass runs only after repairFile reports success, so a file that stays unreadable
    // cannot loop.
    for (int attempt = 0; attempt < 2 && !size; ++attempt) {
        const std::string full = files->fullPathForFilename(file);
        if (!full.empty()) {
            unsigned char header[24];
            std::ifstream in(full, std::ios::binary);
            if (in.read(reinterpret_cast<char*>(header), sizeof header))
                size = pngSizeFromHeader(header, sizeof header);
        } else if (auto it = standIns_.find(file); it != standIns_.end()) {
            size = it->second;
            break;
        }
        // Missing or not a PNG: written again from the program's copy, if it has one.
        if (!size && (attempt > 0 || !files->repairFile(file))) break;
    }
    sizes_[file] = size;
    return size;
}

std::optional<Size> TextureCache::getSize(const std::string& file) {
    auto px = getPixelSize(file);
    if (!px) return std::nullopt;
    // At a factor of 2, 200 pixels become 100 points.
    float f = Director::getInstance()->getContentScaleFactor();
    return Size(px->width / f, px->height / f);
}

}  // namespace engine
