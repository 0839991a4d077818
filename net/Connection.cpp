#include "net/Connection.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "net/Bots.h"
#include "net/Protocol.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Connection::Impl {
    Impl(Connection& owner, std::vector<std::string> servers, Callbacks callbacks, Deliver deliver,
         int retryMs)
        : owner(owner),
          servers(std::move(servers)),
          callbacks(std::move(callbacks)),
          deliver(std::move(deliver)),
          retryMs(retryMs),
          resolver(io),
          timer(io),
          guard(asio::make_work_guard(io)) {}

    // Runs `f` on the owner's thread unless the connection is gone by then.
    void hand(std::function<void()> f) {
        deliver([alive = alive, f = std::move(f)] {
            if (*alive) f();
        });
    }

    void connect() {
        if (stopping) return;
        const std::string url = next.empty() ? servers[at % servers.size()] : next;
        next.clear();
        WsUrl u;
        if (!parseWsUrl(url, u)) return retry();
        ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io);
        ws->read_message_max(kMaxServerMessageBytes);
        resolver.async_resolve(
            u.host, u.port, [this, u](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec) return retry();
                beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(5));
                beast::get_lowest_layer(*ws).async_connect(r, [this, u](beast::error_code ec,
                                                                        const tcp::endpoint&) {
                    if (ec) return retry();
                    beast::get_lowest_layer(*ws).expires_never();
                    beast::error_code ignored;
                    beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
                    ws->set_option(
                        websocket::stream_base::timeout::suggested(beast::role_type::client));
                    ws->async_handshake(u.host + ":" + u.port, u.path,
                                        [this](beast::error_code ec) {
                                            if (ec) return retry();
                                            open = true;
                                            owner.connected_ = true;
                                            hand([this] {
                                                if (callbacks.opened) callbacks.opened();
                                            });
                                            read();
                                        });
                });
            });
    }

    // The next server after a pause; the first try after a drop goes at once.
    void retry() {
        if (stopping) return;
        const bool wasOpen = open;
        open = false;
        owner.connected_ = false;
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
        ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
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
        if (!open || writing || out.empty()) return;
        writing = true;
        ws->text(true);
        ws->async_write(asio::buffer(out.front()), [this](beast::error_code ec, std::size_t) {
            writing = false;
            if (ec) return;  // the read side sees the drop
            out.erase(out.begin());
            write();
        });
    }

    void drop() {
        if (!ws) return;
        beast::error_code ec;
        beast::get_lowest_layer(*ws).socket().close(ec);
    }

    Connection& owner;
    std::vector<std::string> servers;
    Callbacks callbacks;
    Deliver deliver;
    int retryMs;
    asio::io_context io;
    tcp::resolver resolver;
    asio::steady_timer timer;
    asio::executor_work_guard<asio::io_context::executor_type> guard;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    std::vector<std::string> out;
    std::string next;
    std::size_t at = 0;
    bool open = false, writing = false, stopping = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::thread thread;
};

Connection::Connection(std::vector<std::string> servers, Callbacks callbacks, Deliver deliver,
                       int retryMs)
    : impl_(std::make_unique<Impl>(*this, std::move(servers), std::move(callbacks),
                                   std::move(deliver), retryMs)) {}

Connection::~Connection() {
    *impl_->alive = false;
    if (impl_->thread.joinable()) {
        asio::post(impl_->io, [i = impl_.get()] {
            i->stopping = true;
            i->timer.cancel();
            i->resolver.cancel();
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
