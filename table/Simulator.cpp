/*
 * Plays whole matches on a headless table in virtual time and turns the outcomes into statistics.
 * runSimulation drives the director frame by frame, making the human seat's moves and pressing the
 * boards' buttons, while two table hooks count plays, rounds and eliminations. The hooks record
 * how a match ended, and the loop reads that once the closing board is up. runComparison plays two
 * such runs with the same seed and pairs their results match by match. The format functions write
 * the figures as text with 95 % intervals.
 */
#include "table/Simulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>

#include "engine/core/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "game/Random.h"
#include "game/ViewState.h"
#include "table/Services.h"
#include "table/TableController.h"
#include "table/TableDriver.h"
#include "table/TableScene.h"

using namespace engine;

namespace {

// Actions end at their exact times whatever the frame length, so long frames only save work.
constexpr float kFrame = 0.25f;
// Counted for each match, not for the whole run: 14400 frames of kFrame.
constexpr double kMatchTimeout = 3600.0;  // virtual seconds

// Set by the scoring hook when a match is over, read when its board is seen, then put back to None
// for the next match.
enum class End { None, HumanWon, HumanOut, Together, NoCards };

}  // namespace

// May return fewer matches than asked: one that exceeds kMatchTimeout ends the run and is not
// counted. The director's store keeps the settings written here.
SimulationStats runSimulation(Services& services, int players, int matches, std::uint32_t seed,
                              const std::string& pictureDir, std::ostream* dump, CpuStyle cpu,
                              CpuStyle human, SimulationWork work) {
    SimulationStats st;
    st.players = players;
    st.cpu = cpu;
    st.human = human;
    st.eliminatedFirst.assign(static_cast<std::size_t>(players), 0);
    // Every round's shuffles from a stream of their own, keyed by the match and the round.
    DealStreams rnd(seed);
    // Declared after rnd, so it is destroyed before the stream it refers to.
    ScopedRandomSource scope(rnd);
    int roundInMatch = 0;
    tabledriver::installHeadless(services, pictureDir);
    auto* d = &services.director();
    // Nobody listens: the effects are counted, none kept.
    d->setAudio(std::make_unique<RecordingAudio>(0));
    d->setUnseen(!work.shown);
    // Written before the table scene is made, because GameOptions::load reads this store then. The
    // computer style goes under the plain key and the one for this number of players, such as
    // cpustyle4.
    d->getStore()->setIntegerForKey("nbusers", players);
    d->getStore()->setIntegerForKey("smartwizard", 0);
    d->getStore()->setBoolForKey("sndeffects", true);
    d->getStore()->setStringForKey("cpustyle", std::string(cpuStyleName(cpu)));
    d->getStore()->setStringForKey("cpustyle" + std::to_string(players),
                                   std::string(cpuStyleName(cpu)));
    d->runWithScene(Scene::create());
    d->pushScene(TableScene::createScene(
        services, {players, platform::GameOptions::load(d->getStore()), std::nullopt}));
    // A frame of no length, run before the new table is looked up and its hooks are set.
    d->mainLoop(0);

    TableController* f = tabledriver::table();
    auto* s = &services.view();
    bool firstOutSeen = false;
    End lastEnd = End::None;
    f->onCheckpoint = [&](const char* moment) {
        if (std::strcmp(moment, "landing") == 0) ++st.plays;
    };
    f->onRoundScored = [&](const RoundResult& r) {
        if (r.roundOver) {
            ++st.rounds;
            // Rounds count from 0 within a match, so the end of the first one selects stream 1,
            // ready for the next deal.
            rnd.startRound(++roundInMatch);
            if (dump) *dump << "round " << st.rounds << ": " << f->match().serialize() << "\n";
        }
        // Only the first round of a match with losers counts here. Seats that go out together in
        // it are all counted, so the totals by seat can exceed the number of matches.
        if (!r.losers.empty() && !firstOutSeen) {
            firstOutSeen = true;
            for (int i : r.losers) ++st.eliminatedFirst[static_cast<std::size_t>(i)];
        }
        // Order matters: the human's survival is tested first. If the human lost, two losers out
        // of two seats with cards is Together, while one out of two is HumanOut.
        if (r.matchOver) {
            if (!r.humanLost)
                lastEnd = End::HumanWon;
            else if (static_cast<int>(r.losers.size()) == r.seatsWithCards && r.seatsWithCards > 1)
                lastEnd = End::Together;
            else
                lastEnd = End::HumanOut;
        }
    };

    // The boards' buttons: tapped on the whole table, pressed through the table on the fast one
    // (the same call as the tap's, in the same frame).
    auto pressBoard = [&](int tag) {
        if (work.touches) {
            if (Node* button = tabledriver::boardButton(tag)) tabledriver::tap(button);
        } else {
            f->pressBoardButton(tag);
        }
    };
    double matchStart = d->getTotalTime();
    // Each pass runs one frame, then either handles a board or lets the human seat act.
    while (st.matches < matches) {
        d->mainLoop(kFrame);
        using tabledriver::Board;
        TableController* running = tabledriver::table();
        Board b = tabledriver::board(running);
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
            // One entry for each counted match, in order, with 0 for a match that ran out of
            // cards; runComparison pairs two runs by these positions.
            st.won.push_back(b != Board::NoCards && lastEnd == End::HumanWon ? 1 : 0);
            ++st.matches;
            // Must come before the button is pressed below, so that the new match is dealt from
            // its own stream.
            rnd.startMatch(st.matches);
            roundInMatch = 0;
            firstOutSeen = false;
            lastEnd = End::None;
            matchStart = d->getTotalTime();
            // Leaves before the button is pressed, so no surplus match is begun.
            if (st.matches >= matches) break;
            pressBoard(b == Board::NoCards ? 505 : 606);
            continue;
        }
        if (b == Board::NextRound) {
            d->runFor(0.5, kFrame);
            pressBoard(404);
            continue;
        }
        if (work.touches)
            tabledriver::playHumanByRule(human);
        else
            tabledriver::moveHumanByRule(running, human, b);
        if (d->getTotalTime() - matchStart > kMatchTimeout) break;
    }
    st.virtualSeconds = d->getTotalTime();
    // The hooks hold references to this function's locals and must not be called after it returns.
    f->onCheckpoint = nullptr;
    f->onRoundScored = nullptr;
    f->backMenu();
    d->mainLoop(0);
    // The director belongs to the services and outlives the run, so the setting is undone.
    d->setUnseen(false);
    (void)s;
    return st;
}

// Wilson score interval at 95 % for a share of wins. Unlike the plain normal interval it keeps a
// width at the extremes: 0 wins of 10 gives about 0 to 0.28, and 5 of 10 about 0.24 to 0.76.
// Without matches nothing is known, hence 0 to 1.
std::pair<double, double> wilsonInterval(int wins, int n) {
    if (n <= 0) return {0.0, 1.0};
    constexpr double z = 1.959963984540054;
    const double p = static_cast<double>(wins) / n;
    const double z2n = z * z / n;
    const double centre = (p + z2n / 2) / (1 + z2n);
    const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4.0 * n)) / (1 + z2n);
    // Rounding could push a bound slightly outside 0 to 1.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// Both runs share the seed and the computer style, so match i is dealt from the same streams in
// each and much of the luck cancels out in the difference. Wins of 1,1,0,1 against 0,1,0,0 give
// differences 1,0,0,1: a mean of 0.5, a variance of 1/3 and an interval of about -0.07 to 1.07,
// which is not clamped.
PairedComparison runComparison(Services& services, int players, int matches, std::uint32_t seed,
                               CpuStyle cpu, CpuStyle first, CpuStyle second,
                               const std::string& pictureDir) {
    PairedComparison c;
    c.first = runSimulation(services, players, matches, seed, pictureDir, nullptr, cpu, first);
    c.second = runSimulation(services, players, matches, seed, pictureDir, nullptr, cpu, second);
    // A run stopped by the timeout has a shorter list; only matches that both runs finished are
    // paired.
    const std::size_t n = std::min(c.first.won.size(), c.second.won.size());
    c.pairs = static_cast<int>(n);
    if (n == 0) return c;
    double sum = 0, sumSq = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(c.first.won[i]) - c.second.won[i];
        sum += d;
        sumSq += d * d;
    }
    const double nd = static_cast<double>(n);
    c.difference = sum / nd;
    // Sample variance, dividing by n - 1. A single pair gives 0, so its interval shrinks to the
    // difference itself.
    const double variance = n > 1 ? (sumSq - nd * c.difference * c.difference) / (nd - 1) : 0.0;
    constexpr double z = 1.959963984540054;
    // Rounding can make the variance slightly negative, and its square root would then be NaN.
    const double half = z * std::sqrt(std::max(0.0, variance) / nd);
    c.low = c.difference - half;
    c.high = c.difference + half;
    return c;
}

std::string formatComparison(const PairedComparison& c) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(2);
    // Uses all the matches of its own run, which can be more than the pairs behind the difference.
    auto share = [&](const SimulationStats& st) {
        const auto [low, high] = wilsonInterval(st.humanWon, st.matches);
        const double p = st.matches ? 100.0 * st.humanWon / st.matches : 0.0;
        o << cpuStyleName(st.human) << " at the human seat: " << st.humanWon << " of " << st.matches
          << " won, " << p << " % (95 % interval " << 100 * low << " to " << 100 * high << " %)\n";
    };
    o << "players:            " << c.first.players << "\n"
      << "computer seats:     " << cpuStyleName(c.first.cpu) << "\n"
      << "matches (paired):   " << c.pairs << "\n";
    share(c.first);
    share(c.second);
    o << "paired difference (" << cpuStyleName(c.first.human) << " - "
      << cpuStyleName(c.second.human) << "): " << 100 * c.difference << " points (95 % interval "
      << 100 * c.low << " to " << 100 * c.high << ")\n";
    return o.str();
}

std::string formatStats(const SimulationStats& st) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(2);
    // The guards here and at the share below avoid dividing by zero when nothing was finished.
    const double perRound = st.rounds ? static_cast<double>(st.plays) / st.rounds : 0;
    o << "players:            " << st.players << "\n"
      << "matches:            " << st.matches << "\n"
      << "rounds:             " << st.rounds << "\n"
      << "card plays / round: " << perRound << "\n"
      << "computer seats:     " << cpuStyleName(st.cpu) << "\n"
      << "human seat:         " << cpuStyleName(st.human) << "\n"
      << "human won:          " << st.humanWon << "\n"
      << "human eliminated:   " << st.humanEliminated << "\n"
      << "all left together:  " << st.allLeftTogether << "\n"
      << "no cards:           " << st.noCards << "\n"
      << "eliminated first, by seat:";
    // Seat 0 is the human, so three players are listed as you, cpu1 and cpu2.
    for (std::size_t i = 0; i < st.eliminatedFirst.size(); ++i)
        o << " " << (i == 0 ? "you" : "cpu" + std::to_string(i)) << "=" << st.eliminatedFirst[i];
    o << "\nvirtual time:       " << st.virtualSeconds << " s\n";
    const auto [low, high] = wilsonInterval(st.humanWon, st.matches);
    const double share = st.matches ? 100.0 * st.humanWon / st.matches : 0.0;
    // The fair share assumes equally strong seats: 25 % with four players.
    o << "human seat's win share: " << share << " % (95 % interval " << 100 * low << " to "
      << 100 * high << " %; a fair share is " << 100.0 / st.players << " %)\n";
    return o.str();
}
