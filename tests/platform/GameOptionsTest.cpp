// The player's options: defaults, keys, survival across a reopened store, and what they mean in
// seconds and volumes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Audio.h"
#include "engine/core/KeyValueStore.h"
#include "platform/GameOptions.h"

namespace {

using platform::CpuPace;
using platform::FlightSpeed;
using platform::GameOptions;
using platform::Pace;

TEST(GameOptions, DefaultsKeepTheDocumentedBehaviour) {
    engine::MemoryStore empty;
    const GameOptions o = GameOptions::load(&empty);
    EXPECT_EQ(o, GameOptions());
    EXPECT_EQ(GameOptions::load(nullptr), GameOptions());
    EXPECT_TRUE(o.sound);
    EXPECT_EQ(o.effectsVolume, 100);
    EXPECT_TRUE(o.voiceLines);
    EXPECT_FALSE(o.liftPlayable);
    EXPECT_FALSE(o.pointAtPack);
    const Pace pace(o);
    EXPECT_FLOAT_EQ(pace.cpuDelay(), 1.0f);
    EXPECT_FLOAT_EQ(pace.flight(0.2f), 0.2f);
}

TEST(GameOptions, SurviveAReopenedStoreUnderTheirOwnKeys) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vk-options-" + std::to_string(::getpid()) + ".db"))
                                 .string();
    std::filesystem::remove(path);
    GameOptions o;
    o.sound = false;
    o.effectsVolume = 35;
    o.voiceLines = false;
    o.cpuPace = CpuPace::Instant;
    o.flightSpeed = FlightSpeed::Fast;
    o.liftPlayable = true;
    o.pointAtPack = true;
    {
        engine::SqliteStore store(path);
        o.save(store);
    }
    engine::SqliteStore store(path);
    EXPECT_EQ(GameOptions::load(&store), o);
    // The documented switch keeps its key and its type; the new ones are readable by name.
    EXPECT_FALSE(store.getBoolForKey("sndeffects", true));
    EXPECT_EQ(store.getIntegerForKey("opt_effectsvolume", -1), 35);
    EXPECT_EQ(store.getStringForKey("opt_cpupace", ""), "instant");
    EXPECT_EQ(store.getStringForKey("opt_flightspeed", ""), "fast");
    EXPECT_TRUE(store.getBoolForKey("opt_liftplayable", false));
    EXPECT_TRUE(store.getBoolForKey("opt_pointpack", false));
    EXPECT_FALSE(store.getBoolForKey("opt_voicelines", true));
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
}

TEST(GameOptions, StrangeStoredValuesReadAsDefaults) {
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"opt_effectsvolume", "101"},  {"opt_effectsvolume", "-1"},
                 {"opt_effectsvolume", "loud"}, {"opt_cpupace", "FAST"},
                 {"opt_cpupace", ""},           {"opt_flightspeed", "warp"},
                 {"opt_voicelines", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        engine::MemoryStore store;
        store.setStringForKey(c.key, c.value);
        // The memory store keeps types apart; a text under an integer key reads as the default.
        EXPECT_EQ(GameOptions::load(&store), GameOptions());
    }
    engine::MemoryStore store;
    store.setIntegerForKey("opt_effectsvolume", 250);
    EXPECT_EQ(GameOptions::load(&store).effectsVolume, 100);
    store.setIntegerForKey("opt_effectsvolume", 0);
    EXPECT_EQ(GameOptions::load(&store).effectsVolume, 0);
}

TEST(Pace, TurnsTheOptionsIntoSeconds) {
    const struct {
        CpuPace cpu;
        FlightSpeed flight;
        float delay;
        float flightOf02;
    } cases[] = {{CpuPace::Normal, FlightSpeed::Normal, 1.0f, 0.2f},
                 {CpuPace::Fast, FlightSpeed::Normal, 0.4f, 0.2f},
                 {CpuPace::Instant, FlightSpeed::Fast, 0.0f, 0.1f},
                 {CpuPace::Normal, FlightSpeed::Fast, 1.0f, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(platform::paceName(c.cpu)) + "/" + platform::flightName(c.flight));
        engine::MemoryStore store;
        GameOptions o;
        o.cpuPace = c.cpu;
        o.flightSpeed = c.flight;
        o.save(store);
        const Pace pace = Pace::fromStore(&store);
        EXPECT_FLOAT_EQ(pace.cpuDelay(), c.delay);
        EXPECT_FLOAT_EQ(pace.flight(0.2f), c.flightOf02);
    }
}

TEST(GameOptions, WhatIsHeard) {
    const struct {
        bool sound;
        int volume;
        bool voice;
        bool effects;
        bool voices;
    } cases[] = {{true, 100, true, true, true},
                 {true, 100, false, true, false},
                 {true, 0, true, false, false},
                 {false, 100, true, false, false},
                 {true, 1, true, true, true}};
    // One gate for every case: it follows each change of one kept store, and a new store in the
    // place of the last one.
    platform::SoundGate gate;
    engine::MemoryStore kept;
    for (const auto& c : cases) {
        GameOptions o;
        o.sound = c.sound;
        o.effectsVolume = c.volume;
        o.voiceLines = c.voice;
        EXPECT_EQ(o.effectsAudible(), c.effects) << c.sound << c.volume << c.voice;
        EXPECT_EQ(o.voiceAudible(), c.voices) << c.sound << c.volume << c.voice;
        // A file is judged by what it is: the voiced character's lines by the voice option.
        EXPECT_EQ(o.hears("snds/mp3/zarkun/_12_chwwr.mp3"), c.voices);
        EXPECT_EQ(o.hears("snds/mp3/draw.mp3"), c.effects);
        EXPECT_EQ(o.hears("snds/mp3/zarkun/_win_m3ak.mp3"), c.voices);
        // The table's quick reading of the store gives the same answers.
        engine::MemoryStore store;
        o.save(store);
        o.save(kept);
        for (const char* file : {"snds/mp3/zarkun/_12_chwwr.mp3", "snds/mp3/draw.mp3"}) {
            EXPECT_EQ(platform::soundHeard(&store, file), o.hears(file)) << file;
            EXPECT_EQ(gate.heard(&store, file), o.hears(file)) << file;
            EXPECT_EQ(gate.heard(&kept, file), o.hears(file)) << file;
        }
    }
    EXPECT_TRUE(gate.heard(nullptr, "snds/mp3/draw.mp3"));

    engine::RecordingAudio audio;
    GameOptions o;
    o.effectsVolume = 40;
    platform::applyAudioOptions(o, &audio);
    audio.playEffect("snds/mp3/draw.mp3");
    // The sound switch is the table's to check; the volume stays for when it is turned on again.
    o.sound = false;
    o.effectsVolume = 70;
    platform::applyAudioOptions(o, &audio);
    audio.playEffect("snds/mp3/draw.mp3");
    ASSERT_EQ(audio.volumes.size(), 2u);
    EXPECT_FLOAT_EQ(audio.volumes[0], 0.4f);
    EXPECT_FLOAT_EQ(audio.volumes[1], 0.7f);
    platform::applyAudioOptions(o, nullptr);
}

}  // namespace
