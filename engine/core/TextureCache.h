#pragma once
// Sizes of pictures, read from their PNG headers once per file. The core needs only sizes; the
// backend decodes the pixels into its own textures.

#include <map>
#include <optional>
#include <string>

#include "engine/core/ProcessWide.h"
#include "engine/core/Types.h"

namespace engine {

// Process-wide: made by EngineObjects; getInstance() is the one it made.
class TextureCache : public ProcessWide<TextureCache> {
  public:
    // Pixel size of a picture found through FileUtils; none when missing or not a PNG.
    std::optional<Size> getPixelSize(const std::string& file);
    // Size in points: pixels divided by the Director's content-scale factor.
    std::optional<Size> getSize(const std::string& file);
    void removeAllTextures() { sizes_.clear(); }
    // Pixel sizes answered for names that no file provides: a headless run (the simulator, tests)
    // lays the table out without any picture file.
    void setStandInSizes(std::map<std::string, Size> pixelSizes) {
        standIns_ = std::move(pixelSizes);
        sizes_.clear();
    }

  private:
    // By name; an empty entry is a name not found, looked for again once files were written.
    std::map<std::string, std::optional<Size>> sizes_;
    unsigned generation_ = 0;
    std::map<std::string, Size> standIns_;
};

// Width and height from the IHDR chunk of PNG bytes; none when the bytes are not a PNG.
std::optional<Size> pngSizeFromHeader(const unsigned char* data, size_t length);

}  // namespace engine
