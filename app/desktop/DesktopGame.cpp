#include "app/desktop/DesktopGame.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/DesktopOptions.h"
#include "app/desktop/InstanceLock.h"
#include "app/desktop/StatsCommand.h"
#ifdef VK_WITH_ONLINE
#include "app/online/OnlineLoader.h"
#include "net/OnlinePlay.h"
#include "screens/OnlineScene.h"
#include "table/OnlineTableScene.h"
#endif
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/sdl/DemoScene.h"
#include "engine/sdl/DesktopApp.h"
#include "engine/sdl/DesktopDevice.h"
#include "game/Random.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/DesktopHost.h"
#include "platform/HostBridge.h"
#include "platform/RemoteConfig.h"
#include "platform/RemoteSettings.h"
#include "resources/ResourceExtractor.h"
#include "screens/MenuScene.h"
#include "screens/RulesScene.h"
#include "screens/TutorialScene.h"
#include "startup/Application.h"
#include "startup/ProcessObjects.h"
#include "startup/WaitScene.h"
#include "table/Simulator.h"
#include "table/TableController.h"
#include "table/TableScene.h"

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

// What the picture cannot tell a driver for sure, as the game stood at the same frame: written
// beside the screenshot (its name with the extension `.state`) before the picture, so that it is
// there once the picture is. A table adds its own lines (TableController::describeState).
bool writeScreenState(const std::filesystem::path& picture, engine::Director& director) {
    std::filesystem::path path(picture);
    path.replace_extension(".state");
    std::filesystem::path partial(path);
    partial += ".part";
    std::string text = "screen other\n";
    if (TableScene* table = TableScene::running(director); table && !director.isTransitioning())
        text = "screen table\n" + table->controller()->describeState();
    std::FILE* f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    const bool written = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && written && std::rename(partial.c_str(), path.c_str()) == 0;
}

#ifdef VK_WITH_ONLINE
// The stored setting of the online servers (kept as it is spelled: the settings file holds it).
constexpr char kOnlineServerKey[] = "online_server";
// The PEM file of authorities for wss:// servers; empty = the system's store.
constexpr char kOnlineCaFileKey[] = "online_ca_file";
constexpr char kDefaultServer[] = "ws://127.0.0.1:8700";

// Online play through the Beast connection: the servers of the command line (kept as the
// setting), else the setting, else the local server of the README. Nothing connects until the
// player opens an online screen.
void installOnlinePlay(const desktop::DesktopOptions& o, engine::KeyValueStore& store,
                       ProcessObjects& objects) {
    std::vector<std::string> servers = o.servers;
    if (!servers.empty()) {
        std::string joined;
        for (const auto& url : servers) joined += (joined.empty() ? "" : ",") + url;
        store.setStringForKey(kOnlineServerKey, joined);
    } else {
        const std::string stored = store.getStringForKey(kOnlineServerKey, "");
        std::size_t at = 0;
        while (at < stored.size()) {
            const auto comma = std::min(stored.find(',', at), stored.size());
            const std::string url = stored.substr(at, comma - at);
            if (url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0) servers.push_back(url);
            at = comma + 1;
        }
    }
    if (servers.empty()) servers.push_back(kDefaultServer);
    net::TlsOptions tls;
    if (!o.caFile.empty()) {
        tls.caFile = o.caFile;
        store.setStringForKey(kOnlineCaFileKey, o.caFile);
    } else {
        tls.caFile = store.getStringForKey(kOnlineCaFileKey, "");
    }
    net::OnlinePlay::configure(
        [servers, tls] {
            // The network's thread hands its work to the frame loop; once the game's objects are
            // gone there is none to run it.
            return online::makeDesktopTransport(
                servers,
                [](std::function<void()> f) {
                    if (auto* d = engine::Director::installed())
                        d->performFunctionInMainThread(std::move(f));
                },
                1000, tls);
        },
        servers);
    OnlineScene::installMenuEntry(objects);
}
#endif

// The launcher entry's name, which the window's class matches.
constexpr char kAppId[] = "org.vornakorvel.VornaKorvel";

std::string programName(const char* argv0) {
    if (!argv0 || !*argv0) return "vorna-korvel";
    return std::filesystem::path(argv0).filename().string();
}

// Keeps the shared metrics and the hand anchors in step with a resized window. A menu alone on
// the stack is built again for the new width; a running table lays itself out again, the match
// as it is; a screen under another one catches up when it comes back (MenuScene::onEnter).
void followResize(ProcessObjects& objects) {
    auto* d = &objects.director();
    auto* s = &objects.view();
    const engine::Size v = d->getVisibleSize();
    if (v.width == s->visibleWidth && v.height == s->visibleHeight) return;
    s->visibleWidth = v.width;
    s->visibleHeight = v.height;
    s->centerX = v.width * 0.5f;
    s->centerY = v.height * 0.5f;
    WaitScene::measureTable();
    if (d->getSceneCount() == 1 && MenuScene::running(*d) && !d->isTransitioning())
        d->replaceScene(MenuScene::createScene(objects));
    if (TableScene* table = TableScene::running(*d)) table->followResize();
    if (RulesScene* rules = RulesScene::running(*d)) rules->followResize();
    if (TutorialScene* wizard = TutorialScene::running(*d)) wizard->followResize();
}

// The level from VK_LOG, raised to debug by --verbose. A value that is not a level is named in
// one warning and the default kept.
void setLogLevelFromEnvironment(bool verbose) {
    const char* wanted = std::getenv("VK_LOG");
    if (wanted && *wanted) {
        if (auto level = engine::parseLogLevel(wanted)) {
            engine::setLogLevel(*level);
        } else {
            engine::logWarning("VK_LOG=%s is not one of error, warning, info, debug; ignored",
                               wanted);
        }
    }
    if (verbose) engine::setLogLevel(engine::LogLevel::Debug);
}

bool isSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Opens the window, or prints the one line that says why there is none and returns false. Runs
// before anything is written to disk, so a machine without a display is left as it was.
bool openWindow(engine::DesktopApp& app, const std::string& program, bool offscreenWanted) {
    // Checked before SDL starts, so that the one line below is all a user without a display sees.
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("SDL_VIDEODRIVER")) {
        if (!offscreenWanted) {
            std::fprintf(
                stderr, "%s\n",
                desktop::noDisplayMessage(program, "neither DISPLAY nor WAYLAND_DISPLAY is set")
                    .c_str());
            return false;
        }
        // Straight to drawing off screen, without SDL trying (and the display libraries
        // complaining about) the displays that are not there.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    } else if (!isSet("SDL_VIDEODRIVER") && !offscreenWanted) {
        // Only the displays that are named: SDL would otherwise fall back to drawing off screen
        // when they do not answer, and the graphics driver would fill its shader cache on the
        // way for a window nobody sees.
        std::string drivers;
        if (isSet("DISPLAY")) drivers = "x11";
        if (isSet("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // Launchers group the window under the entry whose StartupWMClass (X11) or file name
    // (Wayland) matches the window's class; the user's own choice wins.
    setenv("SDL_VIDEO_X11_WMCLASS", kAppId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "Vorna-Korvel");
    // SDL's own complaint becomes part of the one line printed below; when the window opens,
    // what was logged meanwhile (a missing sound device) is passed on as it was.
    std::vector<std::string> lines;
    auto previous =
        engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    const bool opened = app.init();
    engine::setLogSink(previous);
    if (!opened) {
        const std::string reason = lines.empty() ? std::string() : lines.back();
        std::fprintf(stderr, "%s\n", desktop::noDisplayMessage(program, reason).c_str());
        return false;
    }
    for (const auto& line : lines) {
        if (previous) {
            previous(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    // Without a display SDL falls back to drawing off screen, where nobody would see the game.
    // That is fine for a screenshot, or when the driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible =
        driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
    if (invisible && !offscreenWanted && !isSet("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "%s\n",
                     desktop::noDisplayMessage(program, "no X11 or Wayland display").c_str());
        return false;
    }
    return true;
}

engine::DesktopOptions windowOptions(const desktop::DesktopOptions& o) {
    engine::DesktopOptions window;
    window.title = "Vorna-Korvel";
    window.width = o.width;
    window.height = o.height;
    window.fullscreen = o.fullscreen;
    return window;
}

int runDemo(const desktop::DesktopOptions& o, const std::string& program) {
    engine::DesktopApp app(windowOptions(o));
    if (!openWindow(app, program, false)) return 1;
    engine::Director::getInstance()->runWithScene(engine::createDemoScene());
    const int status = app.run();
    engine::Director::getInstance()->reset();
    return status;
}

int runSimulate(const desktop::SimulateOptions& o, ProcessObjects& objects) {
    // The headless table needs the pictures' sizes only: no folder, no file.
    if (o.compare) {
        const PairedComparison c = runComparison(objects, o.players, o.matches, o.seed, o.cpu,
                                                 o.compare->first, o.compare->second);
        std::fputs(formatComparison(c).c_str(), stdout);
        if (c.pairs < o.matches) {
            std::fprintf(stderr, "simulate: a match did not end; compared %d matches\n", c.pairs);
            return 1;
        }
        return 0;
    }
    const SimulationStats st = runSimulation(objects, o.players, o.matches, o.seed, {},
                                             o.dump ? &std::cout : nullptr, o.cpu, o.human);
    std::fputs(formatStats(st).c_str(), stdout);
    if (st.matches < o.matches) {
        std::fprintf(stderr, "simulate: a match did not end; stopped after %d matches\n",
                     st.matches);
        return 1;
    }
    return 0;
}

// SQLite cannot open a store at a longer path: settings would never be kept and every start would
// extract the resources again. Refused at start, where the user can still pick another, in one
// line.
bool storePathTooLong(const std::string& dir, const std::string& program) {
    const std::string data = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    const std::size_t extra = std::string("settings.db").size();
    if (data.size() + extra <= engine::SqliteStore::kMaxPathLength) return false;
    std::fprintf(stderr, "%s: the data directory's path is too long (%zu bytes; at most %zu): %s\n",
                 program.c_str(), data.size(), engine::SqliteStore::kMaxPathLength - extra,
                 data.c_str());
    return true;
}

int runGame(const desktop::DesktopOptions& o, const std::string& program, ProcessObjects& objects) {
    // A --data-dir the store cannot use is refused before anything opens or is written.
    if (!o.dataDir.empty() && storePathTooLong(o.dataDir, program)) return 1;
    // Taken before the window shows: a tool that sees the window may ask at once.
    const char* signalShot = std::getenv("VK_SIGNAL_SCREENSHOT");
    if (signalShot && *signalShot) std::signal(SIGUSR1, onScreenshotSignal);
    engine::DesktopApp app(windowOptions(o));
    if (!openWindow(app, program, !o.screenshot.empty())) return 1;

    // Settings stay in the data directory; the extracted resources are a cache that can be made
    // again. With --data-dir both live there together.
    std::string why;
    const std::string data = engine::dataDirectory(o.dataDir, nullptr, &why);
    if (data.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
        return 1;
    }
    if (storePathTooLong(data, program)) return 1;
    // Held until the process ends: a second copy on the same data directory stops here, before
    // it reads or writes anything there.
    static std::unique_ptr<desktop::InstanceLock> lock;
    lock = std::make_unique<desktop::InstanceLock>(data);
    if (!lock->held()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), lock->why().c_str());
        return 1;
    }
    const std::string storePath = data + "settings.db";
    std::string cache = o.dataDir.empty() ? engine::cacheDirectory() : data;
    if (cache.empty()) cache = data;
    if (cache != data) engine::moveOldTree(data + "Resources", cache + "Resources");
    objects.files().setWritablePath(cache);
    // A picture, sound or font that does not load is written again from the program's copy.
    objects.files().setRepairHandler(&ResourceExtractor::repairFile);

    auto* d = &objects.director();
    d->setStore(std::make_unique<engine::SqliteStore>(storePath));
    objects.openPlayerRecords(storePath);
    objects.setDevice(std::make_unique<engine::DesktopDevice>(o.language));

    // A fixed seed makes the deals repeatable (tests, bug reports).
    static std::unique_ptr<SeededRandom> seeded;
    if (auto seed = desktop::parseSeed(std::getenv("VK_SEED"))) {
        seeded = std::make_unique<SeededRandom>(*seed);
        setRandomSource(seeded.get());
    }

    const std::string remotePath = desktop::defaultRemoteConfigPath();
    const bool haveRemote = !remotePath.empty() && std::filesystem::exists(remotePath);
    if (haveRemote) RemoteSettings::setBackend(platform::createDesktopRemoteConfig(remotePath));
    const bool simulatedAds = o.ads == desktop::AdsMode::Simulated;
    HostBridge::setHost(std::make_unique<GameHost>(simulatedAds, haveRemote));
    AdsManager::setSdk(simulatedAds ? platform::createSimulatedAdsSdk()
                                    : platform::createDesktopAdsSdk());
    // Without ads the manager stays out of the way: no ad object, no load, no retry.
    AdsManager::setEnabled(simulatedAds);
    TableController::setLogMovesToStdout(o.logMoves);
#ifdef VK_WITH_ONLINE
    installOnlinePlay(o, *d->getStore(), objects);
    OnlineTableScene::setLogToStdout(o.logMoves);
#endif

    Application application(objects);
    app.onEnterBackground = [&application] { application.enterBackground(); };
    app.onEnterForeground = [&application] { application.enterForeground(); };
    application.launch();
    app.onResize = [&objects](int, int) { followResize(objects); };

    // The frame loop: real frame time; the app sleeps until the next due call-back or input.
    float dt = 0;
    int menuFrames = 0;
    int status = 0;
    // A measuring aid: VK_EXIT_AT_MENU=1 ends the process once the first menu frame is presented,
    // so that start-up can be timed without the cost of writing a screenshot.
    const char* exitAtMenu = std::getenv("VK_EXIT_AT_MENU");
    const bool quitAtMenu = exitAtMenu && std::string(exitAtMenu) == "1";
    // The aids below count frames or look at a flag set by a signal, which wakes no wait.
    if (quitAtMenu || !o.screenshot.empty()) app.setContinuousFrames(true);
    if (signalShot && *signalShot) app.setMaxWait(0.1);
    // The pictures of the first screen are kept decoded in the cache, so that a later start
    // reads their pixels instead of decoding them; what comes after is decoded where it is drawn.
    bool keepingPixels = app.sceneRenderer() != nullptr;
    if (keepingPixels) app.sceneRenderer()->setKeepDecodedPixels(true);
    while (app.frame(dt)) {
        if (keepingPixels && MenuScene::running(*d) && !d->isTransitioning()) {
            app.sceneRenderer()->setKeepDecodedPixels(false);
            keepingPixels = false;
        }
        if (quitAtMenu && MenuScene::running(*d) && !d->isTransitioning()) break;
        if (screenshotRequested.exchange(false)) {
            // Written aside and renamed, so that whoever waits for the file never reads half of it;
            // the name aside keeps the extension, which picks the format.
            std::filesystem::path partial(signalShot);
            partial.replace_extension(".part" + partial.extension().string());
            if (!writeScreenState(signalShot, *d) || !app.saveScreenshot(partial.string()) ||
                std::rename(partial.c_str(), signalShot) != 0)
                engine::log("screenshot: cannot write %s", signalShot);
        }
        if (!o.screenshot.empty() && MenuScene::running(*d) && !d->isTransitioning() &&
            ++menuFrames >= 3) {
            status = app.saveScreenshot(o.screenshot) ? 0 : 1;
            if (status != 0)
                std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(),
                             o.screenshot.c_str());
            break;
        }
        dt = app.waitForNextFrame();
    }
    // Scenes hold fonts and textures of the window; end them before the window goes.
    d->reset();
#ifdef VK_WITH_ONLINE
    net::OnlinePlay::reset();
#endif
    return status;
}

}  // namespace

int runDesktopProgram(int argc, char** argv) {
    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && args[0] == "stats") return desktop::runStatsCommand(argc - 2, argv + 2);
#ifdef VK_WITH_ONLINE
    // Loaded with the online module, which a game that never goes online does not load.
    if (!args.empty() && (args[0] == "serve" || args[0] == "bots"))
        return online::runModuleCommand(program, args[0], argc - 2, argv + 2);
#endif
    const desktop::CommandLine line = desktop::parseCommandLine(args);
    if (!line.ok()) {
        std::fputs(desktop::usageErrorText(program, line).c_str(), stderr);
        return 2;
    }
    setLogLevelFromEnvironment(line.verbose);
    // Made before anything of the game runs and destroyed after the last of it (the window, the
    // scenes) is gone.
    ProcessObjects objects;
    switch (line.command) {
        case desktop::Command::Help:
            std::fputs(desktop::usageText(program).c_str(), stdout);
            return 0;
        case desktop::Command::SimulateHelp:
            std::fputs(desktop::simulateUsageText(program).c_str(), stdout);
            return 0;
        case desktop::Command::Version:
            std::fputs(desktop::versionText(program, VK_VERSION).c_str(), stdout);
            return 0;
        case desktop::Command::Simulate:
            return runSimulate(line.simulate, objects);
        case desktop::Command::Play:
            break;
    }
    return line.options.demo ? runDemo(line.options, program)
                             : runGame(line.options, program, objects);
}
