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
    return static_cast<int>(z >> 33);
}

ScopedRandomSource::ScopedRandomSource(RandomSource& source) : previous_(current) {
    current = &source;
}

ScopedRandomSource::~ScopedRandomSource() {
    current = previous_;
}

std::uint32_t MinStdRandom::seedFromTicks(std::uint32_t ticks) {
    std::uint32_t seed = ticks % kModulus;
    return seed == 0 ? 1 : seed;
}
