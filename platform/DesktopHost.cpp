#include "platform/DesktopHost.h"

#include "engine/core/Log.h"

namespace platform {

bool DesktopHost::removeDirectory(const std::string& path, bool /*flag*/) {
#ifdef VK_HAVE_RESOURCE_FILES
    return engine::removeResourceRoot(path);
#else
    // TODO: remove through engine/core/ResourceFiles once it is part of the engine.
    engine::log(" QUORIV: desktop host cannot remove %s yet", path.c_str());
    return false;
#endif
}

void DesktopHost::saveToFile(const std::string& name, const std::string& payload,
                             const std::string& bucket, const std::string& kind) {
#ifdef VK_HAVE_RESOURCE_FILES
    if (!engine::saveResourceFile(name, payload, bucket, kind)) {
        engine::log(" QUORIV: could not write resource %s (%s)", name.c_str(), kind.c_str());
    }
#else
    // TODO: write through engine/core/ResourceFiles once it is part of the engine.
    (void)payload;
    engine::log(" QUORIV: desktop host cannot write %s/%s (%s) yet", bucket.c_str(), name.c_str(),
                kind.c_str());
#endif
}

std::unique_ptr<Host> createDesktopHost() {
    return std::make_unique<DesktopHost>();
}

}  // namespace platform
