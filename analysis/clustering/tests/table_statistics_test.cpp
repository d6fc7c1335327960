// Block statistics and group profiles read from a table's selection and groups, over the dendrogram of
// data D with UPGMA and the Euclidean coefficient: cells (2,1) 1511, (3,1) 4888, (3,2) 6222, (4,1) 1555,
// (4,2) 2778, (4,3) 2888, tree (L3,(L4,(L1,L2:1511):2166):4666).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/clustering/dendrogram/table_statistics.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/tree_text.h"
#include "query/index_set_query.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/table_info.h"

using session::DefaultGroupsOf;
using session::Groups;
using session::KSelection;
using session::KTableInfo;
using session::RegisterSelectionAndGroupTypes;

using namespace testing_support;

namespace {

std::vector<std::vector<float>> DataD() {
    return {{-2, -1, 0, 1, 2}, {-1, 1, 2, 3, 4}, {3, 2, 1, -1, -2}, {1, -1, NAN, 2, 0}};
}

double Sim(int cell) {
    return 1.0 - cell * 0.0000625;
}

// The factory of selections and groups must be in place before a table is made.
struct SlotFactory {
    SlotFactory() { RegisterSelectionAndGroupTypes(); }
};

// Rows 1 and 3 selected; group A holds rows 0 and 1, group B row 3.
struct Table : SlotFactory {
    KTableInfo table;
    Table() {
        table.Resize(4);
        auto* selection = dynamic_cast<KSelection*>(table.GetSelection());
        EXPECT_NE(selection, nullptr);
        if (selection) {
            selection->Toggle(1);
            selection->Toggle(3);
        }
        Groups& groups = DefaultGroupsOf(table);
        groups.AddGroup(KQuery(std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{0, 1})), "A");
        groups.AddGroup(KQuery(std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{3})), "B");
    }
};

} // namespace

TEST(TableStatistics, BlockCountsSelectionGroupsAndProfile) {
    ClusteringSession s(DataD());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    Dendrogram& d = s.Dendro();
    ASSERT_EQ(TreeText(d.Root()), "(L3,(L4,(L1,L2:1511):2166):4666)");
    Table t;
    BlockStatistics block(d.Root()->second.get(), 5, 0);
    ASSERT_EQ(block.members, (std::vector<std::int32_t>{3, 0, 1}));
    clustering::CountSelected(block, t.table);
    EXPECT_EQ(block.selected, 2);
    clustering::CountGroups(block, t.table);
    EXPECT_EQ(block.groupCounts, (std::map<std::int32_t, std::int32_t>{{0, 2}, {1, 1}}));
    EXPECT_EQ(block.memberships, 3);
    EXPECT_EQ(block.groupedMembers, 3);
    clustering::ComputeProfile(block, d);
    // Column 2 lacks row 3: rows 0 and 1 give 0 and 2; column 4 gives 2, 4 and 0.
    EXPECT_FLOAT_EQ(block.means[2], 1.0f);
    EXPECT_FLOAT_EQ(block.deviations[2], 1.0f);
    EXPECT_FLOAT_EQ(block.means[4], 2.0f);
    EXPECT_NEAR(block.deviations[4], std::sqrt(8.0 / 3.0), 1e-6);
    // The part keeps the block until its tree is replaced.
    d.AddNodeGroup(std::make_shared<BlockStatistics>(block));
    EXPECT_EQ(d.NodeGroups().size(), 1u);
    s.Run("CalculateDendro(S, L, clustAlgoFunc_1, clustMetricFunc_2)");
    EXPECT_TRUE(d.NodeGroups().empty());
}

TEST(TableStatistics, GroupProfilesByHand) {
    ClusteringSession s(DataD());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    Table t;
    const std::vector<GroupSimilarityProfile> p =
        clustering::GroupProfiles(DefaultGroupsOf(t.table), s.Dendro(), 4);
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0].profile.size(), 14u);
    const double within = (2 * Sim(1511) + 2) / 4;
    const double a3 = (Sim(1555) + Sim(2778)) / 2;
    EXPECT_NEAR(p[0].profile[0], within, 1e-6);
    EXPECT_NEAR(p[0].profile[1], within, 1e-6);
    EXPECT_NEAR(p[0].profile[2], (Sim(4888) + Sim(6222)) / 2, 1e-6);
    EXPECT_NEAR(p[0].profile[3], a3, 1e-6);
    // A group of one row: 1 for itself, A's value at row 3 for A's rows, its similarity elsewhere.
    EXPECT_NEAR(p[1].profile[3], 1.0, 1e-6);
    EXPECT_NEAR(p[1].profile[0], a3, 1e-6);
    EXPECT_NEAR(p[1].profile[1], a3, 1e-6);
    EXPECT_NEAR(p[1].profile[2], Sim(2888), 1e-6);
    EXPECT_EQ(p[1].profile[4], GroupSimilarityProfile::kUnset);
    // The large-set linkages keep no matrix.
    s.Run("CalculateDendro(S, L, clustAlgoFunc_5, clustMetricFunc_0)");
    for (const GroupSimilarityProfile& g : clustering::GroupProfiles(DefaultGroupsOf(t.table), s.Dendro(), 4))
        EXPECT_TRUE(g.profile.empty());
}
