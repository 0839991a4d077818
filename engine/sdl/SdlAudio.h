#pragma once
// One-shot effects through SDL_mixer. Without an audio device (CI machines have none) it logs one
// line and plays nothing, so the game runs the same with or without sound.

#include <SDL_mixer.h>

#include <string>
#include <unordered_map>

#include "engine/core/Audio.h"

namespace engine {

// The mixer's volume (0..MIX_MAX_VOLUME) for an effects volume from 0 to 1.
int mixerVolume(float volume);

class SdlAudio : public AudioEngine {
  public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // The channel the effect plays on, or -1 (no device, missing or unreadable file, no channel).
    int playEffect(const std::string& file) override;
    void stopAllEffects() override;
    void stopBackgroundMusic() override;

    bool isAvailable() const { return open_; }
    size_t cachedEffects() const { return chunks_.size(); }

  private:
    bool open_ = false;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace engine
