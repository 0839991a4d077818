#include "table/Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
                              const std::string& pictureDir) {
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
        if (r.roundOver) ++st.rounds;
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

namespace {

bool parseInt(const char* text, long long lo, long long hi, long long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

int usage(const char* problem) {
    std::fprintf(stderr,
                 "simulate: %s\nusage: vorna-korvel simulate --players N --matches M [--seed S]\n"
                 "  N: 2, 3 or 4; M: 1 to 1000000; S: 0 to 4294967295\n",
                 problem);
    return 2;
}

}  // namespace

int runSimulateCommand(int argc, char** argv) {
    long long players = -1, matches = -1, seed = 1;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--players") {
            if (!parseInt(value(), 2, 4, players)) return usage("--players needs 2, 3 or 4");
        } else if (arg == "--matches") {
            if (!parseInt(value(), 1, 1000000, matches))
                return usage("--matches needs a number from 1 to 1000000");
        } else if (arg == "--seed") {
            if (!parseInt(value(), 0, 4294967295LL, seed))
                return usage("--seed needs a number from 0 to 4294967295");
        } else {
            return usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (players < 0) return usage("--players is required");
    if (matches < 0) return usage("--matches is required");
    // The headless table needs the pictures' sizes only: no folder, no file.
    SimulationStats st = runSimulation(static_cast<int>(players), static_cast<int>(matches),
                                       static_cast<std::uint32_t>(seed), std::string());
    std::fputs(formatStats(st).c_str(), stdout);
    if (st.matches < matches) {
        std::fprintf(stderr, "simulate: a match did not end; stopped after %d matches\n",
                     st.matches);
        return 1;
    }
    return 0;
}
