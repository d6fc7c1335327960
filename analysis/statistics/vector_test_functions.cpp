// Vector-form test functions over the sample test drivers.
#include "analysis/statistics/vector_test_functions.h"

#include <cmath>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/group_queries.h"
#include "analysis/statistics/sample_test_drivers.h"
#include "analysis/statistics/statistics_function_support.h"
#include "script/core/ref_table.h"
#include "session/group_type.h"
#include "session/layer_arithmetic.h"
#include "session/subset.h"

using session::Group;
using session::KSubsetAccess;
using session::MeanAccumulator;
using session::Subset;
using session::WeightedMeanAccumulator;

namespace script {
namespace {

using statistics::SampleNames;

// The arguments of a two-group test: the vector, the sample, the grouping and the two group numbers.
struct TwoGroupArguments {
    // Points at the table held by the argument list, so this struct must not outlive the
    // arguments.
    RefTable* vector = nullptr;
    bool simulate = false;
    GroupingChoice grouping;
    // A view and not a copy: the numbers belong to storage elsewhere and must stay unchanged while
    // the test runs.
    std::span<const std::uint32_t> indices;
    // Group numbers as the script gives them. Most tests turn them into positions with
    // GroupPosition before comparing or passing them on.
    int group1 = 0, group2 = 0;
    bool pValue = false;
};

// Positions: v, [simul,] sub, grp/row, group1, group2, pvalue.
TwoGroupArguments ReadTwoGroupArguments(SessionReader* session, bool groupingForm, ArgumentList& arguments,
                                        bool withSimulation) {
    // The counter k moves the later positions by one when simul is present: pvalue is argument 5
    // without it and argument 6 with it. The order has to match AddTwoGroupParameters.
    TwoGroupArguments a;
    std::size_t k = 0;
    a.vector = &StatArgument<RefTable>(arguments, k++);
    if (withSimulation) a.simulate = StatArgument<bool>(arguments, k++);
    const std::size_t subset = k++;
    StatArgument<KSubsetAccess>(arguments, subset);
    a.grouping = ResolveGrouping(session, groupingForm, arguments, k++);
    a.group1 = StatArgument<int>(arguments, k++);
    a.group2 = StatArgument<int>(arguments, k++);
    a.pValue = StatArgument<bool>(arguments, k++);
    // Comes last because the direction of the samples is known only after ResolveGrouping,
    // although the subset stands before the grouping in the argument list.
    a.indices = SampleIndices(StatSubsetArgument(arguments, subset), a.grouping.rows);
    return a;
}

// Positions: v, simul, sub, grp/row, pvalue.
struct GroupsArguments {
    // Points into the argument list, as in TwoGroupArguments.
    RefTable* vector = nullptr;
    bool simulate = false;
    GroupingChoice grouping;
    std::span<const std::uint32_t> indices;
    bool pValue = false;
};

// The positions are fixed because simul is always present here. They follow AddGroupsParameters,
// and the indices again wait for the grouping's direction.
GroupsArguments ReadGroupsArguments(SessionReader* session, bool groupingForm, ArgumentList& arguments) {
    GroupsArguments a;
    a.vector = &StatArgument<RefTable>(arguments, 0);
    a.simulate = StatArgument<bool>(arguments, 1);
    StatArgument<KSubsetAccess>(arguments, 2);
    a.grouping = ResolveGrouping(session, groupingForm, arguments, 3);
    a.pValue = StatArgument<bool>(arguments, 4);
    a.indices = SampleIndices(StatSubsetArgument(arguments, 2), a.grouping.rows);
    return a;
}

// Positions: v1, v2, [simul,] s, row, pval.
struct PairedArguments {
    RefTable* v1 = nullptr;
    RefTable* v2 = nullptr;
    bool simulate = false;
    // A view of the sample numbers, which apply to v1 and v2 alike: entry i of one vector is
    // paired with entry i of the other.
    std::span<const std::uint32_t> indices;
    bool pValue = false;
};

// There is no grouping to tell the direction, so the row argument does. Without simul the
// arguments are v1, v2, s, row, pval at 0 to 4; with it, s, row and pval move to 3, 4 and 5.
PairedArguments ReadPairedArguments(ArgumentList& arguments, bool withSimulation) {
    PairedArguments a;
    std::size_t k = 0;
    a.v1 = &StatArgument<RefTable>(arguments, k++);
    a.v2 = &StatArgument<RefTable>(arguments, k++);
    if (withSimulation) a.simulate = StatArgument<bool>(arguments, k++);
    const std::size_t subset = k++;
    StatArgument<KSubsetAccess>(arguments, subset);
    const bool rows = StatArgument<bool>(arguments, k++);
    a.pValue = StatArgument<bool>(arguments, k++);
    a.indices = SampleIndices(StatSubsetArgument(arguments, subset), rows);
    return a;
}

// Registers the parameters in the order in which ReadTwoGroupArguments reads them. A parameter
// added in the middle needs the same change there and in each fixed position behind it, such as
// weighted.
void AddTwoGroupParameters(KFunction& f, bool groupingForm, bool withSimulation) {
    f.AddParameter<RefTable>("v");
    if (withSimulation) f.AddParameter<bool>("simul");
    f.AddParameter<KSubsetAccess>("sub");
    AddGroupingParameter(f, groupingForm);
    f.AddParameter<int>("group1");
    f.AddParameter<int>("group2");
    f.AddParameter<bool>("pvalue");
}

// Must keep the order that ReadGroupsArguments expects, where simul is at 1 and pvalue at 4.
void AddGroupsParameters(KFunction& f, bool groupingForm) {
    f.AddParameter<RefTable>("v");
    f.AddParameter<bool>("simul");
    f.AddParameter<KSubsetAccess>("sub");
    AddGroupingParameter(f, groupingForm);
    f.AddParameter<bool>("pvalue");
}

// Registered without names: the signature text names them.
void AddPairedParameters(KFunction& f, bool withSimulation) {
    // The types and their order must agree with ReadPairedArguments and also with the signature
    // text that each paired test passes to SetTexts.
    f.AddParameter(GetType<RefTable>(), "");
    f.AddParameter(GetType<RefTable>(), "");
    if (withSimulation) f.AddParameter(GetType<bool>(), "");
    f.AddParameter(GetType<KSubsetAccess>(), "");
    f.AddParameter(GetType<bool>(), "");
    f.AddParameter(GetType<bool>(), "");
}

// Every function in this file returns one float, either the test value or its p-value.
void Finish(KFunction& f) {
    f.SetReturnType<float>();
}

// The drivers deliver both numbers in one call; the script's last flag decides which one is
// returned.
float Pick(bool pValue, float value, float p) {
    return pValue ? p : value;
}

} // namespace

// Both forms of a function share its name and differ in the grouping argument. The categories are
// set on the form with a grouping alone.
KStatGroupFunction::KStatGroupFunction(SessionReader* session, bool groupingForm, const char* name,
                                       const char* help, std::initializer_list<int> categories)
    : SessionReaderFunction(session, name, help, 0), groupingForm_(groupingForm) {
    if (groupingForm) SetStatisticsCategories(*this, categories);
}

KStatTTestIndep::KStatTTestIndep(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "StatTTestIndep",
                         "Performs the T Test for independent samples", kVectorTestCategories) {
    Finish(*this);
    AddTwoGroupParameters(*this, groupingForm, false);
}

namespace {

// The samples of the two groups as TwoGroupSamples takes them.
std::optional<TwoGroupKernelTest> VectorKernelTest(SessionReader* session, bool groupingForm,
                                                   ArgumentList& arguments, statistics::TwoSampleTest test) {
    // Reads the arguments just as Compute does, without simul, so this suits the tests that have
    // no simulation argument.
    const TwoGroupArguments a = ReadTwoGroupArguments(session, groupingForm, arguments, false);
    // The kernel stands for the test value, so a call that asks for p-values gets none.
    if (a.pValue) return std::nullopt;
    TwoGroupKernelTest k;
    k.test = test;
    k.samplesAreRows = a.grouping.rows;
    k.spreadDivides = true;
    // Group numbers become positions here, because the loop compares them with the index of each
    // group.
    const int first = GroupPosition(*a.grouping.groups, a.group1),
              second = GroupPosition(*a.grouping.groups, a.group2);
    // Splits the subset's samples into two lists in subset order. A sample in neither group is
    // dropped, and one in both groups enters both lists. With ten arrays, A = arrays 1-5 and B =
    // arrays 6-10, first gets 0 to 4 and second gets 5 to 9.
    for (const std::uint32_t i : a.indices)
        for (const Group* g : a.grouping.groups->GroupsOf(i)) {
            if (g->index == first) k.first.push_back(static_cast<int>(i));
            if (g->index == second) k.second.push_back(static_cast<int>(i));
        }
    return k;
}

} // namespace

// Must name the same variant as Compute, which passes false to TestTwoGroupsT for the pooled
// variance.
std::optional<TwoGroupKernelTest> KStatTTestIndep::KernelTest(ArgumentList& arguments) const {
    return VectorKernelTest(reader, groupingForm_, arguments, statistics::TwoSampleTest::PooledT);
}

// The counterpart of the true that this class passes to TestTwoGroupsT in its Compute.
std::optional<TwoGroupKernelTest> KStatWelchTTestIndep::KernelTest(ArgumentList& arguments) const {
    return VectorKernelTest(reader, groupingForm_, arguments, statistics::TwoSampleTest::WelchT);
}

// The driver fills both value and p whatever the script asked for, and Pick chooses at the end.
// The other driver-based tests below follow the same pattern.
void KStatTTestIndep::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const TwoGroupArguments a = ReadTwoGroupArguments(reader, groupingForm_, arguments, false);
    float value = 0.0f, p = 0.0f;
    // The final false selects the pooled variance. No sample names are handed over.
    statistics::TestTwoGroupsT(*a.vector, a.indices, *a.grouping.groups, GroupPosition(*a.grouping.groups, a.group1),
                               GroupPosition(*a.grouping.groups, a.group2), value, p, SampleNames{}, nullptr, false);
    r = Pick(a.pValue, value, p);
}

KStatWelchTTestIndep::KStatWelchTTestIndep(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(
          session, groupingForm, "StatWelchTTestIndep",
          "Performs the T Test for independent samples with Welch correction for unequal variances.",
          kVectorTestCategories) {
    Finish(*this);
    AddTwoGroupParameters(*this, groupingForm, false);
}

void KStatWelchTTestIndep::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const TwoGroupArguments a = ReadTwoGroupArguments(reader, groupingForm_, arguments, false);
    float value = 0.0f, p = 0.0f;
    // Same driver as the pooled test; the final true switches to Welch's unequal variances.
    statistics::TestTwoGroupsT(*a.vector, a.indices, *a.grouping.groups, GroupPosition(*a.grouping.groups, a.group1),
                               GroupPosition(*a.grouping.groups, a.group2), value, p, SampleNames{}, nullptr, true);
    r = Pick(a.pValue, value, p);
}

KStatErrorTTestIndep::KStatErrorTTestIndep(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(
          session, groupingForm, "StatErrorTTestIndep",
          "Performs the T Test for independent samples with Welch correction for unequal variances.",
          kVectorTestCategories) {
    Finish(*this);
    AddTwoGroupParameters(*this, groupingForm, false);
    // Added after the shared parameters, which take positions 0 to 5, so weighted is argument 6.
    AddParameter<bool>("weighted");
}

// The difference of the two group means over its combined error, with n1 + n2 - 2 degrees of freedom.
void KStatErrorTTestIndep::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    // ReadTwoGroupArguments knows nothing of this extra argument, so it is read here by its fixed
    // position.
    const bool weighted = StatArgument<bool>(arguments, 6);
    const TwoGroupArguments a = ReadTwoGroupArguments(reader, groupingForm_, arguments, false);
    // Takes the group numbers as the script gave them, not positions from GroupPosition.
    const TwoGroupQueries q(*a.grouping.groups, a.group1, a.group2);
    MeanAccumulator plain1, plain2;
    WeightedMeanAccumulator weighted1, weighted2;
    int n1 = 0, n2 = 0;
    for (const std::uint32_t i : a.indices) {
        const KElement m = a.vector->At(i);
        // The two groups are asked independently, so a sample that both accept counts on both
        // sides. The weighted flag selects the accumulators, while n1 and n2 are counted in the
        // same way for both.
        if (q.AcceptsFirst(i)) {
            (weighted ? weighted1.Add(m) : plain1.Add(m));
            ++n1;
        }
        if (q.AcceptsSecond(i)) {
            (weighted ? weighted2.Add(m) : plain2.Add(m));
            ++n2;
        }
    }
    const KElement mean1 = weighted ? weighted1.Result() : plain1.Result();
    const KElement mean2 = weighted ? weighted2.Result() : plain2.Result();
    // The starting values cover means without a usable error: if either error is negative, d stays
    // 0 and e stays -1, so the division below gives a zero t and does not run into the branch for
    // e equal to 0.
    double d = 0.0, e = -1.0;
    if (mean1.error >= 0.0f && mean2.error >= 0.0f) {
        d = static_cast<double>(mean1.value) - mean2.value;
        // Errors combine as the root of the sum of squares: 0.3 and 0.4 give 0.5, so a difference
        // of 1 gives t = 2. The casts to double come before the products, which keeps float
        // rounding out of them.
        e = std::sqrt(static_cast<double>(mean1.error) * mean1.error +
                      static_cast<double>(mean2.error) * mean2.error);
    }
    // Without this case, two means with zero error would divide by zero. They give t = 0 and p =
    // 1, whatever their difference.
    const double t = e == 0.0 ? 0.0 : d / e;
    // The degrees of freedom count samples and not weights: five and five give 8.
    const double p = e == 0.0 ? 1.0 : statistics::StudentTTwoSidedPValue(t, n1 + n2 - 2.0);
    r = static_cast<float>(a.pValue ? p : t);
}

KStatTestManWitney::KStatTestManWitney(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "StatMannWitney", "Performs the Mann-Witney test",
                         kVectorTestCategories) {
    Finish(*this);
    // True adds simul at position 1, so Compute must also read with true; a mismatch would shift
    // each argument after the vector.
    AddTwoGroupParameters(*this, groupingForm, true);
}

void KStatTestManWitney::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const TwoGroupArguments a = ReadTwoGroupArguments(reader, groupingForm_, arguments, true);
    float value = 0.0f, p = 0.0f;
    // The simulate flag goes straight to the driver, which the t-tests above do not offer.
    statistics::TestTwoGroupsRankSum(*a.vector, a.simulate, a.indices, *a.grouping.groups,
                                     GroupPosition(*a.grouping.groups, a.group1), GroupPosition(*a.grouping.groups, a.group2), value, p);
    r = Pick(a.pValue, value, p);
}

KStatTestAnova::KStatTestAnova(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(
          session, groupingForm, "StatAnova",
          "Performs the one way ANOVA test for independent samples based on the current groups",
          kVectorTestCategories) {
    Finish(*this);
    // No group numbers are registered, because the test runs over the whole grouping.
    AddGroupsParameters(*this, groupingForm);
}

void KStatTestAnova::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const GroupsArguments a = ReadGroupsArguments(reader, groupingForm_, arguments);
    float value = 0.0f, p = 0.0f;
    // Passes the grouping itself and no positions, unlike the tests of two groups.
    statistics::TestGroupsAnova(*a.vector, a.simulate, a.indices, *a.grouping.groups, value, p);
    r = Pick(a.pValue, value, p);
}

KStatTestKruskalWallis::KStatTestKruskalWallis(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "StatKruskalWallis",
                         "Performs Kruskal-Wallis test for independent samples based on the current groups",
                         kVectorTestCategories) {
    Finish(*this);
    AddGroupsParameters(*this, groupingForm);
}

void KStatTestKruskalWallis::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const GroupsArguments a = ReadGroupsArguments(reader, groupingForm_, arguments);
    float value = 0.0f, p = 0.0f;
    // Takes the same arguments as the ANOVA driver, so the two functions can be exchanged in a
    // script by name alone.
    statistics::TestGroupsKruskalWallis(*a.vector, a.simulate, a.indices, *a.grouping.groups, value, p);
    r = Pick(a.pValue, value, p);
}

// Paired tests need no session reader, since the direction comes as an argument and no grouping
// has to be looked up.
KStatTestPaired::KStatTestPaired() {
    SetTexts("StatTTestPaired",
             "float StatTTestPaired(vector 'v1', vector 'v2',subset 's',bool 'row', bool 'pval');",
             "Performs the T Test for paired samples");
    Finish(*this);
    // False leaves out simul; the signature text above and the reading in Compute have to agree
    // with that.
    AddPairedParameters(*this, false);
    SetStatisticsCategories(*this, kVectorTestCategories);
}

void KStatTestPaired::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const PairedArguments a = ReadPairedArguments(arguments, false);
    float value = 0.0f, p = 0.0f;
    statistics::TestPairedT(*a.v1, *a.v2, a.indices, value, p);
    r = Pick(a.pValue, value, p);
}

KStatTestWilcoxonPaired::KStatTestWilcoxonPaired() {
    SetTexts("StatWilcoxonPaired",
             "float StatWilcoxonPaired(vector* 'v1', vector* 'v2',bool 'simul',subset 's',bool 'row', bool "
             "'pval');",
             "Performs the Wilcoxon signed-ranks test for paired samples");
    Finish(*this);
    // With simul, which puts the subset at position 3, as the signature text says.
    AddPairedParameters(*this, true);
    SetStatisticsCategories(*this, kVectorTestCategories);
}

void KStatTestWilcoxonPaired::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const PairedArguments a = ReadPairedArguments(arguments, true);
    float value = 0.0f, p = 0.0f;
    // v1 and v2 are passed in script order, which matters for a signed difference.
    statistics::TestPairedSignedRank(*a.v1, *a.v2, a.simulate, a.indices, value, p);
    r = Pick(a.pValue, value, p);
}

KStatTestPearson::KStatTestPearson() {
    SetTexts("StatPearson",
             "float StatPearson(vector* 'v1', vector* 'v2',bool 'simul',subset 's',bool 'row', bool 'pval');",
             "Performs the Pearson correlation test for paired samples");
    Finish(*this);
    // The parameter layout is the same as for the Wilcoxon and Spearman tests, so all three read
    // their arguments with true.
    AddPairedParameters(*this, true);
    SetStatisticsCategories(*this, kVectorTestCategories);
}

void KStatTestPearson::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const PairedArguments a = ReadPairedArguments(arguments, true);
    float value = 0.0f, p = 0.0f;
    statistics::TestPairedPearson(*a.v1, *a.v2, a.simulate, a.indices, value, p);
    r = Pick(a.pValue, value, p);
}

KStatTestSpearman::KStatTestSpearman() {
    SetTexts(
        "StatSpearman",
        "float StatSpearman(vector* 'v1', vector* 'v2',bool 'simul',subset 's',bool 'row', bool 'pval');",
        "Performs the Spearman rank-order correlation test for paired samples");
    Finish(*this);
    AddPairedParameters(*this, true);
    SetStatisticsCategories(*this, kVectorTestCategories);
}

void KStatTestSpearman::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const PairedArguments a = ReadPairedArguments(arguments, true);
    float value = 0.0f, p = 0.0f;
    // Differs from the Pearson computation in the driver alone.
    statistics::TestPairedSpearman(*a.v1, *a.v2, a.simulate, a.indices, value, p);
    r = Pick(a.pValue, value, p);
}

KStatTestKolgomorovNormal::KStatTestKolgomorovNormal() {
    SetTexts("StatKolmogorovNormal",
             "float StatKolmogorovNormal(vector* 'v1', subset 's',bool 'row', bool 'pval');",
             "Performs the Kolmogorov test test for normality");
    Finish(*this);
    // One vector and no simul, a layout that none of the shared helpers covers, so the parameters
    // are added here one by one and read by fixed positions in Compute.
    AddParameter(GetType<RefTable>(), "");
    AddParameter(GetType<KSubsetAccess>(), "");
    AddParameter(GetType<bool>(), "");
    AddParameter(GetType<bool>(), "");
    SetStatisticsCategories(*this, kVectorTestCategories);
}

void KStatTestKolgomorovNormal::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const RefTable& v = StatArgument<RefTable>(arguments, 0);
    StatArgument<KSubsetAccess>(arguments, 1);
    const bool rows = StatArgument<bool>(arguments, 2);
    const bool pValue = StatArgument<bool>(arguments, 3);
    // Fetched after the flags have been read; rows then decides which sample numbers of the subset
    // are used.
    const Subset& s = StatSubsetArgument(arguments, 1);
    float value = 0.0f, p = 0.0f;
    statistics::TestNormality(v, SampleIndices(s, rows), value, p);
    // Stands before the result is assigned, so if it throws, r is not set from value and p.
    statistics::ThrowTestError();
    r = Pick(pValue, value, p);
}

} // namespace script
