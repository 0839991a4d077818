// What the browser tests ask the running game, called from the page's JavaScript
// (Module._vk_test_*): where a button is and what the stand-in human would do next, in the
// canvas's pixels from its top-left corner. They read and never change the game: the tests make
// every move with real touch events on the canvas.

#include <emscripten.h>

#include <algorithm>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "game/Match.h"
#include "game/Rules.h"
#include "net/OnlinePlay.h"
#include "table/TableController.h"
#include "table/TableDriver.h"
#include "table/TablePieces.h"
#include "table/TableScene.h"
#include "ui/CardSprite.h"

namespace {

// Where the hooks put the points they answer with (read by the page through vk_test_points).
float points[4];

// A world point in frame pixels, y down (the canvas's own co-ordinates).
void toCanvas(engine::Vec2 world, float* out) {
    const auto* d = engine::Director::getInstance();
    const engine::Vec2 origin = d->convertFrameToPoints({0, 0});
    const engine::Vec2 unit = d->convertFrameToPoints({1, 1});
    out[0] = (world.x - origin.x) / (unit.x - origin.x);
    out[1] = (world.y - origin.y) / (unit.y - origin.y);
}

const engine::Node* findTag(const engine::Node* node, int tag) {
    if (!node || !node->isVisible()) return nullptr;
    if (node->getTag() == tag) return node;
    for (const auto& child : node->getChildren())
        if (const engine::Node* found = findTag(child.get(), tag)) return found;
    return nullptr;
}

// The pieces a touch of the player aims at stand still: the player's cards have slid to their
// places and the suit panel has come in (a touch computed while they move may miss them).
bool playersPiecesAtRest() {
    TableScene* t = TableScene::running(*engine::Director::getInstance());
    if (!t || !t->controller()) return true;
    const TablePieces& p = t->controller()->pieces();
    if (!p.players.empty())
        for (const TableCard* c : p.players[0]->getCards())
            if (const auto& sp = c->getShownSprite(); sp && sp->getNumberOfRunningActions() > 0)
                return false;
    return !(p.suitChoicePanel && p.suitChoicePanel->getNumberOfRunningActions() > 0);
}

}  // namespace

extern "C" {

// 0 while starting or changing scenes, 1 the menu, 2 the table.
EMSCRIPTEN_KEEPALIVE int vk_test_screen() {
    auto* d = engine::Director::getInstance();
    if (d->isTransitioning()) return 0;
    if (TableScene::running(*engine::Director::getInstance())) return 2;
    if (d->getRunningScene() && d->getSceneCount() == 1) return 1;
    return 0;
}

// The four numbers the last hook answered with.
EMSCRIPTEN_KEEPALIVE float* vk_test_points() {
    return points;
}

// The centre of the visible node with this tag in the running scene; 0 when there is none.
EMSCRIPTEN_KEEPALIVE int vk_test_locate(int tag) {
    float* out = points;
    const engine::Node* node = findTag(engine::Director::getInstance()->getRunningScene(), tag);
    if (!node) return 0;
    toCanvas(tabledriver::worldCenter(node), out);
    return 1;
}

// The table's board (tabledriver::Board as a number: 0 none, 1 suit choice, 2 next round,
// 3 game over, 4 no cards, 5 leave, 6 hint).
EMSCRIPTEN_KEEPALIVE int vk_test_board() {
    return TableScene::running(*engine::Director::getInstance())
               ? static_cast<int>(tabledriver::board())
               : 0;
}

// The stand-in human's next gesture: 0 none, 1 a tap at points[0..1], 2 a drag from points[0..1]
// to points[2..3]. At the online table (a table too) the player's seat's next gesture there.
EMSCRIPTEN_KEEPALIVE int vk_test_gesture() {
    float* out = points;
    const bool atTable = TableScene::running(*engine::Director::getInstance()) != nullptr;
    const tabledriver::Gesture g =
        atTable ? tabledriver::nextHumanGesture() : tabledriver::Gesture{};
    toCanvas(g.from, out);
    toCanvas(g.to, out + 2);
    return static_cast<int>(g.kind);
}

// The hands as text, one line per seat ("bastos1 3, copas1 12"): what a reload must give back.
EMSCRIPTEN_KEEPALIVE const char* vk_test_hands() {
    static std::string text;
    text.clear();
    if (!TableScene::running(*engine::Director::getInstance())) return text.c_str();
    const Match& match =
        TableScene::running(*engine::Director::getInstance())->controller()->match();
    for (int seat = 0; seat < match.seats(); ++seat) {
        std::string line;
        for (const Card& card : match.hand(seat)) {
            if (!line.empty()) line += ", ";
            line += std::string(suitKey(card.suit)) + " " + std::to_string(card.rank);
        }
        text += line + "\n";
    }
    return text.c_str();
}

// Where the online session stands: -1 before it starts, else its stage (0 connecting, 1 lobby,
// 2 queued, 3 at a friend's table, 4 playing, 5 over).
EMSCRIPTEN_KEEPALIVE int vk_test_online_stage() {
    if (!net::OnlinePlay::available() || !net::OnlinePlay::started()) return -1;
    return static_cast<int>(net::OnlinePlay::session().stage());
}

// Where the online match stands for the player's seat, as JSON: {"seat", "turn", "mine" (the
// seat may move now: the server waits for it and the table shows its turn, which may come a
// flight or a deal after the server's state, with the player's cards and the suit panel at rest),
// "hand" (its card count), "phase" (Match::Phase as a number)}; "{}" before the first state of a
// match.
EMSCRIPTEN_KEEPALIVE const char* vk_test_online_turn() {
    static std::string text;
    text = "{}";
    if (!net::OnlinePlay::available() || !net::OnlinePlay::started()) return text.c_str();
    const auto& session = net::OnlinePlay::session();
    const auto& v = session.view();
    if (!v) return text.c_str();
    const bool shown = TableScene::running(*engine::Director::getInstance()) != nullptr &&
                       tabledriver::nextHumanGesture().kind != tabledriver::Gesture::Kind::None &&
                       playersPiecesAtRest();
    text = "{\"seat\":" + std::to_string(session.seat()) + ",\"turn\":" + std::to_string(v->turn) +
           ",\"mine\":" + (session.myTurn() && shown ? "true" : "false") +
           ",\"hand\":" + std::to_string(v->hand.size()) +
           ",\"phase\":" + std::to_string(static_cast<int>(v->phase)) + "}";
    return text.c_str();
}

// The code of the friend's table the session sits at ("" at none).
EMSCRIPTEN_KEEPALIVE const char* vk_test_online_table() {
    if (!net::OnlinePlay::available() || !net::OnlinePlay::started()) return "";
    return net::OnlinePlay::session().tableCode().c_str();
}

// The names of the seats of the session's table, one a line ("" at none).
EMSCRIPTEN_KEEPALIVE const char* vk_test_online_names() {
    static std::string text;
    text.clear();
    if (!net::OnlinePlay::available() || !net::OnlinePlay::started()) return "";
    for (const auto& seat : net::OnlinePlay::session().seatInfo())
        text += (text.empty() ? "" : "\n") + seat.name;
    return text.c_str();
}

}  // extern "C"
