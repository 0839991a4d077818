// The announcer in front of the desktop's real speech client library, talking to a stand-in
// service on a unix socket of the test's own (the library finds it through SPEECHD_ADDRESS): a
// service that accepts the connection and then never answers must not hold up the game.

#include <gtest/gtest.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "platform/Speech.h"

namespace {

using namespace std::chrono_literals;

// A speech service that takes connections. With `greets`, it answers each command line with an
// "OK" until it is asked to speak, and from then on says nothing; without, it never reads a line.
class SilentService {
  public:
    explicit SilentService(bool greets) : greets_(greets) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("vk-speech-" + std::to_string(getpid()) + "-" + std::to_string(serial_++)))
                    .string();
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        unlink(path_.c_str());
        ok_ = listener_ >= 0 &&
              bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(listener_, 4) == 0;
        if (greets_ && ok_) thread_ = std::thread([this] { serve(); });
    }
    ~SilentService() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // Closing the sockets ends the client library's wait in the abandoned worker.
        if (client_ >= 0) close(client_);
        if (listener_ >= 0) close(listener_);
        unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    std::string address() const { return "unix_socket:" + path_; }
    bool askedToSpeak() const { return askedToSpeak_; }

  private:
    // Waits for readable data on `fd` while the test runs; false once it is over.
    bool waitFor(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    void serve() {
        if (!waitFor(listener_)) return;
        client_ = accept(listener_, nullptr, nullptr);
        std::string pending;
        char buf[512];
        while (client_ >= 0 && waitFor(client_)) {
            const ssize_t n = read(client_, buf, sizeof buf);
            if (n <= 0) return;
            pending.append(buf, static_cast<size_t>(n));
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (strncasecmp(line.c_str(), "SPEAK", 5) == 0) askedToSpeak_ = true;
                if (askedToSpeak_) continue;  // from here on, silence
                const std::string answer = "200 OK\r\n";
                if (write(client_, answer.data(), answer.size()) < 0) return;
            }
        }
    }

    static inline int serial_ = 0;
    bool greets_;
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> askedToSpeak_ = false;
    std::thread thread_;
};

// Ends the test process with a failure if the body does not come back in time: without this a
// game that waits on the service would hang the suite instead of failing it.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, limit, [&] { return done_; })) {
                  std::fprintf(stderr, "the announcer waited on a silent speech service\n");
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    engine::LogSink previous;
    LogCapture() {
        previous = engine::setLogSink([this](const std::string& l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
        });
    }
    ~LogCapture() { engine::setLogSink(previous); }
    int count(const std::string& part) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST(SpeechService, ASilentServiceHoldsNothingUpAndIsGivenUpWithOneWarning) {
    struct Case {
        const char* name;
        bool greets;
        const char* warning;
    };
    const Case cases[] = {
        {"accepts the connection and never answers", false, "no speech service (it did not answer"},
        {"answers the greeting, never a sentence", true, "the speech service stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentService service(c.greets);
        ASSERT_TRUE(service.ok());
        ASSERT_EQ(setenv("SPEECHD_ADDRESS", service.address().c_str(), 1), 0);
        LogCapture log;
        engine::ScopedLogLevel level(engine::LogLevel::Info);
        {
            Watchdog watchdog(20s);
            platform::Announcer a(platform::createSpeechDispatcher, 300ms);
            a.setLanguage("fr");
            a.setEnabled(true);
            a.announce("À toi de jouer");
            // The first sentence is in the service's hands (or the connection still is).
            EXPECT_FALSE(a.settle(700ms));
            a.announce("Reda joue le 5 de bâtons");
            EXPECT_TRUE(a.serviceMissing());
            a.focus("4 de coupes");
            a.announce("Naima joue le 7 de coupes");
        }
        EXPECT_EQ(log.count(c.warning), 1);
        EXPECT_EQ(log.count("speech service"), 1);
        EXPECT_EQ(log.count("say: Reda joue le 5 de bâtons"), 1);
        EXPECT_EQ(log.count("say: 4 de coupes"), 1);
        EXPECT_EQ(log.count("say: Naima joue le 7 de coupes"), 1);
        if (c.greets) {
            EXPECT_TRUE(service.askedToSpeak());
        }
        unsetenv("SPEECHD_ADDRESS");
    }
}

}  // namespace
