// Block statistics and group similarity profiles read from a session's tables: the selection and the
// current groups of the row table, and the groups of a grouping as profile members.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/clustering/dendrogram/block_statistics.h"

class Dendrogram;
namespace session {
class Groups;
class KTableInfo;
} // namespace session

namespace clustering {

// The block's members selected in the table's selection; none when the table has no selection.
void CountSelected(BlockStatistics& block, const session::KTableInfo& rowTable);
// The block's members per group of the table's current groups, by group position.
void CountGroups(BlockStatistics& block, const session::KTableInfo& rowTable);
// Means and deviations over the pairing's layer in the dendrogram's direction, one per dimension of
// the subset's other axis.
void ComputeProfile(BlockStatistics& block, const Dendrogram& dendrogram);

// One profile per group of the grouping, in the grouping's order: its members are the entries the
// group holds, and each profile is crossed with the groups before it. Every profile is empty when the
// dendrogram has no matrix.
std::vector<GroupSimilarityProfile>
GroupProfiles(const session::Groups& groups, const DendrogramCore& rowDendrogram, std::int32_t axisCount);

} // namespace clustering
