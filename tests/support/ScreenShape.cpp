#include "support/ScreenShape.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/TextureCache.h"
#include "engine/sdl/TtfFonts.h"
#include "game/ViewState.h"
#include "startup/StartupMetrics.h"
#include "startup/WaitScene.h"
#include "table/TableDriver.h"

namespace fs = std::filesystem;

namespace {

// The game's font names linked to the installed files that fill them.
bool linkFonts(const fs::path& dir) {
    std::ifstream list(VK_FONT_LIST);
    if (!list) return false;
    bool any = false;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto bar1 = line.find('|');
        // With no first bar the search starts again at 0 and finds none either, so testing both
        // afterwards is enough. A line "a|b|c" gives the name "a" and the file "b".
        const auto bar2 = line.find('|', bar1 + 1);
        if (bar1 == std::string::npos || bar2 == std::string::npos) continue;
        const std::string name = line.substr(0, bar1);
        const std::string file = line.substr(bar1 + 1, bar2 - bar1 - 1);
        std::error_code ec;
        // The error_code forms keep a missing font or an unwritable folder from throwing; such a
        // line just adds no link.
        if (!fs::is_regular_file(file, ec)) continue;
        const fs::path link = dir / name;
        fs::create_directories(link.parent_path(), ec);
        // A link from an earlier call with the same root is kept, and counts as success below.
        if (!fs::exists(link, ec)) fs::create_symlink(file, link, ec);
        // One usable font is enough for true.
        any = any || fs::exists(link, ec);
    }
    return any;
}

}  // namespace

const std::vector<WindowShape>& windowShapes() {
    static const std::vector<WindowShape> shapes{{480, 320},  {800, 480},   {844, 390},
                                                 {1280, 720}, {1920, 1080}, {2560, 1080}};
    return shapes;
}

std::string shapeName(WindowShape shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height);
}

void writeBucketPictures(const std::string& dir, const std::string& bucket) {
    std::ifstream catalogue(VK_PICTURE_CATALOGUE);
    // Counted from 1, hence the -1 below; an unknown bucket name falls to the first size.
    const int column = bucket == "res2048" ? 3 : bucket == "res1024" ? 2 : 1;
    std::string line;
    while (std::getline(catalogue, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string name, sizes[3];
        in >> name >> sizes[0] >> sizes[1] >> sizes[2];
        unsigned w = 0, h = 0;
        // A size such as "120x80" gives 120 and 80; a row with a missing or malformed size is
        // passed over.
        if (std::sscanf(sizes[column - 1].c_str(), "%ux%u", &w, &h) != 2) continue;
        const fs::path path = fs::path(dir) / name;
        // An existing file is not rewritten, so each bucket needs a folder of its own.
        if (!fs::exists(path)) tabledriver::writePngHeader(path.string(), w, h);
    }
}

bool useWindow(WindowShape shape, const std::string& root) {
    auto* d = engine::Director::getInstance();
    d->setFrameSize(static_cast<float>(shape.width), static_cast<float>(shape.height));
    d->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
    const ResolutionBucket& bucket = resolutionBucketForHeight(static_cast<float>(shape.height));
    d->setContentScaleFactor(contentScaleFor(bucket));

    const fs::path pictures = fs::path(root) / bucket.folder;
    writeBucketPictures(pictures.string(), bucket.folder);
    const fs::path fonts = fs::path(root) / "fonts";
    const bool realFonts = linkFonts(fonts);
    auto* files = engine::FileUtils::getInstance();
    files->setSearchPaths({pictures.string() + "/", fonts.string() + "/"});
    // Pictures loaded for an earlier shape may have another bucket's sizes, so they must not be
    // used again.
    engine::TextureCache::getInstance()->removeAllTextures();

    // One font library for the whole process; the Director keeps its metrics across resets.
    static auto library = std::make_unique<engine::FontLibrary>();
    // Without any linked font the Director's present metrics stay as they are.
    if (realFonts) d->setFontMetrics(std::make_unique<engine::TtfFontMetrics>(*library));

    auto* s = ViewState::getInstance();
    const engine::Size v = d->getVisibleSize();
    s->visibleWidth = v.width;
    s->visibleHeight = v.height;
    s->centerX = v.width / 2;
    s->centerY = v.height / 2;
    s->resolutionFolder = bucket.folder;
    // Comes after the shared metrics, search paths and fonts, so that the table is measured for
    // this shape and not the last one.
    WaitScene::measureTable();
    return realFonts;
}
