#include "engine/sdl/SdlAudio.h"

#include <SDL.h>

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"

namespace engine {

int mixerVolume(float volume) {
    const float clamped = volume < 0.f ? 0.f : volume > 1.f ? 1.f : volume;
    return static_cast<int>(clamped * MIX_MAX_VOLUME + 0.5f);
}

SdlAudio::SdlAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: no audio device (%s); effects are silent", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("audio: no audio device (%s); effects are silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(16);
    open_ = true;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [path, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudio::playEffect(const std::string& file) {
    if (!open_) return -1;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        log("audio: effect %s not found", file.c_str());
        return -1;
    }
    auto it = chunks_.find(path);
    if (it == chunks_.end()) {
        // The file is closed here rather than by the mixer, which leaks it when decoding fails.
        Mix_Chunk* chunk = nullptr;
        if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) {
            chunk = Mix_LoadWAV_RW(rw, 0);
            SDL_RWclose(rw);
        }
        if (!chunk) log("audio: cannot load %s: %s", path.c_str(), Mix_GetError());
        // An unreadable file stays cached as null so it is not decoded again on every play.
        it = chunks_.emplace(path, chunk).first;
    }
    if (!it->second) return -1;
    const int channel = Mix_PlayChannel(-1, it->second, 0);
    if (channel < 0) {
        log("audio: no free channel for %s", file.c_str());
        return channel;
    }
    // Set on the channel as the effect starts, so a change of volume leaves sounds already
    // playing as they began.
    Mix_Volume(channel, mixerVolume(getEffectsVolume()));
    return channel;
}

void SdlAudio::stopAllEffects() {
    if (open_) Mix_HaltChannel(-1);
}

void SdlAudio::stopBackgroundMusic() {
    if (open_) Mix_HaltMusic();
}

}  // namespace engine
