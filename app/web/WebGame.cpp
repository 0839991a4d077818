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
#include <cctype>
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
#include "net/Identity.h"
#include "net/OnlinePlay.h"
#include "net/Protocol.h"
#include "net/WebSocketTransport.h"
#include "platform/AdsManager.h"
#include "platform/DesktopHost.h"
#include "platform/HostBridge.h"
#include "resources/EmbeddedTable.h"
#include "resources/ResourceExtractor.h"
#include "screens/MenuScene.h"
#include "screens/OnlineScene.h"
#include "screens/RulesScene.h"
#include "screens/TutorialScene.h"
#include "startup/Application.h"
#include "startup/ProcessObjects.h"
#include "startup/WaitScene.h"
#include "table/OnlineTableScene.h"
#include "table/TableDriver.h"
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
// One parameter of the page's address (empty when absent).
EM_JS(int, vk_page_parameter, (const char* name, char* out, int size), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
    return stringToUTF8(value, out, size);
});
// The online server behind the page's own origin: wss on a secure page, ws otherwise.
EM_JS(int, vk_origin_server, (char* out, int size), {
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    return stringToUTF8(location.host ? scheme + location.host + "/" : "", out, size);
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

std::string pageParameter(const char* name) {
    std::vector<char> buffer(1024);
    vk_page_parameter(name, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// The online servers: the page's `server` parameter (ws:// or wss:// addresses separated by
// commas), else the server behind the page's own origin.
std::vector<std::string> onlineServers() {
    std::vector<std::string> servers;
    std::stringstream list(pageParameter("server"));
    for (std::string url; std::getline(list, url, ',');)
        if (url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0) servers.push_back(url);
    if (servers.empty()) {
        std::vector<char> buffer(512);
        vk_origin_server(buffer.data(), static_cast<int>(buffer.size()));
        if (buffer[0]) servers.emplace_back(buffer.data());
    }
    return servers;
}

// A friend's table link (`?room=CODE`): the code, when it is one.
std::string linkedTable() {
    std::string code = pageParameter("room");
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return net::isCodeText(code, net::kTableCodeLength) ? code : std::string();
}

// Online play on the page's WebSocket; nothing connects until an online screen is opened.
void installOnlinePlay(ProcessObjects& objects) {
    const auto servers = onlineServers();
    if (servers.empty()) return;
    net::OnlinePlay::configure(
        [servers] { return std::make_unique<net::WebSocketTransport>(servers); }, servers);
    OnlineScene::installMenuEntry(objects);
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
    // The friend's table of the page's link, joined once the server has welcomed the player.
    std::string tableToJoin;
    bool linkOpened = false;
};

// Opens the friend's table of the link: the friends screen on the first menu (the name page
// before it on first use), then the table once a server answers and the player has a name.
void followTableLink(Game& game) {
    if (game.tableToJoin.empty() || !net::OnlinePlay::available()) return;
    auto& d = game.objects.director();
    if (!game.linkOpened) {
        if (!MenuScene::running(d) || d.isTransitioning()) return;
        game.linkOpened = true;
        d.pushScene(OnlineScene::createScene(game.objects, OnlineScene::Page::Friends));
    }
    if (!net::OnlinePlay::started()) return;
    auto& session = net::OnlinePlay::session();
    if (session.stage() != net::ClientSession::Stage::Lobby) return;
    // A first-time guest chooses the name the table shows first (the screen asks for it; the
    // server's stand-in name until then is not one the player chose, nor kept).
    auto* store = d.getStore();
    if (!store || !net::isValidDisplayName(store->getStringForKey(net::kIdentityNameKey, "")))
        return;
    session.joinTable(game.tableToJoin);
    game.tableToJoin.clear();
}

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
    followTableLink(*game);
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
    installOnlinePlay(game.objects);
    game.tableToJoin = linkedTable();
    game.application.launch();
    // The page's test hooks drive this game's table from outside.
    tabledriver::drive(game.objects);
    game.app->onResize = [](int, int) { followResize(game.objects); };

    // One frame per animation frame; an unchanged scene is not drawn again (DesktopApp::frame).
    emscripten_set_main_loop_arg(&frame, &game, 0, 1);
    return 0;
}
