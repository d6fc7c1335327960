// Permutation p-values and Westfall-Young step-down maxT adjusted p-values of a statistic computed for every
// tested entry under random relabellings of the samples.
//
// A relabelling is a uniform random order of the member positions (Fisher-Yates). The permutations are cut
// into fixed blocks; each block draws from its own stream of the program's generator, derived from the call's
// seed, so a seed repeats its result exactly whatever the number of threads. Blocks run on every core when
// the statistic allows it; cancel and progress text are handled on the calling thread.
//
// A permuted statistic reaches the observed one when it is at least the observed one less a relative 1e-9, so
// statistics that are equal but for rounding count as ties.
// NaN: an entry whose observed statistic is NaN has no p-value (NaN) and is left out of the maxT family; a
// NaN permuted statistic never counts and never enters the running maximum.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/core/error.h"

class ProgressLink;

namespace statistics {

// One evaluator per thread; it may keep buffers between calls.
class PermutationEvaluator {
public:
    virtual ~PermutationEvaluator() = default;
    // The statistic of every tested entry when member position j carries the data of member order[j]. Only
    // the absolute values are used.
    virtual void Evaluate(std::span<const int> order, std::span<double> statistics) = 0;
};

class PermutationStatistic {
public:
    virtual ~PermutationStatistic() = default;
    virtual std::size_t MemberCount() const = 0;
    virtual std::size_t EntryCount() const = 0;
    // Called once per worker thread, possibly at the same time on several.
    virtual std::unique_ptr<PermutationEvaluator> NewEvaluator() const = 0;
    // False when evaluations must not overlap (a script statistic): everything then runs on the calling
    // thread.
    virtual bool ThreadSafe() const { return true; }
};

struct PermutationSettings {
    int permutations = 0;
    std::optional<std::uint32_t> seed; // none: a fresh one, reported in the result
    unsigned threads = 0;              // 0: one per core
    const ProgressLink* progress = nullptr;
};

struct PermutationResult {
    std::vector<double> pValues;  // one per tested entry
    std::vector<double> observed; // absolute observed statistics
    std::uint32_t seed = 0;
    int permutations = 0;
};

// Raised when the progress link stops the run: no result is given for a partial run.
class PermutationCancelled : public KError {
public:
    PermutationCancelled(int done, int requested);
    ~PermutationCancelled() override;
};

// Share of relabellings whose absolute statistic reaches the observed one, per entry. KError when fewer than
// 1 permutation is asked for.
PermutationResult PermutationPValues(const PermutationStatistic& statistic,
                                     const PermutationSettings& settings);

// Westfall-Young step-down maxT: per permutation, each entry is compared with the largest absolute permuted
// statistic among the entries at most as significant as it; the shares are then made monotone from the most
// significant entry down.
PermutationResult WestfallYoungMaxT(const PermutationStatistic& statistic,
                                    const PermutationSettings& settings);

// The members to permute, as entry numbers. samples: the subset's entries in the sample direction, in order;
// firstGroup[e]: the position (from 0) of the first group entry e belongs to, -1 or missing for none.
// No group numbers: every grouped sample. Otherwise, per number g in order, the grouped samples whose first
// group is g - 1 (g >= 1) or is not the first listed group (g <= 0).
std::vector<int> SelectPermutationMembers(std::span<const int> samples, std::span<const int> firstGroup,
                                          std::span<const int> groupNumbers);

// Number of permutations per block (one generator stream each).
inline constexpr int kPermutationBlock = 64;
// The most permutations one run takes: the counts stay far from overflowing, and more would run for days.
inline constexpr int kMaxPermutations = 1000000000;

} // namespace statistics
