// Effects through SDL_mixer on SDL's dummy audio driver, and the silent fall-back when no device
// can be opened.

#include <cstdint>
#include <fstream>

#include "SdlFixture.h"
#include "engine/sdl/SdlAudio.h"

namespace {

using namespace engine;

// A tenth of a second of a 440 Hz square wave as 16-bit mono PCM.
void writeWav(const std::string& path) {
    const std::uint32_t rate = 22050, samples = rate / 10, bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (std::uint32_t i = 0; i < samples; ++i) u16((i / 25) % 2 ? 0x2000 : 0xE000);
}

class AudioTest : public sdltest::SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        FileUtils::getInstance()->setSearchPaths({tempDir().string() + "/"});
        writeWav((tempDir() / "beep.wav").string());
        std::ofstream(tempDir() / "broken.mp3") << "not a sound";
    }
};

TEST_F(AudioTest, PlaysEffectsFromACacheAndRefusesBadFiles) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio;
    ASSERT_TRUE(audio.isAvailable());
    const int first = audio.playEffect("beep.wav");
    const int second = audio.playEffect("beep.wav");
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second);  // both play at once, on different channels
    EXPECT_EQ(audio.cachedEffects(), 1u);
    audio.stopAllEffects();
    audio.stopBackgroundMusic();

    EXPECT_EQ(audio.playEffect("missing.wav"), -1);
    EXPECT_EQ(audio.playEffect("broken.mp3"), -1);
    EXPECT_EQ(audio.playEffect("broken.mp3"), -1);
    EXPECT_EQ(audio.cachedEffects(), 2u);  // the broken file is remembered, not decoded again
}

// The effects volume reaches the mixer channel each effect starts on; a change leaves the effects
// already playing at the volume they began with.
TEST_F(AudioTest, EachEffectStartsAtTheEffectsVolume) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio;
    ASSERT_TRUE(audio.isAvailable());
    const int full = audio.playEffect("beep.wav");
    ASSERT_GE(full, 0);
    EXPECT_EQ(Mix_Volume(full, -1), MIX_MAX_VOLUME);
    audio.setEffectsVolume(0.25f);
    const int quiet = audio.playEffect("beep.wav");
    ASSERT_GE(quiet, 0);
    EXPECT_EQ(Mix_Volume(quiet, -1), mixerVolume(0.25f));
    EXPECT_EQ(Mix_Volume(full, -1), MIX_MAX_VOLUME);
    audio.setEffectsVolume(0.f);
    const int silent = audio.playEffect("beep.wav");
    ASSERT_GE(silent, 0);
    EXPECT_EQ(Mix_Volume(silent, -1), 0);

    const struct {
        float volume;
        int mixer;
    } cases[] = {{-1.f, 0},
                 {0.f, 0},
                 {0.5f, MIX_MAX_VOLUME / 2},
                 {1.f, MIX_MAX_VOLUME},
                 {3.f, MIX_MAX_VOLUME}};
    for (const auto& c : cases) EXPECT_EQ(mixerVolume(c.volume), c.mixer) << c.volume;
}

// A silent device is closed (its mixing thread would wake the process all the time), never while
// an effect plays, and the next effect opens it again with the cached sound.
TEST_F(AudioTest, TheDeviceClosesAfterSilenceAndOpensForTheNextEffect) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio(0.05);
    ASSERT_TRUE(audio.isAvailable());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Uint64 started = SDL_GetTicks64();
        ASSERT_GE(audio.playEffect("beep.wav"), 0);  // a tenth of a second
        EXPECT_TRUE(audio.isDeviceOpen());
        while (audio.isDeviceOpen() && SDL_GetTicks64() - started < 10000) SDL_Delay(5);
        EXPECT_FALSE(audio.isDeviceOpen());
        EXPECT_GE(SDL_GetTicks64() - started, 100u + 50u) << "closed before the effect and the "
                                                             "silence after it were over";
        EXPECT_EQ(audio.cachedEffects(), 1u);
    }
    audio.stopAllEffects();  // harmless on a closed device
}

// Nothing of the sound system starts with the audio object: no audio subsystem, no device and
// its mixing thread, until the first effect (or the question whether there is a device).
TEST_F(AudioTest, TheSoundSystemStartsWithTheFirstEffect) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.isStarted());
        audio.stopAllEffects();  // harmless before the start
        audio.stopBackgroundMusic();
        EXPECT_FALSE(audio.isStarted());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_FALSE(audio.isDeviceOpen());
        EXPECT_GE(audio.playEffect("beep.wav"), 0);
        EXPECT_TRUE(audio.isStarted());
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_TRUE(audio.isDeviceOpen());
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // given back with the object
    {
        SdlAudio unused;  // made and dropped without a sound: nothing to give back
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioTest, WithoutADeviceEverythingIsSilentAndSafe) {
    setenv("SDL_AUDIODRIVER", "vk-no-such-driver", 1);
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.isAvailable());
        EXPECT_EQ(audio.playEffect("beep.wav"), -1);
        audio.stopAllEffects();
        audio.stopBackgroundMusic();
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
