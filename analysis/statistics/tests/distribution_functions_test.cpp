// Distribution functions against reference values (scipy, see data/README.md) and their boundary values.
#include "analysis/statistics/distribution_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace statistics;

namespace {

// One check of a table. The call is stored as a function so that it runs inside the loop, after
// the trace with its name is set, and a failure tells which case it belongs to.
struct Reference {
    const char* name;
    std::function<double()> value;
    double expected;
};

// StudentTProbability is the probability between -|t| and |t|, not a cdf: for t = 0.5 with 2
// degrees of freedom it is 0.5 / sqrt(2 + 0.25) = 1/3, and a negative t gives a positive result.
// FDistributionPValue is the upper tail. The two meet at t = -3.674, where t² = 13.5: 1 -
// 0.9786884 = 0.0213116, the value expected for F(13.5, 1, 4).
TEST(DistributionFunctions, MatchReferenceValues) {
    // The continued fractions stop at a relative step of 3e-7, so six digits are what the routines promise.
    const Reference cases[] = {
        {"LogGamma(0.5)", [] { return LogGamma(0.5); }, 0.5723649429247},
        {"LogGamma(1)", [] { return LogGamma(1.0); }, 0.0},
        {"LogGamma(3.7)", [] { return LogGamma(3.7); }, 1.428072326665388},
        {"LogGamma(100.5)", [] { return LogGamma(100.5); }, 361.43554046777757},
        {"P(0.5,0.3)", [] { return IncompleteGammaP(0.5, 0.3); }, 0.5614219739190003},
        {"P(2,1)", [] { return IncompleteGammaP(2.0, 1.0); }, 0.2642411176571153},
        {"P(3.5,7)", [] { return IncompleteGammaP(3.5, 7.0); }, 0.9488186465869346},
        {"P(10,3)", [] { return IncompleteGammaP(10.0, 3.0); }, 0.0011024881301154815},
        {"P(1,20)", [] { return IncompleteGammaP(1.0, 20.0); }, 0.9999999979388464},
        {"I(0.5,0.5,0.3)", [] { return IncompleteBeta(0.5, 0.5, 0.3); }, 0.3690101195655454},
        {"I(2,3,0.4)", [] { return IncompleteBeta(2.0, 3.0, 0.4); }, 0.5248},
        {"I(5,1.5,0.9)", [] { return IncompleteBeta(5.0, 1.5, 0.9); }, 0.7761721343162157},
        {"I(10,10,0.5)", [] { return IncompleteBeta(10.0, 10.0, 0.5); }, 0.5},
        {"I(1.5,0.5,0.05)", [] { return IncompleteBeta(1.5, 0.5, 0.05); }, 0.004818230468198553},
        {"chi2(3.8415,1)", [] { return ChiSquareProbability(3.841458820694124, 1); }, 0.95},
        {"chi2(5,3)", [] { return ChiSquareProbability(5.0, 3); }, 0.8282028557032665},
        {"chi2(20,10)", [] { return ChiSquareProbability(20.0, 10); }, 0.9707473119230389},
        {"t(2,5)", [] { return StudentTProbability(2.0, 5.0); }, 0.8980605211701417},
        {"t(-3.674,4)", [] { return StudentTProbability(-3.674234614174767, 4.0); }, 0.9786883588712433},
        {"t(1,30.5)", [] { return StudentTProbability(1.0, 30.5); }, 0.6748214055648206},
        {"t(0.5,2)", [] { return StudentTProbability(0.5, 2.0); }, 1.0 / 3.0},
        {"F(13.5,1,4)", [] { return FDistributionPValue(13.5, 1, 4); }, 0.02131164112875672},
        {"F(2.5,3,20)", [] { return FDistributionPValue(2.5, 3, 20); }, 0.0888437519376892},
        {"F(0.7,5,7)", [] { return FDistributionPValue(0.7, 5, 7); }, 0.6410244959937808},
        {"N(-1.96)", [] { return NormalProbability(-1.96); }, 0.024997895148220435},
        {"N(0.3)", [] { return NormalProbability(0.3); }, 0.6179114221889526},
        {"N(2.5)", [] { return NormalProbability(2.5); }, 0.9937903346742238},
        {"N(-4)", [] { return NormalProbability(-4.0); }, 3.167124183311986e-05},
        {"KS(0.5)", [] { return KolmogorovProbability(0.5); }, 0.9639452436648751},
        {"KS(1)", [] { return KolmogorovProbability(1.0); }, 0.26999967167735456},
        {"KS(1.3581)", [] { return KolmogorovProbability(1.3581); }, 0.0499996304316674},
        {"KS(2)", [] { return KolmogorovProbability(2.0); }, 0.0006709252557796953},
        // (a + b)² / (a²/(n1 - 1) + b²/(n2 - 1)) by hand: 4 / (1/2 + 1/2) and 9 / (1/1 + 4/2).
        {"Welch(1,1,3,3)", [] { return WelchDegreesOfFreedom(1.0, 1.0, 3, 3); }, 4.0},
        {"Welch(1,2,2,3)", [] { return WelchDegreesOfFreedom(1.0, 2.0, 2, 3); }, 3.0},
    };
    for (const Reference& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is relative above 1 and absolute below it. LogGamma(100.5) may be off by
        // about 3.6e-4, while N(-4) = 3.2e-5 is held to 1e-6 only, some 3 % of its size. Small
        // tails therefore need the relative check of the next test.
        EXPECT_NEAR(c.value(), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)) + 1e-12);
    }
}

// StudentTTwoSidedPValue depends on |t| alone, so -59.08 has the p-value of 59.08. At t = 2 with 5
// degrees of freedom it complements the central probability above: 0.1019395 + 0.8980605 = 1.
TEST(DistributionFunctions, UpperTailsKeepTheirDigitsFarOut) {
    // Taken as 1 - cdf these floor near 1e-16 and then read 0, and strong genes lose their order.
    const Reference cases[] = {
        {"t(59.08,18)", [] { return StudentTTwoSidedPValue(-59.08, 18.0); }, 4.5782445127206155e-22},
        {"t(9.5,30)", [] { return StudentTTwoSidedPValue(9.5, 30.0); }, 1.490099844686761e-10},
        {"t(12,3.5)", [] { return StudentTTwoSidedPValue(12.0, 3.5); }, 0.0005745341928561279},
        {"t(2,5)", [] { return StudentTTwoSidedPValue(2.0, 5.0); }, 0.10193947882985828},
        {"Nup(9)", [] { return 2.0 * NormalUpperTail(9.0); }, 2.2571768119076647e-19},
        {"Nup(12)", [] { return NormalUpperTail(12.0); }, 1.776482112077653e-33},
        {"Nup(-1)", [] { return NormalUpperTail(-1.0); }, 0.8413447460685429},
        {"chi2up(80,3)", [] { return ChiSquareUpperTail(80.0, 3); }, 3.0692774861724164e-17},
        {"chi2up(2,4)", [] { return ChiSquareUpperTail(2.0, 4); }, 0.7357588823428847},
        {"Q(2.5,30)", [] { return IncompleteGammaQ(2.5, 30.0); }, 1.2154569777183007e-11},
        {"Q(2.5,0.5)", [] { return IncompleteGammaQ(2.5, 0.5); }, 0.9625657732472964},
    };
    for (const Reference& c : cases) {
        SCOPED_TRACE(c.name);
        // Purely relative: with an absolute 1e-6 a result of 0 would pass for 4.6e-22.
        EXPECT_NEAR(c.value(), c.expected, 1e-6 * c.expected);
    }
    // The ends are compared exactly: t = 0 has p-value 1 and an infinite t has 0, with no rounding
    // left over.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(StudentTTwoSidedPValue(0.0, 7.0), 1.0);
    EXPECT_EQ(StudentTTwoSidedPValue(inf, 7.0), 0.0);
    EXPECT_EQ(IncompleteGammaQ(2.0, 0.0), 1.0);
    EXPECT_EQ(ChiSquareUpperTail(0.0, 3), 1.0);
    // Comparisons with NaN are false, so a range check could quietly turn it into an ordinary
    // p-value. It has to come out as NaN.
    EXPECT_TRUE(std::isnan(StudentTTwoSidedPValue(std::nan(""), 4.0)));
    // Far tails still order the strongest genes.
    EXPECT_GT(StudentTTwoSidedPValue(40.0, 18.0), StudentTTwoSidedPValue(60.0, 18.0));
    // The order alone would also hold if the p-value at t = 60 had dropped to 0; this shows that
    // it is still a positive number.
    EXPECT_GT(StudentTTwoSidedPValue(60.0, 18.0), 0.0);
}

TEST(DistributionFunctions, BoundaryValues) {
    // The shape of the underlying gamma function is k / 2, so running k from 1 to 12 covers both
    // half and whole shapes.
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(ChiSquareProbability(0.0, k), 0.0) << k;
    EXPECT_EQ(FDistributionPValue(0.0, 3, 7), 1.0);
    // The central probability vanishes at t = 0, where a cdf would read 0.5.
    EXPECT_EQ(StudentTProbability(0.0, 6.0), 0.0);
    EXPECT_DOUBLE_EQ(NormalProbability(0.0), 0.5);
    for (const double x : {0.1, 0.7, 1.5, 3.0})
        EXPECT_NEAR(NormalProbability(-x), 1.0 - NormalProbability(x), 1e-12) << x;
    // Both ends of [0, 1] are valid arguments with exact results. Outside, the answer is 0 on
    // either side and not a clamped value: 1.5 gives 0 although 1.0 gives 1. A caller cannot tell
    // such a 0 from the true one at x = 0.
    EXPECT_EQ(IncompleteBeta(2.0, 3.0, 0.0), 0.0);
    EXPECT_EQ(IncompleteBeta(2.0, 3.0, 1.0), 1.0);
    EXPECT_EQ(IncompleteBeta(2.0, 3.0, 1.5), 0.0);
    EXPECT_EQ(IncompleteBeta(2.0, 3.0, -0.1), 0.0);
    // A negative x and a shape of 0 are answered with 0 and raise nothing; the third case is a
    // valid argument whose true value is 0.
    EXPECT_EQ(IncompleteGammaP(2.0, -1.0), 0.0);
    EXPECT_EQ(IncompleteGammaP(0.0, 1.0), 0.0);
    EXPECT_EQ(IncompleteGammaP(2.0, 0.0), 0.0);
    // Too small a λ: the alternating terms never shrink within 100 terms.
    EXPECT_EQ(KolmogorovProbability(0.01), 1.0);
}

// Infinite statistics must reach the limit of their distribution. Computed naively, a term such as
// inf / inf would turn them into NaN.
TEST(DistributionFunctions, InfinityAndNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(IncompleteGammaP(0.5, inf), 1.0);
    EXPECT_EQ(NormalProbability(inf), 1.0);
    EXPECT_EQ(NormalProbability(-inf), 0.0);
    // An infinite t or F is as significant as it gets.
    EXPECT_EQ(1.0 - StudentTProbability(inf, 5.0), 0.0);
    EXPECT_EQ(FDistributionPValue(inf, 2, 9), 0.0);
    // NaN in gives NaN out, so an undefined statistic never passes for a p-value of 0 or 1.
    EXPECT_TRUE(std::isnan(IncompleteGammaP(1.0, nan)));
    EXPECT_TRUE(std::isnan(IncompleteBeta(1.0, 2.0, nan)));
    EXPECT_TRUE(std::isnan(StudentTProbability(nan, 4.0)));
    EXPECT_TRUE(std::isnan(KolmogorovProbability(nan)));
}

// At x = a the terms of the gamma series shrink only about like exp(-n² / 2a). For a = 50000 the
// hundredth is still some 0.9 of the first, so a sum cut there is far from finished. The true
// value is close to 0.5, but only the range 0 to 1 is required here.
TEST(DistributionFunctions, ProbabilitiesStayInUnitIntervalForLargeShapes) {
    // Far beyond what 100 series terms resolve; the result must still be a probability.
    for (const double a : {500.0, 5000.0, 50000.0}) {
        const double p = IncompleteGammaP(a, a);
        EXPECT_GE(p, 0.0) << a;
        EXPECT_LE(p, 1.0) << a;
    }
}

} // namespace
