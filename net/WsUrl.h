#pragma once
// A WebSocket server's address as the players and the servers spell it: "ws://HOST[:PORT][/PATH]"
// or, over TLS, "wss://HOST[:PORT][/PATH]" (port 80 and 443 when none is given; an IPv6 host in
// brackets, "[::1]").

#include <string>

namespace net {

struct WsUrl {
    std::string host, port, path = "/";
    bool tls = false;  // wss://
};
// How a client checks a wss:// server: its certificate must be signed by a trusted authority
// and name the address's host.
struct TlsOptions {
    // A PEM file of the authorities to trust instead of the system's store; empty = the system's.
    std::string caFile;
};

// False for anything else (another scheme, no host, a port that is not a number from 1 to 65535).
bool parseWsUrl(const std::string& url, WsUrl& out);

}  // namespace net
