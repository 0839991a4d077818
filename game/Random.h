#pragma once
// The one seam through which the game reaches randomness.
//
// Two sources exist: the shuffle of the pack (and of the computer
// names) seeds a fresh minimal-standard generator from the wall clock for every shuffle, and the
// voice lines and the name draw take numbers from the process-wide rand(). Both are reached through
// RandomSource so that a test or the simulator can make a match repeatable; by default the real
// clock and the unseeded std::rand() answer.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Uniform 64-bit words that nobody watching the table can predict (a server's operating-system
// randomness). A clock-seeded shuffle has only 2^31 possible orders: an opponent who sees a few
// cards could search them all and learn the rest of the pack.
class UnpredictableBits {
  public:
    virtual ~UnpredictableBits() = default;
    virtual std::uint64_t next() = 0;
    // Uniform in [0, bound) without modulo bias; bound must be at least 1.
    std::uint64_t below(std::uint64_t bound) {
        const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % bound);
        std::uint64_t r;
        do {
            r = next();
        } while (r >= limit);
        return r % bound;
    }
};

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // When not null, shuffles draw from these bits instead of a generator seeded from clockTicks().
    // Null for the game's own sources, whose shuffles use that clock-seeded generator.
    virtual UnpredictableBits* unpredictable() { return nullptr; }
    // Clock ticks since the epoch, truncated to 32 bits: the raw material of a shuffle seed.
    virtual std::uint32_t clockTicks() = 0;
    // A non-negative pseudo-random integer, like std::rand().
    virtual int rand() = 0;
};

// The source in use. Never null.
RandomSource& randomSource();
// Installs a source (not owned); nullptr restores the default one.
void setRandomSource(RandomSource* source);

// A repeatable source: ticks come from a counter started at the seed, rand() from a private
// generator seeded with it. Each call to clockTicks() advances the counter, so two shuffles in a
// row still differ, as two shuffles a clock tick apart would.
class SeededRandom : public RandomSource {
  public:
    explicit SeededRandom(std::uint32_t seed);
    std::uint32_t clockTicks() override;
    int rand() override;

  private:
    std::uint32_t ticks_;
    std::uint64_t state_;
};

// The 64-bit finaliser of splitmix64: a bijection that spreads every input bit over the output.
std::uint64_t mix64(std::uint64_t x);
// Mixes one more value into a running key, so that keys of different tuples look unrelated.
std::uint64_t mixInto(std::uint64_t key, std::uint64_t value);

// A repeatable source for measurements, in which every shuffle has a stream of its own: the k-th
// shuffle of round r of match m is seeded from the mix of (seed, m, r, k), so runs with nearby
// seeds deal unrelated packs, successive rounds are independent deals, and two runs that play
// differently still meet the same packs at the same match and round. rand() is a stream of its
// own too, derived from the seed alone. The caller says when a match or a round begins.
class DealStreams : public RandomSource {
  public:
    explicit DealStreams(std::uint64_t seed);
    // The next shuffles belong to this match (counted from 0), from its first round on.
    void startMatch(int match);
    // The next shuffles belong to this round of the current match (counted from 0).
    void startRound(int round);
    std::uint32_t clockTicks() override;
    int rand() override;

  private:
    std::uint64_t seed_;
    std::uint64_t match_ = 0, round_ = 0, shuffle_ = 0;
    std::uint64_t randState_;
};

// Installs a source for the lifetime of the guard and restores the previous one after.
class ScopedRandomSource {
  public:
    explicit ScopedRandomSource(RandomSource& source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

  private:
    RandomSource* previous_;
};

// Minimal-standard linear congruential generator: x' = 48271 x mod 2147483647.
class MinStdRandom {
  public:
    static constexpr std::uint32_t kModulus = 2147483647u;
    static constexpr std::uint32_t kMultiplier = 48271u;

    // The seed rule of the shuffle: ticks reduced modulo the modulus, 0 replaced by 1.
    static std::uint32_t seedFromTicks(std::uint32_t ticks);

    explicit MinStdRandom(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        // x * 48271 mod (2^31 - 1) without a division: the product's bits above the 31st, added
        // to the 31 below, give the same remainder (2^31 is 1 modulo the modulus), at most once
        // more than the modulus.
        const std::uint64_t p = static_cast<std::uint64_t>(state_) * kMultiplier;
        const auto r = static_cast<std::uint32_t>((p & kModulus) + (p >> 31));
        state_ = r >= kModulus ? r - kModulus : r;
        return state_;
    }
    // Uniform in [0, bound) without modulo bias; bound must be at least 1.
    std::uint32_t below(std::uint32_t bound) {
        // Outputs are 1..kModulus-1: kModulus-1 equally likely values. Reject the ragged top.
        constexpr std::uint32_t range = kModulus - 1;
        const std::uint32_t limit = range - range % bound;
        std::uint32_t r;
        do {
            r = next() - 1;
        } while (r >= limit);
        return r % bound;
    }

  private:
    std::uint32_t state_;
};

// Forward Fisher-Yates: for i from 0 to n-2, j uniform in [0, n-1-i], swap i with i+j when j > 0.
template <class T>
void shuffleWithSeed(std::span<T> items, std::uint32_t seed) {
    if (items.size() < 2) return;
    MinStdRandom gen(seed);
    const auto n = static_cast<std::uint32_t>(items.size());
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        std::uint32_t j = gen.below(n - i);
        if (j != 0) std::swap(items[i], items[i + j]);
    }
}
template <class T>
void shuffleWithSeed(std::vector<T>& items, std::uint32_t seed) {
    shuffleWithSeed(std::span<T>(items), seed);
}

// The game's shuffle: a fresh generator seeded from the clock of the current source.
// (With a source that offers unpredictable bits, the same forward pass draws from them.)
template <class T>
void clockShuffle(std::span<T> items) {
    if (UnpredictableBits* bits = randomSource().unpredictable()) {
        const std::size_t n = items.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const auto j = static_cast<std::size_t>(bits->below(n - i));
            if (j != 0) std::swap(items[i], items[i + j]);
        }
        return;
    }
    shuffleWithSeed(items, MinStdRandom::seedFromTicks(randomSource().clockTicks()));
}
template <class T>
void clockShuffle(std::vector<T>& items) {
    clockShuffle(std::span<T>(items));
}

// The process-wide rand() of the game, through the current source.
inline int gameRand() {
    return randomSource().rand();
}
