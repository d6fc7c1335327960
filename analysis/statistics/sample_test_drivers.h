// Sample test drivers: gather the samples of a test from a vector over a list of sample indices (and, for
// group tests, a grouping), run the test kernel, raise its error text as a script error, optionally replace
// the p-value by a simulated one, and give back the test value and the p-value.
//
// Paired and one-sample tests keep one value per index (an absent value enters as 0); two-group tests take
// the present values of each group's members. With simulation, samples of 30 indices or more are refused
// before the kernel runs (indices counted present or not). On an error the outputs are not written.
// Names and the report are handed to the kernel for the plot window's tests; script functions pass none.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "analysis/statistics/test_kernel.h"

class RefTable;
namespace session {
class Groups;
} // namespace session

namespace statistics {

// Simulated p-values are offered for samples of fewer indices.
inline constexpr std::size_t kSimulationLimit = 30;

inline constexpr const char* kTooLargeToSimulateText = "Data set too large to simulate";
inline constexpr const char* kTooLargeForGroupSimulationText =
    "Data set too large to calculate simulated result";
inline constexpr const char* kTooFewGroupsText = "There must be at least 2 groups present for this test.";
inline constexpr const char* kAnovaOverlapText = "Anova requieres non-overlapping groups.";
inline constexpr const char* kKruskalWallisOverlapText = "Kruskal-Wallis requieres non-overlapping groups.";

struct SampleNames {
    std::string first, second;
};

// Appends the value of the vector at every index, in order; 0 for an absent value.
void CollectSampleValues(ValueList& list, const RefTable& vector, std::span<const std::uint32_t> indices);

// Groups a and b count from 0. Every index whose entry lists group a adds its present value to sample 1, and
// likewise b to sample 2, so an entry in both groups is in both samples; b = -1 leaves sample 2 empty.
void TestTwoGroupsT(const RefTable& vector, std::span<const std::uint32_t> indices,
                    const session::Groups& grouping, int a, int b, float& value, float& p,
                    const SampleNames& names = {}, std::string* report = nullptr, bool welch = false);
void TestTwoGroupsRankSum(const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                          const session::Groups& grouping, int a, int b, float& value, float& p,
                          const SampleNames& names = {}, std::string* report = nullptr);

void TestPairedT(const RefTable& v1, const RefTable& v2, std::span<const std::uint32_t> indices, float& value,
                 float& p, const SampleNames& names = {}, std::string* report = nullptr);
// `simulate` asks the kernel for its exact p-value.
void TestPairedSignedRank(const RefTable& v1, const RefTable& v2, bool simulate,
                          std::span<const std::uint32_t> indices, float& value, float& p,
                          const SampleNames& names = {}, std::string* report = nullptr);
void TestPairedPearson(const RefTable& v1, const RefTable& v2, bool simulate,
                       std::span<const std::uint32_t> indices, float& value, float& p,
                       const SampleNames& names = {}, std::string* report = nullptr);
void TestPairedSpearman(const RefTable& v1, const RefTable& v2, bool simulate,
                        std::span<const std::uint32_t> indices, float& value, float& p,
                        const SampleNames& names = {}, std::string* report = nullptr);
// Leaves a kernel error in TestErrorText for its caller to raise.
void TestNormality(const RefTable& vector, std::span<const std::uint32_t> indices, float& value, float& p,
                   std::string* report = nullptr);

// Every group of the grouping that has a member among the indices is one sample; an entry in two groups
// stops the test, entries in none are skipped.
void TestGroupsAnova(const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                     const session::Groups& grouping, float& value, float& p, std::string* report = nullptr);
void TestGroupsKruskalWallis(const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                             const session::Groups& grouping, float& value, float& p,
                             std::string* report = nullptr);

} // namespace statistics
