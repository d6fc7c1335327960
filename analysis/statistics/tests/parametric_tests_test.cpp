// Parametric kernels against hand-computed and reference values (data/README.md), their errors and reports.
#include "analysis/statistics/parametric_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/generator_state.h"

using namespace statistics;

namespace {

// Runs the ANOVA, t, Pearson and normality kernels on small samples and compares statistics and
// p-values with known results. The kernels write through reference arguments and signal failure by
// an error text, so the tests preset the outputs and check whether they were written. Reports are
// compared whole or in part, markers included. Simulated p-values draw from a seeded
// GeneratorState, so a second generator with the same seed can reproduce them.
const std::vector<double> kX{5.1, 4.8, 6.0, 5.7, 5.3, 4.9};
const std::vector<double> kY{6.2, 5.9, 6.8, 6.1, 7.0};
const std::vector<double> kPairedB{5.6, 4.6, 6.3, 6.5, 5.2, 5.8};

TEST(AnovaTest, HandComputedSumsOfSquares) {
    // The grand mean is 3.5 and the group means are 2 and 5, so SSA = 6 · 1.5² = 13.5 and SSW = 2
    // + 2 = 4. With 1 and 4 degrees of freedom, F = 13.5 / (4 / 4) = 13.5.
    const GroupList groups{{1, 2, 3}, {4, 5, 6}};
    double f = 0, p = 0;
    std::string error, report;
    const std::string names[] = {"low", "high"};
    GeneratorState g(1);
    AnovaTest(groups, f, p, error, names, &report, &g);
    ASSERT_EQ(error, "");
    EXPECT_DOUBLE_EQ(f, 13.5);
    EXPECT_NEAR(p, 0.02131164112875672, 1e-6);
    double simulated = 0;
    // The report contains a p-value simulated from g. A fresh generator with the same seed
    // predicts it, which works only while AnovaTest draws nothing from g before its simulation.
    GeneratorState same(1);
    AnovaSimulated(groups, simulated, &same);
    // The digit after ~ belongs to the marker: "~213.500" is ~2 followed by 13.500. Group names
    // are padded on the left to the longest one, hence " low" beside "high".
    const std::string expected =
        "\r\n\r\n~1SST= ~2  17.500~1\r\nSSA= ~2  13.500~1\r\nSSW= ~2   4.000~1\r\n\r\n"
        "F= ~213.500~1 (~21~1;~24~1 degrees of freedom)\r\n" +
        PValueLines("P value= ~2%0.6lf~1 (F approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n", p) +
        PValueLines("P value= ~2%0.6lf~1 (Simulated)\r\n   ~4Significance= %0.4lf%%~1\r\n", simulated) +
        "\r\nGroup means:\r\n  ~3 low~1 ~2  2.000~1\r\n  ~3high~1 ~2  5.000~1\r\n";
    EXPECT_EQ(report, expected);
}

TEST(AnovaTest, ThreeGroupsMatchReference) {
    const GroupList groups{{2.1, 3.4, 1.9, 2.8}, {3.9, 4.4, 3.1, 4.0, 3.6}, {2.5, 3.0, 2.2}};
    double f = 0, p = 0;
    std::string error;
    AnovaTest(groups, f, p, error);
    EXPECT_NEAR(f, 7.57518679950187, 1e-9);
    EXPECT_NEAR(p, 0.01177426894198564, 1e-6);
}

TEST(AnovaTest, ErrorsLeaveOutputsAndReportUntouched) {
    struct Case {
        const char* name;
        GroupList groups;
        const char* error;
    } cases[] = {
        {"one group", {{1, 2, 3}}, "Too few groups"},
        {"no group", {}, "Too few groups"},
        {"empty group", {{1, 2}, {}, {3}}, "Data set contains empty goups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double f = -1, p = -1;
        // The error starts non-empty to show that it is overwritten, while f and p start at -1,
        // which neither an F value nor a p-value can be.
        std::string error = "stale", report = "kept";
        AnovaTest(c.groups, f, p, error, {}, &report);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(f, -1);
        EXPECT_EQ(p, -1);
        EXPECT_EQ(report, "kept");
    }
}

TEST(IndependentTTest, PooledAndWelchOnHandExample) {
    // se = √(4/4 · (2/3)) ≈ 0.8165, t = -3/se ≈ -3.674 with 4 degrees of freedom, in both forms.
    const std::vector<double> a{1, 2, 3}, b{4, 5, 6};
    // Both samples have three values and variance 1, which makes Welch's degrees of freedom equal
    // the pooled 3 + 3 - 2, so one expected p serves both forms.
    for (const bool welch : {false, true}) {
        SCOPED_TRACE(welch);
        double t = 0, p = 0;
        std::string error;
        IndependentTTest(a, b, t, p, error, {}, {}, nullptr, welch);
        EXPECT_NEAR(t, -3.0 / std::sqrt(2.0 / 3.0), 1e-12);
        // The constant is the probability between -|t| and |t|; its complement is the two-sided p,
        // about 0.0213.
        EXPECT_NEAR(p, 1 - 0.9786883588712433, 1e-6);
    }
}

TEST(IndependentTTest, MatchesReference) {
    struct Case {
        bool welch;
        double t, p;
    } cases[] = {{false, -3.8535697735995402, 0.003885055011013606},
                 {true, -3.8491981672307105, 0.004255484191704267}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.welch);
        double t = 0, p = 0;
        std::string error;
        IndependentTTest(kX, kY, t, p, error, {}, {}, nullptr, c.welch);
        EXPECT_NEAR(t, c.t, 1e-10);
        EXPECT_NEAR(p, c.p, 1e-6);
    }
}

TEST(IndependentTTest, Reports) {
    const std::vector<double> a{1, 2, 3}, b{4, 5, 6};
    double t = 0, p = 0;
    std::string error, pooled, welch;
    IndependentTTest(a, b, t, p, error, "a", "bb", &pooled, false);
    // The 0.81650 is √(1 · (1/3 + 1/3)), the denominator of t. The Welch report below gives √(1/3)
    // ≈ 0.577 per group instead, and the two combine to the same denominator.
    EXPECT_EQ(pooled, "\r\n\r\n~1Mean values:\r\n  ~3 a~1 ~2   2.000~1\r\n  ~3bb~1 ~2   5.000~1\r\n"
                      "Pooled corrected standard deviation = ~20.81650~1\r\n\r\n"
                      "T = ~2-3.674~1 (~24~1 degrees of freedom)\r\n"
                      "P value= ~20.021312~1\r\n   Significance= ~497.8688%~1\r\n");
    IndependentTTest(a, b, t, p, error, "a", "bb", &welch, true);
    EXPECT_EQ(welch, "\r\n\r\n~1Mean values:\r\n  ~3 a~1 ~2   2.000~1\r\n  ~3bb~1 ~2   5.000~1\r\n"
                     "Standard deviation: \r\n  ~3 a~1 ~2   0.577~1\r\n  ~3bb~1 ~2   0.577~1\r\n"
                     "T = ~2-3.674~1 (~24~1 degrees of freedom)\r\n"
                     "P value= ~20.021312~1\r\n   Significance= ~497.8688%~1\r\n");
}

TEST(IndependentTTest, TooFewSamples) {
    double t = 7, p = 7;
    std::string error;
    // A single value has no variance estimate, as n - 1 is 0, so the kernel must refuse before it
    // writes t.
    IndependentTTest(std::vector<double>{1}, std::vector<double>{1, 2, 3}, t, p, error);
    EXPECT_EQ(error, "At least one of the groups has too few samples");
    EXPECT_EQ(t, 7);
}

TEST(PairedTTest, MatchesReferenceAndReport) {
    double t = 0, p = 0;
    std::string error, report;
    PairedTTest(kX, kPairedB, t, p, error, "x", "y", &report);
    ASSERT_EQ(error, "");
    EXPECT_NEAR(t, -1.975658322294524, 1e-10);
    EXPECT_NEAR(p, 0.10516025278482599, 1e-6);
    EXPECT_NE(report.find("\r\nT = ~2-1.976~1 (~25~1 degrees of freedom)\r\n"), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks the report's opening
    // lines.
    EXPECT_EQ(report.rfind("\r\n\r\n~1Mean values:\r\n  ~3x~1 ~2   5.3000~1\r\n", 0), 0u);
}

TEST(PairedTTest, IdenticalSamplesGiveZero) {
    double t = 5, p = 5;
    std::string error;
    // All differences are 0 with no spread, so t would be 0/0; the kernel has to give t = 0 and p
    // = 1 instead of NaN.
    PairedTTest(kX, kX, t, p, error);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(p, 1.0);
}

TEST(PairedAndCorrelationKernels, ShapeErrors) {
    using Kernel = void (*)(std::span<const double>, std::span<const double>, double&, double&, std::string&);
    // Default arguments are not part of a function's type, so the kernels' longer parameter lists
    // do not fit Kernel directly. A lambda without captures converts to that pointer and lets the
    // defaults apply.
    const Kernel paired = [](auto x, auto y, double& s, double& p, std::string& e) {
        PairedTTest(x, y, s, p, e);
    };
    const Kernel pearson = [](auto x, auto y, double& s, double& p, std::string& e) {
        PearsonTest(x, y, s, p, e);
    };
    struct Case {
        const char* name;
        Kernel kernel;
        std::vector<double> x, y;
        const char* error;
    } cases[] = {
        {"paired lengths", paired, {1, 2, 3}, {1, 2}, "Inconsistent number of samples"},
        {"paired one pair", paired, {1}, {2}, "Too few samples"},
        {"pearson lengths", pearson, {1, 2, 3}, {1, 2}, "Inconsistent number of samples"},
        {"pearson one pair", pearson, {1}, {2}, "Too few samples"},
        {"pearson constant x", pearson, {2, 2, 2}, {1, 2, 3}, "Invalid type of source data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double s = -1, p = -1;
        std::string error;
        c.kernel(c.x, c.y, s, p, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s, -1);
        EXPECT_EQ(p, -1);
    }
}

TEST(PearsonTest, MatchesReferenceOneSided) {
    double r = 0, p = 0;
    std::string error, report;
    GeneratorState g(3);
    PearsonTest(kX, kPairedB, r, p, error, "x", "y", &report, &g);
    EXPECT_NEAR(r, 0.7699562578868065, 1e-12);
    // The reference is two-sided; r is positive, so the one-sided p is half of it.
    EXPECT_NEAR(p, 0.07329321333132487 / 2, 1e-6);
    EXPECT_NE(report.find("\r\nPearson correlation= ~276.996%~1\r\n"), std::string::npos);
    EXPECT_NE(report.find("(simulated)"), std::string::npos);
}

TEST(PearsonTest, PerfectCorrelationHasPValueZeroAndNoReport) {
    double r = 0, p = 1;
    std::string error, report = "kept";
    // y is 0.3 · x, so 1 - r² is 0 and the usual t for r would divide by zero. The kernel must
    // give exactly 1 and 0 here and leave the report alone.
    PearsonTest(std::vector<double>{1, 2, 3, 4}, std::vector<double>{0.3, 0.6, 0.9, 1.2}, r, p, error, {}, {},
                &report);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(report, "kept");
}

TEST(SimulatedPValues, AreMultiplesOfTheRunShareAndFollowTheNullDistribution) {
    // Under normal data the simulated null distribution of F and r is the exact one, so the simulated p-value
    // estimates the analytic one; 10000 runs give a standard error of at most 0.005.
    GeneratorState g(11);
    const GroupList groups{{2.1, 3.4, 1.9, 2.8}, {3.9, 4.4, 3.1, 4.0, 3.6}, {2.5, 3.0, 2.2}};
    double simulated = -1;
    AnovaSimulated(groups, simulated, &g);
    EXPECT_NEAR(simulated, 0.01177426894198564, 0.01);
    // A simulated p-value is a count divided by kSimulationRuns, so multiplying back must give a
    // whole number.
    EXPECT_NEAR(simulated * kSimulationRuns, std::round(simulated * kSimulationRuns), 1e-6);
    double pearson = -1;
    // This continues g's sequence after the ANOVA run, so reordering the two calls changes the
    // numbers both of them see.
    PearsonSimulated(kX, kPairedB, pearson, &g);
    EXPECT_NEAR(pearson, 0.07329321333132487 / 2, 0.02);
    EXPECT_NEAR(pearson * kSimulationRuns, std::round(pearson * kSimulationRuns), 1e-6);
    // A failing kernel stops the simulation and leaves the output alone.
    double untouched = 0.5;
    // One group makes the ANOVA kernel fail with "Too few groups", so there is no observed F to
    // compare with.
    AnovaSimulated(GroupList{{1, 2}}, untouched, &g);
    EXPECT_EQ(untouched, 0.5);
}

TEST(NormalityTest, MatchesReferenceAndNeedsFourValues) {
    const std::vector<double> d{2.3, 1.1, 4.8, 3.3, 2.9, 3.9, 0.4, 2.2};
    double dist = 0, p = 0;
    std::string error, report;
    NormalityTest(d, dist, p, error, &report);
    ASSERT_EQ(error, "");
    EXPECT_NEAR(dist, 0.13701163948681738, 1e-7);
    EXPECT_NEAR(p, 0.9961205259250799, 1e-6);
    EXPECT_EQ(report.rfind("Some information about the test\r\n\r\n~1Mean: ~22.612500~1\r\n", 0), 0u);
    NormalityTest(std::vector<double>{1, 2, 3}, dist, p, error);
    EXPECT_EQ(error, "Too few samples");
    // Three values are refused and four accepted, which pins the minimum. The error still holds
    // the last text here, so a successful run must clear it.
    NormalityTest(std::vector<double>{1, 2, 3, 5}, dist, p, error);
    EXPECT_EQ(error, "");
}

} // namespace
