#pragma once
// The way an online session reaches the servers, whatever carries the frames: on the desktop the
// Boost.Beast connection of net/Connection.h, in the browser the page's WebSocket. Every call-back
// runs on the game's main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace net {

// Why a try to reach a server failed, as far as the transport can tell (a browser's WebSocket
// says nothing of a refused certificate: its tries all end as Unreachable).
enum class ConnectProblem : std::uint8_t {
    None,
    Unreachable,  // no answer: no address for the name, nobody on the port, the upgrade refused
    NotTrusted,   // the server's certificate is signed by no trusted authority (or expired...)
    WrongHost,    // the certificate is trusted but made for another host
    Secure,       // the secure connection failed otherwise (the handshake, the authorities' file)
};

class Transport {
  public:
    struct Callbacks {
        std::function<void()> opened;                      // a server answered: say hello
        std::function<void(const std::string&)> received;  // one frame
        std::function<void()> closed;                      // a try or a connection ended
        // A try failed before the connection opened, and why; before its `closed`.
        std::function<void(ConnectProblem)> failed;
    };
    virtual ~Transport() = default;
    // Starts connecting (down the transport's list of servers, again after every drop).
    virtual void start(Callbacks callbacks) = 0;
    // Queues a frame; dropped while not connected.
    virtual void send(std::string frame) = 0;
    // Drops the current connection and connects to `url` next.
    virtual void connectTo(const std::string& url) = 0;
};

}  // namespace net
