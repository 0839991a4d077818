#include "server/Redis.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <charconv>
#include <cstdio>
#include <exception>

namespace server {

namespace {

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
        default:
            out.type = RedisReply::Type::Nil;
            break;
    }
    return out;
}

void argv(const std::vector<std::string_view>& args, std::vector<const char*>& p,
          std::vector<std::size_t>& n) {
    p.clear();
    n.clear();
    for (auto a : args) {
        p.push_back(a.data());
        n.push_back(a.size());
    }
}

redisContext* open(const RedisAddress& a, std::string& error) {
    timeval tv{2, 0};
    redisContext* c = redisConnectWithTimeout(a.host.c_str(), a.port, tv);
    if (!c || c->err) {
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
    const auto colon = url.rfind(':');
    if (colon == std::string_view::npos) {
        a.host = std::string(url);
    } else {
        a.host = std::string(url.substr(0, colon));
        const auto p = url.substr(colon + 1);
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), a.port);
        if (ec != std::errc() || end != p.data() + p.size() || a.port <= 0 || a.port > 65535)
            return std::nullopt;
    }
    if (a.host.empty()) return std::nullopt;
    return a;
}

std::unique_ptr<Redis> Redis::connect(const RedisAddress& address, std::string& error) {
    redisContext* c = open(address, error);
    if (!c) return nullptr;
    return std::unique_ptr<Redis>(new Redis(c));
}

Redis::~Redis() {
    redisFree(c_);
}

RedisReply Redis::command(const std::vector<std::string_view>& args) {
    append(args);
    return reply();
}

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
    expected_.back() = false;
}

void Redis::sendPending() {
    int done = 0;
    while (!done)
        if (redisBufferWrite(c_, &done) != REDIS_OK) {
            broken_ = true;
            return;
        }
}

void Redis::sync() {
    while (!expected_.empty()) {
        expected_.pop_front();
        if (!readOne().ok()) ++postFailures_;
    }
}

RedisReply Redis::reply() {
    // Replies of the posts before this one are read and dropped.
    while (!expected_.empty() && !expected_.front()) {
        expected_.pop_front();
        if (!readOne().ok()) ++postFailures_;
    }
    if (!expected_.empty()) expected_.pop_front();
    return readOne();
}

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

int Subscriber::fd() const {
    return c_->fd;
}

bool Subscriber::readAvailable(const Handler& handler) {
    if (redisBufferRead(c_) != REDIS_OK) return false;
    while (true) {
        void* raw = nullptr;
        if (redisGetReplyFromReader(c_, &raw) != REDIS_OK) return false;
        if (!raw) return true;
        const RedisReply r = convert(static_cast<redisReply*>(raw));
        freeReplyObject(raw);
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
    Loop(asio::io_context& io, int fd, AsyncRedis* owner)
        : io(io), socket(io, ::dup(fd)), owner(owner) {}
    asio::io_context& io;
    asio::posix::stream_descriptor socket;  // a duplicate of hiredis' descriptor
    AsyncRedis* owner;
    bool reading = false, writing = false, readArmed = false, writeArmed = false, gone = false;

    static Loop& of(void* data) { return *static_cast<Loop*>(data); }

    void armRead() {
        if (readArmed || !reading || gone) return;
        readArmed = true;
        pollfd p{socket.native_handle(), POLLIN, 0};
        std::weak_ptr<Loop> w = weak_from_this();
        if (::poll(&p, 1, 0) > 0) {
            asio::post(io, [w] {
                if (auto l = w.lock()) l->onReadable();
            });
            return;
        }
        socket.async_wait(asio::posix::stream_descriptor::wait_read,
                          [w](const boost::system::error_code& ec) {
                              auto l = w.lock();
                              if (!l) return;
                              if (ec) {
                                  l->readArmed = false;
                                  return;
                              }
                              l->onReadable();
                          });
    }
    void onReadable() {
        readArmed = false;
        if (!reading || gone) return;
        redisAsyncHandleRead(owner->c_);  // may end the context (then `gone`)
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
        if (!writing || gone) return;
        redisAsyncHandleWrite(owner->c_);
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

    static void addRead(void* d) {
        of(d).reading = true;
        of(d).armRead();
    }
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
        l.owner->c_ = nullptr;
        boost::system::error_code ec;
        l.socket.close(ec);
    }
};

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
    c->data = r.get();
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

AsyncRedis::~AsyncRedis() {
    dying_ = true;
    if (c_) redisAsyncFree(c_);
}

void AsyncRedis::onDisconnect(const redisAsyncContext* c, int status) {
    auto* self = static_cast<AsyncRedis*>(c->data);
    if (self->dying_) return;
    const std::string why = status == REDIS_OK ? "closed" : c->errstr;
    if (self->lost_) self->lost_(why);
}

void AsyncRedis::onReply(redisAsyncContext* c, void* reply, void* data) {
    auto* self = static_cast<AsyncRedis*>(c->data);
    std::unique_ptr<Callback> done(static_cast<Callback*>(data));
    if (!reply || self->dying_) return;
    try {
        (*done)(convert(static_cast<redisReply*>(reply)));
    } catch (const std::exception& e) {
        // Nothing may unwind through hiredis.
        std::fprintf(stderr, "serve: a Redis reply's handler failed: %s\n", e.what());
    }
}

void AsyncRedis::onPostReply(redisAsyncContext* c, void* reply, void*) {
    auto* self = static_cast<AsyncRedis*>(c->data);
    const auto* r = static_cast<redisReply*>(reply);
    if (!r || r->type == REDIS_REPLY_ERROR) ++self->postFailures_;
}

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

void AsyncRedis::batch(const std::vector<std::vector<std::string>>& commands, BatchCallback done) {
    std::vector<RedisReply> none;
    if (commands.empty()) return done(none);
    struct State {
        std::vector<RedisReply> replies;
        BatchCallback done;
        std::size_t count;
    };
    auto state = std::make_shared<State>(State{{}, std::move(done), commands.size()});
    state->replies.reserve(commands.size());
    std::vector<std::string_view> args;
    for (const auto& cmd : commands) {
        args.assign(cmd.begin(), cmd.end());
        command(args, [state](const RedisReply& r) {
            state->replies.push_back(r);
            if (state->replies.size() == state->count) state->done(state->replies);
        });
    }
}

}  // namespace server
