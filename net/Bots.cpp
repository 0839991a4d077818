/*
 * Plays whole matches with many simulated clients on one io_context, run by a single thread, and
 * sums up how they went. runBots() launches matches as groups of bots, up to the concurrency
 * limit, and each group that ends makes room for the next. A bot goes from hello through welcome
 * and quick match to its room, then answers states with moves until the match is over or it gives
 * up. Dropped connections lead back through connect() with the same identity. All bots write into
 * one Stats, from which the result is worked out after the loop ends.
 */
#include "net/Bots.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include "game/Rules.h"
#include "net/Protocol.h"
#include "net/View.h"
#include "net/WsClient.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Shared by reference among all bots of a run and unlocked, because their handlers all run on the
// one thread inside io.run().
struct Stats {
    std::vector<double> rtts;
    std::vector<double> steadyRtts;  // of moves sent once every match has arrived
    // The maximum means that no move counts as steady until runBots() sets the real moment.
    Clock::time_point steadyFrom = Clock::time_point::max();
    std::uint64_t reconnects = 0;
    // room -> bots seated there, bots that saw its end
    std::map<std::string, std::pair<int, int>> rooms;
    std::map<std::string, int> failures;
    std::set<std::string> told;  // the connection faults already printed
    double longestGapMs = 0;
    double longestResumeMs = 0;
};

// Handlers capture shared_from_this(), which keeps the bot alive while an operation is pending. A
// bot must therefore be owned by a shared_ptr before start() is called.
class Bot : public std::enable_shared_from_this<Bot> {
  public:
    Bot(asio::io_context& io, asio::ssl::context* tls, const BotsOptions& o, Stats& stats,
        std::mt19937_64& gen, int index, std::function<void()> done)
        : io_(io), tls_(tls), o_(o), stats_(stats), timer_(io), done_(std::move(done)) {
        auto hex = [&] {
            static constexpr char k[] = "0123456789abcdef";
            std::string s;
            // Each digit takes the low 4 bits of a draw, so 32 digits make a 128-bit identity.
            for (int i = 0; i < 32; ++i) s += k[gen() & 15];
            return s;
        };
        player_ = hex();
        token_ = hex();
        name_ = "Bot " + std::to_string(index % 100000);
        // Spreads the bots over the list: with 3 servers, bot 4 begins at server 1.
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
    // Every attempt, whether first, retried or redirected, comes through here and gets a new
    // WsClient.
    void connect() {
        if (finished_) return;
        WsUrl u;
        if (!parseWsUrl(url_, u)) return fail("bad-url");
        ws_ = std::make_unique<WsClient>(io_, tls_);
        reading_ = writing_ = false;
        // Frames queued for the previous connection are dropped; the new one has to begin with a
        // hello.
        out_.clear();
        ws_->connect(url_, kMaxServerMessageBytes,
                     [self = shared_from_this()](ConnectFailure failure, const std::string& why) {
                         if (failure == ConnectFailure::None) return self->onOpen();
                         // A server that refuses the certificate check stays refused: the
                         // bots' settings or the server's certificate need mending.
                         if (failure == ConnectFailure::Certificate ||
                             failure == ConnectFailure::HostName ||
                             failure == ConnectFailure::Tls) {
                             // insert() reports true only for a new text, so a fault shared by
                             // hundreds of bots is printed once.
                             if (self->stats_.told.insert(why).second)
                                 std::fprintf(stderr, "bots: %s\n", why.c_str());
                             return self->fail(failureName(failure));
                         }
                         self->retry();
                     });
    }

    // The next server of the list after a short pause, until the deadline.
    void retry(bool nextServer = true) {
        if (finished_) return;
        // The deadline is tested only when a retry is due; a bot that hangs on an open connection
        // is ended by the limit timer in runBots().
        if (Clock::now() > deadline_) return fail("timeout");
        ++stats_.reconnects;
        if (nextServer) {
            // Wraps round: after server 2 of 3 comes server 0.
            serverAt_ = (serverAt_ + 1) % o_.servers.size();
            url_ = o_.servers[serverAt_];
        }
        timer_.expires_after(std::chrono::milliseconds(200));
        // Cancelling the timer in finish() still runs this handler; connect() then returns at its
        // finished_ check.
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->connect(); });
    }

    // The identity is the same on every connection, so the welcome can name a seat the bot already
    // holds.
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

    // Reads one message and starts the next read from its own handler, so at most one read is
    // pending per connection.
    void read() {
        reading_ = true;
        auto self = shared_from_this();
        ws_->asyncRead(buffer_, [self](beast::error_code ec, std::size_t) {
            self->reading_ = false;
            if (ec) {
                // finish() closes the socket, which ends the pending read with an error; that is
                // no lost connection.
                if (self->finished_) return;
                // Only the first loss is stamped, so several failed attempts in a row are measured
                // as one outage, up to the next state.
                if (self->lostAt_ == Clock::time_point{}) self->lostAt_ = Clock::now();
                return self->retry();
            }
            const auto d = self->buffer_.data();
            // The text is copied out before consume() gives the buffer's bytes up for the next
            // read.
            const std::string text(static_cast<const char*>(d.data()), d.size());
            self->buffer_.consume(self->buffer_.size());
            self->onMessage(text);
            // While switching, no new read is started, so the client is replaced with none
            // pending.
            if (!self->finished_ && self->ws_ && !self->switching_) self->read();
            if (self->switching_) self->switchServer();
        });
    }

    // Queues the frame and starts writing only when idle, since a Beast stream allows one write at
    // a time. The frame stays at the front of out_ until its write completes; pushing onto a deque
    // does not move it.
    void send(std::string frame) {
        out_.push_back(std::move(frame));
        if (!writing_) write();
    }
    void write() {
        writing_ = true;
        auto self = shared_from_this();
        ws_->asyncWriteText(out_.front(), [self](beast::error_code ec, std::size_t) {
            self->out_.pop_front();
            self->writing_ = false;
            if (ec) return;  // the read side notices and reconnects
            if (!self->out_.empty()) self->write();
        });
    }

    // Asks for the seat again. The answer to a move sent earlier may never come, so pending_ is
    // cleared; otherwise onState() would go on waiting for it and never move.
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
        // Keeps the index in step with the address, so a later retry goes on from here. For an
        // address outside the list the index stays, and a retry takes the entry after the last
        // listed one.
        const auto it = std::find(o_.servers.begin(), o_.servers.end(), url);
        if (it != o_.servers.end()) serverAt_ = static_cast<std::size_t>(it - o_.servers.begin());
        switching_ = true;
    }
    void switchServer() {
        switching_ = false;
        ws_->close();
        connect();
    }

    // Drives the bot by message type. The usual path is welcome, matched, room, a run of states,
    // then over; a welcome with a known room skips straight to resuming.
    void onMessage(const std::string& text) {
        const auto msg = readServerMessage(text);
        if (!msg) return fail("unreadable");
        const std::string t = (*msg)["t"];
        last_ = t == "error" ? "error:" + msg->value("code", "") : t;
        if (t == "welcome") {
            // The server knows a seat of this player (taken while its connection was down).
            if (room_.empty()) room_ = msg->value("room", "");
            // Covers both a reconnect in mid-match and the arrival at the server that "matched"
            // named, since room_ survives the move.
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
            // counted_ lets a bot count as seated once, however often it resumes; the tally is
            // later compared with the bots that saw the end.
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
            // The server asks for patience: the same seat is requested again after its pause, or
            // after 250 ms when it names none.
            if (code == "retry") {
                timer_.expires_after(std::chrono::milliseconds(msg->value("retry_ms", 250)));
                timer_.async_wait([self = shared_from_this()](beast::error_code) {
                    if (!self->finished_) self->resume();
                });
            } else if (code == "not-your-turn" || code == "illegal") {
                // The refused move no longer blocks, so the next state showing this seat's turn
                // gets a new move.
                pending_ = -1;
            } else if (code == "no-room" || code == "not-your-seat") {
                fail(code);
            }
        }
    }

    // Takes the timings first, then answers if it is this seat's turn.
    void onState(const json& msg) {
        const auto v = readSeatView(msg);
        if (!v) return fail("bad-state");
        const auto now = Clock::now();
        // The first state has no predecessor. lastState_ is kept across reconnects, so a gap
        // includes any outage.
        if (lastState_ != Clock::time_point{})
            stats_.longestGapMs =
                std::max(stats_.longestGapMs,
                         std::chrono::duration<double, std::milli>(now - lastState_).count());
        lastState_ = now;
        if (lostAt_ != Clock::time_point{}) {
            stats_.longestResumeMs =
                std::max(stats_.longestResumeMs,
                         std::chrono::duration<double, std::milli>(now - lostAt_).count());
            lostAt_ = {};
        }
        const auto seq = msg.value("seq", std::int64_t{-1});
        // The state echoes the number of the move it answers; only a match with the waiting move
        // gives a round trip.
        if (seq >= 0 && seq == pending_) {
            const double ms = std::chrono::duration<double, std::milli>(now - sentAt_).count();
            stats_.rtts.push_back(ms);
            // Judged by when the move was sent, so one sent during the ramp and answered after it
            // is left out.
            if (sentAt_ >= stats_.steadyFrom) stats_.steadyRtts.push_back(ms);
            pending_ = -1;
        }
        // One move at a time: further states of the same turn must not cause a second one.
        if (pending_ >= 0 || v->turn != seat_) return;
        Move move;
        if (v->phase == Match::Phase::Turn) {
            const int i = cpuChoice(v->hand, cardToMatch(*v), v->penalty);
            // A negative index means no card was chosen, and the bot draws.
            move = i < 0 ? Move::draw() : Move::play(v->hand[static_cast<std::size_t>(i)]);
        } else if (v->phase == Match::Phase::NamingSuit) {
            const Suit s = cpuNamedSuit(v->hand);
            // A suit has to be named, so Oros is sent when the choice is None.
            move = Move::nameSuit(s == Suit::None ? Suit::Oros : s);
        } else {
            return;
        }
        ClientMessage m;
        m.kind = ClientKind::Move;
        m.seq = ++seq_;
        m.move = move;
        // Set before the pause, so a state that arrives while the bot is thinking does not
        // schedule another move.
        pending_ = m.seq;
        if (o_.thinkMs <= 0) return sendMove(m);
        // A person's pace: the move goes after a pause; its round trip starts when it is sent.
        timer_.expires_after(std::chrono::milliseconds(o_.thinkMs));
        timer_.async_wait([self = shared_from_this(), m](beast::error_code ec) {
            // The move is dropped if a resume or a refusal cleared pending_ during the pause, or a
            // newer move took its place.
            if (!ec && !self->finished_ && self->pending_ == m.seq) self->sendMove(m);
        });
    }

    void sendMove(const ClientMessage& m) {
        sentAt_ = Clock::now();
        send(writeClientMessage(m));
    }

    // Records the first reason only; once finished, later faults of the same bot are not counted.
    void fail(const std::string& why) {
        if (finished_) return;
        ++stats_.failures[why];
        finish();
    }
    // Runs its body once. done_ lowers the match's count of bots still playing, so a second call
    // would end the match too early.
    void finish() {
        if (finished_) return;
        finished_ = true;
        timer_.cancel();
        if (ws_) ws_->close();
        done_();
    }

    asio::io_context& io_;
    asio::ssl::context* tls_;
    // These refer to objects of runBots(), which must outlive the run of the loop.
    const BotsOptions& o_;
    Stats& stats_;
    asio::steady_timer timer_;
    std::function<void()> done_;
    std::unique_ptr<WsClient> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> out_;
    bool reading_ = false, writing_ = false, switching_ = false;
    std::string player_, token_, name_, url_, room_;
    std::size_t serverAt_ = 0;
    int seat_ = -1;
    bool counted_ = false, over_ = false, finished_ = false;
    std::string last_;
    Clock::time_point lastState_{};
    Clock::time_point lostAt_{};  // the connection was lost, no state since
    // The first move gets number 1; a pending_ of -1 means no move is waiting.
    std::int64_t seq_ = 0, pending_ = -1;
    Clock::time_point sentAt_{};
    // Uses o_, which must stay declared above it, as members are initialised in declaration order.
    // The time counts from construction, so a bot held back 5 s by the ramp has 5 s less.
    Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(o_.timeoutSeconds);
};

}  // namespace

// Blocks until the matches end or the time runs out. Options out of range give a result of zeros,
// with no failures counted.
BotsResult runBots(const BotsOptions& o) {
    BotsResult result;
    if (o.servers.empty() || o.players < 2 || o.players > kMaxSeats || o.matches < 1) return result;
    asio::io_context io(1);
    // One TLS context for every bot, made only when a server is spoken to over wss://.
    std::shared_ptr<asio::ssl::context> tls;
    for (const auto& url : o.servers) {
        WsUrl u;
        // An address that does not parse is passed over here; the bot that gets it fails with
        // "bad-url".
        if (tls || !parseWsUrl(url, u) || !u.tls) continue;
        std::string error;
        tls = makeTlsClientContext(TlsOptions{o.caFile}, error);
        if (!tls) {
            std::fprintf(stderr, "bots: %s\n", error.c_str());
            result.failed = o.matches;
            result.failures["tls"] = o.matches;
            return result;
        }
    }
    Stats stats;
    std::mt19937_64 gen(std::random_device{}());
    const auto started = Clock::now();
    stats.steadyFrom = started + std::chrono::milliseconds(o.rampMs);
    int launched = 0, running = 0, index = 0;
    std::vector<std::shared_ptr<Bot>> bots;
    // Fills the free places with new matches. Each match's bots share the counter left, and the
    // last one to finish frees the place and calls for another launch.
    std::function<void()> launch = [&] {
        while (launched < o.matches && running < o.concurrency) {
            ++launched;
            ++running;
            auto left = std::make_shared<int>(o.players);
            // Arrivals spread over the ramp instead of all in the first instant.
            const auto at = std::chrono::milliseconds(static_cast<std::int64_t>(o.rampMs) *
                                                      (launched - 1) / std::max(1, o.matches));
            for (int k = 0; k < o.players; ++k) {
                auto bot = std::make_shared<Bot>(io, tls.get(), o, stats, gen, index++, [&, left] {
                    if (--*left == 0) {
                        --running;
                        // Posted, not called: a bot can fail inside start(), and a direct call
                        // would re-enter this loop.
                        asio::post(io, launch);
                    }
                });
                bots.push_back(bot);
                if (at.count() == 0) {
                    bot->start();
                } else {
                    auto t = std::make_shared<asio::steady_timer>(io, at);
                    // The handler holds the timer too, as destroying it would cancel the wait.
                    t->async_wait([bot, t](beast::error_code) { bot->start(); });
                }
            }
        }
    };
    launch();
    asio::steady_timer limit(io);
    limit.expires_after(std::chrono::seconds(o.timeoutSeconds));
    limit.async_wait([&](beast::error_code ec) {
        // Stops the loop with bots still unfinished; when check() cancels the timer, ec is set and
        // nothing is stopped.
        if (!ec) io.stop();
    });
    // Stops when every bot is done (the limit timer is the only work left).
    asio::steady_timer poll(io);
    // Re-arms itself every 100 ms. Once all matches are launched and ended it cancels the limit
    // and does not re-arm.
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
        // Picks by position in the sorted list: 200 samples give indexes 100 and 198, a single
        // sample gives 0 for both.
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
    result.longestResumeMs = stats.longestResumeMs;
    result.failures = stats.failures;
    return result;
}

}  // namespace net
