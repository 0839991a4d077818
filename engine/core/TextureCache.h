#pragma once
// Sizes of pictures, read from their PNG headers once per file. The core needs only sizes; the
// backend decodes the pixels into its own textures.

#include <map>
#include <optional>
#include <string>

#include "engine/core/Types.h"

namespace engine {

class TextureCache {
public:
    static TextureCache* getInstance();
    // Pixel size of a picture found through FileUtils; none when missing or not a PNG.
    std::optional<Size> getPixelSize(const std::string& file);
    // Size in points: pixels divided by the Director's content-scale factor.
    std::optional<Size> getSize(const std::string& file);
    void removeAllTextures() { sizes_.clear(); }

private:
    std::map<std::string, Size> sizes_;
};

// Width and height from the IHDR chunk of PNG bytes; none when the bytes are not a PNG.
std::optional<Size> pngSizeFromHeader(const unsigned char* data, size_t length);

}  // namespace engine
