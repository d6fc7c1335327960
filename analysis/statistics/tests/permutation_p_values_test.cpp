// Permutation and maxT p-values: against exact permutation distributions, invariants, repeatability across
// threads, member selection, cancel and errors.
#include "analysis/statistics/permutation_p_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/statistics/generator_state.h"
#include "analysis/statistics/parametric_tests.h"
#include "analysis/statistics/two_group_permutation_statistic.h"
#include "foundation/progress_link.h"

using namespace statistics;

namespace {

// 5 entries × 6 samples; samples 0-2 form group 1 and 3-5 group 2, all six are permuted.
struct Fixture {
    static constexpr std::size_t kSamples = 6;
    std::vector<double> values{
        1.0, 1.3, 0.9, 2.2, 2.6, 2.0, // clear difference
        1.0, 2.0, 3.0, 1.5, 2.5, 3.5, // none
        5.0, 4.1, 4.4, 3.9, 3.0, 3.3, // the other way
        0.2, 0.1, 0.4, 0.3, 0.6, 0.5, // weak
        7.0, 7.5, 6.5, 7.2, 6.8, 7.1, // none
    };
    // All six samples are members, so relabelling can reach each of the 20 splits. Entry 0 shows
    // the smallest exact p-value possible here: its groups do not overlap, so only {0,1,2} and its
    // mirror {3,4,5} reach the observed |t|, which gives 2/20 = 0.1.
    std::vector<int> group1{0, 1, 2}, group2{3, 4, 5}, members{0, 1, 2, 3, 4, 5};
    TwoGroupPermutationStatistic Statistic(TwoSampleTest test = TwoSampleTest::PooledT) const {
        return {test, values, kSamples, group1, group2, members};
    }
    std::size_t Entries() const { return values.size() / kSamples; }

    // |t| of entry e when the samples in `first` form group 1, by the independent kernel.
    double AbsT(std::size_t e, const std::vector<int>& first) const {
        // Samples listed in `first` go to a and the rest to b, both in column order, so swapping
        // the groups changes only the sign of t and fabs removes it.
        std::vector<double> a, b;
        for (std::size_t k = 0; k < kSamples; ++k)
            (std::find(first.begin(), first.end(), int(k)) != first.end() ? a : b)
                .push_back(values[e * kSamples + k]);
        // p and error are output arguments the kernel requires; only t is used.
        double t = 0, p = 0;
        std::string error;
        IndependentTTest(a, b, t, p, error);
        return std::fabs(t);
    }
    // All 20 ways to choose group 1; each is equally likely under a uniform relabelling.
    std::vector<std::vector<int>> Splits() const {
        std::vector<std::vector<int>> splits;
        // Strictly increasing a < b < c yields each set of three once, 6*5*4/6 = 20 in all. A
        // split and its complement both appear, as they would under random relabelling.
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b)
                for (int c = b + 1; c < 6; ++c)
                    splits.push_back({a, b, c});
        return splits;
    }
};

TEST(PermutationPValues, EstimateTheExactPermutationDistribution) {
    const Fixture f;
    PermutationSettings s;
    s.permutations = 20000;
    s.seed = 12345;
    const PermutationResult r = PermutationPValues(f.Statistic(), s);
    ASSERT_EQ(r.pValues.size(), f.Entries());
    const auto splits = f.Splits();
    for (std::size_t e = 0; e < f.Entries(); ++e) {
        SCOPED_TRACE(e);
        const double observed = f.AbsT(e, f.group1);
        EXPECT_NEAR(r.observed[e], observed, 1e-12);
        // Counts the splits whose |t| is at least the observed one. The observed split is among
        // the 20, so the exact p-value cannot be zero.
        int reach = 0;
        // The 1e-12 slack keeps a mirrored split, whose |t| may differ in its last bits, counted
        // as a tie. Without it an exact p-value could lose 1/20, far more than the 0.015 allowed
        // below.
        for (const auto& split : splits)
            reach += f.AbsT(e, split) >= observed - 1e-12;
        // 20000 relabellings: standard error at most 0.0036.
        EXPECT_NEAR(r.pValues[e], reach / 20.0, 0.015);
    }
}

// Recomputes the step-down adjustment by full enumeration and compares the sampled result with it,
// entry by entry.
TEST(WestfallYoungMaxT, EstimatesTheExactStepDownAdjustment) {
    const Fixture f;
    PermutationSettings s;
    s.permutations = 20000;
    s.seed = 777;
    const PermutationResult r = WestfallYoungMaxT(f.Statistic(), s);
    // Exact step-down maxT over the 20 equally likely splits.
    const std::size_t n = f.Entries();
    std::vector<double> observed(n);
    for (std::size_t e = 0; e < n; ++e)
        observed[e] = f.AbsT(e, f.group1);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Ascending by observed |t|, so the running maximum below starts at the weakest entry and has
    // taken in all entries when it gets to the strongest.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return observed[a] < observed[b]; });
    std::vector<double> exact(n, 0.0);
    for (const auto& split : f.Splits()) {
        // Lies below any |t|, so the first entry sets the maximum; it restarts for each split.
        double running = -1;
        // At entry q the maximum covers q and the entries ordered before it. The strongest entry
        // is thus compared with the maximum over all five, the weakest only with itself.
        for (const std::size_t q : order) {
            running = std::max(running, f.AbsT(q, split));
            exact[q] += running >= observed[q] - 1e-12 ? 1.0 / 20 : 0.0;
        }
    }
    // Goes from the strongest entry to the weakest and lifts each p-value to at least the one
    // before it. For example 0.10 followed by 0.05 becomes 0.10 and 0.10, so a weaker entry never
    // looks more significant than a stronger one.
    double previous = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        exact[*it] = previous = std::max(previous, exact[*it]);
    for (std::size_t e = 0; e < n; ++e)
        EXPECT_NEAR(r.pValues[e], exact[e], 0.015) << e;
}

TEST(WestfallYoungMaxT, AdjustedValuesAreMonotoneAndNeverBelowTheRawOnes) {
    // Same seed, same relabellings: the running maximum is never below an entry's own statistic.
    GeneratorState g(5);
    // 40 entries of 10 samples, stored entry by entry, so sample k of entry e is at e * 10 + k.
    std::vector<double> values(40 * 10);
    for (double& v : values)
        v = g.Gaussian();
    // Shifts group 1 in every fourth entry by 0, 1.5 or 3.0 depending on e % 3: entry 4 gets 1.5,
    // entry 8 gets 3.0 and entry 12 nothing. The mix of real effects and pure noise spreads the
    // p-values.
    for (std::size_t e = 0; e < 40; e += 4)
        for (std::size_t k = 0; k < 5; ++k)
            values[e * 10 + k] += 1.5 * (e % 3);
    const TwoGroupPermutationStatistic statistic(TwoSampleTest::WelchT, values, 10, {0, 1, 2, 3, 4},
                                                 {5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    PermutationSettings s;
    s.permutations = 3000;
    s.seed = 99;
    const PermutationResult raw = PermutationPValues(statistic, s);
    const PermutationResult adjusted = WestfallYoungMaxT(statistic, s);
    for (std::size_t a = 0; a < 40; ++a) {
        EXPECT_GE(adjusted.pValues[a], raw.pValues[a]) << a;
        // Compares all ordered pairs. Only strictly larger statistics count, so ties and an entry
        // paired with itself are skipped.
        for (std::size_t b = 0; b < 40; ++b)
            if (adjusted.observed[a] > adjusted.observed[b]) {
                EXPECT_LE(adjusted.pValues[a], adjusted.pValues[b]) << a << ' ' << b;
            }
    }
}

// The p-values are compared with exact equality: how blocks are spread over threads may change
// neither the relabellings nor the counts.
TEST(PermutationPValues, SameSeedSameResultOnAnyNumberOfThreads) {
    const Fixture f;
    for (const TwoSampleTest test : {TwoSampleTest::PooledT, TwoSampleTest::RankSum, TwoSampleTest::Bws}) {
        SCOPED_TRACE(int(test));
        const auto statistic = f.Statistic(test);
        PermutationSettings s;
        s.permutations = 1000; // several blocks, the last one short
        s.seed = 4;
        s.threads = 1;
        const PermutationResult one = WestfallYoungMaxT(statistic, s);
        for (const unsigned threads : {2u, 3u, 8u}) {
            s.threads = threads;
            EXPECT_EQ(WestfallYoungMaxT(statistic, s).pValues, one.pValues) << threads;
        }
        // Zero names no particular thread count, yet it must give the same numbers as one thread.
        s.threads = 0;
        EXPECT_EQ(WestfallYoungMaxT(statistic, s).pValues, one.pValues);
        EXPECT_EQ(one.seed, 4u);
    }
}

TEST(PermutationPValues, ReportedSeedRepeatsTheRun) {
    const Fixture f;
    PermutationSettings s;
    s.permutations = 300;
    // No seed is set here, so the run is repeatable only through the seed that the result reports.
    const PermutationResult first = PermutationPValues(f.Statistic(), s);
    s.seed = first.seed;
    EXPECT_EQ(PermutationPValues(f.Statistic(), s).pValues, first.pValues);
    // A different seed is a different sample of relabellings.
    s.seed = first.seed + 1;
    s.permutations = 60; // one block: a p-value of 3/20 must vary between streams
    std::set<std::vector<double>> seen;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        s.seed = seed;
        seen.insert(PermutationPValues(f.Statistic(), s).pValues);
    }
    // Two of the five seeds may give equal counts by chance, so the test asks only that not all
    // five agree.
    EXPECT_GT(seen.size(), 1u);
}

// With no member or a single one, the identity is the only possible order. Each relabelling then
// reproduces the observed statistic, and the p-value is exactly 1 for both methods.
TEST(PermutationPValues, FewerThanTwoMembersLeaveTheDataAsItIs) {
    const Fixture f;
    for (const std::vector<int>& members : {std::vector<int>{}, std::vector<int>{4}}) {
        const TwoGroupPermutationStatistic statistic(TwoSampleTest::PooledT, f.values, 6, f.group1, f.group2,
                                                     members);
        PermutationSettings s;
        s.permutations = 50;
        s.seed = 1;
        for (const double p : PermutationPValues(statistic, s).pValues)
            EXPECT_EQ(p, 1.0);
        for (const double p : WestfallYoungMaxT(statistic, s).pValues)
            EXPECT_EQ(p, 1.0);
    }
}

TEST(PermutationPValues, RequiresAtLeastOnePermutation) {
    const Fixture f;
    for (const int perm : {0, -5}) {
        PermutationSettings s;
        s.permutations = perm;
        // Caught by hand to compare the whole message, including the offending number and the
        // final newline; the maxT check below needs only the type.
        try {
            PermutationPValues(f.Statistic(), s);
            FAIL() << perm;
        } catch (const KError& e) {
            EXPECT_EQ(std::string(e.what()), "The number of permutations must be at least 1 (it is " +
                                                 std::to_string(perm) + ").\n");
        }
        EXPECT_THROW(WestfallYoungMaxT(f.Statistic(), s), KError);
    }
}

// A statistic of one entry per member: its value at position 0, NaN for entry 1; records the evaluating
// threads.
class ProbeStatistic : public PermutationStatistic {
public:
    explicit ProbeStatistic(bool threadSafe) : threadSafe_(threadSafe) {}
    std::size_t MemberCount() const override { return 4; }
    std::size_t EntryCount() const override { return 2; }
    bool ThreadSafe() const override { return threadSafe_; }
    std::unique_ptr<PermutationEvaluator> NewEvaluator() const override {
        // The evaluator keeps a reference to the statistic that made it, so the statistic must
        // outlive its evaluators.
        struct Evaluator : PermutationEvaluator {
            const ProbeStatistic& owner;
            explicit Evaluator(const ProbeStatistic& o) : owner(o) {}
            void Evaluate(std::span<const int> order, std::span<double> out) override {
                {
                    // Evaluators on different threads insert into the same set, so each insertion
                    // holds the owner's lock.
                    std::lock_guard guard(owner.lock);
                    owner.threads.insert(std::this_thread::get_id());
                }
                // The identity order gives 0, the smallest value possible, so each relabelling
                // counts as reaching it.
                out[0] = order[0];
                out[1] = std::nan("");
            }
        };
        return std::make_unique<Evaluator>(*this);
    }
    // Mutable because evaluators reach the statistic through a const reference but still have to
    // record their thread.
    mutable std::mutex lock;
    mutable std::set<std::thread::id> threads;

private:
    bool threadSafe_;
};

TEST(PermutationPValues, EntriesWithoutObservedStatisticGetNoPValue) {
    const ProbeStatistic probe(true);
    PermutationSettings s;
    s.permutations = 4000;
    s.seed = 3;
    const PermutationResult raw = PermutationPValues(probe, s);
    // Observed |order[0]| = 0: every relabelling reaches it.
    EXPECT_EQ(raw.pValues[0], 1.0);
    EXPECT_TRUE(std::isnan(raw.pValues[1]));
    // In maxT both entries share one running maximum, so this also checks that the NaN of entry 1
    // does not spoil entry 0.
    const PermutationResult adjusted = WestfallYoungMaxT(probe, s);
    EXPECT_EQ(adjusted.pValues[0], 1.0);
    EXPECT_TRUE(std::isnan(adjusted.pValues[1]));
}

// The sum of 0.1, 0.2 and 0.3 in the permuted order: equal in exact arithmetic, not always in its last bit.
class RoundingStatistic : public PermutationStatistic {
public:
    std::size_t MemberCount() const override { return 3; }
    std::size_t EntryCount() const override { return 1; }
    std::unique_ptr<PermutationEvaluator> NewEvaluator() const override {
        struct Evaluator : PermutationEvaluator {
            void Evaluate(std::span<const int> order, std::span<double> out) override {
                // In doubles, 0.1 + 0.2 + 0.3 gives 0.6000000000000001, while 0.3 + 0.2 + 0.1
                // gives 0.6. The sum is taken left to right, so the permuted order decides the
                // last bit.
                const double v[] = {0.1, 0.2, 0.3};
                out[0] = v[order[0]] + v[order[1]] + v[order[2]];
            }
        };
        return std::make_unique<Evaluator>();
    }
};

TEST(PermutationPValues, StatisticsEqualButForRoundingAreTies) {
    ASSERT_LT(0.3 + 0.2 + 0.1, 0.1 + 0.2 + 0.3); // the observed order sums highest
    PermutationSettings s;
    s.permutations = 600;
    s.seed = 2;
    // The two orders that end in 0.1 fall one bit short of the observed sum. An exact comparison
    // would miss them and give about 4/6; a p-value of 1 needs a tolerance.
    EXPECT_EQ(PermutationPValues(RoundingStatistic(), s).pValues[0], 1.0);
    EXPECT_EQ(WestfallYoungMaxT(RoundingStatistic(), s).pValues[0], 1.0);
}

TEST(PermutationPValues, StatisticThatMustStayOnItsThreadDoes) {
    const ProbeStatistic probe(false);
    PermutationSettings s;
    s.permutations = 500;
    s.seed = 1;
    s.threads = 8;
    PermutationPValues(probe, s);
    // Eight threads are requested, but a statistic that reports itself as not thread-safe must be
    // evaluated on the calling thread alone.
    EXPECT_EQ(probe.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    const ProbeStatistic parallel(true);
    PermutationPValues(parallel, s);
    // Shows that the same settings do use several threads when allowed; without this the check
    // above could pass for a run that is always serial. The exact number depends on scheduling.
    EXPECT_GT(parallel.threads.size(), 1u);
}

// A progress sink that records the status texts and stops the calculation at the chosen text.
class RecordingSink : public CalculationInterfaceBase {
public:
    // Texts are counted from 1, so -1 never matches and the sink only records.
    explicit RecordingSink(int stopAtText) : stopAt_(stopAtText) {}
    void SetRunning(bool r) override { running_ = r; }
    // Hands out a pointer to the sink's own flag, so the sink must stay alive while a calculation
    // watches it.
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        texts.push_back(std::move(text));
        if (static_cast<int>(texts.size()) == stopAt_) running_ = false;
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    std::vector<std::string> texts;

private:
    // Atomic because one thread may clear it while others are reading it.
    std::atomic<bool> running_{true};
    int stopAt_;
};

// Stops the calculation from inside its own tenth evaluation, so the cancel lands mid-run on any machine.
class CancellingStatistic : public PermutationStatistic {
public:
    explicit CancellingStatistic(CalculationInterfaceBase& sink) : sink_(sink) {}
    std::size_t MemberCount() const override { return 3; }
    std::size_t EntryCount() const override { return 1; }
    std::unique_ptr<PermutationEvaluator> NewEvaluator() const override {
        struct Evaluator : PermutationEvaluator {
            const CancellingStatistic& owner;
            explicit Evaluator(const CancellingStatistic& o) : owner(o) {}
            void Evaluate(std::span<const int> order, std::span<double> out) override {
                // The atomic increment gives each evaluation its own number, so exactly one of
                // them sees 10 and stops the run, whichever thread it is on.
                if (++owner.evaluations == 10) owner.sink_.SetRunning(false);
                out[0] = order[0];
            }
        };
        return std::make_unique<Evaluator>(*this);
    }
    // Shared by all evaluators of this statistic, so the tenth evaluation is counted over all
    // threads together.
    mutable std::atomic<int> evaluations{0};

private:
    CalculationInterfaceBase& sink_;
};

TEST(PermutationPValues, CancelFailsInsteadOfGivingAPartialResult) {
    // Covers a cancel during a serial run, a cancel during a parallel run, and a flag already
    // cleared before the start.
    struct Case {
        const char* name;
        unsigned threads;
        bool stopBefore;
    } cases[] = {{"one thread", 1, false}, {"four threads", 4, false}, {"before the first", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink(-1);
        if (c.stopBefore) sink.SetRunning(false);
        const ProgressLink link(&sink);
        const CancellingStatistic statistic(sink);
        PermutationSettings s;
        s.permutations = 1000000000; // far more than could ever run before the cancel is seen
        s.seed = 1;
        s.threads = c.threads;
        s.progress = &link;
        try {
            WestfallYoungMaxT(statistic, s);
            FAIL() << "no cancel";
        } catch (const PermutationCancelled& e) {
            const std::string text = e.what();
            // rfind with position 0 tests for a prefix. The number that follows depends on how far
            // the threads got, so the text is compared in full only when nothing ran.
            EXPECT_EQ(text.rfind("The permutation run was cancelled after ", 0), 0u) << text;
            EXPECT_NE(text.find(" of 1000000000 permutations."), std::string::npos) << text;
            if (c.stopBefore) {
                EXPECT_EQ(text, "The permutation run was cancelled after 0 of 1000000000 permutations.\n");
            }
        }
    }
}

TEST(PermutationPValues, StatusTextEveryTenPermutations) {
    const Fixture f;
    RecordingSink sink(-1);
    const ProgressLink link(&sink);
    PermutationSettings s;
    s.permutations = 25;
    s.seed = 1;
    s.threads = 1;
    s.progress = &link;
    PermutationPValues(f.Statistic(), s);
    // Comparing the whole list also rules out extra texts: the numbers are those of 0 to 24
    // divisible by ten, and there is no closing text at 25.
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{"Calculating permutation 0 of 25", "Calculating permutation 10 of 25",
                                        "Calculating permutation 20 of 25"}));
}

TEST(SelectPermutationMembers, FollowsTheListedGroups) {
    // Entries 0..7; first groups: 0 → 0, 1 → 1, 2 → none, 3 → 1, 4 → 2, 5 → 0, 6 → 2; 7 lies past the table.
    const std::vector<int> firstGroup{0, 1, -1, 1, 2, 0, 2};
    const std::vector<int> samples{6, 0, 1, 2, 3, 4, 5, 7};
    // Listed numbers count from 1, so 2 selects the samples whose first group is 1, here 1 and 3.
    // Zero stands for the grouped samples not in a listed group, and an empty list for all grouped
    // samples. Members follow the order of the list, then that of `samples`, which is why 6 comes
    // before 0. Repeats are kept, and an unknown group selects nothing.
    struct Case {
        const char* name;
        std::vector<int> numbers, members;
    } cases[] = {
        {"all grouped samples", {}, {6, 0, 1, 3, 4, 5}},
        {"group 2", {2}, {1, 3}},
        {"group 2 then all others", {2, 0}, {1, 3, 6, 0, 4, 5}},
        {"listed twice", {1, 1}, {0, 5, 0, 5}},
        {"unknown group", {9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectPermutationMembers(samples, firstGroup, c.numbers), c.members);
    }
}

TEST(TwoGroupPermutationStatistic, DenseValuesAndChecks) {
    struct Cell {
        float value, error;
    };
    // 2 rows × 3 columns; samples are rows: entries are the 3 columns.
    const std::vector<Cell> cells{{1, 0}, {2, 0}, {3, -1}, {4, 0}, {5, 0}, {6, 0}};
    // Turns the table so that each entry's samples lie together: the rows 1 2 3 and 4 5 6 become 1
    // 4, 2 5, NaN 6.
    const std::vector<double> dense = TwoGroupPermutationStatistic::DenseValues<Cell>(cells, 2, 3, true);
    ASSERT_EQ(dense.size(), 6u);
    EXPECT_EQ(dense[0], 1);
    EXPECT_EQ(dense[1], 4);
    // Position 4 is column 2 of row 0, the cell with error -1; a negative error marks the value as
    // missing.
    EXPECT_TRUE(std::isnan(dense[4]));
    EXPECT_EQ(dense[5], 6);
    // With two samples per entry the valid indices are 0 and 1, so group 2 may not name sample 2.
    EXPECT_THROW(TwoGroupPermutationStatistic(TwoSampleTest::PooledT, dense, 2, {0}, {2}, {0, 1}),
                 std::out_of_range);
    // Here the indices are valid, but six values do not divide into entries of four samples.
    EXPECT_THROW(TwoGroupPermutationStatistic(TwoSampleTest::PooledT, dense, 4, {0}, {1}, {0, 1}),
                 std::invalid_argument);
}

} // namespace
