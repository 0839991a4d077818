/*
 * Plays the human seat of a card table from code: it sets up a director with in-memory services
 * and placeholder pictures, reads which board is showing, and makes moves either as synthetic
 * touches or straight through the seat's input. Both ways take the move from the table's moveBy
 * and act only when the board and the turn allow it. The functions share one pointer to the driven
 * services, so drive or installHeadless has to run before anything that touches the director, the
 * files or the textures.
 */
#include "table/TableDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "engine/core/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/TextureCache.h"
#include "game/Rules.h"
#include "game/ViewState.h"
#include "table/HumanInput.h"
#include "table/Services.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableScene.h"

using namespace engine;

namespace tabledriver {

namespace {

// The objects of the table driven, handed to installHeadless.
Services* driven = nullptr;

ViewState* M() {
    return &driven->view();
}
Director* D() {
    return &driven->director();
}

}  // namespace

// Writes just the signature and the IHDR chunk of a PNG, which is enough to read a picture's size
// from; there are no pixels to decode.
void writePngHeader(const std::string& file, unsigned w, unsigned h) {
    const std::filesystem::path path(file);
    std::filesystem::create_directories(path.parent_path());
    // The 33 bytes are 8 of signature, 4 of chunk length (13), 4 of chunk type, 13 of data and 4
    // of checksum. Elements not listed start at zero.
    unsigned char bytes[33] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    auto put32 = [&](int at, unsigned v) {
        // PNG stores integers with the high byte first, whatever the machine's order: a width of
        // 300 (0x012C) becomes 0, 0, 1, 44 at offsets 16 to 19.
        bytes[at] = static_cast<unsigned char>(v >> 24);
        bytes[at + 1] = static_cast<unsigned char>(v >> 16);
        bytes[at + 2] = static_cast<unsigned char>(v >> 8);
        bytes[at + 3] = static_cast<unsigned char>(v);
    };
    put32(16, w);
    put32(20, h);
    // Eight bits per channel, then colour type 6, which is RGBA. The three data bytes after these
    // stay zero.
    bytes[24] = 8;
    bytes[25] = 6;
    // Several processes may fill the same folder at once: write a private file, then rename it,
    // so that nobody ever reads a half-written header.
    auto temp = path;
    temp += ".tmp-" + std::to_string(::getpid());
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the rename.
    std::ofstream(temp, std::ios::binary).write(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::error_code ec;
    // The error_code overload does not throw: when the rename fails, the temporary file is removed
    // and the caller is not told.
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

namespace {

// The name is a path relative to the picture folder, and it also serves as the key when sizes are
// registered without files.
struct Pic {
    const char* name;
    unsigned w, h;
};
constexpr Pic kPictures[] = {
    {"baraja/bastos1.png", 255, 162},   {"baraja/oros1.png", 255, 162},
    {"baraja/copas1.png", 255, 162},    {"baraja/espadas1.png", 255, 162},
    {"img/verso_2.png", 51, 81},        {"img/versomore_2.png", 51, 81},
    {"img/wood-2.png", 300, 200},       {"img/sabboura.png", 300, 220},
    {"img/choice-cont.png", 320, 90},   {"img/signe/zarwata.png", 60, 60},
    {"img/signe/dhab.png", 60, 60},     {"img/signe/tabqa.png", 60, 60},
    {"img/signe/seef.png", 60, 60},     {"img/signe/zarwataCh.png", 24, 24},
    {"img/signe/dhabCh.png", 24, 24},   {"img/signe/tabqaCh.png", 24, 24},
    {"img/signe/seefCh.png", 24, 24},   {"img/wizard/vmglow.png", 70, 100},
    {"img/wizard/swarrow.png", 30, 40}, {"img/continuebutton.png", 120, 40},
    {"img/backbutton.png", 60, 40},     {"img/replaybtn.png", 60, 40},
    {"img/back_button.png", 80, 36},    {"img/carpet/bg_tapis_1.png", 480, 320},
};

}  // namespace

void installPlaceholderPictures(const std::string& dir) {
    for (const auto& p : kPictures) {
        auto path = std::filesystem::path(dir) / p.name;
        // A file already there is kept whatever its size, so real pictures in the folder are not
        // overwritten.
        if (!std::filesystem::exists(path)) writePngHeader(path.string(), p.w, p.h);
    }
    auto* files = &driven->files();
    auto paths = files->getSearchPaths();
    // The search path is given a closing slash, "pics" becoming "pics/", and the duplicate test
    // below compares that exact text. An empty dir stays empty.
    std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    if (std::find(paths.begin(), paths.end(), d) == paths.end()) files->addSearchPath(d);
    // Textures loaded before this point may come from other files, so the cache is emptied once
    // the new path is in place.
    driven->textures().removeAllTextures();
}

// The variant without a disk: the same list goes to the texture cache as sizes by name, and no
// file is written.
void installPlaceholderSizes() {
    std::map<std::string, Size> sizes;
    for (const auto& p : kPictures)
        sizes[p.name] = Size(static_cast<float>(p.w), static_cast<float>(p.h));
    driven->textures().setStandInSizes(std::move(sizes));
}

void drive(Services& services) {
    // Only the address is kept, so the services must outlive every later call here. A second call
    // redirects all the functions to the new services.
    driven = &services;
}

void installHeadless(Services& services, const std::string& pictureDir) {
    // Must come first, since D() and M() below go through the pointer it sets.
    drive(services);
    auto* d = D();
    d->reset();
    d->setFrameSize(480, 320);
    d->setDesignResolutionSize(480, 320, ResolutionPolicy::FIXED_HEIGHT);
    d->setStore(std::make_unique<MemoryStore>());
    d->setAudio(std::make_unique<RecordingAudio>());
    // Font metrics still present after the reset are kept; the estimated ones only fill a gap.
    if (!d->getFontMetrics()) d->setFontMetrics(std::make_unique<EstimatedFontMetrics>());
    if (pictureDir.empty()) {
        installPlaceholderSizes();
    } else {
        installPlaceholderPictures(pictureDir);
    }
    auto* sm = M();
    sm->visibleWidth = 0;  // measured again by the next table
    sm->handGapX = 0;
}

// Converts the middle of the node's own content box, so the result follows the node's place among
// its parents at the moment of the call.
Vec2 worldCenter(const Node* node) {
    Size c = node->getContentSize();
    return node->convertToWorldSpace({c.width * 0.5f, c.height * 0.5f});
}

void tap(const Node* node, int id) {
    auto* e = D()->getEventDispatcher();
    // Measured once before the press, so press and release land on the same point even if the
    // press makes the node move.
    Vec2 at = worldCenter(node);
    e->dispatchTouchBegan(id, at);
    e->dispatchTouchEnded(id, at);
}

void drag(const Node* node, Vec2 to, int steps, bool release, int id) {
    // Hand cards overlap by half a card, the later one on top: take a card by its left part,
    // which is the part of it that shows.
    Size c = node->getContentSize();
    // For a card 50 wide the grip is 10 from its left edge, well inside the 25 that a half overlap
    // leaves showing.
    dragFrom(node->convertToWorldSpace({c.width * 0.2f, c.height * 0.5f}), to, steps, release, id);
}

// With release false the touch stays down, and the caller has to end it later with the same id.
void dragFrom(Vec2 from, Vec2 to, int steps, bool release, int id) {
    auto* e = D()->getEventDispatcher();
    e->dispatchTouchBegan(id, from);
    for (int i = 1; i <= steps; ++i) {
        // Counting from 1 makes the last move land exactly on the target: four steps give 0.25,
        // 0.5, 0.75 and 1. With zero steps the loop is skipped, so nothing is divided by zero.
        float t = static_cast<float>(i) / static_cast<float>(steps);
        e->dispatchTouchMoved(id, from + (to - from) * t);
    }
    if (release) e->dispatchTouchEnded(id, to);
}

void pressBack() {
    auto* e = D()->getEventDispatcher();
    e->dispatchKey(KeyCode::KEY_BACK, true);
    e->dispatchKey(KeyCode::KEY_BACK, false);
}

TableController* table() {
    // Checks the pointer before using D(), so asking for the table before any services are driven
    // gives null.
    TableScene* scene = driven ? TableScene::running(*D()) : nullptr;
    return scene ? scene->controller() : nullptr;
}

namespace {

// The order of the tests sets the priority when several panels are visible. A wood panel in Hint
// mode falls through the switch and is reported last, so a visible suit choice wins over a hint.
Board boardOf(const TableController* f) {
    if (!f) return Board::None;
    auto* s = &f->pieces();
    const DialogMode mode = f->dialogMode();
    if (s->woodPanel && s->woodPanel->isVisible() && s->woodPanel->getParent()) {
        switch (mode) {
            case DialogMode::Leave:
                return Board::Leave;
            case DialogMode::GameOver:
                return Board::GameOver;
            case DialogMode::NoCards:
                return Board::NoCards;
            default:
                break;
        }
    }
    // The panel alone is not enough: it counts as the next-round board only once it has a child
    // tagged 404.
    if (s->nextRoundPanel && s->nextRoundPanel->getParent() && s->nextRoundPanel->isVisible() &&
        s->nextRoundPanel->getChildByTag(404))
        return Board::NextRound;
    if (s->suitChoiceShade && s->suitChoiceShade->isVisible()) return Board::SuitChoice;
    if (s->woodPanel && s->woodPanel->isVisible() && mode == DialogMode::Hint) return Board::Hint;
    return Board::None;
}

// humanToAct() of the table `f`, whose board is `now`.
bool humanToActAt(const TableController* f, Board now) {
    if (!f) return false;
    auto* s = &f->pieces();
    const Match& m = f->match();
    // Seat 0 is the human one. The empty test also protects the players[0] accesses further down.
    if (s->players.empty() || m.current() != 0 || m.roundOver()) return false;
    if (!f->isTurnGiven()) return false;
    if (!s->players[0]->isOnTurn() || s->cardTouched) return false;
    // A finger takes a card where it lies, not while it is still flying in from the deal.
    for (TableCard* c : s->players[0]->getCards())
        if (auto& sp = c->getShownSprite(); sp && sp->getNumberOfRunningActions() > 0) return false;
    // A hint does not block play, while the other boards do. SuitChoice gives false too, so
    // callers that can name a suit handle it before asking here.
    return now == Board::None || now == Board::Hint;
}

}  // namespace

Board board() {
    return boardOf(table());
}

Board board(const TableController* table) {
    return boardOf(table);
}

// Looks in the wood panel first, so its button wins if both panels use the tag. Visibility is not
// tested; board() tells which panel is showing.
Node* boardButton(int tag) {
    TableController* f = table();
    if (!f) return nullptr;
    auto* s = &f->pieces();
    for (Node* parent : {static_cast<Node*>(s->woodPanel.get()), s->nextRoundPanel.get()})
        if (parent)
            if (Node* b = parent->getChildByTag(tag)) return b;
    return nullptr;
}

bool humanToAct() {
    TableController* f = table();
    return f && humanToActAt(f, boardOf(f));
}

// Works out the touch without sending it. The points come from where the sprites are now, so the
// gesture should be used before the table moves on.
Gesture nextHumanGesture(CpuStyle style) {
    TableController* f = table();
    if (!f) return {};
    auto* s = &f->pieces();
    if (board() == Board::SuitChoice) {
        const Move named = f->moveBy(style);
        // Oros is the fallback when moveBy returns something other than a suit to name.
        const Suit suit = named.kind == Move::Kind::NameSuit ? named.suit : Suit::Oros;
        Node* button = suit == Suit::Bastos  ? s->suitButtonBastos.get()
                       : suit == Suit::Copas ? s->suitButtonCopas.get()
                       : suit == Suit::Oros  ? s->suitButtonOros.get()
                                             : s->suitButtonEspadas.get();
        // The panel slides in; tap where the button is at this moment.
        const Vec2 at = worldCenter(button);
        return {Gesture::Kind::Tap, at, at};
    }
    if (!humanToAct()) return {};
    TableSeat* me = s->players[0];
    const Move move = f->moveBy(style);
    // Drawing is the fallback: a move that is not a play, or a card with no table counterpart,
    // leaves this null and leads to a tap on the pack.
    TableCard* card = move.kind == Move::Kind::Play ? f->tableCard(move.card) : nullptr;
    if (!card) {
        const Vec2 at = worldCenter(f->packSprite());
        return {Gesture::Kind::Tap, at, at};
    }
    Node* sprite = card->getShownSprite().get();
    // Take the card by the strip of it that shows: from its left edge to the left edge of the card
    // lying over it (a long hand closes the cards up to less than half a card).
    const Size c = sprite->getContentSize();
    const float left = sprite->convertToWorldSpace({0, 0}).x;
    float right = left + 0.4f * c.width;
    auto& hand = me->getCards();
    auto it = std::find(hand.begin(), hand.end(), card);
    // The last card of the hand has nothing over it and keeps the 0.4 limit. With left at 100 and
    // a width of 50, right is 120 and the grip 110; a next card starting at 110 lowers right to
    // 110 and the grip to 105.
    if (it != hand.end() && it + 1 != hand.end())
        if (Node* over = (*(it + 1))->getShownSprite().get())
            right = std::min(right, over->convertToWorldSpace({0, 0}).x);
    const Vec2 from{(left + right) * 0.5f, sprite->convertToWorldSpace({0, c.height * 0.5f}).y};
    // Drop the card with its centre on the drop zone's corner: its rectangle then overlaps.
    return {Gesture::Kind::Drag, from, {M()->centerX, M()->centerY}};
}

bool moveHumanByRule(CpuStyle style) {
    return moveHumanByRule(style, board());
}

bool moveHumanByRule(CpuStyle style, Board now) {
    return moveHumanByRule(table(), style, now);
}

// The other two overloads end here. It skips touches and calls the seat's input directly; `now`
// must be the board of this same table, as it is trusted without being read again.
bool moveHumanByRule(TableController* f, CpuStyle style, Board now) {
    if (!f) return false;
    // Asked at every frame: the seat's input is looked for only when there is a move to make.
    if (now == Board::SuitChoice) {
        HumanInput* input = f->humanInput();
        const Move named = f->moveBy(style);
        return input &&
               input->nameSuit(named.kind == Move::Kind::NameSuit ? named.suit : Suit::Oros);
    }
    if (!humanToActAt(f, now)) return false;
    HumanInput* input = f->humanInput();
    if (!input) return false;
    const Move move = f->moveBy(style);
    TableCard* card = move.kind == Move::Kind::Play ? f->tableCard(move.card) : nullptr;
    // True only if the input accepted the move, so a refused play or draw can be tried again
    // later.
    return card ? input->playCard(card) : input->drawFromPack();
}

// True means that a gesture was sent, not that the table accepted the move.
bool playHumanByRule(CpuStyle style) {
    const Gesture g = nextHumanGesture(style);
    auto* e = D()->getEventDispatcher();
    switch (g.kind) {
        case Gesture::Kind::None:
            return false;
        case Gesture::Kind::Tap:
            e->dispatchTouchBegan(1, g.from);
            e->dispatchTouchEnded(1, g.from);
            return true;
        case Gesture::Kind::Drag:
            // Three moves between press and release let the table see the card travel, the last
            // one already at the drop point.
            dragFrom(g.from, g.to, 3, true);
            return true;
    }
    return false;
}

}  // namespace tabledriver
