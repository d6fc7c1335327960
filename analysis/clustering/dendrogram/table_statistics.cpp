// Block statistics and group similarity profiles read from a session's tables.
#include "analysis/clustering/dendrogram/table_statistics.h"

#include <span>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/table_info.h"

using session::CurrentGroupsOf;
using session::Group;
using session::Groups;
using session::KSelection;
using session::KTableInfo;

namespace clustering {

// A table whose selection is absent or is of another type than KSelection fails the cast and gets
// 0, so a count left from an earlier selection does not survive.
void CountSelected(BlockStatistics& block, const KTableInfo& rowTable) {
    const auto* selection = dynamic_cast<const KSelection*>(rowTable.GetSelection());
    if (!selection) {
        block.selected = 0;
        return;
    }
    block.CountSelected(selection->SelectedFlags());
}

void CountGroups(BlockStatistics& block, const KTableInfo& rowTable) {
    const Groups& groups = CurrentGroupsOf(rowTable);
    // One buffer serves every lookup; the span handed out points into it and holds only until the
    // next call of the lambda.
    std::vector<std::int32_t> ids;
    block.CountGroups([&](std::int32_t entry) -> std::span<const std::int32_t> {
        ids.clear();
        // A negative entry gets an empty list; cast to std::size_t it would become a huge index.
        if (entry >= 0)
            for (const Group* g : groups.GroupsOf(static_cast<std::size_t>(entry)))
                if (g) ids.push_back(g->index);
        return ids;
    });
}

void ComputeProfile(BlockStatistics& block, const Dendrogram& dendrogram) {
    const PairingData& pairing = dendrogram.Pairing();
    block.ComputeProfile(pairing.Values(), pairing.OtherIndices(), dendrogram.Rows());
}

std::vector<GroupSimilarityProfile> GroupProfiles(const Groups& groups, const DendrogramCore& rowDendrogram,
                                                  std::int32_t axisCount) {
    std::vector<GroupSimilarityProfile> profiles(groups.order.size());
    // Entries are visited in ascending order, so each member list is ascending. An entry in
    // several groups joins each of them, and a group index outside the profiles is skipped.
    for (std::size_t e = 0; e < groups.EntryCount(); ++e)
        for (const Group* g : groups.GroupsOf(e))
            if (g && g->index >= 0 && static_cast<std::size_t>(g->index) < profiles.size())
                profiles[static_cast<std::size_t>(g->index)].members.push_back(static_cast<std::int32_t>(e));
    // These pointers go into profiles, which must not grow from here on. With three groups,
    // Compute sees 0, 1 and then 2 finished profiles.
    std::vector<GroupSimilarityProfile*> done;
    done.reserve(profiles.size());
    for (GroupSimilarityProfile& profile : profiles) {
        profile.Compute(rowDendrogram, done, axisCount);
        done.push_back(&profile);
    }
    return profiles;
}

} // namespace clustering
