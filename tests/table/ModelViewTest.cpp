#include <vector>

#include "TableFixture.h"
#include "support/TestServices.h"

using namespace engine;
using tabledriver::Board;

namespace {

// The model alone, playing what the table's seats play (the computer's rule for everybody) from the
// same seed: the events it returns, match after match.
std::vector<MatchEvent> modelAlone(int players, std::uint32_t seed, int matches) {
    SeededRandom random(seed);
    ScopedRandomSource scope(random);
    random.clockTicks();  // the table shuffles the computer names first
    std::vector<MatchEvent> out;
    auto keep = [&](const Events& ev) { out.insert(out.end(), ev.begin(), ev.end()); };
    for (int k = 0; k < matches; ++k) {
        Match m(players);
        keep(m.startRound());
        keep(m.deal());
        while (m.phase() != Match::Phase::MatchOver && m.phase() != Match::Phase::NoCards) {
            if (m.phase() == Match::Phase::RoundOver) {
                keep(m.startRound());
                keep(m.deal());
            } else {
                keep(m.apply(classicMove(m)));
            }
        }
    }
    return out;
}

const char* kindName(MatchEvent::Kind k) {
    static const char* const names[] = {"CardTurnedUp", "CardDealt",   "CardPlayed", "PenaltyGrew",
                                        "AnotherTurn",  "TurnSkipped", "SuitToName", "SuitNamed",
                                        "PileReturned", "CardDrawn",   "CardsDrawn", "RoundScored",
                                        "RoundEnded",   "MatchEnded",  "NoCards",    "TurnGiven"};
    return names[static_cast<int>(k)];
}

// Seeded matches through the real table, the human's moves made by touches by the same rule as
// the computer's: the table must have asked the model for exactly the moves the model alone makes,
// and its pictures must show the model's match at every landing, draw and turn.
TEST_F(TableTest, TheTablePlaysTheModelsMatchMoveForMove) {
    auto* d = Director::getInstance();
    constexpr int kMatches = 700;
    for (int players = 2; players <= 4; ++players) {
        SCOPED_TRACE("players " + std::to_string(players));
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        const std::uint32_t seed = 7000u + static_cast<std::uint32_t>(players);
        std::vector<MatchEvent> shown;
        std::string failure;
        TableScene::onTableMade = [&](TableController& f) {
            f.onEvent = [&](const MatchEvent& e) { shown.push_back(e); };
            f.onCheckpoint = [&](const char* moment) {
                if (failure.empty())
                    if (std::string diff = viewDiffersFromModel(moment); !diff.empty())
                        failure = std::string(moment) + ": " + diff;
            };
        };
        openTable(players, seed);
        TableScene::onTableMade = nullptr;
        for (int m = 0; m < kMatches; ++m) {
            Board end = Board::None;
            for (int guard = 0; end == Board::None; ++guard) {
                ASSERT_LT(guard, 20000) << "match " << m << " did not end";
                d->mainLoop(0.5f);
                const Board b = tabledriver::board();
                if (b == Board::GameOver || b == Board::NoCards) {
                    end = b;
                } else if (b == Board::NextRound) {
                    d->runFor(0.5, 0.5f);
                    tabledriver::tap(tabledriver::boardButton(404));
                } else {
                    tabledriver::playHumanByRule();
                }
                ASSERT_TRUE(failure.empty()) << failure << " (match " << m << ")";
            }
            d->runFor(0.5, 0.1f);
            tabledriver::tap(tabledriver::boardButton(end == Board::GameOver ? 606 : 505));
        }
        // The last replay has started a match the model alone has not played.
        const std::vector<MatchEvent> alone = modelAlone(players, seed, kMatches);
        for (std::size_t i = 0; i < alone.size() && i < shown.size(); ++i)
            ASSERT_EQ(shown[i], alone[i])
                << "event " << i << ": the table shows " << kindName(shown[i].kind) << " of seat "
                << int(shown[i].seat) << ", the model alone " << kindName(alone[i].kind)
                << " of seat " << int(alone[i].seat);
        ASSERT_GE(shown.size(), alone.size());
        F()->onEvent = nullptr;
        F()->onCheckpoint = nullptr;
    }
}

}  // namespace
