// Layer-form test functions: per-entry tests over the rows or columns of a layer.
#include "analysis/statistics/layer_test_functions.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/group_queries.h"
#include "analysis/statistics/sample_test_drivers.h"
#include "analysis/statistics/statistics_function_support.h"
#include "analysis/statistics/two_sample_tests.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/group_type.h"
#include "session/layer.h"
#include "session/layer_arithmetic.h"
#include "session/subset.h"

using session::Group;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::MeanAccumulator;
using session::Subset;
using session::SubsetQuery;
using session::WeightedMeanAccumulator;

namespace script {
namespace {

using statistics::TwoSampleTest;

// The entries of a layer for an orientation: its columns when the samples are rows, else its rows.
std::uint32_t EntryCount(const LayerData& layer, bool samplesAreRows) {
    return samplesAreRows ? layer.Columns() : layer.Rows();
}

// Positions: lyr, [simul,] sub, grp/row, group1, group2, pvalue.
struct TwoGroupLayerArguments {
    // layer and subset point at objects reached through the argument list and are not owned, so
    // this struct must not outlive the arguments.
    LayerData* layer = nullptr;
    GroupingChoice grouping;
    Subset* subset = nullptr;
    int group1 = 0, group2 = 0;
    bool pValue = false;
};

// Walks the arguments with a running position, so the optional simul shifts everything after it:
// without it the subset is 1, the grouping 2, the groups 3 and 4 and pvalue 5; with it each is one
// higher. The order must match AddTwoGroupLayerParameters.
TwoGroupLayerArguments ReadTwoGroupLayerArguments(SessionReader* session, bool groupingForm,
                                                  ArgumentList& arguments, bool withSimulation) {
    TwoGroupLayerArguments a;
    std::size_t k = 0;
    StatArgument<KLayerAccess>(arguments, k++);
    if (withSimulation) StatArgument<bool>(arguments, k++);
    // The position is remembered because the subset itself is fetched only at the end, after the
    // scalar arguments have been read.
    const std::size_t subset = k++;
    StatArgument<KSubsetAccess>(arguments, subset);
    a.grouping = ResolveGrouping(session, groupingForm, arguments, k++);
    a.group1 = StatArgument<int>(arguments, k++);
    a.group2 = StatArgument<int>(arguments, k++);
    a.pValue = StatArgument<bool>(arguments, k++);
    a.layer = &StatLayerArgument(arguments, 0);
    a.subset = &StatSubsetArgument(arguments, subset);
    return a;
}

// Declares the parameters in exactly the order in which ReadTwoGroupLayerArguments counts them; a
// parameter inserted here needs the same step there. Callers may append more behind pvalue without
// disturbing the shared positions.
void AddTwoGroupLayerParameters(KFunction& f, bool groupingForm, bool withSimulation, const char* layerName,
                                const char* subsetName) {
    f.AddParameter<KLayerAccess>(layerName);
    if (withSimulation) f.AddParameter<bool>("simul");
    f.AddParameter<KSubsetAccess>(subsetName);
    AddGroupingParameter(f, groupingForm);
    f.AddParameter<int>("group1");
    f.AddParameter<int>("group2");
    f.AddParameter<bool>("pvalue");
}

// Turns the script's arguments into two lists of sample numbers: the subset supplies the
// candidates along the sample axis, and the group numbers are converted to positions before the
// membership lists are searched. Compute and KernelTest both come through here, so they compare
// the same samples.
void SampleLists(const TwoGroupLayerArguments& a, bool otherGroups, std::vector<int>& first,
                 std::vector<int>& second) {
    TwoGroupSampleLists(*a.grouping.groups, SampleIndices(*a.subset, a.grouping.rows),
                        GroupPosition(*a.grouping.groups, a.group1),
                        GroupPosition(*a.grouping.groups, a.group2), otherGroups, first, second);
}

// Runs a per-entry two-sample test and writes one element per entry.
void PerEntryTest(TwoSampleTest test, const TwoGroupLayerArguments& a, bool otherGroups, RefTable& result) {
    std::vector<int> first, second;
    const bool rows = a.grouping.rows;
    SampleLists(a, otherGroups, first, second);
    const LayerData& layer = *a.layer;
    const std::uint32_t entries = EntryCount(layer, rows);
    // Statistic 0 and p-value 1 are the results of an entry that is not tested, so a discarded
    // layer yields a full vector of these.
    std::vector<double> statistic(entries, 0.0), pValue(entries, 1.0);
    // A discarded layer holds no values: every entry is the degenerate case.
    if (!layer.IsDiscarded()) {
        // Only out_of_range is turned into a script error with the same text; other exceptions
        // pass through unchanged.
        try {
            statistics::PerEntryTwoSampleTest<KElement>(test, layer.Pairs(), layer.Rows(), layer.Columns(),
                                                        rows, first, second, statistic, pValue);
        } catch (const std::out_of_range& e) {
            throw KError(e.what());
        }
    }
    // Resized only after the test has succeeded, so a KError from above leaves the result as it
    // was.
    result.Resize(entries);
    for (std::uint32_t e = 0; e < entries; ++e)
        result.Set(e, static_cast<float>(a.pValue ? pValue[e] : statistic[e]), 0.0f);
}

// The means of every entry over the samples a predicate accepts (all samples of the layer, not a subset's);
// gives the number of accepted samples, absent values included.
template <class Accept>
int QueryMeans(const LayerData& layer, bool samplesAreRows, bool weighted, Accept accept, RefTable& means) {
    const std::uint32_t samples = samplesAreRows ? layer.Rows() : layer.Columns();
    // The predicate runs once per sample here, and the list is reused for every entry; evaluating
    // it inside the entry loop would repeat the query for each cell.
    std::vector<std::uint32_t> accepted;
    for (std::uint32_t k = 0; k < samples; ++k)
        if (accept(k)) accepted.push_back(k);
    const std::uint32_t entries = EntryCount(layer, samplesAreRows);
    means.Resize(entries);
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Both accumulators are constructed, but only the chosen one gets the real capacity and
        // receives values; the other is set up for 0.
        MeanAccumulator plain(weighted ? 0 : accepted.size());
        WeightedMeanAccumulator inverse(weighted ? accepted.size() : 0);
        for (const std::uint32_t k : accepted) {
            // At takes row before column, so the sample index comes first only when the samples
            // are rows.
            const KElement& m = samplesAreRows ? layer.At(k, e) : layer.At(e, k);
            weighted ? inverse.Add(m) : plain.Add(m);
        }
        means.Element(e) = weighted ? inverse.Result() : plain.Result();
    }
    return static_cast<int>(accepted.size());
}

// Positions: v1, v2, [simul,] s, row, pvalue.
struct PairedLayerArguments {
    // The two layers are borrowed from the arguments, and indices is a view of a list held
    // elsewhere, so all three are valid only while the argument list keeps its objects alive.
    LayerData* first = nullptr;
    LayerData* second = nullptr;
    bool simulate = false;
    bool rows = true;
    std::span<const std::uint32_t> indices;
    bool pValue = false;
};

// The layers are positions 0 and 1. Without simul the subset is 2, row 3 and pvalue 4; with simul,
// which sits at 2, they move to 3, 4 and 5. The flag must therefore agree with the one given to
// AddPairedLayerParameters.
PairedLayerArguments ReadPairedLayerArguments(ArgumentList& arguments, bool withSimulation) {
    PairedLayerArguments a;
    std::size_t k = 0;
    StatArgument<KLayerAccess>(arguments, k++);
    StatArgument<KLayerAccess>(arguments, k++);
    if (withSimulation) a.simulate = StatArgument<bool>(arguments, k++);
    const std::size_t subset = k++;
    StatArgument<KSubsetAccess>(arguments, subset);
    a.rows = StatArgument<bool>(arguments, k++);
    a.pValue = StatArgument<bool>(arguments, k++);
    a.first = &StatLayerArgument(arguments, 0);
    a.second = &StatLayerArgument(arguments, 1);
    // Needs a.rows, which decides whether the subset's row or column list is taken, so it has to
    // follow the reading of that argument.
    a.indices = SampleIndices(StatSubsetArgument(arguments, subset), a.rows);
    return a;
}

// The parameters are added without names; the readable ones stand in the signature text each
// constructor passes to SetTexts. Order and count must match both that text and
// ReadPairedLayerArguments.
void AddPairedLayerParameters(KFunction& f, bool withSimulation) {
    f.AddParameter(GetType<KLayerAccess>(), "");
    f.AddParameter(GetType<KLayerAccess>(), "");
    if (withSimulation) f.AddParameter(GetType<bool>(), "");
    f.AddParameter(GetType<KSubsetAccess>(), "");
    f.AddParameter(GetType<bool>(), "");
    f.AddParameter(GetType<bool>(), "");
}

// Entry e of a layer as a vector: column e when the samples are rows, else row e.
void EntryVector(const LayerData& layer, bool samplesAreRows, std::uint32_t e, RefTable& out) {
    if (samplesAreRows)
        layer.GetColumn(out, e);
    else
        layer.GetRow(out, e);
}

using PairedDriver = void (*)(const RefTable&, const RefTable&, bool, std::span<const std::uint32_t>, float&,
                              float&);

// Adapts the paired t test to the PairedDriver signature. The flag is left unnamed because this
// test takes no simulation choice, and its function is declared without simul.
void PairedTTestDriver(const RefTable& v1, const RefTable& v2, bool, std::span<const std::uint32_t> indices,
                       float& value, float& p) {
    statistics::TestPairedT(v1, v2, indices, value, p);
}
// Like the two correlation drivers below, passes the simulation flag on to the test; the common
// signature lets PairedLayerTest take any of the four as a plain function pointer.
void SignedRankDriver(const RefTable& v1, const RefTable& v2, bool simulate,
                      std::span<const std::uint32_t> indices, float& value, float& p) {
    statistics::TestPairedSignedRank(v1, v2, simulate, indices, value, p);
}
void PearsonDriver(const RefTable& v1, const RefTable& v2, bool simulate,
                   std::span<const std::uint32_t> indices, float& value, float& p) {
    statistics::TestPairedPearson(v1, v2, simulate, indices, value, p);
}
void SpearmanDriver(const RefTable& v1, const RefTable& v2, bool simulate,
                    std::span<const std::uint32_t> indices, float& value, float& p) {
    statistics::TestPairedSpearman(v1, v2, simulate, indices, value, p);
}

// Runs a paired test entry by entry: the same entry is taken from both layers as two vectors, the
// driver compares them over the subset's samples, and one number per entry is stored.
// withSimulation must say whether the calling function declared simul.
void PairedLayerTest(KObject& result, ArgumentList& arguments, bool withSimulation, PairedDriver driver) {
    RefTable& r = StatResult<RefTable>(result);
    const PairedLayerArguments a = ReadPairedLayerArguments(arguments, withSimulation);
    // The count comes from the first layer alone, and the second is read at the same entry
    // numbers, so the two layers need matching shapes.
    const std::uint32_t entries = EntryCount(*a.first, a.rows);
    // Declared outside the loop so that the same two vectors are refilled for each entry.
    RefTable x, y;
    for (std::uint32_t e = 0; e < entries; ++e) {
        EntryVector(*a.first, a.rows, e, x);
        EntryVector(*a.second, a.rows, e, y);
        // Reset for every entry, so a driver that leaves them untouched gives 0 and not the
        // previous entry's result.
        float value = 0.0f, p = 0.0f;
        driver(x, y, a.simulate, a.indices, value, p);
        r.Set(e, a.pValue ? p : value, 0.0f);
    }
}

// Positions: lyr, simul, sub, grp/row, pvalue.
template <class Driver>
void GroupsLayerTest(SessionReader* session, bool groupingForm, KObject& result, ArgumentList& arguments,
                     Driver driver) {
    RefTable& r = StatResult<RefTable>(result);
    // The positions are fixed numbers here because every function using this template declares
    // simul; they must follow AddGroupsLayerParameters.
    StatArgument<KLayerAccess>(arguments, 0);
    const bool simulate = StatArgument<bool>(arguments, 1);
    StatArgument<KSubsetAccess>(arguments, 2);
    // Besides the groups this settles the orientation: grouping.rows then selects the subset's
    // index list, the entry count and the way vectors are cut from the layer.
    const GroupingChoice grouping = ResolveGrouping(session, groupingForm, arguments, 3);
    const bool pValue = StatArgument<bool>(arguments, 4);
    const LayerData& layer = StatLayerArgument(arguments, 0);
    const std::span<const std::uint32_t> indices =
        SampleIndices(StatSubsetArgument(arguments, 2), grouping.rows);
    const std::uint32_t entries = EntryCount(layer, grouping.rows);
    RefTable x;
    for (std::uint32_t e = 0; e < entries; ++e) {
        EntryVector(layer, grouping.rows, e, x);
        float value = 0.0f, p = 0.0f;
        // The driver gets the full vector of the entry together with the sample indices, so the
        // narrowing to the subset is left to the test.
        driver(x, simulate, indices, *grouping.groups, value, p);
        r.Set(e, pValue ? p : value, 0.0f);
    }
}

// Fixes positions 0 to 4 as layer, simul, subset, grouping and pvalue, the numbers GroupsLayerTest
// reads by.
void AddGroupsLayerParameters(KFunction& f, bool groupingForm) {
    f.AddParameter<KLayerAccess>("lyr");
    f.AddParameter<bool>("simul");
    f.AddParameter<KSubsetAccess>("sub");
    AddGroupingParameter(f, groupingForm);
    f.AddParameter<bool>("pvalue");
}

// Declares the vector return type that the Compute methods rely on when they ask StatResult for a
// RefTable.
void Finish(KFunction& f) {
    f.SetReturnType<RefTable>();
}

} // namespace

// Sorts the candidate samples into two lists by group position, keeping the order of indices. A
// position b >= 0 names the second group; b = -1 together with otherGroups stands for the groups
// other than a; in the remaining cases second stays empty.
void TwoGroupSampleLists(const Groups& grouping, std::span<const std::uint32_t> indices, int a, int b,
                         bool otherGroups, std::vector<int>& first, std::vector<int>& second) {
    // The lists are outputs only: whatever the caller left in them is dropped.
    first.clear();
    second.clear();
    for (const std::uint32_t i : indices) {
        const std::vector<Group*>& of = grouping.GroupsOf(i);
        for (const Group* g : of)
            if (g->index == a) {
                first.push_back(static_cast<int>(i));
                // One match is enough; stopping here adds the sample to first at most once.
                break;
            }
        // Tested independently of the first group, so a sample belonging to both a and b enters
        // both lists.
        if (b >= 0) {
            for (const Group* g : of)
                if (g->index == b) {
                    second.push_back(static_cast<int>(i));
                    break;
                }
        } else if (b == -1 && otherGroups) {
            // Adds the sample once per membership in a group other than a. With a = 0, a sample in
            // group 2 goes to second, one only in group 0 does not, and one without a group enters
            // neither list.
            for (const Group* g : of)
                if (g->index != a) second.push_back(static_cast<int>(i));
        }
    }
}

// Leaves the parameters to the derived constructors, which must declare simul exactly when
// withSimulation is true here: Compute and KernelTest use the stored flag to find the argument
// positions.
KStatTwoGroupLayerTest::KStatTwoGroupLayerTest(SessionReader* session, bool groupingForm, const char* name,
                                               const char* help, TwoSampleTest test, bool withSimulation,
                                               bool otherGroups)
    : KStatGroupFunction(session, groupingForm, name, help, kLayerTestCategories), test_(test),
      withSimulation_(withSimulation), otherGroups_(otherGroups) {}

// The derived classes differ only in the constructor settings; this one method serves them all.
void KStatTwoGroupLayerTest::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    PerEntryTest(test_, ReadTwoGroupLayerArguments(reader, groupingForm_, arguments, withSimulation_),
                 otherGroups_, r);
}

// Describes the test for a caller that runs it by itself: which test, the orientation and the two
// sample lists, read with the same helpers as in Compute.
std::optional<TwoGroupKernelTest> KStatTwoGroupLayerTest::KernelTest(ArgumentList& arguments) const {
    const TwoGroupLayerArguments a =
        ReadTwoGroupLayerArguments(reader, groupingForm_, arguments, withSimulation_);
    // A kernel description is given only for the statistic; when the p-value is asked for, the
    // caller gets nothing and has to use Compute.
    if (a.pValue) return std::nullopt;
    TwoGroupKernelTest k;
    k.test = test_;
    k.samplesAreRows = a.grouping.rows;
    // Passes the constructor's otherGroups_ on, so the second list follows the same rule as in the
    // direct computation.
    SampleLists(a, otherGroups_, k.first, k.second);
    return k;
}

// The last two base arguments are withSimulation and otherGroups: no simul parameter, and a second
// group position of -1 compares against the other groups.
KStatTTestIndepP::KStatTTestIndepP(SessionReader* session, bool groupingForm)
    : KStatTwoGroupLayerTest(session, groupingForm, "StatTTestIndep",
                             "Performs the T Test for independent samples", TwoSampleTest::PooledT, false,
                             true) {
    Finish(*this);
    AddTwoGroupLayerParameters(*this, groupingForm, false, "lyr", "sub");
}

// Same layout as the pooled test, with shorter names for the layer and subset parameters; the
// differing variances are dealt with by the WelchT choice.
KStatWelchTTestIndepP::KStatWelchTTestIndepP(SessionReader* session, bool groupingForm)
    : KStatTwoGroupLayerTest(
          session, groupingForm, "StatWelchTTestIndep",
          "Performs the t-Test for independent samples with Welch correction for unequal variances.",
          TwoSampleTest::WelchT, false, true) {
    Finish(*this);
    AddTwoGroupLayerParameters(*this, groupingForm, false, "l", "s");
}

// Derives directly from KStatGroupFunction because the groups are chosen by query and the errors
// of the values enter the test, which the shared per-entry path does not offer.
KStatErrorTTestIndepP::KStatErrorTTestIndepP(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "StatErrorTTestIndep",
                         "Performs the error corrected T Test for independent samples.",
                         kLayerTestCategories) {
    Finish(*this);
    AddTwoGroupLayerParameters(*this, groupingForm, false, "lyr", "sub");
    // Appended behind the six shared parameters, so it lands at position 6, where Compute reads
    // it.
    AddParameter<bool>("weighted");
    // Has to come after the last parameter, since weighted is added outside the shared helper.
    BuildSignature();
}

// Averages each entry over both query-chosen groups, subtracts the means with their errors, and
// takes the difference divided by its error as t. The p-value uses degrees of freedom derived from
// the two mean errors.
void KStatErrorTTestIndepP::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    const bool weighted = StatArgument<bool>(arguments, 6);
    const TwoGroupLayerArguments a = ReadTwoGroupLayerArguments(reader, groupingForm_, arguments, false);
    const bool rows = a.grouping.rows;
    // Takes the group numbers as the script gives them, counted from 1 with 0 for the complement,
    // not the positions used by the list-based tests.
    TwoGroupQueries q(*a.grouping.groups, a.group1, a.group2);
    // The subset query must belong to the sample axis, because the predicates below are asked
    // about sample numbers.
    SubsetQuery* axisQuery = rows ? a.subset->RowQuery() : a.subset->ColumnQuery();
    // Brought up to date before the first Matches call. A null query is legal and leaves both
    // groups unrestricted.
    if (axisQuery) axisQuery->Refresh();
    q.NarrowTo(axisQuery);
    RefTable means1, means2;
    // n1 and n2 count accepted samples, not present values, so they are the same for every entry.
    const int n1 = QueryMeans(
        *a.layer, rows, weighted, [&](std::uint32_t k) { return q.AcceptsFirst(k); }, means1);
    const int n2 = QueryMeans(
        *a.layer, rows, weighted, [&](std::uint32_t k) { return q.AcceptsSecond(k); }, means2);
    const std::uint32_t entries = EntryCount(*a.layer, rows);
    r.Resize(entries);
    for (std::uint32_t e = 0; e < entries; ++e) {
        const KElement m1 = means1.At(e), m2 = means2.At(e);
        const KElement d = m1.Subtract(m2);
        // Without an error there is no t value; the entry becomes absent, which also keeps the
        // division below from dividing by zero.
        if (d.error == 0.0f) {
            r.Element(e) = KElement::Absent();
            continue;
        }
        // A difference of 2 with error 0.5 gives t = 4. The cast makes the division run in double
        // precision.
        const double t = static_cast<double>(d.value) / d.error;
        if (!a.pValue) {
            r.Set(e, static_cast<float>(t), 0.0f);
            continue;
        }
        // The squared errors of the means serve as the two variance terms. Errors 3 and 4 with
        // five samples each give 625 / (81/4 + 256/4), about 7.4 degrees of freedom.
        const double df = statistics::WelchDegreesOfFreedom(static_cast<double>(m1.error) * m1.error,
                                                            static_cast<double>(m2.error) * m2.error, n1, n2);
        r.Set(e, static_cast<float>(statistics::StudentTTwoSidedPValue(t, df)), 0.0f);
    }
}

// withSimulation is true in the base call and in the parameter helper alike; if one of them
// changed alone, every argument after the layer would be read one place off.
KStatTestManWitneyP::KStatTestManWitneyP(SessionReader* session, bool groupingForm)
    : KStatTwoGroupLayerTest(session, groupingForm, "StatMannWitney", "Performs the Mann-Witney test",
                             TwoSampleTest::RankSum, true, true) {
    Finish(*this);
    AddTwoGroupLayerParameters(*this, groupingForm, true, "lyr", "sub");
}

// Exists only in the grouping form, hence the fixed true. otherGroups is false, so a second
// position of -1 leaves the second list empty.
KStatTestBwsP::KStatTestBwsP(SessionReader* session)
    : KStatTwoGroupLayerTest(session, true, "StatBws", "Performs the Baumgartner-WeiB-Schindler test",
                             TwoSampleTest::Bws, false, false) {
    Finish(*this);
    AddTwoGroupLayerParameters(*this, true, false, "lyr", "sub");
}

// Compares all groups at once, so it takes no group1 or group2 and uses the five-parameter layout
// of GroupsLayerTest.
KStatTestAnovaP::KStatTestAnovaP(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(
          session, groupingForm, "StatAnova",
          "Performs the one way ANOVA test for independent samples based on the current groups",
          kLayerTestCategories) {
    Finish(*this);
    AddGroupsLayerParameters(*this, groupingForm);
}

// The lambda only adapts TestGroupsAnova to the driver call; argument reading, orientation and the
// loop over entries live in GroupsLayerTest.
void KStatTestAnovaP::Compute(KObject& result, ArgumentList& arguments) {
    GroupsLayerTest(reader, groupingForm_, result, arguments,
                    [](const RefTable& v, bool simulate, std::span<const std::uint32_t> indices,
                       const Groups& grouping, float& value,
                       float& p) { statistics::TestGroupsAnova(v, simulate, indices, grouping, value, p); });
}

KStatTestKruskalWallisP::KStatTestKruskalWallisP(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "StatKruskalWallis",
                         "Performs Kruskal-Wallis test for independent samples based on the current groups",
                         kLayerTestCategories) {
    Finish(*this);
    AddGroupsLayerParameters(*this, groupingForm);
}

// Same path as the ANOVA, with the rank-based test as the driver.
void KStatTestKruskalWallisP::Compute(KObject& result, ArgumentList& arguments) {
    GroupsLayerTest(reader, groupingForm_, result, arguments,
                    [](const RefTable& v, bool simulate, std::span<const std::uint32_t> indices,
                       const Groups& grouping, float& value, float& p) {
                        statistics::TestGroupsKruskalWallis(v, simulate, indices, grouping, value, p);
                    });
}

// Takes no session, since a paired test needs no groups: sample k of one layer is matched with
// sample k of the other.
KStatTestPairedP::KStatTestPairedP() {
    SetTexts("StatTTestPaired",
             "vector StatTTestPaired(layer 'v1', layer 'v2',subset 's',bool 'row', bool 'pvalue');",
             "Performs the T Test for paired samples");
    Finish(*this);
    AddPairedLayerParameters(*this, false);
    SetStatisticsCategories(*this, kLayerTestCategories);
}

// false because the constructor declares no simul; the driver then receives the struct's default
// for it and ignores it.
void KStatTestPairedP::Compute(KObject& result, ArgumentList& arguments) {
    PairedLayerTest(result, arguments, false, PairedTTestDriver);
}

// The signature text, the true given to AddPairedLayerParameters and the true in Compute all state
// that simul sits at position 2, so they have to change together.
KStatTestWilcoxonPairedP::KStatTestWilcoxonPairedP() {
    SetTexts("StatWilcoxonPaired",
             "vector StatWilcoxonPaired(layer* 'v1', layer* 'v2',bool 'simul',subset 's',bool 'row', bool "
             "'pvalue');",
             "Performs the Wilcoxon signed-ranks test for paired samples");
    Finish(*this);
    AddPairedLayerParameters(*this, true);
    SetStatisticsCategories(*this, kLayerTestCategories);
}

void KStatTestWilcoxonPairedP::Compute(KObject& result, ArgumentList& arguments) {
    PairedLayerTest(result, arguments, true, SignedRankDriver);
}

KStatTestPearsonP::KStatTestPearsonP() {
    SetTexts(
        "StatPearson",
        "vector StatPearson(layer* 'v1', layer* 'v1',bool 'simul',subset 's',bool 'row', bool 'pvalue');",
        "Performs the Pearson correlation test for paired samples");
    Finish(*this);
    AddPairedLayerParameters(*this, true);
    SetStatisticsCategories(*this, kLayerTestCategories);
}

// true matches the simul parameter declared in the constructor; PearsonDriver hands the flag on.
void KStatTestPearsonP::Compute(KObject& result, ArgumentList& arguments) {
    PairedLayerTest(result, arguments, true, PearsonDriver);
}

KStatTestSpearmanP::KStatTestSpearmanP() {
    SetTexts(
        "StatSpearman",
        "vector StatSpearman(layer* 'v1', layer* 'v1',bool 'simul',subset 's',bool 'row', bool 'pvalue');",
        "Performs the Spearman rank-order correlation test for paired samples");
    Finish(*this);
    AddPairedLayerParameters(*this, true);
    SetStatisticsCategories(*this, kLayerTestCategories);
}

// Differs from StatPearson only in the driver, so the argument positions are the same.
void KStatTestSpearmanP::Compute(KObject& result, ArgumentList& arguments) {
    PairedLayerTest(result, arguments, true, SpearmanDriver);
}

// Needs a single layer and neither groups nor simul, so its four parameters are added here and
// read by fixed position in Compute.
KStatTestKolgomorovNormalP::KStatTestKolgomorovNormalP() {
    SetTexts("StatKolmogorovNormal",
             "StatKolmogorovNormal(layer* 'v1', subset 's', bool 'row', bool 'pvalue');",
             "Performs the Kolmogorov test test for normality");
    Finish(*this);
    AddParameter(GetType<KLayerAccess>(), "");
    AddParameter(GetType<KSubsetAccess>(), "");
    AddParameter(GetType<bool>(), "");
    AddParameter(GetType<bool>(), "");
    SetStatisticsCategories(*this, kLayerTestCategories);
}

// Tests each entry's values over the subset's samples for normality. It has its own loop because a
// failed entry is recorded through the shared error text rather than stopping the run.
void KStatTestKolgomorovNormalP::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    StatArgument<KLayerAccess>(arguments, 0);
    StatArgument<KSubsetAccess>(arguments, 1);
    const bool rows = StatArgument<bool>(arguments, 2);
    const bool pValue = StatArgument<bool>(arguments, 3);
    const LayerData& layer = StatLayerArgument(arguments, 0);
    const std::span<const std::uint32_t> indices = SampleIndices(StatSubsetArgument(arguments, 1), rows);
    const std::uint32_t entries = EntryCount(layer, rows);
    std::string firstFailure;
    RefTable x;
    for (std::uint32_t e = 0; e < entries; ++e) {
        EntryVector(layer, rows, e, x);
        float value = 0.0f, p = 0.0f;
        statistics::TestNormality(x, indices, value, p);
        // A reference to the text the tests report through, so clearing it below resets the source
        // itself.
        std::string& error = statistics::TestErrorText();
        if (!error.empty()) {
            // Only the first message is kept; later failures still mark their entries.
            if (firstFailure.empty()) firstFailure = error;
            // Without this the next entry would find the old text and count as failed too.
            error.clear();
            r.Element(e) = KElement::Absent();
            continue;
        }
        r.Set(e, pValue ? p : value, 0.0f);
    }
    // Raised only after the loop, so the remaining entries are computed and stored even when an
    // early one fails.
    if (!firstFailure.empty()) throw KError(firstFailure);
}

} // namespace script
