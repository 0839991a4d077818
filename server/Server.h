#pragma once
// The authoritative online server: WebSocket sessions, rooms that each hold a Match and decide
// every move with it, quick-match queues, private tables, friends, invitations and the
// leaderboard, with every state that must outlive the process kept in Redis (server/README
// section of docs/ARCHITECTURE.md lists the keys).
//
// One process runs one event loop on one thread and owns the rooms it created or took over;
// more cores or machines run more processes on the same Redis.

#include <string>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port chosen by the system, printed on the first line
    std::string redisUrl = "redis://127.0.0.1:6379";
    std::string name;           // this server's id in Redis; a random one when empty
    std::string publicUrl;      // where clients reach it; ws://HOST:PORT when empty
    int turnMs = 30000;         // then the computer plays that turn
    int computerDelayMs = 700;  // a computer seat's pause before it moves
    int roundPauseMs = 2500;    // between a round's end and the next deal
    int quickWaitMs = 15000;    // a quick match starts with computers after this wait
    int leaseMs = 3000;         // a room's lease; renewed three times within it
    int expertSamples = 500;    // the computer seats' guesses per decision
    // Each connection may send this many messages a second on average, twice as many at once;
    // a player over all its connections half as many again. Beyond, the connection is closed.
    int messagesPerSecond = 20;
    // A PEM certificate chain and its key: clients then connect with wss:// (TLS 1.2 and up).
    std::string certFile, keyFile;
    // Every this many milliseconds a line of counters on standard error (0: none).
    int statsMs = 0;
};

// Runs until SIGINT or SIGTERM; the exit status.
int runServer(const ServerOptions& options);

}  // namespace server
