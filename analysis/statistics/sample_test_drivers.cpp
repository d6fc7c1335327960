// Sample test drivers between the statistics script functions (and the plot window's tests) and the kernels.
//
// Each driver raises the kernel's error before it runs a simulated companion, so a simulation never starts on
// samples the kernel refused.
#include "analysis/statistics/sample_test_drivers.h"

#include <vector>

#include "analysis/statistics/parametric_tests.h"
#include "analysis/statistics/rank_tests.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/groups.h"

using session::Group;
using session::Groups;

namespace statistics {
namespace {

// Carries values from script vectors to the test kernels and brings the statistic and p-value back
// as floats. A driver gathers the values at the given indices as pairs, as two groups or as one
// sample per group, runs the kernel with the shared error text, raises any error and only then
// stores the results. Where a simulated companion runs, its p-value replaces the kernel's and the
// statistic stays. The signed rank driver asks its kernel for an exact p-value instead, and the
// normality driver does not raise the kernel's error.
void CheckSimulationSize(bool simulate, std::span<const std::uint32_t> indices, const char* text) {
    // The limit applies to the number of indices given, before absent values or elements outside
    // the groups are left out. A count equal to the limit is already refused.
    if (simulate && indices.size() >= kSimulationLimit) throw KError(text);
}

struct PairedSamples {
    ValueList x, y;
};

// Both lists get one entry per index, with 0.0 for an absent value, so x[k] and y[k] belong to the
// same element. Leaving out a value on one side would shift every later pair.
PairedSamples CollectPairs(const RefTable& v1, const RefTable& v2, std::span<const std::uint32_t> indices) {
    PairedSamples s;
    CollectSampleValues(s.x, v1, indices);
    CollectSampleValues(s.y, v2, indices);
    return s;
}

// An element that is in both groups goes into both samples, and one in neither goes into none.
// Absent values are skipped here instead of counting as 0.0, since the two samples need not line
// up.
void TwoGroupSamples(const RefTable& vector, std::span<const std::uint32_t> indices, const Groups& grouping,
                     int a, int b, ValueList& first, ValueList& second) {
    for (const std::uint32_t i : indices) {
        const KElement m = vector.At(i);
        for (const Group* g : grouping.GroupsOf(i)) {
            if (!m.IsPresent()) continue;
            if (g->index == a) first.push_back(m.value);
            if (g->index == b) second.push_back(m.value);
        }
    }
}

// Narrowing to float happens only here, so the kernels and their companions exchange doubles with
// the drivers.
void Store(double value, double p, float& valueOut, float& pOut) {
    valueOut = static_cast<float>(value);
    pOut = static_cast<float>(p);
}

enum class GroupTest { Anova, KruskalWallis };

// Splits the values into one sample per group and hands the samples that are not empty to the
// chosen kernel. Groups with 4, 0 and 3 members reach it as two samples of 4 and 3. An index in no
// group is left out, and one in several groups is an error because the samples must not overlap.
void TestGroups(GroupTest test, const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                const Groups& grouping, float& value, float& p, std::string* report) {
    ValueList values;
    // Gives one value per index in the same order, which is what lets values[k] stand for
    // indices[k] in the loop below. An absent value takes part as 0.0.
    CollectSampleValues(values, vector, indices);
    CheckSimulationSize(simulate, indices, kTooLargeForGroupSimulationText);
    // Empty groups still count here; the kernel sees only the groups that remain after they are
    // dropped.
    if (grouping.GetCount() < 2) throw KError(kTooFewGroupsText);
    GroupList samples(grouping.GetCount());
    std::vector<std::string> names(grouping.GetCount());
    for (std::size_t g = 0; g < names.size(); ++g)
        names[g] = grouping.GetName(g);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const std::vector<Group*>& of = grouping.GroupsOf(indices[k]);
        if (of.empty()) continue;
        if (of.size() > 1)
            throw KError(test == GroupTest::Anova ? kAnovaOverlapText : kKruskalWallisOverlapText);
        // The group's index serves as its position in samples, so it has to lie below GetCount().
        samples[static_cast<std::size_t>(of.front()->index)].push_back(values[k]);
    }
    GroupList kept;
    std::vector<std::string> keptNames;
    for (std::size_t g = 0; g < samples.size(); ++g)
        if (!samples[g].empty()) {
            // Sample and name move together, so keptNames[i] still labels kept[i] after empty
            // groups have dropped out.
            kept.push_back(std::move(samples[g]));
            keptNames.push_back(std::move(names[g]));
        }
    double statistic = 0.0, pValue = 0.0;
    // This refers to the shared text, so no other test may run between the kernel call and
    // ThrowTestError.
    std::string& error = TestErrorText();
    if (test == GroupTest::Anova)
        AnovaTest(kept, statistic, pValue, error, keptNames, report);
    else
        KruskalWallisTest(kept, statistic, pValue, error, keptNames, report);
    ThrowTestError();
    // The companion gets the same kept samples but not the report, which keeps what the kernel
    // wrote.
    if (simulate) {
        if (test == GroupTest::Anova)
            AnovaSimulated(kept, pValue);
        else
            KruskalWallisSimulated(kept, pValue);
    }
    Store(statistic, pValue, value, p);
}

} // namespace

// Appends to the list without clearing it, one entry per index in index order. The 0.0 for an
// absent value keeps the positions aligned, which CollectPairs and TestGroups rely on.
void CollectSampleValues(ValueList& list, const RefTable& vector, std::span<const std::uint32_t> indices) {
    list.reserve(list.size() + indices.size());
    for (const std::uint32_t i : indices) {
        const KElement m = vector.At(i);
        list.push_back(m.IsPresent() ? m.value : 0.0);
    }
}

void TestTwoGroupsT(const RefTable& vector, std::span<const std::uint32_t> indices, const Groups& grouping,
                    int a, int b, float& value, float& p, const SampleNames& names, std::string* report,
                    bool welch) {
    ValueList x, y;
    TwoGroupSamples(vector, indices, grouping, a, b, x, y);
    double t = 0.0, pValue = 0.0;
    IndependentTTest(x, y, t, pValue, TestErrorText(), names.first, names.second, report, welch);
    // Raising the error before Store leaves the caller's value and p unchanged when the kernel
    // refuses the samples.
    ThrowTestError();
    Store(t, pValue, value, p);
}

void TestTwoGroupsRankSum(const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                          const Groups& grouping, int a, int b, float& value, float& p,
                          const SampleNames& names, std::string* report) {
    ValueList x, y;
    TwoGroupSamples(vector, indices, grouping, a, b, x, y);
    // All given indices count towards the limit, not just the members of groups a and b.
    CheckSimulationSize(simulate, indices, kTooLargeToSimulateText);
    double z = 0.0, pValue = 0.0;
    RankSumTest(x, y, z, pValue, TestErrorText(), names.first, names.second, report);
    ThrowTestError();
    // From here p is the share of simulated samples whose z is at most the observed one, in place
    // of the normal p-value.
    if (simulate) RankSumSimulated(x, y, pValue);
    Store(z, pValue, value, p);
}

void TestPairedT(const RefTable& v1, const RefTable& v2, std::span<const std::uint32_t> indices, float& value,
                 float& p, const SampleNames& names, std::string* report) {
    const PairedSamples s = CollectPairs(v1, v2, indices);
    double t = 0.0, pValue = 0.0;
    PairedTTest(s.x, s.y, t, pValue, TestErrorText(), names.first, names.second, report);
    ThrowTestError();
    Store(t, pValue, value, p);
}

void TestPairedSignedRank(const RefTable& v1, const RefTable& v2, bool simulate,
                          std::span<const std::uint32_t> indices, float& value, float& p,
                          const SampleNames& names, std::string* report) {
    const PairedSamples s = CollectPairs(v1, v2, indices);
    CheckSimulationSize(simulate, indices, kTooLargeToSimulateText);
    double statistic = 0.0, pValue = 0.0;
    // The simulate flag becomes the kernel's `exact` argument, so nothing random runs. With fewer
    // than 30 differences left, value then receives the rank sum T; otherwise it receives z.
    SignedRankTest(s.x, s.y, statistic, pValue, TestErrorText(), simulate, names.first, names.second, report);
    ThrowTestError();
    Store(statistic, pValue, value, p);
}

void TestPairedPearson(const RefTable& v1, const RefTable& v2, bool simulate,
                       std::span<const std::uint32_t> indices, float& value, float& p,
                       const SampleNames& names, std::string* report) {
    const PairedSamples s = CollectPairs(v1, v2, indices);
    CheckSimulationSize(simulate, indices, kTooLargeToSimulateText);
    double r = 0.0, pValue = 0.0;
    PearsonTest(s.x, s.y, r, pValue, TestErrorText(), names.first, names.second, report);
    ThrowTestError();
    // Only p is replaced; r remains the kernel's result.
    if (simulate) PearsonSimulated(s.x, s.y, pValue);
    Store(r, pValue, value, p);
}

void TestPairedSpearman(const RefTable& v1, const RefTable& v2, bool simulate,
                        std::span<const std::uint32_t> indices, float& value, float& p,
                        const SampleNames& names, std::string* report) {
    const PairedSamples s = CollectPairs(v1, v2, indices);
    CheckSimulationSize(simulate, indices, kTooLargeToSimulateText);
    double rho = 0.0, pValue = 0.0;
    SpearmanTest(s.x, s.y, rho, pValue, TestErrorText(), names.first, names.second, report);
    ThrowTestError();
    // The kernel's p refers to |ρ|, whereas the simulated share compares ρ with its sign.
    if (simulate) SpearmanSimulated(s.x, s.y, pValue);
    Store(rho, pValue, value, p);
}

void TestNormality(const RefTable& vector, std::span<const std::uint32_t> indices, float& value, float& p,
                   std::string* report) {
    ValueList values;
    CollectSampleValues(values, vector, indices);
    double d = 0.0, pValue = 0.0;
    NormalityTest(values, d, pValue, TestErrorText(), report);
    // On an error value and p keep what the caller put there, so the caller has to preset them or
    // look at the error text.
    if (TestErrorText().empty()) Store(d, pValue, value, p);
}

void TestGroupsAnova(const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                     const Groups& grouping, float& value, float& p, std::string* report) {
    TestGroups(GroupTest::Anova, vector, simulate, indices, grouping, value, p, report);
}

void TestGroupsKruskalWallis(const RefTable& vector, bool simulate, std::span<const std::uint32_t> indices,
                             const Groups& grouping, float& value, float& p, std::string* report) {
    TestGroups(GroupTest::KruskalWallis, vector, simulate, indices, grouping, value, p, report);
}

} // namespace statistics
