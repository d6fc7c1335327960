// Permutation p-values and Westfall-Young maxT adjusted p-values.
#include "analysis/statistics/permutation_p_values.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>

#include "analysis/statistics/generator_state.h"
#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"
#include "foundation/progress_link.h"

namespace statistics {
namespace {

// Seed of block b's stream: a 64-bit mix of the call's seed and the block number, folded into the generator's
// positive seed range.
std::int32_t BlockSeed(std::uint32_t seed, std::uint64_t block) {
    // Seed and block number fill separate halves of the word, so two blocks of one call never
    // start from the same input. The shifts and multiplications then spread their small
    // differences over all the bits.
    std::uint64_t z =
        (static_cast<std::uint64_t>(seed) << 32 | (block & 0xffffffffu)) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The remainder runs from 0 to 2147483561, so the result is 1 to 2147483562: never zero or
    // negative, and within 32 signed bits.
    return static_cast<std::int32_t>(z % 2147483562u) + 1;
}

// Without a progress link nothing can cancel the run.
bool KeepGoing(const PermutationSettings& s) {
    return !s.progress || s.progress->KeepGoing();
}

void SendStatus(const PermutationSettings& s, int r) {
    if (s.progress)
        s.progress->SetStatusText(
            ArgString("Calculating permutation %1 of %2").Arg(r).Arg(s.permutations).Text());
}

// Statistics that are equal in exact arithmetic may differ in their last bits when the same values are summed
// in another order; within this relative distance a permuted statistic counts as reaching the observed one.
constexpr double kTieTolerance = 1e-9;

// What one permutation adds to the counts; `reach` holds the observed statistics lowered by the tie
// tolerance.
struct Counter {
    bool maxT = false;
    std::span<const double> reach;
    // maxT: least significant first, NaN observations left out.
    std::span<const std::size_t> significanceOrder;

    // Comparisons with NaN are false, so a permuted NaN doesn't raise a count in the plain form,
    // nor does an entry whose observed value is NaN.
    void Add(std::span<const double> permuted, std::span<std::uint32_t> counts) const {
        if (!maxT) {
            for (std::size_t i = 0; i < reach.size(); ++i)
                counts[i] += std::fabs(permuted[i]) >= reach[i];
            return;
        }
        // Each entry is compared with the largest permuted value among itself and the less
        // significant ones. Observed 1, 2, 3 with permuted 2.5, 0.5, 1 gives running 2.5
        // throughout, so the first two entries are counted and the third isn't. Starting at -1
        // lies below any absolute value, and a NaN fails the test and leaves the maximum alone.
        double running = -1.0;
        for (const std::size_t q : significanceOrder) {
            const double t = std::fabs(permuted[q]);
            if (t > running) running = t;
            counts[q] += running >= reach[q];
        }
    }
};

// Runs the permutations of blocks taken from `next` until none is left or `stop` is set.
void RunBlocks(const PermutationStatistic& statistic, const PermutationSettings& s, const Counter& counter,
               std::atomic<int>& next, std::atomic<int>& done, const std::atomic<bool>& stop,
               std::vector<std::uint32_t>& counts, PermutationEvaluator& evaluator, bool onCallingThread,
               std::uint32_t seed) {
    // KeepGoing is polled here too: the link's flag is atomic and meant for worker threads.
    const int blocks = (s.permutations + kPermutationBlock - 1) / kPermutationBlock;
    std::vector<int> order(statistic.MemberCount());
    std::vector<double> permuted(statistic.EntryCount());
    // The atomic increment hands each block to one thread only, without a lock.
    for (int block = next++; block < blocks; block = next++) {
        // Generator and order start anew for each block and depend only on the seed and block
        // number, so the counts don't change with the number of threads or with who takes which
        // block. Within a block each shuffle continues from the previous order.
        GeneratorState generator(BlockSeed(seed, static_cast<std::uint64_t>(block)));
        std::iota(order.begin(), order.end(), 0);
        const int first = block * kPermutationBlock;
        const int last = std::min(s.permutations, first + kPermutationBlock);
        for (int r = first; r < last; ++r) {
            // Leaving early keeps done below the requested number, which Run then reports as a
            // cancelled run.
            if (stop.load(std::memory_order_relaxed) || !KeepGoing(s)) return;
            if (onCallingThread && r % 10 == 0) SendStatus(s, r);
            ShuffleIndices(order, generator);
            evaluator.Evaluate(order, permuted);
            counter.Add(permuted, counts);
            done.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

// Evaluates the observed statistics, counts over all permutations how often they are reached, then
// turns the counts into p-values. The limits are checked before the statistic is called at all.
PermutationResult Run(const PermutationStatistic& statistic, const PermutationSettings& s, bool maxT) {
    if (s.permutations < 1)
        throw KError(ArgString(LoadResString(kStrTooFewPermutations)).Arg(s.permutations).Text());
    if (s.permutations > kMaxPermutations)
        throw KError(ArgString(LoadResString(kStrTooManyPermutations)).Arg(kMaxPermutations).Arg(s.permutations).Text());
    PermutationResult result;
    result.seed = s.seed ? *s.seed : NewPermutationSeed();
    result.permutations = s.permutations;
    const std::size_t n = statistic.EntryCount();
    const std::size_t m = statistic.MemberCount();

    // This evaluator computes the observed values and, in a run on one thread, the permutations as
    // well; worker threads make their own.
    std::unique_ptr<PermutationEvaluator> first = statistic.NewEvaluator();
    std::vector<int> identity(m);
    std::iota(identity.begin(), identity.end(), 0);
    result.observed.assign(n, 0.0);
    first->Evaluate(identity, result.observed);
    // Signs are dropped here and in Counter, which makes the test two-sided.
    for (double& v : result.observed)
        v = std::fabs(v);

    std::vector<std::size_t> significance;
    if (maxT) {
        // NaN has no place in an ordering and would break the sort's comparison, so these entries
        // are left out and keep a NaN p-value.
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isnan(result.observed[i])) significance.push_back(i);
        std::stable_sort(significance.begin(), significance.end(), [&](std::size_t a, std::size_t b) {
            return result.observed[a] < result.observed[b];
        });
    }
    // An observed 2.0 is reached from 1.999999998 upwards; an observed 0 is reached by any
    // permuted value that is a number.
    std::vector<double> reach(n);
    for (std::size_t i = 0; i < n; ++i)
        reach[i] = result.observed[i] * (1.0 - kTieTolerance);
    const Counter counter{maxT, reach, significance};

    const int blocks = (s.permutations + kPermutationBlock - 1) / kPermutationBlock;
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // More threads than a few per core only add switching.
    unsigned threads = s.threads ? std::min(s.threads, 4 * cores) : cores;
    if (!statistic.ThreadSafe()) threads = 1;
    // A thread without a block would have nothing to do. At least one permutation means at least
    // one block, so threads can't become 0.
    threads = std::min<unsigned>(threads, static_cast<unsigned>(blocks));

    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    // One count vector per thread lets Counter::Add work without locking; they are summed after
    // the threads have been joined.
    std::vector<std::vector<std::uint32_t>> counts(threads, std::vector<std::uint32_t>(n, 0));
    if (threads == 1) {
        // Inline, so a statistic that must not leave this thread never does.
        RunBlocks(statistic, s, counter, next, done, stop, counts[0], *first, true, result.seed);
    } else {
        // The mutex guards running and failure, while stop is atomic because workers read it
        // without the lock.
        std::mutex lock;
        std::condition_variable finished;
        unsigned running = threads;
        std::exception_ptr failure;
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // An exception that left a thread's function would end the process, so the first
                // one is kept for the calling thread and the others are told to stop.
                try {
                    std::unique_ptr<PermutationEvaluator> own = statistic.NewEvaluator();
                    RunBlocks(statistic, s, counter, next, done, stop, counts[t], *own, false, result.seed);
                } catch (...) {
                    std::lock_guard guard(lock);
                    if (!failure) failure = std::current_exception();
                    stop = true;
                }
                std::lock_guard guard(lock);
                if (--running == 0) finished.notify_all();
            });
        // The calling thread owns the progress link: it relays cancel and sends the status text.
        int reported = -1;
        {
            std::unique_lock guard(lock);
            while (running > 0) {
                if (!KeepGoing(s)) stop = true;
                // Rounds down to tens, 37 becoming 30, so the text changes at most once per ten
                // permutations.
                const int r = done.load() / 10 * 10;
                if (r != reported && r < s.permutations) {
                    reported = r;
                    // Released while the text is sent, so that workers can finish or record a
                    // failure meanwhile.
                    guard.unlock();
                    SendStatus(s, r);
                    guard.lock();
                }
                // The time limit wakes the loop to look for a cancel even when no worker has
                // finished.
                finished.wait_for(guard, std::chrono::milliseconds(20));
            }
        }
        // Joining comes before the rethrow and before the counts are read, as the workers use this
        // function's local variables.
        for (std::thread& w : workers)
            w.join();
        if (failure) std::rethrow_exception(failure);
    }
    // Decided by the number done and not by stop, so a cancel that comes after the last
    // permutation still gives a full result.
    if (done.load() < s.permutations) throw PermutationCancelled(done.load(), s.permutations);

    std::vector<std::uint32_t> total(n, 0);
    for (const auto& c : counts)
        for (std::size_t i = 0; i < n; ++i)
            total[i] += c[i];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    result.pValues.assign(n, nan);
    if (!maxT) {
        // The observed labelling isn't added to the count: 30 hits in 1000 give 0.03, and no hits
        // give exactly 0.
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isnan(result.observed[i]))
                result.pValues[i] = static_cast<double>(total[i]) / s.permutations;
        return result;
    }
    // Most significant first; each adjusted value is at least the one before it.
    double previous = -1.0;
    // Raw values 0.02, 0.01, 0.05 in this order become 0.02, 0.02, 0.05, so a less significant
    // entry can't get a smaller p-value.
    for (auto it = significance.rbegin(); it != significance.rend(); ++it) {
        const double p = static_cast<double>(total[*it]) / s.permutations;
        previous = std::max(previous, p);
        result.pValues[*it] = previous;
    }
    return result;
}

} // namespace

PermutationCancelled::PermutationCancelled(int done, int requested)
    : KError(ArgString(LoadResString(kStrPermutationsCancelled)).Arg(done).Arg(requested).Text()) {}

PermutationCancelled::~PermutationCancelled() = default;

PermutationResult PermutationPValues(const PermutationStatistic& statistic,
                                     const PermutationSettings& settings) {
    return Run(statistic, settings, false);
}

PermutationResult WestfallYoungMaxT(const PermutationStatistic& statistic,
                                    const PermutationSettings& settings) {
    return Run(statistic, settings, true);
}

std::vector<int> SelectPermutationMembers(std::span<const int> samples, std::span<const int> firstGroup,
                                          std::span<const int> groupNumbers) {
    // An index outside the table counts as ungrouped instead of being read.
    const auto groupOf = [&](int entry) {
        return entry >= 0 && static_cast<std::size_t>(entry) < firstGroup.size() ? firstGroup[entry] : -1;
    };
    std::vector<int> members;
    if (groupNumbers.empty()) {
        for (const int x : samples)
            if (groupOf(x) >= 0) members.push_back(x);
        return members;
    }
    // Numbers count from 1 while firstGroup counts from 0, so {1, 3} takes groups 0 and 2. A
    // number below 1 takes every grouped sample outside the leading group: {2, 0} lists group 1
    // first and then the rest, and {0} alone takes all of them.
    const int leading = groupNumbers.front();
    for (const int g : groupNumbers)
        for (const int x : samples) {
            const int group = groupOf(x);
            if (group < 0) continue;
            if (g >= 1 ? group == g - 1 : group + 1 != leading) members.push_back(x);
        }
    return members;
}

} // namespace statistics
