#include <deque>
#include <map>

#include "TableFixture.h"
#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"
#include "table/RemoteTable.h"

using namespace engine;

namespace {

// A match played "elsewhere" as a server plays it (open table, its own seat numbers) for a table
// that shows it from one seat: the table's local player moves by the classic rule when the table
// lets it, its moves go to the match, and every move's events and view come back to the table as
// that seat sees them. Now and then the match moves for the local seat by itself (its time ran
// out), and the local player's move sent meanwhile is refused.
class Elsewhere {
  public:
    Elsewhere(int seats, int mine)
        : match(seats),
          mine_(mine),
          remote(std::make_shared<RemoteTable>(SeatTurn{mine, seats}, [this](const Move& m) {
              sent_.push_back(m);
              return true;
          })) {
        match.setOpenTable(true);
    }
    void deal() { tell(match.startAndDeal()); }
    // One step of the match: a move of the seat on turn, the local seat's only when it sent one
    // (or every ninth turn of its, as its timer would).
    void step(int& turnsOfMine) {
        const auto phase = match.phase();
        if (phase == Match::Phase::RoundOver) return tell(match.apply(Move::nextRound()));
        if (phase != Match::Phase::Turn && phase != Match::Phase::NamingSuit) return;
        if (match.current() != mine_) {
            // A refused move of the local seat is answered at once.
            if (!sent_.empty()) refuse();
            return tell(match.apply(classicMove(match)));
        }
        if (sent_.empty()) {
            if (++turnsOfMine % 9 != 0) return;
            ++timedOut;
            return tell(match.apply(classicMove(match)));
        }
        const Move m = sent_.front();
        sent_.pop_front();
        if (!match.isLegalMove(m)) return refuse();
        tell(match.apply(m));
    }
    bool over() const {
        return match.phase() == Match::Phase::MatchOver || match.phase() == Match::Phase::NoCards;
    }
    SeatView localView() const {
        return turnedView(seatView(match, mine_), SeatTurn{mine_, match.seats()});
    }

    Match match;
    int timedOut = 0, refusals = 0;

  private:
    void tell(const Events& ev) { remote->push(eventsSeenBy(ev, mine_), seatView(match, mine_)); }
    void refuse() {
        sent_.clear();
        ++refusals;
        remote->refused();
    }
    int mine_;
    std::deque<Move> sent_;

  public:
    std::shared_ptr<RemoteTable> remote;
};

// The picture each face sprite shows, taken when the table is made: a face must stay with the
// card it shows whatever the table swaps.
std::map<const CardSprite*, Card> facesOf(const TablePieces* s) {
    std::map<const CardSprite*, Card> faces;
    for (const TableCard* c : s->allCards) faces[c->getFaceSprite().get()] = c->card();
    return faces;
}

std::string facesDiffer(const TablePieces* s, const std::map<const CardSprite*, Card>& faces) {
    for (const TableCard* c : s->allCards) {
        const auto it = faces.find(c->getFaceSprite().get());
        if (it == faces.end() || !(it->second == c->card()))
            return "the face of " + std::to_string(c->getRank()) + c->getSuitKey();
    }
    for (const TableCard* c : s->players[0]->getCards())
        if (c->getShownSprite() != c->getFaceSprite()) return "a card of the hand shows its back";
    for (std::size_t i = 1; i < s->players.size(); ++i)
        for (const TableCard* c : s->players[i]->getCards())
            if (c->getShownSprite() == c->getFaceSprite() && c->getShownSprite()->isVisible())
                return "another seat's card shows its face";
    return {};
}

class RemoteTableTest : public TableTest {
  protected:
    // The table made to follow `far`, attached to it.
    void openRemote(Elsewhere& far, int seats) {
        auto* d = Director::getInstance();
        d->runWithScene(Scene::create());
        TableSetup setup{seats, platform::GameOptions::load(store()), std::nullopt,
                         far.remote->hooks()};
        d->pushScene(TableScene::createScene(testServices(), std::move(setup)));
        d->mainLoop(0);
        ASSERT_NE(F(), nullptr);
        far.remote->attach(*F());
    }
    // A frame of the table and of the remote table; the local player moves when it may (after
    // `onTurn`, when given).
    void frame(Elsewhere& far, const std::function<void()>& onTurn = {}) {
        Director::getInstance()->mainLoop(1.f / 60.f);
        far.remote->tick(1.f / 60.f);
        const Match& m = F()->match();
        if (m.current() != 0 || !seat(0)->isOnTurn() || !F()->isTurnGiven()) return;
        if (onTurn) onTurn();
        if (m.phase() == Match::Phase::Turn) F()->submit(0, classicMove(seatView(m, 0)));
    }
};

}  // namespace

// The table follows whole matches from what one seat sees: every other seat's move, the local
// player's own ones sent and answered, the moves made for it when its time ran out, the deals
// and the round ends; at every landing, draw and turn its cards are the copy's, every face shows
// its own card, and the copy's view is the seat's own at the end.
TEST_F(RemoteTableTest, TheTableFollowsAMatchPlayedElsewhereFromWhatItsSeatSees) {
    int rounds = 0;
    for (int run = 0; run < 6; ++run) {
        const int seats = 2 + run % 3;
        SCOPED_TRACE("seats " + std::to_string(seats) + ", run " + std::to_string(run));
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        SeededRandom rnd(500u + static_cast<std::uint32_t>(run));
        ScopedRandomSource scope(rnd);
        Elsewhere far(seats, seats - 1);
        ASSERT_NO_FATAL_FAILURE(openRemote(far, seats));
        std::string failure;
        int shown = 0;
        const auto faces = facesOf(S());
        F()->onCheckpoint = [&](const char* moment) {
            shown += std::string(moment) != "turn";
            if (!failure.empty()) return;
            if (std::string d = viewDiffersFromModel(moment); !d.empty())
                failure = std::string(moment) + ": " + d;
            else if (std::string f = facesDiffer(S(), faces); !f.empty())
                failure = std::string(moment) + ": " + f;
        };
        far.deal();
        int turnsOfMine = 0;
        for (int guard = 0; !(far.over() && far.remote->idle()); ++guard) {
            ASSERT_LT(guard, 60000) << "the match did not end";
            // The match elsewhere keeps a little ahead of the table.
            if (far.remote->idle() && !far.over()) {
                const bool roundOver = far.match.phase() == Match::Phase::RoundOver;
                far.step(turnsOfMine);
                rounds += roundOver;
            }
            frame(far);
            ASSERT_TRUE(failure.empty()) << failure;
        }
        for (int i = 0; i < 120; ++i) frame(far);
        EXPECT_EQ(seatView(F()->match(), 0), far.localView());
        EXPECT_EQ(far.remote->relays(), 0);
        EXPECT_TRUE(failure.empty()) << failure;
        EXPECT_GT(far.timedOut, 0);
        EXPECT_GT(shown, 20);
        F()->onCheckpoint = nullptr;
        Director::getInstance()->reset();
    }
    // Later rounds were dealt as the match elsewhere dealt them.
    EXPECT_GT(rounds, 0);
}

// A state the table cannot follow (one missed, as after a dropped connection) lays the table out
// anew from the last view: the same cards the seat holds, the others' counts, the card on top,
// and play goes on from there to the end.
TEST_F(RemoteTableTest, AMissedStateLaysTheTableOutAnewFromTheView) {
    SeededRandom rnd(77);
    ScopedRandomSource scope(rnd);
    Elsewhere far(3, 1);
    ASSERT_NO_FATAL_FAILURE(openRemote(far, 3));
    far.deal();
    for (int i = 0; i < 60; ++i) frame(far);
    // Two moves of the others, the first never reaching the table.
    int turnsOfMine = 0;
    while (far.match.current() == 1) {
        far.step(turnsOfMine);
        for (int i = 0; i < 60; ++i) frame(far);
    }
    const Move skipped = classicMove(far.match);
    far.match.apply(skipped);
    while (far.match.current() == 1 || far.match.phase() != Match::Phase::Turn) {
        if (far.over()) GTEST_SKIP() << "the match ended at once";
        far.step(turnsOfMine);
    }
    far.step(turnsOfMine);
    for (int i = 0; i < 30; ++i) frame(far);
    EXPECT_EQ(far.remote->relays(), 1);
    EXPECT_EQ(seatView(F()->match(), 0), far.localView());
    EXPECT_EQ(viewDiffersFromModel("relay"), "");
    // And on to the end in step.
    for (int guard = 0; !(far.over() && far.remote->idle()); ++guard) {
        ASSERT_LT(guard, 60000);
        if (far.remote->idle() && !far.over()) far.step(turnsOfMine);
        frame(far);
    }
    for (int i = 0; i < 120; ++i) frame(far);
    EXPECT_EQ(seatView(F()->match(), 0), far.localView());
    EXPECT_EQ(far.remote->relays(), 1);
}

// A match played elsewhere is not the player's own: a whole one, with the expert's advice asked,
// leaves no saved match to continue and nothing in the statistics.
TEST_F(RemoteTableTest, AMatchPlayedElsewhereIsNeitherSavedNorCounted) {
    platform::MatchSaveStore::setInstance(std::make_unique<platform::MatchSaveStore>(":memory:"));
    platform::StatsStore::setInstance(std::make_unique<platform::StatsStore>(":memory:"));
    SeededRandom rnd(31);
    ScopedRandomSource scope(rnd);
    Elsewhere far(2, 1);
    ASSERT_NO_FATAL_FAILURE(openRemote(far, 2));
    far.deal();
    int turnsOfMine = 0, advice = 0;
    for (int guard = 0; !(far.over() && far.remote->idle()); ++guard) {
        ASSERT_LT(guard, 60000);
        if (far.remote->idle() && !far.over()) far.step(turnsOfMine);
        frame(far, [&] { advice += F()->giveAdvice() ? 1 : 0; });
        EXPECT_FALSE(platform::MatchSaveStore::getInstance()->hasSave());
    }
    for (int i = 0; i < 120; ++i) frame(far);
    EXPECT_GT(advice, 0);
    EXPECT_FALSE(platform::MatchSaveStore::getInstance()->hasSave());
    const auto figures = platform::StatsStore::getInstance()->read().forSize(2);
    EXPECT_EQ(figures.played, 0);
    EXPECT_EQ(figures.rounds, 0);
    EXPECT_EQ(figures.hints, 0);
    Director::getInstance()->reset();
    platform::MatchSaveStore::setInstance(nullptr);
    platform::StatsStore::setInstance(nullptr);
}
