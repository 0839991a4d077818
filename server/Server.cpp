#include "server/Server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>

#include "game/ComputerNames.h"
#include "game/Expert.h"
#include "game/Random.h"
#include "net/Protocol.h"
#include "net/View.h"
#include "server/Rating.h"
#include "server/Redis.h"

namespace server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
// A plain connection's WebSocket runs on the bare socket (its own timer keeps the handshake and
// idle timeouts), without permessage-deflate (never offered): per connection the server keeps
// only the stream's state, no timers of a timed stream. TLS keeps the timed stream for its
// handshake's timeout.
// Sockets on the loop's own executor type (not the type-erased one): every operation waiting on
// a connection carries a pointer-sized executor instead of a boxed one.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;
using PlainWs = websocket::stream<Socket, false>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>, false>;

// TCP's keep-alive finds a peer that went away without a word, as WebSocket pings did: the first
// probe after 150 s of silence, then one every 30 s, the connection dropped after 5 unanswered
// ones (5 minutes after the peer's last sign, the idle time Beast suggests for a server).
void keepAlive(Socket& s) {
    beast::error_code ec;
    s.set_option(asio::socket_base::keep_alive(true), ec);
    const int idle = 150, interval = 30, count = 5;
    ::setsockopt(s.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(s.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(s.native_handle(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

Socket& socketOf(Socket& s) {
    return s;
}
tcp::socket& socketOf(beast::tcp_stream& s) {
    return s.socket();
}
using net::ClientKind;
using net::ClientMessage;

// ---- randomness from the operating system -----------------------------------------------------

void randomBytes(unsigned char* out, std::size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1) {
        std::fputs("serve: the system's random generator failed\n", stderr);
        std::abort();
    }
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> b(bytes);
    randomBytes(b.data(), bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

std::string randomCode(std::size_t length) {
    std::string s;
    const auto n = static_cast<unsigned>(net::kCodeAlphabet.size());
    while (s.size() < length) {
        unsigned char c;
        randomBytes(&c, 1);
        // Rejection keeps every letter equally likely.
        if (c < 256 - 256 % n) s += net::kCodeAlphabet[c % n];
    }
    return s;
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < len; ++i) {
        s += kHex[digest[i] >> 4];
        s += kHex[digest[i] & 15];
    }
    return s;
}

// Shuffles and computer choices of the server's matches: operating-system bits, buffered.
class ServerRandom : public RandomSource, public UnpredictableBits {
  public:
    std::uint32_t clockTicks() override { return static_cast<std::uint32_t>(next()); }
    int rand() override { return static_cast<int>(next() >> 33); }
    UnpredictableBits* unpredictable() override { return this; }
    std::uint64_t next() override {
        if (at_ == buffer_.size()) {
            randomBytes(reinterpret_cast<unsigned char*>(buffer_.data()),
                        buffer_.size() * sizeof(std::uint64_t));
            at_ = 0;
        }
        return buffer_[at_++];
    }

  private:
    std::array<std::uint64_t, 64> buffer_{};
    std::size_t at_ = 64;
};

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- Redis keys -------------------------------------------------------------------------------

std::string playerKey(std::string_view id) {
    return "vk:player:" + std::string(id);
}
// On a Redis Cluster a room's keys (its record, lease, kept result and directory entry) carry
// one hash tag, its bucket: the id's first two letters (256 buckets for the server's hexadecimal
// ids), so the room's transaction and scripts stay in one slot, and the lease renewal and the
// orphan scan go bucket by bucket, one script call per slot. A single instance keeps the names
// without a tag.
bool clusterKeys = false;
std::string roomPrefix(std::string_view id) {
    if (!clusterKeys) return "vk:";
    return "vk:{" + std::string(id.substr(0, 2)) + "}:";
}
std::string roomKey(std::string_view id) {
    return roomPrefix(id) + "room:" + std::string(id);
}
std::string leaseKey(std::string_view id) {
    return roomPrefix(id) + "lease:" + std::string(id);
}
std::string resultKey(std::string_view id) {
    return roomPrefix(id) + "result:" + std::string(id);
}
// The directory: every room's id, in one set ("vk:rooms"), or on a cluster one set per bucket.
std::string roomsKey(std::string_view id) {
    return roomPrefix(id) + "rooms";
}
// The room id a lease or record key names.
std::string idOfKey(std::string_view key) {
    return std::string(key.substr(key.rfind(':') + 1));
}
std::string seatKey(std::string_view player) {
    return "vk:seat:" + std::string(player);
}
std::string presenceKey(std::string_view player) {
    return "vk:presence:" + std::string(player);
}
std::string serverKey(std::string_view name) {
    return "vk:server:" + std::string(name);
}
std::string channelOf(std::string_view server) {
    return "vk:srv:" + std::string(server);
}
std::string queueKey(int seats) {
    return "vk:queue:" + std::to_string(seats);
}
constexpr const char* kBoardKey = "vk:board";
constexpr int kCodeSeconds = 3600;
constexpr int kFriendCodeSeconds = 24 * 3600;
constexpr int kInviteSeconds = 3600;
// A player's presence names its server; it counts while that server's own key lives, so it
// needs no renewal per player. Kept a day at most.
constexpr const char* kPresenceSeconds = "86400";
constexpr int kCleanupMs = 10000;

// Renews the leases this server still holds, takes back the ones that ran out while nobody took
// them (this server was slow, not dead), and answers the ones another server holds now.
constexpr const char* kRenewScript = R"(
local lost = {}
for i, k in ipairs(KEYS) do
  local owner = redis.call('GET', k)
  if owner == ARGV[1] then redis.call('PEXPIRE', k, ARGV[2])
  elseif not owner then redis.call('SET', k, ARGV[1], 'PX', ARGV[2])
  else lost[#lost + 1] = k end
end
return lost)";
// One slice of the directory from a cursor (about 1/ARGV[2] of it): the next cursor ("0" after
// the last slice), and the rooms of the slice whose lease ran out.
constexpr const char* kOrphansScript = R"(
local size = redis.call('SCARD', KEYS[1])
local count = math.min(tonumber(ARGV[3]), math.max(64, math.ceil(size / tonumber(ARGV[2]))))
local page = redis.call('SSCAN', KEYS[1], ARGV[1], 'COUNT', count)
local out = {}
for _, id in ipairs(page[2]) do
  if redis.call('EXISTS', 'vk:lease:' .. id) == 0 then out[#out + 1] = id end
end
return {page[1], out, size})";
// At most this many directory entries per call of the scan script: one server scans the whole
// directory of all servers, and a call holds Redis ~2.5 µs per entry. A slice with more goes on
// page after page, other clients' commands between them.
constexpr int kScanPage = 1000;
// The same for one bucket of a cluster's directory, whole: its rooms whose lease ran out (ARGV[1]
// is the bucket's lease key prefix; the leases share the directory's slot).
constexpr const char* kBucketOrphansScript = R"(
local out = {}
for _, id in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if redis.call('EXISTS', ARGV[1] .. id) == 0 then out[#out + 1] = id end
end
return out)";
// The live servers: a sorted set of names, each scored by the time (Redis' clock, ms) its
// heartbeat runs out. Renews this server's (ARGV[1], for ARGV[2] ms), drops the ones run out,
// answers the names left in order.
constexpr const char* kServersKey = "vk:servers";
constexpr const char* kServersScript = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
redis.call('ZADD', KEYS[1], now + tonumber(ARGV[2]), ARGV[1])
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now)
return redis.call('ZRANGE', KEYS[1], 0, -1))";
// The lease renewal and the orphan scan each go over their whole set once per period (a third
// of the lease) in slices, one every kSliceMs (at most kMaxSlices a period): Redis is never busy
// with much of them at once (4,900 leases in one script call held every other command ~20 ms; a
// fiftieth of them takes it a fraction of a millisecond).
constexpr int kSliceMs = 20;
constexpr int kMaxSlices = 50;
// Takes every table's worth of waiting players off a queue (up to 200 tables), then the rest too
// once the first of them has waited long enough; entries are "player|server|enqueued ms". The
// answer is one list of entries per table.
constexpr const char* kFormScript = R"(
local n = tonumber(ARGV[1])
local tables = {}
while #tables < 200 and redis.call('LLEN', KEYS[1]) >= n do
  tables[#tables + 1] = redis.call('LPOP', KEYS[1], n)
end
local len = redis.call('LLEN', KEYS[1])
if len > 0 and len < n then
  local head = redis.call('LINDEX', KEYS[1], 0)
  local t = tonumber(string.match(head, '|(%d+)$'))
  if t and tonumber(ARGV[2]) - t >= tonumber(ARGV[3]) then
    tables[#tables + 1] = redis.call('LPOP', KEYS[1], len)
  end
end
return tables)";

// Deletes KEYS[1] if it still holds ARGV[1].
constexpr const char* kDeleteIfScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end";

// ---- sessions and rooms -----------------------------------------------------------------------

class Server;

// A token bucket: `rate` messages a second on average, `burst` at once.
struct Bucket {
    double tokens = 0, rate = 0, burst = 0;
    Clock::time_point last = Clock::now();
    Bucket(double r, double b) : tokens(b), rate(r), burst(b) {}
    bool take() {
        const auto now = Clock::now();
        tokens = std::min(burst, tokens + rate * std::chrono::duration<double>(now - last).count());
        last = now;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }
};

// The read buffer of a connection. Beast prepares a whole TCP frame's worth (1,536 bytes) in it
// before every read, so every idle connection would hold that much while it waits; this buffer
// offers only kFirstRead bytes while it is empty, and grows as a longer message comes.
class ReadBuffer : public beast::flat_buffer {
  public:
    static constexpr std::size_t kFirstRead = 128;
    std::size_t max_size() const noexcept {
        return size() == 0 ? kFirstRead : beast::flat_buffer::max_size();
    }
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    // With `tls`, the connection starts with a TLS handshake (wss://).
    Session(Server& server, Socket socket, double rate, asio::ssl::context* tls)
        : bucket(rate, 2 * rate), server_(server) {
        if (tls)
            ws_.emplace<TlsWs>(std::move(socket), *tls);
        else
            ws_.emplace<PlainWs>(std::move(socket));
    }
    void start();
    void send(std::shared_ptr<const std::string> frame);
    void send(std::string frame) { send(std::make_shared<const std::string>(std::move(frame))); }
    // Sends an error, then closes the connection.
    void fail(std::string_view code, std::string_view why);
    void close();
    bool open() const { return !closed_; }
    // The session itself, and while any copy of it lives no further message is read: a message
    // whose handling waits on Redis is done before the next one starts. (A weak_ptr made from
    // it follows the hold, not the session: keep shared_from_this() instead.)
    std::shared_ptr<Session> hold() {
        ++holds_;
        std::shared_ptr<void> guard(nullptr,
                                    [self = shared_from_this()](void*) { self->release(); });
        return std::shared_ptr<Session>(guard, this);
    }

    std::string player, name, room;
    int seat = -1;
    int queuedSeats = 0;
    std::string queueEntry;   // its entry in that queue ("player|server|enqueued ms")
    int queueLostChecks = 0;  // checks that found its queue entry taken but no seat
    bool hello = false;
    Bucket bucket;
    Bucket chatBucket{1, 3};

  private:
    void read();
    void onRead(beast::error_code ec);
    void write();
    void finish();
    void release() {
        if (--holds_ == 0 && readDeferred_) {
            readDeferred_ = false;
            if (!closing_ && !closed_) read();
        }
    }

    Server& server_;
    template <class F>
    void withStream(F&& f) {
        std::visit(f, ws_);
    }
    void acceptWebSocket();

    std::variant<std::monostate, PlainWs, TlsWs> ws_;
    ReadBuffer buffer_;
    // Frames waiting to be written (a vector: most sessions hold none or one).
    std::vector<std::shared_ptr<const std::string>> out_;
    bool writing_ = false;
    bool closed_ = false;
    bool closing_ = false;
    bool readDeferred_ = false;
    int holds_ = 0;
};

struct Seat {
    enum class Kind : std::uint8_t { Empty, Person, Computer };
    Kind kind = Kind::Empty;
    std::string player, name;
    std::weak_ptr<Session> session;
    bool left = false;  // the person left: the computer plays the seat to the end
    int outRound = -1;  // the round in which the seat left the match
};

struct Room : std::enable_shared_from_this<Room> {
    explicit Room(asio::io_context& io) : timer(io) {}
    std::string id, code;
    int size = 4;
    bool started = false;
    bool isPrivate = false;
    bool finished = false;
    Match match;
    // What the table has shown of every hand, for the computer seats' expert (as the game's
    // computers play it). Made when a computer first plays at this table: four people's tables
    // never pay for it; one made late, or after a takeover, knows nothing of what came before
    // until the next round clears it anyway.
    std::unique_ptr<TableMemory> memory;
    std::array<Seat, kMaxSeats> seats;
    std::int64_t rev = 0;
    asio::steady_timer timer;
    Clock::time_point turnDeadline{};
    Clock::time_point movedAt{};  // the last move not yet written to Redis
    bool dirty = false;
    std::vector<std::pair<std::weak_ptr<Session>, std::shared_ptr<const std::string>>> outbox;
};

json seatsJson(const Room& r) {
    json a = json::array();
    for (int i = 0; i < r.size; ++i) {
        const Seat& s = r.seats[static_cast<std::size_t>(i)];
        json j;
        j["kind"] = s.kind == Seat::Kind::Person     ? "person"
                    : s.kind == Seat::Kind::Computer ? "computer"
                                                     : "empty";
        if (!s.player.empty()) j["player"] = s.player;
        j["name"] = s.name;
        j["left"] = s.left;
        j["out"] = s.outRound;
        a.push_back(std::move(j));
    }
    return a;
}

class Server {
  public:
    Server(asio::io_context& io, const ServerOptions& o)
        : io_(io),
          o_(o),
          acceptor_(io),
          subFd_(io),
          leaseTimer_(io),
          scanTimer_(io),
          queueTimer_(io),
          cleanupTimer_(io) {}

    bool start(std::string& error);
    void stop();

    void onFrame(Session& s, std::string_view text);
    void onClosed(Session& s);
    void countSent() { ++sent_; }

  private:
    void accept();
    void handle(Session& s, const ClientMessage& m);
    void onHello(Session& s, const ClientMessage& m);
    // The hello's answer, once the player is known (and its seat, if any, checked).
    void welcomed(Session& s, const ClientMessage& m, const std::string& name, double rating,
                  const std::optional<std::string>& room);
    void onQuick(Session& s, int seats);
    void cancelQueue(Session& s);
    void removeQueueEntry(Session& s, const std::string& value);
    void onTable(Session& s, int seats);
    void onJoin(Session& s, const std::string& code);
    void onStart(Session& s);
    void onFriendCode(Session& s);
    void onAddFriend(Session& s, const std::string& code);
    void onFriends(Session& s);
    void onInvite(Session& s, const std::string& friendId);
    void onInvites(Session& s);
    void onAnswer(Session& s, const std::string& from, bool accept);
    void onResume(Session& s, const std::string& roomId);
    void onMove(Session& s, const ClientMessage& m);
    void onView(Session& s, int seat);
    void onChat(Session& s, int emoji);
    void onLeave(Session& s);
    void onBoard(Session& s);

    // A room of this server, not yet in Redis nor in rooms_: commitNewRoom() writes it.
    std::shared_ptr<Room> newRoom(int size, bool isPrivate);
    // Writes a new room whole in one transaction (its lease, its directory entry, its seats'
    // keys, its record, `extra`), then, once Redis has it, adds it to rooms_ and calls `done`
    // (false: Redis refused it and the room is forgotten). A server that dies before the
    // transaction's end leaves nothing of the room behind: its players have no seat and go back
    // to the queue.
    void commitNewRoom(const std::shared_ptr<Room>& r, std::vector<std::vector<std::string>> extra,
                       std::function<void(bool)> done);
    // Commands done all or none (MULTI/EXEC); `done` says whether they were.
    void transact(std::vector<std::vector<std::string>> commands, std::function<void(bool)> done);
    std::vector<std::string> saveWholeCommand(const Room& r) const;
    void seatPerson(Room& r, int seat, const std::string& player, const std::string& name);
    // Deletes the player's seat key if it still names the room.
    void forgetSeat(const std::string& player, const std::string& room);
    void bindSeat(Session& s, Room& r, int seat);
    void attach(Session& s, Room& r, int seat);
    void sendTable(Room& r);
    // Computers take the empty seats and the first round is dealt (in memory only).
    Events deal(Room& r);
    void begin(Room& r);
    void apply(Room& r, const Move& move, Session* from, std::int64_t seq);
    void schedule(Room& r);
    void computerMove(Room& r);
    void finish(Room& r);
    void dropRoom(const std::string& id);
    void saveWhole(Room& r);
    void markDirty(Room& r);
    void flush();
    void queueFrame(Room& r, const std::shared_ptr<Session>& s, std::string frame);
    void sendStates(Room& r, const Events& ev, Session* mover, std::int64_t seq);
    std::string roomMessage(const Room& r, int seat) const;
    // Takes a room whose lease ran out; `done` says whether this server holds it now.
    void takeOver(const std::string& id, std::function<void(bool)> done);
    void redirectTo(Session& s, const std::string& roomId);
    // The address of the server holding the room's lease ("" when none holds it).
    void urlOfRoomOwner(const std::string& roomId, std::function<void(const std::string&)> done);
    void enqueue(Session& s, int seats, const std::optional<std::string>& oldEntry);
    // The same, unless the player's entry (`queued`: "seats|entry") was taken off its queue by
    // a server that is forming its table: then the player waits for that table.
    void enqueueUnlessTaken(Session& s, int seats, const std::optional<std::string>& queued);
    void finishRated(const std::shared_ptr<Room>& r, const std::vector<double>& current);
    void joinRoom(Session& s, const std::string& id);
    void notifyPlayer(const std::string& player, const json& message);
    void onChannel(const std::string& message);
    void watchSubscriber();
    void renewLeases();
    void scanOrphans();
    void formQueues();
    // Forms tables once the messages read so far are handled (a burst of joins: one pass).
    void formSoon();
    void checkQueued();
    void forgetClosedSessions();
    std::shared_ptr<Session> sessionOf(const std::string& player) {
        auto it = players_.find(player);
        if (it == players_.end()) return nullptr;
        auto s = it->second.lock();
        return s && s->open() ? s : nullptr;
    }
    Room* roomOf(const Session& s) {
        auto it = rooms_.find(s.room);
        return it == rooms_.end() ? nullptr : it->second.get();
    }
    template <class Timer, class F>
    void every(Timer& t, int ms, F f) {
        t.expires_after(std::chrono::milliseconds(ms));
        t.async_wait([this, &t, ms, f](const boost::system::error_code& ec) {
            if (ec || stopping_) return;
            f();
            every(t, ms, f);
        });
    }

    asio::io_context& io_;
    ServerOptions o_;
    Acceptor acceptor_;
    std::unique_ptr<RedisStore> redis_;
    std::unique_ptr<Subscriber> sub_;
    asio::posix::stream_descriptor subFd_;
    asio::steady_timer leaseTimer_, scanTimer_, queueTimer_, cleanupTimer_;
    std::map<std::string, std::shared_ptr<Room>> rooms_;
    std::unordered_map<std::string, std::weak_ptr<Session>> players_;
    std::unordered_map<std::string, Bucket> playerBuckets_;
    std::vector<std::shared_ptr<Room>> dirty_;
    bool flushPosted_ = false;
    bool formPosted_ = false;
    bool formInFlight_ = false, formAgain_ = false;
    bool renewInFlight_ = false, scanInFlight_ = false, checkInFlight_ = false;
    std::string renewAfter_;        // the id of the last room whose lease the renewal covered
    std::string scanCursor_ = "0";  // where the orphan scan goes on in the directory
    int renewTicks_ = 0;
    int slices_ = 1;  // slices of the renewal and of the orphan scan a period
    // Players waiting in a quick-match queue (some may have been seated or gone since).
    std::vector<std::weak_ptr<Session>> queued_;
    // Microseconds from a move to its states going out (with --stats-ms).
    std::vector<float> moveMicros_;
    std::set<std::string> takingOver_;
    bool stopping_ = false;
    std::uint64_t messages_ = 0, sent_ = 0, moves_ = 0;
    asio::steady_timer statsTimer_{io_};
    void printStats();
    std::uint64_t queueTicks_ = 0;
    ServerRandom random_;
    std::unique_ptr<ScopedRandomSource> randomScope_;
    std::string renewSha_, orphansSha_, formSha_, serversSha_;
    // The live servers at the last heartbeat, and the parts of the directory this server scans
    // (one unit, "", for a single instance's whole directory; a cluster's buckets).
    std::vector<std::string> servers_, scanUnits_;
    std::size_t unitCursor_ = 0;
    bool catchUp_ = false;  // a server went: the whole share at the next slice
    void shareScan(std::vector<std::string> live);
    void scanSlice();
    void scanPage(int page);
    std::unique_ptr<asio::ssl::context> tls_;
};

// ---- Session ----------------------------------------------------------------------------------

void Session::start() {
    if (auto* tls = std::get_if<TlsWs>(&ws_)) {
        beast::get_lowest_layer(*tls).expires_after(std::chrono::seconds(30));
        tls->next_layer().async_handshake(asio::ssl::stream_base::server,
                                          [self = shared_from_this()](beast::error_code ec) {
                                              if (ec) return self->finish();
                                              self->acceptWebSocket();
                                          });
        return;
    }
    acceptWebSocket();
}

void Session::acceptWebSocket() {
    withStream([this](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
            if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, TlsWs>)
                beast::get_lowest_layer(ws).expires_never();
            // No idle timer per connection: a peer that is gone is found by TCP's keep-alive
            // (set at accept), so an idle connection keeps no timer of its own waiting.
            auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            ws.set_option(timeouts);
            ws.read_message_max(net::kMaxClientMessageBytes);
            ws.async_accept([self = shared_from_this()](beast::error_code ec) {
                if (ec) return self->finish();
                self->read();
            });
        }
    });
}

void Session::read() {
    withStream([this](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>)
            ws.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                self->onRead(ec);
            });
    });
}

void Session::onRead(beast::error_code ec) {
    // Keeps the session alive through onFrame, which may close it.
    auto self = shared_from_this();
    if (ec) return finish();
    bool text = true;
    withStream([&](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>)
            text = ws.got_text();
    });
    if (!text) return fail("bad-message", "frames are text");
    const auto data = buffer_.data();
    server_.onFrame(*this, {static_cast<const char*>(data.data()), data.size()});
    buffer_.consume(buffer_.size());
    buffer_.shrink_to_fit();  // an idle connection keeps no read buffer
    if (closing_ || closed_) return;
    if (holds_ > 0)
        readDeferred_ = true;
    else
        read();
}

void Session::send(std::shared_ptr<const std::string> frame) {
    if (closed_ || closing_) return;
    // A client that reads nothing is dropped before it fills the server's memory.
    if (out_.size() > 512) {
        close();
        return;
    }
    out_.push_back(std::move(frame));
    server_.countSent();
    if (!writing_) write();
}

void Session::write() {
    writing_ = true;
    withStream([this](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
            ws.text(true);
            ws.async_write(asio::buffer(*out_.front()),
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->out_.erase(self->out_.begin());
                               if (ec) {
                                   self->writing_ = false;
                                   return self->finish();
                               }
                               if (!self->out_.empty()) return self->write();
                               self->writing_ = false;
                               if (self->closing_) self->close();
                           });
        }
    });
}

void Session::fail(std::string_view code, std::string_view why) {
    send(net::errorMessage(code, why));
    closing_ = true;
    if (!writing_) close();
}

void Session::close() {
    if (closed_) return;
    closing_ = true;
    if (writing_) return;  // after the last write
    withStream([this](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>)
            ws.async_close(websocket::close_code::policy_error,
                           [self = shared_from_this()](beast::error_code) { self->finish(); });
    });
    // A peer that never answers the close frame is cut at the next timeout.
}

void Session::finish() {
    if (closed_) return;
    closed_ = true;
    withStream([](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
            beast::error_code ec;
            socketOf(beast::get_lowest_layer(ws)).close(ec);
        }
    });
    server_.onClosed(*this);
}

// ---- Server: start, timers, Redis -------------------------------------------------------------

bool Server::start(std::string& error) {
    if (o_.name.empty()) o_.name = "s" + randomHex(6);
    const auto target = parseRedisTarget(o_.redisUrl);
    if (!target) {
        error = "not a redis://HOST:PORT or redis+cluster://HOST:PORT[,HOST:PORT...] address: " +
                o_.redisUrl;
        return false;
    }
    clusterKeys = target->cluster;
    auto lost = [this](const std::string& why) {
        std::fprintf(stderr, "serve: lost the Redis connection (%s)\n", why.c_str());
        io_.stop();
    };
    const std::vector<std::string> scripts{kRenewScript,
                                           target->cluster ? kBucketOrphansScript : kOrphansScript,
                                           kFormScript, kServersScript};
    std::vector<std::string> shas;
    RedisAddress subscribeAt = target->seeds.front();
    if (target->cluster) {
        auto cluster = ClusterRedis::connect(io_, target->seeds, scripts, shas, lost, error);
        if (!cluster) return false;
        // Every master hands a message published on any of them to its subscribers.
        subscribeAt = cluster->firstMaster();
        redis_ = std::move(cluster);
    } else {
        // The scripts are loaded before the server listens, on a blocking connection used only
        // here.
        auto boot = Redis::connect(subscribeAt, error);
        if (!boot) return false;
        for (const auto& text : scripts) {
            const auto r = boot->command({"SCRIPT", "LOAD", text});
            if (!r.string()) {
                error = "Redis refused the server's scripts";
                return false;
            }
            shas.push_back(*r.string());
        }
        boot.reset();
        redis_ = AsyncRedis::connect(io_, subscribeAt, lost, error);
        if (!redis_) return false;
    }
    renewSha_ = shas[0];
    orphansSha_ = shas[1];
    formSha_ = shas[2];
    serversSha_ = shas[3];
    sub_ = Subscriber::connect(subscribeAt, {channelOf(o_.name)}, error);
    if (!sub_) return false;

    beast::error_code ec;
    const tcp::endpoint at(asio::ip::make_address(o_.host, ec),
                           static_cast<unsigned short>(o_.port));
    if (ec) {
        error = "not an address: " + o_.host;
        return false;
    }
    acceptor_.open(at.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + o_.host + ":" + std::to_string(o_.port) + ": " + ec.message();
        return false;
    }
    if (!o_.certFile.empty()) {
        tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1);
        tls_->use_certificate_chain_file(o_.certFile, ec);
        if (!ec) tls_->use_private_key_file(o_.keyFile, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the certificate " + o_.certFile + " and key " + o_.keyFile + ": " +
                    ec.message();
            return false;
        }
    }
    const int port = acceptor_.local_endpoint().port();
    if (o_.publicUrl.empty())
        o_.publicUrl =
            std::string(tls_ ? "wss://" : "ws://") + o_.host + ":" + std::to_string(port);
    randomScope_ = std::make_unique<ScopedRandomSource>(random_);

    redis_->post({"SET", serverKey(o_.name), o_.publicUrl, "PX", std::to_string(o_.leaseMs)});
    std::printf("listening on %s:%d as %s\n", o_.host.c_str(), port, o_.name.c_str());
    std::fflush(stdout);

    subFd_.assign(::dup(sub_->fd()));
    watchSubscriber();
    accept();
    const int period = std::max(50, o_.leaseMs / 3);
    slices_ = std::clamp(period / kSliceMs, 1, kMaxSlices);
    every(leaseTimer_, period / slices_, [this] { renewLeases(); });
    every(scanTimer_, period / slices_, [this] { scanOrphans(); });
    every(queueTimer_, 200, [this] {
        formQueues();
        if (++queueTicks_ % 5 == 0) checkQueued();
    });
    every(cleanupTimer_, kCleanupMs, [this] { forgetClosedSessions(); });
    if (o_.statsMs > 0) every(statsTimer_, o_.statsMs, [this] { printStats(); });
    return true;
}

void Server::stop() {
    stopping_ = true;
    beast::error_code ec;
    acceptor_.close(ec);
    subFd_.close(ec);
    leaseTimer_.cancel();
    scanTimer_.cancel();
    queueTimer_.cancel();
    cleanupTimer_.cancel();
    for (auto& [id, r] : rooms_) r->timer.cancel();
    for (auto& [id, w] : players_)
        if (auto s = w.lock()) s->close();
}

void Server::accept() {
    acceptor_.async_accept([this](beast::error_code ec, Socket socket) {
        if (stopping_) return;
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            keepAlive(socket);
            std::make_shared<Session>(*this, std::move(socket), o_.messagesPerSecond, tls_.get())
                ->start();
        }
        accept();
    });
}

void Server::watchSubscriber() {
    subFd_.async_wait(
        asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& ec) {
            if (ec || stopping_) return;
            if (!sub_->readAvailable(
                    [this](const std::string&, const std::string& m) { onChannel(m); })) {
                std::fputs("serve: lost the Redis subscription\n", stderr);
                io_.stop();
                return;
            }
            watchSubscriber();
        });
}

// One slice of the rooms per call, the next ones after the last renewed (in the order of their
// ids), so that every lease is renewed once a period.
void Server::renewLeases() {
    if (renewTicks_++ % slices_ == 0)
        redis_->post({"SET", serverKey(o_.name), o_.publicUrl, "PX", std::to_string(o_.leaseMs)});
    if (rooms_.empty() || renewInFlight_) return;
    const auto slices = static_cast<std::size_t>(slices_);
    const std::size_t slice = (rooms_.size() + slices - 1) / slices;
    std::vector<std::string> keys;
    auto it = rooms_.upper_bound(renewAfter_);
    for (std::size_t seen = 0; seen < slice && seen < rooms_.size(); ++seen, ++it) {
        if (it == rooms_.end()) it = rooms_.begin();
        renewAfter_ = it->first;
        if (!it->second->finished) keys.push_back(leaseKey(it->first));
    }
    if (keys.empty()) return;
    renewInFlight_ = true;
    // (On a cluster, one call per slot of the keys.)
    redis_->evalEach(renewSha_, keys, {o_.name, std::to_string(o_.leaseMs)},
                     [this](const RedisReply& lost) {
                         renewInFlight_ = false;
                         for (const auto& k : lost.elements) {
                             // Another server holds it now (this one stalled past its lease): let
                             // go of it.
                             const std::string id = idOfKey(k.str);
                             auto it = rooms_.find(id);
                             if (it == rooms_.end()) continue;
                             for (auto& seat : it->second->seats)
                                 if (auto s = seat.session.lock()) s->close();
                             it->second->finished = true;
                             it->second->timer.cancel();
                             rooms_.erase(it);
                         }
                     });
}

namespace {

// Rendezvous hashing: a unit of the directory is scanned by the live server with the highest
// hash of (server, unit), so a server that comes or goes moves only its own share.
std::uint64_t shareHash(std::string_view server, std::string_view unit) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view text) {
        for (const char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    };
    mix(server);
    mix("/");
    mix(unit);
    // FNV-1a alone spreads the last letters poorly: a final mix.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

}  // namespace

// Every slice renews this server's heartbeat among the live servers and scans its share of the
// directory: each part of it is scanned by one server, not by all of them. A server that dies
// drops out of the live ones once its heartbeat runs out (a lease time), and its share goes to
// the others at their next slice.
void Server::scanOrphans() {
    if (scanInFlight_) return;
    scanInFlight_ = true;
    // The heartbeat outlasts the server's leases by a little: once it has run out, every lease
    // the server held has too.
    redis_->command(
        {"EVALSHA", serversSha_, "1", kServersKey, o_.name, std::to_string(o_.leaseMs + 50)},
        [this](const RedisReply& live) {
            std::vector<std::string> names;
            for (const auto& e : live.elements) names.push_back(e.str);
            // Redis refused: scanning everything is never wrong, only slower.
            if (names.empty()) names.push_back(o_.name);
            if (names != servers_) {
                // A server gone: its rooms' leases have run out, so this server's whole share
                // is scanned at once instead of over a period.
                for (const auto& was : servers_)
                    if (std::find(names.begin(), names.end(), was) == names.end()) catchUp_ = true;
                shareScan(std::move(names));
            }
            scanSlice();
        });
}

void Server::shareScan(std::vector<std::string> live) {
    servers_ = std::move(live);
    std::vector<std::string> units;
    if (redis_->cluster()) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) units.push_back({kHex[b >> 4], kHex[b & 15]});
    } else {
        units.push_back("");
    }
    std::vector<std::string> mine;
    for (const auto& u : units) {
        const std::string* best = nullptr;
        std::uint64_t bestHash = 0;
        for (const auto& s : servers_)
            if (const auto h = shareHash(s, u); !best || h > bestHash) {
                best = &s;
                bestHash = h;
            }
        if (best && *best == o_.name) mine.push_back(u);
    }
    if (mine == scanUnits_) return;
    // A new share is scanned from its start.
    scanUnits_ = std::move(mine);
    unitCursor_ = 0;
    scanCursor_ = "0";
}

// The `page`th page of this slice of a single instance's directory (-1: every page from the
// cursor to the directory's end).
void Server::scanPage(int page) {
    redis_->command({"EVALSHA", orphansSha_, "1", roomsKey(""), scanCursor_,
                     std::to_string(slices_), std::to_string(kScanPage)},
                    [this, page](const RedisReply& got) {
                        if (got.elements.size() != 3) {
                            scanInFlight_ = false;
                            return;
                        }
                        scanCursor_ = got.elements[0].str;
                        for (const auto& id : got.elements[1].elements)
                            if (!rooms_.count(id.str)) takeOver(id.str, [](bool) {});
                        const long long size = got.elements[2].integer;
                        const long long pages =
                            (size + static_cast<long long>(slices_) * kScanPage - 1) /
                            (static_cast<long long>(slices_) * kScanPage);
                        if (scanCursor_ != "0" && (page < 0 || page + 1 < pages) && !stopping_)
                            return scanPage(page < 0 ? page : page + 1);
                        scanInFlight_ = false;
                    });
}

void Server::scanSlice() {
    if (scanUnits_.empty()) {
        scanInFlight_ = false;
        return;
    }
    const bool whole = catchUp_;
    catchUp_ = false;
    if (!redis_->cluster()) {
        if (!whole) return scanPage(0);
        scanCursor_ = "0";
        return scanPage(-1);  // page after page to the directory's end
    }
    // This slice's share of the server's buckets, each whole (or all of them).
    const std::size_t count = whole ? scanUnits_.size()
                                    : (scanUnits_.size() + static_cast<std::size_t>(slices_) - 1) /
                                          static_cast<std::size_t>(slices_);
    std::vector<std::vector<std::string>> calls;
    for (std::size_t i = 0; i < count; ++i, ++unitCursor_) {
        const std::string& b = scanUnits_[unitCursor_ % scanUnits_.size()];
        calls.push_back({"EVALSHA", orphansSha_, "1", roomsKey(b), roomPrefix(b) + "lease:"});
    }
    unitCursor_ %= scanUnits_.size();
    redis_->batch(calls, [this](std::vector<RedisReply>& pages) {
        scanInFlight_ = false;
        for (const auto& page : pages)
            for (const auto& id : page.elements)
                if (!rooms_.count(id.str)) takeOver(id.str, [](bool) {});
    });
}

void Server::takeOver(const std::string& id, std::function<void(bool)> done) {
    if (rooms_.count(id)) return done(true);
    if (!takingOver_.insert(id).second) return done(false);
    // One round trip: the lease if nobody holds it, the record, whether its result was kept.
    redis_->batch(
        {{"SET", leaseKey(id), o_.name, "NX", "PX", std::to_string(o_.leaseMs)},
         {"HGETALL", roomKey(id)},
         {"EXISTS", resultKey(id)}},
        [this, id, done = std::move(done)](std::vector<RedisReply>& got) {
            takingOver_.erase(id);
            if (!got[0].string()) return done(false);
            const RedisReply& h = got[1];
            std::map<std::string, std::string> f;
            for (std::size_t i = 0; i + 1 < h.elements.size(); i += 2)
                f[h.elements[i].str] = h.elements[i + 1].str;
            auto r = std::make_shared<Room>(io_);
            r->id = id;
            std::string why;
            const auto match = Match::deserialize(f["match"], &why);
            const json seats = json::parse(f["seats"], nullptr, false);
            if (!match || !seats.is_array() || seats.size() < 2 || seats.size() > kMaxSeats) {
                // Nothing sound to play on: forget the room.
                std::fprintf(stderr, "serve: room %s cannot be taken over (%s)\n", id.c_str(),
                             why.empty() ? "seats" : why.c_str());
                redis_->post({"SREM", roomsKey(id), id});
                redis_->post({"DEL", roomKey(id), leaseKey(id)});
                return done(false);
            }
            r->match = *match;
            r->size = static_cast<int>(seats.size());
            r->rev = std::atoll(f["rev"].c_str());
            r->started = f["state"] == "play";
            r->isPrivate = f["private"] == "1";
            r->code = f["code"];
            for (std::size_t i = 0; i < seats.size(); ++i) {
                const json& j = seats[i];
                Seat& st = r->seats[i];
                const std::string kind = j.value("kind", "empty");
                st.kind = kind == "person"     ? Seat::Kind::Person
                          : kind == "computer" ? Seat::Kind::Computer
                                               : Seat::Kind::Empty;
                st.player = j.value("player", "");
                st.name = j.value("name", "");
                st.left = j.value("left", false);
                st.outRound = j.value("out", -1);
            }
            rooms_[id] = r;
            if (r->started && (r->match.matchOver() || r->match.phase() == Match::Phase::NoCards)) {
                // Its owner died while ending it: end it here, unless the result was already kept.
                if (got[2].integer == 1) {
                    dropRoom(id);
                    return done(false);
                }
                finish(*r);
                return done(true);
            }
            if (r->started) {
                r->turnDeadline = Clock::now() + std::chrono::milliseconds(o_.turnMs);
                schedule(*r);
            }
            done(true);
        });
}

void Server::formQueues() {
    if (formInFlight_) {
        formAgain_ = true;
        return;
    }
    formInFlight_ = true;
    std::vector<std::vector<std::string>> forms;
    for (int n = 2; n <= kMaxSeats; ++n)
        forms.push_back({"EVALSHA", formSha_, "1", queueKey(n), std::to_string(n),
                         std::to_string(wallMs()), std::to_string(o_.quickWaitMs)});
    redis_->batch(forms, [this](std::vector<RedisReply>& all) {
        formInFlight_ = false;
        for (int n = 2; n <= kMaxSeats; ++n) {
            for (const auto& popped : all[static_cast<std::size_t>(n - 2)].elements) {
                // player, server
                std::vector<std::pair<std::string, std::string>> entries;
                std::vector<std::string> taken;  // the entries as they were queued
                std::set<std::string> seen;
                for (const auto& e : popped.elements) {
                    const auto bar = e.str.find('|');
                    const auto bar2 = e.str.find('|', bar + 1);
                    if (bar == std::string::npos || bar2 == std::string::npos) continue;
                    std::string player = e.str.substr(0, bar);
                    if (!seen.insert(player).second) continue;
                    entries.emplace_back(std::move(player), e.str.substr(bar + 1, bar2 - bar - 1));
                    taken.push_back(std::to_string(n) + "|" + e.str);
                }
                if (entries.empty()) continue;
                std::vector<std::vector<std::string>> names;
                for (const auto& [player, server] : entries)
                    names.push_back({"HGET", playerKey(player), "name"});
                redis_->batch(names, [this, n, entries, taken](std::vector<RedisReply>& got) {
                    auto r = newRoom(n, false);
                    for (std::size_t seat = 0; seat < entries.size(); ++seat)
                        seatPerson(*r, static_cast<int>(seat), entries[seat].first,
                                   got[seat].string().value_or("?"));
                    auto ev = std::make_shared<Events>(deal(*r));
                    // Nobody hears of the table before Redis holds all of it.
                    commitNewRoom(r, {}, [this, r, entries, ev, taken](bool committed) {
                        if (!committed) return;  // its players' checks put them back in the queue
                        // Only now is a player's queue entry forgotten: until the table is
                        // kept, a quick match asked again meanwhile (from another connection)
                        // waits for this table instead of queueing the player a second time.
                        for (std::size_t i = 0; i < entries.size(); ++i)
                            redis_->post({"EVAL", kDeleteIfScript, "1",
                                          "vk:queued:" + entries[i].first, taken[i]});
                        for (std::size_t seat = 0; seat < entries.size(); ++seat) {
                            const auto& [player, server] = entries[seat];
                            if (server == o_.name) {
                                if (auto s = sessionOf(player); s && s->room.empty()) {
                                    s->queuedSeats = 0;
                                    bindSeat(*s, *r, static_cast<int>(seat));
                                    s->send(roomMessage(*r, static_cast<int>(seat)));
                                }
                                continue;
                            }
                            json m{{"k", "matched"},
                                   {"player", player},
                                   {"room", r->id},
                                   {"url", o_.publicUrl}};
                            redis_->post({"PUBLISH", channelOf(server), m.dump()});
                        }
                        r->turnDeadline = Clock::now() + std::chrono::milliseconds(o_.turnMs);
                        sendStates(*r, *ev, nullptr, -1);
                        for (auto& [w, frame] : r->outbox)
                            if (auto s = w.lock()) s->send(frame);
                        r->outbox.clear();
                        schedule(*r);
                    });
                });
            }
        }
        if (formAgain_) {
            formAgain_ = false;
            formSoon();
        }
    });
}

void Server::formSoon() {
    if (formPosted_) return;
    formPosted_ = true;
    asio::post(io_, [this] {
        formPosted_ = false;
        if (stopping_) return;
        formQueues();
    });
}

// A server that took waiting players off a queue may die before it seats them or tells their
// servers. Once a second, every waiting player of this server whose entry is gone is sent to its
// seat if it has one, or put back in the queue after two such checks.
void Server::checkQueued() {
    if (checkInFlight_) return;
    std::vector<std::shared_ptr<Session>> waiting;
    std::vector<std::vector<std::string>> asks;
    std::set<const Session*> seen;
    std::erase_if(queued_, [&](const std::weak_ptr<Session>& w) {
        auto s = w.lock();
        return !s || !s->open() || s->queuedSeats == 0 || !s->room.empty() ||
               !seen.insert(s.get()).second;
    });
    for (auto& w : queued_)
        if (auto s = w.lock()) {
            waiting.push_back(s);
            // Its entry is still waiting in the queue (nil once a server has taken it).
            asks.push_back({"LPOS", queueKey(s->queuedSeats), s->queueEntry});
            asks.push_back({"GET", seatKey(s->player)});
        }
    if (waiting.empty()) return;
    checkInFlight_ = true;
    redis_->batch(asks, [this, waiting](std::vector<RedisReply>& got) {
        checkInFlight_ = false;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Session& s = *waiting[i];
            // Seated or gone meanwhile.
            if (!s.open() || s.queuedSeats == 0 || !s.room.empty()) continue;
            const bool queued = got[2 * i].type == RedisReply::Type::Integer;
            const auto room = got[2 * i + 1].string();
            if (queued) {
                s.queueLostChecks = 0;
                continue;
            }
            if (room) {
                const int seats = s.queuedSeats;
                s.queuedSeats = 0;
                if (rooms_.count(*room)) {
                    s.queueLostChecks = 0;
                    onResume(s, *room);
                    continue;
                }
                redis_->command({"EXISTS", roomKey(*room)}, [this, room = *room, seats,
                                                             s = s.shared_from_this()](
                                                                const RedisReply& exists) {
                    if (!s->open() || !s->room.empty() || s->queuedSeats > 0) return;
                    if (exists.integer != 1) {
                        // On a cluster the seats are written just before their room: the
                        // table may be on its way. Asked again at the next check.
                        if (redis_->cluster() && ++s->queueLostChecks < 2) {
                            s->queuedSeats = seats;
                            return;
                        }
                        // The seat names a table nobody holds (its server died forming it):
                        // back to the queue.
                        s->queueLostChecks = 0;
                        forgetSeat(s->player, room);
                        return enqueue(*s, seats, std::to_string(seats) + "|" + s->queueEntry);
                    }
                    s->queueLostChecks = 0;
                    urlOfRoomOwner(room, [room, s](const std::string& url) {
                        s->send(json{{"t", "matched"}, {"room", room}, {"server", url}}.dump());
                    });
                });
                continue;
            }
            if (++s.queueLostChecks >= 2) {
                const int seats = s.queuedSeats;
                s.queueLostChecks = 0;
                // (Its entry's key may still be there: the forming server died holding it.)
                enqueue(s, seats, std::to_string(seats) + "|" + s.queueEntry);
            }
        }
    });
}

// One line of counters since the start, on standard error, for measurements.
void Server::printStats() {
    long pages = 0, residentPages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
        std::fclose(f);
    }
    // Players with a connection (an entry goes when its connection closes).
    const std::size_t sessions = players_.size();
    // The server's own part of a move's round trip since the last line: from the move to its
    // states sent (the write to Redis and its answer included).
    float p50 = 0, p99 = 0, worst = 0;
    if (!moveMicros_.empty()) {
        auto& v = moveMicros_;
        std::sort(v.begin(), v.end());
        p50 = v[v.size() / 2];
        p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
        worst = v.back();
        v.clear();
    }
    std::fprintf(stderr,
                 "{\"rooms\":%zu,\"sessions\":%zu,\"received\":%llu,\"sent\":%llu,\"moves\":%llu,"
                 "\"redis_commands\":%llu,\"rss_kb\":%ld,\"move_p50_us\":%.0f,"
                 "\"move_p99_us\":%.0f,\"move_max_us\":%.0f,\"redis_failures\":%llu,"
                 "\"redis_redirections\":%llu}\n",
                 rooms_.size(), sessions, static_cast<unsigned long long>(messages_),
                 static_cast<unsigned long long>(sent_), static_cast<unsigned long long>(moves_),
                 static_cast<unsigned long long>(redis_->commandsSent()),
                 residentPages * (sysconf(_SC_PAGESIZE) / 1024), p50, p99, worst,
                 static_cast<unsigned long long>(redis_->postFailures()),
                 static_cast<unsigned long long>(redis_->redirections()));
}

void Server::forgetClosedSessions() {
    std::erase_if(players_, [](const auto& p) { return p.second.expired(); });
    std::erase_if(playerBuckets_, [this](const auto& p) { return !players_.count(p.first); });
}

void Server::onChannel(const std::string& text) {
    const json m = json::parse(text, nullptr, false);
    if (!m.is_object()) return;
    const std::string kind = m.value("k", ""), player = m.value("player", "");
    auto s = sessionOf(player);
    if (!s) return;
    if (kind == "matched") {
        s->queuedSeats = 0;
        json out;
        out["t"] = "matched";
        out["room"] = m.value("room", "");
        out["server"] = m.value("url", "");
        s->send(out.dump());
    } else if (kind == "push") {
        // A message for the player from another server, forwarded as it is.
        s->send(m.value("frame", ""));
    }
}

void Server::notifyPlayer(const std::string& player, const json& message) {
    if (auto s = sessionOf(player)) {
        s->send(message.dump());
        return;
    }
    redis_->command({"GET", presenceKey(player)},
                    [this, player, frame = message.dump()](const RedisReply& where) {
                        if (auto s = sessionOf(player)) return s->send(frame);
                        if (!where.string() || *where.string() == o_.name) return;
                        // (A dead server's channel has no listener: the message is simply lost,
                        // as the player is.)
                        json m;
                        m["k"] = "push";
                        m["player"] = player;
                        m["frame"] = frame;
                        redis_->post({"PUBLISH", channelOf(*where.string()), m.dump()});
                    });
}

// ---- messages ---------------------------------------------------------------------------------

void Server::onFrame(Session& s, std::string_view text) {
    ++messages_;
    if (!s.bucket.take()) return s.fail("rate", "too many messages");
    if (s.hello) {
        auto it = playerBuckets_.find(s.player);
        if (it != playerBuckets_.end() && !it->second.take())
            return s.fail("rate", "too many messages");
    }
    const net::ReadResult r = net::readClientMessage(text);
    if (!r.message) return s.fail("bad-message", r.error);
    if (!s.hello && r.message->kind != ClientKind::Hello)
        return s.fail("hello-first", "the first message is a hello");
    handle(s, *r.message);
}

void Server::handle(Session& s, const ClientMessage& m) {
    switch (m.kind) {
        case ClientKind::Hello:
            return onHello(s, m);
        case ClientKind::Name:
            s.name = m.name;
            redis_->post({"HSET", playerKey(s.player), "name", m.name});
            return s.send(json{{"t", "name"}, {"name", m.name}}.dump());
        case ClientKind::Quick:
            return onQuick(s, m.seats);
        case ClientKind::Cancel:
            cancelQueue(s);
            return s.send(json{{"t", "cancelled"}}.dump());
        case ClientKind::Table:
            return onTable(s, m.seats);
        case ClientKind::Join:
            return onJoin(s, m.code);
        case ClientKind::Start:
            return onStart(s);
        case ClientKind::FriendCode:
            return onFriendCode(s);
        case ClientKind::AddFriend:
            return onAddFriend(s, m.code);
        case ClientKind::Friends:
            return onFriends(s);
        case ClientKind::Invite:
            return onInvite(s, m.player);
        case ClientKind::Invites:
            return onInvites(s);
        case ClientKind::Answer:
            return onAnswer(s, m.player, m.accept);
        case ClientKind::Resume:
            return onResume(s, m.room);
        case ClientKind::Move:
            return onMove(s, m);
        case ClientKind::View:
            return onView(s, m.seat);
        case ClientKind::Chat:
            return onChat(s, m.emoji);
        case ClientKind::Leave:
            return onLeave(s);
        case ClientKind::Board:
            return onBoard(s);
        case ClientKind::Ping: {
            json j{{"t", "pong"}};
            if (m.seq >= 0) j["seq"] = m.seq;
            return s.send(j.dump());
        }
    }
}

void Server::onHello(Session& s, const ClientMessage& m) {
    if (s.hello) return s.send(net::errorMessage("bad-message", "hello twice"));
    if (m.version != net::kProtocolVersion)
        return s.fail("version",
                      "this server speaks version " + std::to_string(net::kProtocolVersion));
    const std::string key = playerKey(m.player);
    // One round trip: what is known of the player, and a seat it may have.
    redis_->batch(
        {{"HMGET", key, "th", "name", "rating"}, {"GET", seatKey(m.player)}},
        [this, s = s.hold(), m, key](std::vector<RedisReply>& got) {
            if (!s->open()) return;
            const RedisReply& known = got[0];
            const auto seated = got[1].string();
            if (known.elements.size() != 3)
                return s->fail("busy", "the server cannot reach its store");
            const std::string digest = sha256Hex(m.token);
            auto welcome = [this, s, m](const std::string& name, double rating,
                                        const std::optional<std::string>& room) {
                if (!room || rooms_.count(*room)) return welcomed(*s, m, name, rating, room);
                // A seat whose table nobody holds and whose result is gone is forgotten: the
                // player is not sent to a table that does not exist.
                redis_->batch({{"EXISTS", roomKey(*room)}, {"EXISTS", resultKey(*room)}},
                              [this, s, m, name, rating, room](std::vector<RedisReply>& there) {
                                  if (there[0].integer == 1 || there[1].integer == 1)
                                      return welcomed(*s, m, name, rating, room);
                                  forgetSeat(m.player, *room);
                                  welcomed(*s, m, name, rating, std::nullopt);
                              });
            };
            std::string name = m.name;
            if (known.elements[0].isNil()) {
                // First use: the pair is registered; the token itself is never stored.
                if (name.empty()) name = "Player " + m.player.substr(0, 4);
                redis_->command({"HSETNX", key, "th", digest},
                                [this, s, key, name, seated, welcome](const RedisReply& created) {
                                    if (created.integer != 1)
                                        return s->fail("auth", "player id taken");
                                    redis_->post({"HSET", key, "name", name, "rating", "1500",
                                                  "played", "0", "won", "0"});
                                    welcome(name, 1500, seated);
                                });
                return;
            }
            if (known.elements[0].str != digest)
                return s->fail("auth", "wrong token for this player");
            if (!name.empty())
                redis_->post({"HSET", key, "name", name});
            else
                name = known.elements[1].string().value_or("Player");
            welcome(name, std::atof(known.elements[2].string().value_or("1500").c_str()), seated);
        });
}

void Server::welcomed(Session& s, const ClientMessage& m, const std::string& name, double rating,
                      const std::optional<std::string>& room) {
    if (!s.open()) return;
    // A newer connection of the same player replaces the old one.
    if (auto old = sessionOf(m.player); old && old.get() != &s) {
        old->room.clear();
        old->fail("replaced", "the player connected again");
    }
    s.hello = true;
    s.player = m.player;
    s.name = name;
    players_[m.player] = s.shared_from_this();
    playerBuckets_.try_emplace(m.player, 1.5 * o_.messagesPerSecond, 3.0 * o_.messagesPerSecond);
    redis_->post({"SET", presenceKey(s.player), o_.name, "EX", kPresenceSeconds});
    json w{{"t", "welcome"},
           {"v", net::kProtocolVersion},
           {"player", s.player},
           {"name", name},
           {"server", o_.name}};
    w["rating"] = rating;
    if (room) w["room"] = *room;
    s.send(w.dump());
}

void Server::onQuick(Session& s, int seats) {
    if (!s.room.empty()) return s.send(net::errorMessage("busy", "already at a table"));
    redis_->batch(
        {{"GET", seatKey(s.player)}, {"GET", "vk:queued:" + s.player}},
        [this, s = s.hold(), seats](std::vector<RedisReply>& got) {
            if (!s->open() || !s->room.empty()) return;
            const auto seated = got[0].string();
            const auto queued = got[1].string();
            // A player seated in a live match (its client may not know: it was seated as its
            // server died) goes back there instead of into another match.
            if (!seated) return enqueueUnlessTaken(*s, seats, queued);
            const std::string room = *seated;
            if (rooms_.count(room)) return onResume(*s, room);
            redis_->command({"EXISTS", roomKey(room)}, [this, s, seats, queued,
                                                        room](const RedisReply& exists) {
                if (!s->open() || !s->room.empty()) return;
                if (exists.integer != 1) {
                    forgetSeat(s->player, room);
                    return enqueueUnlessTaken(*s, seats, queued);
                }
                urlOfRoomOwner(room, [s, room](const std::string& url) {
                    s->send(json{{"t", "matched"}, {"room", room}, {"server", url}}.dump());
                });
            });
        });
}

void Server::enqueueUnlessTaken(Session& s, int seats, const std::optional<std::string>& queued) {
    const auto bar = queued ? queued->find('|') : std::string::npos;
    if (bar == std::string::npos) return enqueue(s, seats, queued);
    const int oldSeats = std::atoi(queued->substr(0, bar).c_str());
    const std::string entry = queued->substr(bar + 1);
    redis_->command({"LPOS", queueKey(oldSeats), entry}, [this, s = s.hold(), seats, queued,
                                                          oldSeats, entry](const RedisReply& at) {
        if (!s->open() || !s->room.empty()) return;
        if (at.type == RedisReply::Type::Integer || oldSeats < 2 || oldSeats > kMaxSeats)
            return enqueue(*s, seats, queued);
        // A server took the entry off the queue and is seating the player (or died doing it):
        // the player waits as if still queued, and the waiting check sends it to its table, or
        // queues it again if none comes.
        s->queuedSeats = oldSeats;
        s->queueEntry = entry;
        s->queueLostChecks = 0;
        queued_.push_back(s->shared_from_this());
        s->send(json{{"t", "queued"}, {"seats", oldSeats}, {"wait_ms", o_.quickWaitMs}}.dump());
    });
}

void Server::enqueue(Session& s, int seats, const std::optional<std::string>& oldEntry) {
    if (oldEntry) removeQueueEntry(s, *oldEntry);
    const std::string entry = s.player + "|" + o_.name + "|" + std::to_string(wallMs());
    redis_->post({"SET", "vk:queued:" + s.player, std::to_string(seats) + "|" + entry, "PX",
                  std::to_string(o_.quickWaitMs * 4 + 60000)});
    redis_->post({"RPUSH", queueKey(seats), entry});
    s.queuedSeats = seats;
    s.queueEntry = entry;
    queued_.push_back(s.shared_from_this());
    s.send(json{{"t", "queued"}, {"seats", seats}, {"wait_ms", o_.quickWaitMs}}.dump());
    formSoon();
}

// Takes the player's entry ("seats|entry") off its queue.
// Its key goes with it, but only if the entry was still queued: one already taken is a table
// being formed, which keeps the key until the table is kept.
void Server::removeQueueEntry(Session& s, const std::string& value) {
    const auto bar = value.find('|');
    redis_->command(
        {"LREM", queueKey(std::atoi(value.substr(0, bar).c_str())), "0", value.substr(bar + 1)},
        [this, key = "vk:queued:" + s.player, value](const RedisReply& removed) {
            if (removed.integer > 0) redis_->post({"EVAL", kDeleteIfScript, "1", key, value});
        });
}

void Server::cancelQueue(Session& s) {
    s.queuedSeats = 0;
    redis_->command({"GET", "vk:queued:" + s.player},
                    [this, s = s.shared_from_this()](const RedisReply& q) {
                        if (const auto v = q.string()) removeQueueEntry(*s, *v);
                    });
}

std::shared_ptr<Room> Server::newRoom(int size, bool isPrivate) {
    auto r = std::make_shared<Room>(io_);
    r->id = randomHex(16);
    r->size = size;
    r->isPrivate = isPrivate;
    r->match = Match(size);
    r->match.setOpenTable(true);
    return r;
}

void Server::transact(std::vector<std::vector<std::string>> commands,
                      std::function<void(bool)> done) {
    if (!redis_->cluster()) {
        redis_->transaction(commands, [done = std::move(done)](const RedisReply& exec) {
            const bool committed = exec.type == RedisReply::Type::Array;
            if (!committed) std::fputs("serve: Redis refused a transaction\n", stderr);
            done(committed);
        });
        return;
    }
    // A cluster has no transaction across slots: the commands go in their order, each run of
    // them in one slot as one transaction, the next once the previous is done. What must hold
    // together is in one slot (a room's record, lease and directory entry); the writers order
    // the rest so that a server dying between two steps leaves nothing a player is led astray by.
    std::vector<std::vector<std::vector<std::string>>> steps;
    int lastSlot = -1;
    for (auto& c : commands) {
        const int slot = keySlot(c.at(1));
        if (steps.empty() || slot != lastSlot) steps.emplace_back();
        steps.back().push_back(std::move(c));
        lastSlot = slot;
    }
    struct Run {
        std::vector<std::vector<std::vector<std::string>>> steps;
        std::size_t at = 0;
        std::function<void(bool)> done;
        std::function<void()> next;
    };
    auto run = std::make_shared<Run>();
    run->steps = std::move(steps);
    run->done = std::move(done);
    run->next = [this, w = std::weak_ptr<Run>(run)] {
        auto r = w.lock();
        if (!r) return;
        if (r->at == r->steps.size()) {
            auto finished = std::move(r->done);
            r->next = nullptr;  // (the cycle through the call-backs ends here)
            return finished(true);
        }
        auto& step = r->steps[r->at++];
        auto onDone = [r](bool ok) {
            if (!ok) {
                std::fputs("serve: Redis refused a write\n", stderr);
                auto finished = std::move(r->done);
                r->next = nullptr;
                return finished(false);
            }
            r->next();
        };
        if (step.size() == 1) {
            const std::vector<std::string_view> args(step[0].begin(), step[0].end());
            redis_->command(args, [onDone](const RedisReply& reply) { onDone(reply.ok()); });
        } else {
            redis_->transaction(step, [onDone](const RedisReply& exec) {
                onDone(exec.type == RedisReply::Type::Array);
            });
        }
    };
    run->next();
}

void Server::commitNewRoom(const std::shared_ptr<Room>& r,
                           std::vector<std::vector<std::string>> extra,
                           std::function<void(bool)> done) {
    // (In this order on a cluster: the players' seats first, then the room as one transaction of
    // its slot. A server dying in between leaves seats of a room that does not exist, and
    // their players go back to the queue.)
    std::vector<std::vector<std::string>> writes;
    for (int i = 0; i < r->size; ++i) {
        const Seat& st = r->seats[static_cast<std::size_t>(i)];
        if (st.kind == Seat::Kind::Person)
            writes.push_back({"SET", seatKey(st.player), r->id, "EX", "86400"});
    }
    writes.push_back({"SET", leaseKey(r->id), o_.name, "PX", std::to_string(o_.leaseMs)});
    writes.push_back({"SADD", roomsKey(r->id), r->id});
    writes.push_back(saveWholeCommand(*r));
    for (auto& c : extra) writes.push_back(std::move(c));
    transact(std::move(writes), [this, r, done = std::move(done)](bool committed) {
        if (committed && !stopping_) rooms_[r->id] = r;
        done(committed && !stopping_);
    });
}

void Server::seatPerson(Room& r, int seat, const std::string& player, const std::string& name) {
    Seat& st = r.seats[static_cast<std::size_t>(seat)];
    st.kind = Seat::Kind::Person;
    st.player = player;
    st.name = name;
    st.left = false;
}

void Server::forgetSeat(const std::string& player, const std::string& room) {
    redis_->post({"EVAL",
                  "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end",
                  "1", seatKey(player), room});
}

void Server::bindSeat(Session& s, Room& r, int seat) {
    s.room = r.id;
    s.seat = seat;
    r.seats[static_cast<std::size_t>(seat)].session = s.shared_from_this();
}

void Server::attach(Session& s, Room& r, int seat) {
    bindSeat(s, r, seat);
    s.send(roomMessage(r, seat));
    if (r.started) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(r.turnDeadline - Clock::now());
        s.send(net::stateMessage(r.id, r.match, seat, Events{}, -1,
                                 std::max<std::int64_t>(0, left.count())));
    }
}

std::string Server::roomMessage(const Room& r, int seat) const {
    json j{
        {"t", "room"}, {"room", r.id}, {"seat", seat}, {"seats", r.size}, {"started", r.started}};
    json names = json::array(), kinds = json::array();
    for (int i = 0; i < r.size; ++i) {
        const Seat& st = r.seats[static_cast<std::size_t>(i)];
        names.push_back(st.name);
        kinds.push_back(st.kind == Seat::Kind::Person && !st.left ? "person"
                        : st.kind == Seat::Kind::Empty            ? "empty"
                                                                  : "computer");
    }
    j["names"] = std::move(names);
    j["kinds"] = std::move(kinds);
    if (!r.code.empty()) j["code"] = r.code;
    return j.dump();
}

void Server::onTable(Session& s, int seats) {
    if (!s.room.empty()) return s.send(net::errorMessage("busy", "already at a table"));
    cancelQueue(s);
    auto r = newRoom(seats, true);
    r->code = randomCode(net::kTableCodeLength);
    seatPerson(*r, 0, s.player, s.name);
    s.room = r->id;  // no second table meanwhile
    commitNewRoom(
        r, {{"SET", "vk:code:" + r->code, r->id, "EX", std::to_string(kCodeSeconds)}},
        [this, r, s = s.hold()](bool committed) {
            if (!committed) {
                s->room.clear();
                return s->send(net::errorMessage("busy", "the server cannot reach its store"));
            }
            if (s->open() && s->room == r->id) attach(*s, *r, 0);
        });
}

void Server::sendTable(Room& r) {
    for (int i = 0; i < r.size; ++i)
        if (auto ss = r.seats[static_cast<std::size_t>(i)].session.lock())
            ss->send(roomMessage(r, i));
}

void Server::onJoin(Session& s, const std::string& code) {
    if (!s.room.empty()) return s.send(net::errorMessage("busy", "already at a table"));
    redis_->command({"GET", "vk:code:" + code}, [this, s = s.hold()](const RedisReply& id) {
        if (!s->open()) return;
        if (!id.string()) return s->send(net::errorMessage("not-found", "no table with this code"));
        joinRoom(*s, *id.string());
    });
}

void Server::joinRoom(Session& s, const std::string& id) {
    if (!s.room.empty()) return s.send(net::errorMessage("busy", "already at a table"));
    auto it = rooms_.find(id);
    if (it == rooms_.end()) return redirectTo(s, id);
    Room& r = *it->second;
    if (r.started) return s.send(net::errorMessage("full", "the table has started"));
    int seat = -1;
    for (int i = 0; i < r.size && seat < 0; ++i)
        if (r.seats[static_cast<std::size_t>(i)].player == s.player) seat = i;
    for (int i = 0; i < r.size && seat < 0; ++i)
        if (r.seats[static_cast<std::size_t>(i)].kind == Seat::Kind::Empty) seat = i;
    if (seat < 0) return s.send(net::errorMessage("full", "the table is full"));
    cancelQueue(s);
    seatPerson(r, seat, s.player, s.name);
    bindSeat(s, r, seat);
    // The seat's key and the table's record together; the table hears of it once both are kept.
    transact({{"SET", seatKey(s.player), r.id, "EX", "86400"}, saveWholeCommand(r)},
             [this, keep = r.shared_from_this()](bool) {
                 if (keep->finished || keep->started) return;
                 sendTable(*keep);
                 bool full = true;
                 for (int i = 0; i < keep->size; ++i)
                     full =
                         full && keep->seats[static_cast<std::size_t>(i)].kind != Seat::Kind::Empty;
                 if (full) begin(*keep);
             });
}

void Server::onStart(Session& s) {
    Room* r = roomOf(s);
    if (!r || !r->isPrivate || r->started)
        return s.send(net::errorMessage("no-room", "no table to start"));
    if (s.seat != 0) return s.send(net::errorMessage("not-host", "only the host starts the table"));
    begin(*r);
}

Events Server::deal(Room& r) {
    // Empty seats go to the expert computer, under names no person may take.
    const auto names = defaultComputerNames();
    for (int i = 0; i < r.size; ++i) {
        Seat& st = r.seats[static_cast<std::size_t>(i)];
        if (st.kind != Seat::Kind::Empty) continue;
        st.kind = Seat::Kind::Computer;
        st.name = std::string(names[random_.below(names.size())]);
    }
    r.started = true;
    const Events ev = r.match.startAndDeal();
    for (int i = 0; i < r.size; ++i)
        if (r.seats[static_cast<std::size_t>(i)].kind == Seat::Kind::Computer && !r.memory)
            r.memory = std::make_unique<TableMemory>();
    if (r.memory) r.memory->observe(ev);
    ++r.rev;
    return ev;
}

// A table of this server (a private one) starts.
void Server::begin(Room& r) {
    const Events ev = deal(r);
    if (!r.code.empty()) redis_->post({"DEL", "vk:code:" + r.code});
    saveWhole(r);
    // The table and its first states go out after the flush's write, once Redis holds the deal.
    for (int i = 0; i < r.size; ++i)
        if (auto s = r.seats[static_cast<std::size_t>(i)].session.lock(); s && s->room == r.id)
            queueFrame(r, s, roomMessage(r, i));
    r.turnDeadline = Clock::now() + std::chrono::milliseconds(o_.turnMs);
    sendStates(r, ev, nullptr, -1);
    markDirty(r);
    schedule(r);
}

std::vector<std::string> Server::saveWholeCommand(const Room& r) const {
    return {"HSET",    roomKey(r.id),
            "match",   r.match.serialize(),
            "rev",     std::to_string(r.rev),
            "seats",   seatsJson(r).dump(),
            "state",   r.started ? "play" : "lobby",
            "private", r.isPrivate ? "1" : "0",
            "code",    r.code,
            "owner",   o_.name};
}

void Server::saveWhole(Room& r) {
    const auto args = saveWholeCommand(r);
    redis_->post(std::vector<std::string_view>(args.begin(), args.end()));
}

void Server::markDirty(Room& r) {
    if (!r.dirty) {
        r.dirty = true;
        dirty_.push_back(r.shared_from_this());
    }
    if (!flushPosted_) {
        flushPosted_ = true;
        asio::post(io_, [this] { flush(); });
    }
}

// Every room moved since the last flush is written in one pipeline, and its players are told
// once Redis has answered the last of those writes (replies come in order): nobody sees a move
// that Redis does not hold. The loop goes on meanwhile.
void Server::flush() {
    flushPosted_ = false;
    auto rooms = std::move(dirty_);
    dirty_.clear();
    auto frames = std::make_shared<
        std::vector<std::pair<std::weak_ptr<Session>, std::shared_ptr<const std::string>>>>();
    const Room* last = nullptr;
    std::vector<Clock::time_point> moved;
    for (auto& r : rooms) {
        r->dirty = false;
        for (auto& f : r->outbox) frames->push_back(std::move(f));
        r->outbox.clear();
        if (!r->finished) last = r.get();
        if (o_.statsMs > 0 && r->movedAt != Clock::time_point{}) moved.push_back(r->movedAt);
        r->movedAt = {};
    }
    auto tell = [this, frames, moved = std::move(moved)](const RedisReply&) {
        for (auto& [w, frame] : *frames)
            if (auto s = w.lock()) s->send(frame);
        const auto now = Clock::now();
        for (const auto& at : moved)
            moveMicros_.push_back(std::chrono::duration<float, std::micro>(now - at).count());
    };
    if (!last) return redis_->commandAfterAll({"PING"}, std::move(tell));
    for (auto& r : rooms) {
        if (r->finished) continue;
        const std::string key = roomKey(r->id), text = r->match.serialize(),
                          rev = std::to_string(r->rev);
        const std::vector<std::string_view> args{"HSET", key, "match", text, "rev", rev};
        if (r.get() == last)
            redis_->commandAfterAll(args, tell);
        else
            redis_->post(args);
    }
}

void Server::queueFrame(Room& r, const std::shared_ptr<Session>& s, std::string frame) {
    r.outbox.emplace_back(s, std::make_shared<const std::string>(std::move(frame)));
}

void Server::sendStates(Room& r, const Events& ev, Session* mover, std::int64_t seq) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(r.turnDeadline - Clock::now());
    const net::StateFrames frames(r.id, r.match, ev, std::max<std::int64_t>(0, left.count()));
    for (int i = 0; i < r.size; ++i) {
        auto s = r.seats[static_cast<std::size_t>(i)].session.lock();
        if (!s || s->room != r.id) continue;
        queueFrame(r, s, frames.forSeat(i, s.get() == mover ? seq : -1));
    }
}

void Server::onMove(Session& s, const ClientMessage& m) {
    Room* r = roomOf(s);
    if (!r || !r->started) return s.send(net::errorMessage("no-room", "not at a table", m.seq));
    const auto phase = r->match.phase();
    if ((phase != Match::Phase::Turn && phase != Match::Phase::NamingSuit) ||
        r->match.current() != s.seat)
        return s.send(net::errorMessage("not-your-turn", "another seat is on turn", m.seq));
    if (!r->match.isLegalMove(m.move))
        return s.send(net::errorMessage("illegal", "not a legal move now", m.seq));
    apply(*r, m.move, &s, m.seq);
}

void Server::apply(Room& r, const Move& move, Session* from, std::int64_t seq) {
    const Events ev = r.match.apply(move);
    if (ev.empty()) return;
    if (r.memory) r.memory->observe(ev);
    ++r.rev;
    ++moves_;
    for (const MatchEvent& e : ev)
        if (e.kind == MatchEvent::Kind::RoundEnded)
            for (int i = 0; i < r.size; ++i)
                if (e.score.lost(i))
                    r.seats[static_cast<std::size_t>(i)].outRound = r.match.rounds();
    r.movedAt = Clock::now();
    r.turnDeadline = r.movedAt + std::chrono::milliseconds(o_.turnMs);
    if (r.match.matchOver() || r.match.phase() == Match::Phase::NoCards) {
        sendStates(r, ev, from, seq);
        markDirty(r);
        finish(r);
        return;
    }
    sendStates(r, ev, from, seq);
    markDirty(r);
    schedule(r);
}

void Server::schedule(Room& r) {
    r.timer.cancel();
    int ms = 0;
    const auto phase = r.match.phase();
    if (phase == Match::Phase::RoundOver) {
        ms = o_.roundPauseMs;
    } else if (phase == Match::Phase::Turn || phase == Match::Phase::NamingSuit) {
        const Seat& st = r.seats[static_cast<std::size_t>(r.match.current())];
        if (st.kind == Seat::Kind::Person && !st.left) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.turnDeadline -
                                                                                    Clock::now());
            ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        } else {
            ms = o_.computerDelayMs;
        }
    } else {
        return;
    }
    r.timer.expires_after(std::chrono::milliseconds(ms));
    r.timer.async_wait(
        [this, w = std::weak_ptr<Room>(r.shared_from_this())](const boost::system::error_code& ec) {
            auto room = w.lock();
            if (ec || !room || room->finished || stopping_) return;
            computerMove(*room);
        });
}

void Server::computerMove(Room& r) {
    if (r.match.phase() == Match::Phase::RoundOver) return apply(r, Move::nextRound(), nullptr, -1);
    ExpertOptions eo;
    eo.samples = o_.expertSamples;
    if (!r.memory) r.memory = std::make_unique<TableMemory>();
    for (int i = 0; i < r.size; ++i)
        r.memory->setRule(i, r.seats[static_cast<std::size_t>(i)].kind == Seat::Kind::Computer
                                 ? seatRuleOf(CpuStyle::Expert)
                                 : SeatRule::Open);
    const Move m = expertMove(r.match, random_.next(), eo, r.memory.get());
    apply(r, m, nullptr, -1);
}

void Server::finish(Room& r) {
    r.finished = true;
    r.timer.cancel();
    std::vector<std::vector<std::string>> asks;
    for (int i = 0; i < r.size; ++i) {
        const Seat& st = r.seats[static_cast<std::size_t>(i)];
        if (st.kind == Seat::Kind::Person) asks.push_back({"HGET", playerKey(st.player), "rating"});
    }
    redis_->batch(asks, [this, keep = r.shared_from_this()](std::vector<RedisReply>& got) {
        std::vector<double> current;
        std::size_t k = 0;
        for (int i = 0; i < keep->size; ++i) {
            const bool person = keep->seats[static_cast<std::size_t>(i)].kind == Seat::Kind::Person;
            current.push_back(person ? std::atof(got[k++].string().value_or("1500").c_str())
                                     : 1500);
        }
        finishRated(keep, current);
    });
}

void Server::finishRated(const std::shared_ptr<Room>& keep, const std::vector<double>& current) {
    Room& r = *keep;
    // Places: seats still in first, then by the round they left in, later first; leavers last.
    std::vector<RatedSeat> rated;
    std::vector<int> places;
    for (int i = 0; i < r.size; ++i) {
        const Seat& st = r.seats[static_cast<std::size_t>(i)];
        int place = r.match.isActive(i) ? 0 : 1000 - st.outRound;
        if (st.kind == Seat::Kind::Person && st.left) place = 1 << 20;
        places.push_back(place);
        RatedSeat rs;
        rs.place = place;
        rs.computer = st.kind != Seat::Kind::Person;
        if (!rs.computer) rs.rating = current[static_cast<std::size_t>(i)];
        rated.push_back(rs);
    }
    const auto ratings = updatedRatings(rated);
    const int best = *std::min_element(places.begin(), places.end());
    json over{{"t", "over"}, {"room", r.id}};
    json placesJson = json::array(), ratingsJson = json::array();
    for (int i = 0; i < r.size; ++i) {
        int rank = 1;
        for (int p : places) rank += p < places[static_cast<std::size_t>(i)] ? 1 : 0;
        placesJson.push_back(rank);
        ratingsJson.push_back(static_cast<int>(std::lround(ratings[static_cast<std::size_t>(i)])));
        const Seat& st = r.seats[static_cast<std::size_t>(i)];
        if (st.kind != Seat::Kind::Person) continue;
        const std::string rating = std::to_string(ratings[static_cast<std::size_t>(i)]);
        redis_->post({"HSET", playerKey(st.player), "rating", rating});
        redis_->post({"HINCRBY", playerKey(st.player), "played", "1"});
        redis_->post({"HINCRBY", playerKey(st.player), "won",
                      places[static_cast<std::size_t>(i)] == best ? "1" : "0"});
        redis_->post({"ZADD", kBoardKey, rating, st.player});
        redis_->post({"DEL", seatKey(st.player)});
    }
    over["places"] = std::move(placesJson);
    over["ratings"] = std::move(ratingsJson);
    auto frames = std::make_shared<
        std::vector<std::pair<std::weak_ptr<Session>, std::shared_ptr<const std::string>>>>(
        std::move(r.outbox));
    r.outbox.clear();
    const auto frame = std::make_shared<const std::string>(over.dump());
    // Kept a while for players who were away at the end (or whose server died just then).
    redis_->post({"SET", resultKey(r.id), *frame, "EX", "600"});
    for (int i = 0; i < r.size; ++i) {
        Seat& st = r.seats[static_cast<std::size_t>(i)];
        if (auto s = st.session.lock(); s && s->room == r.id) {
            frames->emplace_back(s, frame);
            s->room.clear();
            s->seat = -1;
        }
    }
    redis_->post({"DEL", roomKey(r.id), leaseKey(r.id)});
    // The players hear the result once Redis holds it.
    redis_->commandAfterAll(
        {"SREM", roomsKey(r.id), r.id}, [this, keep, frames](const RedisReply&) {
            for (auto& [w, f] : *frames)
                if (auto s = w.lock()) s->send(f);
            if (auto it = rooms_.find(keep->id); it != rooms_.end() && it->second == keep)
                rooms_.erase(it);
        });
}

void Server::dropRoom(const std::string& id) {
    auto it = rooms_.find(id);
    if (it == rooms_.end()) return;
    auto r = it->second;
    r->finished = true;
    r->timer.cancel();
    for (auto& st : r->seats) {
        if (st.kind == Seat::Kind::Person) redis_->post({"DEL", seatKey(st.player)});
        if (auto s = st.session.lock(); s && s->room == id) {
            s->room.clear();
            s->seat = -1;
            s->send(json{{"t", "closed"}, {"room", id}}.dump());
        }
    }
    if (!r->code.empty()) redis_->post({"DEL", "vk:code:" + r->code});
    redis_->post({"DEL", roomKey(id), leaseKey(id)});
    redis_->post({"SREM", roomsKey(id), id});
    rooms_.erase(it);
}

void Server::urlOfRoomOwner(const std::string& roomId,
                            std::function<void(const std::string&)> done) {
    redis_->command(
        {"GET", leaseKey(roomId)}, [this, done = std::move(done)](const RedisReply& owner) {
            if (!owner.string()) return done("");
            redis_->command({"GET", serverKey(*owner.string())},
                            [done](const RedisReply& url) { done(url.string().value_or("")); });
        });
}

void Server::redirectTo(Session& s, const std::string& roomId) {
    urlOfRoomOwner(roomId, [this, s = s.hold(), roomId](const std::string& url) {
        if (!s->open()) return;
        if (url.empty() || url == o_.publicUrl) {
            // The owner is gone and its lease has not run out yet (or was never renewed).
            return takeOver(roomId, [this, s, roomId](bool taken) {
                if (!s->open()) return;
                if (taken) return onResume(*s, roomId);
                s->send(json{
                    {"t", "error"},
                    {"code", "retry"},
                    {"why", "the table is moving"},
                    {"retry_ms",
                     250}}.dump());
            });
        }
        s->send(json{{"t", "redirect"}, {"server", url}, {"room", roomId}}.dump());
    });
}

void Server::onResume(Session& s, const std::string& roomId) {
    auto it = rooms_.find(roomId);
    if (it == rooms_.end()) {
        redis_->batch({{"EXISTS", roomKey(roomId)}, {"GET", resultKey(roomId)}},
                      [this, s = s.hold(), roomId](std::vector<RedisReply>& got) {
                          if (!s->open()) return;
                          if (rooms_.count(roomId)) return onResume(*s, roomId);
                          if (got[0].integer == 1) return redirectTo(*s, roomId);
                          if (const auto result = got[1].string()) {
                              redis_->post({"DEL", seatKey(s->player)});
                              return s->send(*result);
                          }
                          forgetSeat(s->player, roomId);
                          s->send(net::errorMessage("no-room", "the match is over"));
                      });
        return;
    }
    Room& r = *it->second;
    for (int i = 0; i < r.size; ++i) {
        Seat& st = r.seats[static_cast<std::size_t>(i)];
        if (st.kind == Seat::Kind::Person && st.player == s.player && !st.left) {
            cancelQueue(s);
            return attach(s, r, i);
        }
    }
    s.send(net::errorMessage("not-your-seat", "no seat of yours at this table"));
}

void Server::onView(Session& s, int seat) {
    Room* r = roomOf(s);
    if (!r || !r->started) return s.send(net::errorMessage("no-room", "not at a table"));
    // Only one's own seat: no message shows another hand.
    if (seat >= 0 && seat != s.seat)
        return s.send(net::errorMessage("not-your-seat", "a seat sees only its own hand"));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(r->turnDeadline - Clock::now());
    s.send(net::stateMessage(r->id, r->match, s.seat, Events{}, -1,
                             std::max<std::int64_t>(0, left.count())));
}

void Server::onChat(Session& s, int emoji) {
    Room* r = roomOf(s);
    if (!r) return s.send(net::errorMessage("no-room", "not at a table"));
    if (!s.chatBucket.take()) return s.send(net::errorMessage("rate", "one face a second"));
    const auto frame = std::make_shared<const std::string>(
        json{{"t", "chat"}, {"seat", s.seat}, {"emoji", emoji}}.dump());
    for (auto& st : r->seats)
        if (auto o = st.session.lock(); o && o->room == r->id) o->send(frame);
}

void Server::onLeave(Session& s) {
    Room* r = roomOf(s);
    if (!r) {
        cancelQueue(s);
        return s.send(json{{"t", "left"}}.dump());
    }
    const std::string id = r->id;
    if (!r->started) {
        if (s.seat == 0) {
            dropRoom(id);
        } else {
            r->seats[static_cast<std::size_t>(s.seat)] = Seat{};
            redis_->post({"DEL", seatKey(s.player)});
            saveWhole(*r);
            s.room.clear();
            s.seat = -1;
            sendTable(*r);
        }
        return s.send(json{{"t", "left"}}.dump());
    }
    Seat& st = r->seats[static_cast<std::size_t>(s.seat)];
    st.left = true;
    st.session.reset();
    redis_->post({"DEL", seatKey(s.player)});
    s.room.clear();
    s.seat = -1;
    s.send(json{{"t", "left"}}.dump());
    bool anyone = false;
    for (int i = 0; i < r->size; ++i) {
        const Seat& o = r->seats[static_cast<std::size_t>(i)];
        anyone = anyone || (o.kind == Seat::Kind::Person && !o.left && r->match.isActive(i));
    }
    if (!anyone) {
        // Nobody is left to play with: the match ends here, the leavers last.
        finish(*r);
        return;
    }
    saveWhole(*r);
    sendTable(*r);
    schedule(*r);
}

void Server::onFriendCode(Session& s) {
    const std::string key = playerKey(s.player);
    redis_->command({"HGET", key, "fcode"}, [this, s = s.hold(), key](const RedisReply& have) {
        auto fresh = [this, s, key] {
            const std::string code = randomCode(net::kFriendCodeLength);
            redis_->post(
                {"SET", "vk:fcode:" + code, s->player, "EX", std::to_string(kFriendCodeSeconds)});
            redis_->post({"HSET", key, "fcode", code});
            s->send(json{{"t", "friendcode"}, {"code", code}, {"expires_s", kFriendCodeSeconds}}
                        .dump());
        };
        const auto code = have.string();
        if (!code) return fresh();
        redis_->command({"TTL", "vk:fcode:" + *code}, [s, code = *code,
                                                       fresh](const RedisReply& ttl) {
            if (ttl.integer <= 60) return fresh();
            s->send(json{{"t", "friendcode"}, {"code", code}, {"expires_s", ttl.integer}}.dump());
        });
    });
}

void Server::onAddFriend(Session& s, const std::string& code) {
    redis_->command({"GET", "vk:fcode:" + code}, [this, s = s.hold()](const RedisReply& other) {
        if (!other.string())
            return s->send(net::errorMessage("not-found", "no player with this code"));
        if (*other.string() == s->player)
            return s->send(net::errorMessage("not-found", "that is your own code"));
        redis_->post({"SADD", "vk:friends:" + s->player, *other.string()});
        redis_->post({"SADD", "vk:friends:" + *other.string(), s->player});
        onFriends(*s);
    });
}

void Server::onFriends(Session& s) {
    redis_->command(
        {"SMEMBERS", "vk:friends:" + s.player}, [this, s = s.hold()](const RedisReply& ids) {
            std::vector<std::vector<std::string>> asks;
            for (const auto& id : ids.elements) {
                asks.push_back({"HGET", playerKey(id.str), "name"});
                asks.push_back({"GET", presenceKey(id.str)});
            }
            redis_->batch(asks, [this, s, ids](std::vector<RedisReply>& got) {
                // On line: its server is alive.
                std::vector<std::vector<std::string>> alive;
                for (std::size_t i = 0; i < ids.elements.size(); ++i)
                    if (const auto server = got[2 * i + 1].string())
                        alive.push_back({"EXISTS", serverKey(*server)});
                redis_->batch(alive, [s, ids, got](std::vector<RedisReply>& on) {
                    json list = json::array();
                    std::size_t k = 0;
                    for (std::size_t i = 0; i < ids.elements.size(); ++i) {
                        const bool hasServer = got[2 * i + 1].string().has_value();
                        const bool online = hasServer && on[k++].integer == 1;
                        list.push_back({{"player", ids.elements[i].str},
                                        {"name", got[2 * i].string().value_or("?")},
                                        {"online", online}});
                    }
                    s->send(json{{"t", "friends"}, {"friends", std::move(list)}}.dump());
                });
            });
        });
}

void Server::onInvite(Session& s, const std::string& friendId) {
    redis_->command(
        {"SISMEMBER", "vk:friends:" + s.player, friendId},
        [this, s = s.hold(), friendId](const RedisReply& isFriend) {
            if (isFriend.integer != 1)
                return s->send(net::errorMessage("not-friend", "invite friends only"));
            Room* r = roomOf(*s);
            if (!r || !r->isPrivate || r->started || r->code.empty())
                return s->send(net::errorMessage("no-room", "open a table first"));
            redis_->post({"HSET", "vk:invites:" + friendId, s->player, r->code});
            redis_->post({"EXPIRE", "vk:invites:" + friendId, std::to_string(kInviteSeconds)});
            notifyPlayer(
                friendId,
                {{"t", "invited"}, {"from", s->player}, {"name", s->name}, {"code", r->code}});
            s->send(json{{"t", "invite"}, {"player", friendId}}.dump());
        });
}

void Server::onInvites(Session& s) {
    redis_->command({"HGETALL", "vk:invites:" + s.player}, [this,
                                                            s = s.hold()](const RedisReply& all) {
        std::vector<std::vector<std::string>> asks;
        for (std::size_t i = 0; i + 1 < all.elements.size(); i += 2) {
            asks.push_back({"EXISTS", "vk:code:" + all.elements[i + 1].str});
            asks.push_back({"HGET", playerKey(all.elements[i].str), "name"});
        }
        redis_->batch(asks, [this, s, all](std::vector<RedisReply>& got) {
            json list = json::array();
            for (std::size_t i = 0; i + 1 < all.elements.size(); i += 2) {
                const std::string& from = all.elements[i].str;
                const std::string& code = all.elements[i + 1].str;
                if (got[i].integer != 1) {
                    redis_->post({"HDEL", "vk:invites:" + s->player, from});
                    continue;
                }
                list.push_back(
                    {{"from", from}, {"name", got[i + 1].string().value_or("?")}, {"code", code}});
            }
            s->send(json{{"t", "invites"}, {"invites", std::move(list)}}.dump());
        });
    });
}

void Server::onAnswer(Session& s, const std::string& from, bool accept) {
    redis_->command({"HGET", "vk:invites:" + s.player, from}, [this, s = s.hold(), from,
                                                               accept](const RedisReply& code) {
        if (!code.string()) return s->send(net::errorMessage("not-found", "no such invitation"));
        redis_->post({"HDEL", "vk:invites:" + s->player, from});
        notifyPlayer(
            from,
            {{"t", "answered"}, {"player", s->player}, {"name", s->name}, {"accept", accept}});
        if (accept) return onJoin(*s, *code.string());
        s->send(json{{"t", "answer"}, {"from", from}, {"accept", false}}.dump());
    });
}

void Server::onBoard(Session& s) {
    redis_->command({"ZREVRANGE", kBoardKey, "0", "9", "WITHSCORES"}, [this, s = s.hold()](
                                                                          const RedisReply& top) {
        std::vector<std::vector<std::string>> asks;
        for (std::size_t i = 0; i + 1 < top.elements.size(); i += 2)
            asks.push_back({"HGET", playerKey(top.elements[i].str), "name"});
        asks.push_back({"ZREVRANK", kBoardKey, s->player});
        asks.push_back({"HMGET", playerKey(s->player), "rating", "played", "won"});
        redis_->batch(asks, [s, top](std::vector<RedisReply>& got) {
            json list = json::array();
            std::size_t k = 0;
            for (std::size_t i = 0; i + 1 < top.elements.size(); i += 2)
                list.push_back({{"name", got[k++].string().value_or("?")},
                                {"rating", static_cast<int>(std::lround(
                                               std::atof(top.elements[i + 1].str.c_str())))}});
            const RedisReply& rank = got[k];
            const RedisReply& me = got[k + 1];
            json j{{"t", "board"}, {"top", std::move(list)}};
            j["rank"] = rank.type == RedisReply::Type::Integer ? rank.integer + 1 : 0;
            if (me.elements.size() == 3) {
                j["rating"] = static_cast<int>(std::lround(std::atof(me.elements[0].str.c_str())));
                j["played"] = std::atoll(me.elements[1].str.c_str());
                j["won"] = std::atoll(me.elements[2].str.c_str());
            }
            s->send(j.dump());
        });
    });
}

void Server::onClosed(Session& s) {
    if (!s.hello) return;
    if (s.queuedSeats) cancelQueue(s);
    auto it = players_.find(s.player);
    if (it != players_.end() && it->second.lock().get() == &s) {
        players_.erase(it);
        // Only if it still names this server (the player may be on another one already).
        redis_->post(
            {"EVAL", "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end",
             "1", presenceKey(s.player), o_.name});
    }
    // The seat stays the player's: the turn timer plays for it until it comes back.
}

}  // namespace

int runServer(const ServerOptions& options) {
    // Every player is a socket: the soft limit on open files (often 1,024) is raised to the hard
    // one, which caps the players one process holds.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    asio::io_context io(1);
    Server server(io, options);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "serve: %s\n", error.c_str());
        return 1;
    }
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        server.stop();
        io.stop();
    });
    io.run();
    return 0;
}

}  // namespace server
