/*
 * Passes sentences from the main thread to a speech backend that may block. Announcer queues items
 * under the worker's mutex; Worker::run() connects, then takes one item at a time and speaks it
 * with the mutex released. The worker only records its state, and check(), called from the main
 * thread, turns a failed link or an overlong call into missing_, which stays set for that
 * announcer's life. Worker is held by shared pointers on both sides, so a thread stuck in a call
 * keeps its data after the announcer is gone.
 */
#include "platform/Speech.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"

namespace platform {

namespace {

// Counts as a working service: sentences given to it are taken from the queue and are not logged.
class NullSpeech : public Speech {
  public:
    void say(const std::string&, bool) override {}
    void setLanguage(const std::string&) override {}
};

std::unique_ptr<Announcer>& instance() {
    static std::unique_ptr<Announcer> a;
    return a;
}

using Clock = std::chrono::steady_clock;

// The service's client library explains itself over several lines; the log keeps one.
std::string oneLine(const std::string& why) {
    // Runs of white space become one space and the ends are trimmed: "no", a line break, a tab,
    // "server" and a line break give "no server".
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
    return folded;
}

}  // namespace

std::unique_ptr<Speech> createNullSpeech() {
    return std::make_unique<NullSpeech>();
}

// What the main thread and the worker share, under one mutex. The worker thread alone touches
// the backend; it outlives the announcer when a call into the service never returns.
struct Announcer::Worker {
    struct Item {
        bool language = false;  // a language code rather than a sentence
        std::string text;
        bool interrupt = false;
    };
    enum class Link { Connecting, Up, Failed };

    std::mutex mutex;
    std::condition_variable wake;  // something queued, or stop
    std::condition_variable idle;  // the queue ran dry, the link changed, or the thread ended
    std::deque<Item> queue;
    Link link = Link::Connecting;
    std::string why;
    // True while the connector or a backend call runs; `since` has a meaning only then.
    bool inFlight = false;
    Clock::time_point since;
    bool stop = false;
    bool ended = false;
    std::thread thread;

    static void run(const std::shared_ptr<Worker>& self, const SpeechConnector& connect);
};

// `self` and `connect` refer to the thread's own copies, made by std::thread, so they stay valid
// after a detach.
void Announcer::Worker::run(const std::shared_ptr<Worker>& self, const SpeechConnector& connect) {
    Worker& w = *self;
    {
        // Connecting counts as a call in flight, so the stall limit covers it as well.
        std::lock_guard lock(w.mutex);
        w.inFlight = true;
        w.since = Clock::now();
    }
    std::string why;
    // Called without the mutex, so the main thread can go on queueing. An empty connector counts
    // as a failed link.
    std::unique_ptr<Speech> speech = connect ? connect(&why) : nullptr;
    {
        std::lock_guard lock(w.mutex);
        w.inFlight = false;
        w.link = speech ? Link::Up : Link::Failed;
        w.why = why;
    }
    w.idle.notify_all();
    while (speech) {
        Item item;
        {
            std::unique_lock lock(w.mutex);
            w.wake.wait(lock, [&] { return w.stop || !w.queue.empty(); });
            // Stop goes before the queue: items still waiting are not spoken.
            if (w.stop) break;
            item = std::move(w.queue.front());
            w.queue.pop_front();
            // Set under the same lock as the pop; otherwise settle() could see an empty queue and
            // nothing in flight with this item still unsaid.
            w.inFlight = true;
            w.since = Clock::now();
        }
        if (item.language)
            speech->setLanguage(item.text);
        else
            speech->say(item.text, item.interrupt);
        {
            std::lock_guard lock(w.mutex);
            w.inFlight = false;
        }
        w.idle.notify_all();
    }
    // The backend is closed on this thread before `ended` is set, so whoever waits for `ended`
    // waits for the closing too.
    speech.reset();
    {
        std::lock_guard lock(w.mutex);
        w.ended = true;
    }
    w.idle.notify_all();
}

Announcer::Announcer(SpeechConnector connect, std::chrono::milliseconds stallLimit)
    : connect_(std::move(connect)), stallLimit_(stallLimit) {}

Announcer::~Announcer() {
    if (!worker_) return;
    bool ended;
    {
        std::unique_lock lock(worker_->mutex);
        worker_->stop = true;
        worker_->wake.notify_all();
        // A worker inside a call that never returns is left to the process's end.
        const bool stuck = missing_ && worker_->inFlight;
        // Gives a call under way up to 500 ms to finish, or no time if it is already known to be
        // stuck. The wait releases the mutex, which the worker needs to set `ended`.
        ended = worker_->idle.wait_for(lock, std::chrono::milliseconds(stuck ? 0 : 500),
                                       [&] { return worker_->ended; });
    }
    // A std::thread destroyed while still joinable ends the process, so it is either joined or
    // detached here.
    if (ended)
        worker_->thread.join();
    else
        worker_->thread.detach();
}

// Turning the option off keeps the worker and its connection for the next time. Once the service
// is missing, turning it on does not try again.
void Announcer::setEnabled(bool on) {
    enabled_ = on;
    if (!on || worker_ || missing_) return;
    worker_ = std::make_shared<Worker>();
    // Queued before the thread exists, so no lock is needed and the language precedes the first
    // sentence.
    worker_->queue.push_back({true, language_, false});
    worker_->thread = std::thread(Worker::run, worker_, connect_);
}

// No timer runs this: a stall is noticed at the next call that comes through here. With the
// default limit, a call begun 4001 ms ago is a stall and one begun 4000 ms ago is not.
void Announcer::check() {
    if (!worker_ || missing_) return;
    std::deque<Worker::Item> unsaid;
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->link == Worker::Link::Failed) {
            missing_ = true;
            const std::string why = oneLine(worker_->why);
            engine::logWarning(
                " QUORIV: no speech service (%s); announcements go to the log's info "
                "lines (--verbose)",
                why.empty() ? "none answered" : why.c_str());
        } else if (worker_->inFlight && Clock::now() - worker_->since > stallLimit_) {
            missing_ = true;
            const long ms = static_cast<long>(stallLimit_.count());
            if (worker_->link == Worker::Link::Connecting)
                engine::logWarning(
                    " QUORIV: no speech service (it did not answer within %ld ms); "
                    "announcements go to the log's info lines (--verbose)",
                    ms);
            else
                engine::logWarning(
                    " QUORIV: the speech service stopped answering (nothing for %ld "
                    "ms); announcements go to the log's info lines (--verbose)",
                    ms);
        }
        if (!missing_) return;
        // The waiting sentences are taken out under the lock and logged after it. With stop set, a
        // worker whose call does return later leaves its loop instead of speaking.
        unsaid.swap(worker_->queue);
        worker_->stop = true;
    }
    worker_->wake.notify_all();
    for (const auto& item : unsaid)
        if (!item.language) engine::logInfo(" QUORIV: say: %s", item.text.c_str());
}

bool Announcer::serviceMissing() {
    check();
    return missing_;
}

bool Announcer::settle(std::chrono::milliseconds limit) {
    if (!worker_) return true;
    std::unique_lock lock(worker_->mutex);
    return worker_->idle.wait_for(lock, limit, [&] {
        auto& w = *worker_;
        return w.ended || w.link == Worker::Link::Failed ||
               (w.link == Worker::Link::Up && w.queue.empty() && !w.inFlight);
    });
}

void Announcer::setLanguage(const std::string& code) {
    // Kept even without a worker, because setEnabled() queues it when it starts one.
    language_ = code;
    check();
    if (!worker_ || missing_) return;
    {
        std::lock_guard lock(worker_->mutex);
        // Only the newest language change is left waiting.
        std::erase_if(worker_->queue, [](const Worker::Item& i) { return i.language; });
        worker_->queue.push_back({true, code, false});
    }
    worker_->wake.notify_all();
}

void Announcer::announce(const std::string& sentence) {
    say(sentence, false);
}

void Announcer::focus(const std::string& name) {
    say(name, true);
}

void Announcer::say(const std::string& text, bool interrupt) {
    if (!enabled_ || text.empty()) return;
    check();
    if (!worker_ || missing_) {
        engine::logInfo(" QUORIV: say: %s", text.c_str());
        return;
    }
    {
        std::lock_guard lock(worker_->mutex);
        auto& q = worker_->queue;
        // A focus name not yet said is replaced by the newer one.
        if (interrupt)
            std::erase_if(q, [](const Worker::Item& i) { return !i.language && i.interrupt; });
        // With 32 items waiting, the oldest sentence goes and the new one makes 32 again. A
        // language item is passed over, since losing it would leave later sentences in the wrong
        // language.
        if (q.size() >= kQueueLimit) {
            auto oldest =
                std::find_if(q.begin(), q.end(), [](const Worker::Item& i) { return !i.language; });
            if (oldest != q.end()) q.erase(oldest);
        }
        q.push_back({false, text, interrupt});
    }
    worker_->wake.notify_all();
}

Announcer& announcer() {
    auto& a = instance();
    if (!a) a = std::make_unique<Announcer>(createSpeechDispatcher);
    return *a;
}

// The new announcer starts off and in "en", so the option and language must be set again. The old
// one is destroyed here, which may take its 500 ms wait, and references from announcer() to it are
// no longer valid.
void setSpeechConnector(SpeechConnector connect, std::chrono::milliseconds stallLimit) {
    instance() = std::make_unique<Announcer>(
        connect ? std::move(connect) : SpeechConnector(createSpeechDispatcher), stallLimit);
}

}  // namespace platform
