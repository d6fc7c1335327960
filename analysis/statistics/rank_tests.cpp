// Rank test kernels: Kruskal-Wallis, rank sum, signed rank, Spearman.
#include "analysis/statistics/rank_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/statistics_strings.h"

namespace statistics {
namespace {

// Halved ranks of the groups pooled in order; sums[g] the rank sum of group g.
void PooledRankSums(const GroupList& groups, RankWorkspace& w, std::vector<double>& sums) {
    // Ranks come back in pool order, so one running index over the groups in the same order gives
    // each value its own rank. Groups {1, 2} and {2, 5} rank as 1, 2.5, 2.5, 4 and sum to 3.5 and
    // 6.5.
    w.pool.clear();
    for (const ValueList& g : groups)
        w.pool.insert(w.pool.end(), g.begin(), g.end());
    AverageRanks(w.pool, w);
    sums.assign(groups.size(), 0.0);
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t k = 0; k < groups[g].size(); ++k)
            sums[g] += 0.5 * w.doubledRanks[at++];
}

double KruskalWallisH(const GroupList& groups, std::vector<double>& sums) {
    // The buffers outlive the call, so repeated evaluations in a simulation reuse their capacity;
    // each thread has its own set.
    thread_local RankWorkspace w;
    PooledRankSums(groups, w, sums);
    const double n = static_cast<double>(w.pool.size());
    double s = 0.0;
    for (std::size_t g = 0; g < groups.size(); ++g)
        s += sums[g] * sums[g] / static_cast<double>(groups[g].size());
    // With two groups of two and rank sums 3 and 7, s is 4.5 + 24.5 = 29 and H is 0.6 * 29 - 15 =
    // 2.4.
    return 12.0 / (n * (n + 1.0)) * s - 3.0 * (n + 1.0);
}

double RankSumZ(std::span<const double> x, std::span<const double> y, double* r1 = nullptr,
                double* r2 = nullptr) {
    thread_local RankWorkspace w;
    w.pool.assign(x.begin(), x.end());
    w.pool.insert(w.pool.end(), y.begin(), y.end());
    AverageRanks(w.pool, w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < w.pool.size(); ++i)
        (i < x.size() ? s1 : s2) += 0.5 * w.doubledRanks[i];
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    const double u1 = n1 * n2 + n1 * (n1 + 1.0) / 2.0 - s1;
    const double u2 = n1 * n2 + n2 * (n2 + 1.0) / 2.0 - s2;
    // u1 and u2 add up to n1 * n2, so the smaller is at most half of that and z is at most 0,
    // whichever sample ranks higher. For {1, 2} against {3, 4}, u1 = 4, u2 = 0 and z = -2 / sqrt(5
    // / 3), about -1.55.
    const double u = std::min(u1, u2);
    // Only r1 is tested, so a caller must pass both pointers or neither.
    if (r1) *r1 = s1, *r2 = s2;
    return (u - n1 * n2 / 2.0) / std::sqrt(n1 * n2 * (n1 + n2 + 1.0) / 12.0);
}

// Halved ranks of one sample with their mean and variance (divided by n).
void HalvedRanks(std::span<const double> v, std::vector<double>& ranks, double& mean, double& variance) {
    thread_local RankWorkspace w;
    AverageRanks(v, w);
    ranks.resize(v.size());
    double sum = 0.0;
    // Stores each rank and adds it in one step. Ranks 1, 2.5, 2.5, 4 give mean 2.5 and variance
    // 4.5 / 4 = 1.125.
    for (std::size_t i = 0; i < v.size(); ++i)
        sum += ranks[i] = 0.5 * w.doubledRanks[i];
    const double n = static_cast<double>(v.size());
    mean = sum / n;
    double ss = 0.0;
    for (const double r : ranks)
        ss += (r - mean) * (r - mean);
    variance = ss / n;
}

// ρ of two samples of equal length; false when either is constant.
bool SpearmanRho(std::span<const double> x, std::span<const double> y, double& rho,
                 double moments[5] = nullptr) {
    // Two separate buffers are needed: both HalvedRanks calls share one workspace, and the second
    // overwrites the ranks of the first.
    thread_local std::vector<double> rx, ry;
    double mx = 0.0, my = 0.0, vx = 0.0, vy = 0.0;
    HalvedRanks(x, rx, mx, vx);
    HalvedRanks(y, ry, my, vy);
    double cov = 0.0;
    for (std::size_t i = 0; i < rx.size(); ++i)
        cov += (rx[i] - mx) * (ry[i] - my);
    cov /= static_cast<double>(rx.size());
    // Filled before the constant-sample check, so the moments are set even when the result is
    // false.
    if (moments) moments[0] = mx, moments[1] = my, moments[2] = vx, moments[3] = vy, moments[4] = cov;
    // Written as negated comparisons so that a NaN variance, as from empty samples, is rejected
    // too. rho is left untouched in that case.
    if (!(vx > 0.0) || !(vy > 0.0)) return false;
    // Rounding could push the quotient just past 1, which would make 1 - r * r negative under the
    // square root in SpearmanTest.
    rho = std::clamp(cov / std::sqrt(vx * vy), -1.0, 1.0);
    return true;
}

double TwoSidedNormalPValue(double z) {
    // The absolute value matters because RankSumZ and the signed-rank z lie at or below 0;
    // doubling one tail then covers both directions.
    return 2.0 * NormalUpperTail(std::fabs(z));
}

} // namespace

// On an error only errorText changes: h, p and the report keep the caller's values, so errorText
// must be checked first.
void KruskalWallisTest(const GroupList& groups, double& h, double& p, std::string& errorText, NameList names,
                       std::string* report, GeneratorState* generator) {
    errorText.clear();
    if (groups.size() < 2) {
        SetTestError(errorText, kStrTooFewGroups);
        return;
    }
    std::vector<double> sums;
    const double hValue = KruskalWallisH(groups, sums);
    const int df = static_cast<int>(groups.size()) - 1;
    h = hValue;
    p = ChiSquareUpperTail(hValue, df);
    if (!report) return;
    std::size_t total = 0;
    for (const ValueList& g : groups)
        total += g.size();
    std::string text = "\r\n\r\n~1";
    text += FormatText("H= ~2%0.3lf~1 (~2%d~1 degrees of freedom)\r\n", hValue, df);
    text +=
        PValueLines("P value= ~2%0.6lf~1 (Chi square approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n", p);
    // The simulation calls this test again for the observed H, but without a report, so it returns
    // before reaching this point and the recursion ends after one level.
    if (total < 50) {
        double simulated = 0.0;
        KruskalWallisSimulated(groups, simulated, generator);
        text +=
            PValueLines("P value= ~2%0.6lf~1 (simulated)\r\n   ~4Significance= %0.4lf%%~1\r\n", simulated);
    }
    text += "\r\nGroup rank sums:\r\n";
    const int width = NameWidth(names, 1);
    // The name list may be shorter than the group list; groups beyond its end get an empty name.
    for (std::size_t g = 0; g < groups.size(); ++g)
        text += NameValueLine("  ~3%%%ds~1 ~2%%4.1lf~1\r\n", width,
                              g < names.size() ? names[g] : std::string(), sums[g]);
    *report = std::move(text);
}

void KruskalWallisSimulated(const GroupList& groups, double& p, GeneratorState* generator) {
    std::string error;
    double observed = 0.0, ignored = 0.0;
    // Runs the plain test to get the observed H under the same input checks; on an error p stays
    // as the caller left it.
    KruskalWallisTest(groups, observed, ignored, error);
    if (!error.empty()) return;
    std::vector<double> sums;
    // The statistic is the same KruskalWallisH that produced the observed value, so both are on
    // one scale. sums is only scratch space here.
    p = SimulatedPValue(groups, observed, false, generator,
                        [&sums](const GroupList& g) { return KruskalWallisH(g, sums); });
}

void RankSumTest(std::span<const double> x, std::span<const double> y, double& z, double& p,
                 std::string& errorText, const std::string& name1, const std::string& name2,
                 std::string* report, GeneratorState* generator) {
    errorText.clear();
    if (x.size() < 2 || y.size() < 2) {
        SetTestError(errorText, kStrGroupTooFewSamples);
        return;
    }
    double r1 = 0.0, r2 = 0.0;
    const double zValue = RankSumZ(x, y, &r1, &r2);
    z = zValue;
    p = TwoSidedNormalPValue(zValue);
    if (!report) return;
    const int width = static_cast<int>(std::max(name1.size(), name2.size()));
    std::string text = "\r\n\r\n~1";
    text += "Sum of ranks:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%6.1lf~1\r\n", width, name1, r1);
    text += NameValueLine("  ~3%%%ds~1 ~2%%6.1lf~1\r\n", width, name2, r2);
    text +=
        PValueLines("\r\nP value= ~2%0.6lf~1 (Normal approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n", p);
    // As in the Kruskal-Wallis test, the simulated value is computed only for a report and for
    // small data, here fewer than 30 values in both samples together.
    if (x.size() + y.size() < 30) {
        double simulated = 0.0;
        RankSumSimulated(x, y, simulated, generator);
        text +=
            PValueLines("P value= ~2%0.6lf~1 (simulated)\r\n   ~4Significance= %0.4lf%%~1\r\n", simulated);
    }
    *report = std::move(text);
}

void RankSumSimulated(std::span<const double> x, std::span<const double> y, double& p,
                      GeneratorState* generator) {
    std::string error;
    double observed = 0.0, ignored = 0.0;
    RankSumTest(x, y, observed, ignored, error);
    if (!error.empty()) return;
    // The lists carry the sample sizes but none of the values; the statistic depends on ranks
    // alone.
    const GroupList shape{ValueList(x.size()), ValueList(y.size())};
    // The flag is true here and false in the other simulations: this z is at most 0 and grows more
    // extreme as it falls, while a large H or rho is the extreme one.
    p = SimulatedPValue(shape, observed, true, generator,
                        [](const GroupList& g) { return RankSumZ(g[0], g[1]); });
}

void SignedRankTest(std::span<const double> x, std::span<const double> y, double& statistic, double& p,
                    std::string& errorText, bool exact, const std::string&, const std::string&,
                    std::string* report) {
    errorText.clear();
    if (x.size() != y.size()) {
        SetTestError(errorText, std::string_view(kInconsistentGroupsText));
        return;
    }
    std::vector<double> differences, magnitudes;
    // Pairs with equal values are dropped, so n counts only nonzero differences. The two lists
    // stay parallel: ranks come from the magnitudes, signs from the differences.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) {
            differences.push_back(x[i] - y[i]);
            magnitudes.push_back(std::fabs(x[i] - y[i]));
        }
    const int n = static_cast<int>(differences.size());
    if (n <= 1) {
        SetTestError(errorText, kStrTooFewSamples);
        return;
    }
    const IndexList ranks = AverageRanks(magnitudes);
    double plus = 0.0, minus = 0.0;
    for (int i = 0; i < n; ++i)
        (differences[i] > 0.0 ? plus : minus) += 0.5 * ranks[i];
    // The two sums add up to n(n + 1) / 2, so the smaller lies at or below the mean. Differences
    // 3, -1, 2 have ranks 3, 1, 2, giving plus 5, minus 1 and t = 1.
    const double t = minus < plus ? minus : plus;
    // This choice also decides what the caller receives in statistic: the rank sum t for the exact
    // test, the normal z otherwise.
    const bool useExact = exact && n < 30;
    double value = 0.0, pValue = 0.0;
    if (useExact) {
        value = t;
        pValue = SignedRankExactPValue(t, n);
    } else {
        const double nn = n;
        // Subtracts the mean of the rank sum and divides by its standard deviation; for n = 30 the
        // mean is 232.5 and the variance 2363.75.
        value = (t - nn * (nn + 1.0) / 4.0) / std::sqrt(nn * (nn + 1.0) * (2.0 * nn + 1.0) / 24.0);
        pValue = TwoSidedNormalPValue(value);
    }
    statistic = value;
    p = pValue;
    if (!report) return;
    std::string text = "Some information about the test\r\n\r\n~1";
    text += FormatText("Sum of ranks of positive differences= ~2%5.1lf~1\r\n", plus);
    text += FormatText("Sum of ranks of negative differences= ~2%5.1lf~1\r\n", minus);
    text += useExact
                ? PValueLines("\r\nP value= ~2%0.6lf~1 (exact)\r\n   ~4Significance= %0.4lf%%~1\r\n", pValue)
                : PValueLines(
                      "\r\nP value= ~2%0.6lf~1 (Normal approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n",
                      pValue);
    *report = std::move(text);
}

double SignedRankExactPValue(double t, int n) {
    if (n < 1 || std::isnan(t)) return 1.0;
    // The limit bounds the table, 500501 entries at 1000 ranks, and keeps 2^n within the range of
    // a double.
    if (n > kMaxExactRanks) throw std::invalid_argument("exact signed-rank p-value for more than 1000 ranks");
    const std::int64_t m = static_cast<std::int64_t>(n) * (n + 1) / 2;
    // The distribution is symmetric, so a sum in the lower half is mirrored and only the upper
    // tail is counted. For n = 3, m is 6 and t = 1 becomes 5; the subsets {2, 3} and {1, 2, 3}
    // reach it, so p = 2 * 2 / 8 = 0.5.
    if (t < static_cast<double>(m / 2)) t = static_cast<double>(m) - t;
    // Ties can give half ranks, while the table has whole sums only: 7.5 counts from 8.
    const double threshold = std::ceil(t);
    // ways[s]: number of subsets of the ranks seen so far with rank sum s (exact in a double up to 2^53).
    std::vector<double> ways(static_cast<std::size_t>(m) + 1, 0.0);
    ways[0] = 1.0;
    // s must run downwards so that ways[s - rank] does not yet include this rank; upwards, a rank
    // could be used twice. The start, rank * (rank + 1) / 2, is the largest sum the ranks so far
    // can reach.
    for (std::int64_t rank = 1; rank <= n; ++rank)
        for (std::int64_t s = rank * (rank + 1) / 2; s >= rank; --s)
            ways[static_cast<std::size_t>(s)] += ways[static_cast<std::size_t>(s - rank)];
    double count = 0.0;
    for (std::int64_t s = std::max<std::int64_t>(0, static_cast<std::int64_t>(threshold)); s <= m; ++s)
        count += ways[static_cast<std::size_t>(s)];
    // Both tails overlap at the centre of the distribution; a probability never exceeds 1.
    return std::min(1.0, 2.0 * count / std::ldexp(1.0, n));
}

void SpearmanTest(std::span<const double> x, std::span<const double> y, double& rho, double& p,
                  std::string& errorText, const std::string& name1, const std::string& name2,
                  std::string* report, GeneratorState* generator) {
    errorText.clear();
    if (x.size() != y.size()) {
        SetTestError(errorText, kStrInconsistentSamples);
        return;
    }
    if (x.size() <= 1) {
        SetTestError(errorText, kStrTooFewSamples);
        return;
    }
    double moments[5];
    double r = 0.0;
    // Fails when either sample is constant, since its rank variance is zero. The local r keeps the
    // caller's rho unchanged then.
    if (!SpearmanRho(x, y, r, moments)) {
        SetTestError(errorText, kStrInvalidSourceData);
        return;
    }
    rho = r;
    // A correlation of exactly 1 would divide by zero in t, so p is set directly; the function
    // returns before the report, which stays untouched.
    if (r == 1.0) {
        p = 0.0;
        return;
    }
    const double n = static_cast<double>(x.size());
    // For r = 0.6 and n = 18, t = 0.6 * 4 / 0.8 = 3 with 16 degrees of freedom.
    const double t = r * std::sqrt(n - 2.0) / std::sqrt(1.0 - r * r);
    // Halved to a single tail, as the report labels it.
    p = StudentTTwoSidedPValue(t, n - 2.0) / 2.0;
    if (!report) return;
    const int width = static_cast<int>(std::max(name1.size(), name2.size()));
    std::string text = "Some information about the test\r\n\r\n~1";
    text += "Rank mean values:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name1, moments[0]);
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name2, moments[1]);
    text += "Rank variances:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name1, moments[2]);
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name2, moments[3]);
    text += FormatText("Rank covariance= ~2%0.4lf~1\r\n", moments[4]);
    text += FormatText("\r\nSpearmann rank-order correlation= ~2%0.3lf%%~1\r\n", 100.0 * r);
    text += PValueLines(
        "P value (single tail)= ~2%0.6lf~1 (T test approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n", p);
    if (x.size() < 30) {
        double simulated = 0.0;
        SpearmanSimulated(x, y, simulated, generator);
        text += PValueLines(
            "P value (single tail)= ~2%0.6lf~1 (simulated)\r\n   Significance= ~4%0.4lf%%~1\r\n", simulated);
    }
    *report = std::move(text);
}

void SpearmanSimulated(std::span<const double> x, std::span<const double> y, double& p,
                       GeneratorState* generator) {
    std::string error;
    double observed = 0.0, ignored = 0.0;
    SpearmanTest(x, y, observed, ignored, error);
    if (!error.empty()) return;
    const GroupList shape{ValueList(x.size()), ValueList(y.size())};
    p = SimulatedPValue(shape, observed, false, generator, [](const GroupList& g) {
        // SpearmanRho leaves r alone when a sample is constant, so the NaN set here becomes the
        // statistic of such a draw.
        double r = std::numeric_limits<double>::quiet_NaN();
        SpearmanRho(g[0], g[1], r);
        return r;
    });
}

std::int64_t IntegerPower(std::int64_t a, int b) {
    std::int64_t result = 1, base = a;
    // Squares the base once per exponent bit: 3^5 takes result 3, then base 81, then 3 * 81 = 243.
    // Widening before the negation keeps the smallest int from overflowing.
    for (unsigned e = static_cast<unsigned>(b < 0 ? -static_cast<long long>(b) : b); e != 0; e >>= 1) {
        if (e & 1u) result *= base;
        // Skipped after the last bit, where an unneeded square could overflow.
        if (e > 1u) base *= base;
    }
    // For a negative exponent the integer division leaves 0 unless the power is 1 or -1: 2^-1
    // gives 0, (-1)^-3 gives -1. A zero power gives 0 instead of dividing by zero.
    return b < 0 ? (result == 0 ? 0 : 1 / result) : result;
}

} // namespace statistics
