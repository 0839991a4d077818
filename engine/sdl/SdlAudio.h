#pragma once
// One-shot effects through SDL_mixer. Without an audio device (CI machines have none) it logs one
// line and plays nothing, so the game runs the same with or without sound.
//
// Nothing of the sound system starts before the first effect: the audio device, its mixing
// thread, and on the desktop SDL_mixer itself with the decoder libraries it pulls in (loaded at
// run time, see SdlAudio.cpp), so the window and the menu come up without them.
//
// An open device keeps a mixing thread that wakes the process dozens of times a second even when
// nothing plays, so the device is closed after a spell of silence and opened again by the next
// effect; the decoded effects stay cached across that.

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <string>
#include <unordered_map>

#include "engine/core/Audio.h"

namespace engine {

// The mixer's volume (0..MIX_MAX_VOLUME) for an effects volume from 0 to 1.
int mixerVolume(float volume);

class SdlAudio : public AudioEngine {
  public:
    // `closeAfterSilence`: seconds without a playing effect after which the device is closed.
    explicit SdlAudio(double closeAfterSilence = 3.0);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // The channel the effect plays on, or -1 (no device, missing or unreadable file, no channel).
    int playEffect(const std::string& file) override;
    void stopAllEffects() override;
    void stopBackgroundMusic() override;

    // A device could be opened: starts the sound system on the first call, as the first effect
    // does.
    bool isAvailable();
    // The sound system was started (by the first effect or isAvailable).
    bool isStarted() const { return started_; }
    // The device is open now (it closes itself after the silence above).
    bool isDeviceOpen() const;
    size_t cachedEffects() const { return chunks_.size(); }

  private:
    // Loads the mixer, starts SDL's audio and opens the device, once; true when it can play.
    bool start();
    bool openDevice();
    void closeDeviceLocked();
    static void onChannelFinished(int channel);
    static Uint32 onSilenceTimer(Uint32 interval, void* param);

    bool started_ = false;
    bool available_ = false;
    bool deviceOpen_ = false;
    Uint32 closeAfterMs_;
    SDL_AudioSpec spec_{};  // what the device was opened with, to know whether chunks still fit
    SDL_TimerID timer_ = 0;
    std::atomic<Uint64> lastSound_{0};  // SDL ticks of the last effect started or finished
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace engine
