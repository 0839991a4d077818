#pragma once
// Spoken announcements for a player who does not look at the screen: the move log's sentences and
// the name of the card under the keyboard focus. A speech backend is the desktop's speech service
// (speech-dispatcher) or, on a phone, the platform's accessibility announcements; the announcer
// in front of it keeps the option, connects when the option is first turned on, and when no
// service answers says so once in the log (a warning) and writes the sentences there instead (as
// info lines, shown with --verbose).
//
// A speech service can accept a connection and then never answer (a daemon with no sound server
// behind it), and its client library waits for every answer. So the announcer talks to the
// backend from a worker thread of its own, through a bounded queue: the main thread only queues,
// and never waits on the service. A call that has been in flight longer than the stall limit
// (connecting included) means the service has stopped answering: the announcer says so once in
// the log and from then on writes the sentences there. The worker touches nothing but the
// backend. The announcer's own methods are for the main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Speech {
  public:
    virtual ~Speech() = default;
    // Says a sentence after what is being said; with `interrupt`, drops that first (the focus has
    // moved on and the old name no longer matters). May block as long as the service takes.
    virtual void say(const std::string& text, bool interrupt) = 0;
    // The language of the sentences to come, as a two-letter code ("en", "fr", "ar").
    virtual void setLanguage(const std::string& code) = 0;
};

// A backend that says nothing.
std::unique_ptr<Speech> createNullSpeech();
// The desktop's speech service, or null (with the reason in `whyNot`) when it does not answer or
// the game was built without its client library.
std::unique_ptr<Speech> createSpeechDispatcher(std::string* whyNot);

// Makes a backend when the option is first turned on; null when there is no service. Runs on the
// announcer's worker thread, and may block.
using SpeechConnector = std::function<std::unique_ptr<Speech>(std::string* whyNot)>;

class Announcer {
  public:
    // Sentences waiting for the service beyond this many: the oldest is dropped.
    static constexpr std::size_t kQueueLimit = 32;
    static constexpr std::chrono::milliseconds kDefaultStallLimit{4000};

    explicit Announcer(SpeechConnector connect,
                       std::chrono::milliseconds stallLimit = kDefaultStallLimit);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // The option. Turning it on the first time starts connecting to the service.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // A connection was tried and no service answered, or the service stopped answering: the
    // options screen says so. Known once the connection attempt has ended or stalled.
    bool serviceMissing();

    void setLanguage(const std::string& code);
    // A sentence of the move log, queued after the others. Nothing happens while the option is off.
    void announce(const std::string& sentence);
    // The focus moved: this replaces whatever is still being said.
    void focus(const std::string& name);

    // Waits, at most `limit`, until the worker has handed everything queued to the service (or
    // found no service); true when it has. For tests and for a clean shut-down; the game's frames
    // never call it.
    bool settle(std::chrono::milliseconds limit);

    struct Worker;

  private:
    void say(const std::string& text, bool interrupt);
    // Takes in what the worker found out: a failed connection or a stall. Logs it once.
    void check();

    SpeechConnector connect_;
    std::chrono::milliseconds stallLimit_;
    std::shared_ptr<Worker> worker_;
    std::string language_ = "en";
    bool enabled_ = false;
    bool missing_ = false;
};

// The process-wide announcer, connecting through the desktop's speech service unless a connector
// was installed first (tests, the Android host).
Announcer& announcer();
// Replaces the process-wide announcer by one with this connector (off, not yet connected); an
// empty connector gives back the desktop's speech service.
void setSpeechConnector(SpeechConnector connect,
                        std::chrono::milliseconds stallLimit = Announcer::kDefaultStallLimit);

}  // namespace platform
