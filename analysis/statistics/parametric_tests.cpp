// Parametric test kernels: ANOVA, independent and paired t, Pearson, Kolmogorov-Smirnov normality.
#include "analysis/statistics/parametric_tests.h"

#include <algorithm>
#include <cmath>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/statistics_strings.h"

namespace statistics {
namespace {

// An empty span divides 0 by 0 and gives NaN, so the callers here check the sample sizes before
// they ask for a mean.
double Mean(std::span<const double> v) {
    double sum = 0.0;
    for (const double x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

// The mean is passed in rather than recomputed, so it has to be the mean of these same values. The
// sum is left undivided because the tests divide it differently: by n, by n - 1 or by pooled
// degrees of freedom.
double SumOfSquares(std::span<const double> v, double mean) {
    double ss = 0.0;
    for (const double x : v)
        ss += (x - mean) * (x - mean);
    return ss;
}

// The index runs over x alone, so y must be at least as long. The paired and Pearson tests make
// sure of that through PairShapeError.
double CrossProducts(std::span<const double> x, double mx, std::span<const double> y, double my) {
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        s += (x[i] - mx) * (y[i] - my);
    return s;
}

// Rounding can push a correlation of exactly related samples just past ±1.
double ClampCorrelation(double r) {
    // Besides bounding r, this keeps 1 - r * r from going negative under the square root in
    // PearsonTest and lets its comparison with exactly 1.0 work. A NaN fails both comparisons and
    // passes through unchanged.
    return r > 1.0 ? 1.0 : (r < -1.0 ? -1.0 : r);
}

// F of groups known to be at least two and non-empty.
double AnovaF(const GroupList& groups, double* sst = nullptr, double* ssa = nullptr, double* ssw = nullptr,
              std::vector<double>* means = nullptr) {
    // For {1,2,3} and {3,4,5} the group means are 2 and 4 and the grand mean is 3. The sums are
    // then t = 10, w = 4 and a = 6, so F = (6 - 2) * (6 / 4) / (2 - 1) = 6.
    const std::size_t k = groups.size();
    double grand = 0.0;
    std::size_t total = 0;
    // The simulation calls this again and again without asking for means. A buffer kept per thread
    // saves an allocation on each call, and threads do not overwrite each other's means.
    thread_local std::vector<double> localMeans;
    std::vector<double>& m = means ? *means : localMeans;
    m.resize(k);
    for (std::size_t g = 0; g < k; ++g) {
        double sum = 0.0;
        for (const double x : groups[g])
            sum += x;
        m[g] = sum / static_cast<double>(groups[g].size());
        grand += sum;
        total += groups[g].size();
    }
    const double gm = grand / static_cast<double>(total);
    double t = 0.0, a = 0.0, w = 0.0;
    for (std::size_t g = 0; g < k; ++g)
        for (const double x : groups[g]) {
            t += (x - gm) * (x - gm);
            w += (x - m[g]) * (x - m[g]);
            // Adding the squared distance once per value, not once per group, weights each group
            // by its size. That is what makes t equal a + w apart from rounding.
            a += (m[g] - gm) * (m[g] - gm);
        }
    // The three sums are requested together: a non-null sst means that ssa and ssw are written
    // too, so they must not be null then.
    if (sst) *sst = t, *ssa = a, *ssw = w;
    const double n = static_cast<double>(total), kk = static_cast<double>(k);
    return (n - kk) * (a / w) / (kk - 1.0);
}

// Returns true on failure, with the message already set, so that callers can leave at once. The
// checks protect AnovaF from dividing by kk - 1 = 0 and by the size of an empty group.
bool AnovaShapeError(const GroupList& groups, std::string& errorText) {
    if (groups.size() < 2) {
        SetTestError(errorText, kStrTooFewGroups);
        return true;
    }
    for (const ValueList& g : groups)
        if (g.empty()) {
            SetTestError(errorText, kStrEmptyGroups);
            return true;
        }
    return false;
}

// Unequal lengths are reported before short samples, so 1 value against 5 gives the inconsistency
// message. At least two pairs are needed because PairedTTest divides by n - 1.
bool PairShapeError(std::span<const double> x, std::span<const double> y, std::string& errorText) {
    if (x.size() != y.size()) {
        SetTestError(errorText, kStrInconsistentSamples);
        return true;
    }
    if (x.size() <= 1) {
        SetTestError(errorText, kStrTooFewSamples);
        return true;
    }
    return false;
}

// r of two samples of equal length n >= 2; false when either is constant.
bool PearsonR(std::span<const double> x, std::span<const double> y, double& r, double moments[5] = nullptr) {
    const double n = static_cast<double>(x.size());
    const double mx = Mean(x), my = Mean(y);
    // These moments divide by n, not n - 1. The divisor cancels in r, but the report prints them
    // as they are, as plain variances and covariance.
    const double vx = SumOfSquares(x, mx) / n, vy = SumOfSquares(y, my) / n;
    const double cov = CrossProducts(x, mx, y, my) / n;
    if (moments) {
        moments[0] = mx, moments[1] = my, moments[2] = vx, moments[3] = vy, moments[4] = cov;
    }
    // Written as a negated comparison so that a NaN variance is rejected along with a zero one.
    // The moments are filled before this point, but r is left untouched when the result is false.
    if (!(vx > 0.0) || !(vy > 0.0)) return false;
    r = ClampCorrelation(cov / std::sqrt(vx * vy));
    return true;
}

} // namespace

void AnovaTest(const GroupList& groups, double& f, double& p, std::string& errorText, NameList names,
               std::string* report, GeneratorState* generator) {
    // An empty errorText after the call is the sign of success, and AnovaSimulated relies on it.
    // On a shape error f, p and the report keep the values they had.
    errorText.clear();
    if (AnovaShapeError(groups, errorText)) return;
    double sst = 0.0, ssa = 0.0, ssw = 0.0;
    std::vector<double> means;
    const double fValue = AnovaF(groups, &sst, &ssa, &ssw, &means);
    std::size_t total = 0;
    for (const ValueList& g : groups)
        total += g.size();
    // Six values in two groups give df1 = 1 and df2 = 4, the same divisors that AnovaF applies to
    // ssa and ssw.
    const int df1 = static_cast<int>(groups.size()) - 1;
    const int df2 = static_cast<int>(total - groups.size());
    f = fValue;
    p = FDistributionPValue(fValue, df1, df2);
    if (!report) return;
    std::string text = "\r\n\r\n~1";
    text += FormatText("SST= ~2%8.3lf~1\r\n", sst);
    text += FormatText("SSA= ~2%8.3lf~1\r\n", ssa);
    text += FormatText("SSW= ~2%8.3lf~1\r\n", ssw);
    text += "\r\n";
    text += FormatText("F= ~2%0.3lf~1 (~2%d~1;~2%d~1 degrees of freedom)\r\n", fValue, df1, df2);
    text += PValueLines("P value= ~2%0.6lf~1 (F approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n", p);
    // The simulated p-value is an addition to the report for small data sets; the p returned to
    // the caller stays the F approximation.
    if (total < 50) {
        double simulated = 0.0;
        AnovaSimulated(groups, simulated, generator);
        text +=
            PValueLines("P value= ~2%0.6lf~1 (Simulated)\r\n   ~4Significance= %0.4lf%%~1\r\n", simulated);
    }
    text += "\r\nGroup means:\r\n";
    const int width = NameWidth(names, 1);
    // The doubled percent signs survive a first formatting with the width: with 7, %%%ds becomes
    // %7s, ready for the name. A group beyond the end of the name list gets an empty name.
    for (std::size_t g = 0; g < groups.size(); ++g)
        text += NameValueLine("  ~3%%%ds~1 ~2%%7.3lf~1\r\n", width,
                              g < names.size() ? names[g] : std::string(), means[g]);
    *report = std::move(text);
}

void AnovaSimulated(const GroupList& groups, double& p, GeneratorState* generator) {
    std::string error;
    double observed = 0.0, ignored = 0.0;
    // Called without a report on purpose: AnovaTest calls this function while building one, so
    // asking for a report here would recurse. If the test fails, p is left unchanged.
    AnovaTest(groups, observed, ignored, error);
    if (!error.empty()) return;
    p = SimulatedPValue(groups, observed, false, generator, [](const GroupList& g) { return AnovaF(g); });
}

void IndependentTTest(std::span<const double> x, std::span<const double> y, double& t, double& p,
                      std::string& errorText, const std::string& name1, const std::string& name2,
                      std::string* report, bool welch) {
    errorText.clear();
    const std::size_t n1 = x.size(), n2 = y.size();
    // Each group needs two values of its own because the Welch branch divides by a - 1 and b - 1.
    if (n1 < 2 || n2 < 2) {
        SetTestError(errorText, kStrGroupTooFewSamples);
        return;
    }
    const double m1 = Mean(x), m2 = Mean(y);
    const double ss1 = SumOfSquares(x, m1), ss2 = SumOfSquares(y, m2);
    const double a = static_cast<double>(n1), b = static_cast<double>(n2);
    double v1 = 0.0, v2 = 0.0, df = 0.0, se = 0.0;
    if (welch) {
        // v1 and v2 are squared standard errors of the means, not variances. For {1,2,3} and
        // {2,4,6} they are 1/3 and 4/3, so df = (25/9) / (17/18), about 2.94, where the pooled
        // branch would use 4.
        v1 = ss1 / (a * (a - 1.0));
        v2 = ss2 / (b * (b - 1.0));
        df = (v1 + v2) * (v1 + v2) / (v2 * v2 / (b - 1.0) + v1 * v1 / (a - 1.0));
        se = std::sqrt(v1 + v2);
    } else {
        df = a + b - 2.0;
        se = std::sqrt((ss1 + ss2) / df * (1.0 / a + 1.0 / b));
    }
    // The sign follows the argument order: t is negative when x has the smaller mean. The example
    // above gives -2 / 1.291, about -1.55.
    const double tValue = (m1 - m2) / se;
    t = tValue;
    p = StudentTTwoSidedPValue(tValue, df);
    if (!report) return;
    const int width = static_cast<int>(std::max(name1.size(), name2.size()));
    std::string text = "\r\n\r\n~1";
    text += "Mean values:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%8.3lf~1\r\n", width, name1, m1);
    text += NameValueLine("  ~3%%%ds~1 ~2%%8.3lf~1\r\n", width, name2, m2);
    if (welch) {
        // Labelled deviations, these are the standard errors of the two means.
        text += "Standard deviation: \r\n";
        text += NameValueLine("  ~3%%%ds~1 ~2%%8.3lf~1\r\n", width, name1, std::sqrt(v1));
        text += NameValueLine("  ~3%%%ds~1 ~2%%8.3lf~1\r\n", width, name2, std::sqrt(v2));
    } else {
        text += FormatText("Pooled corrected standard deviation = ~2%0.5lf~1\r\n\r\n", se);
    }
    // The cast drops the fraction of a Welch df, so 2.94 is printed as 2, while p was computed
    // from the full value.
    text += FormatText("T = ~2%0.3lf~1 (~2%d~1 degrees of freedom)\r\n", tValue, static_cast<int>(df));
    text += PValueLines("P value= ~2%0.6lf~1\r\n   Significance= ~4%0.4lf%%~1\r\n", p);
    *report = std::move(text);
}

void PairedTTest(std::span<const double> x, std::span<const double> y, double& t, double& p,
                 std::string& errorText, const std::string& name1, const std::string& name2,
                 std::string* report) {
    errorText.clear();
    if (PairShapeError(x, y, errorText)) return;
    const double n = static_cast<double>(x.size());
    const double m1 = Mean(x), m2 = Mean(y);
    const double s1 = SumOfSquares(x, m1) / (n - 1.0), s2 = SumOfSquares(y, m2) / (n - 1.0);
    // The variance of the differences is obtained from s1 + s2 - 2 cov without forming them. For
    // {1,2,4} and {2,4,5} it is 7/3 + 7/3 - 13/3 = 1/3, so q = 1/9, se = 1/3 and t = (-4/3) /
    // (1/3) = -4.
    const double cov = CrossProducts(x, m1, y, m2) / (n - 1.0);
    // Identical samples (or rounding below zero) leave no spread: t becomes 0 instead of 0/0.
    const double q = (s1 + s2 - 2.0 * cov) / n;
    const double se = q > 0.0 ? std::sqrt(q) : 1e-99;
    const double tValue = (m1 - m2) / se;
    t = tValue;
    p = StudentTTwoSidedPValue(tValue, n - 1.0);
    if (!report) return;
    const int width = static_cast<int>(std::max(name1.size(), name2.size()));
    std::string text = "\r\n\r\n~1";
    text += "Mean values:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name1, m1);
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name2, m2);
    text += "Corrected variances:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name1, s1);
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name2, s2);
    text += FormatText("Corrected covariance = ~2%0.4lf~1\r\n", cov);
    text += FormatText("Pooled corrected standard deviation = ~2%0.4lf~1\r\n", se);
    text += FormatText("\r\nT = ~2%0.3lf~1 (~2%d~1 degrees of freedom)\r\n", tValue,
                       static_cast<int>(x.size()) - 1);
    text += PValueLines("P value= ~2%0.6lf~1\r\n   ~4Significance= %0.4lf%%~1\r\n", p);
    *report = std::move(text);
}

void PearsonTest(std::span<const double> x, std::span<const double> y, double& r, double& p,
                 std::string& errorText, const std::string& name1, const std::string& name2,
                 std::string* report, GeneratorState* generator) {
    errorText.clear();
    if (PairShapeError(x, y, errorText)) return;
    double moments[5];
    double rValue = 0.0;
    // A constant sample has no correlation, so it ends as an error with r and p untouched.
    if (!PearsonR(x, y, rValue, moments)) {
        SetTestError(errorText, kStrInvalidSourceData);
        return;
    }
    r = rValue;
    // An exact 1 would make the denominator of t zero, so p is set directly and the function
    // returns before any report is built.
    if (rValue == 1.0) {
        p = 0.0;
        return;
    }
    const double n = static_cast<double>(x.size());
    // With r = 0.6 and n = 18 this is 0.6 * 4 / 0.8 = 3 on 16 degrees of freedom. Halving the
    // two-sided value then leaves one tail.
    const double tValue = rValue * std::sqrt(n - 2.0) / std::sqrt(1.0 - rValue * rValue);
    p = StudentTTwoSidedPValue(tValue, n - 2.0) / 2.0;
    if (!report) return;
    const int width = static_cast<int>(std::max(name1.size(), name2.size()));
    std::string text = "Some information about the test\r\n\r\n~1";
    text += "Mean values:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name1, moments[0]);
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name2, moments[1]);
    text += "Variances:\r\n";
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name1, moments[2]);
    text += NameValueLine("  ~3%%%ds~1 ~2%%9.4lf~1\r\n", width, name2, moments[3]);
    text += FormatText("Covariance= ~2%0.4lf~1\r\n", moments[4]);
    text += FormatText("\r\nPearson correlation= ~2%0.3lf%%~1\r\n", 100.0 * rValue);
    text += PValueLines(
        "P value (single tail)= ~2%0.6lf~1 (T test approximation)\r\n   ~4Significance= %0.4lf%%~1\r\n", p);
    if (x.size() < 30) {
        double simulated = 0.0;
        PearsonSimulated(x, y, simulated, generator);
        text += PValueLines(
            "P value (single tail)= ~2%0.6lf~1 (simulated)\r\n   ~4Significance= %0.4lf%%~1\r\n", simulated);
    }
    *report = std::move(text);
}

void PearsonSimulated(std::span<const double> x, std::span<const double> y, double& p,
                      GeneratorState* generator) {
    std::string error;
    double observed = 0.0, ignored = 0.0;
    // As in AnovaSimulated, leaving out the report keeps PearsonTest from calling back into this
    // function.
    PearsonTest(x, y, observed, ignored, error);
    if (!error.empty()) return;
    // Just the sizes of x and y go into the shape; their values enter through the observed r
    // alone.
    const GroupList shape{ValueList(x.size()), ValueList(y.size())};
    p = SimulatedPValue(shape, observed, false, generator, [](const GroupList& g) {
        // PearsonR does not write r for a constant sample, so the NaN is what the statistic
        // returns in that case.
        double r = std::numeric_limits<double>::quiet_NaN();
        PearsonR(g[0], g[1], r);
        return r;
    });
}

void NormalityTest(std::span<const double> values, double& d, double& p, std::string& errorText,
                   std::string* report) {
    errorText.clear();
    const std::size_t n = values.size();
    // At least four values are required; with fewer, d and p stay as they were.
    if (n <= 3) {
        SetTestError(errorText, kStrTooFewSamples);
        return;
    }
    std::vector<double> sorted(values.begin(), values.end());
    // NaN last, so the sort stays well defined.
    std::sort(sorted.begin(), sorted.end(),
              [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
    const double mean = Mean(sorted);
    const double s = std::sqrt(SumOfSquares(sorted, mean) / static_cast<double>(n - 1));
    const double nn = static_cast<double>(n);
    double dValue = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const double f = NormalProbability((sorted[i - 1] - mean) / s);
        // The empirical distribution jumps at each value, so the gap is measured both just below
        // and at the step. With n = 4, a second value with f = 0.6 gives |0.25 - 0.6| = 0.35 and
        // |0.5 - 0.6| = 0.1, and the larger counts.
        dValue = std::max({dValue, std::fabs((i - 1) / nn - f), std::fabs(i / nn - f)});
    }
    const double root = std::sqrt(nn);
    // The factor adjusts the limiting distribution to a finite sample: for n = 100 it is 10 + 0.12
    // + 0.011 = 10.131, so d = 0.1 is looked up as 1.0131.
    const double pValue = KolmogorovProbability((root + 0.12 + 0.11 / root) * dValue);
    d = dValue;
    p = pValue;
    if (!report) return;
    std::string text = "Some information about the test\r\n\r\n~1";
    text += FormatText("Mean: ~2%0.6lf~1\r\n", mean);
    text += FormatText("Corrected standard deviation: ~2%0.6lf~1\r\n", s);
    text += FormatText("Maximum difference: ~2%0.4lf~1\r\n", dValue);
    text += PValueLines("P value= ~2%0.6lf~1\r\n   ~4Significance= %0.4lf%%~1\r\n", pValue);
    *report = std::move(text);
}

} // namespace statistics
