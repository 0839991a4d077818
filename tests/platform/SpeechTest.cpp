#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "platform/Speech.h"

namespace {

using platform::Announcer;
using platform::Speech;

// Writes down what it is asked to say, as "text" or "!text" for an interrupting one.
struct RecordingSpeech : Speech {
    std::vector<std::string>* said;
    std::vector<std::string>* languages;
    void say(const std::string& text, bool interrupt) override {
        said->push_back((interrupt ? "!" : "") + text);
    }
    void setLanguage(const std::string& code) override { languages->push_back(code); }
};

struct LogCapture {
    std::vector<std::string> lines;
    engine::LogSink previous;
    LogCapture() {
        previous = engine::setLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { engine::setLogSink(previous); }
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
    a.announce("before the option");
    EXPECT_EQ(connections, 0);
    a.setEnabled(true);
    a.announce("Reda joue le 2 de coupes : tu dois piocher 2");
    a.focus("5 de bâtons");
    a.focus("");
    a.announce("À toi de jouer");
    a.setEnabled(false);
    a.announce("after the option");
    a.setEnabled(true);
    a.announce("on again");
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
    a.setEnabled(false);
    a.setEnabled(true);
    a.focus("4 of cups");
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(a.serviceMissing());
    int reports = 0;
    for (const auto& l : log.lines)
        reports += l.find("no speech service (no daemon)") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[1].find("say: Your turn"), std::string::npos);
    EXPECT_NE(log.lines[2].find("say: 4 of cups"), std::string::npos);
}

TEST(Speech, AServicesReasonOverSeveralLinesIsLoggedInOne) {
    LogCapture log;
    Announcer a([](std::string* why) {
        *why = "Error: Can't connect to the socket.\nAutospawn:\r\n  Spawn failed.\n\n";
        return std::unique_ptr<Speech>();
    });
    a.setEnabled(true);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(
        log.lines[0].find(
            "no speech service (Error: Can't connect to the socket. Autospawn: Spawn failed.)"),
        std::string::npos)
        << log.lines[0];
    EXPECT_EQ(log.lines[0].find('\n'), std::string::npos);
}

}  // namespace
