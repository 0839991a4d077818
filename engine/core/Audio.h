#pragma once
// The audio service the game uses: one-shot effects (no loop, pitch 1, pan 0, gain 1) found by their
// relative resource names, and stopping. The default implementation only records what was asked,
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
};

class RecordingAudio : public AudioEngine {
public:
    int playEffect(const std::string& file) override {
        played.push_back(file);
        return static_cast<int>(played.size());
    }
    void stopAllEffects() override { ++stopAllCount; }
    void stopBackgroundMusic() override { ++stopMusicCount; }

    std::vector<std::string> played;
    int stopAllCount = 0;
    int stopMusicCount = 0;
};

}  // namespace engine
