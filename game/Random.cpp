/*
 * Routes the game's randomness through one replaceable source and implements the repeatable ones.
 * Callers go through randomSource(), which uses the installed pointer or falls back to the system
 * clock and std::rand(). The repeatable sources keep separate state for shuffle ticks and for
 * rand(), so drawing from one does not shift the other.
 */
#include "game/Random.h"

#include <chrono>
#include <cstdlib>

namespace {

class DefaultRandom : public RandomSource {
  public:
    std::uint32_t clockTicks() override {
        auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        return static_cast<std::uint32_t>(ticks);
    }
    int rand() override { return std::rand(); }
};

DefaultRandom& defaultSource() {
    static DefaultRandom source;
    return source;
}

RandomSource* current = nullptr;

}  // namespace

RandomSource& randomSource() {
    return current ? *current : defaultSource();
}

void setRandomSource(RandomSource* source) {
    current = source;
}

SeededRandom::SeededRandom(std::uint32_t seed)
    : ticks_(seed), state_(0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(seed) << 1)) {}

std::uint32_t SeededRandom::clockTicks() {
    return ticks_++;
}

int SeededRandom::rand() {
    // splitmix64: good enough spread for parity and small moduli, which is all the game asks.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Dropping 33 bits leaves 31, so the cast to int cannot turn negative.
    return static_cast<int>(z >> 33);
}

std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t mixInto(std::uint64_t key, std::uint64_t value) {
    // The + 1 lets a value of 0, such as the first match or round, still add to the sum.
    return mix64(key + 0x9E3779B97F4A7C15ull * (value + 1) + (key << 6) + (key >> 2));
}

DealStreams::DealStreams(std::uint64_t seed)
    : seed_(mix64(seed ^ 0x5DEECE66Dull)), randState_(mixInto(seed_, 0xA11CEull)) {}

// randState_ is left alone, so rand() continues its stream across matches.
void DealStreams::startMatch(int match) {
    match_ = static_cast<std::uint64_t>(match);
    round_ = 0;
    shuffle_ = 0;
}

void DealStreams::startRound(int round) {
    round_ = static_cast<std::uint64_t>(round);
    shuffle_ = 0;
}

std::uint32_t DealStreams::clockTicks() {
    const std::uint64_t key = mixInto(mixInto(mixInto(seed_, match_), round_), shuffle_++);
    return static_cast<std::uint32_t>(key >> 32);
}

int DealStreams::rand() {
    return static_cast<int>(mix64(randState_ += 0x9E3779B97F4A7C15ull) >> 33);
}

// Guards nest as long as they end in reverse order, each putting back the source it found.
ScopedRandomSource::ScopedRandomSource(RandomSource& source) : previous_(current) {
    current = &source;
}

ScopedRandomSource::~ScopedRandomSource() {
    current = previous_;
}

std::uint32_t MinStdRandom::seedFromTicks(std::uint32_t ticks) {
    // A zero state would stay zero, since 0 x 48271 is 0; ticks of 2147483647 therefore give seed
    // 1.
    std::uint32_t seed = ticks % kModulus;
    return seed == 0 ? 1 : seed;
}
