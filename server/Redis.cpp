#include "server/Redis.h"

#include <hiredis/hiredis.h>

#include <charconv>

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

}  // namespace server
