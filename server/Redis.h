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
//
// RedisStore is what the server sends its commands through: one AsyncRedis for a single
// instance, or a ClusterRedis for a Redis Cluster (one AsyncRedis per master, each command sent
// to the master of its key's hash slot, MOVED and ASK answers followed by hand, since the
// system's hiredis has no cluster client).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// Where the server's Redis is: one instance ("redis://HOST:PORT") or a Redis Cluster reached
// through any of its masters ("redis+cluster://HOST:PORT[,HOST:PORT...]", the seeds).
struct RedisTarget {
    bool cluster = false;
    std::vector<RedisAddress> seeds;  // one for a single instance
};
std::optional<RedisTarget> parseRedisTarget(std::string_view url);

// The cluster's hash slot of a key: CRC16 of the key, or of its hash tag (what stands between
// the first '{' and the next '}', when not empty), modulo 16384. Keys with one tag share a slot,
// so one script or transaction may use them together.
int keySlot(std::string_view key);
constexpr int kClusterSlots = 16384;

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

// The commands the server sends while it runs, asynchronously on its event loop.
class RedisStore {
  public:
    using Callback = std::function<void(const RedisReply&)>;
    using BatchCallback = std::function<void(std::vector<RedisReply>&)>;
    virtual ~RedisStore() = default;
    // `done` gets the reply; when the connection is lost first it is dropped uncalled.
    virtual void command(const std::vector<std::string_view>& args, Callback done) = 0;
    // A write whose reply nobody reads (an error is counted in postFailures()).
    virtual void post(const std::vector<std::string_view>& args) = 0;
    // Several commands; `done` gets their replies in order once the last one is in.
    void batch(const std::vector<std::vector<std::string>>& commands, BatchCallback done);
    // A command whose `done` runs once its reply and those of every command sent before it are
    // in: nobody is told of writes Redis does not hold yet. (One connection answers in order;
    // a cluster's masters do not.)
    virtual void commandAfterAll(const std::vector<std::string_view>& args, Callback done) = 0;
    // MULTI, the commands, EXEC: all or none. In a cluster every key must be in one slot.
    // `done` gets EXEC's reply (an array when the commands were done).
    virtual void transaction(const std::vector<std::vector<std::string>>& commands,
                             Callback done) = 0;
    // EVALSHA of a script that handles each of its keys on its own (with the same arguments):
    // in a cluster one call per slot of the keys. `done` gets the replies' elements together.
    virtual void evalEach(const std::string& sha, const std::vector<std::string>& keys,
                          const std::vector<std::string>& args, Callback done) = 0;
    virtual bool cluster() const = 0;
    virtual std::uint64_t commandsSent() const = 0;
    virtual std::uint64_t postFailures() const = 0;
    // Answers followed to another cluster master so far (MOVED, ASK).
    virtual std::uint64_t redirections() const { return 0; }
};

class AsyncRedis : public RedisStore {
  public:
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
    void command(const std::vector<std::string_view>& args, Callback done) override;
    void post(const std::vector<std::string_view>& args) override;
    // Replies come in order on one connection: the same as command().
    void commandAfterAll(const std::vector<std::string_view>& args, Callback done) override {
        command(args, std::move(done));
    }
    void transaction(const std::vector<std::vector<std::string>>& commands, Callback done) override;
    void evalEach(const std::string& sha, const std::vector<std::string>& keys,
                  const std::vector<std::string>& args, Callback done) override;
    bool cluster() const override { return false; }
    std::uint64_t commandsSent() const override { return sent_; }
    std::uint64_t postFailures() const override { return postFailures_; }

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

// A Redis Cluster: the slot map read from a seed (CLUSTER SLOTS), one connection per master
// (opened when first needed), every command sent to the master of its key's slot. A MOVED answer
// moves the slot in the map (and the whole map is read again), an ASK answer sends that one
// command to the named master after ASKING, TRYAGAIN and CLUSTERDOWN are tried again shortly; a
// script the master does not know (NOSCRIPT) goes again as EVAL with its text. Commands without
// a key (PUBLISH among them: a cluster hands messages to every master's subscribers) go to the
// first master.
class ClusterRedis : public RedisStore {
  public:
    // Reads the slot map through the first seed that answers, and loads the scripts into every
    // master (their digests in `shas`). Nothing when no seed answers as a cluster.
    static std::unique_ptr<ClusterRedis> connect(boost::asio::io_context& io,
                                                 const std::vector<RedisAddress>& seeds,
                                                 const std::vector<std::string>& scripts,
                                                 std::vector<std::string>& shas,
                                                 std::function<void(const std::string&)> lost,
                                                 std::string& error);
    ~ClusterRedis() override;

    void command(const std::vector<std::string_view>& args, Callback done) override;
    void post(const std::vector<std::string_view>& args) override;
    void commandAfterAll(const std::vector<std::string_view>& args, Callback done) override;
    void transaction(const std::vector<std::vector<std::string>>& commands, Callback done) override;
    void evalEach(const std::string& sha, const std::vector<std::string>& keys,
                  const std::vector<std::string>& args, Callback done) override;
    bool cluster() const override { return true; }
    std::uint64_t commandsSent() const override;
    std::uint64_t postFailures() const override { return postFailures_; }
    std::uint64_t redirections() const override { return redirections_; }
    // The first master's address (where the server subscribes).
    const RedisAddress& firstMaster() const { return first_; }

    struct Pending;

  private:
    ClusterRedis(boost::asio::io_context& io) : io_(io) {}
    AsyncRedis* node(const std::string& hostPort);
    AsyncRedis* nodeOfSlot(int slot);
    void route(const std::shared_ptr<Pending>& p);
    void onReply(const std::shared_ptr<Pending>& p, const RedisReply& r);
    // Follows MOVED/ASK/TRYAGAIN answers; true when `p` was sent again.
    bool redirect(const std::shared_ptr<Pending>& p, const RedisReply& r);
    void retryLater(const std::shared_ptr<Pending>& p);
    void refreshMap();
    void completed(std::uint64_t seq);
    std::shared_ptr<Pending> make(std::vector<std::string> args, Callback done, bool post);

    boost::asio::io_context& io_;
    std::map<std::string, std::unique_ptr<AsyncRedis>> nodes_;  // by "host:port"
    std::array<std::string, kClusterSlots> slots_;              // the master of every slot
    RedisAddress first_;
    std::map<std::string, std::string> scripts_;  // text by digest
    std::function<void(const std::string&)> lost_;
    std::uint64_t seq_ = 0, postFailures_ = 0, redirections_ = 0;
    std::set<std::uint64_t> outstanding_;
    // commandAfterAll's call-backs by their command's number, with the reply once it is in.
    std::map<std::uint64_t, std::pair<Callback, std::optional<RedisReply>>> after_;
    bool refreshing_ = false;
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
