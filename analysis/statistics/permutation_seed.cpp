// The program-wide seed setting of the permutation and resampling functions.
#include "analysis/statistics/permutation_seed.h"

#include <mutex>

#include "analysis/statistics/generator_state.h"

namespace statistics {
namespace {

// Holds one program-wide seed setting and one shuffle stream behind a single mutex. The public
// functions take the lock before touching either, and SeedStream relies on its caller already
// holding it. Setting a seed restarts the stream, while asking for a call seed only records it and
// leaves the stream where it stands. A shuffle that comes before any setting seeds the stream
// itself.
struct SeedSetting {
    std::mutex lock;
    std::optional<std::uint32_t> fixed;
    std::uint32_t last = 0;
    GeneratorState stream;
    bool streamSeeded = false;
};

SeedSetting& Setting() {
    static SeedSetting setting;
    return setting;
}

void SeedStream(SeedSetting& s) {
    s.stream.Seed(static_cast<std::int32_t>(s.fixed ? *s.fixed : NewPermutationSeed()));
    s.streamSeeded = true;
}

} // namespace

void SetPermutationSeed(std::optional<std::uint32_t> seed) {
    SeedSetting& s = Setting();
    std::lock_guard guard(s.lock);
    // Masking to 31 bits keeps the cast to int32_t in SeedStream non-negative: 0x80000005 becomes
    // 5.
    if (seed) *seed &= kLargestPermutationSeed;
    s.fixed = seed;
    SeedStream(s);
}

std::optional<std::uint32_t> FixedPermutationSeed() {
    SeedSetting& s = Setting();
    std::lock_guard guard(s.lock);
    return s.fixed;
}

std::uint32_t NextPermutationCallSeed() {
    SeedSetting& s = Setting();
    std::lock_guard guard(s.lock);
    s.last = s.fixed ? *s.fixed : NewPermutationSeed();
    return s.last;
}

std::uint32_t LastPermutationSeed() {
    SeedSetting& s = Setting();
    std::lock_guard guard(s.lock);
    return s.last;
}

void ResampleShuffle(std::span<int> indices) {
    SeedSetting& s = Setting();
    std::lock_guard guard(s.lock);
    if (!s.streamSeeded) SeedStream(s);
    ShuffleIndices(indices, s.stream);
}

} // namespace statistics
