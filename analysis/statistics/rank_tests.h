// Rank test kernels: Kruskal-Wallis, Wilcoxon-Mann-Whitney rank sum, Wilcoxon signed rank (exact or normal
// approximation) and Spearman rank correlation.
//
// Ranks are average ranks (test_kernel.h); no kernel corrects its variance or p-value for ties. Conventions
// of test_kernel.h for errors and reports; simulated companions draw from `generator` or the process-wide
// one. The exact signed-rank p-value counts rank subsets by dynamic programming over the rank sums, O(n³),
// with the same count as enumerating all 2^n subsets.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "analysis/statistics/test_kernel.h"

namespace statistics {

// The signed-rank kernel's message for samples of different lengths (not a string-table text).
inline constexpr const char* kInconsistentGroupsText = "Inconsistent groups";

// H with k - 1 degrees of freedom and its chi-square p-value. Error 4589 (fewer than 2 groups). An empty
// group makes H NaN (callers drop empty groups). The report holds a simulated p-value when N < 50.
void KruskalWallisTest(const GroupList& groups, double& h, double& p, std::string& errorText,
                       NameList names = {}, std::string* report = nullptr,
                       GeneratorState* generator = nullptr);
void KruskalWallisSimulated(const GroupList& groups, double& p, GeneratorState* generator = nullptr);

// z of the smaller U (never positive) and its two-sided normal p-value. Error 4591. The report holds a
// simulated p-value when N < 30.
void RankSumTest(std::span<const double> x, std::span<const double> y, double& z, double& p,
                 std::string& errorText, const std::string& name1 = {}, const std::string& name2 = {},
                 std::string* report = nullptr, GeneratorState* generator = nullptr);
// Share of simulated samples whose z is at most the observed z.
void RankSumSimulated(std::span<const double> x, std::span<const double> y, double& p,
                      GeneratorState* generator = nullptr);

// Pairs with equal values are dropped. With `exact` and fewer than 30 differences: T, the smaller rank sum,
// and its exact p-value; otherwise z and its two-sided normal p-value. Errors kInconsistentGroupsText, 4593
// (fewer than 2 differences). The names are not used in the report.
void SignedRankTest(std::span<const double> x, std::span<const double> y, double& statistic, double& p,
                    std::string& errorText, bool exact, const std::string& name1 = {},
                    const std::string& name2 = {}, std::string* report = nullptr);

// Two-sided exact p-value of the rank sum T over the untied ranks 1 .. n: twice the share of rank subsets
// whose sum reaches the larger of T and n(n+1)/2 - T, limited to 1. n below 1 gives 1; n above kMaxExactRanks
// throws std::invalid_argument (2^n no longer fits a double).
inline constexpr int kMaxExactRanks = 1000;
double SignedRankExactPValue(double t, int n);

// ρ and the one-sided p-value of |ρ| (0 when ρ is 1, and no report then). Errors 4592, 4593, 4594 (a constant
// sample). The report holds a simulated p-value when n < 30.
void SpearmanTest(std::span<const double> x, std::span<const double> y, double& rho, double& p,
                  std::string& errorText, const std::string& name1 = {}, const std::string& name2 = {},
                  std::string* report = nullptr, GeneratorState* generator = nullptr);
// Share of simulated pairs whose ρ is at least the observed ρ.
void SpearmanSimulated(std::span<const double> x, std::span<const double> y, double& p,
                       GeneratorState* generator = nullptr);

// a^b by repeated squaring; for b < 0, 1 divided by a^|b| in integer division.
std::int64_t IntegerPower(std::int64_t a, int b);

} // namespace statistics
