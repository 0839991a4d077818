#pragma once
// Connections to Redis through hiredis.
//
// AsyncRedis is the server's connection while it runs: hiredis' asynchronous context driven by
// the server's Asio event loop (the small adapter in Redis.cpp). A command returns at once; its
// reply comes to a call-back on the loop's thread, replies in the order the commands were sent,
// so a call-back sees every write sent before its command done. Commands sent within one turn
// of the loop go out in one write (a pipeline).
//
// Redis is the blocking connection: plain commands and pipelines, used only while the server
// starts (its scripts loaded before it listens).
//
// Subscriber is a connection that only listens to pub/sub channels; its socket is watched by the
// event loop and read only when data is there.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;
struct redisAsyncContext;
namespace boost::asio {
class io_context;
}

namespace server {

struct RedisReply {
    enum class Type { Nil, Error, Status, String, Integer, Array };
    Type type = Type::Nil;
    std::string str;  // String, Status, Error
    long long integer = 0;
    std::vector<RedisReply> elements;

    bool ok() const { return type != Type::Error; }
    bool isNil() const { return type == Type::Nil; }
    std::optional<std::string> string() const {
        if (type == Type::String || type == Type::Status) return str;
        return std::nullopt;
    }
};

struct RedisAddress {
    std::string host = "127.0.0.1";
    int port = 6379;
};
// "redis://HOST:PORT" (the port may be left out).
std::optional<RedisAddress> parseRedisUrl(std::string_view url);

class Redis {
  public:
    // Connects; nothing when Redis does not answer.
    static std::unique_ptr<Redis> connect(const RedisAddress& address, std::string& error);
    ~Redis();
    Redis(const Redis&) = delete;
    Redis& operator=(const Redis&) = delete;

    RedisReply command(const std::vector<std::string_view>& args);
    // A pipeline: append commands, then read as many replies in order.
    void append(const std::vector<std::string_view>& args);
    RedisReply reply();
    // A write whose reply nobody reads: it goes with the next command or sendPending(), and its
    // reply is skipped when a later one is read (an error is counted in postFailures()).
    void post(const std::vector<std::string_view>& args);
    // Writes what is buffered without waiting for any reply.
    void sendPending();
    // Reads every outstanding reply: all commands so far have been done by Redis.
    void sync();
    // Commands sent so far (each appended one counts).
    std::uint64_t commandsSent() const { return sent_; }
    std::uint64_t postFailures() const { return postFailures_; }
    bool broken() const { return broken_; }

  private:
    explicit Redis(redisContext* c) : c_(c) {}
    RedisReply readOne();
    redisContext* c_;
    // For every reply still to come, in order: whether a caller reads it (false: a post's).
    std::deque<bool> expected_;
    std::uint64_t sent_ = 0, postFailures_ = 0;
    bool broken_ = false;
};

class AsyncRedis {
  public:
    using Callback = std::function<void(const RedisReply&)>;
    using BatchCallback = std::function<void(std::vector<RedisReply>&)>;
    // Starts connecting (commands wait in the output buffer meanwhile); `lost` is called once
    // when the connection ends.
    static std::unique_ptr<AsyncRedis> connect(boost::asio::io_context& io,
                                               const RedisAddress& address,
                                               std::function<void(const std::string&)> lost,
                                               std::string& error);
    ~AsyncRedis();
    AsyncRedis(const AsyncRedis&) = delete;
    AsyncRedis& operator=(const AsyncRedis&) = delete;

    // `done` gets the reply; when the connection is lost first it is dropped uncalled (and the
    // `lost` call-back is called).
    void command(const std::vector<std::string_view>& args, Callback done);
    // A write whose reply nobody reads (an error is counted in postFailures()).
    void post(const std::vector<std::string_view>& args);
    // Several commands; `done` gets their replies in order once the last one is in.
    void batch(const std::vector<std::vector<std::string>>& commands, BatchCallback done);
    std::uint64_t commandsSent() const { return sent_; }
    std::uint64_t postFailures() const { return postFailures_; }

    struct Loop;  // the adapter's state

  private:
    AsyncRedis() = default;
    void send(const std::vector<std::string_view>& args, Callback* done);
    static void onReply(redisAsyncContext* c, void* reply, void* data);
    static void onPostReply(redisAsyncContext* c, void* reply, void* data);
    static void onDisconnect(const redisAsyncContext* c, int status);

    redisAsyncContext* c_ = nullptr;
    std::shared_ptr<Loop> loop_;
    std::function<void(const std::string&)> lost_;
    std::uint64_t sent_ = 0, postFailures_ = 0;
    bool dying_ = false;
};

class Subscriber {
  public:
    using Handler = std::function<void(const std::string& channel, const std::string& message)>;
    static std::unique_ptr<Subscriber> connect(const RedisAddress& address,
                                               const std::vector<std::string>& channels,
                                               std::string& error);
    ~Subscriber();
    int fd() const;
    // Reads what arrived (the socket is readable) and hands each message on. False when the
    // connection is gone.
    bool readAvailable(const Handler& handler);

  private:
    explicit Subscriber(redisContext* c) : c_(c) {}
    redisContext* c_;
};

}  // namespace server
