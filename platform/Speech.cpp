#include "platform/Speech.h"

#include "engine/core/Log.h"

namespace platform {

namespace {

class NullSpeech : public Speech {
  public:
    void say(const std::string&, bool) override {}
    void setLanguage(const std::string&) override {}
};

std::unique_ptr<Announcer>& instance() {
    static std::unique_ptr<Announcer> a;
    return a;
}

}  // namespace

std::unique_ptr<Speech> createNullSpeech() {
    return std::make_unique<NullSpeech>();
}

Announcer::Announcer(SpeechConnector connect) : connect_(std::move(connect)) {}

void Announcer::setEnabled(bool on) {
    enabled_ = on;
    if (!on || tried_) return;
    tried_ = true;
    std::string why;
    speech_ = connect_ ? connect_(&why) : nullptr;
    if (!speech_) {
        missing_ = true;
        // The service's client library explains itself over several lines; the log keeps one.
        std::string folded;
        for (char ch : why) {
            const bool space = ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ';
            if (space) {
                if (!folded.empty() && folded.back() != ' ') folded += ' ';
            } else {
                folded += ch;
            }
        }
        while (!folded.empty() && folded.back() == ' ') folded.pop_back();
        why = folded;
        engine::logWarning(
            " QUORIV: no speech service (%s); announcements go to the log's info lines (--verbose)",
            why.empty() ? "none answered" : why.c_str());
        return;
    }
    speech_->setLanguage(language_);
}

void Announcer::setLanguage(const std::string& code) {
    language_ = code;
    if (speech_) speech_->setLanguage(code);
}

void Announcer::announce(const std::string& sentence) {
    say(sentence, false);
}

void Announcer::focus(const std::string& name) {
    say(name, true);
}

void Announcer::say(const std::string& text, bool interrupt) {
    if (!enabled_ || text.empty()) return;
    if (speech_)
        speech_->say(text, interrupt);
    else
        engine::logInfo(" QUORIV: say: %s", text.c_str());
}

Announcer& announcer() {
    auto& a = instance();
    if (!a) a = std::make_unique<Announcer>(createSpeechDispatcher);
    return *a;
}

void setSpeechConnector(SpeechConnector connect) {
    instance() = std::make_unique<Announcer>(connect ? std::move(connect)
                                                     : SpeechConnector(createSpeechDispatcher));
}

}  // namespace platform
