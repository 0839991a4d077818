// A table at rest (the human thinking, a board waiting for a tap) wakes and draws only when
// something on it changes.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "TableFixture.h"
#include "engine/core/Renderer.h"
#include "game/CardShorthand.h"
#include "platform/GameOptions.h"

using namespace cards;
using engine::Director;
using platform::GameOptions;

namespace {

class NullRenderer : public engine::Renderer {
  public:
    void drawTexture(const std::string&, const engine::Rect&, const engine::Affine&, engine::Size,
                     engine::Color4B, engine::BlendMode, bool) override {}
    void drawRect(const engine::Affine&, engine::Size, engine::Color4B) override {}
    void drawLabel(const engine::Label&, const engine::Affine&, engine::Color4B) override {}
    void pushClip(const engine::Rect&) override {}
    void popClip() override {}
};

struct Wakes {
    int frames = 0;  // times the loop woke and stepped the game
    int draws = 0;   // of them, times the picture may have changed
};

// Runs `seconds` of virtual time the way the desktop's frame loop does: each frame comes when the
// Director says the next change is due (a 60th of a second at the soonest), and the window is
// drawn only when something on it may have changed.
Wakes runLikeTheWindow(double seconds) {
    auto* d = Director::getInstance();
    NullRenderer renderer;
    d->render(renderer);  // what stands now has been drawn
    Wakes w;
    double t = 0;
    while (t < seconds) {
        const double wait = std::max(d->getTimeToNextFrame(), 1.0 / 60);
        if (std::isinf(wait)) break;
        d->mainLoop(static_cast<float>(wait));
        t += wait;
        ++w.frames;
        if (d->needsRedraw()) {
            d->render(renderer);
            ++w.draws;
        }
    }
    return w;
}

class AtRestTest : public TableTest {
  protected:
    void openWith(int players, const GameOptions& options) {
        options.save(*store());
        openTable(players);
    }
};

// The turn bar flips eight times a second; nothing else at rest may change more often than that,
// nor keep the loop awake. A continuous animation (a pulse, a fade) would draw 60 times a second.
TEST_F(AtRestTest, TheTableAndItsBoardsDrawNoMoreOftenThanTheTurnBarBlinks) {
    const double seconds = 10;
    const double blinkFlipsPerSecond = 8;
    const struct {
        const char* moment;
        int players;
        bool pointAtPack;
        std::function<void()> reach;
    } cases[] = {
        {"two seats, the human on turn", 2, false, [] {}},
        {"four seats, the human on turn", 4, false, [] {}},
        {"the human can only draw and the pack is pointed at", 3, true,
         [this] {
             arrange({{C(6), E(5)}, {B(5), E(6)}, {B(2), O(6)}}, {B(1), B(3), C(1)}, {O(3)});
             ASSERT_GT(S()->wizardGlow->getNumberOfRunningActions(), 0u);
         }},
        {"the suit to ask for is chosen", 2, false,
         [this] {
             F()->openSuitChoice();
             run(0.5);
         }},
        {"the leave dialog", 3, false,
         [this] {
             F()->openLeaveDialog();
             run(0.5);
             ASSERT_EQ(tabledriver::board(), tabledriver::Board::Leave);
         }},
        {"the next-round board", 3, false,
         [this] {
             seat(1)->setInMatch(false);
             seat(1)->setScore(41);
             F()->nextRoundDialog();
             run(0.5);
         }},
        {"the game-over board", 2, false,
         [this] {
             F()->winningDialog();
             run(0.5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        GameOptions options;
        options.pointAtPack = c.pointAtPack;
        openWith(c.players, options);
        c.reach();
        if (HasFatalFailure()) return;
        run(1.0);  // whatever the moment started (a slide, a sound) has settled
        const Wakes w = runLikeTheWindow(seconds);
        // One draw of slack for the frame the measure starts in.
        EXPECT_LE(w.draws, blinkFlipsPerSecond * seconds + 1);
        // A wake-up that draws nothing is allowed (a delay ending a hair late), not a busy loop.
        EXPECT_LE(w.frames, 2 * blinkFlipsPerSecond * seconds + 1);
        Director::getInstance()->reset();
    }
}

// A new player's first table: the prepared deal with its hint bubble, arrow and pack glow.
TEST_F(AtRestTest, TheTutorialsFirstDealDrawsNoMoreOftenThanTheTurnBarBlinks) {
    store()->setIntegerForKey("smartwizard", 1);
    openTable(2);
    run(1.0);
    const double seconds = 10;
    const Wakes w = runLikeTheWindow(seconds);
    EXPECT_LE(w.draws, 8 * seconds + 1);
    EXPECT_LE(w.frames, 2 * 8 * seconds + 1);
}

}  // namespace
