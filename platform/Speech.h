#pragma once
// Spoken announcements for a player who does not look at the screen: the move log's sentences and
// the name of the card under the keyboard focus. A speech backend is the desktop's speech service
// (speech-dispatcher) or, on a phone, the platform's accessibility announcements; the announcer
// in front of it keeps the option, connects when the option is first turned on, and when no
// service answers says so once in the log (a warning) and writes the sentences there instead (as
// info lines, shown with --verbose). Main thread
// only.

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Speech {
  public:
    virtual ~Speech() = default;
    // Says a sentence after what is being said; with `interrupt`, drops that first (the focus has
    // moved on and the old name no longer matters).
    virtual void say(const std::string& text, bool interrupt) = 0;
    // The language of the sentences to come, as a two-letter code ("en", "fr", "ar").
    virtual void setLanguage(const std::string& code) = 0;
};

// A backend that says nothing.
std::unique_ptr<Speech> createNullSpeech();
// The desktop's speech service, or null (with the reason in `whyNot`) when it does not answer or
// the game was built without its client library.
std::unique_ptr<Speech> createSpeechDispatcher(std::string* whyNot);

// Makes a backend when the option is first turned on; null when there is no service.
using SpeechConnector = std::function<std::unique_ptr<Speech>(std::string* whyNot)>;

class Announcer {
  public:
    explicit Announcer(SpeechConnector connect);

    // The option. Turning it on the first time connects to the service.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // A connection was tried and no service answered: the options screen says so.
    bool serviceMissing() const { return missing_; }

    void setLanguage(const std::string& code);
    // A sentence of the move log, queued after the others. Nothing happens while the option is off.
    void announce(const std::string& sentence);
    // The focus moved: this replaces whatever is still being said.
    void focus(const std::string& name);

  private:
    void say(const std::string& text, bool interrupt);

    SpeechConnector connect_;
    std::unique_ptr<Speech> speech_;
    std::string language_ = "en";
    bool enabled_ = false;
    bool tried_ = false;
    bool missing_ = false;
};

// The process-wide announcer, connecting through the desktop's speech service unless a connector
// was installed first (tests, the Android host).
Announcer& announcer();
// Replaces the process-wide announcer by one with this connector (off, not yet connected); an
// empty connector gives back the desktop's speech service.
void setSpeechConnector(SpeechConnector connect);

}  // namespace platform
