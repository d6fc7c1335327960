// PARTITION values through the partition functions: the root of an uncalculated partitioning, children
// and members by number, splits, merges and clears, mean vectors and queries, the automatic
// partitioning, stale handles and a partitioning that is being calculated.
//
// The rows lie in three tight groups on one line: {0, 1, 2} near 0, {3, 4} near 10 and {5, 6} near 20,
// so every split into three by k-means finds exactly these groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/partitioning/partition_handle.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "foundation/arg_string.h"
#include "query/kquery.h"
#include "query/query_type.h"
#include "script/core/ref_table.h"

using namespace testing_support;

namespace {

// Runs script calls on partition values and compares the results with the cells of the
// partitioning itself. PartitionSession loads the rows, declares three handle variables and offers
// helpers that reach the cell behind a handle or the children of the root. Most tests fetch the
// root, split it and then look at the children. Splitting a cell replaces its children and a
// calculation replaces the root as well, so handles taken earlier have to be fetched again.
std::vector<std::vector<float>> Groups() {
    // The second column is 5 throughout, so the first alone separates the rows: values within a
    // group differ by at most 0.3, while neighbouring groups are at least 9.7 apart.
    return {{0, 5}, {0.2f, 5}, {0.1f, 5}, {10, 5}, {10.3f, 5}, {20, 5}, {20.1f, 5}};
}

// Raised for a member number and for a child number in a merge when they are out of range. The
// spelling is part of the expected text.
const std::string kOverflow = "Partitiong overflow: access beyond the last entry!\n";

struct PartitionSession : ClusteringSession {
    // Empty subset lists stand for all rows and all columns. The rows can be replaced for tests
    // that need another layer.
    explicit PartitionSession(std::vector<std::uint32_t> subsetRows = {},
                              std::vector<std::uint32_t> subsetColumns = {},
                              std::vector<std::vector<float>> rows = Groups())
        : ClusteringSession(rows, std::move(subsetRows), std::move(subsetColumns)) {
        for (const char* name : {"p", "q", "c"})
            variables.DeclareVariable(script::GetType<PartitionHandle>(), name);
    }
    // Gives the variable's own handle, so it shows what the latest script call stored. The name
    // must be "p", "q" or "c", because the lookup and the cast are not checked.
    PartitionHandle& Handle(const char* name) {
        return *static_cast<PartitionHandle*>(variables.FindVariable(name)->Value());
    }
    // A handle does not own its cell. Locking keeps the cell alive while the caller looks at it
    // and gives null once the cell is gone, so Members needs a live handle.
    std::shared_ptr<PartitioningGroup> Cell(const char* name) { return Handle(name).cell.lock(); }
    // The members of a cell, sorted.
    std::vector<std::int32_t> Members(const char* name) {
        // A copy is sorted, because GetPartitionEntry counts members in the cell's own order,
        // which has to stay as it is.
        std::vector<std::int32_t> m = Cell(name)->members;
        std::sort(m.begin(), m.end());
        return m;
    }
    // The sorted member lists of the children of the root, in child order.
    std::vector<std::vector<std::int32_t>> ChildMembers() {
        // Just the members within each list are sorted. The order of the lists is that of the
        // children, which the merge test depends on.
        std::vector<std::vector<std::int32_t>> all;
        for (const auto& child : Parts().GetRoot()->children) {
            std::vector<std::int32_t> m = child->members;
            std::sort(m.begin(), m.end());
            all.push_back(m);
        }
        return all;
    }
};

} // namespace

TEST(PartitionScript, RootOfAnUncalculatedPartitioning) {
    PartitionSession s({6, 1, 3, 0});
    s.Run("p = GetPartitionRoot(S, L)");
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "0");
    // Asking for the root is enough to create it: it holds the whole subset as one cell without
    // children, and no calculation is needed.
    EXPECT_EQ(s.Run("CountPartitionEntry(p)"), "4");
    EXPECT_EQ(s.Members("p"), (std::vector<std::int32_t>{0, 1, 3, 6}));
    EXPECT_EQ(s.Run("p"), "Partitioning group : 0 children.");
    // The root has no parent, and a handle on none is no cell.
    s.Run("q = GetPartitionParent(p)");
    EXPECT_EQ(s.Run("q"), "Partitioning group (unassigned)");
    // A handle that was set to no cell gives this message; one whose cell has been replaced gives
    // the stale message instead.
    EXPECT_EQ(ErrorOf([&] { s.Run("CountPartitionChildren(q)"); }), "Accessing undefined reference!\n");
    // The transposed partitioning holds the columns.
    s.Run("q = GetTransPartitionRoot(S, L)");
    // These members are column numbers. The subset of rows has no bearing on them.
    EXPECT_EQ(s.Members("q"), (std::vector<std::int32_t>{0, 1}));
}

TEST(PartitionScript, ChildrenAndMembersByNumber) {
    PartitionSession s;
    s.Run("p = GetPartitionRoot(S, L); SplitPartition(p, 3)");
    EXPECT_EQ(s.Run("p"), "Partitioning group : 3 children.");
    std::vector<std::vector<std::int32_t>> groups = s.ChildMembers();
    // K-means may number the groups in any order, so a sorted copy is compared with the expected
    // groups.
    std::vector<std::vector<std::int32_t>> sorted = groups;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::vector<std::int32_t>>{{0, 1, 2}, {3, 4}, {5, 6}}));
    PartitioningGroup* root = s.Parts().GetRoot();
    // Scripts count children from 1, so number 1 is GetChild(0). A number outside 1 to 3 is no
    // error here: it gives the cell that was asked, in this case the root. The index form p[i]
    // follows the same rule.
    struct Case {
        const char* text;
        PartitioningGroup* cell;
    } const cases[] = {
        {"c = GetPartitionChild(p, 1)", root->GetChild(0)},
        {"c = GetPartitionChild(p, 3)", root->GetChild(2)},
        {"c = GetPartitionChild(p, 0)", root},
        {"c = GetPartitionChild(p, 4)", root},
        {"c = GetPartitionChild(p, -2)", root},
        {"c = p[2]", root->GetChild(1)},
        {"c = p[7]", root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.Run(c.text);
        // The pointers are compared, so the handle must refer to the very cell in the tree.
        EXPECT_EQ(s.Cell("c").get(), c.cell);
    }
    EXPECT_EQ(s.Run("CountPartitionChildren(p[1])"), "0");
    // Members by number from 1, in the cell's own order.
    s.Run("c = GetPartitionChild(p, 1)");
    // The unsorted list is used on purpose: entry 1 is its front and the entry numbered by its
    // size is its back.
    const std::vector<std::int32_t>& members = root->GetChild(0)->members;
    EXPECT_EQ(s.Run("GetPartitionEntry(c, 1)"), std::to_string(members.front()));
    EXPECT_EQ(s.Run("GetPartitionEntry(c, " + std::to_string(members.size()) + ")"),
              std::to_string(members.back()));
    // Unlike a child number, a member number out of range is an error, both below 1 and one past
    // the end.
    for (const std::string& i : {std::string("0"), std::to_string(members.size() + 1), std::string("-1")}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ErrorOf([&] { s.Run("GetPartitionEntry(c, " + i + ")"); }), kOverflow);
    }
    s.Run("q = GetPartitionParent(c)");
    EXPECT_EQ(s.Cell("q").get(), root);
    EXPECT_EQ(s.Run("IsPartitionGarbage(c)"), "false");
}

TEST(PartitionScript, MergeCountsChildrenFromZero) {
    PartitionSession s;
    s.Run("p = GetPartitionRoot(S, L); SplitPartition(p, 3)");
    // The groups are copied before the merge, which changes the children they were read from.
    const std::vector<std::vector<std::int32_t>> before = s.ChildMembers();
    // A child number out of range merges nothing.
    EXPECT_EQ(ErrorOf([&] { s.Run("MergePartition(p, 3)"); }), kOverflow);
    // With three children the valid numbers are 0 to 2, so 3 and -1 both fail, and the count below
    // shows that the failed calls changed nothing.
    EXPECT_EQ(ErrorOf([&] { s.Run("MergePartition(p, -1)"); }), kOverflow);
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "3");
    // No child is marked when the merge starts, so the outcome can come only from the numbers 0
    // and 2 in the call.
    for (const auto& child : s.Parts().GetRoot()->children)
        child->selected = false;
    s.Run("MergePartition(p, 0, 2)");
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "2");
    std::vector<std::int32_t> pooled = before[0];
    pooled.insert(pooled.end(), before[2].begin(), before[2].end());
    std::sort(pooled.begin(), pooled.end());
    // The pooled cell takes the place of child 0, and the former child 1 follows it as the second
    // of two.
    EXPECT_EQ(s.ChildMembers(), (std::vector<std::vector<std::int32_t>>{pooled, before[1]}));
    // Clearing leaves the root without children.
    s.Run("DeletePartition(p)");
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "0");
    // Removing the children takes no rows from the root: all seven are still its members.
    EXPECT_EQ(s.Run("CountPartitionEntry(p)"), "7");
}

TEST(PartitionScript, SplitCounts) {
    PartitionSession s;
    s.Run("p = GetPartitionRoot(S, L)");
    EXPECT_EQ(ErrorOf([&] { s.Run("SplitPartition(p, -1)"); }),
              "Invalid integer value in function SplitPartition.\n");
    // The refused count has left the root without children. A count of 0, tried next, passes
    // without an error.
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "0");
    EXPECT_EQ(ErrorOf([&] { s.Run("SplitPartition(p, 0)"); }), "");
    s.Run("SplitPartition(p, 2)");
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "2");
    // A child splits on its own.
    s.Run("SplitPartition(p, 3); c = p[3]; SplitPartition(c, 2)");
    // Any group that becomes child 3 has at least two rows, so it can be split in two whatever the
    // numbering.
    EXPECT_EQ(s.Run("CountPartitionChildren(p[3])"), "2");
    // Splitting the root again replaced its two children instead of adding to them, and splitting
    // child 3 did not change the number of children at the root.
    EXPECT_EQ(s.Run("CountPartitionChildren(p)"), "3");
}

TEST(PartitionScript, MeanVectorSetsTheSubsetsDimensionsOnly) {
    // Columns 2 and 5 of a six-column layer.
    PartitionSession s({}, {2, 5},
                       {{1, 9, 2, 9, 9, 4}, {1, 9, 4, 9, 9, 8}, {1, 9, 6, 9, 9, 6}, {1, 9, 8, 9, 9, 2}});
    s.variables.DeclareVariable(script::GetType<RefTable>(), "v");
    s.Run("p = GetPartitionRoot(S, L); v = GetPartitionVector(p)");
    const RefTable& v = *static_cast<RefTable*>(s.variables.FindVariable("v")->Value());
    // The vector has the width of the whole layer, six entries, although two columns are in the
    // subset.
    ASSERT_EQ(v.Count(), 6u);
    // Both means are 5: (2 + 4 + 6 + 8) / 4 for column 2 and (4 + 8 + 6 + 2) / 4 for column 5.
    // Entries are found by layer column, not by position in the subset.
    EXPECT_FLOAT_EQ(v.At(2).value, 5.0f);
    EXPECT_FLOAT_EQ(v.At(5).value, 5.0f);
    // The deviation of 2, 4, 6, 8 around 5.
    EXPECT_NEAR(v.At(2).error, s.Cell("p")->stdDevs[2], 1e-6);
    EXPECT_GT(v.At(2).error, 0.0f);
    // These columns hold values in the layer, 1 or 9, but must be absent from the vector because
    // they are outside the subset.
    for (int other : {0, 1, 3, 4}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(v.At(other).IsPresent());
    }
}

TEST(PartitionScript, QueryOfACellSelectsItsMembers) {
    PartitionSession s;
    s.variables.DeclareVariable(QueryType(), "k");
    s.Run("p = GetPartitionRoot(S, L); SplitPartition(p, 3); k = GetPartitionQuery(p[2])");
    const KQuery& k = *static_cast<KQuery*>(s.variables.FindVariable("k")->Value());
    // p[2] in the script is GetChild(1) here, as scripts count children from 1.
    std::vector<std::int32_t> members = s.Parts().GetRoot()->GetChild(1)->members;
    std::sort(members.begin(), members.end());
    std::vector<std::int32_t> selected;
    // All seven rows are tried, so a query that also matched rows of other groups would fail as
    // well.
    for (std::int32_t row = 0; row < 7; ++row)
        if (k.Matches(row)) selected.push_back(row);
    EXPECT_EQ(selected, members);
}

TEST(PartitionScript, AutomaticPartitioningAndItsParameters) {
    PartitionSession s;
    s.Run("CalculatePart(S, L, 3, 1, 0.5, 0.1)");
    Partitioning& part = s.Parts();
    ASSERT_TRUE(part.IsValid());
    // The part remembers the four values it was calculated with, in the order of the script call.
    EXPECT_TRUE(part.CalculatedWith(3, 1, 0.5f, 0.1f));
    std::vector<std::vector<std::int32_t>> sorted = s.ChildMembers();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::vector<std::int32_t>>{{0, 1, 2}, {3, 4}, {5, 6}}));
    // The second parameter, the minimum number of entries, must be above 0. The checks that follow
    // show that the refused call left the earlier result valid.
    EXPECT_EQ(ErrorOf([&] { s.Run("CalculatePart(S, L, 3, 0, 0.5, 0.1)"); }),
              std::string(LoadResString(clustering::kStrMinEntriesTooSmall)) + "\n");
    // The transposed partitioning is a part of its own.
    s.Run("CalculateTransPart(S, L, 2, 1, 0.5, 0.1)");
    EXPECT_TRUE(s.Parts(false).IsValid());
    // The layer has two columns, and these are the members of the transposed root.
    EXPECT_EQ(s.Parts(false).GetRoot()->MemberCount(), 2);
    EXPECT_TRUE(part.IsValid());
}

TEST(PartitionScript, HandlesOnReplacedCellsAreStale) {
    PartitionSession s;
    s.Run("p = GetPartitionRoot(S, L); SplitPartition(p, 3); c = p[1]; q = p[2]");
    // The message for a handle whose cell was replaced, distinct from the one for a handle that
    // never had a cell.
    const std::string stale = std::string(LoadResString(clustering::kStrStaleCell)) + "\n";
    // A new split replaces the children.
    s.Run("SplitPartition(p, 2)");
    // Printing a stale handle raises no error and gives the same text as an unassigned one.
    EXPECT_EQ(s.Run("c"), "Partitioning group (unassigned)");
    for (const char* text :
         {"CountPartitionEntry(c)", "GetPartitionChild(c, 1)", "SplitPartition(c, 2)", "c[1]"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorOf([&] { s.Run(text); }), stale);
    }
    // So does a calculation, which replaces the root as well.
    s.Run("q = p[1]; CalculatePart(S, L, 3, 1, 0.5, 0.1)");
    // The split above had kept the root, so "p" could still be used to fetch p[1]. The calculation
    // puts a new root in its place, and now "p" is stale too.
    EXPECT_EQ(ErrorOf([&] { s.Run("CountPartitionChildren(p)"); }), stale);
    EXPECT_EQ(ErrorOf([&] { s.Run("DeletePartition(q)"); }), stale);
    // Fetching the root again gives a live handle on the calculated result.
    EXPECT_EQ(s.Run("p = GetPartitionRoot(S, L); CountPartitionChildren(p)"), "3");
}

TEST(PartitionScript, APartitioningBeingCalculatedIsLeftAlone) {
    PartitionSession s;
    s.Run("p = GetPartitionRoot(S, L); SplitPartition(p, 3)");
    Partitioning& part = s.Parts();
    // A progress link that runs the script calls while the automatic partitioning is under way.
    struct Probe : CalculationInterfaceBase {
        std::function<void()> during;
        std::atomic<bool> running{true};
        // Limits the script calls to the first status text, however many the calculation sends.
        bool done = false;
        void SetRunning(bool r) override { running = r; }
        const std::atomic<bool>* RunningFlag() const override { return &running; }
        int ShowMessage(const ArgMessageBox&) override { return 0; }
        void StatusText(std::string) override {
            if (!done) {
                // Set before the calls are made, so that a status text sent while they run does
                // not start them a second time.
                done = true;
                during();
            }
        }
        void ShowProgress(bool) override {}
        void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    } probe;
    std::vector<std::string> errors;
    probe.during = [&] {
        // The results are stored in this order and checked by position below. The first and third
        // call go through the handle "p", the second and fourth name the part by S and L.
        for (const char* text : {"CountPartitionChildren(p)", "p = GetPartitionRoot(S, L)",
                                 "DeletePartition(p)", "CalculatePart(S, L, 2, 1, 0.5, 0.1)"})
            errors.push_back(ErrorOf([&] { s.Run(text); }));
    };
    // The part is calculated directly and not by a script call, so its parameters have to be set
    // by hand and the probe can be passed in as the progress link.
    part.SetParameters(3, 1, 0.5f, 0.1f);
    // The handle is fetched again just before the calculation starts, for the calls that use it
    // while the calculation runs.
    s.Run("p = GetPartitionRoot(S, L)");
    const std::string busy =
        ArgString(LoadResString(clustering::kStrPartitioningBusy)).Arg("S").Arg("L").Text() + "\n";
    part.Calculate(ProgressLink(&probe));
    // Without a status text the calls would never have run, and there would be no results to
    // check.
    ASSERT_TRUE(probe.done);
    ASSERT_EQ(errors.size(), 4u);
    // The calls that name the part by S and L must be turned away with the busy message, for the
    // root as well as for a second calculation.
    EXPECT_EQ(errors[1], busy);
    EXPECT_EQ(errors[3], busy);
    EXPECT_TRUE(part.IsValid());
    // Three children come from the parameters set above. The refused CalculatePart asked for 2, so
    // it has had no effect on the result.
    EXPECT_EQ(s.Run("p = GetPartitionRoot(S, L); CountPartitionChildren(p)"), "3");
}
