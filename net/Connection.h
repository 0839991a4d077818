#pragma once
// The game's connection to the online servers: a Boost.Beast WebSocket client on a thread of its
// own, so the frame loop never waits on the network. Frames to send are queued from the main
// thread; frames received, and the connection opening or closing, are handed to a delivery
// function that the game points at its main-thread task queue, so every call-back runs on the
// main thread between frames.
//
// The connection tries the servers of its list in turn until one answers (then once every
// `retryMs` while none does), and after a drop starts again from the next one; `connectTo()`
// moves it to one address (a `redirect` or `matched` from a server).
//
// Addresses are ws:// or wss://; over wss:// the server's certificate must be signed by an
// authority of the system's store (or of `tls.caFile`) and name the address's host, else the try
// fails (logged once, with what failed) and the next server is tried.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Transport.h"
#include "net/WsUrl.h"

namespace net {

class Connection {
  public:
    struct Callbacks {
        std::function<void()> opened;                      // then say hello
        std::function<void(const std::string&)> received;  // one frame
        std::function<void()> closed;                      // a try or a connection ended
        // Why a try failed: its kind, and a sentence with the address and what failed (the
        // certificate, its host name, ...; never a token); before its `closed`.
        std::function<void(ConnectProblem, const std::string&)> failed;
    };
    // `deliver` runs a call-back on the owner's thread (engine::TaskQueue::post, for the game).
    using Deliver = std::function<void(std::function<void()>)>;

    Connection(std::vector<std::string> servers, Callbacks callbacks, Deliver deliver,
               int retryMs = 1000, TlsOptions tls = {});
    // Closes and joins the network thread; no call-back runs after it returns.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start();
    // Queues a frame; dropped when not connected.
    void send(std::string frame);
    // Drops the current connection and connects to `url` next.
    void connectTo(const std::string& url);
    bool connected() const { return connected_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> connected_{false};
};

// The desktop's transport for a session: a Connection made when the session starts.
class BeastTransport : public Transport {
  public:
    BeastTransport(std::vector<std::string> servers, Connection::Deliver deliver,
                   int retryMs = 1000, TlsOptions tls = {})
        : servers_(std::move(servers)),
          deliver_(std::move(deliver)),
          retryMs_(retryMs),
          tls_(std::move(tls)) {}
    void start(Callbacks callbacks) override {
        connection_ = std::make_unique<Connection>(
            servers_,
            Connection::Callbacks{
                callbacks.opened, callbacks.received, callbacks.closed,
                [failed = callbacks.failed](ConnectProblem p, const std::string&) {
                    if (failed) failed(p);
                }},
            deliver_, retryMs_, tls_);
        connection_->start();
    }
    void send(std::string frame) override {
        if (connection_) connection_->send(std::move(frame));
    }
    void connectTo(const std::string& url) override {
        if (connection_) connection_->connectTo(url);
    }

  private:
    std::vector<std::string> servers_;
    Connection::Deliver deliver_;
    int retryMs_;
    TlsOptions tls_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace net
