// Per-entry two-sample tests of the layer-form functions: pooled and Welch t, the rank-sum z and the
// Baumgartner-Weiss-Schindler statistic, each over the present values of two sample lists, one row or column
// of a layer at a time.
//
// Degenerate entries (a group with fewer than two values for t, an empty group for the rank tests, zero
// variance) give the test value 0 and the p-value 1. NaN values are the caller's to leave out (absent cells
// are not gathered). The BWS p-value is that of the statistic's limiting distribution.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/test_kernel.h"

namespace statistics {

enum class TwoSampleTest { PooledT, WelchT, RankSum, Bws };

struct TwoSampleResult {
    double statistic = 0.0;
    double pValue = 1.0;
};

struct TwoSampleWorkspace {
    std::vector<double> first, second; // gathered present values
    RankWorkspace ranks;
    std::vector<double> sortedRanks;
};

// The statistic alone, as permutation loops need it: t, the (never positive) rank-sum z, or B.
double TwoSampleStatistic(TwoSampleTest test, std::span<const double> x1, std::span<const double> x2,
                          TwoSampleWorkspace& workspace);
// The statistic and its p-value: two-sided t (Welch degrees of freedom for WelchT), two-sided normal for the
// rank sum, the upper tail of B's limiting distribution for BWS.
TwoSampleResult RunTwoSampleTest(TwoSampleTest test, std::span<const double> x1, std::span<const double> x2,
                                 TwoSampleWorkspace& workspace);

// t of two samples (pooled, or Welch's), 0 when a group has fewer than two values or no spread.
double TStatistic(std::span<const double> x1, std::span<const double> x2, bool welch);
// The rank-sum z of the smaller U, never positive; 0 when a group is empty.
double RankSumStatistic(std::span<const double> x1, std::span<const double> x2,
                        TwoSampleWorkspace& workspace);

// B = (B1 + B2) / 2 with B_g = 1/n_g Σ_i (R_(i) - N i / n_g)² / (i/(n_g + 1) (1 - i/(n_g + 1)) n_o N / n_g),
// R_(i) the i-th smallest rank of group g in the pooled sample (average ranks for ties), n_o the other
// group's size.
double BwsStatistic(std::span<const double> x1, std::span<const double> x2, TwoSampleWorkspace& workspace);
// P(B > b) in the limit of large samples; 1 for b <= 0.
double BwsPValue(double b);

// The layer-form loop. cells: rows × cols row-major elements with .value and .error (present when the error
// is 0 or more). samplesAreRows (orientation true): the entries are the columns and x(k, e) = cell(k, e);
// otherwise the entries are the rows and x(k, e) = cell(e, k). s1 and s2 list sample numbers (an index may
// appear twice). statistic and pValue receive one value per entry. Sample numbers outside the layer:
// std::out_of_range.
template <class Cell>
void PerEntryTwoSampleTest(TwoSampleTest test, std::span<const Cell> cells, std::size_t rows,
                           std::size_t cols, bool samplesAreRows, std::span<const int> s1,
                           std::span<const int> s2, std::span<double> statistic, std::span<double> pValue);

// Checks a sample list against the number of samples; throws std::out_of_range with the message text.
void CheckSampleIndices(std::span<const int> samples, std::size_t sampleCount);

template <class Cell>
void PerEntryTwoSampleTest(TwoSampleTest test, std::span<const Cell> cells, std::size_t rows,
                           std::size_t cols, bool samplesAreRows, std::span<const int> s1,
                           std::span<const int> s2, std::span<double> statistic, std::span<double> pValue) {
    if (cells.size() < rows * cols) throw std::invalid_argument("layer cells fewer than rows x columns");
    const std::size_t entries = samplesAreRows ? cols : rows;
    const std::size_t samples = samplesAreRows ? rows : cols;
    if (statistic.size() < entries || pValue.size() < entries)
        throw std::invalid_argument("result shorter than the entries");
    CheckSampleIndices(s1, samples);
    CheckSampleIndices(s2, samples);
    const std::size_t sampleStep = samplesAreRows ? cols : 1;
    const std::size_t entryStep = samplesAreRows ? 1 : cols;
    TwoSampleWorkspace w;
    w.first.reserve(s1.size());
    w.second.reserve(s2.size());
    for (std::size_t e = 0; e < entries; ++e) {
        const Cell* base = cells.data() + e * entryStep;
        const auto gather = [&](std::span<const int> list, std::vector<double>& out) {
            out.clear();
            for (const int k : list) {
                const Cell& c = base[static_cast<std::size_t>(k) * sampleStep];
                if (c.error >= 0) out.push_back(c.value);
            }
        };
        gather(s1, w.first);
        gather(s2, w.second);
        const TwoSampleResult r = RunTwoSampleTest(test, w.first, w.second, w);
        statistic[e] = r.statistic;
        pValue[e] = r.pValue;
    }
}

} // namespace statistics
