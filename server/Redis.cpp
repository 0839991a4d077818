/*
 * Talks to Redis over blocking connections, a subscriber, a non-blocking connection driven by an
 * Asio loop, and a cluster client that keeps one non-blocking connection per master address.
 * Replies from hiredis pass through convert() into values of their own. The cluster client uses
 * blocking connections while starting, to read the slot map and load the scripts. After that
 * route() picks a node for each command, and onReply() either sends it again after a redirection
 * or hands the answer to its callback and marks it completed.
 */
#include "server/Redis.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>

namespace server {

namespace {

// Makes a deep copy, so the caller can free the hiredis reply straight afterwards. Texts are
// copied by length, which keeps zero bytes inside a value. A null reply becomes an error.
RedisReply convert(const redisReply* r) {
    RedisReply out;
    if (!r) {
        out.type = RedisReply::Type::Error;
        out.str = "no reply";
        return out;
    }
    switch (r->type) {
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            for (std::size_t i = 0; i < r->elements; ++i)
                out.elements.push_back(convert(r->element[i]));
            break;
        // Nil and the reply types without a case above all end up as Nil.
        default:
            out.type = RedisReply::Type::Nil;
            break;
    }
    return out;
}

// Fills two parallel arrays for hiredis' argv calls. The pointers look into the caller's strings,
// which must stay alive until the call is made; passing lengths lets an argument hold spaces or
// zero bytes.
void argv(const std::vector<std::string_view>& args, std::vector<const char*>& p,
          std::vector<std::size_t>& n) {
    p.clear();
    n.clear();
    for (auto a : args) {
        p.push_back(a.data());
        n.push_back(a.size());
    }
}

// Allows two seconds for the connection and five for each later read or write, so a silent server
// cannot block the caller for good.
redisContext* open(const RedisAddress& a, std::string& error) {
    timeval tv{2, 0};
    redisContext* c = redisConnectWithTimeout(a.host.c_str(), a.port, tv);
    if (!c || c->err) {
        // The message lives inside the context, so it is copied out before the context is freed.
        error = c ? c->errstr : "cannot allocate a Redis context";
        if (c) redisFree(c);
        return nullptr;
    }
    redisSetTimeout(c, timeval{5, 0});
    return c;
}

}  // namespace

std::optional<RedisAddress> parseRedisUrl(std::string_view url) {
    constexpr std::string_view scheme = "redis://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    url.remove_prefix(scheme.size());
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    RedisAddress a;
    // The last colon divides host and port, because an IPv6 address has colons of its own.
    const auto colon = url.rfind(':');
    if (colon == std::string_view::npos) {
        a.host = std::string(url);
    } else {
        a.host = std::string(url.substr(0, colon));
        const auto p = url.substr(colon + 1);
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), a.port);
        // The number must take up the whole rest: "6379x" fails because parsing stops at the x,
        // and 0 or 70000 fail on the range.
        if (ec != std::errc() || end != p.data() + p.size() || a.port <= 0 || a.port > 65535)
            return std::nullopt;
    }
    // "[::1]": an IPv6 address in brackets, given to the resolver without them.
    if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']')
        a.host = a.host.substr(1, a.host.size() - 2);
    // A bracket still in front here was never properly closed, so the address is refused.
    if (a.host.empty() || a.host.front() == '[') return std::nullopt;
    return a;
}

std::optional<RedisTarget> parseRedisTarget(std::string_view url) {
    RedisTarget t;
    constexpr std::string_view clusterScheme = "redis+cluster://";
    if (url.substr(0, clusterScheme.size()) != clusterScheme) {
        const auto one = parseRedisUrl(url);
        if (!one) return std::nullopt;
        t.seeds.push_back(*one);
        return t;
    }
    t.cluster = true;
    url.remove_prefix(clusterScheme.size());
    while (true) {
        const auto comma = url.find(',');
        // After the last comma `comma` is npos, and substr then takes all that is left. An empty
        // entry, as after a trailing comma, fails for want of a host.
        const auto seed = parseRedisUrl("redis://" + std::string(url.substr(0, comma)));
        if (!seed) return std::nullopt;
        t.seeds.push_back(*seed);
        if (comma == std::string_view::npos) break;
        url.remove_prefix(comma + 1);
    }
    return t;
}

// Keys with the same tag share a slot: "{m7}:a" and "{m7}:b" both hash just "m7". That is what
// lets one transaction or script touch several keys in a cluster.
int keySlot(std::string_view key) {
    // The tag, if the key has a non-empty one.
    if (const auto open = key.find('{'); open != std::string_view::npos) {
        // The first closing brace after the first opening one ends the tag; with "{}x" the tag is
        // empty and the whole key is hashed.
        const auto close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1)
            key = key.substr(open + 1, close - open - 1);
    }
    // CRC16, polynomial 0x1021, initial value 0 (XMODEM).
    std::uint16_t crc = 0;
    for (const char c : key) {
        // Through unsigned char, since a byte above 127 in a signed char would spread its sign
        // into the upper bits.
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc % kClusterSlots;
}

// The new object takes over the context and frees it in its destructor; on failure the result is
// null and `error` says why.
std::unique_ptr<Redis> Redis::connect(const RedisAddress& address, std::string& error) {
    redisContext* c = open(address, error);
    if (!c) return nullptr;
    return std::unique_ptr<Redis>(new Redis(c));
}

Redis::~Redis() {
    redisFree(c_);
}

// Sends and waits. Replies to earlier posts come first on the connection, and reply() clears them
// away before it returns this one.
RedisReply Redis::command(const std::vector<std::string_view>& args) {
    append(args);
    return reply();
}

// Puts the command into hiredis' output buffer without sending it yet. Redis answers in the order
// of sending, so expected_ holds one entry per command in that order, true when a caller will
// fetch the reply.
void Redis::append(const std::vector<std::string_view>& args) {
    std::vector<const char*> p;
    std::vector<std::size_t> n;
    argv(args, p, n);
    if (redisAppendCommandArgv(c_, static_cast<int>(p.size()), p.data(), n.data()) != REDIS_OK)
        broken_ = true;
    ++sent_;
    expected_.push_back(true);
}

void Redis::post(const std::vector<std::string_view>& args) {
    append(args);
    // Turns the entry just made to false, which tells reply() to read this answer and drop it.
    expected_.back() = false;
}

// Writes out what is buffered without waiting for answers. Otherwise posts would stay in the
// buffer until the next reply is read.
void Redis::sendPending() {
    int done = 0;
    while (!done)
        if (redisBufferWrite(c_, &done) != REDIS_OK) {
            broken_ = true;
            return;
        }
}

// Reads one reply for each entry still open and counts the errors. It drops wanted replies too, so
// fetch those with reply() first.
void Redis::sync() {
    while (!expected_.empty()) {
        expected_.pop_front();
        if (!readOne().ok()) ++postFailures_;
    }
}

// Call it once per append(). After two posts and an append the queue is false, false, true: two
// replies are read and dropped, and the third is returned.
RedisReply Redis::reply() {
    // Replies of the posts before this one are read and dropped.
    while (!expected_.empty() && !expected_.front()) {
        expected_.pop_front();
        if (!readOne().ok()) ++postFailures_;
    }
    if (!expected_.empty()) expected_.pop_front();
    return readOne();
}

// redisGetReply first writes out the buffer, then blocks until a reply or the timeout. A failing
// connection sets broken_ and returns an error made here; an error sent by the server is an
// ordinary reply and leaves broken_ alone.
RedisReply Redis::readOne() {
    void* raw = nullptr;
    if (redisGetReply(c_, &raw) != REDIS_OK) {
        broken_ = true;
        RedisReply e;
        e.type = RedisReply::Type::Error;
        e.str = c_->errstr;
        return e;
    }
    RedisReply r = convert(static_cast<redisReply*>(raw));
    freeReplyObject(raw);
    return r;
}

// Subscribes to one channel after another and waits for each confirmation, so all the channels are
// active when it returns.
std::unique_ptr<Subscriber> Subscriber::connect(const RedisAddress& address,
                                                const std::vector<std::string>& channels,
                                                std::string& error) {
    redisContext* c = open(address, error);
    if (!c) return nullptr;
    std::unique_ptr<Subscriber> s(new Subscriber(c));
    for (const auto& ch : channels) {
        const char* p[] = {"SUBSCRIBE", ch.c_str()};
        const std::size_t n[] = {9, ch.size()};
        void* raw = redisCommandArgv(c, 2, p, n);
        if (!raw) {
            // Copied before the return, which destroys `s` and with it the context that holds the
            // text.
            error = c->errstr;
            return nullptr;
        }
        freeReplyObject(raw);
    }
    return s;
}

Subscriber::~Subscriber() {
    redisFree(c_);
}

// Lets an event loop wait for data; the descriptor still belongs to the context, so the caller
// must not close it.
int Subscriber::fd() const {
    return c_->fd;
}

// Call it when the descriptor is readable. It reads once and then delivers every complete message
// in the buffer; a partial one stays in the reader for the next call. False means that the
// connection or the protocol failed.
bool Subscriber::readAvailable(const Handler& handler) {
    if (redisBufferRead(c_) != REDIS_OK) return false;
    while (true) {
        void* raw = nullptr;
        if (redisGetReplyFromReader(c_, &raw) != REDIS_OK) return false;
        // No error and no reply: the rest of the buffer is not a complete message yet.
        if (!raw) return true;
        const RedisReply r = convert(static_cast<redisReply*>(raw));
        freeReplyObject(raw);
        // Confirmations of a subscription are arrays as well, but their first element is not
        // "message", so they are passed over.
        if (r.type == RedisReply::Type::Array && r.elements.size() == 3 &&
            r.elements[0].str == "message")
            handler(r.elements[1].str, r.elements[2].str);
    }
}

// ---- AsyncRedis: hiredis' asynchronous context on an Asio loop
// ------------------------------------

namespace asio = boost::asio;

// The adapter: hiredis says when it wants to read or write; the loop waits for the socket and
// calls hiredis back. Asio's reactor reports readiness edges only, and hiredis reads one buffer
// per call, so before every wait the socket is polled: data already there is handled at once
// instead of waiting for an edge that has passed.
struct AsyncRedis::Loop : std::enable_shared_from_this<AsyncRedis::Loop> {
    // Asio closes the descriptor it holds and hiredis closes its own, so each needs one for
    // itself.
    Loop(asio::io_context& io, int fd, AsyncRedis* owner)
        : io(io), socket(io, ::dup(fd)), owner(owner) {}
    asio::io_context& io;
    asio::posix::stream_descriptor socket;  // a duplicate of hiredis' descriptor
    AsyncRedis* owner;
    // `reading` and `writing` are what hiredis asks for; the armed flags say that a wait or a
    // posted call is already pending, which keeps it to one of each kind. `gone` is set once the
    // context is freed.
    bool reading = false, writing = false, readArmed = false, writeArmed = false, gone = false;

    static Loop& of(void* data) { return *static_cast<Loop*>(data); }

    void armRead() {
        if (readArmed || !reading || gone) return;
        readArmed = true;
        pollfd p{socket.native_handle(), POLLIN, 0};
        // The handlers hold a weak pointer, so one that runs after the connection has been
        // destroyed finds nothing and returns.
        std::weak_ptr<Loop> w = weak_from_this();
        if (::poll(&p, 1, 0) > 0) {
            // Posted instead of called, because armRead() may be running inside a hiredis
            // callback, which must not be entered again from here.
            asio::post(io, [w] {
                if (auto l = w.lock()) l->onReadable();
            });
            return;
        }
        socket.async_wait(asio::posix::stream_descriptor::wait_read,
                          [w](const boost::system::error_code& ec) {
                              auto l = w.lock();
                              if (!l) return;
                              // Closing the socket in cleanup() cancels the wait and ends up here
                              // too.
                              if (ec) {
                                  l->readArmed = false;
                                  return;
                              }
                              l->onReadable();
                          });
    }
    void onReadable() {
        // Cleared before the read, since hiredis asks for the next read while handling this one
        // and armRead() would otherwise ignore it.
        readArmed = false;
        if (!reading || gone) return;
        redisAsyncHandleRead(owner->c_);  // may end the context (then `gone`)
        // The handler that called this holds a shared pointer, so the flags can still be read even
        // if a callback destroyed the connection.
        armRead();
    }
    // Writes go out once the loop has handled what it is doing: every command of that turn in
    // one write. Only when the socket is full is there a wait.
    void armWrite() {
        if (writeArmed || !writing || gone) return;
        writeArmed = true;
        std::weak_ptr<Loop> w = weak_from_this();
        asio::post(io, [w] {
            if (auto l = w.lock()) l->onWritable();
        });
    }
    void onWritable() {
        writeArmed = false;
        // The wish may have been withdrawn or the context freed between the posting and this call.
        if (!writing || gone) return;
        redisAsyncHandleWrite(owner->c_);
        // hiredis withdraws its wish once all is written. If it still stands, data is left over or
        // the connection is not complete, and the socket has to become writable first.
        if (!writing || gone) return;
        writeArmed = true;
        std::weak_ptr<Loop> w = weak_from_this();
        socket.async_wait(asio::posix::stream_descriptor::wait_write,
                          [w](const boost::system::error_code& ec) {
                              auto l = w.lock();
                              if (!l) return;
                              if (ec) {
                                  l->writeArmed = false;
                                  return;
                              }
                              l->onWritable();
                          });
    }

    // hiredis may ask repeatedly; the armed flag makes further requests harmless.
    static void addRead(void* d) {
        of(d).reading = true;
        of(d).armRead();
    }
    // A pending wait is not cancelled; onReadable() looks at the flag when it fires.
    static void delRead(void* d) { of(d).reading = false; }
    static void addWrite(void* d) {
        of(d).writing = true;
        of(d).armWrite();
    }
    static void delWrite(void* d) { of(d).writing = false; }
    // The context is being freed.
    static void cleanup(void* d) {
        Loop& l = of(d);
        l.gone = true;
        l.reading = l.writing = false;
        // Tells the owner that the context is gone, so its destructor does not free it a second
        // time and send() stops using it.
        l.owner->c_ = nullptr;
        boost::system::error_code ec;
        l.socket.close(ec);
    }
};

// Starts connecting without waiting. An immediate failure is reported through `error`; commands
// may be sent on the result right away, since hiredis buffers them until the connection stands.
std::unique_ptr<AsyncRedis> AsyncRedis::connect(asio::io_context& io, const RedisAddress& address,
                                                std::function<void(const std::string&)> lost,
                                                std::string& error) {
    redisAsyncContext* c = redisAsyncConnect(address.host.c_str(), address.port);
    if (!c || c->err) {
        error = c ? c->errstr : "cannot allocate a Redis context";
        if (c) redisAsyncFree(c);
        return nullptr;
    }
    std::unique_ptr<AsyncRedis> r(new AsyncRedis());
    r->c_ = c;
    r->lost_ = std::move(lost);
    r->loop_ = std::make_shared<Loop>(io, c->c.fd, r.get());
    // The callbacks find the object through this pointer, so the object has to stay at its
    // address.
    c->data = r.get();
    // The hooks get the loop from here, so this and the functions below must be set before the
    // first event is requested.
    c->ev.data = r->loop_.get();
    c->ev.addRead = Loop::addRead;
    c->ev.delRead = Loop::delRead;
    c->ev.addWrite = Loop::addWrite;
    c->ev.delWrite = Loop::delWrite;
    c->ev.cleanup = Loop::cleanup;
    redisAsyncSetDisconnectCallback(c, onDisconnect);
    // The connection completes (or fails) at the first write event.
    Loop::addRead(r->loop_.get());
    Loop::addWrite(r->loop_.get());
    return r;
}

// redisAsyncFree runs the outstanding callbacks and possibly the disconnect one. The flag goes up
// first so that these do not call into an owner that is letting go.
AsyncRedis::~AsyncRedis() {
    dying_ = true;
    if (c_) redisAsyncFree(c_);
}

// Passes the reason on to the owner, unless the owner itself is closing the connection.
void AsyncRedis::onDisconnect(const redisAsyncContext* c, int status) {
    auto* self = static_cast<AsyncRedis*>(c->data);
    if (self->dying_) return;
    const std::string why = status == REDIS_OK ? "closed" : c->errstr;
    if (self->lost_) self->lost_(why);
}

void AsyncRedis::onReply(redisAsyncContext* c, void* reply, void* data) {
    auto* self = static_cast<AsyncRedis*>(c->data);
    // Takes over the callback that command() allocated, so it is freed on every way out.
    std::unique_ptr<Callback> done(static_cast<Callback*>(data));
    // hiredis passes null when the context ends before the answer came. The callback is then
    // dropped without being called.
    if (!reply || self->dying_) return;
    try {
        (*done)(convert(static_cast<redisReply*>(reply)));
    } catch (const std::exception& e) {
        // Nothing may unwind through hiredis.
        std::fprintf(stderr, "serve: a Redis reply's handler failed: %s\n", e.what());
    }
}

// Nobody waits for a post, so a missing or refused one just raises the counter.
void AsyncRedis::onPostReply(redisAsyncContext* c, void* reply, void*) {
    auto* self = static_cast<AsyncRedis*>(c->data);
    const auto* r = static_cast<redisReply*>(reply);
    if (!r || r->type == REDIS_REPLY_ERROR) ++self->postFailures_;
}

// The arguments need to live only for this call, as hiredis copies them into its buffer. A null
// `done` marks a post; otherwise hiredis holds the callback from acceptance until onReply() takes
// it back.
void AsyncRedis::send(const std::vector<std::string_view>& args, Callback* done) {
    std::vector<const char*> p;
    std::vector<std::size_t> n;
    argv(args, p, n);
    ++sent_;
    const int rc = c_ ? redisAsyncCommandArgv(c_, done ? onReply : onPostReply, done,
                                              static_cast<int>(p.size()), p.data(), n.data())
                      : REDIS_ERR;
    if (rc != REDIS_OK) {
        delete done;
        if (!done) ++postFailures_;
    }
}

void AsyncRedis::command(const std::vector<std::string_view>& args, Callback done) {
    send(args, new Callback(std::move(done)));
}

void AsyncRedis::post(const std::vector<std::string_view>& args) {
    send(args, nullptr);
}

void RedisStore::batch(const std::vector<std::vector<std::string>>& commands, BatchCallback done) {
    std::vector<RedisReply> none;
    // With nothing to send no reply would ever come, so the callback runs at once, before this
    // returns.
    if (commands.empty()) return done(none);
    struct State {
        std::vector<RedisReply> replies;
        BatchCallback done;
        std::size_t left;
    };
    // Shared by the handlers of all the commands, so it lives until the last of them is gone.
    // `replies` has its full size from the start, which lets each answer be stored by index.
    auto state = std::make_shared<State>(State{{}, std::move(done), commands.size()});
    state->replies.resize(commands.size());
    std::vector<std::string_view> args;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        args.assign(commands[i].begin(), commands[i].end());
        // (A cluster's masters answer in any order: each reply goes to its command's place.)
        command(args, [state, i](const RedisReply& r) {
            state->replies[i] = r;
            // Whichever reply comes last hands over the full list, in the order of the commands.
            if (--state->left == 0) state->done(state->replies);
        });
    }
}

// The answers to MULTI and to the queued commands carry no results, so those go as posts. EXEC
// brings an array with one result per command, and `done` gets that.
void AsyncRedis::transaction(const std::vector<std::vector<std::string>>& commands, Callback done) {
    post({"MULTI"});
    std::vector<std::string_view> args;
    for (const auto& cmd : commands) {
        args.assign(cmd.begin(), cmd.end());
        post(args);
    }
    command({"EXEC"}, std::move(done));
}

// EVALSHA wants the number of keys before the keys: two keys and one argument become EVALSHA sha 2
// k1 k2 a1.
void AsyncRedis::evalEach(const std::string& sha, const std::vector<std::string>& keys,
                          const std::vector<std::string>& args, Callback done) {
    // Needs a name of its own, since the argument list below merely points at the text.
    const std::string count = std::to_string(keys.size());
    std::vector<std::string_view> v{"EVALSHA", sha, count};
    v.insert(v.end(), keys.begin(), keys.end());
    v.insert(v.end(), args.begin(), args.end());
    command(v, std::move(done));
}

// ---- ClusterRedis -----------------------------------------------------------------------------

namespace {

// The key a command is routed by ("" for none).
std::string_view keyOf(const std::vector<std::string>& args) {
    if (args.size() < 2) return {};
    // Compared in upper case, so the spelling of the caller does not matter. The scripts' first
    // key follows the key count, at index 3.
    std::string cmd = args[0];
    for (auto& c : cmd) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cmd == "EVAL" || cmd == "EVALSHA")
        return args.size() > 3 && std::atoi(args[2].c_str()) > 0 ? std::string_view(args[3])
                                                                 : std::string_view();
    // These have no key and may go to any master. For the rest the first argument is taken as the
    // key, so a command built differently has to be added here.
    if (cmd == "PUBLISH" || cmd == "PING" || cmd == "SCRIPT" || cmd == "CLUSTER") return {};
    return args[1];
}

// This text is how the slot map and the list of connections name a node, so both must be formed in
// the same way.
std::string hostPort(const RedisAddress& a) {
    return a.host + ":" + std::to_string(a.port);
}

// The inverse of hostPort(). Splitting at the last colon also copes with an IPv6 address without
// brackets: "::1:7000" gives ::1 and 7000.
std::optional<RedisAddress> addressOf(std::string_view hostPort) {
    return parseRedisUrl("redis://" + std::string(hostPort));
}

// CLUSTER SLOTS' answer into the map; false when it is not one.
bool readSlots(const RedisReply& r, const std::string& askedHost,
               std::array<std::string, kClusterSlots>& slots) {
    // Each range is an array of first slot, last slot and master, perhaps followed by replicas,
    // which are not used. The master itself starts with host and port.
    if (r.type != RedisReply::Type::Array || r.elements.empty()) return false;
    for (const auto& range : r.elements) {
        if (range.elements.size() < 3 || range.elements[2].elements.size() < 2) return false;
        const auto& master = range.elements[2];
        std::string host = master.elements[0].str;
        // A node that does not know its own name leaves it out; the host that was asked stands in
        // for it.
        if (host.empty() || host == "?") host = askedHost;
        const std::string at = host + ":" + std::to_string(master.elements[1].integer);
        const long long from = range.elements[0].integer, to = range.elements[1].integer;
        // Both ends belong to the range. The limits keep a strange answer from writing outside the
        // map.
        for (long long s = std::max(0LL, from); s <= to && s < kClusterSlots; ++s)
            slots[static_cast<std::size_t>(s)] = at;
    }
    return true;
}

}  // namespace

// One command or transaction on its way, shared by the handlers that wait for it. It keeps its
// number through all its tries, so a command sent again does not lose its place in the order.
struct ClusterRedis::Pending {
    std::vector<std::string> args;                   // one command
    std::vector<std::vector<std::string>> commands;  // or a transaction's
    bool isTransaction = false;
    Callback done;  // empty for a post
    int slot = -1;  // -1: no key
    std::uint64_t seq = 0;
    int tries = 0;
    std::string askNode;  // set after an ASK answer, for the next try only
};

std::unique_ptr<ClusterRedis> ClusterRedis::connect(asio::io_context& io,
                                                    const std::vector<RedisAddress>& seeds,
                                                    const std::vector<std::string>& scripts,
                                                    std::vector<std::string>& shas,
                                                    std::function<void(const std::string&)> lost,
                                                    std::string& error) {
    std::unique_ptr<ClusterRedis> c(new ClusterRedis(io));
    c->lost_ = std::move(lost);
    bool mapped = false;
    // The first seed that returns a usable map is enough; if all fail, `error` describes the last
    // one.
    for (const auto& seed : seeds) {
        std::string why;
        auto boot = Redis::connect(seed, why);
        if (!boot) {
            error = hostPort(seed) + ": " + why;
            continue;
        }
        const auto r = boot->command({"CLUSTER", "SLOTS"});
        if (!readSlots(r, seed.host, c->slots_)) {
            error = hostPort(seed) + " is not a cluster node (" + r.str + ")";
            continue;
        }
        mapped = true;
        break;
    }
    if (!mapped) return nullptr;
    std::set<std::string> masters;
    for (const auto& m : c->slots_)
        if (m.empty()) {
            // A key in such a slot could not be sent anywhere, so the start is refused.
            error = "the cluster has slots without a master";
            return nullptr;
        } else {
            masters.insert(m);
        }
    // The first master in the order of the set serves the commands without a key and the later
    // requests for the map.
    c->first_ = *addressOf(*masters.begin());
    shas.clear();
    // Scripts are cached by each node for itself, so every master has to load them.
    for (const auto& m : masters) {
        auto boot = Redis::connect(*addressOf(m), error);
        if (!boot) return nullptr;
        std::vector<std::string> got;
        for (const auto& text : scripts) {
            const auto r = boot->command({"SCRIPT", "LOAD", text});
            if (!r.string()) {
                error = "the master " + m + " refused the server's scripts";
                return nullptr;
            }
            got.push_back(*r.string());
            // The text is kept under its hash for a master that does not know the script; see
            // redirect().
            c->scripts_[*r.string()] = text;
        }
        // The hash depends on the text alone, so each master returns the same list, in the order
        // of `scripts`.
        shas = got;
    }
    // Connections are opened now and not at the first command, so an immediate failure stops the
    // start.
    for (const auto& m : masters)
        if (!c->node(m)) {
            error = "cannot connect to the master " + m;
            return nullptr;
        }
    return c;
}

ClusterRedis::~ClusterRedis() {
    // Set before the connections are closed, and those are closed while the other members still
    // exist, as their callbacks may use them.
    dying_ = true;
    nodes_.clear();
}

// Returns the connection to `at`, opening it on first use. Null when the address cannot be read or
// the connection fails at once.
AsyncRedis* ClusterRedis::node(const std::string& at) {
    if (auto it = nodes_.find(at); it != nodes_.end()) return it->second.get();
    const auto address = addressOf(at);
    if (!address) return nullptr;
    std::string error;
    auto n = AsyncRedis::connect(
        io_, *address,
        [this, at](const std::string& why) {
            if (!dying_ && lost_) lost_(at + ": " + why);
        },
        error);
    if (!n) return nullptr;
    return nodes_.emplace(at, std::move(n)).first->second.get();
}

AsyncRedis* ClusterRedis::nodeOfSlot(int slot) {
    if (slot < 0) return node(hostPort(first_));
    return node(slots_[static_cast<std::size_t>(slot)]);
}

// Counts what went out on the wire, so repeated tries and the ASKING and MULTI around a command
// are included.
std::uint64_t ClusterRedis::commandsSent() const {
    std::uint64_t n = 0;
    for (const auto& [at, c] : nodes_) n += c->commandsSent();
    return n;
}

// Numbers the command and notes it as outstanding. The result must be passed to route(), since
// only completed() takes the number out again and commandAfterAll() waits for it.
std::shared_ptr<ClusterRedis::Pending> ClusterRedis::make(std::vector<std::string> args,
                                                          Callback done, bool isPost) {
    auto p = std::make_shared<Pending>();
    p->args = std::move(args);
    if (!isPost) p->done = std::move(done);
    // Taken from p->args, because the parameter has been moved from and the key is just a view.
    const auto key = keyOf(p->args);
    p->slot = key.empty() ? -1 : keySlot(key);
    p->seq = ++seq_;
    outstanding_.insert(p->seq);
    return p;
}

void ClusterRedis::command(const std::vector<std::string_view>& args, Callback done) {
    route(make(std::vector<std::string>(args.begin(), args.end()), std::move(done), false));
}

void ClusterRedis::post(const std::vector<std::string_view>& args) {
    route(make(std::vector<std::string>(args.begin(), args.end()), nullptr, true));
}

// Runs `done` once this command and all those numbered before it are answered, although the
// masters reply in any order. The reply is parked in after_, and completed() decides when to
// deliver it.
void ClusterRedis::commandAfterAll(const std::vector<std::string_view>& args, Callback done) {
    auto p = make(std::vector<std::string>(args.begin(), args.end()), nullptr, false);
    // The entry must exist before route(), which can fail at once and then calls the handler below
    // before it returns.
    after_[p->seq].first = std::move(done);
    p->done = [this, seq = p->seq](const RedisReply& r) { after_[seq].second = r; };
    route(p);
}

void ClusterRedis::transaction(const std::vector<std::vector<std::string>>& commands,
                               Callback done) {
    auto p = make({}, std::move(done), false);
    p->isTransaction = true;
    p->commands = commands;
    // A transaction runs on one node, so the first key found decides where it goes; the other keys
    // must belong to the same slot.
    for (const auto& c : commands)
        if (const auto key = keyOf(c); !key.empty()) {
            p->slot = keySlot(key);
            break;
        }
    route(p);
}

// A script may touch keys of one slot only, so the keys are grouped and the script is called once
// per group with the same arguments. The array replies are joined in the order they arrive, which
// need not be that of `keys`.
void ClusterRedis::evalEach(const std::string& sha, const std::vector<std::string>& keys,
                            const std::vector<std::string>& args, Callback done) {
    std::map<int, std::vector<std::string>> bySlot;
    for (const auto& k : keys) bySlot[keySlot(k)].push_back(k);
    struct State {
        RedisReply all;
        std::size_t left;
        Callback done;
    };
    auto state = std::make_shared<State>();
    state->all.type = RedisReply::Type::Array;
    state->left = bySlot.size();
    state->done = std::move(done);
    // Without keys no call is made, and an empty array is delivered at once.
    if (bySlot.empty()) return state->done(state->all);
    for (auto& [slot, group] : bySlot) {
        std::vector<std::string> call{"EVALSHA", sha, std::to_string(group.size())};
        call.insert(call.end(), group.begin(), group.end());
        call.insert(call.end(), args.begin(), args.end());
        route(make(
            std::move(call),
            [state](const RedisReply& r) {
                if (r.type == RedisReply::Type::Array)
                    for (const auto& e : r.elements) state->all.elements.push_back(e);
                else if (!r.ok() && state->all.elements.empty())
                    state->all = r;
                if (--state->left == 0) state->done(state->all);
            },
            false));
    }
}

// Sends a command, for the first time or again. A node named by an ASK answer takes precedence
// over the slot map, but for this one try.
void ClusterRedis::route(const std::shared_ptr<Pending>& p) {
    AsyncRedis* n = p->askNode.empty() ? nodeOfSlot(p->slot) : node(p->askNode);
    const bool asking = !p->askNode.empty();
    p->askNode.clear();
    if (!n) {
        RedisReply e;
        e.type = RedisReply::Type::Error;
        e.str = "no connection to the slot's master";
        // Goes through onReply() like a real answer, so the callback runs and the number is
        // cleared.
        return onReply(p, e);
    }
    // The permission holds for the next command on the connection, so nothing may come between the
    // two.
    if (asking) n->post({"ASKING"});
    if (!p->isTransaction) {
        std::vector<std::string_view> v(p->args.begin(), p->args.end());
        n->command(v, [this, p](const RedisReply& r) { onReply(p, r); });
        return;
    }
    // The queued answers say where the slot went when the transaction was refused.
    auto queued = std::make_shared<std::vector<RedisReply>>();
    n->post({"MULTI"});
    std::vector<std::string_view> v;
    for (const auto& c : p->commands) {
        v.assign(c.begin(), c.end());
        // Collected instead of posted, since a refusal for a moved slot shows up here while EXEC
        // says just that the transaction was aborted.
        n->command(v, [queued](const RedisReply& r) { queued->push_back(r); });
    }
    // Replies on one connection keep their order, so `queued` is complete by now. An aborted
    // transaction has run none of its commands, so the whole of it can be sent again.
    n->command({"EXEC"}, [this, p, queued](const RedisReply& r) {
        if (r.type == RedisReply::Type::Error)
            for (const auto& q : *queued)
                if (!q.ok() && redirect(p, q)) return;
        onReply(p, r);
    });
}

// Returns true when it has taken the command over for another try; the caller must then leave it
// alone. After 40 tries the error goes to the callback as it is.
bool ClusterRedis::redirect(const std::shared_ptr<Pending>& p, const RedisReply& r) {
    if (r.type != RedisReply::Type::Error || p->tries >= 40) return false;
    const std::string_view e = r.str;
    auto target = [&](std::string_view rest) {  // "SLOT HOST:PORT"
        const auto space = rest.find(' ');
        return space == std::string_view::npos ? std::string()
                                               : std::string(rest.substr(space + 1));
    };
    if (e.substr(0, 6) == "MOVED ") {
        const std::string at = target(e.substr(6));
        // In "MOVED 3999 host:6381" the conversion stops at the space and gives 3999; the address
        // is what follows that space.
        const int slot = std::atoi(std::string(e.substr(6)).c_str());
        if (at.empty() || slot < 0 || slot >= kClusterSlots) return false;
        // Corrected at once, so that the route() below already uses the new master.
        slots_[static_cast<std::size_t>(slot)] = at;
        ++p->tries;
        ++redirections_;
        // A move seldom concerns a single slot, so the whole map is asked for as well; the command
        // does not wait for it.
        refreshMap();
        route(p);
        return true;
    }
    if (e.substr(0, 4) == "ASK ") {
        // During a migration the slot still belongs to the old master, so the map stays as it is
        // and just the next try goes elsewhere.
        p->askNode = target(e.substr(4));
        if (p->askNode.empty()) return false;
        ++p->tries;
        ++redirections_;
        route(p);
        return true;
    }
    if (e.substr(0, 8) == "TRYAGAIN" || e.substr(0, 11) == "CLUSTERDOWN") {
        ++p->tries;
        // These states pass by themselves. With 50 ms between them, 40 tries cover about two
        // seconds.
        retryLater(p);
        return true;
    }
    if (e.substr(0, 8) == "NOSCRIPT" && !p->isTransaction && p->args.size() > 1 &&
        p->args[0] == "EVALSHA") {
        const auto it = scripts_.find(p->args[1]);
        if (it == scripts_.end()) return false;
        // A master that joined later: the script goes as text (and stays cached there).
        p->args[0] = "EVAL";
        // EVAL takes the script text where EVALSHA takes the hash; the key count, keys and
        // arguments stay in place.
        p->args[1] = it->second;
        ++p->tries;
        route(p);
        return true;
    }
    return false;
}

void ClusterRedis::retryLater(const std::shared_ptr<Pending>& p) {
    // The handler holds a copy of the pointer, which keeps the timer alive until it fires.
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
    timer->async_wait([this, p, timer](const boost::system::error_code& ec) {
        if (ec || dying_) return;
        route(p);
    });
}

// The end of each try. The callback runs before completed(), so a commandAfterAll() reply is
// parked in time and the handlers of earlier commands have finished before it is delivered.
void ClusterRedis::onReply(const std::shared_ptr<Pending>& p, const RedisReply& r) {
    if (redirect(p, r)) return;
    if (!p->done) {
        if (!r.ok()) ++postFailures_;
    } else {
        p->done(r);
    }
    completed(p->seq);
}

// Relies on both containers being sorted by number. If 7 was sent with commandAfterAll() and is
// answered while 5 and 6 are open, it stays parked; the later of those two to finish releases it.
void ClusterRedis::completed(std::uint64_t seq) {
    outstanding_.erase(seq);
    while (!after_.empty()) {
        auto it = after_.begin();
        // The first one waiting has no answer yet, so those behind it wait as well and keep the
        // order of sending.
        if (!it->second.second) break;
        if (!outstanding_.empty() && *outstanding_.begin() < it->first) break;
        // Moved out and erased before the call, because `done` may send new commands and so change
        // after_.
        auto done = std::move(it->second.first);
        const RedisReply r = std::move(*it->second.second);
        after_.erase(it);
        if (done) done(r);
    }
}

// One request at a time: after a move many commands may be redirected together, and one new map
// serves them all.
void ClusterRedis::refreshMap() {
    if (refreshing_) return;
    refreshing_ = true;
    AsyncRedis* n = nodeOfSlot(-1);
    if (!n) {
        refreshing_ = false;
        return;
    }
    const std::string host = first_.host;
    // Sent straight to the node and not through make(), so it has no number and holds up no
    // commandAfterAll().
    n->command({"CLUSTER", "SLOTS"}, [this, host](const RedisReply& r) {
        refreshing_ = false;
        // Read into a copy, since readSlots() may fail halfway; the current map is then kept.
        // Slots that the answer does not mention keep their master.
        auto fresh = slots_;
        if (readSlots(r, host, fresh)) slots_ = fresh;
    });
}

}  // namespace server
