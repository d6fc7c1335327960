// Test kernels that assume normally distributed data: one-way analysis of variance, t tests for independent
// (pooled or Welch) and paired samples, Pearson correlation and the Kolmogorov-Smirnov test against a normal
// distribution with estimated mean and deviation.
//
// Conventions of test_kernel.h: the kernel empties errorText, and on a failure fills it and returns with its
// outputs and report untouched. A report, when asked for, is replaced by the test's report text. Simulated
// companions draw from `generator`, or from the process-wide generator when it is null.
// A zero within-group variance gives an infinite or undefined F or t (p-value 0 or NaN), as the formulas say.
#pragma once

#include <span>
#include <string>

#include "analysis/statistics/test_kernel.h"

namespace statistics {

// F with k - 1 and N - k degrees of freedom and its upper-tail p-value. Errors 4589 (fewer than 2 groups),
// 4590 (an empty group). The report holds a simulated p-value when N < 50. names: one per group, for the
// report.
void AnovaTest(const GroupList& groups, double& f, double& p, std::string& errorText, NameList names = {},
               std::string* report = nullptr, GeneratorState* generator = nullptr);
void AnovaSimulated(const GroupList& groups, double& p, GeneratorState* generator = nullptr);

// t and its two-sided p-value; Welch's unequal-variance form when `welch`. Error 4591 (a sample below 2
// values).
void IndependentTTest(std::span<const double> x, std::span<const double> y, double& t, double& p,
                      std::string& errorText, const std::string& name1 = {}, const std::string& name2 = {},
                      std::string* report = nullptr, bool welch = false);

// t of the paired differences with n - 1 degrees of freedom. Errors 4592 (lengths differ), 4593 (n <= 1).
void PairedTTest(std::span<const double> x, std::span<const double> y, double& t, double& p,
                 std::string& errorText, const std::string& name1 = {}, const std::string& name2 = {},
                 std::string* report = nullptr);

// r and the one-sided p-value of |r| (0 when r is 1, and no report then). Errors 4592, 4593, 4594 (a constant
// sample). The report holds a simulated p-value when n < 30.
void PearsonTest(std::span<const double> x, std::span<const double> y, double& r, double& p,
                 std::string& errorText, const std::string& name1 = {}, const std::string& name2 = {},
                 std::string* report = nullptr, GeneratorState* generator = nullptr);
// Share of simulated pairs whose signed r is at least the observed r.
void PearsonSimulated(std::span<const double> x, std::span<const double> y, double& p,
                      GeneratorState* generator = nullptr);

// D, the largest distance between the empirical and the fitted normal distribution function, and its p-value
// from the Kolmogorov distribution. Error 4593 (n <= 3).
void NormalityTest(std::span<const double> values, double& d, double& p, std::string& errorText,
                   std::string* report = nullptr);

} // namespace statistics
