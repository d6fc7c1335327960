// Multiple-testing correction functions: a table of p-values through all seven procedures, the family that
// 'row' selects, absent p-values.
#include "analysis/statistics/correction_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "statistics_script_support.h"

using namespace testing_support;

namespace {

TEST(CorrectionFunctions, AdjustATableOfPValues) {
    StatisticsCalculator calc;
    // Index 1 lies outside the family; index 5 holds an absent p-value that still counts in m = 5.
    calc.Vector("p", {{0.01f, 0}, {0.5f, 0}, {0.04f, 0}, {0.03f, 0}, {0.2f, 0}, {0.001f, -1}});
    calc.SubsetVariable("S", {0, 2, 3, 4, 5}, {});
    const std::vector<int> family{0, 2, 3, 4};
    // Hand-computed with m = 5 over p = 0.01, 0.04, 0.03, 0.2 (family order); the absent one sorts first
    // by its stored value 0.001, so the present ones hold the positions k = 1..4 of the sorted order.
    struct Case {
        const char* name;
        std::vector<double> adjusted;
    } cases[] = {
        {"Bonferroni", {0.05, 0.2, 0.15, 1.0}},
        {"Sidak",
         {1 - 0.99 * 0.99 * 0.99 * 0.99 * 0.99, 1 - std::pow(0.96, 5), 1 - std::pow(0.97, 5),
          1 - std::pow(0.8, 5)}},
        // Sorted 0.001 (absent, k = 0), 0.01, 0.03, 0.04, 0.2: (5 - k) p, then running maximum.
        {"Holm", {0.04, 0.09, 0.09, 0.2}},
        // 0.04 at k = 3 gives 1 - 0.96^2 = 0.0784, raised to the 0.0873 of 0.03 before it.
        {"StepDownSidak", {1 - std::pow(0.99, 4), 1 - std::pow(0.97, 3), 1 - std::pow(0.97, 3), 0.2}},
        // From the largest down: (5 - k) p, then running minimum.
        {"StepupHochberg", {0.04, 0.08, 0.08, 0.2}},
        // (5 / (k + 1)) p: 0.2 -> 0.2, 0.04 -> 0.05, 0.03 -> 0.05, 0.01 -> 0.025.
        {"BhFdr", {0.025, 0.05, 0.05, 0.2}},
        {"ByFdr", {0.025 * 137.0 / 60.0, 0.05 * 137.0 / 60.0, 0.05 * 137.0 / 60.0, 0.2 * 137.0 / 60.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RefTable r = calc.VectorOf(std::string(c.name) + "(p, S, false)");
        for (std::size_t k = 0; k < family.size(); ++k) {
            EXPECT_NEAR(r.At(family[k]).value, c.adjusted[k], 1e-6) << family[k];
            EXPECT_EQ(r.At(family[k]).error, 0.0f);
        }
        EXPECT_TRUE(Absent(r.At(1)));
        EXPECT_TRUE(Absent(r.At(5)));
    }
}

TEST(CorrectionFunctions, TheExampleFamilyOfThree) {
    StatisticsCalculator calc;
    calc.Values("p", {0.01f, 0.04f, 0.03f});
    calc.SubsetVariable("S", {}, {0, 1, 2});
    struct Case {
        const char* name;
        float a, b, c;
    } cases[] = {
        {"Bonferroni", 0.03f, 0.12f, 0.09f},
        {"Holm", 0.03f, 0.06f, 0.06f},
        {"StepupHochberg", 0.03f, 0.04f, 0.04f},
        {"BhFdr", 0.03f, 0.04f, 0.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 'row' true: the p-values came from a test over rows, one per column.
        const RefTable r = calc.VectorOf(std::string(c.name) + "(p, S, true)");
        EXPECT_NEAR(r.At(0).value, c.a, 1e-7);
        EXPECT_NEAR(r.At(1).value, c.b, 1e-7);
        EXPECT_NEAR(r.At(2).value, c.c, 1e-7);
    }
}

TEST(CorrectionFunctions, RowSelectsTheColumnsAsTheFamily) {
    StatisticsCalculator calc;
    calc.Values("p", {0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
    calc.SubsetVariable("S", {0, 1, 2}, {1, 2, 3, 4, 5});
    const RefTable byColumns = calc.VectorOf("Bonferroni(p, S, true)");
    EXPECT_TRUE(Absent(byColumns.At(0)));
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(byColumns.At(i).value, 0.5f, 1e-6) << i;
    const RefTable byRows = calc.VectorOf("Bonferroni(p, S, false)");
    // m = 3: 0.5 is capped at 1.
    EXPECT_FLOAT_EQ(byRows.At(0).value, 1.0f);
    EXPECT_NEAR(byRows.At(1).value, 0.3f, 1e-6);
    EXPECT_TRUE(Absent(byRows.At(3)));
    calc.SubsetVariable("E", {}, {});
    // The table is kept: a loop over the elements of the returned temporary would read freed storage.
    const RefTable empty = calc.VectorOf("Holm(p, E, true)");
    for (const KElement& m : empty.Elements())
        EXPECT_TRUE(Absent(m));
    // A family of one column keeps every other index absent.
    calc.SubsetVariable("One", {0}, {2});
    const RefTable one = calc.VectorOf("Holm(p, One, true)");
    ASSERT_EQ(one.Elements().size(), 3u);
    EXPECT_TRUE(Absent(one.At(0)));
    EXPECT_TRUE(Absent(one.At(1)));
    EXPECT_NEAR(one.At(2).value, 0.1f, 1e-6);
}

} // namespace
