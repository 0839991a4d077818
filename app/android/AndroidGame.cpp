// The game on Android. SDL's Java activity (which the host activity extends) loads this library,
// which registers the host's native methods in JNI_OnLoad, then calls SDL_main on its own thread
// with a window that fills the screen. The writable folder and the language come from the host;
// the host serves the ads itself (its key names the host's ad network), so the C++ ads SDK is the
// one that never fills.

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/android/AndroidStart.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/sdl/DesktopApp.h"
#include "engine/sdl/DesktopDevice.h"
#include "platform/AdsManager.h"
#include "platform/AdsSdk.h"
#include "platform/HostBridge.h"
#include "platform/JniHost.h"
#include "platform/RemoteConfig.h"
#include "platform/RemoteSettings.h"
#include "startup/Application.h"
#include "startup/ProcessObjects.h"

#ifdef VK_LOGCAT
#include "app/android/LogcatSink.h"
#endif

namespace {

// Web addresses open in the phone's browser through SDL.
class AndroidDevice : public engine::Device {
  public:
    bool openURL(const std::string& url) override {
        openedUrls.push_back(url);
        return engine::isOpenableUrl(url) && SDL_OpenURL(url.c_str()) == 0;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int SDL_main(int /*argc*/, char* /*argv*/[]) {
#ifdef VK_LOGCAT
    engine::setLogSink(android_app::logcatSink());
#endif
    auto host = std::make_unique<platform::JniHost>(platform::loadedJavaVM());
    const android_app::StartSettings start =
        android_app::startSettings(host->getWritablePath(), host->getLanguage());
    if (start.writablePath.empty()) {
        engine::log(" QUORIV: the host gives no writable folder; the game cannot start");
        return 1;
    }
    // Made before anything of the game runs and destroyed when the library's main ends, after
    // the window and the scenes.
    ProcessObjects objects;
    objects.files().setWritablePath(start.writablePath);

    auto* d = &objects.director();
    d->setStore(std::make_unique<engine::SqliteStore>(start.writablePath + "settings.db"));
    objects.openPlayerRecords(start.writablePath + "settings.db");
    auto device = std::make_unique<AndroidDevice>();
    device->setCurrentLanguage(start.language);
    objects.setDevice(std::move(device));

    // The host writes what its remote configuration delivered next to the store; a missing file
    // means nothing was delivered.
    RemoteSettings::setBackend(
        platform::createDesktopRemoteConfig(start.writablePath + "remote-config.ini"));
    HostBridge::setHost(std::move(host));
    AdsManager::setSdk(platform::createDesktopAdsSdk());

    engine::DesktopOptions window;
    window.fullscreen = true;
    engine::DesktopApp app(window);
    if (!app.init()) return 1;

    Application application(objects);
    app.onEnterBackground = [&application] { application.enterBackground(); };
    app.onEnterForeground = [&application] { application.enterForeground(); };
    application.launch();

    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    float dt = 0;
    while (app.frame(dt)) {
        // In the background SDL's activity is paused; wait for it instead of spinning.
        if (app.isInBackground()) SDL_WaitEventTimeout(nullptr, 100);
        const Uint64 now = SDL_GetPerformanceCounter();
        dt = static_cast<float>(std::min(0.25, static_cast<double>(now - last) / freq));
        last = now;
    }
    d->reset();
    return 0;
}
