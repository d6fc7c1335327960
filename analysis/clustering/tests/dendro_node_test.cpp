// Tree operations of dendrogram nodes: layout, leaves, copies, collapsing, hit tests, deep trees.
#include "analysis/clustering/dendrogram/dendro_node.h"

#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/tests/tree_text.h"

namespace {

// Builds small binary trees by hand and checks the positions, orders, copies and marks that
// DendroNode operations give. Leaf and Join hand ownership upward, so a test holds the root while
// raw pointers to lower nodes stay valid as long as it lives. Leaves are made with one-based
// numbers, but FindLeaf and GetLeaves use zero-based ones: Leaf(1) is found by FindLeaf(0). Layout
// has to run before positions are read, and again after a collapsed mark changes.
std::unique_ptr<DendroNode> Leaf(int index) {
    return DendroNode::MakeLeaf(index);
}

// Each branch length belongs to the child and leads up to the new parent. They are set before the
// moves, after which a and b are null.
std::unique_ptr<DendroNode> Join(std::unique_ptr<DendroNode> a, std::unique_ptr<DendroNode> b, int distance,
                                 int branchA = 0, int branchB = 0) {
    a->branchLength = branchA;
    b->branchLength = branchB;
    return DendroNode::Join(std::move(a), std::move(b), distance);
}

} // namespace

TEST(DendroNode, LayoutStacksLeavesInBandsOfHundred) {
    auto root = Join(Join(Leaf(1), Leaf(2), 1000, 30, 30), Leaf(3), 5000, 70, 100);
    root->Layout();
    const DendroNode* l1 = root->FindLeaf(0);
    const DendroNode* l2 = root->FindLeaf(1);
    const DendroNode* l3 = root->FindLeaf(2);
    EXPECT_EQ((std::vector<int>{l1->topY, l2->topY, l3->topY}), (std::vector<int>{0, 100, 200}));
    EXPECT_EQ((std::vector<int>{l1->middleY, l2->middleY, l3->middleY}), (std::vector<int>{50, 150, 250}));
    EXPECT_EQ(l3->bottomY, 300);
    EXPECT_EQ(root->first->middleY, 100);
    // A parent sits midway between its children's middles, (100 + 250) / 2 = 175, and not at the
    // centre of its own span, which would be 150.
    EXPECT_EQ(root->middleY, 175);
    EXPECT_EQ(root->topY, 0);
    EXPECT_EQ(root->bottomY, 300);
    // Depth adds the branch lengths from the root: 70 + 30 = 100.
    EXPECT_EQ(l1->depth, 100);
    EXPECT_EQ(l3->depth, 100);
    EXPECT_EQ(root->first->depth, 70);
    EXPECT_EQ(root->depthBelow, 100);
}

TEST(DendroNode, CollapsedBlocksTakeTwentyUnitsPerLeaf) {
    auto block = Join(Join(Leaf(1), Leaf(2), 100), Join(Leaf(3), Leaf(4), 200), 300);
    block->collapsed = true;
    auto root = Join(std::move(block), Leaf(5), 9000);
    root->Layout();
    // The local block is null after the move, so the node is reached through the root.
    const DendroNode* b = root->first.get();
    EXPECT_EQ(root->FindLeaf(0)->middleY, 10);
    EXPECT_EQ(root->FindLeaf(3)->topY, 60);
    EXPECT_EQ(b->first->middleY, 20);
    EXPECT_EQ(b->middleY, 40);
    EXPECT_EQ(root->FindLeaf(4)->topY, 80);
    EXPECT_EQ(root->FindLeaf(4)->middleY, 130);
    // Four leaves of 20 units end the block at 80. Leaf 5 then takes a full band from 80 to 180
    // with its middle at 130, and the root lies at (40 + 130) / 2 = 85.
    EXPECT_EQ(root->middleY, 85);

    // The root's own mark compresses nothing, and without compression marks are ignored.
    root->collapsed = true;
    root->Layout();
    EXPECT_EQ(root->FindLeaf(4)->middleY, 130);
    root->Layout(false);
    EXPECT_EQ(root->FindLeaf(3)->topY, 300);
}

TEST(DendroNode, LeavesIndicesAndOrder) {
    auto root = Join(Leaf(2), Join(Leaf(3), Leaf(1), 500), 900);
    std::vector<std::int32_t> leaves;
    root->GetLeaves(leaves);
    // Leaves come in tree order, first child before second.
    EXPECT_EQ(leaves, (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(root->FindLeaf(0), root->second->second.get());
    EXPECT_EQ(root->FindLeaf(7), nullptr);
    EXPECT_TRUE(root->FindLeaf(2)->IsInSubtree(root->second.get()));
    EXPECT_FALSE(root->FindLeaf(1)->IsInSubtree(root->second.get()));
    EXPECT_EQ(root->FindLeaf(0)->Root(), root.get());

    // Leaf k (an entry position + 1) becomes the session index + 1.
    const std::vector<std::int32_t> entries{40, 10, 30};
    // Two entries cannot map leaf 3. The call has to refuse before changing anything, even though
    // leaf 2 comes first and could be mapped.
    EXPECT_FALSE(root->MapLeafIndices(std::vector<std::int32_t>{40, 10}));
    EXPECT_EQ(TreeText(root.get()), "(L2,(L3,L1:500):900)");
    // Leaf 2 takes entries[1] = 10 and becomes 11, leaf 3 becomes 31 and leaf 1 becomes 41.
    EXPECT_TRUE(root->MapLeafIndices(entries));
    EXPECT_EQ(TreeText(root.get()), "(L11,(L31,L41:500):900)");

    // A smaller distance moves to the first place; leaves have distance 0.
    root->OrderChildren();
    EXPECT_EQ(TreeText(root.get()), "(L11,(L31,L41:500):900)");
    auto other = Join(Join(Leaf(1), Leaf(2), 700), Join(Leaf(3), Leaf(4), 300), 900);
    // 300 is below 700, so the second pair moves to the front; inside the pairs the leaves tie at
    // 0 and keep their places.
    other->OrderChildren();
    EXPECT_EQ(TreeText(other.get()), "((L3,L4:300),(L1,L2:700):900)");
}

TEST(DendroNode, CopiesAreDeepAndLinked) {
    auto root = Join(Join(Leaf(1), Leaf(2), 100, 5, 6), Leaf(3), 900, 7, 8);
    root->first->collapsed = true;
    root->first->bootstrap = 77;
    root->first->comparable = 12;
    auto copy = root->DeepCopy();
    EXPECT_EQ(TreeText(copy.get()), TreeText(root.get()));
    EXPECT_EQ(BranchText(copy.get()), BranchText(root.get()));
    EXPECT_TRUE(copy->first->collapsed);
    EXPECT_EQ(copy->first->bootstrap, 77);
    // Unlike the mark and the bootstrap value, comparable is not carried into the copy.
    EXPECT_EQ(copy->first->comparable, 0);
    // Parent links must point inside the copy, or a walk upward would end in the original tree.
    EXPECT_EQ(copy->first->first->parent, copy->first.get());
    EXPECT_EQ(copy->first->parent, copy.get());
    // Changing the original afterwards shows that the two trees share no leaf.
    root->first->first->leafIndex = 9;
    EXPECT_EQ(copy->FindLeaf(0)->leafIndex, 1);
}

TEST(DendroNode, CollapseBelowAThreshold) {
    // ((1,2:0),(3,(4,5:1000):2000):3000), root 20000.
    auto make = [] {
        // Similarity is 1 - distance / 16000, so the root at 20000 is below 0 and stays open even
        // at 0 %.
        return Join(Join(Leaf(1), Leaf(2), 0), Join(Leaf(3), Join(Leaf(4), Leaf(5), 1000), 2000), 20000);
    };
    struct Case {
        const char* name;
        double percent;
        unsigned minimum;
        // Leaf counts of the collapsed nodes in the order they are collected; an empty list means
        // none.
        std::vector<int> collapsedLeafCounts;
    } cases[] = {
        {"100 % keeps identical entries only", 100, 1, {2}},
        {"0 % takes every topmost node with similarity >= 0", 0, 1, {2, 3}},
        {"too few leaves block the subtree", 0, 3, {3}},
        {"a block of 2 under a larger one that is too small", 90, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so that marks from the last one cannot carry over.
        auto root = make();
        root->CollapseBelow(DendrogramCore::ClipThreshold(c.percent), c.minimum);
        std::vector<DendroNode*> blocks;
        root->CollectCollapsed(blocks);
        std::vector<int> counts;
        for (auto* b : blocks)
            counts.push_back(b->leafCount);
        EXPECT_EQ(counts, c.collapsedLeafCounts);
    }
    auto root = make();
    // 16000 is the threshold for 0 %, which marks two blocks, so UncollapseAll has something to
    // clear.
    root->CollapseBelow(16000, 1);
    root->UncollapseAll();
    std::vector<DendroNode*> none;
    root->CollectCollapsed(none);
    EXPECT_TRUE(none.empty());
}

TEST(DendroNode, ClipPercentagesTurnIntoDistanceUnits) {
    struct Case {
        double percent;
        int threshold;
    } cases[] = {{80, 3200}, {90, 1600}, {100, 0}, {0, 16000}, {95, 800}, {85.5, 2320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        // The threshold is (100 - percent) * 160: 85.5 gives 14.5 * 160 = 2320. A lower percentage
        // allows larger distances.
        EXPECT_EQ(DendrogramCore::ClipThreshold(c.percent), c.threshold);
    }
}

TEST(DendroNode, HitTestFindsNodesBranchesAndBlocks) {
    auto root = Join(Join(Leaf(1), Leaf(2), 100, 10, 10), Leaf(3), 900, 40, 50);
    root->Layout();
    // x grows with depth: root at 0, inner node at 40, leaves at 50.
    root->x = 0;
    root->first->x = 40;
    root->first->first->x = 50;
    root->first->second->x = 50;
    root->second->x = 50;
    // Passed in and updated by HitTest, so it is set back to a large value before each new search.
    int best = 1000;
    auto hit = root->HitTest(51, 52, 1.0, 200, best);
    EXPECT_EQ(hit.node, root->FindLeaf(0));
    // The point (51, 52) is 1 across and 2 down from the leaf at (50, 50), and the two offsets are
    // added.
    EXPECT_EQ(best, 3);
    // On the edge above the inner node (root x 0 .. node x 40), a quarter from the node.
    best = 1000;
    hit = root->HitTest(30, 100, 1.0, 200, best);
    EXPECT_EQ(hit.node, root->first.get());
    // Measured back from the lower node: 40 - 30 = 10.
    EXPECT_EQ(hit.branchPosition, 10);
    // Inside the triangle of a collapsed block (apex at the node, base at x 200).
    root->first->collapsed = true;
    // The collapsed pair now takes 40 units of height, which puts its middle at y 20, the height
    // of the point tested below.
    root->Layout();
    best = 1000;
    hit = root->HitTest(150, 20, 1.0, 200, best);
    EXPECT_EQ(hit.node, root->first.get());
    EXPECT_EQ(best, 0);
}

TEST(DendroNode, DeepChainsNeedNoDeepStack) {
    // A single-linkage chain of 100,000 leaves: every walk is iterative.
    auto root = Leaf(1);
    // Each round makes the old tree the first child of a new root, so leaf 1 ends up 99,999 levels
    // deep.
    for (int i = 2; i <= 100000; ++i)
        root = Join(std::move(root), Leaf(i), i);
    root->Layout();
    auto copy = root->DeepCopy();
    std::vector<std::int32_t> leaves;
    copy->GetLeaves(leaves);
    EXPECT_EQ(leaves.size(), 100000u);
    // 100,000 leaves and 99,999 joins.
    EXPECT_EQ(copy->CountNodes(), 199999);
    EXPECT_EQ(root->FindLeaf(0)->bottomY, 100);
    // Destruction is part of the test: plain nested unique_ptr members would recurse once per
    // level.
    root.reset();
    copy.reset();
}
