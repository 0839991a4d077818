// The browser build's entry: the same start-up as the desktop game, in a canvas the page sizes,
// with the frame loop driven by the browser (one call per animation frame, no blocking wait).
//
// The page (web/pre.js) mounts the persistent folder /vk (IndexedDB) before main runs and writes
// the table blobs it fetched under /vk-tables. Here: the settings file and the extracted
// resources live in /vk, links open in a new tab, the language comes from the browser's list,
// ads stay off, and the page is told when to write /vk back to IndexedDB.

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/sdl/DesktopApp.h"
#include "engine/sdl/DesktopDevice.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/DesktopHost.h"
#include "platform/HostBridge.h"
#include "resources/EmbeddedTable.h"
#include "resources/ResourceExtractor.h"
#include "screens/MenuScene.h"
#include "screens/RulesScene.h"
#include "screens/TutorialScene.h"
#include "startup/Application.h"
#include "startup/ProcessObjects.h"
#include "table/TableDriver.h"
#include "startup/WaitScene.h"
#include "table/TableScene.h"

// clang-format off
EM_JS(void, vk_open_in_new_tab, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});
EM_JS(int, vk_languages, (char* out, int size), {
    const list = navigator.languages && navigator.languages.length ? navigator.languages
                                                                   : [navigator.language || "en"];
    return stringToUTF8(list.join(","), out, size);
});
EM_JS(void, vk_persist, (), {
    if (Module.vkPersist) Module.vkPersist();
});
EM_JS(void, vk_first_menu_frame, (), {
    if (Module.vkFirstMenuFrame) Module.vkFirstMenuFrame();
});
EM_JS(void, vk_note_frame, (double drawn), {
    Module.vkDrawnFrames = drawn;
});
EM_JS(int, vk_fetch_table, (const char* file), {
    return Module.vkFetchTableNow ? Module.vkFetchTableNow(UTF8ToString(file)) : 0;
});
// clang-format on

namespace {

constexpr char kDataDir[] = "/vk/";
constexpr char kTablesDir[] = "/vk-tables/";
// The languages the game's texts are written in.
const std::vector<engine::LanguageType> kGameLanguages{
    engine::LanguageType::ENGLISH, engine::LanguageType::FRENCH, engine::LanguageType::ARABIC};

std::vector<std::string> browserLanguages() {
    std::vector<char> buffer(512);
    vk_languages(buffer.data(), static_cast<int>(buffer.size()));
    std::vector<std::string> out;
    std::stringstream list(buffer.data());
    for (std::string tag; std::getline(list, tag, ',');)
        if (!tag.empty()) out.push_back(tag);
    return out;
}

std::optional<std::string> readTable(const std::string& file) {
    const std::string path = kTablesDir + file;
    std::ifstream in(path, std::ios::binary);
    // Not fetched ahead (the page thought the resources were in place): fetched now.
    if (!in && vk_fetch_table(file.c_str())) in.open(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    std::remove(path.c_str());  // the table keeps its own copy
    return text;
}

// Keeps the shared metrics in step with a resized canvas, as the desktop window does.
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

// The page's one game: the process-wide objects first, so that they outlive the rest.
struct Game {
    ProcessObjects objects;
    std::unique_ptr<engine::DesktopApp> app;
    Application application{objects};
    double last = 0;
    bool menuSeen = false;
};

void frame(void* arg) {
    auto* game = static_cast<Game*>(arg);
    const double now = emscripten_get_now() / 1000.0;
    // A hidden tab gets no frames; coming back must not jump the game's timers.
    const auto dt = static_cast<float>(game->last == 0 ? 0 : std::min(now - game->last, 0.25));
    game->last = now;
    game->app->frame(dt);
    vk_note_frame(static_cast<double>(game->app->drawnFrames()));
    if (!game->menuSeen && MenuScene::running(game->objects.director()) &&
        !game->objects.director().isTransitioning()) {
        game->menuSeen = true;
        // The extraction is done by now: its files are kept.
        vk_persist();
        vk_first_menu_frame();
    }
}

}  // namespace

int main() {
    static Game game;
    engine::DesktopOptions window;
    window.title = "Vorna-Korvel";
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    window.width = std::max(1, static_cast<int>(cssWidth));
    window.height = std::max(1, static_cast<int>(cssHeight));
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    game.app = std::make_unique<engine::DesktopApp>(window);
    if (!game.app->init()) {
        engine::log("web: the canvas cannot be drawn in");
        return 1;
    }

    game.objects.files().setWritablePath(std::string(kDataDir) + "cache/");
    game.objects.files().setRepairHandler(&ResourceExtractor::repairFile);
    restables::setBlobLoader(&readTable);

    const std::string storePath = std::string(kDataDir) + "settings.db";
    auto* d = &game.objects.director();
    d->setStore(std::make_unique<engine::SqliteStore>(storePath));
    game.objects.openPlayerRecords(storePath);
    game.objects.setDevice(std::make_unique<engine::DesktopDevice>(
        engine::languageFromPreferredList(browserLanguages(), kGameLanguages),
        [](const std::vector<std::string>& argv) {
            if (argv.size() < 2) return false;
            vk_open_in_new_tab(argv.back().c_str());
            return true;
        }));

    // No ad network in the browser: the manager stays out of the way, as on a desktop without
    // simulated ads.
    HostBridge::setHost(platform::createDesktopHost());
    AdsManager::setSdk(platform::createDesktopAdsSdk());
    AdsManager::setEnabled(false);

    game.app->onEnterBackground = [] {
        game.application.enterBackground();
        vk_persist();
    };
    game.app->onEnterForeground = [] { game.application.enterForeground(); };
    game.application.launch();
    // The page's test hooks drive this game's table from outside.
    tabledriver::drive(game.objects);
    game.app->onResize = [](int, int) { followResize(game.objects); };

    // One frame per animation frame; an unchanged scene is not drawn again (DesktopApp::frame).
    emscripten_set_main_loop_arg(&frame, &game, 0, 1);
    return 0;
}
