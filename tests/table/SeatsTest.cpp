#include "TableFixture.h"
#include "game/CardShorthand.h"
#include "support/TestServices.h"

using namespace engine;
using namespace cards;
using tabledriver::Board;

namespace {

// A seat played from outside the table, as a seat far away would be: it records what it is told
// and answers only when the test makes it.
class RecordingSeat : public SeatController {
  public:
    void onTurn(const SeatView& view) override { turns.push_back(view); }
    void onEvents(const Events& seen) override {
        for (const MatchEvent& e : seen) events.push_back(e);
    }
    std::vector<SeatView> turns;
    std::vector<MatchEvent> events;
};

}  // namespace

// Scripted seats play whole matches through the one way in, with no touch at all, and the table
// shows the model's match at every landing, draw and turn.
TEST_F(TableTest, ScriptedSeatsPlayWholeMatchesWithoutATouch) {
    auto* d = Director::getInstance();
    for (int players = 2; players <= 4; ++players) {
        SCOPED_TRACE("players " + std::to_string(players));
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        ScriptedSeat* scripted = nullptr;
        std::string failure;
        TableScene::onTableMade = [&](TableController& f) {
            auto seat = std::make_unique<ScriptedSeat>(f, 0);
            scripted = seat.get();
            f.seat(0, std::move(seat));
            f.onCheckpoint = [&](const char* moment) {
                if (failure.empty())
                    if (std::string diff = viewDiffersFromModel(moment); !diff.empty())
                        failure = std::string(moment) + ": " + diff;
            };
        };
        openTable(players, 300u + static_cast<std::uint32_t>(players));
        TableScene::onTableMade = nullptr;
        ASSERT_NE(scripted, nullptr);
        EXPECT_EQ(F()->humanInput(), nullptr);  // the touches play no seat
        for (int m = 0; m < 5; ++m) {
            Board end = Board::None;
            for (int guard = 0; end == Board::None; ++guard) {
                ASSERT_LT(guard, 20000) << "match " << m << " did not end";
                d->mainLoop(0.25f);
                const Board b = tabledriver::board();
                if (b == Board::GameOver || b == Board::NoCards) end = b;
                if (b == Board::NextRound) tabledriver::tap(tabledriver::boardButton(404));
            }
            ASSERT_TRUE(failure.empty()) << failure;
            d->runFor(0.5, 0.25f);
            tabledriver::tap(tabledriver::boardButton(end == Board::NoCards ? 505 : 606));
        }
        EXPECT_GT(scripted->submitted(), 20);
        // The seat only moves when told, so the table took every move it made.
        EXPECT_EQ(scripted->taken(), scripted->submitted());
        d->reset();
    }
}

// A seat played from elsewhere: told its turn once with its own view, refused when it moves out
// of turn or plays a card it may not, waited for as long as it takes, and told every move with the
// other seats' drawn cards left out.
TEST_F(TableTest, ASeatPlayedFromElsewhereIsToldItsTurnAndWaitedFor) {
    RecordingSeat* far = nullptr;
    TableScene::onTableMade = [&](TableController& f) {
        auto seat = std::make_unique<RecordingSeat>();
        far = seat.get();
        f.seat(1, std::move(seat));
    };
    openTable(2);
    TableScene::onTableMade = nullptr;
    ASSERT_NE(far, nullptr);
    arrange({{B(3), O(5)}, {B(7), B(4), C(6)}}, {E(1), E(2), E(3), E(4)}, {B(5)});
    far->turns.clear();
    far->events.clear();
    const std::string before = F()->match().serialize();

    // Not its turn: refused, nothing changes.
    EXPECT_FALSE(F()->submit(1, Move::play(B(4))));
    EXPECT_FALSE(F()->submit(1, Move::draw()));
    EXPECT_EQ(F()->match().serialize(), before);

    // The human draws (it holds a bastos but may draw): seat 1 learns a card was drawn, not which.
    tabledriver::tap(F()->packSprite());
    run(1.0);
    ASSERT_EQ(F()->match().current(), 1);
    ASSERT_EQ(far->turns.size(), 1u);
    const SeatView& v = far->turns[0];
    EXPECT_EQ(v.seat, 1);
    EXPECT_EQ(v.phase, Match::Phase::Turn);
    EXPECT_EQ(v.hand, (std::vector<Card>{B(7), B(4), C(6)}));
    EXPECT_EQ(v.counts[0], 3);
    EXPECT_EQ(cardToMatch(v), B(5));
    const auto drawn =
        std::find_if(far->events.begin(), far->events.end(),
                     [](const MatchEvent& e) { return e.kind == MatchEvent::Kind::CardDrawn; });
    ASSERT_NE(drawn, far->events.end());
    EXPECT_EQ(drawn->seat, 0);
    EXPECT_EQ(drawn->card, Card{});

    // The table waits for it: no move is made for it however long it thinks.
    run(10.0);
    EXPECT_EQ(F()->match().current(), 1);
    EXPECT_EQ(far->turns.size(), 1u);
    // A card it does not hold, a card that may not go: refused.
    EXPECT_FALSE(F()->submit(1, Move::play(O(5))));
    EXPECT_FALSE(F()->submit(1, Move::play(C(6))));
    EXPECT_EQ(seat(1)->getCards().size(), 3u);

    // Its 7: the card flies, then it is asked for the suit, and the table waits again.
    ASSERT_TRUE(F()->submit(1, Move::play(B(7))));
    EXPECT_FALSE(F()->submit(1, Move::draw()));  // one move a turn: the card still flies
    run(1.0);
    ASSERT_EQ(F()->match().phase(), Match::Phase::NamingSuit);
    ASSERT_EQ(far->turns.size(), 2u);
    EXPECT_EQ(far->turns[1].phase, Match::Phase::NamingSuit);
    EXPECT_EQ(tabledriver::board(), Board::None);  // no suit panel: the human is not naming
    run(5.0);
    EXPECT_EQ(F()->match().phase(), Match::Phase::NamingSuit);

    // The suit, named later: play goes on with the human's turn and the suit to follow shown.
    ASSERT_TRUE(F()->submit(1, Move::nameSuit(Suit::Copas)));
    run(0.5);
    EXPECT_EQ(F()->match().phase(), Match::Phase::Turn);
    EXPECT_EQ(F()->match().current(), 0);
    EXPECT_EQ(F()->match().top().suit, Suit::Copas);
    EXPECT_EQ(F()->turnShown(), 0);
    EXPECT_EQ(S()->topCard->getSuitKey(), std::string(suitKey(Suit::Copas)));
    EXPECT_EQ(far->turns.size(), 2u);
}

// The local human names the suit on the panel; a computer seat names it at once; a suit from a
// seat that is not naming one is refused.
TEST_F(TableTest, TheSuitIsNamedByTheSeatThatPlayedTheSeven) {
    openTable(2);
    arrange({{B(7), O(5)}, {C(6), C(4)}}, {E(1), E(2), E(3), E(4)}, {B(5)});
    EXPECT_FALSE(F()->submit(0, Move::nameSuit(Suit::Oros)));  // a turn, not a suit to name
    ASSERT_TRUE(F()->humanInput()->playCard(find(Suit::Bastos, 7)));
    run(0.6);
    ASSERT_EQ(tabledriver::board(), Board::SuitChoice);
    EXPECT_FALSE(F()->submit(1, Move::nameSuit(Suit::Copas)));  // not that seat's suit
    tabledriver::tap(S()->suitButtonCopas.get());
    run(0.5);
    EXPECT_EQ(F()->match().top().suit, Suit::Copas);
    EXPECT_EQ(F()->match().current(), 1);
    EXPECT_NE(dynamic_cast<ComputerSeat*>(F()->seatController(1)), nullptr);
}

// What the table reports to a driver that sees only its pictures, frame by frame through a draw
// and the computer's answer: the turn moves to the computer with the drawn card, and "no card
// moving" comes only once every card of the human's hand stands at its home, before the computer
// has moved.
TEST_F(TableTest, TheTableReportsTheTurnItShowsAndTheCardsStillMoving) {
    openTable(2);
    arrange({{B(3), O(5)}, {B(7), B(4), C(6)}}, {E(1), E(2), E(3), E(4)}, {B(5)});
    EXPECT_EQ(F()->describeState(), "on_turn 0\nmoving 0\nhands 2 3\n");

    tabledriver::tap(F()->packSprite());
    frame();
    EXPECT_EQ(F()->describeState(), "on_turn 0\nmoving 1\nhands 3 3\n");  // the card flies

    std::string atRest;
    for (int i = 0; i < 600 && atRest.empty(); ++i) {
        frame();
        if (F()->cardsMoving() == 0 && F()->turnShown() == 1) atRest = F()->describeState();
    }
    EXPECT_EQ(atRest, "on_turn 1\nmoving 0\nhands 3 3\n");
    for (TableCard* c : seat(0)->getCards()) {
        EXPECT_FLOAT_EQ(c->getShownSprite()->getPositionX(), c->getHomeX());
        EXPECT_FLOAT_EQ(c->getShownSprite()->getPositionY(), c->getHomeY());
    }

    // The computer plays: its card moves while the turn still shows as its own; then the turn is
    // the human's while its hand closes up, and at last every card rests.
    bool flightSeen = false;
    for (int i = 0; i < 600 && F()->turnShown() == 1; ++i) {
        frame();
        if (F()->match().hand(1).size() != 3 && F()->turnShown() == 1)
            flightSeen = flightSeen || F()->cardsMoving() > 0;
    }
    EXPECT_TRUE(flightSeen);
    for (int i = 0; i < 600 && F()->cardsMoving() > 0; ++i) frame();
    EXPECT_EQ(F()->describeState(), "on_turn 0\nmoving 0\nhands 3 2\n");
}
