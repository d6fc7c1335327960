// The functions behind every p-value: log gamma, regularised incomplete gamma and beta, and the
// chi-square, Student t, F, normal and Kolmogorov-Smirnov distributions built on them.
//
// Algorithms: ln Γ by the six-term Lanczos series; P(a, x) by its power series below x = a + 1 and by a
// modified-Lentz continued fraction above; I_x(a, b) by a modified-Lentz continued fraction in the half where
// it converges fast; Q_KS by its alternating series. Iteration limits (100) and tolerances (3e-7) are those
// the stored results were made with, so p-values agree to about six digits.
//
// The p-value forms (upper tails) are computed directly, never as 1 - cdf, so p-values far below the double
// epsilon keep their relative precision and the ranking of strong genes by p is kept.
//
// Infinity and NaN: a NaN argument gives NaN. P(a, +inf) is 1, so an infinite statistic has p-value 0; an
// infinite t or F falls out of the formulas (x = 0 in the beta function). Out-of-range arguments give 0 as
// stated per function; no function throws.
#pragma once

namespace statistics {

// ln Γ(x) for x > 0 (NaN otherwise).
double LogGamma(double x);

// Regularised lower incomplete gamma P(a, x); 0 when x < 0 or a <= 0. Without convergence after 100 terms the
// last estimate, limited to [0, 1].
double IncompleteGammaP(double a, double x);

// Regularised upper incomplete gamma Q(a, x) = 1 - P(a, x), computed directly where it is small so that far
// tails keep their digits instead of flooring at the rounding of 1 - P; 1 when x <= 0 or a <= 0.
double IncompleteGammaQ(double a, double x);

// Regularised incomplete beta I_x(a, b); 0 when x < 0 or x > 1, and 0 or 1 (by the half used) when the
// continued fraction does not converge within 100 steps.
double IncompleteBeta(double a, double b, double x);

// P(χ² <= x) with df degrees of freedom.
double ChiSquareProbability(double x, int df);

// Probability that |T| < |t| with df degrees of freedom; the two-sided p-value is 1 minus this.
double StudentTProbability(double t, double df);

// Upper tail P(χ² > x), computed directly.
double ChiSquareUpperTail(double x, int df);

// Two-sided p-value P(|T| >= |t|) = I_{df/(df+t²)}(df/2, 1/2), computed directly (no 1 - cdf).
double StudentTTwoSidedPValue(double t, double df);

// Upper tail P(F' > f) of the F distribution with df1 and df2 degrees of freedom.
double FDistributionPValue(double f, double df1, double df2);

// Standard normal P(Z <= x).
double NormalProbability(double x);

// Standard normal upper tail P(Z > x) by the complementary error function (exact deep in the tail).
double NormalUpperTail(double x);

// Kolmogorov-Smirnov tail probability Q_KS(λ); 1.0 when the series does not settle within 100 terms.
double KolmogorovProbability(double lambda);

// Welch-Satterthwaite degrees of freedom from the squared standard errors a = s1²/n1 and b = s2²/n2.
double WelchDegreesOfFreedom(double a, double b, int n1, int n2);

} // namespace statistics
