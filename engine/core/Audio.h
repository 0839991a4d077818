#pragma once
// The audio service the game uses: one-shot effects (no loop, pitch 1, pan 0) found by their
// relative resource names, and stopping. Every effect plays at the effects volume, 1.0 (full)
// unless the player's options lowered it. The default implementation only records what was asked,
// which is what headless runs and tests need.

#include <string>
#include <cstddef>
#include <deque>

namespace engine {

class AudioEngine {
  public:
    virtual ~AudioEngine() = default;
    // Returns an effect id, or -1 when nothing could be played.
    virtual int playEffect(const std::string& file) = 0;
    virtual void stopAllEffects() = 0;
    virtual void stopBackgroundMusic() = 0;

    // From 0 (silent) to 1 (full); values outside are clamped. Applies to effects started after.
    virtual void setEffectsVolume(float volume) {
        effectsVolume_ = volume < 0.f ? 0.f : volume > 1.f ? 1.f : volume;
    }
    float getEffectsVolume() const { return effectsVolume_; }

  private:
    float effectsVolume_ = 1.f;
};

// Keeps the most recent effects asked for (a bounded record: a headless run of a million matches
// must not grow with every sound) and counts them all.
class RecordingAudio : public AudioEngine {
public:
    explicit RecordingAudio(std::size_t keep = 256) : keep_(keep) {}
    int playEffect(const std::string& file) override {
        if (keep_ == 0) {
            // nothing is kept
        } else if (played.size() == keep_) {
            played.pop_front();
            played.push_back(file);
            volumes.pop_front();
            volumes.push_back(getEffectsVolume());
        } else {
            played.push_back(file);
            volumes.push_back(getEffectsVolume());
        }
        ++total;
        return static_cast<int>(total % 0x7fffffff);
    }
    void stopAllEffects() override { ++stopAllCount; }
    void stopBackgroundMusic() override { ++stopMusicCount; }

    std::deque<std::string> played;  // the most recent ones, oldest first
    std::deque<float> volumes;       // the effects volume each of `played` started at
    std::size_t total = 0;           // every effect asked for
    int stopAllCount = 0;
    int stopMusicCount = 0;

private:
    std::size_t keep_;
};

}  // namespace engine
