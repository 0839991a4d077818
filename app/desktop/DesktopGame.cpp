#include "app/desktop/DesktopGame.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/DesktopOptions.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/sdl/DesktopApp.h"
#include "engine/sdl/DesktopDevice.h"
#include "game/QVShared.h"
#include "game/Random.h"
#include "platform/AdmobHelper.h"
#include "platform/DesktopHost.h"
#include "platform/FirebaseHelper.h"
#include "platform/MatchSaveStore.h"
#include "platform/QVJNIHelper.h"
#include "platform/RemoteConfig.h"
#include "platform/StatsStore.h"
#include "screens/QVKorvelSceneMenu.h"
#include "startup/QVApplication.h"
#include "startup/QVWaitScene.h"

namespace {

// The desktop as the game's host. With simulated ads it offers rewarded ads and reports a
// connection (the menu refreshes the ad state only when online); remote configuration counts as
// available when its settings file exists.
class GameHost : public platform::DesktopHost {
  public:
    GameHost(bool simulatedAds, bool remoteConfig)
        : simulatedAds_(simulatedAds), remoteConfig_(remoteConfig) {}
    bool isRewardEnabled() override { return simulatedAds_; }
    bool isConnected() override { return simulatedAds_; }
    bool isGooglePlayServicesAvailable() override { return remoteConfig_; }

  private:
    bool simulatedAds_;
    bool remoteConfig_;
};

// Set by SIGUSR1 when VK_SIGNAL_SCREENSHOT names a file: a screenshot of the next frame is written
// there. Lets an outside driver (the end-to-end test) look at the window at the moments it picks.
std::atomic<bool> screenshotRequested{false};
extern "C" void onScreenshotSignal(int) {
    screenshotRequested = true;
}

std::string programName(const char* argv0) {
    if (!argv0 || !*argv0) return "vorna-korvel";
    return std::filesystem::path(argv0).filename().string();
}

// Keeps the shared metrics and the hand anchors in step with a resized window. A menu alone on
// the stack is built again for the new width; a table keeps the layout it was dealt with.
void followResize() {
    auto* d = engine::Director::getInstance();
    auto* s = QVShared::getInstance();
    const engine::Size v = d->getVisibleSize();
    if (v.width == s->visibleWidth && v.height == s->visibleHeight) return;
    s->visibleWidth = v.width;
    s->visibleHeight = v.height;
    s->centerX = v.width * 0.5f;
    s->centerY = v.height * 0.5f;
    QVWaitScene::measureTable();
    if (d->getSceneCount() == 1 && QVKorvelSceneMenu::running() && !d->isTransitioning())
        d->replaceScene(QVKorvelSceneMenu::createScene());
}

}  // namespace

int runDesktopGame(int argc, char** argv) {
    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const desktop::ParsedOptions parsed = desktop::parseDesktopOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error.c_str(),
                     program.c_str());
        return 2;
    }
    const desktop::DesktopOptions& o = parsed.options;
    if (o.help) {
        std::fputs(desktop::usageText(program).c_str(), stdout);
        return 0;
    }

    const std::string data = engine::dataDirectory(o.dataDir);
    if (data.empty()) {
        std::fprintf(stderr, "%s: cannot create the data directory%s%s\n", program.c_str(),
                     o.dataDir.empty() ? "" : " ", o.dataDir.c_str());
        return 1;
    }
    engine::FileUtils::getInstance()->setWritablePath(data);

    auto* d = engine::Director::getInstance();
    d->setStore(std::make_unique<engine::SqliteStore>(data + "settings.db"));
    // Opened after the key-value table, which moves a damaged file aside first.
    platform::StatsStore::setInstance(std::make_unique<platform::StatsStore>(data + "settings.db"));
    // The match in progress is rewritten after every move. Its commits do not wait for the disk:
    // a killed process loses nothing committed (the log is in the system's hands), only a power
    // cut can take the last moves back; a save then takes a tenth of a millisecond, where waiting
    // for the disk takes a third of one on a quiet disk and several on a busy one.
    platform::MatchSaveStore::setInstance(std::make_unique<platform::MatchSaveStore>(
        data + "settings.db", platform::MatchSaveStore::Sync::Normal));
    d->setDevice(std::make_unique<engine::DesktopDevice>(o.language));

    // A fixed seed makes the deals repeatable (tests, bug reports).
    static std::unique_ptr<SeededRandom> seeded;
    if (auto seed = desktop::parseSeed(std::getenv("VK_SEED"))) {
        seeded = std::make_unique<SeededRandom>(*seed);
        setRandomSource(seeded.get());
    }

    const std::string remotePath = platform::defaultRemoteConfigPath();
    const bool haveRemote = !remotePath.empty() && std::filesystem::exists(remotePath);
    if (haveRemote) FirebaseHelper::setBackend(platform::createDesktopRemoteConfig(remotePath));
    const bool simulatedAds = o.ads == desktop::AdsMode::Simulated;
    QVJNIHelper::setHost(std::make_unique<GameHost>(simulatedAds, haveRemote));
    AdmobHelper::setSdk(simulatedAds ? platform::createSimulatedAdsSdk()
                                     : platform::createDesktopAdsSdk());

    // Checked before SDL starts, so that the one line below is all a user without a display sees.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER") &&
        o.screenshot.empty()) {
        std::fprintf(
            stderr, "%s\n",
            desktop::noDisplayMessage(program, "neither DISPLAY nor WAYLAND_DISPLAY is set")
                .c_str());
        return 1;
    }

    engine::DesktopOptions window;
    window.title = "Vorna-Korvel";
    window.width = o.width;
    window.height = o.height;
    window.fullscreen = o.fullscreen;
    engine::DesktopApp app(window);
    {
        // SDL's own complaint becomes part of the one line printed below.
        std::string reason;
        auto previous = engine::setLogSink([&reason](const std::string& line) { reason = line; });
        const bool opened = app.init();
        engine::setLogSink(previous);
        if (!opened) {
            std::fprintf(stderr, "%s\n", desktop::noDisplayMessage(program, reason).c_str());
            return 1;
        }
        // Without a display SDL falls back to drawing off screen, where nobody would see the
        // game. That is fine for a screenshot, or when the driver was asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* requested = std::getenv("SDL_VIDEODRIVER");
        const bool invisible =
            driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
        if (invisible && o.screenshot.empty() && !(requested && *requested)) {
            std::fprintf(stderr, "%s\n",
                         desktop::noDisplayMessage(program, "no X11 or Wayland display").c_str());
            return 1;
        }
    }

    QVApplication application;
    app.onEnterBackground = [&application] { application.enterBackground(); };
    app.onEnterForeground = [&application] { application.enterForeground(); };
    application.launch();
    app.onResize = [](int, int) { followResize(); };

    const char* signalShot = std::getenv("VK_SIGNAL_SCREENSHOT");
    if (signalShot && *signalShot) std::signal(SIGUSR1, onScreenshotSignal);

    // The frame loop: real frame time, paced to the Director's interval when vsync does not.
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    float dt = 0;
    int menuFrames = 0;
    int status = 0;
    // A measuring aid: VK_EXIT_AT_MENU=1 ends the process once the first menu frame is presented,
    // so that start-up can be timed without the cost of writing a screenshot.
    const char* exitAtMenu = std::getenv("VK_EXIT_AT_MENU");
    const bool quitAtMenu = exitAtMenu && std::string(exitAtMenu) == "1";
    while (app.frame(dt)) {
        if (quitAtMenu && QVKorvelSceneMenu::running() && !d->isTransitioning()) break;
        if (screenshotRequested.exchange(false)) {
            // Written aside and renamed, so that whoever waits for the file never reads half of it.
            const std::string partial = std::string(signalShot) + ".part";
            if (!app.saveScreenshot(partial) || std::rename(partial.c_str(), signalShot) != 0)
                engine::log("screenshot: cannot write %s", signalShot);
        }
        if (!o.screenshot.empty() && QVKorvelSceneMenu::running() && !d->isTransitioning() &&
            ++menuFrames >= 3) {
            status = app.saveScreenshot(o.screenshot) ? 0 : 1;
            if (status != 0)
                std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(),
                             o.screenshot.c_str());
            break;
        }
        if (app.isInBackground()) {
            SDL_WaitEventTimeout(nullptr, 100);
        } else {
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - last) / freq;
            const double interval = d->getAnimationInterval();
            if (spent < interval) SDL_Delay(static_cast<Uint32>((interval - spent) * 1000));
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        dt = static_cast<float>(std::min(0.25, static_cast<double>(now - last) / freq));
        last = now;
    }
    // Scenes hold fonts and textures of the window; end them before the window goes.
    d->reset();
    return status;
}
