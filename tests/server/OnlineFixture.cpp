/*
 * Runs real redis-server and game server processes as children of a test and speaks to them over
 * WebSocket. Each server node is held through a Process, which keeps the child's pid and the read
 * end of its stdout pipe, so dropping the server object ends the child. A test starts a Redis,
 * hands its url() to GameServer::start, which learns the port from the child's first line, and
 * then connects a Client there. A start must succeed before the matching addresses and commands
 * are used.
 */
#include "server/OnlineFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace online_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

Process::Process(const std::vector<std::string>& argv) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Ends with the test that started it, however the test ends (a crash, ctest's timeout):
        // a server left behind holds the test's output open, and ctest waits for that to close.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, the child already has another parent, which this comparison catches.
        if (getppid() != parent) _exit(127);
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio flushing
        // inherited from the test, which would repeat its buffered output.
        _exit(127);
    }
    // With a write end still open in the parent, read would report no end of file after the
    // child's exit, and firstLine would wait out its timeout.
    close(pipefd[1]);
    out_ = pipefd[0];
}

Process::~Process() {
    // kill with pid -1 would signal every process this user may signal, so an absent or already
    // reaped child is skipped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

std::optional<std::string> Process::firstLine(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // A line may arrive in pieces, so bytes gather in buffered_ until a newline shows up. Nothing
    // is removed, so a second call returns the same line at once.
    while (buffered_.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
    return buffered_.substr(0, buffered_.find('\n'));
}

void Process::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int Process::terminate(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs, hence the polling. A child ended by a
        // signal, SIGTERM included, yields -1, not an exit status.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill9();
    return -1;
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed again, so the port is not reserved; 0 means none was found.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool RedisServer::start() {
    // The port can be taken before redis-server binds it, so each attempt asks for a new one and
    // pings 100 times, 20 ms apart. Assigning process_ kills the previous attempt's child.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        process_ = std::make_unique<Process>(std::vector<std::string>{
            "/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",
            "--save", "", "--appendonly", "no", "--loglevel", "warning"});
        // Ready once it answers.
        for (int i = 0; i < 100; ++i) {
            if (cli("PING").find("PONG") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

namespace {

// What redis-cli prints for one command line (OPTIONS before the port, e.g. "-c" to follow a
// cluster's redirections); empty when it cannot be started.
std::string redisCliOutput(const std::string& options, int port, const std::string& args) {
    // The command goes through the shell, so callers quote args themselves. Non-empty options must
    // end with a space, as "-c " does.
    const std::string cmd = "/usr/bin/redis-cli " + options + "-p " + std::to_string(port) + " " +
                            args + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return "";
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
    return out;
}

}  // namespace

std::string RedisServer::cli(const std::string& args) const {
    return redisCliOutput("", port_, args);
}

RedisCluster::~RedisCluster() {
    // The nodes must be dead before their folder goes, since a running one can still write its
    // config file there.
    nodes_.clear();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

bool RedisCluster::start() {
    char dir[] = "/tmp/vk-cluster-XXXXXX";
    if (!mkdtemp(dir)) return false;
    dir_ = dir;
    for (int i = 0; i < 3; ++i) {
        // The bus port is given explicitly because Redis defaults to the port plus 10000, which
        // can pass 65535: 58000 would need 68000.
        const int port = freeLoopbackPort(), bus = freeLoopbackPort();
        const std::string conf = dir_ + "/nodes-" + std::to_string(port) + ".conf";
        nodes_.push_back(std::make_unique<Process>(std::vector<std::string>{
            "/usr/bin/redis-server", "--port", std::to_string(port), "--cluster-port",
            std::to_string(bus), "--bind", "127.0.0.1", "--cluster-enabled", "yes",
            "--cluster-config-file", conf, "--dir", dir_, "--save", "", "--appendonly", "no",
            "--loglevel", "warning"}));
        ports_.push_back(port);
    }
    auto run = [](const std::string& cmd) {
        std::string out;
        if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
            char buf[512];
            while (std::size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
            pclose(f);
        }
        return out;
    };
    for (int port : ports_) {
        int i = 0;
        while (i++ < 100 &&
               run("/usr/bin/redis-cli -p " + std::to_string(port) + " PING").find("PONG") ==
                   std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string create = "/usr/bin/redis-cli --cluster create";
    for (int port : ports_) create += " 127.0.0.1:" + std::to_string(port);
    run(create + " --cluster-replicas 0 --cluster-yes");
    // Each node has its own view of the cluster, so all must report ok in one round. The pauses
    // alone allow 20 s.
    for (int i = 0; i < 400; ++i) {
        bool ok = true;
        for (int port : ports_)
            ok = ok && run("/usr/bin/redis-cli -p " + std::to_string(port) + " CLUSTER INFO")
                               .find("cluster_state:ok") != std::string::npos;
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string RedisCluster::url() const {
    std::string u = "redis+cluster://";
    for (std::size_t i = 0; i < ports_.size(); ++i)
        u += (i ? ",127.0.0.1:" : "127.0.0.1:") + std::to_string(ports_[i]);
    return u;
}

std::string RedisCluster::cli(const std::string& args) const {
    return redisCliOutput("-c ", ports_.front(), args);
}

std::string programPath() {
    return VK_PROGRAM;
}

bool GameServer::start(const std::string& redisUrl, const std::string& name,
                       const std::vector<std::string>& extra) {
    std::vector<std::string> argv{programPath(), "serve",  "--listen", "127.0.0.1:0",
                                  "--redis",     redisUrl, "--name",   name};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Process>(argv);
    const auto line = process_->firstLine(std::chrono::seconds(10));
    if (!line) return false;
    const auto colon = line->find(':');
    if (line->rfind("listening on ", 0) != 0 || colon == std::string::npos) return false;
    port_ = std::atoi(line->c_str() + colon + 1);
    return port_ > 0;
}

// ws uses io, so it is declared after io and destroyed before it.
struct Client::Impl {
    asio::io_context io;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
};

Client::Client() : impl_(std::make_unique<Impl>()) {}
Client::~Client() = default;

bool Client::connect(const std::string& url) {
    const auto hostAt = url.find("://") + 3;
    const auto colon = url.rfind(':');
    const std::string host = url.substr(hostAt, colon - hostAt), port = url.substr(colon + 1);
    impl_->ws = std::make_unique<websocket::stream<beast::tcp_stream>>(impl_->io);
    beast::error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto results = resolver.resolve(host, port, ec);
    if (ec) return false;
    beast::get_lowest_layer(*impl_->ws).connect(results, ec);
    if (ec) return false;
    impl_->ws->handshake(host + ":" + port, "/", ec);
    closed_ = false;
    return !ec;
}

// A write error is dropped here; a broken connection shows up in a later receive.
void Client::sendText(const std::string& frame) {
    beast::error_code ec;
    impl_->ws->text(true);
    impl_->ws->write(asio::buffer(frame), ec);
}

void Client::sendBinary(const std::string& frame) {
    beast::error_code ec;
    impl_->ws->binary(true);
    impl_->ws->write(asio::buffer(frame), ec);
}

std::optional<json> Client::receive(std::chrono::milliseconds timeout) {
    if (closed_) return std::nullopt;
    bool done = false;
    beast::error_code result;
    // The read is asynchronous so that run_for can limit it. The handler writes to this call's
    // locals, so receive must not return while it is pending.
    impl_->ws->async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
        result = ec;
        done = true;
    });
    // The context stops when it runs out of work, and a stopped one runs nothing until restarted.
    impl_->io.restart();
    impl_->io.run_for(timeout);
    if (!done) {
        // Cancelling leaves the stream unusable for reads; the tests treat it as the end.
        beast::get_lowest_layer(*impl_->ws).cancel();
        impl_->io.restart();
        // Runs the cancelled read's handler now, while done and result still exist.
        impl_->io.run();
        closed_ = true;
        return std::nullopt;
    }
    if (result) {
        closed_ = true;
        return std::nullopt;
    }
    const auto d = impl_->buffer.data();
    const std::string text(static_cast<const char*>(d.data()), d.size());
    impl_->buffer.consume(impl_->buffer.size());
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return json{{"t", "unreadable"}};
    return j;
}

std::optional<json> Client::waitFor(const std::string& t, std::chrono::milliseconds timeout) {
    return waitForOneOf({t}, timeout);
}

std::optional<json> Client::waitForOneOf(const std::vector<std::string>& ts,
                                         std::chrono::milliseconds timeout) {
    // One deadline covers all messages: with 5 s allowed and an unwanted message after 2 s, the
    // next receive gets 3 s.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto m = receive(left);
        if (!m) return std::nullopt;
        if (std::find(ts.begin(), ts.end(), m->value("t", "")) != ts.end()) return m;
        skipped.push_back(*m);
    }
}

// Closes the TCP socket directly, so no WebSocket close frame is sent first.
void Client::drop() {
    beast::error_code ec;
    beast::get_lowest_layer(*impl_->ws).socket().close(ec);
    closed_ = true;
}

Identity Identity::fresh(const std::string& name) {
    static std::mt19937_64 gen(std::random_device{}());
    auto hex = [] {
        static constexpr char k[] = "0123456789abcdef";
        std::string s;
        // Each digit takes 4 random bits, so a string of 32 digits carries 128.
        for (int i = 0; i < 32; ++i) s += k[gen() & 15];
        return s;
    };
    return {hex(), hex(), name};
}

json Identity::hello() const {
    json j{{"t", "hello"}, {"v", 1}, {"player", player}, {"token", token}};
    if (!name.empty()) j["name"] = name;
    return j;
}

}  // namespace online_test
