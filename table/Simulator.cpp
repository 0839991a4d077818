#include "table/Simulator.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "game/QVShared.h"
#include "game/Random.h"
#include "table/KorvelScene.h"
#include "table/QVFunctions.h"
#include "table/TableDriver.h"

using namespace engine;

namespace {

// Actions end at their exact times whatever the frame length, so long frames only save work.
constexpr float kFrame = 0.25f;
constexpr double kMatchTimeout = 3600.0;  // virtual seconds

enum class End { None, HumanWon, HumanOut, Together, NoCards };

}  // namespace

SimulationStats runSimulation(int players, int matches, std::uint32_t seed,
                              const std::string& pictureDir, std::ostream* dump) {
    SimulationStats st;
    st.players = players;
    st.eliminatedFirst.assign(static_cast<std::size_t>(players), 0);
    SeededRandom rnd(seed);
    ScopedRandomSource scope(rnd);
    tabledriver::installHeadless(pictureDir);
    auto* d = Director::getInstance();
    d->getStore()->setIntegerForKey("nbusers", players);
    d->getStore()->setIntegerForKey("smartwizard", 0);
    d->getStore()->setBoolForKey("sndeffects", true);
    d->runWithScene(Scene::create());
    d->pushScene(KorvelScene::createScene());
    d->mainLoop(0);

    auto* f = QVFunctions::getInstance();
    auto* s = QVShared::getInstance();
    bool firstOutSeen = false;
    End lastEnd = End::None;
    f->onCheckpoint = [&](const char* moment) {
        if (std::string(moment) == "landing") ++st.plays;
    };
    f->onRoundScored = [&](const RoundResult& r) {
        if (r.roundOver) {
            ++st.rounds;
            if (dump) *dump << "round " << st.rounds << ": " << f->match().serialize() << "\n";
        }
        if (!r.losers.empty() && !firstOutSeen) {
            firstOutSeen = true;
            for (int i : r.losers) ++st.eliminatedFirst[static_cast<std::size_t>(i)];
        }
        if (r.matchOver) {
            if (!r.humanLost)
                lastEnd = End::HumanWon;
            else if (static_cast<int>(r.losers.size()) == r.seatsWithCards && r.seatsWithCards > 1)
                lastEnd = End::Together;
            else
                lastEnd = End::HumanOut;
        }
    };

    double matchStart = d->getTotalTime();
    while (st.matches < matches) {
        d->mainLoop(kFrame);
        using tabledriver::Board;
        Board b = tabledriver::board();
        if (b == Board::GameOver || b == Board::NoCards) {
            // Let the board settle, then count the match and ask for another.
            d->runFor(0.5, kFrame);
            if (b == Board::NoCards) {
                ++st.noCards;
                ++st.rounds;
            } else if (lastEnd == End::HumanWon) {
                ++st.humanWon;
            } else if (lastEnd == End::Together) {
                ++st.allLeftTogether;
            } else {
                ++st.humanEliminated;
            }
            ++st.matches;
            firstOutSeen = false;
            lastEnd = End::None;
            matchStart = d->getTotalTime();
            if (st.matches >= matches) break;
            if (Node* again = tabledriver::boardButton(b == Board::NoCards ? 505 : 606))
                tabledriver::tap(again);
            continue;
        }
        if (b == Board::NextRound) {
            d->runFor(0.5, kFrame);
            if (Node* cont = tabledriver::boardButton(404)) tabledriver::tap(cont);
            continue;
        }
        tabledriver::playHumanByRule();
        if (d->getTotalTime() - matchStart > kMatchTimeout) break;
    }
    st.virtualSeconds = d->getTotalTime();
    f->onCheckpoint = nullptr;
    f->onRoundScored = nullptr;
    f->backMenu();
    d->mainLoop(0);
    (void)s;
    return st;
}

std::string formatStats(const SimulationStats& st) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(2);
    const double perRound = st.rounds ? static_cast<double>(st.plays) / st.rounds : 0;
    o << "players:            " << st.players << "\n"
      << "matches:            " << st.matches << "\n"
      << "rounds:             " << st.rounds << "\n"
      << "card plays / round: " << perRound << "\n"
      << "human won:          " << st.humanWon << "\n"
      << "human eliminated:   " << st.humanEliminated << "\n"
      << "all left together:  " << st.allLeftTogether << "\n"
      << "no cards:           " << st.noCards << "\n"
      << "eliminated first, by seat:";
    for (std::size_t i = 0; i < st.eliminatedFirst.size(); ++i)
        o << " " << (i == 0 ? "you" : "cpu" + std::to_string(i)) << "=" << st.eliminatedFirst[i];
    o << "\nvirtual time:       " << st.virtualSeconds << " s\n";
    return o.str();
}
