// Per-entry two-sample tests: hand-computed statistics, the BWS limiting distribution, and the layer loop.
#include "analysis/statistics/two_sample_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/statistics/generator_state.h"
#include "analysis/statistics/parametric_tests.h"

using namespace statistics;

namespace {

// The two fields the layer loop is given for each cell. A negative error marks the cell as absent;
// the default of 0 makes it present.
struct Cell {
    float value = 0.0f;
    float error = 0.0f;
};

TEST(BwsStatistic, HandComputedExamples) {
    // {1,2} vs {3,4}: B1 = (9/8 + 4.5)/2, B2 = (9/8 + 0)/2, B = 1.6875.
    // {1,3} vs {2,4}: B1 = (9/8 + 9/8)/2, B2 = 0, B = 0.5625.
    TwoSampleWorkspace w;
    // In {1, 2} the first value has rank 1 where 2 is expected, giving 1 / (4 · 1/3 · 2/3) = 9/8;
    // the second has rank 2 against 4, giving 4 / (8/9) = 4.5. B is the mean of B1 = 2.8125 and B2
    // = 0.5625.
    EXPECT_DOUBLE_EQ(BwsStatistic(std::vector<double>{1, 2}, std::vector<double>{3, 4}, w), 1.6875);
    // The values are passed unsorted here, so the function has to order them itself.
    EXPECT_DOUBLE_EQ(BwsStatistic(std::vector<double>{3, 1}, std::vector<double>{4, 2}, w), 0.5625);
    // Only ranks matter, and the statistic is symmetric in the two groups.
    EXPECT_DOUBLE_EQ(BwsStatistic(std::vector<double>{10, 20}, std::vector<double>{-5, -1}, w), 1.6875);
}

TEST(BwsPValue, FollowsTheLimitingDistribution) {
    struct Case {
        double b, p, tolerance;
    } cases[] = {
        // Published asymptotic critical values: 2.493 at 5 %, 3.880 at 1 %.
        {2.493, 0.05, 5e-5},
        {3.880, 0.01, 5e-5},
        // Upper tails by adaptive quadrature of the same series (data/README.md).
        {0.3, 0.9381576360571231, 1e-7},
        {1.0, 0.3572666732140194, 1e-7},
        {6.0, 0.0009674519415210359, 1e-9},
        {10.0, 1.3815035410646992e-05, 1e-10},
        {15.0, 7.633223209069229e-08, 1e-12},
        {20.0, 4.465072755976962e-10, 2e-13},
        {25.0, 2.695399459184955e-12, 2e-15},
    };
    // The tolerances are absolute and shrink with p. At b = 25 the bound of 2e-15 is still less
    // than a thousandth of the expected value, so a tail rounded to 0 would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        EXPECT_NEAR(BwsPValue(c.b), c.p, c.tolerance);
    }
    EXPECT_EQ(BwsPValue(0.0), 1.0);
    EXPECT_TRUE(std::isnan(BwsPValue(std::nan(""))));
    // Continuous and decreasing across the change of method at 20.
    EXPECT_GT(BwsPValue(19.999), BwsPValue(20.0));
    // This far out p falls roughly as exp(-b), so a step of 0.001 in b should give a ratio near
    // 1.001. A jump of more than about 0.1 % between the two methods would fail.
    EXPECT_NEAR(BwsPValue(19.999) / BwsPValue(20.0), std::exp(0.001), 1e-3);
    // Around exp(-200) a double is still far from underflow, so a result of 0 would mean that the
    // tail had been lost on the way.
    EXPECT_GT(BwsPValue(200.0), 0.0);
}

TEST(TwoSampleTests, StrongEntriesKeepTheirPValues) {
    // Beyond 1e-16 a p-value taken as 1 - cdf reads 0; scipy's ttest_ind and the normal tail of
    // the rank-sum z (data/README.md) give these.
    TwoSampleWorkspace w;
    std::vector<double> x1{0.1, -0.2, 0.3, 0, 0.05, -0.1, 0.2, -0.3, 0.15, -0.05}, x2;
    // A pure shift by 5 leaves the spread unchanged: s² = 0.30525 / 9 in both groups, so t = -5 /
    // √(s² · 2/10), about -60.7.
    for (const double v : x1)
        x2.push_back(v + 5.0);
    const TwoSampleResult t = RunTwoSampleTest(TwoSampleTest::PooledT, x1, x2, w);
    EXPECT_NEAR(t.statistic, -60.708349388726475, 1e-9);
    // The bound is relative, a millionth of p. A fixed one such as 1e-9 would accept 0, the very
    // result this test is meant to exclude.
    EXPECT_NEAR(t.pValue, 2.8129662176128873e-22, 1e-6 * 2.8129662176128873e-22);
    std::vector<double> low, high;
    // Two fully separated groups of 150: U = 0 against a mean of 11250 and a variance of 150 · 150
    // · 301 / 12 = 564375, so |z| = 11250 / 751.25 = 14.975, with no continuity correction.
    for (int i = 1; i <= 150; ++i) {
        low.push_back(i);
        high.push_back(150 + i);
    }
    const TwoSampleResult z = RunTwoSampleTest(TwoSampleTest::RankSum, low, high, w);
    EXPECT_NEAR(std::fabs(z.statistic), 14.97506232689374, 1e-9);
    EXPECT_NEAR(z.pValue, 1.0686760404413267e-50, 1e-6 * 1.0686760404413267e-50);
}

TEST(TwoSampleTests, RankSumAndDegenerateEntries) {
    TwoSampleWorkspace w;
    // {1,2} vs {3,4}: R1 = 3, R2 = 7, U = 0, z = -2 / √(5/3).
    const TwoSampleResult mw =
        RunTwoSampleTest(TwoSampleTest::RankSum, std::vector<double>{1, 2}, std::vector<double>{3, 4}, w);
    // U has mean 2 · 2 / 2 = 2 and variance 2 · 2 · 5 / 12 = 5/3, which gives z of about -1.549.
    // The p-value is two-sided.
    EXPECT_NEAR(mw.statistic, -2 / std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_NEAR(mw.pValue, 0.12133525035848015, 1e-6);
    struct Case {
        const char* name;
        TwoSampleTest test;
        std::vector<double> x1, x2;
    } degenerate[] = {
        {"t with one value", TwoSampleTest::PooledT, {1}, {2, 3, 4}},
        {"Welch with no spread", TwoSampleTest::WelchT, {2, 2}, {2, 2, 2}},
        {"rank sum with an empty group", TwoSampleTest::RankSum, {1, 2}, {}},
        {"BWS with an empty group", TwoSampleTest::Bws, {}, {3}},
    };
    // Entries that cannot be tested give exactly 0 and 1 instead of NaN or an exception, so one
    // poor entry does not stop a layer. The cases share one workspace, so nothing left in it by an
    // earlier case may show.
    for (const Case& c : degenerate) {
        SCOPED_TRACE(c.name);
        const TwoSampleResult r = RunTwoSampleTest(c.test, c.x1, c.x2, w);
        EXPECT_EQ(r.statistic, 0.0);
        EXPECT_EQ(r.pValue, 1.0);
    }
}

TEST(PerEntryTwoSampleTest, OneResultPerEntryOfTheOrientation) {
    // 4 rows × 6 columns. Orientation true: samples are rows, one result per column.
    std::vector<Cell> cells(24);
    GeneratorState g(17);
    for (Cell& c : cells)
        c.value = static_cast<float>(g.Gaussian());
    // The outputs have one place per column. -9 is no possible p-value, so an entry that the loop
    // skips is noticed.
    std::vector<double> stat(6, -9), p(6, -9);
    const std::vector<int> rows1{0, 1}, rows2{2, 3};
    PerEntryTwoSampleTest<Cell>(TwoSampleTest::PooledT, cells, 4, 6, true, rows1, rows2, stat, p);
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        // The cells lie row by row, six to a row, so column e of row r is at 6 * r + e. Rows 0 and
        // 1 form the first group, rows 2 and 3 the second.
        const std::vector<double> a{cells[e].value, cells[6 + e].value},
            b{cells[12 + e].value, cells[18 + e].value};
        double t = 0, pp = 0;
        std::string error;
        // The single-test function serves as the reference: the layer loop must give the same
        // numbers for each column.
        IndependentTTest(a, b, t, pp, error);
        EXPECT_NEAR(stat[e], t, 1e-12);
        EXPECT_NEAR(p[e], pp, 1e-12);
    }
    // Orientation false: samples are columns, one result per row.
    std::vector<double> rowStat(4, -9), rowP(4, -9);
    const std::vector<int> cols1{0, 1, 2}, cols2{3, 4, 5};
    PerEntryTwoSampleTest<Cell>(TwoSampleTest::WelchT, cells, 4, 6, false, cols1, cols2, rowStat, rowP);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const std::vector<double> a{cells[6 * r].value, cells[6 * r + 1].value, cells[6 * r + 2].value};
        const std::vector<double> b{cells[6 * r + 3].value, cells[6 * r + 4].value, cells[6 * r + 5].value};
        double t = 0, pp = 0;
        std::string error;
        // The final true selects the Welch form, to match the WelchT of the layer call; the
        // arguments before it are left empty.
        IndependentTTest(a, b, t, pp, error, {}, {}, nullptr, true);
        EXPECT_NEAR(rowStat[r], t, 1e-12);
        EXPECT_NEAR(rowP[r], pp, 1e-12);
    }
}

TEST(PerEntryTwoSampleTest, AbsentCellsAreLeftOut) {
    // One row, samples are columns: {1, absent, 3} against {5, 6, absent}: the t of {1, 3} and {5, 6}.
    const std::vector<Cell> cells{{1, 0}, {99, -1}, {3, 0}, {5, 0}, {6, 0}, {99, -1}};
    std::vector<double> stat(1), p(1);
    const std::vector<int> s1{0, 1, 2}, s2{3, 4, 5};
    PerEntryTwoSampleTest<Cell>(TwoSampleTest::PooledT, cells, 1, 6, false, s1, s2, stat, p);
    double t = 0, pp = 0;
    std::string error;
    IndependentTTest(std::vector<double>{1, 3}, std::vector<double>{5, 6}, t, pp, error);
    EXPECT_NEAR(stat[0], t, 1e-12);
    // Two absent of three: fewer than two values, so 0 and 1.
    const std::vector<Cell> sparse{{1, 0}, {2, -1}, {3, -1}, {5, 0}, {6, 0}, {7, 0}};
    // stat and p still hold the results of the previous call, so the 0 and 1 expected below must
    // really be written for the entry that cannot be tested.
    PerEntryTwoSampleTest<Cell>(TwoSampleTest::PooledT, sparse, 1, 6, false, s1, s2, stat, p);
    EXPECT_EQ(stat[0], 0.0);
    EXPECT_EQ(p[0], 1.0);
}

TEST(PerEntryTwoSampleTest, RejectsSamplesOutsideTheLayer) {
    const std::vector<Cell> cells(6);
    std::vector<double> stat(3), p(3);
    // With rows as samples, the valid indices of this 2 x 3 layer are 0 and 1. Index 2 would be a
    // valid column, so the check has to use the limit of the chosen orientation.
    const std::vector<int> good{0}, bad{2};
    EXPECT_THROW(PerEntryTwoSampleTest<Cell>(TwoSampleTest::RankSum, cells, 2, 3, true, good, bad, stat, p),
                 std::out_of_range);
    const std::vector<int> negative{-1};
    // The negative index is in the first group this time, and the bad one above was in the second,
    // so both lists are shown to be checked.
    EXPECT_THROW(PerEntryTwoSampleTest<Cell>(TwoSampleTest::Bws, cells, 2, 3, true, negative, good, stat, p),
                 std::out_of_range);
}

} // namespace
