/*
 * Draws every number from one shared xoshiro256** state that Seed fills from a single 64-bit
 * value. Each draw advances the state once, so adding, dropping or reordering draws changes all
 * that follow in a seeded run.
 */
#include "engine/core/Random.h"

namespace qv {
namespace {
// splitmix64 seeding into xoshiro256**.
uint64_t gSeed = 0x9E3779B97F4A7C15ull;
uint64_t gState[4];

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Fills the state during static initialization; left at zero, Next would return 0 forever.
struct AutoSeed {
    AutoSeed() { Random::Seed(gSeed); }
} gAutoSeed;
} // namespace

void Random::Seed(uint64_t seed) {
    gSeed = seed;
    uint64_t x = seed;
    for (auto& s : gState)
        s = SplitMix(x);
}

uint64_t Random::CurrentSeed() {
    return gSeed;
}

uint64_t Random::Next() {
    const uint64_t result = Rotl(gState[1] * 5, 7) * 9;
    const uint64_t t = gState[1] << 17;
    gState[2] ^= gState[0];
    gState[3] ^= gState[1];
    gState[1] ^= gState[2];
    gState[0] ^= gState[3];
    gState[2] ^= t;
    gState[3] = Rotl(gState[3], 45);
    return result;
}

int Random::Range(int min, int maxExclusive) {
    // An empty range returns without using up a draw.
    if (maxExclusive <= min)
        return min;
    // Widened first, because the span of two distant ints can overflow an int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<int64_t>(Next() % span));
}

float Random::value() {
    // The top 24 bits fit a float exactly, and dividing by 2^24 - 1 makes 1.0 reachable.
    return static_cast<float>(Next() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
    return min + (max - min) * value();
}

} // namespace qv
