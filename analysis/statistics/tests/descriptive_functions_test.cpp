// Descriptive statistics functions: mean, median, corrected deviation, mean absolute deviation, ranks and
// sorted values over a subset's sample.
#include "analysis/statistics/descriptive_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "statistics_script_support.h"

using session::KSubsetAccess;

using namespace testing_support;

namespace {

// S with 'true' takes the rows {0, 1, 2, 3} as the sample; with 'false' it takes the empty column
// list. The negative error marks index 3 as absent, so the three values 1, 2 and 10 remain.
TEST(DescriptiveFunctions, SummariesOfTheSample) {
    StatisticsCalculator calc;
    // Index 3 is absent and index 5 lies outside the sample: neither may count.
    calc.Vector("v", {{1, 0}, {2, 0.5f}, {10, 0}, {100, -1}, {7, 0}, {1000, 0}});
    calc.SubsetVariable("S", {0, 1, 2, 3}, {});
    // A subset without rows or columns is a legal argument: each summary tested with it must come
    // out as 0, not as the NaN that dividing by a count of 0 would give.
    calc.SubsetVariable("E", {}, {});
    // The sum 13 over the 3 present values. Counting the absent 100 as well would give 113 / 4.
    const double mean = 13.0 / 3.0;
    // Corrected means divided by n - 1 = 2: the squared deviations add up to 48.67, and the root
    // of 24.33 is about 4.93.
    const double sd =
        std::sqrt(((1 - mean) * (1 - mean) + (2 - mean) * (2 - mean) + (10 - mean) * (10 - mean)) / 2);
    // The 3.0 for StatMAD is the mean distance from the median, not from the mean: |1 - 2|, |2 -
    // 2| and |10 - 2| add up to 9, over 3 values. Around the mean it would be about 3.78.
    struct Case {
        const char* call;
        double expected;
    } cases[] = {
        {"StatMean(v, S, true)", mean},
        {"StatMedian(v, S, true)", 2.0},
        {"StatStdDevCorr(v, S, true)", sd},
        {"StatMAD(v, S, true)", 3.0},
        // The columns of S are empty.
        {"StatMean(v, S, false)", 0.0},
        {"StatMean(v, E, true)", 0.0},
        {"StatMedian(v, E, true)", 0.0},
        {"StatMAD(v, E, true)", 0.0},
        {"StatStdDevCorr(v, E, true)", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_NEAR(calc.Float(c.call), c.expected, 1e-5);
    }
}

// With an even count the median is halfway between the two middle values: 1, 2, 3, 4 gives (2 + 3)
// / 2. The quantile cases fit a position of q (n - 1) in the sorted values: 0.25 * 4 = 1 lands on
// the 2, and 0.5 * 1 lies halfway between 1 and 4.
TEST(DescriptiveFunctions, MedianOfAnEvenCountAndTheQuantile) {
    StatisticsCalculator calc;
    calc.Values("v", {4, 1, 3, 2});
    calc.SubsetVariable("S", {}, {0, 1, 2, 3});
    EXPECT_FLOAT_EQ(calc.Float("StatMedian(v, S, false)"), 2.5f);
    std::vector<float> values{5, 1, 4, 2, 3};
    EXPECT_FLOAT_EQ(script::FloatQuantile(values, 0.25f), 2.0f);
    std::vector<float> pair{1, 4};
    EXPECT_FLOAT_EQ(script::FloatQuantile(pair, 0.5f), 2.5f);
}

// In the sample 5, 3, 5 the 3 takes rank 0 and both fives share the mean of ranks 1 and 2. The 1
// at index 4 is outside; if it counted, each rank would rise by one.
TEST(DescriptiveFunctions, RanksCountFromZeroAndShareTies) {
    StatisticsCalculator calc;
    calc.Values("v", {5, 3, 5, 9, 1});
    calc.SubsetVariable("S", {0, 1, 2}, {});
    const RefTable r = calc.VectorOf("StatRank(v, S, true)");
    EXPECT_FLOAT_EQ(r.At(0).value, 1.5f);
    EXPECT_FLOAT_EQ(r.At(1).value, 0.0f);
    EXPECT_FLOAT_EQ(r.At(2).value, 1.5f);
    EXPECT_EQ(r.At(1).error, 0.0f);
    // Outside the sample nothing is written.
    EXPECT_TRUE(Absent(r.At(3)));
    EXPECT_TRUE(Absent(r.At(4)));
}

// NaN is neither less than, greater than nor equal to itself, so a plain '<' or '==' neither
// orders it nor finds the tie. Here 1 and 2 take ranks 0 and 1, and the two NaNs share the mean of
// 2 and 3.
TEST(DescriptiveFunctions, RanksPutNaNLast) {
    StatisticsCalculator calc;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    calc.Vector("v", {{nan, 0}, {2, 0}, {nan, 0}, {1, 0}});
    calc.SubsetVariable("S", {0, 1, 2, 3}, {});
    const RefTable r = calc.VectorOf("StatRank(v, S, true)");
    EXPECT_FLOAT_EQ(r.At(3).value, 0.0f);
    EXPECT_FLOAT_EQ(r.At(1).value, 1.0f);
    EXPECT_FLOAT_EQ(r.At(0).value, 2.5f);
    EXPECT_FLOAT_EQ(r.At(2).value, 2.5f);
}

// The sample's values 3, 1 and 2 sit at indices 4, 7 and 9. Sorted as 1, 2, 3 they go back to
// those same indices from the lowest up, and each takes its error along.
TEST(DescriptiveFunctions, SortPlacesValuesAtTheSampleIndicesInIndexOrder) {
    StatisticsCalculator calc;
    calc.Vector("v", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {3, 0.3f}, {0, 0}, {0, 0}, {1, 0.1f}, {0, 0}, {2, -1}});
    // The sample's own order does not matter, only its indices.
    calc.SubsetVariable("S", {}, {9, 4, 7});
    const RefTable r = calc.VectorOf("StatSort(v, S, false)");
    // 2 is absent: it keeps its value and stays absent at its new place.
    EXPECT_EQ(r.At(4), KElement(1, 0.1f));
    EXPECT_EQ(r.At(7), KElement(2, -1));
    EXPECT_EQ(r.At(9), KElement(3, 0.3f));
    for (int i : {0, 1, 2, 3, 5, 6, 8})
        EXPECT_TRUE(Absent(r.At(i))) << i;
    calc.SubsetVariable("E", {}, {});
    const RefTable empty = calc.VectorOf("StatSort(v, E, false)");
    for (const KElement& m : empty.Elements())
        EXPECT_TRUE(Absent(m));
}

// U has the subset type but was never given rows or columns. That differs from an empty subset,
// which yields 0: here the call must stop with the message, whose trailing newline is part of the
// comparison.
TEST(DescriptiveFunctions, UninitializedSubsetIsRefused) {
    StatisticsCalculator calc;
    calc.Values("v", {1, 2});
    calc.CreateVariable(script::GetType<KSubsetAccess>(), "U");
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatMean(v, U, true)"); }),
              "You are using an uninitialized subset!\n");
}

} // namespace
