#pragma once
// The player's options and the one place that turns them into numbers.
//
// Stored in the key-value store under keys of their own; the older "sndeffects" switch keeps its
// meaning (off silences every sound, effects and voice lines alike) and stays the menu's sound
// button. On top of it:
//   "opt_effectsvolume"  integer 0..100, default 100: the volume of every one-shot sound
//   "opt_voicelines"     bool, default true: the computer character's voice lines
//   "opt_cpupace"        string "normal" (default), "fast" or "instant": the computer's thinking
//   "opt_flightspeed"    string "normal" (default) or "fast": how fast cards fly
//   "opt_liftplayable"   bool, default false: lift the cards that may be played
//   "opt_pointpack"      bool, default false: point at the pack when drawing is the only move
// Unknown or out-of-range stored values read as the default.

#include <cstdint>
#include <string>

namespace engine {
class AudioEngine;
class KeyValueStore;
}  // namespace engine

namespace platform {

enum class CpuPace { Normal, Fast, Instant };
enum class FlightSpeed { Normal, Fast };

struct GameOptions {
    static constexpr const char* kEffectsVolumeKey = "opt_effectsvolume";
    static constexpr const char* kVoiceLinesKey = "opt_voicelines";
    static constexpr const char* kCpuPaceKey = "opt_cpupace";
    static constexpr const char* kFlightSpeedKey = "opt_flightspeed";
    static constexpr const char* kLiftPlayableKey = "opt_liftplayable";
    static constexpr const char* kPointPackKey = "opt_pointpack";
    static constexpr const char* kSoundKey = "sndeffects";

    bool sound = true;
    int effectsVolume = 100;
    bool voiceLines = true;
    CpuPace cpuPace = CpuPace::Normal;
    FlightSpeed flightSpeed = FlightSpeed::Normal;
    bool liftPlayable = false;
    bool pointAtPack = false;

    // Defaults for a missing store.
    static GameOptions load(engine::KeyValueStore* store);
    // Writes every option (each key committed on its own).
    void save(engine::KeyValueStore& store) const;

    // Whether a plain effect (a card, the deal, the cheering) is heard, and a voice line.
    bool effectsAudible() const { return sound && effectsVolume > 0; }
    bool voiceAudible() const { return effectsAudible() && voiceLines; }
    // Whether this sound file is heard: a voice line (the voiced character's folder) by
    // voiceAudible(), any other by effectsAudible().
    bool hears(const std::string& file) const {
        return isVoiceLine(file) ? voiceAudible() : effectsAudible();
    }
    static bool isVoiceLine(const std::string& file) {
        return file.find("/zarkun/") != std::string::npos;
    }

    bool operator==(const GameOptions&) const = default;
};

const char* paceName(CpuPace pace);
const char* flightName(FlightSpeed speed);

// What the options mean in seconds and factors; the table, the simulator and the tests all take
// their durations from here, so they run the same code at any pace.
class Pace {
  public:
    // The documented durations at normal pace.
    static constexpr float kNormalCpuDelay = 1.0f;

    Pace() = default;
    explicit Pace(const GameOptions& o) : cpu_(o.cpuPace), flight_(o.flightSpeed) {}
    Pace(CpuPace cpu, FlightSpeed flight) : cpu_(cpu), flight_(flight) {}
    static Pace fromStore(engine::KeyValueStore* store) { return Pace(GameOptions::load(store)); }

    // How long a computer seat thinks before its move: 1.0 s normal, 0.4 s fast, 0 instant.
    float cpuDelay() const;
    // The factor on every card flight's duration: 1.0 normal, 0.5 fast.
    float flightScale() const;
    float flight(float normalSeconds) const { return normalSeconds * flightScale(); }

  private:
    CpuPace cpu_ = CpuPace::Normal;
    FlightSpeed flight_ = FlightSpeed::Normal;
};

// The menu's sound switch (key "sndeffects"): on when unset or without a store.
bool soundSwitchOn(engine::KeyValueStore* store);

// Whether this sound file is heard now, by the options in the store (all on without a store): the
// same answer as GameOptions::load(store).hears(file), reading only the keys it needs.
bool soundHeard(engine::KeyValueStore* store, const std::string& file);

// soundHeard() for one who plays many sounds: the options are read again only when the store has
// changed since (KeyValueStore::version), not at every sound.
class SoundGate {
  public:
    bool heard(engine::KeyValueStore* store, const std::string& file);

  private:
    const engine::KeyValueStore* store_ = nullptr;
    std::uint64_t version_ = 0;
    bool on_ = true, voiceLines_ = true;
};

// Gives the audio service the effects volume.
void applyAudioOptions(const GameOptions& options, engine::AudioEngine* audio);

}  // namespace platform
