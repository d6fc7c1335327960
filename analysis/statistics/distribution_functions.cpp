// The functions behind every p-value (see the header for the methods and their limits).
#include "analysis/statistics/distribution_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace statistics {
namespace {

// Shared cap for the gamma series, both continued fractions and the Kolmogorov series, so a change
// here affects all four.
constexpr int kMaxIterations = 100;
// Relative change at which the gamma and beta loops stop; KolmogorovProbability has its own
// limits.
constexpr double kTolerance = 3e-7;
// Lentz's method replaces a vanishing denominator by this to step over it.
constexpr double kTiny = 1e-30;

// Tiny negative values also become +kTiny, while NaN fails the comparison and passes through.
double NotTiny(double v) {
    return std::fabs(v) < kTiny ? kTiny : v;
}

// Common prefactor x^a e^-x / Γ(a) of the series and the continued fraction.
double GammaPrefactor(double a, double x) {
    // Summing logarithms before the single exp keeps large a in range: Γ(200) alone is beyond the
    // largest double.
    return std::exp(-x + a * std::log(x) - LogGamma(a));
}

// P(a, x) by its series; used for x < a + 1.
double GammaSeries(double a, double x) {
    // Returns before the prefactor would take log(0).
    if (x == 0.0) return 0.0;
    double term = 1.0 / a;
    double sum = term;
    double denominator = a;
    for (int n = 1; n <= kMaxIterations; ++n) {
        denominator += 1.0;
        // Term n is the previous one times x / (a + n); with x < a + 1 that ratio stays below 1,
        // so the terms shrink from the start.
        term *= x / denominator;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * kTolerance) break;
    }
    // The clamp absorbs rounding and a sum that stopped at the iteration limit.
    return std::clamp(sum * GammaPrefactor(a, x), 0.0, 1.0);
}

// Q(a, x) = 1 - P(a, x) by its continued fraction; used for x >= a + 1.
double GammaContinuedFraction(double a, double x) {
    // With x >= a + 1 this is at least 2, so the first 1 / b needs no guard.
    double b = x + 1.0 - a;
    // Stands for an infinite start value: the first an / c is then negligible and c becomes
    // practically b.
    double c = 1.0 / kTiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= kMaxIterations; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = 1.0 / NotTiny(an * d + b);
        c = NotTiny(b + an / c);
        const double step = d * c;
        h *= step;
        // step is the factor just applied to h, so a value near 1 means another round would barely
        // change the result.
        if (std::fabs(step - 1.0) < kTolerance) break;
    }
    return std::clamp(GammaPrefactor(a, x) * h, 0.0, 1.0);
}

// Continued fraction of I_x(a, b); 0 when it has not converged after 100 double steps.
double BetaContinuedFraction(double a, double b, double x) {
    const double sum = a + b;
    const double plus = a + 1.0;
    const double minus = a - 1.0;
    double c = 1.0;
    double d = 1.0 / NotTiny(1.0 - sum * x / plus);
    double h = d;
    for (int m = 1; m <= kMaxIterations; ++m) {
        const int m2 = 2 * m;
        // Even step of the fraction.
        double aa = m * (b - m) * x / ((minus + m2) * (a + m2));
        d = 1.0 / NotTiny(1.0 + aa * d);
        c = NotTiny(1.0 + aa / c);
        h *= d * c;
        // Odd step.
        aa = -(a + m) * (sum + m) * x / ((a + m2) * (plus + m2));
        d = 1.0 / NotTiny(1.0 + aa * d);
        c = NotTiny(1.0 + aa / c);
        const double step = d * c;
        h *= step;
        // Convergence is judged on the odd step alone; the even step before it is already
        // multiplied into h.
        if (std::fabs(step - 1.0) < kTolerance) return h;
    }
    return 0.0;
}

} // namespace

double LogGamma(double x) {
    static constexpr double kCoefficients[] = {76.18009172947146,     -86.50532032941677,
                                               24.01409824083091,     -1.231739572450155,
                                               0.1208650973866179e-2, -0.5395239384953e-5};
    double shifted = x + 5.5;
    shifted -= (x + 0.5) * std::log(shifted);
    double series = 1.000000000190015;
    double y = x;
    for (const double c : kCoefficients) {
        // y is raised before use, so the six coefficients are divided by x + 1 to x + 6.
        y += 1.0;
        series += c / y;
    }
    // The series gives Γ(x + 1); dividing by x inside the logarithm turns that into Γ(x).
    return -shifted + std::log(2.5066282746310005 * series / x);
}

double IncompleteGammaP(double a, double x) {
    if (std::isnan(a) || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x < 0.0 || a <= 0.0) return 0.0;
    if (std::isinf(x)) return 1.0;
    // Each method runs only on its fast side of a + 1. Chi-square 2 with df = 2 gives a = 1, x =
    // 1, hence the series and 1 - 1/e, about 0.632.
    if (x < a + 1.0) return GammaSeries(a, x);
    return 1.0 - GammaContinuedFraction(a, x);
}

double IncompleteGammaQ(double a, double x) {
    if (std::isnan(a) || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x <= 0.0 || a <= 0.0) return 1.0;
    if (std::isinf(x)) return 0.0;
    // The complement is used only on this side; further out, where Q shrinks towards 0, the
    // fraction delivers it without a subtraction.
    if (x < a + 1.0) return 1.0 - GammaSeries(a, x);
    return GammaContinuedFraction(a, x);
}

double IncompleteBeta(double a, double b, double x) {
    if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x < 0.0 || x > 1.0) return 0.0;
    // Zero at both ends avoids log(0); the returns below then give exactly 0 for x = 0 and 1 for x
    // = 1.
    const double front =
        (x == 0.0 || x == 1.0)
            ? 0.0
            : std::exp(LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) + b * std::log(1.0 - x));
    // Otherwise I_x(a, b) = 1 - I_{1-x}(b, a) is used; front is unchanged by that swap. For
    // Student t with df = 5, a = 2.5 and b = 0.5 switch at 3.5 / 5 = 0.7, so |t| above about 1.46
    // takes this direct branch.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * BetaContinuedFraction(a, b, x) / a;
    return 1.0 - front * BetaContinuedFraction(b, a, 1.0 - x) / b;
}

double ChiSquareProbability(double x, int df) {
    return IncompleteGammaP(0.5 * df, 0.5 * x);
}

double StudentTProbability(double t, double df) {
    return 1.0 - IncompleteBeta(0.5 * df, 0.5, df / (df + t * t));
}

double ChiSquareUpperTail(double x, int df) {
    return IncompleteGammaQ(0.5 * df, 0.5 * x);
}

double StudentTTwoSidedPValue(double t, double df) {
    if (std::isnan(t) || std::isnan(df)) return std::numeric_limits<double>::quiet_NaN();
    // If df were infinite too, the quotient below would be inf / inf and give NaN.
    if (std::isinf(t)) return 0.0;
    // The beta function's lower half is taken for large |t|, so the tail comes out without cancellation.
    return IncompleteBeta(0.5 * df, 0.5, df / (df + t * t));
}

// f = 0 makes the argument 1 and the p-value 1; a growing f drives both towards 0.
double FDistributionPValue(double f, double df1, double df2) {
    return IncompleteBeta(0.5 * df2, 0.5 * df1, df2 / (df2 + df1 * f));
}

double NormalProbability(double x) {
    const double z = x / std::sqrt(2.0);
    // P(1/2, z²) is the probability of lying within |x| of zero. For x = 1.96 it is about 0.95,
    // giving 0.975, and 0.025 for x = -1.96.
    const double p = IncompleteGammaP(0.5, z * z);
    return z < 0.0 ? 0.5 * (1.0 - p) : 0.5 * (1.0 + p);
}

double NormalUpperTail(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

double KolmogorovProbability(double lambda) {
    if (std::isnan(lambda)) return lambda;
    const double exponent = -2.0 * lambda * lambda;
    double sign = 2.0;
    double sum = 0.0;
    double previous = 0.0;
    for (int j = 1; j <= kMaxIterations; ++j) {
        const double term = sign * std::exp(exponent * j * j);
        sum += term;
        // For lambda = 1 the terms are 0.2707, -0.00067 and 3e-8; the third passes the first test
        // and the sum is 0.2700. previous starts at 0, so on the first pass that test holds only
        // for a term that underflowed to 0.
        if (std::fabs(term) <= 0.001 * previous || std::fabs(term) <= 1e-8 * sum) return sum;
        sign = -sign;
        previous = std::fabs(term);
    }
    // Reached for lambda = 0, where the terms alternate between 2 and -2 and never shrink.
    return 1.0;
}

double WelchDegreesOfFreedom(double a, double b, int n1, int n2) {
    // With a = b = 1 and n1 = n2 = 10 this is 4 / (2/9) = 18, the pooled value n1 + n2 - 2;
    // unequal variances lower it.
    return (a + b) * (a + b) / (a * a / (n1 - 1) + b * b / (n2 - 1));
}

} // namespace statistics
