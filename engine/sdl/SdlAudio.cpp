#include "engine/sdl/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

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

// The mixer's functions the effects use. The desktop game is not linked with SDL_mixer: the
// library and the sixty-odd decoder, synthesiser and sound-server libraries it needs are loaded
// when the first effect is asked for, so that a start to the menu maps none of them (the loader's
// work, and their pages, were a good part of the start). Android and the browser link it.
#define VK_MIXER_FUNCTIONS(X) \
    X(Mix_Init)               \
    X(Mix_Quit)               \
    X(Mix_OpenAudio)          \
    X(Mix_CloseAudio)         \
    X(Mix_QuerySpec)          \
    X(Mix_AllocateChannels)   \
    X(Mix_ChannelFinished)    \
    X(Mix_LoadWAV_RW)         \
    X(Mix_FreeChunk)          \
    X(Mix_PlayChannel)        \
    X(Mix_Playing)            \
    X(Mix_HaltChannel)        \
    X(Mix_HaltMusic)          \
    X(Mix_Volume)

struct MixerFunctions {
#define VK_MIXER_POINTER(name) decltype(&::name) name = nullptr;
    VK_MIXER_FUNCTIONS(VK_MIXER_POINTER)
#undef VK_MIXER_POINTER
};

#if VK_MIXER_AT_RUN_TIME
// SDL_mixer 2's library name (its ABI): the one the package installs and the linker would record.
constexpr char kMixerLibrary[] = "libSDL2_mixer-2.0.so.0";
#endif

// The mixer, loaded on the first call; null (and the reason in `why`) when it cannot be.
const MixerFunctions* loadMixer(std::string& why) {
    static MixerFunctions functions;
    static bool tried = false, loaded = false;
    static std::string failure;
    if (!tried) {
        tried = true;
#if VK_MIXER_AT_RUN_TIME
        // Kept loaded to the end of the process, as a linked library would be.
        if (void* library = SDL_LoadObject(kMixerLibrary)) {
            loaded = true;
#define VK_MIXER_LOAD(name)                                                                 \
    functions.name = reinterpret_cast<decltype(&::name)>(SDL_LoadFunction(library, #name)); \
    loaded = loaded && functions.name;
            VK_MIXER_FUNCTIONS(VK_MIXER_LOAD)
#undef VK_MIXER_LOAD
        }
        if (!loaded) failure = SDL_GetError();
#else
#define VK_MIXER_LINKED(name) functions.name = &::name;
        VK_MIXER_FUNCTIONS(VK_MIXER_LINKED)
#undef VK_MIXER_LINKED
        loaded = true;
#endif
    }
    why = failure;
    return loaded ? &functions : nullptr;
}

// Set by SdlAudio::start once the mixer is loaded; every call below runs after it.
const MixerFunctions* mix = nullptr;

// SDL_mixer is one per process. Opening and closing the device, and the calls that may meet a
// closing from the timer thread, are behind this lock. The mixing thread's call-back takes no lock
// (it runs while SDL holds the device's own lock, which the calls under this one take).
std::recursive_mutex gAudioMutex;
std::atomic<SdlAudio*> gInstance{nullptr};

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

SdlAudio::SdlAudio(double closeAfterSilence)
    : closeAfterMs_(static_cast<Uint32>(std::max(0.0, std::ceil(closeAfterSilence * 1000)))) {}

bool SdlAudio::isAvailable() {
    return start();
}

bool SdlAudio::start() {
    if (started_) return available_;
    started_ = true;
    std::string why;
    mix = loadMixer(why);
    if (!mix) {
        logWarning("audio: no sound library (%s); the game runs silent", why.c_str());
        return false;
    }
    quietSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
        logWarning("audio: no sound device (%s); the game runs silent", SDL_GetError());
        return false;
    }
    mix->Mix_Init(MIX_INIT_MP3);
    std::lock_guard lock(gAudioMutex);
    gInstance = this;
    if (!openDevice()) {
        logWarning("audio: no sound device (%s); the game runs silent", Mix_GetError());
        gInstance = nullptr;
        mix->Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER);
        return false;
    }
    available_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    logDebug("audio: playing through %s", driver ? driver : "an unnamed driver");
    return true;
}

SdlAudio::~SdlAudio() {
    if (!available_) return;
    {
        std::lock_guard lock(gAudioMutex);
        if (timer_) SDL_RemoveTimer(timer_);
        timer_ = 0;
        gInstance = nullptr;
        closeDeviceLocked();
        for (auto& [path, chunk] : chunks_)
            if (chunk) mix->Mix_FreeChunk(chunk);
        chunks_.clear();
        gInstance = nullptr;
    }
    mix->Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER);
}

bool SdlAudio::openDevice() {
    if (deviceOpen_) return true;
    if (mix->Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return false;
    mix->Mix_AllocateChannels(16);
    mix->Mix_ChannelFinished(&SdlAudio::onChannelFinished);
    // While the device is open the timer looks now and then whether it has been silent long
    // enough.
    lastSound_ = SDL_GetTicks64();
    timer_ = SDL_AddTimer(std::max<Uint32>(1, closeAfterMs_), &onSilenceTimer, this);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    mix->Mix_QuerySpec(&frequency, &format, &channels);
    if (frequency != spec_.freq || format != spec_.format || channels != spec_.channels) {
        // Chunks are converted to the device's format when decoded; another format needs them
        // decoded again.
        for (auto& [path, chunk] : chunks_)
            if (chunk) mix->Mix_FreeChunk(chunk);
        chunks_.clear();
    }
    spec_.freq = frequency;
    spec_.format = format;
    spec_.channels = static_cast<Uint8>(channels);
    deviceOpen_ = true;
    return true;
}

void SdlAudio::closeDeviceLocked() {
    if (!deviceOpen_) return;
    // Returns once no call-back is running on the mixing thread.
    mix->Mix_ChannelFinished(nullptr);
    mix->Mix_HaltChannel(-1);
    mix->Mix_CloseAudio();
    deviceOpen_ = false;
}

bool SdlAudio::isDeviceOpen() const {
    std::lock_guard lock(gAudioMutex);
    return deviceOpen_;
}

void SdlAudio::onChannelFinished(int) {
    if (SdlAudio* self = gInstance.load()) self->lastSound_ = SDL_GetTicks64();
}

Uint32 SdlAudio::onSilenceTimer(Uint32, void* param) {
    std::lock_guard lock(gAudioMutex);
    auto* self = static_cast<SdlAudio*>(param);
    // Compared, not followed: after the destructor the pointer names nothing.
    if (self != gInstance.load() || !self->deviceOpen_) return 0;
    const Uint64 quiet = SDL_GetTicks64() - self->lastSound_;
    if (mix->Mix_Playing(-1) > 0 || quiet < self->closeAfterMs_) {
        const Uint64 left =
            mix->Mix_Playing(-1) > 0 ? self->closeAfterMs_ : self->closeAfterMs_ - quiet;
        return static_cast<Uint32>(std::max<Uint64>(1, left));
    }
    self->timer_ = 0;
    self->closeDeviceLocked();
    return 0;
}

int SdlAudio::playEffect(const std::string& file) {
    if (!start()) return -1;
    auto* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(file);
    if (path.empty() && files->repairFile(file)) path = files->fullPathForFilename(file);
    if (path.empty()) {
        log("audio: effect %s not found", file.c_str());
        return -1;
    }
    std::lock_guard lock(gAudioMutex);
    if (!openDevice()) {
        log("audio: cannot open the audio device again (%s)", Mix_GetError());
        return -1;
    }
    auto it = chunks_.find(path);
    if (it == chunks_.end()) {
        // The file is closed here rather than by the mixer, which leaks it when decoding fails.
        auto load = [&path]() -> Mix_Chunk* {
            SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
            if (!rw) return nullptr;
            Mix_Chunk* c = mix->Mix_LoadWAV_RW(rw, 0);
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
    const int channel = mix->Mix_PlayChannel(-1, it->second, 0);
    lastSound_ = SDL_GetTicks64();
    if (channel < 0) {
        log("audio: no free channel for %s", file.c_str());
        return channel;
    }
    // Set on the channel as the effect starts, so a change of volume leaves sounds already
    // playing as they began.
    mix->Mix_Volume(channel, mixerVolume(getEffectsVolume()));
    return channel;
}

void SdlAudio::stopAllEffects() {
    std::lock_guard lock(gAudioMutex);
    if (deviceOpen_) mix->Mix_HaltChannel(-1);
}

void SdlAudio::stopBackgroundMusic() {
    std::lock_guard lock(gAudioMutex);
    if (deviceOpen_) mix->Mix_HaltMusic();
}

}  // namespace engine
