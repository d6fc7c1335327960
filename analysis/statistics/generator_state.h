// The program's own pseudo-random generator: L'Ecuyer's combined multiplicative congruential generator with a
// Bays-Durham shuffle of 32 entries, polar Box-Muller normal deviates, and the shuffles built on it.
//
// One locked process-wide instance serves the simulated p-values and the script's random functions; the
// permutation p-values use instances of their own, seeded once per call, so their results can be repeated.
#pragma once

#include <cstdint>
#include <span>

namespace statistics {

class GeneratorState {
public:
    // Unseeded: the first draw initialises as if seeded with 1.
    GeneratorState() = default;
    explicit GeneratorState(std::int32_t seed) { Seed(seed); }

    // Restarts the sequence; seeds s and -s give the same sequence, 0 the one of 1.
    void Seed(std::int32_t seed);

    // Uniform deviate in (0, 1), never above kLargestUniform.
    double Uniform();
    // Uniform integer in [1, 2147483562], the shuffled output before scaling.
    std::int32_t NextInt();
    // Uniform integer in [0, bound) without modulo bias; bound must be at least 1.
    std::uint32_t UniformIndex(std::uint32_t bound);
    // Standard normal deviate; every second call returns the one cached by the call before.
    double Gaussian();

    static constexpr double kLargestUniform = 1.0 - 1.2e-7;

private:
    void Initialise();

    std::int32_t seed1_ = 0;
    std::int32_t seed2_ = 123456789;
    std::int32_t last_ = 0;
    std::int32_t table_[32] = {};
    bool hasCachedGaussian_ = false;
    double cachedGaussian_ = 0.0;
};

// Draws from the process-wide generator (time-seeded at start-up); safe to call from any thread.
double UniformRandom();
double GaussianRandom();
// Fills every element with a normal deviate from the process-wide generator under one lock.
void FillGaussianRandom(std::span<double> values);

// Uniform random order of the elements (Fisher-Yates), drawing from the given generator.
void ShuffleIndices(std::span<int> indices, GeneratorState& generator);

// A fresh seed for a permutation run whose caller gave none.
std::uint32_t NewPermutationSeed();

} // namespace statistics
