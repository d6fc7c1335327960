// Index utilities: shuffles, lexicographic successors, sorting with a companion array, and the seed setting.
#include "analysis/statistics/resampling_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "analysis/statistics/permutation_seed.h"
#include "statistics_script_support.h"

using namespace testing_support;

namespace {

// Exercises the index-array functions mostly through script expressions: a StatisticsCalculator
// holds named arrays, Evaluate runs a call on them by name, and the arrays are read back to see
// what changed in place. The cases cover lexicographic successors, sorting one array along with
// another, and random shuffles. The permutation seed is not part of a calculator: it is set by a
// script call and outlives it, so the shuffle test has to clear it at the end.
TEST(NextPermutation, LexicographicSuccessor) {
    struct Case {
        std::vector<int> before, after;
        bool more;
    } cases[] = {
        {{1, 2, 3}, {1, 3, 2}, true},
        {{3, 2, 1}, {3, 2, 1}, false},
        {{1, 1, 2}, {1, 2, 1}, true},
        {{7}, {7}, false},
        {{}, {}, false},
        {{1, 3, 2}, {2, 1, 3}, true},
        {{2, 2, 2}, {2, 2, 2}, false},
    };
    for (const Case& c : cases) {
        StatisticsCalculator calc;
        calc.IntArray("a", c.before);
        // At the last arrangement the call returns false and leaves the array alone;
        // std::next_permutation would wrap round to the first one instead.
        EXPECT_EQ(calc.Bool("NextPermutation(a)"), c.more);
        EXPECT_EQ(calc.IntArrayValues("a"), c.after);
    }
}

TEST(NextPermutation, VisitsEveryDistinctArrangementOnce) {
    // The start has to be sorted, because the successor only moves forward: arrangements smaller
    // than the start would never be visited.
    std::vector<int> a{1, 1, 2, 3};
    std::vector<std::vector<int>> seen{a};
    while (script::NextIndexPermutation(a))
        seen.push_back(a);
    EXPECT_EQ(seen.size(), 12u); // 4! / 2!
    // Sorting brings equal arrangements together, which std::unique needs to find a repeat.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(SortFunctions, CompanionArraysFollowTheirLeader) {
    StatisticsCalculator calc;
    calc.IntArray("idx", {3, 1, 2});
    calc.IntArray("meta", {30, 10, 20});
    // The first array is sorted itself and the second is moved in step with it.
    calc.Evaluate("ResetPermutation(idx, meta)");
    EXPECT_EQ(calc.IntArrayValues("idx"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(calc.IntArrayValues("meta"), (std::vector<int>{10, 20, 30}));

    calc.IntArray("leader", {5, 1, 3});
    calc.IntArray("follower", {10, 20, 30});
    // Unlike ResetPermutation, this leaves the leader unsorted. The leader values 1, 3, 5 belong
    // to 20, 30, 10, which is the new order of the follower.
    calc.Evaluate("SortLike(leader, follower)");
    EXPECT_EQ(calc.IntArrayValues("follower"), (std::vector<int>{20, 30, 10}));
    EXPECT_EQ(calc.IntArrayValues("leader"), (std::vector<int>{5, 1, 3}));
}

TEST(SortFunctions, VectorLeaderSortsEntryNumbersStably) {
    StatisticsCalculator calc;
    calc.Values("v", {5, 1, 3, 1});
    // Entry numbers count from 1; 2 and 4 point at equal values and keep their order; 7 lies past the end
    // and counts as 0.
    calc.IntArray("f", {4, 1, 2, 3, 7});
    // The entries 4, 1, 2, 3, 7 stand for the values 1, 5, 1, 3, 0, so 7 comes first and 1 last,
    // and 4 stays ahead of 2.
    calc.Evaluate("SortLike(v, f)");
    EXPECT_EQ(calc.IntArrayValues("f"), (std::vector<int>{7, 4, 2, 3, 1}));
    EXPECT_FLOAT_EQ(calc.VectorOf("v").At(0).value, 5.0f);
}

TEST(SortFunctions, ShortLeaderIsAnError) {
    StatisticsCalculator calc;
    calc.IntArray("a", {1});
    calc.IntArray("b", {1, 2});
    EXPECT_EQ(ErrorOf([&] { calc.Evaluate("ResetPermutation(a, b)"); }),
              "ResetPermutation: the first array has 1 elements, fewer than the 2 of the second.\n");
    EXPECT_EQ(ErrorOf([&] { calc.Evaluate("SortLike(a, b)"); }),
              "SortLike: the first array has 1 elements, fewer than the 2 of the second.\n");
    // The length is checked before anything is moved, so a refused call leaves the second array as
    // it was.
    EXPECT_EQ(calc.IntArrayValues("b"), (std::vector<int>{1, 2}));
}

TEST(Resample, GivesEveryArrangementAlikeAndRepeatsUnderAFixedSeed) {
    StatisticsCalculator calc;
    calc.IntArray("a", {1, 2, 3});
    // The seed has to be set before the first shuffle, or the recorded run could not be replayed
    // below.
    calc.Evaluate("SetPermutationSeed(4711)");
    std::map<std::vector<int>, int> counts;
    std::vector<std::vector<int>> firstRun;
    constexpr int kRuns = 6000;
    for (int i = 0; i < kRuns; ++i) {
        // Each call shuffles the result of the one before, so a replay needs the same starting
        // array as well as the same seed.
        calc.Evaluate("Resample(a)");
        std::vector<int> now = calc.IntArrayValues("a");
        firstRun.push_back(now);
        std::vector<int> sorted = now;
        std::sort(sorted.begin(), sorted.end());
        // A shuffle may only reorder: a lost or doubled element would show here, before it is
        // counted as a new arrangement.
        ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3}));
        ++counts[now];
    }
    // Six arrangements, about 1000 each: a chi-square with 5 degrees of freedom far beyond its 0.1 % point
    // (20.5) would mean a biased or repeating shuffle.
    ASSERT_EQ(counts.size(), 6u);
    double chi = 0.0;
    for (const auto& [arrangement, n] : counts)
        chi += (n - 1000.0) * (n - 1000.0) / 1000.0;
    EXPECT_LT(chi, 20.5);

    // The same seed restarts the same stream.
    StatisticsCalculator again;
    again.IntArray("a", {1, 2, 3});
    again.Evaluate("SetPermutationSeed(4711)");
    for (int i = 0; i < 50; ++i) {
        again.Evaluate("Resample(a)");
        EXPECT_EQ(again.IntArrayValues("a"), firstRun[static_cast<std::size_t>(i)]) << i;
    }
    // A seed of 0 switches the fixed seed off again, so later tests in this process do not inherit
    // it.
    EXPECT_EQ(again.Int("SetPermutationSeed(0)"), 0);
    EXPECT_FALSE(statistics::FixedPermutationSeed());
}

TEST(Resample, ShortArraysStayAsTheyAre) {
    StatisticsCalculator calc;
    calc.IntArray("one", {9});
    calc.IntArray("none", {});
    calc.Evaluate("Resample(one)");
    calc.Evaluate("Resample(none)");
    EXPECT_EQ(calc.IntArrayValues("one"), (std::vector<int>{9}));
    EXPECT_TRUE(calc.IntArrayValues("none").empty());
}

} // namespace
