/*
 * Reads the player's options from the key-value store, writes them back and turns them into
 * delays, factors and audibility answers. load() starts from the struct's defaults and replaces
 * them with what the store holds, and Pace takes its two speeds from such a loaded set. Sound
 * questions go straight to the store instead: soundHeard() reads it at each call, and SoundGate
 * keeps the answers until the store or its version changes.
 */
#include "platform/GameOptions.h"

#include "engine/core/Audio.h"
#include "engine/core/KeyValueStore.h"

namespace platform {

const char* paceName(CpuPace pace) {
    switch (pace) {
        case CpuPace::Fast:
            return "fast";
        case CpuPace::Instant:
            return "instant";
        case CpuPace::Normal:
            // Normal leaves the switch to reach the shared return, which also catches a value
            // outside the enum.
            break;
    }
    return "normal";
}

const char* flightName(FlightSpeed speed) {
    return speed == FlightSpeed::Fast ? "fast" : "normal";
}

GameOptions GameOptions::load(engine::KeyValueStore* store) {
    GameOptions o;
    if (!store) return o;
    o.sound = store->getBoolForKey(kSoundKey, true);
    const int volume = store->getIntegerForKey(kEffectsVolumeKey, 100);
    // An out-of-range volume becomes 100 and is not clamped to the nearer bound: -5 and 150 both
    // give 100, while a stored 0 stays 0.
    o.effectsVolume = volume >= 0 && volume <= 100 ? volume : 100;
    o.voiceLines = store->getBoolForKey(kVoiceLinesKey, true);
    const std::string pace = store->getStringForKey(kCpuPaceKey, "normal");
    o.cpuPace = pace == "fast"      ? CpuPace::Fast
                : pace == "instant" ? CpuPace::Instant
                                    : CpuPace::Normal;
    o.flightSpeed = store->getStringForKey(kFlightSpeedKey, "normal") == "fast"
                        ? FlightSpeed::Fast
                        : FlightSpeed::Normal;
    o.liftPlayable = store->getBoolForKey(kLiftPlayableKey, false);
    o.pointAtPack = store->getBoolForKey(kPointPackKey, false);
    return o;
}

void GameOptions::save(engine::KeyValueStore& store) const {
    store.setBoolForKey(kSoundKey, sound);
    store.setIntegerForKey(kEffectsVolumeKey, effectsVolume);
    store.setBoolForKey(kVoiceLinesKey, voiceLines);
    // The words written here must be the ones load() compares with; a word it does not know would
    // come back as Normal.
    store.setStringForKey(kCpuPaceKey, paceName(cpuPace));
    store.setStringForKey(kFlightSpeedKey, flightName(flightSpeed));
    store.setBoolForKey(kLiftPlayableKey, liftPlayable);
    store.setBoolForKey(kPointPackKey, pointAtPack);
}

float Pace::cpuDelay() const {
    switch (cpu_) {
        case CpuPace::Fast:
            return 0.4f;
        case CpuPace::Instant:
            return 0.0f;
        case CpuPace::Normal:
            break;
    }
    return kNormalCpuDelay;
}

float Pace::flightScale() const {
    return flight_ == FlightSpeed::Fast ? 0.5f : 1.0f;
}

bool soundSwitchOn(engine::KeyValueStore* store) {
    return !store || store->getBoolForKey(GameOptions::kSoundKey, true);
}

bool soundHeard(engine::KeyValueStore* store, const std::string& file) {
    if (!store) return true;
    if (!soundSwitchOn(store)) return false;
    const int volume = store->getIntegerForKey(GameOptions::kEffectsVolumeKey, 100);
    // An out-of-range volume reads as the default, as in load().
    if (volume == 0) return false;
    return !GameOptions::isVoiceLine(file) ||
           store->getBoolForKey(GameOptions::kVoiceLinesKey, true);
}

bool SoundGate::heard(engine::KeyValueStore* store, const std::string& file) {
    if (!store) return true;
    // store_ starts null, so the first call with a store reads the options. The pointer is
    // compared too, since two stores may show the same version number.
    if (store != store_ || store->version() != version_) {
        on_ = soundSwitchOn(store) &&
              store->getIntegerForKey(GameOptions::kEffectsVolumeKey, 100) != 0;
        voiceLines_ = store->getBoolForKey(GameOptions::kVoiceLinesKey, true);
        store_ = store;
        version_ = store->version();
    }
    return on_ && (voiceLines_ || !GameOptions::isVoiceLine(file));
}

void applyAudioOptions(const GameOptions& options, engine::AudioEngine* audio) {
    if (!audio) return;
    // The sound switch is not folded in: whoever plays a sound asks effectsAudible(), and the
    // menu's switch can then turn sound back on without coming through here.
    audio->setEffectsVolume(static_cast<float>(options.effectsVolume) / 100.0f);
}

}  // namespace platform
