/*
 * Splits a WebSocket address into TLS flag, host, port and path. It fills a local value and hands
 * it over at the end, so a refused address leaves the caller's `out` unchanged.
 */
#include "net/WsUrl.h"

#include <algorithm>

namespace net {

bool parseWsUrl(const std::string& url, WsUrl& out) {
    WsUrl u;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        rest = url.substr(6);
        u.tls = true;
    } else {
        return false;
    }
    const auto slash = rest.find('/');
    if (slash != std::string::npos) u.path = rest.substr(slash);
    // With no slash the position is npos, which keeps the whole rest, and the path stays "/".
    rest = rest.substr(0, slash);
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close == 1) return false;
        u.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // An IPv6 address without brackets is refused: cut at its first colon, it leaves an empty
        // host or a port with a colon in it.
        const auto colon = rest.find(':');
        u.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (u.host.empty()) return false;
    const bool hostOk = std::all_of(u.host.begin(), u.host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':';
    });
    if (!hostOk) return false;
    if (port.empty()) port = u.tls ? "443" : "80";
    // The length limit keeps std::stoi from overflowing: "99999" is converted and fails the range
    // test, "123456" never gets that far.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) return false;
    u.port = port;
    out = std::move(u);
    return true;
}

}  // namespace net
