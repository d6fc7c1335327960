// Polynomial least-squares fit: exact polynomials, weighted means, empty input and the robust refit.
#include "analysis/statistics/polynomial_fitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace statistics;

namespace {

// Feeds small point sets to a PolynomialFitter and checks the coefficients that come back, lowest
// power first. Each test builds its own fitter, adds weighted points with AddPoint, calls Fit or
// RobustFit with a degree, and then reads Coefficients, Evaluate or Weights. The fit has to come
// before those reads, because it sizes and fills the coefficients. The inputs range from exact
// polynomials to empty, degenerate and outlier-ridden sets.
struct ExactCase {
    const char* name;
    std::vector<float> x, y;
    int degree;
    std::vector<float> coefficients;
};

TEST(PolynomialFitter, RecoversPolynomialsThroughTheirPoints) {
    // The line and the cubic have one point more than coefficients, so they are overdetermined but
    // consistent; the other two have exactly degree + 1 points.
    const ExactCase cases[] = {
        {"line", {0, 1, 2}, {1, 3, 5}, 1, {1, 2}},
        {"two points", {0, 2}, {1, 5}, 1, {1, 2}},
        {"parabola x^2+1", {0, 1, 2}, {1, 2, 5}, 2, {1, 0, 1}},
        {"cubic 2-x^3", {-1, 0, 1, 2, 3}, {3, 2, 1, -6, -25}, 3, {2, 0, 0, -1}},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        PolynomialFitter fitter;
        for (std::size_t i = 0; i < c.x.size(); ++i)
            fitter.AddPoint(c.x[i], c.y[i], 1.0f);
        fitter.Fit(c.degree);
        // Asserted rather than expected, because the next loop indexes Coefficients() up to the
        // expected length.
        ASSERT_EQ(fitter.Coefficients().size(), c.coefficients.size());
        for (std::size_t k = 0; k < c.coefficients.size(); ++k)
            EXPECT_NEAR(fitter.Coefficients()[k], c.coefficients[k], 2e-4f) << k;
        for (std::size_t i = 0; i < c.x.size(); ++i)
            EXPECT_NEAR(fitter.Evaluate(c.x[i]), c.y[i], 1e-3f);
    }
}

TEST(PolynomialFitter, DegreeZeroIsTheWeightedMean) {
    PolynomialFitter fitter;
    fitter.AddPoint(0, 2, 1);
    fitter.AddPoint(5, 4, 1);
    fitter.AddPoint(9, 9, 1);
    fitter.Fit(0);
    EXPECT_FLOAT_EQ(fitter.Coefficients()[0], 5.0f);
    PolynomialFitter weighted;
    weighted.AddPoint(0, 2, 3);
    weighted.AddPoint(1, 10, 1);
    weighted.Fit(0);
    EXPECT_FLOAT_EQ(weighted.Coefficients()[0], 4.0f); // (3·2 + 10) / 4
}

TEST(PolynomialFitter, NoPointsGiveZeroCoefficients) {
    PolynomialFitter fitter;
    fitter.Fit(2);
    EXPECT_EQ(fitter.Coefficients(), (std::vector<float>{0, 0, 0}));
    // Refitting the same fitter at a lower degree must shrink the result from three zeros to two:
    // a fit replaces the earlier coefficients.
    fitter.RobustFit(1);
    EXPECT_EQ(fitter.Coefficients(), (std::vector<float>{0, 0}));
    EXPECT_EQ(fitter.Evaluate(3.0f), 0.0f);
}

TEST(PolynomialFitter, SingularSystemGivesZeroForTheMissingTerm) {
    // One distinct abscissa cannot fix a slope: the zero pivot leaves that coefficient 0.
    PolynomialFitter fitter;
    fitter.AddPoint(0, 3, 1);
    fitter.AddPoint(0, 5, 1);
    fitter.Fit(1);
    EXPECT_FLOAT_EQ(fitter.Coefficients()[0], 4.0f);
    EXPECT_FLOAT_EQ(fitter.Coefficients()[1], 0.0f);
}

TEST(PolynomialFitter, RobustFitResistsAnOutlier) {
    PolynomialFitter plain, robust;
    for (int i = 0; i < 9; ++i) {
        plain.AddPoint(float(i), 1.0f + 0.5f * i, 1.0f);
        robust.AddPoint(float(i), 1.0f + 0.5f * i, 1.0f);
    }
    // The line gives 3.25 at x = 4.5, so this point lies 36.75 too high. In the plain fit it lifts
    // the slope by about 0.27 and the intercept by about 2.56.
    plain.AddPoint(4.5f, 40.0f, 1.0f);
    robust.AddPoint(4.5f, 40.0f, 1.0f);
    plain.Fit(1);
    robust.RobustFit(1);
    const auto distance = [](const PolynomialFitter& f) {
        return std::fabs(f.Coefficients()[0] - 1.0f) + std::fabs(f.Coefficients()[1] - 0.5f);
    };
    EXPECT_LT(distance(robust), distance(plain));
    EXPECT_NEAR(robust.Coefficients()[1], 0.5f, 0.05f);
    EXPECT_NEAR(robust.Coefficients()[0], 1.0f, 0.3f);
}

TEST(PolynomialFitter, RobustFitOfExactPointsStaysExact) {
    // No residual: the reweighting would divide by zero; the exact fit is kept.
    PolynomialFitter fitter;
    fitter.AddPoint(1, 2, 1);
    fitter.AddPoint(2, 4, 1);
    fitter.RobustFit(1);
    EXPECT_NEAR(fitter.Coefficients()[0], 0.0f, 1e-5f);
    EXPECT_NEAR(fitter.Coefficients()[1], 2.0f, 1e-5f);
    for (const float w : fitter.Weights())
        EXPECT_TRUE(std::isfinite(w));
}

TEST(PolynomialFitter, NegativeDegreeIsRefused) {
    PolynomialFitter fitter;
    fitter.AddPoint(1, 1, 1);
    // The degree is refused before any coefficients are set, so the list of this never-fitted
    // fitter stays empty.
    EXPECT_THROW(fitter.Fit(-1), std::invalid_argument);
    EXPECT_TRUE(fitter.Coefficients().empty());
}

} // namespace
