// The seed setting of the script's random relabellings, shared by the whole program: a permutation p-value
// call draws its permutations from one seed, either the fixed seed a script set or a fresh one, and records
// it so that the run can be repeated; "Resample" draws from one stream that the same setting restarts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace statistics {

// Fixes the seed of every later permutation call and restarts the resampling stream with it; none returns
// to fresh seeds (and restarts the stream with a fresh one). Seeds are positive 31-bit numbers.
void SetPermutationSeed(std::optional<std::uint32_t> seed);
std::optional<std::uint32_t> FixedPermutationSeed();

// The seed for one permutation call: the fixed one, else a fresh one. Recorded as the last seed.
std::uint32_t NextPermutationCallSeed();
// The seed of the most recent permutation call; 0 before the first.
std::uint32_t LastPermutationSeed();

// A uniform random order of the elements, drawn from the resampling stream (safe from any thread).
void ResampleShuffle(std::span<int> indices);

// The largest seed a script can set.
inline constexpr std::uint32_t kLargestPermutationSeed = 2147483647u;

} // namespace statistics
