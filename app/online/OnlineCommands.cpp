/*
 * Command line front ends for the game server and for the load-making computer clients. Each
 * command walks its arguments once, fills an options struct, checks what can be judged only after
 * the last argument, and then calls server::runServer or net::runBots. Numbers pass through
 * readInt, which holds each option to its own range. Both return 2 for a command line they refuse;
 * otherwise `serve` returns what runServer gives back, and `bots` prints its results and returns 0
 * or 1 by whether any match failed.
 */
#include "app/online/OnlineCommands.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "net/Bots.h"
#include "server/Server.h"

namespace online {

namespace {

// Accepts a whole decimal number from `lo` to `hi`, both included. from_chars takes no leading
// space or plus sign and reports empty text and overflow as errors; comparing `p` with the end
// refuses leftovers, as in "12x". `out` is written on success alone, so a refused value leaves the
// option's default in place.
bool readInt(const char* text, int lo, int hi, int& out) {
    const std::string_view s(text);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

constexpr const char* kServeUsage =
    "usage: vorna-korvel serve --listen HOST:PORT --redis redis://HOST:PORT [--name ID]\n"
    "                          [--public-url ws://HOST:PORT] [--turn-seconds S]\n"
    "                          [--computer-delay-ms MS] [--round-pause-ms MS]\n"
    "                          [--quick-wait-ms MS] [--lease-ms MS] [--expert-samples N]\n"
    "                          [--messages-per-second N] [--cert PEM --key PEM]\n"
    "                          [--stats-ms MS]\n"
    "  Runs an authoritative game server; every state that must survive is kept in Redis, so\n"
    "  any number of servers can share one Redis and take over each other's rooms.\n"
    "  --redis redis+cluster://HOST:PORT[,HOST:PORT...] uses a Redis Cluster instead, reached\n"
    "  through any of the given masters.\n"
    "  Port 0 takes a free port; the first line printed names it. With --cert and --key\n"
    "  clients connect with wss:// (TLS); otherwise put a TLS proxy in front for wss://.\n";

constexpr const char* kBotsUsage =
    "usage: vorna-korvel bots --server ws://A[,wss://B...] --players N --matches M\n"
    "                         [--concurrency C] [--think-ms MS] [--ramp-ms MS]\n"
    "                         [--timeout-seconds S] [--ca-file PEM] [--json]\n"
    "  Plays M whole N-seat quick matches with computer clients through the real protocol and\n"
    "  prints how many completed and failed and the p50/p99 round trip of a move.\n"
    "  A wss:// server must show a certificate for its host name signed by an authority of the\n"
    "  system's store, or of --ca-file (which then replaces the system's store).\n";

}  // namespace

int runServeCommand(int argc, char** argv) {
    server::ServerOptions o;
    bool listenGiven = false;
    // Starts at 0 because `argv` begins with the first option, not with a program or command name.
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        // Guards each `argv[++i]` below from reading past the last argument.
        const bool hasValue = i + 1 < argc;
        // Prints the complaint and yields the exit status, so that a branch can leave with `return
        // bad()`.
        auto bad = [&] {
            std::fprintf(stderr, "serve: bad or missing value for %s\n%s", argv[i], kServeUsage);
            return 2;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kServeUsage, stdout);
            return 0;
        } else if (a == "--listen" && hasValue) {
            const std::string v = argv[++i];
            // Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8080"
            // gives port 8080 and host "[::1]", which loses its brackets below and becomes "::1".
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || !readInt(v.c_str() + colon + 1, 0, 65535, o.port))
                return bad();
            o.host = v.substr(0, colon);
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
                o.host = o.host.substr(1, o.host.size() - 2);
            listenGiven = true;
        } else if (a == "--redis" && hasValue) {
            o.redisUrl = argv[++i];
        } else if (a == "--name" && hasValue) {
            o.name = argv[++i];
        } else if (a == "--public-url" && hasValue) {
            o.publicUrl = argv[++i];
        } else if (a == "--turn-seconds" && hasValue) {
            // Read into a local first because the option counts seconds and `turnMs` milliseconds.
            // The limit of 3600 gives at most 3600000, which fits an int and equals the upper
            // limit of --turn-ms. Both options set the same field, so the later one on the command
            // line wins.
            int s = 0;
            if (!readInt(argv[++i], 1, 3600, s)) return bad();
            o.turnMs = s * 1000;
        } else if (a == "--turn-ms" && hasValue) {
            if (!readInt(argv[++i], 1, 3600000, o.turnMs)) return bad();
        } else if (a == "--computer-delay-ms" && hasValue) {
            if (!readInt(argv[++i], 0, 60000, o.computerDelayMs)) return bad();
        } else if (a == "--round-pause-ms" && hasValue) {
            if (!readInt(argv[++i], 0, 60000, o.roundPauseMs)) return bad();
        } else if (a == "--quick-wait-ms" && hasValue) {
            if (!readInt(argv[++i], 0, 600000, o.quickWaitMs)) return bad();
        } else if (a == "--lease-ms" && hasValue) {
            if (!readInt(argv[++i], 300, 600000, o.leaseMs)) return bad();
        } else if (a == "--stats-ms" && hasValue) {
            if (!readInt(argv[++i], 0, 3600000, o.statsMs)) return bad();
        } else if (a == "--cert" && hasValue) {
            o.certFile = argv[++i];
        } else if (a == "--key" && hasValue) {
            o.keyFile = argv[++i];
        } else if (a == "--messages-per-second" && hasValue) {
            if (!readInt(argv[++i], 1, 100000, o.messagesPerSecond)) return bad();
        } else if (a == "--expert-samples" && hasValue) {
            if (!readInt(argv[++i], 1, 100000, o.expertSamples)) return bad();
        } else {
            std::fprintf(stderr, "serve: unknown option %s\n%s", argv[i], kServeUsage);
            return 2;
        }
    }
    // Tracked by a flag because the port cannot tell: 0 is a valid choice that asks for a free
    // port.
    if (!listenGiven) {
        std::fprintf(stderr, "serve: --listen HOST:PORT is required\n%s", kServeUsage);
        return 2;
    }
    // The server's names are ids in Redis keys: letters, digits, '-' and '_' only.
    for (char c : o.name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) {
            std::fputs("serve: --name takes letters, digits, '-' and '_'\n", stderr);
            return 2;
        }
    // True when exactly one of the two is given; both together or neither pass.
    if (o.certFile.empty() != o.keyFile.empty()) {
        std::fputs("serve: --cert and --key go together\n", stderr);
        return 2;
    }
    return server::runServer(o);
}

int runBotsCommand(int argc, char** argv) {
    net::BotsOptions o;
    bool asJson = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        const bool hasValue = i + 1 < argc;
        auto bad = [&] {
            std::fprintf(stderr, "bots: bad or missing value for %s\n%s", argv[i], kBotsUsage);
            return 2;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kBotsUsage, stdout);
            return 0;
        } else if (a == "--server" && hasValue) {
            std::string list = argv[++i];
            std::size_t start = 0;
            // `<=` rather than `<`, so that the empty piece after a trailing comma, or an empty
            // list, still reaches the URL check instead of being dropped unseen.
            while (start <= list.size()) {
                const auto comma = list.find(',', start);
                const std::string one = list.substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start);
                // Parsed just to check the address; the result is discarded and the text itself is
                // kept for runBots.
                net::WsUrl u;
                if (!net::parseWsUrl(one, u)) return bad();
                o.servers.push_back(one);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--players" && hasValue) {
            if (!readInt(argv[++i], 2, 4, o.players)) return bad();
        } else if (a == "--matches" && hasValue) {
            if (!readInt(argv[++i], 1, 10000000, o.matches)) return bad();
        } else if (a == "--concurrency" && hasValue) {
            if (!readInt(argv[++i], 1, 1000000, o.concurrency)) return bad();
        } else if (a == "--timeout-seconds" && hasValue) {
            if (!readInt(argv[++i], 1, 86400, o.timeoutSeconds)) return bad();
        } else if (a == "--think-ms" && hasValue) {
            if (!readInt(argv[++i], 0, 60000, o.thinkMs)) return bad();
        } else if (a == "--ramp-ms" && hasValue) {
            if (!readInt(argv[++i], 0, 3600000, o.rampMs)) return bad();
        } else if (a == "--ca-file" && hasValue) {
            o.caFile = argv[++i];
            // Refused here, so an empty --ca-file does not pass for an option that was never
            // given.
            if (o.caFile.empty()) return bad();
        } else if (a == "--json") {
            asJson = true;
        } else {
            std::fprintf(stderr, "bots: unknown option %s\n%s", argv[i], kBotsUsage);
            return 2;
        }
    }
    if (o.servers.empty()) {
        std::fprintf(stderr, "bots: --server is required\n%s", kBotsUsage);
        return 2;
    }
    const net::BotsResult r = net::runBots(o);
    // Builds the inside of a JSON object, reason by reason: two reasons counted 2 and 1 become
    // "a":2,"b":1. The comma depends on whether something was already added, and with no failures
    // the string stays empty and prints as {}.
    std::string failures;
    for (const auto& [why, n] : r.failures)
        failures += (failures.empty() ? "" : ",") + ("\"" + why + "\":" + std::to_string(n));
    if (asJson) {
        // The counters are cast because %llu needs exactly unsigned long long, whatever integer
        // type the result uses. This form also carries the steady percentiles, the longest gaps,
        // the duration and the failure reasons, which the plain text leaves out.
        std::printf(
            "{\"completed\":%d,\"failed\":%d,\"p50_ms\":%.3f,\"p99_ms\":%.3f,"
            "\"steady_p50_ms\":%.3f,\"steady_p99_ms\":%.3f,\"moves\":%llu,"
            "\"reconnects\":%llu,\"longest_gap_ms\":%.1f,\"longest_resume_ms\":%.1f,"
            "\"seconds\":%.3f,\"failures\":{%s}}\n",
            r.completed, r.failed, r.p50Ms, r.p99Ms, r.steadyP50Ms, r.steadyP99Ms,
            static_cast<unsigned long long>(r.moves), static_cast<unsigned long long>(r.reconnects),
            r.longestGapMs, r.longestResumeMs, r.seconds, failures.c_str());
    } else {
        std::printf(
            "completed %d\nfailed %d\np50 %.3f ms\np99 %.3f ms\nmoves %llu\nreconnects %llu\n",
            r.completed, r.failed, r.p50Ms, r.p99Ms, static_cast<unsigned long long>(r.moves),
            static_cast<unsigned long long>(r.reconnects));
    }
    // Lets a script tell a run with failed matches, 1, from a refused command line, 2.
    return r.failed == 0 ? 0 : 1;
}

}  // namespace online
