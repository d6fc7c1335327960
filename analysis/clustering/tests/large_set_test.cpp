// Large-set clustering: profiles, chains of best partners and the k-d tree search, which must find
// the same partners as the full scan.
#include <gtest/gtest.h>

#include <random>

#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/spatial_cell.h"
#include "analysis/clustering/tests/test_progress.h"
#include "analysis/clustering/tests/tree_text.h"

namespace {

TempDataMatrix Profiles(std::vector<std::vector<std::int32_t>> rows, double scale = 0.00005) {
    TempDataMatrix t;
    t.Resize(static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows[0].size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::copy(rows[i].begin(), rows[i].end(), t.Row(static_cast<std::int32_t>(i)));
        t.Scale(static_cast<std::int32_t>(i)) = scale;
    }
    return t;
}

// Random values coded as for Pearson correlation, the coding these linkages are made for: every
// profile is a z-score vector, so similarities lie in [-1, 1] and the search radius holds.
TempDataMatrix RandomProfiles(std::int32_t n, std::int32_t m, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<Measurement> cells(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
    for (auto& c : cells)
        c = Measurement(value(rng), 0.0f);
    std::vector<std::int32_t> entries(static_cast<std::size_t>(n)), dims(static_cast<std::size_t>(m));
    for (std::int32_t i = 0; i < n; ++i)
        entries[static_cast<std::size_t>(i)] = i;
    for (std::int32_t k = 0; k < m; ++k)
        dims[static_cast<std::size_t>(k)] = k;
    TempDataMatrix t;
    clustering::CodeDataMatrix(t, {cells, n, m}, entries, dims, true, clustering::kPearson);
    return t;
}

} // namespace

TEST(LargeSet, TwoEntriesJoinAtTheirSimilarity) {
    // Profiles (1, 0, -1) and (1, -1, 0): s = sum / m = 1/3, distance trunc(2/3 * 16000).
    const TempDataMatrix t = Profiles({{20000, 0, -20000}, {20000, -20000, 0}});
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree);
        const auto root = clustering::ClusterLargeSet(t, tree, false, ProgressLink());
        EXPECT_EQ(TreeText(root.get()), "(L2,L1:10666)");
        EXPECT_EQ(BranchText(root.get()), "0 10666 10666");
    }
}

TEST(LargeSet, ChainsFollowBestPartnersToAMutualPair) {
    // From position 0 (entry 1) the best partner is entry 2, whose best is entry 3, whose best is
    // entry 2 again: the mutual pair (2, 3) merges first, the later element as first child.
    const TempDataMatrix t =
        Profiles({{20000, 0, 0, 0}, {20000, 20000, 0, 0}, {10000, 20000, 0, 0}, {0, 0, 20000, -20000}});
    const auto root = clustering::ClusterLargeSet(t, false, false, ProgressLink());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->leafCount, 4);
    const DendroNode* pair = root->FindLeaf(1)->parent;
    EXPECT_EQ(TreeText(pair), "(L3,L2:" + std::to_string(pair->distance) + ")");
}

TEST(LargeSet, OppositeProfilesMergeIntoAZeroProfile) {
    clustering::ProfileTable profiles(Profiles({{20000, -20000}, {-20000, 20000}, {20000, 20000}}));
    EXPECT_DOUBLE_EQ(profiles.Similarity(0, 1), -1.0);
    profiles.Merge(0, 1, 1, 1);
    EXPECT_EQ(profiles.Value(0, 0), 0.0);
    EXPECT_EQ(profiles.Value(0, 1), 0.0);
    EXPECT_EQ(profiles.Similarity(0, 2), 0.0);
    // A size-weighted mean is re-quantised to 20000 steps of its largest magnitude.
    profiles.Merge(2, 1, 3, 1);
    EXPECT_DOUBLE_EQ(profiles.Value(2, 1), 1.0);
    EXPECT_NEAR(profiles.Value(2, 0), 0.5, 1e-4);
}

TEST(LargeSet, IdenticalProfilesShareOneLeafCell) {
    // 200 > 40 x m profiles would be split, unless they are all the same.
    std::vector<std::vector<std::int32_t>> same(200, {5000, -300});
    const TempDataMatrix t = Profiles(same);
    clustering::ProfileTable profiles(t);
    clustering::SpatialRecords records{std::vector<clustering::SpatialCell*>(200),
                                       std::vector<std::int32_t>(200)};
    clustering::SpatialCell root(profiles, records, nullptr);
    std::vector<std::int32_t> slots(200);
    for (std::int32_t i = 0; i < 200; ++i)
        slots[static_cast<std::size_t>(i)] = i;
    root.Build(std::vector<double>{-1, -1}, std::vector<double>{1, 1}, slots);
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_EQ(root.BucketSize(), 200u);

    const TempDataMatrix spread = RandomProfiles(200, 2, 3);
    clustering::ProfileTable other(spread);
    clustering::SpatialCell split(other, records, nullptr);
    split.Build(std::vector<double>{-2, -2}, std::vector<double>{2, 2}, slots);
    EXPECT_FALSE(split.IsLeaf());
}

TEST(LargeSet, TreeSearchFindsTheSamePartnersAsTheFullScan) {
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        // 400 profiles in 3 dimensions: buckets of fewer than 120, so the search crosses cells.
        const TempDataMatrix t = RandomProfiles(400, 3, seed);
        const auto scan = clustering::ClusterLargeSet(t, false, false, ProgressLink());
        const auto tree = clustering::ClusterLargeSet(t, true, false, ProgressLink());
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(scan->leafCount, 400);
        EXPECT_EQ(TreeText(scan.get()), TreeText(tree.get()));
    }
}

TEST(LargeSet, CancelLeavesNoTree) {
    const TempDataMatrix t = RandomProfiles(50, 3, 9);
    for (bool tree : {false, true}) {
        RecordingProgress stop(2);
        EXPECT_EQ(clustering::ClusterLargeSet(t, tree, false, stop.Link()), nullptr);
    }
}

TEST(LargeSet, TreeDoesNotDependOnTheThreadCount) {
    // Long enough for the partner scans to be split between threads.
    const TempDataMatrix t = RandomProfiles(2300, 6, 31);
    const auto one = clustering::ClusterLargeSet(t, false, false, ProgressLink(), 1);
    const auto four = clustering::ClusterLargeSet(t, false, false, ProgressLink(), 4);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->leafCount, 2300);
    EXPECT_EQ(TreeText(one.get()), TreeText(four.get()));
}
