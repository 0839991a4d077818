#pragma once
// The game-flow controller of the table. It holds the match (game/Match.h), which decides every
// rule, and shows what each move did: the deal, the card flights, the turn bars, the boards, the
// sounds and the tutorial hints. It never decides a rule itself: legality, the penalty, the next
// seat, the end of a round and the scores are the model's answers. Main thread only.
//
// The work is split by concern over six files: TableSetup.cpp (building the table, the pack and
// the deal), TableTurn.cpp (the turn, the computer's move, playing and drawing), TableBoards.cpp
// (round end, the boards and leaving), TableHints.cpp (the tutorial bubbles), TableKeys.cpp
// (playing from the keyboard), TableLog.cpp (the move log, its panel and the marks by the pile)
// and TableRemote.cpp (a match played elsewhere: moves sent away and told, hidden cards swapped).

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/Expert.h"
#include "game/Match.h"
#include "game/MoveLog.h"
#include "game/SavedMatch.h"
#include "game/SeatView.h"
#include "game/TableCard.h"
#include "game/TableSeat.h"
#include "game/ViewState.h"
#include "platform/GameOptions.h"
#include "table/HumanInput.h"
#include "table/MatchKeeper.h"
#include "table/SeatController.h"
#include "table/Services.h"
#include "table/TableActions.h"
#include "table/TablePieces.h"

// Tags of the table layer's children.
namespace tableLayer {
inline constexpr int kSuitBox = 0;
// The wooden picture inside the suit box.
inline constexpr int kSuitBoxWoodTag = 2301;
inline constexpr int kHint = 1;
inline constexpr int kHands = 2;
inline constexpr int kTableCards = 4;
inline constexpr int kBars = 5;
inline constexpr int kNames = 6;
inline constexpr int kDialogs = 7;
inline constexpr int kFlyingCard = 2015;
inline constexpr int kTopCard = 2016;
}  // namespace tableLayer

class TableController : public TableActions {
  public:
    // The process-wide objects the table uses, kept for its whole life.
    explicit TableController(Services& services)
        : services_(services), director_(&services.director()), view_(&services.view()) {}
    ~TableController() override;
    TableController(const TableController&) = delete;
    TableController& operator=(const TableController&) = delete;

    // Table set-up.
    void init();
    // The table's long-lived pieces, with the player's options it plays with.
    void setUpTable(const platform::GameOptions& options);
    void loadCards();
    void addCards(const std::string& suitKey, const std::string& sheet);
    void reloadCards(std::vector<TableCard*>& source, bool all);
    void resetCardSprites(TableCard* card);
    void dealToSeat(TableSeat* seat, const std::string& unused);
    void animateDealtCard(TableCard* card, TableSeat* seat);
    void resetSeats();
    void replay() override;

    // The round as the table shows it: the model gathers, shuffles and turns a card up (shown at
    // once), and deals when the table's deal begins.
    void startRound(bool prepared);
    void dealRound();
    // Lays the whole table out from the model as it stands (hands at their homes, the pile, the
    // pack, the suit box, who is out) and gives the turn; for prepared positions.
    void showPosition();
    // Continues a saved match: the seats take their saved names, the model its saved state, and
    // the table is laid out from it and goes on where it stood (the turn, the suit to name, the
    // next-round board, or the deal still to come).
    void continueMatch(const SavedMatch& saved);

    // The one way a seat's move reaches the match, whoever plays the seat (SeatController.h):
    // taken when `seat` is on turn in the phase that wants the move (a suit after its 7, a card
    // or a draw on its turn, while its turn bar is lit: not while its last card still flies) and
    // the match finds it legal; the table then shows it (the card's flight, the draw, the suit)
    // and goes on. Refused otherwise: false, nothing changes.
    bool submit(int seat, const Move& move) override;

    // The seats' controllers. `seat` puts `controller` at seat `index` (it replaces the one there
    // and is the table's from then on); best before the deal. A table fills every seat without
    // one when a match starts: the local human at 0, the computer elsewhere.
    void seat(int index, std::unique_ptr<SeatController> controller);
    SeatController* seatController(int index) const;
    // The local human's input: the input of seat 0 when the local human plays it, else null.
    HumanInput* humanInput() const;

    // A table that shows a match played elsewhere (table/RemoteTable.h). The local player's moves
    // at seat 0 go to `forward` instead of the match (false: not sent, the move is refused) and
    // come back through submitTold once the match elsewhere has made them; the events of every
    // call of the model go through `correct` before the table shows them, which may put hidden
    // cards in place (exchangeCards) and gives back the events to show. Such a table saves no
    // match and counts no statistics, deals from `firstSeat`, shows the seats' names without a
    // level, and has no next-round button or end board of its own (the match elsewhere goes on by
    // itself); its leave board's yes calls `leave` before the table goes.
    struct Remote {
        std::function<bool(const Move&)> forward;
        std::function<Events(const Events&)> correct;
        std::function<void()> leave;
        int firstSeat = 0;
    };
    // Set before the table is set up (TableSetup::remote).
    void followRemote(Remote remote);
    bool isRemote() const { return remote_ != nullptr; }
    // A move the match elsewhere made, for any seat (the local player's too): submitted as the
    // seat's own would be (same checks, same showing).
    bool submitTold(int seat, const Move& move);
    // Before a told move: its card put in its seat's hand, and a round's score told to the
    // match; false when the card cannot be there.
    bool prepareTold(int seat, const Move& move, const Events& seen);
    // Swaps two hidden cards in the match and among the table's cards (their pictures stay where
    // they lie); false, changing nothing, when the match refuses (Match::exchange).
    bool exchangeCards(Card a, Card b);
    // The match elsewhere refused the local player's last move: the player may move again.
    void forwardRefused();
    // The seats' names (the local player's first, kept as it is).
    void nameSeats(const std::vector<std::string>& names);
    // Drops whatever the table was showing (flights, boards, waits) and lays it out anew from
    // `match`, the seats taking `names`; the move log is kept.
    void relayFrom(const Match& match, const std::vector<std::string>& names);
    // What the computer seats ask of their table: a call after `seconds` of the table's time
    // (false when the table has no layer to run it on), the voiced seat's line while it thinks
    // over `move`, and the seed of the expert's decisions.
    bool after(float seconds, std::function<void()> call);
    // The same for a lambda, which the wait keeps inside itself.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, std::function<void()>>) bool after(float seconds,
                                                                                 F&& call) {
        return runOnLayer(
            engine::CallAfter::create(engine::DelayTime::create(seconds), std::forward<F>(call)));
    }
    void thinkAloud(int seat, const Move& move);
    std::uint64_t expertSeed() const { return expertSeed_; }

    // Turn engine.
    bool onCardTouched(TableCard* card, TableSeat* seat) override;
    // Gives the turn to the model's seat on turn: its bar and plate, the tutorial's hint, and
    // tells the seat's controller.
    void passTurn();
    void showSeatOnTurn();
    void onFlightFinished(TableCard* card, TableSeat* seat);
    void showSuitToFollow(const std::string& suitKey);
    void showSuitToFollow();

    // Computer seats.
    // Their player, taken from the settings when a match starts.
    CpuStyle cpuStyle() const { return cpuStyle_; }
    void setCpuStyle(CpuStyle style) { cpuStyle_ = style; }
    // The move that a player of this style makes for the seat on turn now.
    // The expert reads what the table has shown through memory(), fed with every event the table
    // shows (all of them seen by every seat: who drew, never which card).
    // Only the expert reads the memory (chooseMove).
    Move moveBy(CpuStyle style) const {
        return chooseMove(match_, style, expertSeed_,
                          style == CpuStyle::Expert ? &memory() : nullptr);
    }
    const TableMemory& memory() const {
        catchUpMemory();
        return memory_;
    }

    // Drawing.
    void addPackSprite();
    TableCard* getFirstCard(TableSeat* seat);
    // Draws one card or the whole pending penalty for the seat on turn; false when nothing was
    // left to draw (the no-cards board is then on its way) or the seat may not draw now.
    bool drawCards(TableSeat* seat);
    void animateDrawnCard(std::vector<TableCard*> cards, std::size_t index, TableSeat* seat);

    // Round end and boards.
    bool checkForWinner();
    void nextRoundDialog();
    void winningDialog();
    void noCardsDialog();
    void openLeaveDialog();
    // The leave dialog's "no": the dialog goes away and play goes on.
    void dismissLeaveDialog();
    void backMenu();
    void onTouchBeganBack(engine::Node* sender, engine::Button::TouchEventType type);
    void onTouchReplayGame(engine::Node* sender, engine::Button::TouchEventType type);
    void openSuitChoice();
    void closeSuitChoice() override;
    // The continue button of the next-round board: the next round with the seats still in.
    void nextRound() override;
    // What a tap on the shown board's button of this tag does (404: continue, 505: replay after
    // no cards, 606: replay after the match), without the tap; false when it is not shown.
    bool pressBoardButton(int tag);

    // Hands and flights. The hand slides to its homes in 0.4 s, or stands there at once.
    void reorderCards(TableSeat* seat, bool animated = true);
    // The step between neighbouring cards of the seat's hand when it holds `cards`: half a card,
    // closer when a long hand would otherwise leave the window or reach a side seat.
    float handGapFor(const TableSeat* seat, std::size_t cards) const;

    // Layout for the window as it is now (TableLayout.cpp). The seat's anchor, turn bar and name
    // plate from the shared metrics.
    void placeSeatMarks(TableSeat* seat);
    // The seat's name plate, waiting or on its turn.
    void styleNameLabel(TableSeat* seat, bool onTurn);
    // Writes the computer seats' level beside their names.
    void showLevels();
    std::string nameWithLevel(const TableSeat* seat) const;
    // Every turn bar off and every plate waiting: a board is up.
    void dimTurnMarks();
    // Everything on the table where the current window puts it (after a resize), the match as it
    // is: hands, pile, pack, suit box, seats' marks and any board or panel on screen.
    void relayoutTable();
    // The line an end board shows above its rows: who won the match, or who is out with how many
    // points; empty when nobody left the match at this round end. Read before the rows are
    // filled (they mark the seats that are out as done).
    std::string outcomeLine(bool matchOver) const;
    // The seat plays this card of its hand, if the match takes it: the card flies to the pile.
    void onAnimatePlayedCard(TableCard* card, TableSeat* seat);
    void onAnimateBackCard(TableCard* card) override;
    void refuseCard(TableCard* card) override;

    // Keyboard play: a key pressed on the table; true when it was used. Left and Right move the
    // focus over the hand (or the suits, or a board's buttons), Enter or Space plays the card or
    // presses the button, D or Down draws, 1 to 4 name a suit, L shows or hides the move log, H
    // asks for the expert's advice.
    bool onTableKey(engine::KeyCode key);
    // A tap, a click or Space while a card flies to the pile: it gets there now (its landing
    // follows at the next frame). False when no card flies.
    bool hurry();
    // The hand card under the keyboard focus; null when the hand is empty.
    TableCard* focusedCard() const;
    // The focus mark follows the focus (after the hand or a board changed).
    void updateFocusRing();
    engine::Sprite* focusRing() const { return focusRing_.get(); }

    // The move log: the sentences of the match so far (the last fifty), and its panel.
    const std::deque<std::string>& moveLog() const { return log_; }
    void showMoveLog(bool shown);
    bool moveLogShown() const { return logShown_; }
    // Every sentence is also written to standard output (--log-moves).
    static void setLogMovesToStdout(bool on);
    // The language of the sentences: the device's.
    static LogLanguage logLanguage();
    engine::Label* penaltyMark() const { return penaltyMark_.get(); }
    engine::Label* topMark() const { return topMark_.get(); }
    engine::Label* logButton() const { return logButton_.get(); }
    engine::Sprite* logPanel() const { return logPanel_.get(); }
    // The last-card mark of the seat of this model index (null for the human's).
    engine::Label* lastCardMark(int seat) const {
        return seat > 0 && seat < kMaxSeats ? lastCardMarks_[static_cast<std::size_t>(seat)].get()
                                            : nullptr;
    }

    // The expert's advice for the human's move (the Hint button, the H key): false when the human
    // is not to move. The text stays, in the move log's place, until the next move.
    bool giveAdvice();
    bool adviceAvailable() const;
    const std::string& advice() const { return advice_; }
    engine::Label* hintButton() const { return hintButton_.get(); }
    engine::Label* adviceText() const { return adviceText_.get(); }
    engine::Sprite* advicePanel() const { return advicePanel_.get(); }

    // The first turn of the round has been given (the deal is done); before that the pack and the
    // cards refuse touches.
    bool isTurnGiven() const override { return turnGiven_; }
    int seatOnTurn() const override { return match_.current(); }
    // The seat whose bar and plate were last lit (the picture lags the match while a card
    // flies); -1 before the first turn. Never a rule's input.
    int turnShown() const { return turnShown_; }
    // How many of the table's cards move now (in flight, sliding home, dealt): none when the
    // cards are at rest.
    int cardsMoving() const;
    // The table as a driver outside the process (which sees only pictures) needs to know it, one
    // "key value" line each: `on_turn` the seat whose turn is shown (turnShown), `moving`
    // (cardsMoving) and `hands`, the match's hand sizes from seat 0 on.
    std::string describeState() const;
    void setTurnGiven(bool given) { turnGiven_ = given; }
    // Fills the screen metrics and hand anchors from the engine's visible size when no earlier
    // scene has measured them, so the table can also be the first scene.
    void ensureTableMetrics();

    // The match being played.
    const Match& match() const { return match_; }
    // The names shown at the seats, the human's first.
    std::vector<std::string> seatNames() const;
    // The pace of this table (the computer's delay, the flights), read from the options when the
    // table is set up.
    const platform::Pace& pace() const { return pace_; }
    // The player's options this table was made with.
    const platform::GameOptions& options() const { return options_; }
    // How far a playable card is lifted when that aid is on: the anchor it is drawn from (the
    // cards' own anchor is the middle, 0.5).
    static constexpr float kLiftedAnchorY = 0.3f;
    // Puts the model in a prepared position (a test or tutorial aid); showPosition() then lays it
    // out.
    Match& arrangeMatch() { return match_; }
    // Gives the turn to a seat in the model and on screen without starting its move (a test aid).
    bool setTurnForTest(int seat);

    // What the wooden panel shows now.
    DialogMode dialogMode() const override { return dialogMode_; }
    void setDialogMode(DialogMode mode) override;
    // The card of the model as the table's card.
    TableCard* tableCard(Card card) const;

    // The voiced seat's line when it is eliminated at the last round end; empty when none.
    std::string voicedOutLine;

    // A played card or drawn cards have reached their place ("landing", "draw") or the turn was
    // given ("turn"); tests and the simulator check the table there.
    std::function<void(const char* moment)> onCheckpoint;
    // A round-end check has scored the hands (whether or not it ended the round).
    std::function<void(const RoundResult&)> onRoundScored;
    // Every event of the model, in order, as the table receives it.
    std::function<void(const MatchEvent&)> onEvent;
    // Interstitials the tables of this process have shown (a table's leaving shows one).
    static inline int interstitialsShown = 0;

    engine::Sprite* suitBox() const { return suitBox_.get(); }
    // The pack picture the human taps to draw.
    engine::Sprite* packSprite() const { return packSprite_.get(); }

    // What this table shows and keeps of its own: its seats, cards, panels and layer.
    TablePieces& pieces() const override { return *pieces_; }
    Services& services() const { return services_; }

  private:
    Services& services_;
    // services_.director() and services_.view(), asked at nearly every step of a move.
    engine::Director* director_;
    ViewState* view_;
    // Made with the controller and gone with it; first made, last gone (the seats' controllers
    // and the human's input point into it).
    std::unique_ptr<TablePieces> pieces_ = std::make_unique<TablePieces>();
    // Where the pack lies: two cards right of the middle, or closer where a narrow window puts
    // the right-hand seat there (set by placePack); unset until then.
    engine::Vec2 packPlace_;
    TablePieces* S() const { return pieces_.get(); }
    // The screen metrics every screen shares (the window's size, the card's, the hand anchors).
    ViewState* M() const { return view_; }
    engine::Director* D() const { return director_; }
    // Whether what only shows (the move log's sentences, the marks by the pile, the name plates)
    // is worth making: false in a simulation, where nothing is ever drawn.
    bool shown() const;
    engine::Vec2 packPosition() const;
    engine::Node* tableChild(int tag) const;
    // The move log's panel, button and marks, made with the table.
    void buildLogPieces();
    void buildAdvicePieces();
    void placeAdvicePieces();
    void clearAdvice();
    void logEvents(const Events& events);
    // The move's sentences, into the log.
    void logSentences(const Events& events);
    // One line into the log: kept, written with --log-moves, spoken.
    void addLogLine(const std::string& line);
    // Where a continued match stands, into the log.
    void logPosition();
    // The log's last lines as a save keeps them, and a saved log put back (not said again).
    std::vector<std::string> logToKeep() const;
    void restoreLog(const std::vector<std::string>& lines);
    void refreshMarks();
    // The panel's text: the last lines of the log.
    void refreshLogText();
    // Puts the move log's panel and button and the marks by the pile where the window's shape
    // wants them (at set-up and after a resize).
    void placeLogPieces();
    // The size of the move log's text.
    float logTextSize() const;
    void placeTopMark();
    // The card played has landed: the marks by the pile now tell of it.
    void markLanding();
    // A board or the suit panel is over the middle of the table.
    bool boardOnScreen() const;
    // Each last-card mark beside its seat's name plate.
    void placeLastCardMarks();
    // A new match of this many seats, its computer player read from the settings.
    void startMatch(int seats);
    // The seats without a controller get the table's own (the local human at 0, the computer).
    void fillSeats();
    // How the expert's memory reads the moves of the seat at `index`.
    SeatRule seatRuleAt(int index) const;
    // The buttons of the board showing, in the keyboard's order; empty when none shows.
    std::vector<engine::Node*> boardButtonsShown() const;
    // The events of a call of the model, put as the table is to show them (made) and handed to
    // onEvent, the move log, the keeper and every seat.
    void told(Events& events);
    // Hands the events of a call of the model to onEvent, the move log, the keeper and every seat.
    void ask(const Events& events);
    // The match's move for `seat`, applied when that seat is on turn in the phase that takes the
    // move; no events otherwise.
    Events apply(int seat, const Move& move);
    // The seat on turn names a suit: told to its controller, which may answer at once.
    void askForSuit();
    // Tells the controller of the seat on turn, `on`, that the match wants its move, with the
    // seat's view written over the one kept for that (a call inside another gets its own).
    void tellTurn(SeatController& controller, int on);
    SeatView turnView_;
    bool turnViewInUse_ = false;
    // A move is complete: the keeper saves the match and records what the move ended.
    void keep();
    // The aids of the options for the human on turn: its playable cards lifted, the pack pointed
    // at when drawing is all it may do. `clearAids` takes them away (the human has moved).
    void showAids();
    void clearAids();
    void land(TableCard* card);
    void showInterstitial();
    void playEffect(const std::string& file) const;
    std::string effectPath(const std::string& name) const;
    // effectPath("draw"), the sound of every flight, made again only when the sound format changes.
    const std::string& drawEffect() const;
    // The tutorial's bubble for the human's turn; `again` places the one shown anew (after a
    // resize) instead of showing the next. A bubble whose text was shown before in this match is
    // not shown again.
    void showWizardHint(bool again = false);
    // The spot where the bubble `panel` covers none of the table's pieces, near `target` (world
    // points), at the largest scale up to `maxScale` that has one.
    void placeHintBubble(engine::Node* panel, engine::Rect target, float maxScale);
    // What a bubble must leave in sight: hands, the pile, the pack, the suit box, name plates,
    // the move log and the marks by the pile.
    std::vector<engine::Rect> tablePieces() const;
    // Slides a board in to its resting place: the middle of the window where the board, with
    // what hangs `below` and `above` it, fits between the human's hand and the window's top; a
    // board too big for that band is scaled down.
    void slideBoardIn(engine::Node* panel, float step, float below, float above);
    engine::Vec2 boardRestingPlace(engine::Node* panel, float below, float above) const;
    static float boardHangBelow(engine::Node* board);
    static float boardHangAbove(engine::Node* board);
    float suitPanelTitleHeight() const;
    void placeSuitBox();
    void placePack();
    // Adds the outcome line above a board; returns the height it takes.
    float addOutcomeLine(engine::Node* board, const std::string& text);
    void putOffScreen(engine::Node* panel);
    void fillBoardRows(engine::Node* board, float topY, engine::Color4B inColor, float lineHeight);
    // Prepares the wooden panel for a board of this mode: emptied, off screen, full size.
    engine::Node* prepareWoodPanel(DialogMode mode);
    void addTouch(engine::Node* node, bool cardHandlers);
    // A swallowing one-touch listener whose began handler is `began`, on `node`.
    void addTouchBegan(engine::Node* node,
                       std::function<bool(engine::Touch*, engine::Event*)> began);
    // A touch on the continue button of the next-round board, or on a replay button.
    bool onContinueTouched(engine::Touch* touch, engine::Event* event);
    bool onReplayTouched(engine::Touch* touch, engine::Event* event);
    void continueFromBoard();
    void replayFromBoard();
    // Empties the next-round board and puts it off screen when it is on the table.
    void putNextRoundBoardAway();
    // Shows the events that follow a landing or a draw: the penalty, a skip, the suit to name,
    // the round end; returns the seat the turn goes to, or -1.
    int showAfterMove(const Events& events, std::size_t from, int voiceNumber);
    // The view of the pack and the pile follows the model.
    void syncPackAndPile();
    // Seat and card of the model's seat index.
    TableSeat* seatAt(int index) const;
    // Whether the seat of this index is still in the match, as the match has it.
    bool seatIn(std::size_t index) const {
        return index < static_cast<std::size_t>(match_.seats()) &&
               match_.isActive(static_cast<int>(index));
    }
    int seatIndex(const TableSeat* seat) const;

    Match match_;
    MatchKeeper keeper_;
    // Set when the table shows a match played elsewhere.
    std::unique_ptr<Remote> remote_;
    // A told move is being submitted (it is not sent away again).
    bool told_ = false;
    // The local player's move went away and its answer is awaited.
    bool forwarded_ = false;
    // The seat on turn has been asked for its suit (the landing of its 7 asked): a suit told
    // before that waits.
    bool suitAsked_ = false;
    // The events of a call of the model, as the table is to show them: changed in place (a match
    // played elsewhere may put hidden cards in them).
    void made(Events& events);
    // The local player's move, sent to the match elsewhere.
    bool forward(const Move& move);
    // By seat index: who plays it.
    std::array<std::unique_ptr<SeatController>, kMaxSeats> seats_{};
    // Set while the seat naming a suit is told so: a suit submitted then is shown by the landing
    // that asked for it.
    bool askingSuit_ = false;
    platform::GameOptions options_;
    platform::Pace pace_;
    // Events of the last move that the table has yet to show (after a flight).
    Events pending_;
    // The table's cards by suit and rank (index suit * 13 + rank).
    std::array<TableCard*, 5 * 13> tableCards_{};
    std::shared_ptr<engine::Sprite> suitBox_;
    std::shared_ptr<engine::Sprite> packSprite_;
    DialogMode dialogMode_ = DialogMode::None;
    CpuStyle cpuStyle_ = CpuStyle::Classic;
    // Fed when it is read: the events the table has shown since it was last read, from the last
    // card turned up on (which makes the memory forget what came before).
    mutable TableMemory memory_;
    mutable std::vector<MatchEvent> memoryBacklog_;
    // Runs the action on the table's layer; false when there is none.
    bool runOnLayer(engine::ActionPtr action);
    void noteForMemory(const Events& events);
    void catchUpMemory() const;
    // The sound options, read again only when the store changes.
    mutable platform::SoundGate soundGate_;
    mutable std::string drawEffect_, drawEffectExt_;
    mutable bool drawEffectMade_ = false;
    int handFocus_ = 0, suitFocus_ = 0, boardFocus_ = 0;
    // The focus is shown once the keyboard has been used on this table.
    bool keyboardUsed_ = false;
    std::shared_ptr<engine::Sprite> focusRing_;
    std::deque<std::string> log_;
    bool logShown_ = false;
    // How many of the last lines the panel has room for (fewer where a side hand is long).
    std::size_t logLinesShown_ = 4;
    std::shared_ptr<engine::Sprite> logPanel_;
    std::shared_ptr<engine::Label> logText_, logButton_, penaltyMark_, topMark_;
    std::shared_ptr<engine::Label> hintButton_, adviceText_;
    std::shared_ptr<engine::Sprite> advicePanel_;
    std::string advice_;
    // The tutorial bubbles' texts shown in this match.
    std::vector<std::string> hintsShown_;
    // By seat index: the mark by a computer seat's name while it holds its last card.
    std::array<std::shared_ptr<engine::Label>, kMaxSeats> lastCardMarks_{};
    // The seat that played the card on top and the one that named its suit; -1 when none.
    int topPlayedBy_ = -1, topNamedBy_ = -1;
    // The same for a card still flying to the pile (kNoFlight: none flies).
    static constexpr int kNoFlight = -2;
    int flyingPlayedBy_ = kNoFlight, flyingNamedBy_ = -1;
    // The expert's decisions depend on the position and this seed only, so a seeded game repeats.
    std::uint64_t expertSeed_ = 1;
    bool turnGiven_ = false;
    int turnShown_ = -1;
    // Bumped when the table is left: a landing queued before that must not run on the next table.
    unsigned generation_ = 0;
    // Held while the controller lives; a task queued for the main thread checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
