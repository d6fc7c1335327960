// Neighbour joining: a hand-computed four-entry tree with its branch lengths, and the edge cases.
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/tests/test_progress.h"
#include "analysis/clustering/tests/tree_text.h"

TEST(NeighbourJoining, HandComputedTree) {
    // Join 1: Q numerators 2d - R (R = 14000, 12000, 9000, 19000) are smallest for (2,1) and (4,3);
    // (2,1) comes first. e = 6500, f = 5500: 1 gets 1000, 2 gets 0; new cells 3500 and 8500.
    // Join 2 (N = 3, all Q equal): (12) with 3 at 3500; (12) starts at -500 and gets +5000, 3 gets
    // -1500, which moves to its sibling: 3000 and 0. The joined cluster's cell to 4: 5250.
    // Join 3: 4 (0) and the rest (-1750) get +2625 each and then their mean, 1750; 4 comes first.
    SimilarityMatrix m =
        MatrixOf(4, {{2, 1, 1000}, {3, 1, 4000}, {3, 2, 3000}, {4, 1, 9000}, {4, 2, 8000}, {4, 3, 2000}});
    RecordingProgress progress;
    const auto tree = clustering::ClusterNeighbourJoining(m, progress.Link());
    EXPECT_EQ(TreeText(tree.get()), "(L4,((L1,L2:1000),L3:3500):5250)");
    EXPECT_EQ(BranchText(tree.get()), "0 1750 1750 3000 1000 0 0");
    EXPECT_EQ(progress.texts.front(), "Calculating NJ dendrogram");
    // After the last join (n - 1) / n of the way: 0.75^0.33.
    EXPECT_EQ(progress.texts.back(), "Calculating NJ dendrogram : 90% completed.");
}

TEST(NeighbourJoining, EdgeCases) {
    // Three entries: every pair has the same criterion, so 1 and 2 are joined first, 2 (the longer
    // branch, 5000 against 4000) as first child. The last join gives both sides (750 - 3750) / 2 =
    // -1500; the sum is negative too, so both end at 0.
    SimilarityMatrix three = MatrixOf(3, {{2, 1, 9000}, {3, 1, 1000}, {3, 2, 2000}});
    const auto tree = clustering::ClusterNeighbourJoining(three, ProgressLink());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(TreeText(tree.get()), "(L3,(L2,L1:9000):1500)");
    EXPECT_EQ(BranchText(tree.get()), "0 0 0 5000 4000");

    SimilarityMatrix two = MatrixOf(2, {{2, 1, 100}});
    EXPECT_EQ(clustering::ClusterNeighbourJoining(two, ProgressLink()), nullptr);

    RecordingProgress stop(1);
    SimilarityMatrix four =
        MatrixOf(4, {{2, 1, 1000}, {3, 1, 4000}, {3, 2, 3000}, {4, 1, 9000}, {4, 2, 8000}, {4, 3, 2000}});
    EXPECT_EQ(clustering::ClusterNeighbourJoining(four, stop.Link()), nullptr);
}
