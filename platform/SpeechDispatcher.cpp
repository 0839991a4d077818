// The desktop's speech service through speech-dispatcher's client library. One connection in the
// simple (single-threaded) mode: no call-back ever comes from the library's side. Every call waits
// for the service's answer, so the announcer makes them from its worker thread only.

#include <libspeechd.h>

#include <cstdlib>

#include "platform/Speech.h"

namespace platform {

namespace {

class SpeechDispatcher : public Speech {
  public:
    explicit SpeechDispatcher(SPDConnection* connection) : connection_(connection) {}
    ~SpeechDispatcher() override { spd_close(connection_); }
    SpeechDispatcher(const SpeechDispatcher&) = delete;
    SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

    void say(const std::string& text, bool interrupt) override {
        if (interrupt) spd_cancel(connection_);
        // A focus name is text that the next one may cut; a sentence of the log is a message,
        // spoken whole and in order.
        spd_say(connection_, interrupt ? SPD_TEXT : SPD_MESSAGE, text.c_str());
    }
    void setLanguage(const std::string& code) override {
        spd_set_language(connection_, code.c_str());
    }

  private:
    SPDConnection* connection_;
};

}  // namespace

std::unique_ptr<Speech> createSpeechDispatcher(std::string* whyNot) {
    char* error = nullptr;
    SPDConnection* c =
        spd_open2("vorna-korvel", "table", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    if (!c) {
        if (whyNot) *whyNot = error ? error : "speech-dispatcher did not answer";
        free(error);
        return nullptr;
    }
    free(error);
    return std::make_unique<SpeechDispatcher>(c);
}

}  // namespace platform
