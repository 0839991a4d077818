#pragma once
// The game-flow controller of the table: it deals, hands the turn on, carries out the computer's
// moves, draws, scores rounds and shows the result, with the card flights, boards and sounds that
// go with each step. The decisions themselves come from game/Rules.h. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Sprite.h"
#include "game/QVCardBean.h"
#include "game/QVPlayerBean.h"
#include "game/QVShared.h"
#include "game/Rules.h"

// Sound effects on; loaded from the key "sndeffects" each time a table is set up.
extern bool sndeffects;
// The voiced seat's line when it is eliminated at the last round end; empty when none.
extern std::string sndzarkunkhser;

// Tags of the table layer's children.
namespace tableLayer {
inline constexpr int kSuitBox = 0;
inline constexpr int kHint = 1;
inline constexpr int kHands = 2;
inline constexpr int kTableCards = 4;
inline constexpr int kBars = 5;
inline constexpr int kNames = 6;
inline constexpr int kDialogs = 7;
inline constexpr int kFlyingCard = 2015;
inline constexpr int kTopCard = 2016;
}  // namespace tableLayer

class QVFunctions {
  public:
    static QVFunctions* getInstance();

    // Table set-up.
    void init();
    void commonInitGame();
    void loadCartas();
    void addCards(const std::string& suitKey, const std::string& sheet);
    void reloadCards(std::vector<QVCardBean*>& source, bool all);
    void commonReload(QVCardBean* card);
    void dispatchCardsPlayer(QVPlayerBean* seat, const std::string& unused);
    void animateDispatchedCard(QVCardBean* card, QVPlayerBean* seat);
    void reloadPlayers();
    void replay();

    // Turn engine.
    bool onCardTouched(QVCardBean* card, QVPlayerBean* seat);
    void changeHand(bool keepTurn);
    int getNextActif();
    void activatePlayer();
    void onPathFinished(QVCardBean* card, QVPlayerBean* seat);
    void drawTypeToPlay(const std::string& suitKey);
    void drawTypeToPlay();

    // Computer seats.
    QVCardBean* devicePlayedCard(QVPlayerBean* seat);
    void playDevice(QVCardBean* card);
    void deviceChooseType();

    // Drawing.
    void drawCartaToCatch();
    QVCardBean* getFirstCard(QVPlayerBean* seat);
    // Draws one card or the whole pending penalty for the seat on turn; false when nothing was
    // left to draw (the no-cards board is then on its way).
    bool catchCards(QVPlayerBean* seat);
    void onAnimateCatchedCard(std::vector<QVCardBean*> cards, std::size_t index,
                              QVPlayerBean* seat);

    // Round end and boards.
    bool checkForWinner();
    void nextRoundDialog();
    void winningDialog();
    void noCardsDialog();
    void onOpenGPGBackDialog();
    void backMenu();
    void onTouchBeganBack(engine::Node* sender, engine::Button::TouchEventType type);
    void onTouchReplayGame(engine::Node* sender, engine::Button::TouchEventType type);
    void openSuitChoice();
    void closeSuitChoice();

    // Hands and flights.
    void reorderCards(QVPlayerBean* seat);
    void onAnimatePlayedCard(QVCardBean* card, QVPlayerBean* seat);
    void onAnimateBackCard(QVCardBean* card);

    // The first turn of the round has been given (the deal is done); before that the pack and the
    // cards refuse touches.
    bool isTurnGiven() const { return turnGiven_; }
    void setTurnGiven(bool given) { turnGiven_ = given; }
    // Fills the screen metrics and hand anchors from the engine's visible size when no earlier
    // scene has measured them, so the table can also be the first scene.
    static void ensureTableMetrics();

    // A played card or drawn cards have reached their place ("landing", "draw"); tests and the
    // simulator check the table there.
    std::function<void(const char* moment)> onCheckpoint;
    // A round-end check has scored the hands (whether or not it ended the round).
    std::function<void(const RoundResult&)> onRoundScored;
    // Counters of what reached the outside world.
    int interstitialsShown = 0;

    engine::Sprite* suitBox() const { return suitBox_.get(); }
    // The pack picture the human taps to draw.
    engine::Sprite* packSprite() const { return packSprite_.get(); }

  private:
    QVFunctions() = default;
    engine::Node* tableChild(int tag) const;
    void land(QVCardBean* card);
    void showInterstitial();
    void playEffect(const std::string& file) const;
    std::string effectPath(const std::string& name) const;
    void showWizardHint();
    void slideIn(engine::Node* panel, float step);
    void putOffScreen(engine::Node* panel);
    void fillBoardRows(engine::Node* board, float topY, engine::Color4B inColor, float lineHeight);
    void addTouch(engine::Node* node, bool cardHandlers);
    // A swallowing one-touch listener whose began handler is `began`, on `node`.
    void addTouchBegan(engine::Node* node,
                       std::function<bool(engine::Touch*, engine::Event*)> began);
    // Empties the next-round board and puts it off screen when it is on the table.
    void putNextRoundBoardAway();

    std::shared_ptr<engine::Sprite> suitBox_;
    std::shared_ptr<engine::Sprite> packSprite_;
    bool turnGiven_ = false;
    // Bumped when the table is left: a landing queued before that must not run on the next table.
    unsigned generation_ = 0;
};
