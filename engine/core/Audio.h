#pragma once
// The audio service the game uses: one-shot effects (no loop, pitch 1, pan 0) found by their
// relative resource names, and stopping. Every effect plays at the effects volume, 1.0 (full)
// unless the player's options lowered it. The default implementation only records what was asked,
// which is what headless runs and tests need.

#include <string>
#include <vector>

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

class RecordingAudio : public AudioEngine {
  public:
    int playEffect(const std::string& file) override {
        played.push_back(file);
        volumes.push_back(getEffectsVolume());
        return static_cast<int>(played.size());
    }
    void stopAllEffects() override { ++stopAllCount; }
    void stopBackgroundMusic() override { ++stopMusicCount; }

    std::vector<std::string> played;
    // The effects volume each of `played` started at.
    std::vector<float> volumes;
    int stopAllCount = 0;
    int stopMusicCount = 0;
};

}  // namespace engine
