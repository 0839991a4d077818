#pragma once
// The game's one online session, shared by the online screens and the online table. The front
// end says how to reach the servers (configure: the desktop's Beast connection with its list of
// addresses); without it the game has no online entry and opens no socket.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/ClientSession.h"

namespace net {

class OnlinePlay {
  public:
    using TransportMaker = std::function<std::unique_ptr<Transport>()>;
    static void configure(TransportMaker make, std::vector<std::string> servers);
    static bool available();
    // The servers as configured (shown on the connecting screen).
    static const std::vector<std::string>& servers();
    // The session, made and started on first use with the identity of the Director's settings
    // store (made there on first use).
    static ClientSession& session();
    static bool started();
    // Drops the session (its connection closes); the next session() makes a new one.
    static void reset();
};

}  // namespace net
