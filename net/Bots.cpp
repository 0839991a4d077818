#include "net/Bots.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "game/Rules.h"
#include "net/Protocol.h"
#include "net/View.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

bool parseWsUrl(const std::string& url, WsUrl& out) {
    const std::string scheme = "ws://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    rest = rest.substr(0, slash);
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return false;
    out.host = rest.substr(0, colon);
    out.port = rest.substr(colon + 1);
    return std::all_of(out.port.begin(), out.port.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

struct Stats {
    std::vector<double> rtts;
    std::vector<double> steadyRtts;  // of moves sent once every match has arrived
    Clock::time_point steadyFrom = Clock::time_point::max();
    std::uint64_t reconnects = 0;
    // room -> bots seated there, bots that saw its end
    std::map<std::string, std::pair<int, int>> rooms;
    std::map<std::string, int> failures;
    double longestGapMs = 0;
};

class Bot : public std::enable_shared_from_this<Bot> {
  public:
    Bot(asio::io_context& io, const BotsOptions& o, Stats& stats, std::mt19937_64& gen, int index,
        std::function<void()> done)
        : io_(io), o_(o), stats_(stats), resolver_(io), timer_(io), done_(std::move(done)) {
        auto hex = [&] {
            static constexpr char k[] = "0123456789abcdef";
            std::string s;
            for (int i = 0; i < 32; ++i) s += k[gen() & 15];
            return s;
        };
        player_ = hex();
        token_ = hex();
        name_ = "Bot " + std::to_string(index % 100000);
        serverAt_ = static_cast<std::size_t>(index) % o.servers.size();
        url_ = o.servers[serverAt_];
    }

    void start() { connect(); }
    bool finished() const { return finished_; }
    std::string describe() const {
        return name_ + " room=" + (room_.empty() ? "-" : room_.substr(0, 8)) +
               " seat=" + std::to_string(seat_) + " at " + url_ + " last=" + last_;
    }
    bool sawEnd() const { return over_; }

  private:
    void connect() {
        if (finished_) return;
        WsUrl u;
        if (!parseWsUrl(url_, u)) return fail("bad-url");
        ws_ = std::make_unique<websocket::stream<beast::tcp_stream>>(io_);
        reading_ = writing_ = false;
        out_.clear();
        auto self = shared_from_this();
        resolver_.async_resolve(
            u.host, u.port, [self, u](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec) return self->retry();
                beast::get_lowest_layer(*self->ws_).expires_after(std::chrono::seconds(5));
                beast::get_lowest_layer(*self->ws_)
                    .async_connect(r, [self, u](beast::error_code ec, const tcp::endpoint&) {
                        if (ec) return self->retry();
                        beast::get_lowest_layer(*self->ws_).expires_never();
                        beast::error_code ignored;
                        beast::get_lowest_layer(*self->ws_)
                            .socket()
                            .set_option(tcp::no_delay(true), ignored);
                        self->ws_->async_handshake(u.host + ":" + u.port, u.path,
                                                   [self](beast::error_code ec) {
                                                       if (ec) return self->retry();
                                                       self->onOpen();
                                                   });
                    });
            });
    }

    // The next server of the list after a short pause, until the deadline.
    void retry(bool nextServer = true) {
        if (finished_) return;
        if (Clock::now() > deadline_) return fail("timeout");
        ++stats_.reconnects;
        if (nextServer) {
            serverAt_ = (serverAt_ + 1) % o_.servers.size();
            url_ = o_.servers[serverAt_];
        }
        timer_.expires_after(std::chrono::milliseconds(200));
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->connect(); });
    }

    void onOpen() {
        ClientMessage hello;
        hello.kind = ClientKind::Hello;
        hello.version = kProtocolVersion;
        hello.player = player_;
        hello.token = token_;
        hello.name = name_;
        send(writeClientMessage(hello));
        read();
    }

    void read() {
        reading_ = true;
        auto self = shared_from_this();
        ws_->async_read(buffer_, [self](beast::error_code ec, std::size_t) {
            self->reading_ = false;
            if (ec) {
                if (self->finished_) return;
                return self->retry();
            }
            const auto d = self->buffer_.data();
            const std::string text(static_cast<const char*>(d.data()), d.size());
            self->buffer_.consume(self->buffer_.size());
            self->onMessage(text);
            if (!self->finished_ && self->ws_ && !self->switching_) self->read();
            if (self->switching_) self->switchServer();
        });
    }

    void send(std::string frame) {
        out_.push_back(std::move(frame));
        if (!writing_) write();
    }
    void write() {
        writing_ = true;
        ws_->text(true);
        auto self = shared_from_this();
        ws_->async_write(asio::buffer(out_.front()), [self](beast::error_code ec, std::size_t) {
            self->out_.pop_front();
            self->writing_ = false;
            if (ec) return;  // the read side notices and reconnects
            if (!self->out_.empty()) self->write();
        });
    }

    void resume() {
        ClientMessage m;
        m.kind = ClientKind::Resume;
        m.room = room_;
        pending_ = -1;
        send(writeClientMessage(m));
    }

    // Moves to another server: the current connection is dropped once its read has returned.
    void moveTo(const std::string& url) {
        url_ = url;
        const auto it = std::find(o_.servers.begin(), o_.servers.end(), url);
        if (it != o_.servers.end()) serverAt_ = static_cast<std::size_t>(it - o_.servers.begin());
        switching_ = true;
    }
    void switchServer() {
        switching_ = false;
        beast::error_code ec;
        beast::get_lowest_layer(*ws_).socket().close(ec);
        connect();
    }

    void onMessage(const std::string& text) {
        const auto msg = readServerMessage(text);
        if (!msg) return fail("unreadable");
        const std::string t = (*msg)["t"];
        last_ = t == "error" ? "error:" + msg->value("code", "") : t;
        if (t == "welcome") {
            // The server knows a seat of this player (taken while its connection was down).
            if (room_.empty()) room_ = msg->value("room", "");
            if (!room_.empty()) return resume();
            // First contact, or a reconnect before any seat: (again) ask for a match.
            ClientMessage q;
            q.kind = ClientKind::Quick;
            q.seats = o_.players;
            send(writeClientMessage(q));
        } else if (t == "matched") {
            room_ = msg->value("room", "");
            const std::string server = msg->value("server", "");
            if (!server.empty() && server != url_) return moveTo(server);
            resume();
        } else if (t == "redirect") {
            moveTo(msg->value("server", url_));
        } else if (t == "room") {
            const std::string room = msg->value("room", "");
            if (room != room_ || seat_ < 0) {
                if (!counted_) {
                    ++stats_.rooms[room].first;
                    counted_ = true;
                }
            }
            room_ = room;
            seat_ = msg->value("seat", -1);
        } else if (t == "state") {
            onState(*msg);
        } else if (t == "over") {
            over_ = true;
            ++stats_.rooms[room_].second;
            finish();
        } else if (t == "error") {
            const std::string code = msg->value("code", "");
            if (code == "retry") {
                timer_.expires_after(std::chrono::milliseconds(msg->value("retry_ms", 250)));
                timer_.async_wait([self = shared_from_this()](beast::error_code) {
                    if (!self->finished_) self->resume();
                });
            } else if (code == "not-your-turn" || code == "illegal") {
                pending_ = -1;
            } else if (code == "no-room" || code == "not-your-seat") {
                fail(code);
            }
        }
    }

    void onState(const json& msg) {
        const auto v = readSeatView(msg);
        if (!v) return fail("bad-state");
        const auto now = Clock::now();
        if (lastState_ != Clock::time_point{})
            stats_.longestGapMs =
                std::max(stats_.longestGapMs,
                         std::chrono::duration<double, std::milli>(now - lastState_).count());
        lastState_ = now;
        const auto seq = msg.value("seq", std::int64_t{-1});
        if (seq >= 0 && seq == pending_) {
            const double ms = std::chrono::duration<double, std::milli>(now - sentAt_).count();
            stats_.rtts.push_back(ms);
            if (sentAt_ >= stats_.steadyFrom) stats_.steadyRtts.push_back(ms);
            pending_ = -1;
        }
        if (pending_ >= 0 || v->turn != seat_) return;
        Move move;
        if (v->phase == Match::Phase::Turn) {
            const int i = cpuChoice(v->hand, cardToMatch(*v), v->penalty);
            move = i < 0 ? Move::draw() : Move::play(v->hand[static_cast<std::size_t>(i)]);
        } else if (v->phase == Match::Phase::NamingSuit) {
            const Suit s = cpuNamedSuit(v->hand);
            move = Move::nameSuit(s == Suit::None ? Suit::Oros : s);
        } else {
            return;
        }
        ClientMessage m;
        m.kind = ClientKind::Move;
        m.seq = ++seq_;
        m.move = move;
        pending_ = m.seq;
        if (o_.thinkMs <= 0) return sendMove(m);
        // A person's pace: the move goes after a pause; its round trip starts when it is sent.
        timer_.expires_after(std::chrono::milliseconds(o_.thinkMs));
        timer_.async_wait([self = shared_from_this(), m](beast::error_code ec) {
            if (!ec && !self->finished_ && self->pending_ == m.seq) self->sendMove(m);
        });
    }

    void sendMove(const ClientMessage& m) {
        sentAt_ = Clock::now();
        send(writeClientMessage(m));
    }

    void fail(const std::string& why) {
        if (finished_) return;
        ++stats_.failures[why];
        finish();
    }
    void finish() {
        if (finished_) return;
        finished_ = true;
        timer_.cancel();
        if (ws_) {
            beast::error_code ec;
            beast::get_lowest_layer(*ws_).socket().close(ec);
        }
        done_();
    }

    asio::io_context& io_;
    const BotsOptions& o_;
    Stats& stats_;
    tcp::resolver resolver_;
    asio::steady_timer timer_;
    std::function<void()> done_;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> out_;
    bool reading_ = false, writing_ = false, switching_ = false;
    std::string player_, token_, name_, url_, room_;
    std::size_t serverAt_ = 0;
    int seat_ = -1;
    bool counted_ = false, over_ = false, finished_ = false;
    std::string last_;
    Clock::time_point lastState_{};
    std::int64_t seq_ = 0, pending_ = -1;
    Clock::time_point sentAt_{};
    Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(o_.timeoutSeconds);
};

}  // namespace

BotsResult runBots(const BotsOptions& o) {
    BotsResult result;
    if (o.servers.empty() || o.players < 2 || o.players > kMaxSeats || o.matches < 1) return result;
    asio::io_context io(1);
    Stats stats;
    std::mt19937_64 gen(std::random_device{}());
    const auto started = Clock::now();
    stats.steadyFrom = started + std::chrono::milliseconds(o.rampMs);
    int launched = 0, running = 0, index = 0;
    std::vector<std::shared_ptr<Bot>> bots;
    std::function<void()> launch = [&] {
        while (launched < o.matches && running < o.concurrency) {
            ++launched;
            ++running;
            auto left = std::make_shared<int>(o.players);
            // Arrivals spread over the ramp instead of all in the first instant.
            const auto at = std::chrono::milliseconds(static_cast<std::int64_t>(o.rampMs) *
                                                      (launched - 1) / std::max(1, o.matches));
            for (int k = 0; k < o.players; ++k) {
                auto bot = std::make_shared<Bot>(io, o, stats, gen, index++, [&, left] {
                    if (--*left == 0) {
                        --running;
                        asio::post(io, launch);
                    }
                });
                bots.push_back(bot);
                if (at.count() == 0) {
                    bot->start();
                } else {
                    auto t = std::make_shared<asio::steady_timer>(io, at);
                    t->async_wait([bot, t](beast::error_code) { bot->start(); });
                }
            }
        }
    };
    launch();
    asio::steady_timer limit(io);
    limit.expires_after(std::chrono::seconds(o.timeoutSeconds));
    limit.async_wait([&](beast::error_code ec) {
        if (!ec) io.stop();
    });
    // Stops when every bot is done (the limit timer is the only work left).
    asio::steady_timer poll(io);
    std::function<void()> check = [&] {
        poll.expires_after(std::chrono::milliseconds(100));
        poll.async_wait([&](beast::error_code ec) {
            if (ec) return;
            if (launched == o.matches && running == 0) {
                limit.cancel();
                return;
            }
            check();
        });
    };
    check();
    io.run();
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    int shown = 0;
    for (const auto& b : bots)
        if (!b->finished() && shown++ < 8)
            std::fprintf(stderr, "bots: unfinished: %s\n", b->describe().c_str());
    for (const auto& [room, counts] : stats.rooms)
        if (!room.empty() && counts.first > 0 && counts.second == counts.first) ++result.completed;
    result.failed = std::max(0, o.matches - result.completed);
    auto& r = stats.rtts;
    result.moves = r.size();
    if (!r.empty()) {
        std::sort(r.begin(), r.end());
        result.p50Ms = r[r.size() / 2];
        result.p99Ms = r[std::min(r.size() - 1, r.size() * 99 / 100)];
    }
    if (auto& q = stats.steadyRtts; !q.empty()) {
        std::sort(q.begin(), q.end());
        result.steadyP50Ms = q[q.size() / 2];
        result.steadyP99Ms = q[std::min(q.size() - 1, q.size() * 99 / 100)];
    }
    result.reconnects = stats.reconnects;
    result.longestGapMs = stats.longestGapMs;
    result.failures = stats.failures;
    return result;
}

}  // namespace net
