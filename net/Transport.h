#pragma once
// The way an online session reaches the servers, whatever carries the frames: on the desktop the
// Boost.Beast connection of net/Connection.h, in the browser the page's WebSocket. Every call-back
// runs on the game's main thread.

#include <functional>
#include <string>

namespace net {

class Transport {
  public:
    struct Callbacks {
        std::function<void()> opened;                      // a server answered: say hello
        std::function<void(const std::string&)> received;  // one frame
        std::function<void()> closed;                      // a try or a connection ended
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
