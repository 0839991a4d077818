/*
 * Creates, installs and tears down the engine's process-wide objects.
 */
#include "engine/core/EngineObjects.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/TextureCache.h"

namespace engine {

void missingProcessObject(const char* typeName) {
    std::fprintf(stderr,
                 "process-wide object %s used outside its owner's lifetime (before it was made or "
                 "after it was destroyed)\n",
                 typeName);
    // Flushed explicitly because abort() does not promise to write out buffered streams.
    std::fflush(stderr);
    std::abort();
}

EngineObjects::EngineObjects() {
    // Checked before anything is made, so a second owner aborts without replacing the first one's
    // installed pointers.
    if (Director::installed() || FileUtils::installed() || TextureCache::installed())
        missingProcessObject("EngineObjects (a second owner)");
    files_ = std::make_unique<FileUtils>();
    FileUtils::install(files_.get());
    director_ = std::make_unique<Director>();
    Director::install(director_.get());
    textures_ = std::make_unique<TextureCache>();
    TextureCache::install(textures_.get());
}

EngineObjects::~EngineObjects() {
    // Scenes, listeners, timers and actions go while every object they may use is still there.
    director_->reset();
    // Each object is uninstalled before it is destroyed, so the installed pointer does not outlive
    // it. The Director goes before FileUtils, which its scenes may have used.
    TextureCache::install(nullptr);
    textures_.reset();
    Director::install(nullptr);
    director_.reset();
    FileUtils::install(nullptr);
    files_.reset();
}

}  // namespace engine
