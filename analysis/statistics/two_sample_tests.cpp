// Per-entry two-sample tests: t, rank-sum z and the Baumgartner-Weiss-Schindler statistic with the p-value of
// its limiting distribution.
//
// That limit is the law of Σ_k Z_k² / (k (k + 1)), whose distribution function is
//   P(B < b) = sqrt(π/2) / b Σ_j C(-1/2, j) (4j + 1) · 2 ∫_0^∞ exp(b / (8 (1 + w²)) - c_j (1 + w²)) dw,
//   c_j = π² (4j + 1)² / (8 b),
// (the integral is the published one in r after r = 1 / (1 + w²)), evaluated by Gauss-Legendre quadrature.
// The series cancels to 1 in the upper tail, so from b = 20 on the tail comes from the largest weight 1/2
// instead:
//   P(B > b) ≈ sqrt(3) erfc(sqrt(b)) (1 + 11 / (36 b)),
// sqrt(3) = Π_{k>=2} (1 - 2/(k(k+1)))^(-1/2) and 11/36 = Σ_{k>=2} 1/(2 (k-1)(k+2)); relative error below
// 3e-4.
#include "analysis/statistics/two_sample_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"

namespace statistics {
namespace {

struct Moments {
    double mean = 0.0, squares = 0.0;
};

Moments MeanAndSquares(std::span<const double> x) {
    Moments m;
    for (const double v : x)
        m.mean += v;
    m.mean /= static_cast<double>(x.size());
    for (const double v : x)
        m.squares += (v - m.mean) * (v - m.mean);
    return m;
}

struct TValue {
    double t = 0.0, df = 0.0;
    bool valid = false;
};

TValue ComputeT(std::span<const double> x1, std::span<const double> x2, bool welch) {
    TValue r;
    const double n1 = static_cast<double>(x1.size()), n2 = static_cast<double>(x2.size());
    if (x1.size() < 2 || x2.size() < 2) return r;
    const Moments a = MeanAndSquares(x1), b = MeanAndSquares(x2);
    double g = 0.0;
    if (welch) {
        const double v1 = a.squares / (n1 * (n1 - 1.0)), v2 = b.squares / (n2 * (n2 - 1.0));
        r.df = WelchDegreesOfFreedom(v1, v2, static_cast<int>(x1.size()), static_cast<int>(x2.size()));
        g = v1 + v2;
    } else {
        r.df = n1 + n2 - 2.0;
        g = (1.0 / n1 + 1.0 / n2) * (a.squares + b.squares) / r.df;
    }
    const double se = std::sqrt(g);
    if (!(se > 0.0)) return r;
    r.t = (a.mean - b.mean) / se;
    r.valid = true;
    return r;
}

// Pools x1 then x2 and ranks them; the halved ranks land in w.ranks.pool order.
void RankPool(std::span<const double> x1, std::span<const double> x2, TwoSampleWorkspace& w) {
    w.ranks.pool.assign(x1.begin(), x1.end());
    w.ranks.pool.insert(w.ranks.pool.end(), x2.begin(), x2.end());
    AverageRanks(w.ranks.pool, w.ranks);
}

// Σ_i (R_(i) - N i / n)² / (f (1 - f) n_o N / n) / n over the sorted ranks of one group.
double BwsGroupTerm(std::vector<double>& ranks, double n, double other) {
    std::sort(ranks.begin(), ranks.end());
    const double total = n + other;
    const double scale = other * total / n;
    double sum = 0.0;
    for (std::size_t k = 0; k < ranks.size(); ++k) {
        const double i = static_cast<double>(k + 1);
        const double d = ranks[k] - total / n * i;
        const double f = i / (n + 1.0);
        sum += d * d / (f * (1.0 - f) * scale);
    }
    return sum / n;
}

// Nodes and weights of n-point Gauss-Legendre quadrature on [-1, 1], by Newton's method on P_n.
template <std::size_t N> struct GaussLegendre {
    std::array<double, N> nodes{}, weights{};
    GaussLegendre() {
        for (std::size_t i = 0; i < N; ++i) {
            double x = std::cos(std::numbers::pi * (i + 0.75) / (N + 0.5));
            double derivative = 0.0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                double p0 = 1.0, p1 = x;
                for (std::size_t k = 2; k <= N; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = N * (x * p1 - p0) / (x * x - 1.0);
                const double step = p1 / derivative;
                x -= step;
                if (std::fabs(step) < 1e-15) break;
            }
            nodes[i] = x;
            weights[i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
        }
    }
};

// ∫_0^∞ exp(b / (8 (1 + w²)) - c (1 + w²)) dw; the integrand has fallen by e^-40 where c w² = 40 + b/8.
double BwsIntegral(double b, double c) {
    static const GaussLegendre<12> rule;
    constexpr int kPieces = 24;
    const double upper = std::sqrt((40.0 + b / 8.0) / c);
    const double half = upper / (2.0 * kPieces);
    double sum = 0.0;
    for (int piece = 0; piece < kPieces; ++piece) {
        const double centre = (2.0 * piece + 1.0) * half;
        for (std::size_t k = 0; k < rule.nodes.size(); ++k) {
            const double w = centre + half * rule.nodes[k];
            const double s = 1.0 + w * w;
            sum += rule.weights[k] * std::exp(b / (8.0 * s) - c * s);
        }
    }
    return sum * half;
}

double BwsDistribution(double b) {
    constexpr double pi2 = std::numbers::pi * std::numbers::pi;
    double sum = 0.0;
    double binomial = 1.0; // C(-1/2, j)
    for (int j = 0; j < 400; ++j) {
        if (j > 0) binomial *= -(2.0 * j - 1.0) / (2.0 * j);
        const double m = 4.0 * j + 1.0;
        const double c = pi2 * m * m / (8.0 * b);
        // Each term is below e^(b/8 - c) times a bounded factor: past c = b/8 + 40 nothing adds up any more.
        if (c > 40.0 + b / 8.0) break;
        sum += binomial * m * 2.0 * BwsIntegral(b, c);
    }
    return std::sqrt(std::numbers::pi / 2.0) / b * sum;
}

} // namespace

void CheckSampleIndices(std::span<const int> samples, std::size_t sampleCount) {
    for (const int k : samples)
        if (k < 0 || static_cast<std::size_t>(k) >= sampleCount)
            throw std::out_of_range(
                ArgString(LoadResString(kStrSampleIndexOutside)).Arg(k).Arg(sampleCount).Text());
}

double TStatistic(std::span<const double> x1, std::span<const double> x2, bool welch) {
    return ComputeT(x1, x2, welch).t;
}

double RankSumStatistic(std::span<const double> x1, std::span<const double> x2, TwoSampleWorkspace& w) {
    if (x1.empty() || x2.empty()) return 0.0;
    RankPool(x1, x2, w);
    double r1 = 0.0, r2 = 0.0;
    for (std::size_t i = 0; i < w.ranks.doubledRanks.size(); ++i)
        (i < x1.size() ? r1 : r2) += 0.5 * w.ranks.doubledRanks[i];
    const double n1 = static_cast<double>(x1.size()), n2 = static_cast<double>(x2.size());
    const double u1 = n1 * n2 + n1 * (n1 + 1.0) / 2.0 - r1;
    const double u2 = n1 * n2 + n2 * (n2 + 1.0) / 2.0 - r2;
    const double u = u1 <= u2 ? u1 : u2;
    return (u - n1 * n2 / 2.0) / std::sqrt(n1 * n2 * (n1 + n2 + 1.0) / 12.0);
}

double BwsStatistic(std::span<const double> x1, std::span<const double> x2, TwoSampleWorkspace& w) {
    if (x1.empty() || x2.empty()) return 0.0;
    RankPool(x1, x2, w);
    const double n1 = static_cast<double>(x1.size()), n2 = static_cast<double>(x2.size());
    const auto& doubled = w.ranks.doubledRanks;
    w.sortedRanks.assign(x1.size(), 0.0);
    for (std::size_t i = 0; i < x1.size(); ++i)
        w.sortedRanks[i] = 0.5 * doubled[i];
    const double b1 = BwsGroupTerm(w.sortedRanks, n1, n2);
    w.sortedRanks.assign(x2.size(), 0.0);
    for (std::size_t i = 0; i < x2.size(); ++i)
        w.sortedRanks[i] = 0.5 * doubled[x1.size() + i];
    const double b2 = BwsGroupTerm(w.sortedRanks, n2, n1);
    return (b1 + b2) / 2.0;
}

double BwsPValue(double b) {
    if (std::isnan(b)) return b;
    if (!(b > 0.0)) return 1.0;
    if (b >= 20.0) return std::sqrt(3.0) * std::erfc(std::sqrt(b)) * (1.0 + 11.0 / (36.0 * b));
    return std::clamp(1.0 - BwsDistribution(b), 0.0, 1.0);
}

double TwoSampleStatistic(TwoSampleTest test, std::span<const double> x1, std::span<const double> x2,
                          TwoSampleWorkspace& w) {
    switch (test) {
    case TwoSampleTest::PooledT:
    case TwoSampleTest::WelchT:
        return ComputeT(x1, x2, test == TwoSampleTest::WelchT).t;
    case TwoSampleTest::RankSum:
        return RankSumStatistic(x1, x2, w);
    case TwoSampleTest::Bws:
        return BwsStatistic(x1, x2, w);
    }
    return 0.0;
}

TwoSampleResult RunTwoSampleTest(TwoSampleTest test, std::span<const double> x1, std::span<const double> x2,
                                 TwoSampleWorkspace& w) {
    TwoSampleResult r;
    switch (test) {
    case TwoSampleTest::PooledT:
    case TwoSampleTest::WelchT: {
        const TValue t = ComputeT(x1, x2, test == TwoSampleTest::WelchT);
        if (t.valid) {
            r.statistic = t.t;
            r.pValue = StudentTTwoSidedPValue(t.t, t.df);
        }
        break;
    }
    case TwoSampleTest::RankSum:
        if (!x1.empty() && !x2.empty()) {
            r.statistic = RankSumStatistic(x1, x2, w);
            r.pValue = 2.0 * NormalUpperTail(std::fabs(r.statistic));
        }
        break;
    case TwoSampleTest::Bws:
        if (!x1.empty() && !x2.empty()) {
            r.statistic = BwsStatistic(x1, x2, w);
            r.pValue = BwsPValue(r.statistic);
        }
        break;
    }
    return r;
}

} // namespace statistics
