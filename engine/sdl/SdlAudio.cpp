#include "engine/sdl/SdlAudio.h"

#include <SDL.h>

#if VK_HAVE_ALSA
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#endif

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"

namespace engine {

int mixerVolume(float volume) {
    const float clamped = volume < 0.f ? 0.f : volume > 1.f ? 1.f : volume;
    return static_cast<int>(clamped * MIX_MAX_VOLUME + 0.5f);
}

namespace {

#if VK_HAVE_ALSA
// ALSA reports every step of a failed device search on standard error by itself (eight lines on
// a machine without a sound card), before SDL can tell us anything. Its messages go to the
// engine's log at debug level instead; the one warning below says what the player needs to know.
// SDL loads the same libasound at run time, so the handler set here is the one it uses.
void alsaToLog(const char* file, int line, const char* function, int err, const char* format, ...) {
    if (!logEnabled(LogLevel::Debug)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logDebug("audio: ALSA %s:%d (%s): %s%s%s", file, line, function, text, err ? ": " : "",
             err ? snd_strerror(err) : "");
}
#endif

void quietSoundLibraries() {
#if VK_HAVE_ALSA
    snd_lib_error_set_handler(&alsaToLog);
#endif
}

}  // namespace

SdlAudio::SdlAudio() {
    quietSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning("audio: no sound device (%s); the game runs silent", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logWarning("audio: no sound device (%s); the game runs silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(16);
    const char* driver = SDL_GetCurrentAudioDriver();
    logDebug("audio: playing through %s", driver ? driver : "an unnamed driver");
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
    auto* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(file);
    if (path.empty() && files->repairFile(file)) path = files->fullPathForFilename(file);
    if (path.empty()) {
        log("audio: effect %s not found", file.c_str());
        return -1;
    }
    auto it = chunks_.find(path);
    if (it == chunks_.end()) {
        // The file is closed here rather than by the mixer, which leaks it when decoding fails.
        auto load = [&path]() -> Mix_Chunk* {
            SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
            if (!rw) return nullptr;
            Mix_Chunk* c = Mix_LoadWAV_RW(rw, 0);
            SDL_RWclose(rw);
            return c;
        };
        Mix_Chunk* chunk = load();
        // A damaged file is written again from the program's copy and decoded once more.
        if (!chunk && files->repairFile(file)) chunk = load();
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
