/*
 * Tests the announcer with backends made by the tests, so no real speech service is needed. The
 * announcer is given a function that makes the backend; a null result means there is no service,
 * with the reason written to the string passed in. The test's calls queue text, a worker hands it
 * to say(), and settle() waits up to a limit and tells whether the work was done. Lists, gate and
 * log capture are declared before the announcer, so they outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "platform/Speech.h"

namespace {

using namespace std::chrono_literals;
using platform::Announcer;
using platform::Speech;

// Writes down what it is asked to say, as "text" or "!text" for an interrupting one. It runs on the
// announcer's worker: the test reads what it wrote after the announcer has settled.
struct RecordingSpeech : Speech {
    // Both lists belong to the test. The pointers have no default, so the factory must set them
    // before it hands the object over.
    std::vector<std::string>* said;
    std::vector<std::string>* languages;
    void say(const std::string& text, bool interrupt) override {
        said->push_back((interrupt ? "!" : "") + text);
    }
    void setLanguage(const std::string& code) override { languages->push_back(code); }
};

struct LogCapture {
    // Lines can come from the announcer's worker while the test counts, so both sides lock.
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
        // Adds 1 for a line that contains the text, however often it occurs there.
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST(Speech, SentencesAndFocusReachTheServiceInOrderOnlyWhileOn) {
    std::vector<std::string> said, languages;
    int connections = 0;
    Announcer a([&](std::string*) {
        ++connections;
        auto s = std::make_unique<RecordingSpeech>();
        s->said = &said;
        s->languages = &languages;
        return std::unique_ptr<Speech>(std::move(s));
    });
    a.setLanguage("fr");
    // Text given while off is dropped for good, and doesn't even cause a connection.
    a.announce("before the option");
    ASSERT_TRUE(a.settle(2s));
    EXPECT_EQ(connections, 0);
    a.setEnabled(true);
    a.announce("Reda joue le 2 de coupes : tu dois piocher 2");
    a.focus("5 de bâtons");
    // An empty name says nothing, and it must not take back the name before it.
    a.focus("");
    a.announce("À toi de jouer");
    ASSERT_TRUE(a.settle(2s));
    a.setEnabled(false);
    a.announce("after the option");
    a.setEnabled(true);
    a.announce("on again");
    ASSERT_TRUE(a.settle(2s));
    // Turning it off and on keeps the connection, and the language set before there was one is
    // passed on just once.
    EXPECT_EQ(connections, 1);
    EXPECT_FALSE(a.serviceMissing());
    EXPECT_EQ(languages, std::vector<std::string>{"fr"});
    EXPECT_EQ(said, (std::vector<std::string>{"Reda joue le 2 de coupes : tu dois piocher 2",
                                              "!5 de bâtons", "À toi de jouer", "on again"}));
}

TEST(Speech, AMissingServiceIsReportedOnceAndTheSentencesAreLogged) {
    LogCapture log;
    engine::ScopedLogLevel level(engine::LogLevel::Info);
    int tries = 0;
    Announcer a([&](std::string* why) {
        ++tries;
        *why = "no daemon";
        return std::unique_ptr<Speech>();
    });
    a.setEnabled(true);
    a.announce("Your turn");
    ASSERT_TRUE(a.settle(2s));
    a.setEnabled(false);
    a.setEnabled(true);
    a.focus("4 of cups");
    // There is no settle() after focus(): once the service is known to be missing, the line must
    // be in the log when the call returns. Turning it off and on didn't try the service again.
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(a.serviceMissing());
    EXPECT_EQ(log.count("no speech service (no daemon)"), 1);
    // "Your turn" was queued while the connection was still being tried: it is logged too.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[1].find("say: Your turn"), std::string::npos);
    EXPECT_NE(log.lines[2].find("say: 4 of cups"), std::string::npos);
}

// A backend whose first sentence does not return until the test opens the gate: a service that
// is slow for a moment.
struct GatedSpeech : Speech {
    std::mutex* mutex;
    std::condition_variable* cv;
    bool* open;
    std::vector<std::string>* said;
    void say(const std::string& text, bool interrupt) override {
        // The mutex guards both the flag and the list. The gate stays open once opened, so later
        // sentences pass without waiting.
        std::unique_lock lock(*mutex);
        cv->wait(lock, [&] { return *open; });
        said->push_back((interrupt ? "!" : "") + text);
    }
    void setLanguage(const std::string&) override {}
};

// While the service is busy the game goes on queueing: the queue keeps the newest sentences, and
// of the focus names only the last one waits.
TEST(Speech, WhileTheServiceIsBusyTheQueueKeepsTheNewestSentencesAndTheLastFocus) {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::string> said;
    // The 60 s limit given last keeps the closed gate from being taken for a service that stopped
    // answering.
    Announcer a(
        [&](std::string*) {
            auto s = std::make_unique<GatedSpeech>();
            s->mutex = &mutex;
            s->cv = &cv;
            s->open = &open;
            s->said = &said;
            return std::unique_ptr<Speech>(std::move(s));
        },
        60s);
    a.setEnabled(true);
    a.announce("first");
    // If "first" were still queued, it would be the oldest entry and the first to be dropped.
    EXPECT_FALSE(a.settle(100ms));  // "first" is in the service's hands
    const int extra = static_cast<int>(Announcer::kQueueLimit) + 5;
    for (int i = 0; i < extra; ++i) a.announce("sentence " + std::to_string(i));
    a.focus("3 of coins");
    a.focus("4 of cups");
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(a.settle(5s));
    EXPECT_FALSE(a.serviceMissing());
    // The waiting focus name takes a place in the queue too. Of limit + 5 sentences the six
    // oldest, 0 to 5, are dropped, which leaves limit - 1 sentences and one name; "first" makes it
    // limit + 1, and said[1] is "sentence 6".
    ASSERT_EQ(said.size(), Announcer::kQueueLimit + 1);
    EXPECT_EQ(said.front(), "first");
    EXPECT_EQ(said[1],
              "sentence " + std::to_string(extra - static_cast<int>(Announcer::kQueueLimit) + 1));
    EXPECT_EQ(said.back(), "!4 of cups");
    EXPECT_EQ(std::count(said.begin(), said.end(), "!3 of coins"), 0);
}

TEST(Speech, AServicesReasonOverSeveralLinesIsLoggedInOne) {
    LogCapture log;
    Announcer a([](std::string* why) {
        *why = "Error: Can't connect to the socket.\nAutospawn:\r\n  Spawn failed.\n\n";
        return std::unique_ptr<Speech>();
    });
    // Turning it on is enough to try the service; no sentence has to be queued.
    a.setEnabled(true);
    ASSERT_TRUE(a.settle(2s));
    EXPECT_TRUE(a.serviceMissing());
    ASSERT_EQ(log.lines.size(), 1u);
    // A run of line breaks and spaces becomes one space, as between "Autospawn:" and "Spawn", and
    // the breaks at the end are dropped.
    EXPECT_NE(
        log.lines[0].find(
            "no speech service (Error: Can't connect to the socket. Autospawn: Spawn failed.)"),
        std::string::npos)
        << log.lines[0];
    EXPECT_EQ(log.lines[0].find('\n'), std::string::npos);
}

}  // namespace
