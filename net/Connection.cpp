/*
 * Keeps one WebSocket going on a private network thread and reports to the owner's thread.
 * connect() opens an address, read() re-arms itself after each frame, and a failed try or read
 * ends in retry(), which picks the next address and arms the timer that calls connect() again.
 * send() and connectTo() only post work to the io_context, so the queue, the socket and the flags
 * need no lock; results go back through hand().
 */
#include "net/Connection.h"

#include <boost/asio.hpp>
#include <thread>

#include "engine/core/Log.h"
#include "net/Protocol.h"
#include "net/WsClient.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// What a player is told of a failed try.
ConnectProblem problemOf(ConnectFailure failure) {
    // The three TLS causes keep an answer of their own; a failed lookup, socket or WebSocket
    // handshake all become Unreachable.
    switch (failure) {
        case ConnectFailure::Certificate:
            return ConnectProblem::NotTrusted;
        case ConnectFailure::HostName:
            return ConnectProblem::WrongHost;
        case ConnectFailure::Tls:
            return ConnectProblem::Secure;
        case ConnectFailure::None:
            return ConnectProblem::None;
        case ConnectFailure::Resolve:
        case ConnectFailure::Connect:
        case ConnectFailure::WebSocket:
            break;
    }
    return ConnectProblem::Unreachable;
}

}  // namespace

struct Connection::Impl {
    Impl(Connection& owner, std::vector<std::string> servers, Callbacks callbacks, Deliver deliver,
         int retryMs, TlsOptions tlsOptions)
        : owner(owner),
          servers(std::move(servers)),
          callbacks(std::move(callbacks)),
          deliver(std::move(deliver)),
          retryMs(retryMs),
          tlsOptions(std::move(tlsOptions)),
          timer(io),
          guard(asio::make_work_guard(io)) {}

    // Runs `f` on the owner's thread unless the connection is gone by then.
    void hand(std::function<void()> f) {
        // `alive` is captured by value, so the flag outlives the Impl: a call-back still queued
        // after the destructor reads false and never touches the freed `this` inside `f`. It is a
        // plain bool, so `deliver` must run these on the thread that destroys the connection.
        deliver([alive = alive, f = std::move(f)] {
            if (*alive) f();
        });
    }

    void connect() {
        if (stopping) return;
        // `next` serves one try: it is cleared below, so when that address fails the tries go back
        // to the list. `at` only grows and the modulo wraps it: with 3 servers, at = 4 picks
        // servers[1]. start() refuses an empty list, which would divide by zero here.
        const std::string url = next.empty() ? servers[at % servers.size()] : next;
        next.clear();
        WsUrl u;
        if (!parseWsUrl(url, u))
            return failed(ConnectProblem::Unreachable, url + ": not a ws:// or wss:// address",
                          true);
        // The TLS settings are read when a wss:// server is first tried.
        if (u.tls && !tls) {
            std::string error;
            tls = makeTlsClientContext(tlsOptions, error);
            if (!tls) return failed(ConnectProblem::Secure, error, true);
        }
        ws = std::make_unique<WsClient>(io, tls.get());
        ws->connect(url, kMaxServerMessageBytes,
                    [this](ConnectFailure failure, const std::string& why) {
                        if (failure != ConnectFailure::None)
                            return failed(problemOf(failure), why,
                                          failure == ConnectFailure::Certificate ||
                                              failure == ConnectFailure::HostName ||
                                              failure == ConnectFailure::Tls);
                        open = true;
                        owner.connected_ = true;
                        hand([this] {
                            if (callbacks.opened) callbacks.opened();
                        });
                        read();
                    });
    }

    // A try that failed, told to the owner's `failed`. A fault of the settings or of the server's
    // certificate (`logged`) is also logged, once per cause: the tries repeat every second while
    // it lasts. A server that is down or unreachable is normal and stays quiet.
    void failed(ConnectProblem problem, const std::string& why, bool logged) {
        if (logged) engine::logOncePer("online connection: " + why, "online: %s", why.c_str());
        hand([this, problem, why] {
            if (callbacks.failed) callbacks.failed(problem, why);
        });
        retry();
    }

    // The next server after a pause; the first try after a drop goes at once.
    void retry() {
        if (stopping) return;
        // Taken before the flag is cleared, because it decides the pause. With retryMs = 1000 and
        // servers A and B, a drop from A tries B at once; if B fails too, A is tried a second
        // later.
        const bool wasOpen = open;
        open = false;
        owner.connected_ = false;
        // Frames queued for the lost connection are discarded, not replayed on the next one; the
        // owner has to ask again after `opened`.
        out.clear();
        writing = false;
        hand([this] {
            if (callbacks.closed) callbacks.closed();
        });
        if (next.empty()) ++at;
        timer.expires_after(std::chrono::milliseconds(wasOpen || !next.empty() ? 0 : retryMs));
        timer.async_wait([this](beast::error_code ec) {
            if (!ec) connect();
        });
    }

    void read() {
        ws->asyncRead(buffer, [this](beast::error_code ec, std::size_t) {
            if (ec) return retry();
            const auto d = buffer.data();
            std::string text(static_cast<const char*>(d.data()), d.size());
            buffer.consume(buffer.size());
            hand([this, text = std::move(text)] {
                if (callbacks.received) callbacks.received(text);
            });
            read();
        });
    }

    void write() {
        // A Beast WebSocket stream takes one write at a time, so frames wait in `out` and each
        // completed write starts the next.
        if (!open || writing || out.empty()) return;
        writing = true;
        ws->asyncWriteText(out.front(), [this](beast::error_code ec, std::size_t) {
            writing = false;
            if (ec) return;  // the read side sees the drop
            out.erase(out.begin());
            write();
        });
    }

    void drop() {
        if (ws) ws->close();
    }

    Connection& owner;
    std::vector<std::string> servers;
    Callbacks callbacks;
    Deliver deliver;
    int retryMs;
    TlsOptions tlsOptions;
    asio::io_context io;
    asio::steady_timer timer;
    asio::executor_work_guard<asio::io_context::executor_type> guard;
    std::shared_ptr<asio::ssl::context> tls;
    std::unique_ptr<WsClient> ws;
    beast::flat_buffer buffer;
    std::vector<std::string> out;
    std::string next;
    std::size_t at = 0;
    bool open = false, writing = false, stopping = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::thread thread;
};

Connection::Connection(std::vector<std::string> servers, Callbacks callbacks, Deliver deliver,
                       int retryMs, TlsOptions tls)
    : impl_(std::make_unique<Impl>(*this, std::move(servers), std::move(callbacks),
                                   std::move(deliver), retryMs, std::move(tls))) {}

Connection::~Connection() {
    *impl_->alive = false;
    // `stopping` is set on the network thread, where connect() and retry() read it, so closing the
    // socket cannot begin another try. The join must come before `impl_` is freed, since the
    // thread works on it through a raw pointer.
    if (impl_->thread.joinable()) {
        asio::post(impl_->io, [i = impl_.get()] {
            i->stopping = true;
            i->timer.cancel();
            i->drop();
            i->guard.reset();
            i->io.stop();
        });
        impl_->thread.join();
    }
}

void Connection::start() {
    if (impl_->servers.empty() || impl_->thread.joinable()) return;
    impl_->thread = std::thread([i = impl_.get()] {
        asio::post(i->io, [i] { i->connect(); });
        i->io.run();
    });
}

void Connection::send(std::string frame) {
    asio::post(impl_->io, [i = impl_.get(), frame = std::move(frame)]() mutable {
        // Tested when the task runs, not when send() was called: a frame sent just before a drop
        // is discarded too.
        if (!i->open) return;
        i->out.push_back(std::move(frame));
        i->write();
    });
}

void Connection::connectTo(const std::string& url) {
    asio::post(impl_->io, [i = impl_.get(), url] {
        i->next = url;
        if (i->open) {
            i->drop();  // the read fails and the next try goes to `url`
        }
    });
}

}  // namespace net
