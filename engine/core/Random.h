#pragma once
// The game's one uniform random source. Seeded from --seed (or the clock), so a seeded run repeats
// exactly on every platform: the generator and the mapping to ranges are our own, not the standard
// library's implementation-defined distributions.

#include <cstdint>

namespace qv {

namespace Random {
void Seed(uint64_t seed);
uint64_t CurrentSeed();
/// Integer in [min, maxExclusive); min when the range is empty.
int Range(int min, int maxExclusive);
/// Float in [min, max].
float Range(float min, float max);
/// Float in [0, 1].
float value();
/// Raw 64 random bits.
uint64_t Next();
} // namespace Random

} // namespace qv
