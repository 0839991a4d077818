/*
 * Gives the desktop its real host actions: rating opens the build's project address through the
 * Director, while removing a directory and saving a resource go to the engine's file helpers with
 * the writable path as their root. Failures are logged and do not stop the game. The caller of
 * removeDirectory() also gets the result, whereas saveToFile() has no way to report one.
 */
#include "platform/DesktopHost.h"

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/ResourceFiles.h"

#ifndef VK_PROJECT_URL
#error "VK_PROJECT_URL must be set by the build"
#endif

namespace platform {

const char* projectPage() {
    return VK_PROJECT_URL;
}

void DesktopHost::rateGame() {
    engine::Director::getInstance()->openURL(projectPage());
}

// The flag has no effect here: true and false remove the same directory.
bool DesktopHost::removeDirectory(const std::string& path, bool /*flag*/) {
    const std::string& root = engine::FileUtils::getInstance()->getWritablePath();
    const bool removed = engine::removeResourceDirectory(root, path);
    if (!removed) engine::logWarning(" QUORIV: could not remove %s", path.c_str());
    return removed;
}

void DesktopHost::saveToFile(const std::string& name, const std::string& payload,
                             const std::string& bucket, const std::string& kind) {
    const std::string& root = engine::FileUtils::getInstance()->getWritablePath();
    if (!engine::saveResourceFile(root, name, payload, bucket, kind)) {
        // The writer has said why, once for every file that fails the same way.
        engine::logDebug(" QUORIV: could not write resource %s (bucket %s, kind %s)", name.c_str(),
                         bucket.c_str(), kind.c_str());
    }
}

std::unique_ptr<Host> createDesktopHost() {
    return std::make_unique<DesktopHost>();
}

}  // namespace platform
