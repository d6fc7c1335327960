// Rank kernels against hand-computed and reference values (data/README.md), exact counts and their errors.
#include "analysis/statistics/rank_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/statistics/generator_state.h"

using namespace statistics;

namespace {

// Runs the rank-based tests on small samples and compares statistics, p-values, error texts and
// report texts with known results. The test functions return their numbers and an error string
// through reference parameters, and take an optional report and an optional generator for the
// simulated p-value. An empty error means success, so it is asserted before the numbers are
// trusted in the report cases. The exact signed-rank p-value is also checked against a full
// enumeration of rank subsets, and the simulated ones against permutation counts. The three
// samples below are shared by several tests.
const std::vector<double> kX{5.1, 4.8, 6.0, 5.7, 5.3, 4.9};
const std::vector<double> kY{6.2, 5.9, 6.8, 6.1, 7.0};
const std::vector<double> kPairedB{5.6, 4.6, 6.3, 6.5, 5.2, 5.8};

TEST(RankSumTest, HandExampleAndReport) {
    // R1 = 6, R2 = 15, U = 0, z = -4.5 / √(9·7/12) ≈ -1.964, p ≈ 0.0495.
    double z = 0, p = 0;
    std::string error, report;
    GeneratorState g(2);
    RankSumTest(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}, z, p, error, "a", "b", &report,
                &g);
    ASSERT_EQ(error, "");
    // U = 0 lies 4.5 below its mean n1·n2/2 = 9/2, and the variance is n1·n2·(N+1)/12 = 9·7/12 =
    // 5.25.
    EXPECT_NEAR(z, -4.5 / std::sqrt(63.0 / 12.0), 1e-12);
    EXPECT_NEAR(p, 0.049534613435626706, 1e-6);
    // rfind with start position 0 can match only at the front, so this is a prefix check. The
    // simulated part that follows depends on random draws, so only its label is looked for.
    EXPECT_EQ(report.rfind("\r\n\r\n~1Sum of ranks:\r\n  ~3a~1 ~2   6.0~1\r\n  ~3b~1 ~2  15.0~1\r\n"
                           "\r\nP value= ~20.049535~1 (Normal approximation)\r\n",
                           0),
              0u);
    EXPECT_NE(report.find("(simulated)"), std::string::npos);
}

TEST(RankSumTest, MatchesReference) {
    double z = 0, p = 0;
    std::string error;
    RankSumTest(kX, kY, z, p, error);
    EXPECT_NEAR(z, -2.556038601690775, 1e-10);
    EXPECT_NEAR(p, 0.010587137334056945, 1e-6);
    // One sample in a group is refused even though the other group has five.
    RankSumTest(std::vector<double>{1}, kY, z, p, error);
    EXPECT_EQ(error, "At least one of the groups has too few samples");
}

TEST(KruskalWallisTest, HandExampleAndReference) {
    double h = 0, p = 0;
    std::string error;
    KruskalWallisTest(GroupList{{1, 2, 3}, {4, 5, 6}}, h, p, error);
    // H = 12/(N(N+1)) · Σ R²/n - 3(N+1) with N = 6: the rank sums 6 and 15 give 36/3 = 12 and
    // 225/3 = 75, so H = 87·12/42 - 21 ≈ 3.857, the value the report test expects as text.
    EXPECT_NEAR(h, 12.0 / 42.0 * (12 + 75) - 21, 1e-12);
    KruskalWallisTest(GroupList{{2.1, 3.4, 1.9, 2.8}, {3.9, 4.4, 3.1, 4.0, 3.6}, {2.5, 3.0, 2.2}}, h, p,
                      error);
    EXPECT_NEAR(h, 7.194871794871801, 1e-10);
    EXPECT_NEAR(p, 0.027393873172473018, 1e-6);
    KruskalWallisTest(GroupList{{1, 2}}, h, p, error);
    EXPECT_EQ(error, "Too few groups");
}

TEST(KruskalWallisTest, Report) {
    double h = 0, p = 0;
    std::string error, report;
    const std::string names[] = {"g1", "group2"};
    GeneratorState g(4);
    KruskalWallisTest(GroupList{{1, 2, 3}, {4, 5, 6}}, h, p, error, names, &report, &g);
    EXPECT_EQ(report.rfind("\r\n\r\n~1H= ~23.857~1 (~21~1 degrees of freedom)\r\n", 0), 0u);
    // Names are padded on the left to the longest one, "group2", and the sums to four characters,
    // so the columns line up. The tail is compared from the end because the text before it is not
    // pinned down.
    const std::string tail = "\r\nGroup rank sums:\r\n  ~3    g1~1 ~2 6.0~1\r\n  ~3group2~1 ~215.0~1\r\n";
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

TEST(SimulatedRankTests, MatchExactPermutationCounts) {
    // Without ties the simulated rank statistics follow the permutation distribution, counted by hand:
    // {1,2,3} against {4,5,6} is one of the 2 most extreme of 20 splits for both the rank sum and H;
    // ranks (2,1,4,3,5) against (1..5) have ρ = 0.8, reached by 8 of 120 orders (Σd² <= 4).
    GeneratorState g(21);
    const std::vector<double> low{1, 2, 3}, high{4, 5, 6};
    // -1 cannot be a p-value, so a result that was never written would fail the comparisons.
    double rankSum = -1, kw = -1, spearman = -1;
    // The three simulations draw from one generator in turn, so changing their order or number of
    // draws changes the later results. The tolerance of 0.015 allows for the sampling error.
    RankSumSimulated(low, high, rankSum, &g);
    KruskalWallisSimulated(GroupList{low, high}, kw, &g);
    SpearmanSimulated(std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{2, 1, 4, 3, 5}, spearman, &g);
    EXPECT_NEAR(rankSum, 0.1, 0.015);
    EXPECT_NEAR(kw, 0.1, 0.015);
    EXPECT_NEAR(spearman, 8.0 / 120.0, 0.015);
}

TEST(SignedRankTest, ExactAndApproximateMatchReference) {
    double t = 0, p = 0;
    std::string error, report;
    SignedRankTest(kX, kPairedB, t, p, error, true, {}, {}, &report);
    ASSERT_EQ(error, "");
    // The differences are -0.5, 0.2, -0.3, -0.8, 0.1 and -0.9. The positive ones hold ranks 2 and
    // 1, so W+ = 3 and W- = 18. Five of the 64 rank subsets have a sum of at most 3, which gives p
    // = 2·5/64 = 0.15625.
    EXPECT_EQ(t, 3.0);
    EXPECT_DOUBLE_EQ(p, 0.15625);
    EXPECT_EQ(report, "Some information about the test\r\n\r\n~1"
                      "Sum of ranks of positive differences= ~2  3.0~1\r\n"
                      "Sum of ranks of negative differences= ~2 18.0~1\r\n"
                      "\r\nP value= ~20.156250~1 (exact)\r\n   ~4Significance= 84.3750%~1\r\n");
    double z = 0;
    // With the exact flag off, the same output parameter carries z instead of the smaller rank
    // sum: mean 6·7/4 = 10.5, variance 6·7·13/24 = 22.75, z ≈ -1.57.
    SignedRankTest(kX, kPairedB, z, p, error, false);
    EXPECT_NEAR(z, (3 - 10.5) / std::sqrt(6 * 7 * 13 / 24.0), 1e-12);
    EXPECT_NEAR(p, 0.11585149752593009, 1e-6);
}

TEST(SignedRankTest, ExactPValueNeverExceedsOne) {
    // d = 1, 2, -3: W+ = W- = 3, five of the eight rank subsets reach 3, and 2·5/8 would be 1.25.
    double t = 0, p = 0;
    std::string error;
    SignedRankTest(std::vector<double>{1, 2, 0}, std::vector<double>{0, 0, 3}, t, p, error, true);
    EXPECT_EQ(t, 3.0);
    EXPECT_EQ(p, 1.0);
}

TEST(SignedRankTest, Errors) {
    double t = -1, p = -1;
    std::string error;
    // Three pairs are given, but every difference is 0, and this is reported as too few samples.
    SignedRankTest(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3}, t, p, error, true);
    EXPECT_EQ(error, "Too few samples");
    SignedRankTest(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3, 4}, t, p, error, true);
    EXPECT_EQ(error, "Inconsistent groups");
    // Both failing calls leave t at its starting value, so a caller has to look at the error
    // before using the numbers.
    EXPECT_EQ(t, -1);
}

TEST(SignedRankExactPValue, CountsRankSubsets) {
    struct Case {
        double t;
        int n;
        double p;
    } cases[] = {
        {0, 5, 2.0 / 32},   // only the full set reaches 15
        {15, 5, 2.0 / 32},  // the larger sum gives the same tail
        {1, 4, 4.0 / 16},   // sums >= 9 of ranks 1..4: {2,3,4}, {1,2,3,4}
        {2.5, 5, 6.0 / 32}, // threshold 13: {1,3,4,5}, {2,3,4,5}, {1,2,3,4,5}
        {7.5, 5, 1.0},      // the centre: both tails overlap
        {0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(SignedRankExactPValue(c.t, c.n), c.p);
    }
    // Against a brute-force count over all 2^n subsets.
    const int n = 12;
    for (const double t : {5.0, 17.5, 30.0}) {
        // m is the sum of all ranks, 78 for n = 12. A t below the middle is mirrored to the upper
        // tail and rounded up to a whole rank sum: 5 becomes 73, 17.5 becomes 61 and 30 becomes
        // 48.
        const double m = n * (n + 1) / 2.0;
        const double threshold = std::ceil(t < std::floor(m / 2) ? m - t : t);
        int count = 0;
        // Bit r - 1 of the mask says whether rank r is in the subset, so the 4096 masks cover each
        // subset once.
        for (int mask = 0; mask < (1 << n); ++mask) {
            int sum = 0;
            for (int r = 1; r <= n; ++r)
                if (mask & (1 << (r - 1))) sum += r;
            count += sum >= threshold;
        }
        // The factor 2.0 comes first so that the division is done in floating point; the cap at 1
        // matches the one in the tested function.
        EXPECT_DOUBLE_EQ(SignedRankExactPValue(t, n), std::min(1.0, 2.0 * count / (1 << n))) << t;
    }
}

TEST(SpearmanTest, MatchesReferenceAndErrors) {
    double rho = 0, p = 0;
    std::string error, report;
    GeneratorState g(6);
    SpearmanTest(kX, kPairedB, rho, p, error, "x", "y", &report, &g);
    ASSERT_EQ(error, "");
    // The rank differences are 0, 0, 1, -1, 2 and -2, so Σd² = 10 and ρ = 1 - 6·10/(6·35) = 5/7.
    EXPECT_NEAR(rho, 0.7142857142857143, 1e-12);
    // The reference p-value is two-sided and SpearmanTest gives the one-sided one, hence the half.
    EXPECT_NEAR(p, 0.1107871720116617 / 2, 1e-6);
    EXPECT_NE(report.find("\r\nSpearmann rank-order correlation= ~271.429%~1\r\n"), std::string::npos);
    EXPECT_NE(report.find("(simulated)\r\n   Significance= ~4"), std::string::npos);
    // A constant sample has no spread in its ranks, so ρ would be 0/0; it is refused by an error
    // of its own.
    SpearmanTest(std::vector<double>{1, 1, 1}, std::vector<double>{1, 2, 3}, rho, p, error);
    EXPECT_EQ(error, "Invalid type of source data");
    SpearmanTest(std::vector<double>{1, 2}, std::vector<double>{1}, rho, p, error);
    EXPECT_EQ(error, "Inconsistent number of samples");
    SpearmanTest(std::vector<double>{1}, std::vector<double>{1}, rho, p, error);
    EXPECT_EQ(error, "Too few samples");
}

TEST(IntegerPower, RepeatedSquaring) {
    EXPECT_EQ(IntegerPower(2, 10), 1024);
    EXPECT_EQ(IntegerPower(2, 29), 536870912);
    // An odd power keeps the sign of the base.
    EXPECT_EQ(IntegerPower(-3, 3), -27);
    EXPECT_EQ(IntegerPower(7, 0), 1);
    EXPECT_EQ(IntegerPower(2, -1), 0); // integer division
    EXPECT_EQ(IntegerPower(1, -5), 1);
}

} // namespace
