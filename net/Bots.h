#pragma once
// Computer clients that play whole matches through the real protocol: each connects, says hello
// with a fresh identity, asks for a quick match, plays its seat with the classic rule, and when
// its connection drops reconnects (to the next server of the list, or where it is redirected)
// and resumes its seat. Used by `vorna-korvel bots` to load and check servers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/WsUrl.h"

namespace net {

struct BotsOptions {
    std::vector<std::string> servers;  // ws://HOST:PORT or wss://HOST:PORT
    std::string caFile;  // over wss://: the authorities to trust instead of the system's
    int players = 4;     // seats of each match, all of them bots
    int matches = 1;
    int concurrency = 1;  // matches played at once
    int timeoutSeconds = 600;
    int thinkMs = 0;  // a pause before each move, as a person takes
    int rampMs = 0;   // the matches' arrivals spread over this long
};

struct BotsResult {
    int completed = 0;
    int failed = 0;
    double p50Ms = 0, p99Ms = 0;  // a move's round trip: sent until its answering state arrived
    double steadyP50Ms = 0, steadyP99Ms = 0;  // the same of the moves sent after the ramp
    std::uint64_t moves = 0;
    std::uint64_t reconnects = 0;
    double seconds = 0;
    // The longest a bot waited between two states of its match (after a server is killed: until
    // its match moved again, with the computer seats' pause and the players' own moves).
    double longestGapMs = 0;
    // The longest a bot waited from losing its connection to the next state of its match (after
    // a server is killed: until its match moved again on another server), its first state
    // included.
    double longestResumeMs = 0;
    // Why bots gave up, by reason, when any did.
    std::map<std::string, int> failures;
};

BotsResult runBots(const BotsOptions& options);

}  // namespace net
