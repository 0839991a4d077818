/*
 * Shows the match statistics as a table of figures with a picture of bars beside it. refresh()
 * takes a snapshot from the store into shown_, throws away the two tagged subtrees and builds both
 * again, so the first display and the one after a reset share one path. The frame and the reset
 * button are added once in init() and stay outside those subtrees. The services pointer has to be
 * set before the plain init() runs, because the frame, the texts and the view size are all reached
 * through it.
 */
#include "screens/StatsScene.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Director.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/ViewState.h"
#include "screens/ScreenFrame.h"
#include "table/Services.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace {

// The position of a key here is the row number handed to cellText(), so the order must match the
// cases there.
constexpr const char* kRowKeys[] = {"st_played", "st_won",    "st_lost", "st_left",
                                    "st_rounds", "st_streak", "st_best", "st_avg"};
// Must equal the number of keys above: it bounds the loop over them and sets the height of the
// backing board.
constexpr int kRows = 8;
constexpr float kLineHeight = 19;
constexpr float kFontSize = 13;
// The block of figures and bars, centred on wider screens.
constexpr float kBlockWidth = 450;
// Captions and three columns take 140 + 3 * 44 = 272 of the 450 points; after a gap of 24 the bars
// get the remaining 154.
constexpr float kCaptionWidth = 140;
constexpr float kColumnWidth = 44;
constexpr Color3B kWonColour{47, 158, 68};
constexpr Color3B kLostColour{200, 53, 46};

std::shared_ptr<Label> cell(const std::string& s, Vec2 at, Vec2 anchor, Color4B colour) {
    auto l = Label::createWithTTF(s, screens::kScreenFont, kFontSize);
    l->setTextColor(colour);
    l->setAnchorPoint(anchor);
    l->setPosition(at);
    return l;
}

// A sprite without a picture, used as a plain coloured rectangle. The anchor is the middle of the
// lower edge, so x is the bar's centre, y is its foot, and a greater height grows upwards.
std::shared_ptr<Sprite> bar(float x, float y, float w, float h, Color3B colour) {
    auto b = Sprite::create();
    b->setTextureRect(Rect(0, 0, w, h));
    b->setColor(colour);
    b->setAnchorPoint({0.5f, 0});
    b->setPosition(x, y);
    return b;
}

}  // namespace

std::shared_ptr<Scene> StatsScene::createScene(Services& services) {
    auto scene = Scene::create();
    if (auto layer = createNode<StatsScene>(services)) scene->addChild(layer);
    return scene;
}

std::string StatsScene::cellText(const platform::TableFigures& f, int row) {
    switch (row) {
        case 0:
            return std::to_string(f.played);
        case 1:
            return std::to_string(f.won);
        case 2:
            return std::to_string(f.lost);
        case 3:
            return std::to_string(f.left);
        case 4:
            return std::to_string(f.rounds);
        case 5:
            return std::to_string(f.streak);
        case 6:
            return std::to_string(f.bestStreak);
        // Row 7, the average, is not a whole number and is formatted below.
        default:
            break;
    }
    // Without a counted round there is no average to show, so the cell gets a dash.
    if (f.pointsRounds == 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", f.averagePoints());
    return buf;
}

std::string StatsScene::text(const char* key) const {
    return services_->strings().getStringForKey(key);
}

bool StatsScene::init(Services& services) {
    services_ = &services;
    return init();
}

bool StatsScene::init() {
    if (!Layer::init()) return false;
    screens::buildScreenFrame(*services_, this, text("st_title"));
    auto* s = &services_->view();
    const float W = s->visibleWidth;
    auto reset = screens::captionButton(text("st_reset"), 0.8f);
    reset->setPosition(W / 2, 26);
    // Reacts to the release only, so one tap opens one question.
    reset->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) askReset();
    });
    addChild(reset, 1, kResetTag);
    refresh();
    return true;
}

// Runs at the opening and again after a reset; it reads the view size afresh each time.
void StatsScene::refresh() {
    platform::StatsStore* stats = services_->stats();
    // Without a store the screen still opens, with the figures of a default snapshot.
    shown_ = stats ? stats->read() : platform::StatsSnapshot{};
    // The old subtrees go first; otherwise the new ones would be drawn over them under the same
    // tags.
    removeChildByTag(kFiguresTag);
    removeChildByTag(kBarsTag);
    auto* s = &services_->view();
    const float W = s->visibleWidth, H = s->visibleHeight;
    // Centres the block but keeps a margin of 10: a width of 480 gives 15, while 460 would give 5
    // and is raised to 10.
    const float left = std::max(10.f, (W - kBlockWidth) / 2);
    const Color4B white{255, 255, 255, 255};
    const Color4B pale{255, 240, 200, 255};

    // The figures: a header of table sizes, then one line per figure.
    auto figures = Node::create();
    addChild(figures, 1, kFiguresTag);
    const float top = H - 52;
    // Nine lines, the header included: 9 * 19 + 8 = 179 high and 272 + 12 = 284 wide, which leaves
    // 6 points at each side and 4 above and below.
    auto backing =
        LayerColor::create(screens::kBackingColour, kCaptionWidth + 3 * kColumnWidth + 12,
                           (kRows + 1) * kLineHeight + 8);
    backing->setPosition(left - 6, top - (kRows + 1) * kLineHeight - 4);
    figures->addChild(backing, -1);
    figures->addChild(cell(text("st_players"), {left, top - kLineHeight / 2}, {0, 0.5f}, pale));
    for (int size = 2; size <= 4; ++size) {
        // The centre of the column: size 2 lies 22 points after the captions, size 4 lies 110
        // after them.
        const float x = left + kCaptionWidth + (size - 2 + 0.5f) * kColumnWidth;
        figures->addChild(
            cell(std::to_string(size), {x, top - kLineHeight / 2}, {0.5f, 0.5f}, pale));
    }
    for (int r = 0; r < kRows; ++r) {
        // The header takes the first line, so row 0 is centred one and a half lines, 28.5 points,
        // below the top.
        const float y = top - (r + 1.5f) * kLineHeight;
        figures->addChild(cell(text(kRowKeys[r]), {left, y}, {0, 0.5f}, white));
        for (int size = 2; size <= 4; ++size) {
            const float x = left + kCaptionWidth + (size - 2 + 0.5f) * kColumnWidth;
            figures->addChild(cell(cellText(shown_.forSize(size), r), {x, y}, {0.5f, 0.5f}, white));
        }
    }

    // The bars: won and lost side by side for each table size, scaled to the largest count.
    auto bars = Node::create();
    addChild(bars, 1, kBarsTag);
    const float barsLeft = left + kCaptionWidth + 3 * kColumnWidth + 24;
    const float barsRight = left + kBlockWidth;
    const float base = top - (kRows + 1) * kLineHeight + 14;
    // Starting at 1 keeps the divisions below valid when no match has been won or lost yet.
    int most = 1;
    for (const auto& t : shown_.tables) most = std::max({most, t.won, t.lost});
    // The picture stands on a board of its own, from below the size labels to above the legend,
    // with a base line the bars rise from.
    const float legendY = base + kBarHeight + 14;
    auto board = LayerColor::create(screens::kBackingColour, barsRight - barsLeft + 12,
                                    legendY + 12 - (base - 20));
    board->setPosition(barsLeft - 6, base - 20);
    bars->addChild(board, -1);
    auto baseLine =
        bar((barsLeft + barsRight) / 2, base - 1, barsRight - barsLeft, 1, {200, 200, 190});
    bars->addChild(baseLine);
    const float group = (barsRight - barsLeft) / 3;
    // A third of a group, at most 18: here 154 / 3 is about 51.3, which gives bars about 17.1
    // wide.
    const float barW = std::min(18.f, group / 3);
    for (int size = 2; size <= 4; ++size) {
        const auto& t = shown_.forSize(size);
        const float cx = barsLeft + (size - 2 + 0.5f) * group;
        // With a largest count of 8, six wins give 120 * 6 / 8 = 90 points.
        const float wonH = kBarHeight * static_cast<float>(t.won) / static_cast<float>(most);
        const float lostH = kBarHeight * static_cast<float>(t.lost) / static_cast<float>(most);
        // A bar of no height is left out rather than drawn as a line.
        if (wonH > 0)
            bars->addChild(bar(cx - barW * 0.6f, base, barW, wonH, kWonColour), 0,
                           kWonBarTag + size);
        if (lostH > 0)
            bars->addChild(bar(cx + barW * 0.6f, base, barW, lostH, kLostColour), 0,
                           kLostBarTag + size);
        // Anchored at its upper edge, so the digit hangs below the base line.
        bars->addChild(cell(std::to_string(size), {cx, base - 3}, {0.5f, 1}, pale));
    }
    // The legend above the bars.
    const float half = (barsRight - barsLeft) / 2;
    const struct {
        const char* key;
        Color3B colour;
        float x;
    } legend[] = {{"st_won", kWonColour, barsLeft}, {"st_lost", kLostColour, barsLeft + half}};
    for (const auto& l : legend) {
        // bar() places by the middle of the foot, so these offsets put the swatch's left edge at
        // l.x and its middle at the height of the text.
        auto swatch = bar(l.x + 5, legendY - 5, 10, 10, l.colour);
        bars->addChild(swatch);
        bars->addChild(cell(text(l.key), {l.x + 14, legendY}, {0, 0.5f}, white));
    }
}

// The store is fetched again when the answer comes; without one the yes answer merely redraws the
// figures.
void StatsScene::askReset() {
    screens::askQuestion(*services_, this, text("st_resetsure"), [this] {
        if (platform::StatsStore* stats = services_->stats()) stats->reset();
        refresh();
    });
}
