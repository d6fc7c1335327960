// Block profiles of collapsed dendrogram parts and group similarity profiles.
#include "analysis/clustering/dendrogram/block_statistics.h"

#include <gtest/gtest.h>

#include "analysis/clustering/table_pairing.h"

namespace {

// Four rows over three columns; row 3 has nothing in column 2.
TablePairing Table() {
    const std::vector<Measurement> cells{{1, 0}, {2, 0}, {5, 0}, {3, 0}, {2, 0}, {7, 0},
                                         {9, 0}, {9, 0}, {0, 0}, {1, 0}, {2, 0}, {0, -1}};
    return TablePairing(cells, 4, 3, true);
}

} // namespace

TEST(BlockStatistics, ProfileCountsAndSelection) {
    TablePairing t = Table();
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    DendroNode* block = d.Root()->FindLeaf(0)->parent;
    BlockStatistics stats(block, 3, 7);
    EXPECT_TRUE(block->collapsed);
    ASSERT_EQ(stats.means.size(), 13u);
    EXPECT_EQ(stats.members.size(), static_cast<std::size_t>(block->leafCount));
    EXPECT_EQ(stats.value, 7);

    // A block of rows 1 and 3 (present only in columns 0 and 1), by hand.
    BlockStatistics hand(block, 3, 0);
    hand.members = {1, 3};
    hand.ComputeProfile(t.Values(), std::vector<std::int32_t>{0, 1, 2}, true);
    EXPECT_FLOAT_EQ(hand.means[0], 2.0f);
    EXPECT_FLOAT_EQ(hand.deviations[0], 1.0f);
    EXPECT_FLOAT_EQ(hand.means[1], 2.0f);
    EXPECT_FLOAT_EQ(hand.deviations[1], 0.0f);
    EXPECT_FLOAT_EQ(hand.means[2], 7.0f);
    hand.members = {3};
    hand.ComputeProfile(t.Values(), std::vector<std::int32_t>{2}, true);
    EXPECT_FLOAT_EQ(hand.deviations[2], -1.0f);
    EXPECT_FLOAT_EQ(hand.means[2], 0.0f);

    hand.members = {0, 1, 3};
    const std::vector<std::uint8_t> flags{1, 0, 0, 1};
    hand.CountSelected(flags);
    EXPECT_EQ(hand.selected, 2);
    const std::vector<std::vector<std::int32_t>> groups{{4, 6}, {}, {}, {6}};
    hand.CountGroups(
        [&](std::int32_t e) { return std::span<const std::int32_t>(groups[static_cast<std::size_t>(e)]); });
    EXPECT_EQ(hand.groupCounts, (std::map<std::int32_t, std::int32_t>{{4, 1}, {6, 2}}));
    EXPECT_EQ(hand.memberships, 3);
    EXPECT_EQ(hand.groupedMembers, 2);
}

TEST(GroupSimilarityProfile, OneRowGroupsAndCrossings) {
    TablePairing t = Table();
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    auto sim = [&](int a, int b) {
        return static_cast<float>(1.0 - d.Matrix().Cell(d.Local()[a], d.Local()[b]) * 0.0000625);
    };
    GroupSimilarityProfile one;
    one.members = {2};
    one.Compute(d, {}, 4);
    ASSERT_EQ(one.profile.size(), 14u);
    EXPECT_FLOAT_EQ(one.profile[2], 1.0f);
    EXPECT_FLOAT_EQ(one.profile[0], sim(0, 2));
    EXPECT_FLOAT_EQ(one.profile[3], sim(3, 2));
    EXPECT_EQ(one.profile[4], GroupSimilarityProfile::kUnset);

    // A pair: the within value is the mean over all ordered pairs with self-pairs as 1.
    GroupSimilarityProfile pair;
    pair.members = {0, 1};
    GroupSimilarityProfile* before[] = {&one};
    pair.Compute(d, before, 4);
    EXPECT_FLOAT_EQ(pair.profile[0], (2 * sim(0, 1) + 2) / 4);
    // Crossed with the earlier group: both sides hold the earlier group's mean over the pair.
    const float crossed = (sim(0, 2) + sim(1, 2)) / 2;
    EXPECT_FLOAT_EQ(pair.profile[2], crossed);
    EXPECT_FLOAT_EQ(one.profile[0], crossed);
    EXPECT_FLOAT_EQ(pair.profile[3], (sim(3, 0) + sim(3, 1)) / 2);

    // No matrix (large-set linkage): no profile.
    DendrogramCore large(true);
    large.SetLinkage(clustering::kUpgmaLargeN);
    ASSERT_TRUE(large.Calculate(t, ProgressLink()));
    one.Compute(large, {}, 4);
    EXPECT_TRUE(one.profile.empty());
}
