// NODE values through the dendrogram functions: walks, parents and common nodes, the printed form,
// selected nodes, row nodes, ordering vectors, collapsing and handles on trees that were rebuilt.
//
// The tree of data D with UPGMA and coefficient 4 is ((L1,L2:8000),(L3,L4:10666):12066): the inner
// nodes have similarities 100 - 8000 x 0.00625 = 50, 33.3 and 24.6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/tree_text.h"
#include "foundation/arg_string.h"
#include "script/core/ref_table.h"

using namespace testing_support;

namespace {

// Runs script text through a clustering session and checks both the printed result and the tree
// nodes behind it. NodeSession calculates the row tree and declares the node variables; Run
// executes a text and gives its last value as a string, and ErrorOf catches the message of a
// failing call. Variables live as long as the session, so the steps of a test build on each other
// and their order matters. A handle belongs to the tree it was taken from: after a new calculation
// or a reroot it has to be fetched again.
const float kNaN = NAN;

// Four rows of five columns, with one missing cell in the last row. Script calls count rows from 0
// while leaves count from 1, so row 0 is leaf L1 and row 3 is leaf L4.
std::vector<std::vector<float>> DataD() {
    return {{-2, -1, 0, 1, 2}, {-1, 1, 2, 3, 4}, {3, 2, 1, -1, -2}, {1, -1, kNaN, 2, 0}};
}

// Data D clustered with UPGMA and coefficient 4, with NODE variables r, e, n, m and c.
struct NodeSession : ClusteringSession {
    // An empty subset stands for all rows: the default session gives a tree with the leaves L1 to
    // L4. A list such as {3, 0, 2} restricts the tree to those session rows.
    explicit NodeSession(std::vector<std::uint32_t> subsetRows = {})
        : ClusteringSession(DataD(), subsetRows) {
        // The variables start unassigned and stay so until a call fills them; the error tests rely
        // on this for "n".
        for (const char* name : {"r", "e", "n", "m", "c"})
            variables.DeclareVariable(script::GetType<ClusterNode>(), name);
        Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_4)");
    }
    // Gives the variable's own value, not a copy, so each use sees what the latest script call
    // stored. The name must be one of the five declared above, since neither the lookup nor the
    // cast is checked.
    ClusterNode& Node(const char* name) {
        return *static_cast<ClusterNode*>(variables.FindVariable(name)->Value());
    }
    // Dendro() without an argument is the row part and Dendro(false) the column part. The root is
    // read anew on each call because a calculation replaces it.
    DendroNode* Root() { return Dendro().Root(); }
};

} // namespace

TEST(NodeScript, EnumerationVisitsEveryNodeBelowTheRootInPreorder) {
    NodeSession s;
    ASSERT_EQ(TreeText(s.Root()), "((L1,L2:8000),(L3,L4:10666):12066)");
    EXPECT_EQ(s.Run("CluGetRoot(S, L, r)"), "true");
    // The pointers are compared: a handle refers to the tree's own node.
    EXPECT_EQ(s.Node("r").node, s.Root());
    // "e" is placed on the root as the start of the walk. The root itself is not reported, so the
    // seven nodes of the tree give six steps.
    s.Run("CluEnumStart(r, e)");
    std::vector<std::string> seen;
    while (s.Run("CluEnumNext(e)") == "true")
        seen.push_back(TreeText(s.Node("e").node));
    EXPECT_EQ(seen, (std::vector<std::string>{"(L1,L2:8000)", "L1", "L2", "(L3,L4:10666)", "L3", "L4"}));
    // The walker ends on its enumeration root, and a further step stays there.
    EXPECT_EQ(s.Node("e").node, s.Root());
    // The finished walker is back where CluEnumStart had put it, so this step begins a second
    // round with the first child. A loop therefore has to stop at the first "false".
    EXPECT_EQ(s.Run("CluEnumNext(e)"), "true");
    EXPECT_EQ(TreeText(s.Node("e").node), "(L1,L2:8000)");
}

TEST(NodeScript, SkipLeavesOutTheSubtreeOfTheCurrentNode) {
    NodeSession s;
    s.Run("CluGetRoot(S, L, r); CluEnumStart(r, e)");
    EXPECT_EQ(s.Run("CluEnumNext(e)"), "true");
    // The skip takes effect at the next step: that step passes over L1 and L2 and goes straight to
    // the sibling subtree.
    s.Run("CluEnumSkip(e)");
    EXPECT_EQ(s.Run("CluEnumNext(e)"), "true");
    EXPECT_EQ(TreeText(s.Node("e").node), "(L3,L4:10666)");
    // Only the next step skips.
    EXPECT_EQ(s.Run("CluEnumNext(e)"), "true");
    EXPECT_EQ(TreeText(s.Node("e").node), "L3");
    // A skip on the last subtree ends the walk.
    s.Run("CluEnumStart(r, e); CluEnumNext(e); CluEnumSkip(e)");
    // This step uses up the first skip and brings "e" to (L3,L4:10666), the last child of the
    // root. Once its leaves are skipped too, nothing is left to visit.
    s.Run("CluEnumNext(e)");
    s.Run("CluEnumSkip(e)");
    EXPECT_EQ(s.Run("CluEnumNext(e)"), "false");
    // A copy carries the enumeration; a walk started on a leaf ends at once.
    s.Run("CluEnumStart(r, e); CluEnumNext(e); CluCopyNode(e, m)");
    EXPECT_EQ(s.Run("CluEnumNext(m)"), "true");
    EXPECT_EQ(TreeText(s.Node("m").node), "L1");
    // The copy has moved on to L1 while "e" has stayed: each value keeps its own position.
    EXPECT_EQ(TreeText(s.Node("e").node), "(L1,L2:8000)");
    // "m" stands on the leaf L1, which becomes the enumeration root of "n". It has nothing below
    // it, so "n" remains there.
    s.Run("CluEnumStart(m, n)");
    EXPECT_EQ(s.Run("CluEnumNext(n)"), "false");
    EXPECT_EQ(TreeText(s.Node("n").node), "L1");
}

TEST(NodeScript, ParentsCommonNodesAndEquality) {
    NodeSession s;
    s.Run("CluGetRoot(S, L, r)");
    // A missing parent is an ordinary answer, reported as "false" and not as an error.
    EXPECT_EQ(s.Run("CluNodeGetParent(r, n)"), "false");
    EXPECT_EQ(s.Run("CluNodeIsValid(n)"), "false");
    EXPECT_EQ(s.Run("n"), "Node (unassigned)");
    // Rows 0 and 1 (L1, L2) and row 2 (L3).
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, 0, n)"), "true");
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, 1, m)"), "true");
    EXPECT_EQ(s.Run("CluGetCommonNode(n, m, c)"), "true");
    EXPECT_EQ(TreeText(s.Node("c").node), "(L1,L2:8000)");
    // Run returns the value of the last statement, so this "true" comes from CluGetCommonNode. L1
    // and L3 lie in different halves of the tree and meet only at the root.
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, 2, m); CluGetCommonNode(n, m, c)"), "true");
    EXPECT_EQ(s.Node("c").node, s.Root());
    // A node is its own ancestor.
    EXPECT_EQ(s.Run("CluNodeGetParent(n, m); CluGetCommonNode(n, m, c)"), "true");
    EXPECT_EQ(TreeText(s.Node("c").node), "(L1,L2:8000)");
    // The order of the two nodes makes no difference when one is the ancestor of the other.
    EXPECT_EQ(s.Run("CluGetCommonNode(m, n, c)"), "true");
    EXPECT_EQ(TreeText(s.Node("c").node), "(L1,L2:8000)");
    // "c" was found as a common node and "m" as a parent, yet both refer to the same tree node,
    // and that makes them equal.
    EXPECT_EQ(s.Run("CluNodeIsEqual(c, m)"), "true");
    EXPECT_EQ(s.Run("CluNodeIsEqual(c, n)"), "false");
    // Nodes of the row and the column tree share no ancestor.
    s.Run("CalculateColDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0); CluGetColRoot(S, L, m)");
    // "n" still refers to the row tree. Calculating the column tree has not made it stale,
    // otherwise this call would raise an error instead of giving "false".
    EXPECT_EQ(s.Run("CluGetCommonNode(n, m, c)"), "false");
    // "c" held (L1,L2:8000) before the failed search, so the failure has unassigned it.
    EXPECT_EQ(s.Run("CluNodeIsValid(c)"), "false");
}

TEST(NodeScript, InformationAndPrintedForm) {
    NodeSession s;
    s.Run("CluGetRoot(S, L, r); CluEnumStart(r, e); CluEnumNext(e)");
    // An inner node prints idx=0 and a leaf its number from 1. The distance 16000 stands for 0 %,
    // so 8000 gives 100 - 50 = 50, and a leaf, at distance 0, gives 100.
    EXPECT_EQ(s.Run("e"), "Node simil=50 idx=0 subct=2");
    s.Run("CluEnumNext(e)");
    EXPECT_EQ(s.Run("e"), "Node simil=100 idx=1 subct=1");
    // CluNodeInfo writes its results into variables, which must be declared with fitting types
    // before the script text names them.
    s.variables.DeclareVariable(script::GetType<float>(), "sim");
    s.variables.DeclareVariable(script::GetType<float>(), "sig");
    s.variables.DeclareVariable(script::GetType<int>(), "idx");
    s.variables.DeclareVariable(script::GetType<int>(), "cnt");
    s.variables.DeclareVariable(script::GetType<bool>(), "col");
    // Both marks are set directly on the tree, so the test needs neither a bootstrap nor a
    // collapse call. CluNodeInfo must read them from the live node.
    s.Root()->second->bootstrap = 70;
    s.Root()->second->collapsed = true;
    // The skip passes over L1 and L2, so the second step lands on (L3,L4:10666), the node marked
    // above.
    s.Run("CluEnumStart(r, e); CluEnumNext(e); CluEnumSkip(e); CluEnumNext(e)");
    s.Run("CluNodeInfo(e, sim, sig, idx, cnt, col)");
    // The expected value is 100 - 66.6625 = 33.3375. It is compared as a number with a tolerance
    // because the printed text may be rounded.
    EXPECT_NEAR(std::stof(s.Run("sim")), 100 - 10666 * 0.00625, 1e-3);
    EXPECT_EQ(s.Run("sig"), "70");
    EXPECT_EQ(s.Run("idx"), "0");
    EXPECT_EQ(s.Run("cnt"), "2");
    EXPECT_EQ(s.Run("col"), "true");
    s.Run("CluGetRowNode(S, L, 3, n); CluNodeInfo(n, sim, sig, idx, cnt, col)");
    EXPECT_EQ(s.Run("sim"), "100");
    EXPECT_EQ(s.Run("idx"), "4");
    EXPECT_EQ(s.Run("cnt"), "1");
}

TEST(NodeScript, ErrorsOfUnassignedAndUnstartedValues) {
    NodeSession s;
    // The cases run in order in one session. "r" is assigned from the fourth case on, but no case
    // fills "n", so it is unassigned in each of them.
    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        {"CluEnumStart(n, e)", "Invalid root node\n"},
        {"CluEnumNext(n)", "Invalid root node\n"},
        {"CluEnumSkip(n)", "Invalid root node\n"},
        {"CluGetRoot(S, L, r); CluEnumNext(r)", "This node is not being enumerated\n"},
        {"CluGetRoot(S, L, r); CluEnumSkip(r)", "This node is not being enumerated\n"},
        {"CluGetRoot(S, L, r); CluGetCommonNode(r, n, c)", "Invalid node(s)\n"},
        {"CluGetCommonNode(n, n, c)", "Invalid node(s)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf([&] { s.Run(c.text); }), c.message);
    }
    // The call needs variables of the right types to get as far as checking the node. One variable
    // can stand for two results here because only the error is looked at.
    s.variables.DeclareVariable(script::GetType<float>(), "f");
    s.variables.DeclareVariable(script::GetType<int>(), "i");
    s.variables.DeclareVariable(script::GetType<bool>(), "b");
    EXPECT_EQ(ErrorOf([&] { s.Run("CluNodeInfo(n, f, f, i, i, b)"); }), "Invalid node\n");
    // Two unassigned values are equal.
    EXPECT_EQ(s.Run("CluNodeIsEqual(n, m)"), "true");
}

TEST(NodeScript, RowNodesCountSessionRowsFromZero) {
    // The subset holds rows 3, 0 and 2; row 1 has no leaf.
    NodeSession s({3, 0, 2});
    // A row outside the subset gives "false", and so do the numbers -1 and 4 below, which lie
    // outside the four session rows. None of them raises an error.
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, 1, n)"), "false");
    EXPECT_EQ(s.Run("CluNodeIsValid(n)"), "false");
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, 3, n)"), "true");
    // Leaves keep the number of their session row: row 3 is leaf 4, although it comes first in the
    // subset and the tree has just three leaves.
    EXPECT_EQ(s.Node("n").node->leafIndex, 4);
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, -1, n)"), "false");
    EXPECT_EQ(s.Run("CluGetRowNode(S, L, 4, n)"), "false");
}

TEST(NodeScript, SelectedNodeLiesInThePartsOwnTree) {
    NodeSession s;
    // After a calculation no node is selected. Asking for the selection is still allowed and
    // leaves "n" unassigned.
    s.Run("CluGetCurrent(S, L, n)");
    EXPECT_FALSE(s.Node("n").IsAssigned());
    s.Run("CluGetRowNode(S, L, 2, n); CluNodeGetParent(n, m); CluSetCurrent(S, L, m)");
    EXPECT_EQ(TreeText(s.Dendro().Selected()), "(L3,L4:10666)");
    s.Run("CluGetCurrent(S, L, c)");
    EXPECT_EQ(s.Node("c").node, s.Dendro().Selected());
    // A node of the column tree is refused as the row tree's selection.
    s.Run("CalculateColDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0); CluGetColRoot(S, L, r)");
    EXPECT_EQ(ErrorOf([&] { s.Run("CluSetCurrent(S, L, r)"); }),
              std::string(LoadResString(clustering::kStrForeignNode)) + "\n");
    // The refused call has left the earlier selection in place.
    EXPECT_EQ(TreeText(s.Dendro().Selected()), "(L3,L4:10666)");
    s.Run("CluColSetCurrent(S, L, r)");
    EXPECT_EQ(s.Dendro(false).Selected(), s.Dendro(false).Root());
}

TEST(NodeScript, HandlesOnARebuiltTreeAreStale) {
    NodeSession s;
    s.Run("CluGetRoot(S, L, r); CluGetRowNode(S, L, 0, n); CluEnumStart(r, e); CluEnumNext(e)");
    // The new calculation replaces the row tree, so "r", "n" and "e" now refer to nodes of a tree
    // that is gone.
    s.Run("CalculateDendro(S, L, clustAlgoFunc_2, clustMetricFunc_2)");
    const std::string stale = std::string(LoadResString(clustering::kStrStaleNode)) + "\n";
    EXPECT_TRUE(s.Node("n").IsStale());
    // The validity test and the printed form answer for a stale handle as they do for an
    // unassigned one. The calls in the list below raise an error instead.
    EXPECT_EQ(s.Run("CluNodeIsValid(n)"), "false");
    EXPECT_EQ(s.Run("n"), "Node (unassigned)");
    // Each text uses at least one stale handle as input, whether for walking, climbing, selecting
    // or comparing.
    for (const char* text : {"CluEnumNext(e)", "CluNodeGetParent(n, m)", "CluSetCurrent(S, L, n)",
                             "CluEnumStart(r, c)", "CluGetCommonNode(n, n, c)", "CluNodeIsEqual(n, r)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorOf([&] { s.Run(text); }), stale);
    }
    // A new root is a live handle again.
    EXPECT_EQ(s.Run("CluGetRoot(S, L, r); CluNodeIsValid(r)"), "true");
}

TEST(NodeScript, RootOfAnUncalculatedDendrogram) {
    ClusteringSession s(DataD());
    s.variables.DeclareVariable(script::GetType<ClusterNode>(), "r");
    s.variables.DeclareVariable(script::GetType<ClusterNode>(), "n");
    // CluGetRoot reports a tree that was not calculated as "false", whereas CluGetCurrent and
    // CluGetRowNode raise an error further down.
    EXPECT_EQ(s.Run("CluGetRoot(S, L, r)"), "false");
    s.Run("CalculateColDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0); CluGetColRoot(S, L, r)");
    // "r" is given the column root first, so that the check below can tell whether a failed
    // CluGetRoot touches its target. It does not, unlike a failed CluGetCommonNode.
    EXPECT_EQ(s.Run("CluGetRoot(S, L, r)"), "false");
    // "r" keeps the column root.
    EXPECT_EQ(s.Run("CluNodeIsValid(r)"), "true");
    // The text is compared character by character, including its wording and the closing line
    // breaks. %1 stands for the name of the called function.
    const std::string needed = "Information about Dendrogram for L and S in needed for function %1 not yet "
                               "calculated.\n \n";
    for (const char* f : {"CluGetCurrent", "CluGetRowNode"}) {
        SCOPED_TRACE(f);
        // CluGetRowNode takes a row number before the target variable, which CluGetCurrent does
        // not.
        const std::string call =
            std::string(f) + (std::string(f) == "CluGetRowNode" ? "(S, L, 0, n)" : "(S, L, n)");
        std::string expected = needed;
        expected.replace(expected.find("%1"), 2, f);
        EXPECT_EQ(ErrorOf([&] { s.Run(call); }), expected);
    }
    // Collapsing an uncalculated dendrogram does nothing.
    EXPECT_EQ(ErrorOf([&] { s.Run("RowDendrogramCollapse(S, L, 90, 10, 1 == 0)"); }), "");
    EXPECT_FALSE(s.Dendro().HasTree());
}

TEST(NodeScript, OrderingVectorHoldsEachRowsRank) {
    NodeSession s({3, 0, 2});
    // EndPoints lists the session row at each position of the drawn tree. The script vector is its
    // inverse: if row 2 comes first, entry 2 holds 0.
    const std::vector<std::int32_t> order = s.Dendro().EndPoints();
    ASSERT_EQ(order.size(), 3u);
    s.variables.DeclareVariable(script::GetType<RefTable>(), "v");
    s.Run("v = RowDendrogramToVec(S, L)");
    const RefTable& v = *static_cast<RefTable*>(s.variables.FindVariable("v")->Value());
    // The vector has one entry for each of the four session rows, although the tree has three
    // leaves.
    ASSERT_EQ(v.Count(), 4u);
    for (std::size_t p = 0; p < order.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(v.At(order[p]).IsPresent());
        EXPECT_EQ(v.At(order[p]).value, static_cast<float>(p));
    }
    // Row 1 is not in the tree. Its entry must be absent and not 0, because 0 is the rank of the
    // first leaf.
    EXPECT_FALSE(v.At(1).IsPresent());
}

TEST(NodeScript, CollapseByTheSimilarityThreshold) {
    NodeSession s;
    // Gives one digit each for the root, (L1,L2) and (L3,L4), where 1 means collapsed: "010" is
    // the first pair alone.
    auto flags = [&] {
        return std::to_string(s.Root()->collapsed) + std::to_string(s.Root()->first->collapsed) +
               std::to_string(s.Root()->second->collapsed);
    };
    // 40 % is the distance 9600: only (L1,L2) at 8000 lies below it.
    s.Run("RowDendrogramCollapse(S, L, 40, 2, 1 == 0)");
    EXPECT_EQ(flags(), "010");
    // 30 % (11200) reaches (L3,L4); without clearing, (L1,L2) stays collapsed.
    s.Run("RowDendrogramCollapse(S, L, 30, 2, 1 == 0)");
    EXPECT_EQ(flags(), "011");
    // Three leaves at least: no node of two collapses, and clearing first removes the old marks.
    s.Run("RowDendrogramCollapse(S, L, 30, 3, 1 == 1)");
    EXPECT_EQ(flags(), "000");
    // 20 % is the distance 12800, which takes in the root at 12066. With its four leaves it meets
    // the minimum of three, while the pairs do not.
    s.Run("RowDendrogramCollapse(S, L, 20, 3, 1 == 1)");
    EXPECT_EQ(flags(), "100");
    // Collapsing just marks nodes; the calculated tree remains valid.
    EXPECT_TRUE(s.Dendro().IsValid());
}

TEST(NodeScript, ARerootedTreeIsANewTree) {
    NodeSession s;
    s.Run("CalculateDendro(S, L, clustAlgoFunc_4, clustMetricFunc_0)");
    Dendrogram& d = s.Dendro();
    ASSERT_EQ(TreeText(d.Root()), "(L4,(L3,(L2,L1:217):31650):17036)");
    s.Run("CluGetRowNode(S, L, 0, n); CluNodeGetParent(n, m)");
    // The edge above (L2,L1) takes the new root, 100 units from the pair.
    DendroNode* pair = s.Node("m").node;
    // The length is read before the reroot, which splits this edge in two. The new root can sit
    // 100 units from the pair only if the edge is longer than that.
    const std::int32_t length = pair->branchLength;
    ASSERT_GT(length, 100);
    d.Reroot(pair, 100);
    // "n" is stale although leaf L1 lives on in the rerooted tree: handles expire with the tree as
    // a whole, not node by node.
    EXPECT_TRUE(s.Node("n").IsStale());
    EXPECT_TRUE(s.Node("m").IsStale());
    EXPECT_EQ(s.Run("CluNodeIsValid(m)"), "false");
    s.Run("CluGetRoot(S, L, r); CluEnumStart(r, e)");
    // The order of the leaves depends on the new shape, so they are sorted; what counts is that
    // none is lost or doubled.
    std::vector<int> leaves;
    while (s.Run("CluEnumNext(e)") == "true")
        if (s.Node("e").node->IsLeaf()) leaves.push_back(s.Node("e").node->leafIndex);
    std::sort(leaves.begin(), leaves.end());
    EXPECT_EQ(leaves, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(TreeText(s.Node("r").node->second.get()), "(L2,L1:217)");
    EXPECT_EQ(s.Node("r").node->second->branchLength, 100);
    // The two sides of the new root add up to the old edge: 100 towards the pair and the remainder
    // towards the other leaves.
    EXPECT_EQ(s.Node("r").node->first->branchLength, length - 100);
    // The new root counts its leaves.
    EXPECT_EQ(s.Node("r").node->leafCount, 4);
}

TEST(NodeScript, ColumnFunctionsWorkOnTheColumnTree) {
    ClusteringSession s(DataD());
    s.variables.DeclareVariable(script::GetType<ClusterNode>(), "n");
    s.variables.DeclareVariable(script::GetType<RefTable>(), "v");
    s.Run("CalculateColDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    // The reference stays good through the calls below, since they work on this same part and
    // replace at most what it holds.
    Dendrogram& d = s.Dendro(false);
    ASSERT_TRUE(d.IsValid());
    s.Run("v = ColDendrogramToVec(S, L)");
    const RefTable& v = *static_cast<RefTable*>(s.variables.FindVariable("v")->Value());
    ASSERT_EQ(v.Count(), 5u);
    for (std::size_t p = 0; p < 5; ++p)
        EXPECT_EQ(v.At(d.EndPoints()[p]).value, static_cast<float>(p));
    EXPECT_EQ(s.Run("CluGetColNode(S, L, 4, n)"), "true");
    // Column 4 is leaf 5, the same shift by one as for rows.
    EXPECT_EQ(static_cast<ClusterNode*>(s.variables.FindVariable("n")->Value())->node->leafIndex, 5);
    s.Run("ColDendrogramBootstrap(S, L, 3)");
    EXPECT_EQ(d.Root()->bootstrap, -1);
    // A threshold of 0 % is the distance 16000, high enough to take in the root.
    s.Run("ColDendrogramCollapse(S, L, 0, 2, 1 == 1)");
    EXPECT_TRUE(d.Root()->collapsed);
    s.Run("CluColSetCurrent(S, L, n); CluColGetCurrent(S, L, n)");
    EXPECT_EQ(d.Selected()->leafIndex, 5);
    s.Run("ColDendrogramEuclid(S, L, 2)");
    EXPECT_EQ(d.Linkage(), 5);
    // The similarity table has to be set up before a value is stored. The value is symmetric,
    // stored for (1, 2) and read at (2, 1), and goes in as the fraction 0.75 but comes out as 75
    // percent.
    s.Run("CluInitColSimil(S, L); CluSetColSimil(S, L, 1, 2, 0.75)");
    EXPECT_EQ(s.Run("CluGetColSimil(S, L, 2, 1)"), "75");
    EXPECT_EQ(ErrorOf([&] { s.Run("CluSetColSimil(S, L, 1, 6, 0.5)"); }),
              "Row or columns out of range in while settings correlation.\nDid you forget to call "
              "CluInitColSimil/CluInitSimil?\n");
    // The row tree is untouched by all of it.
    EXPECT_FALSE(s.Dendro(true).HasTree());
}
