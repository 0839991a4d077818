#pragma once
// Real processes for the online tests: a redis-server on a free loopback port, game servers
// (`vorna-korvel serve`) pointed at it, and a blocking WebSocket client with time limits.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace online_test {

// A child process, killed (SIGKILL) and reaped when the handle goes.
class Process {
  public:
    // Starts argv[0] with its arguments; its stdout is read through firstLine().
    explicit Process(const std::vector<std::string>& argv);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // The first line the process printed, waiting at most `timeout`.
    std::optional<std::string> firstLine(std::chrono::milliseconds timeout);
    void kill9();
    // SIGTERM, then the exit status (or -1 after `timeout`).
    int terminate(std::chrono::milliseconds timeout);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int freeLoopbackPort();

class RedisServer {
  public:
    // Starts redis-server with no persistence on a free port; false when it cannot.
    bool start();
    int port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    // One command through redis-cli; its output.
    std::string cli(const std::string& args) const;

  private:
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

// A Redis Cluster of three masters on free loopback ports (their bus ports free too), made with
// `redis-cli --cluster create`.
class RedisCluster {
  public:
    ~RedisCluster();  // the nodes end and their folder goes
    bool start();
    std::string url() const;  // redis+cluster://127.0.0.1:P1,...
    // One command through redis-cli, following the cluster's redirections; its output.
    std::string cli(const std::string& args) const;

  private:
    std::vector<std::unique_ptr<Process>> nodes_;
    std::vector<int> ports_;
    std::string dir_;
};

class GameServer {
  public:
    // Starts `vorna-korvel serve` on a free port with the given extra options.
    bool start(const std::string& redisUrl, const std::string& name,
               const std::vector<std::string>& extra = {});
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    void kill9() { process_->kill9(); }
    int terminate() { return process_->terminate(std::chrono::seconds(5)); }

  private:
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

// The path of the game's executable (set by the build).
std::string programPath();

class Client {
  public:
    Client();
    ~Client();
    bool connect(const std::string& url);
    void sendText(const std::string& frame);
    void sendBinary(const std::string& frame);
    void send(const nlohmann::json& message) { sendText(message.dump()); }
    // The next message, or nothing after `timeout` or once the connection is closed.
    std::optional<nlohmann::json> receive(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Messages until one of type `t` (the others are kept in `skipped`).
    std::optional<nlohmann::json> waitFor(
        const std::string& t, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Messages until one of any of the types `ts` (the others are kept in `skipped`).
    std::optional<nlohmann::json> waitForOneOf(
        const std::vector<std::string>& ts,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool closedByServer() const { return closed_; }
    void drop();  // closes the socket without a goodbye
    std::vector<nlohmann::json> skipped;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool closed_ = false;
};

// A hello with a fresh random identity, or a given one.
struct Identity {
    std::string player, token, name;
    static Identity fresh(const std::string& name);
    nlohmann::json hello() const;
};

}  // namespace online_test
