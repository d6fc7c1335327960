// The program's own pseudo-random generator and the shuffles built on it.
//
// Both congruential generators step by Schrage's method, so a·s mod m never overflows 32 bits; their combined
// output passes through the shuffle table, which removes the low-order serial correlation of a single stream.
#include "analysis/statistics/generator_state.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <random>
#include <utility>

namespace statistics {
namespace {

constexpr std::int32_t kM1 = 2147483563, kA1 = 40014, kQ1 = 53668, kR1 = 12211;
constexpr std::int32_t kM2 = 2147483399, kA2 = 40692, kQ2 = 52774, kR2 = 3791;
constexpr int kTableSize = 32;
constexpr std::int32_t kDivisor = 1 + (kM1 - 1) / kTableSize;
constexpr double kScale = 1.0 / kM1;
// NextInt spans 1 .. kM1 - 1.
constexpr std::uint32_t kIntRange = static_cast<std::uint32_t>(kM1 - 1);

inline void Step(std::int32_t& s, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
    const std::int32_t k = s / q;
    s = a * (s - k * q) - k * r;
    if (s < 0) s += m;
}

struct SharedGenerator {
    std::mutex lock;
    GeneratorState state;
    SharedGenerator() {
        // Seeded from the clock at start-up, so the sequence differs from run to run.
        state.Seed(static_cast<std::int32_t>(std::time(nullptr) & 0x7fffffff));
        state.Uniform();
    }
};

SharedGenerator& Shared() {
    static SharedGenerator generator;
    return generator;
}

} // namespace

void GeneratorState::Seed(std::int32_t seed) {
    // A non-positive seed1 asks the next draw to initialise; keep the caller's magnitude.
    seed1_ = seed > 0 ? -seed : seed;
    if (seed1_ == std::numeric_limits<std::int32_t>::min()) seed1_ += 1;
    hasCachedGaussian_ = false;
    Initialise();
}

void GeneratorState::Initialise() {
    seed1_ = seed1_ == 0 ? 1 : -seed1_;
    seed2_ = seed1_;
    for (int j = kTableSize + 7; j >= 0; --j) {
        Step(seed1_, kA1, kQ1, kR1, kM1);
        if (j < kTableSize) table_[j] = seed1_;
    }
    last_ = table_[0];
}

std::int32_t GeneratorState::NextInt() {
    if (seed1_ <= 0) Initialise();
    Step(seed1_, kA1, kQ1, kR1, kM1);
    Step(seed2_, kA2, kQ2, kR2, kM2);
    const int j = last_ / kDivisor;
    last_ = table_[j] - seed2_;
    table_[j] = seed1_;
    if (last_ < 1) last_ += kM1 - 1;
    return last_;
}

double GeneratorState::Uniform() {
    return std::min(kScale * NextInt(), kLargestUniform);
}

std::uint32_t GeneratorState::UniformIndex(std::uint32_t bound) {
    // Reject the top partial block of the range so every residue is equally likely.
    const std::uint32_t limit = kIntRange - kIntRange % bound;
    for (;;) {
        const std::uint32_t v = static_cast<std::uint32_t>(NextInt() - 1);
        if (v < limit) return v % bound;
    }
}

double GeneratorState::Gaussian() {
    if (hasCachedGaussian_) {
        hasCachedGaussian_ = false;
        return cachedGaussian_;
    }
    double v1 = 0.0, v2 = 0.0, rsq = 0.0;
    do {
        v1 = 2.0 * Uniform() - 1.0;
        v2 = 2.0 * Uniform() - 1.0;
        rsq = v1 * v1 + v2 * v2;
    } while (rsq >= 1.0 || rsq == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(rsq) / rsq);
    cachedGaussian_ = v1 * factor;
    hasCachedGaussian_ = true;
    return v2 * factor;
}

double UniformRandom() {
    SharedGenerator& g = Shared();
    std::lock_guard guard(g.lock);
    return g.state.Uniform();
}

double GaussianRandom() {
    SharedGenerator& g = Shared();
    std::lock_guard guard(g.lock);
    return g.state.Gaussian();
}

void FillGaussianRandom(std::span<double> values) {
    SharedGenerator& g = Shared();
    std::lock_guard guard(g.lock);
    for (double& v : values)
        v = g.state.Gaussian();
}

void ShuffleIndices(std::span<int> indices, GeneratorState& generator) {
    for (std::size_t i = indices.size(); i > 1; --i) {
        const std::size_t j = generator.UniformIndex(static_cast<std::uint32_t>(i));
        std::swap(indices[i - 1], indices[j]);
    }
}

std::uint32_t NewPermutationSeed() {
    std::random_device device;
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint32_t seed = device() ^ static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
    // Seeds are used as positive 31-bit numbers.
    seed &= 0x7fffffffu;
    return seed == 0 ? 1u : seed;
}

} // namespace statistics
