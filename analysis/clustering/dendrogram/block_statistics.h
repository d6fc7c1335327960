// Summaries of dendrogram parts for the data views: a collapsed block's profile and counts, and a
// group's average similarity to every entry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/pairing_data.h"

// One collapsed block of a dendrogram side view. Members are the block's leaves (session indices)
// top to bottom; means and deviations have a slot per session index of the other axis plus 10.
class BlockStatistics {
public:
    // Marks the node collapsed; `value` is kept for the owner.
    BlockStatistics(DendroNode* node, std::int32_t axisCount, std::int32_t value);

    DendroNode* node;
    std::int32_t value;
    std::vector<std::int32_t> members;
    std::vector<float> means;
    std::vector<float> deviations;
    std::map<std::int32_t, std::int32_t> groupCounts;
    std::int32_t memberships = 0;
    std::int32_t groupedMembers = 0;
    std::int32_t selected = 0;

    // flags: one selected byte per session entry of the members' axis.
    void CountSelected(std::span<const std::uint8_t> flags);
    // groupsOf(entry): the ids of the groups an entry belongs to.
    void CountGroups(const std::function<std::span<const std::int32_t>(std::int32_t)>& groupsOf);
    // Mean and deviation per dimension (session indices of the other axis, subset order) over the
    // members present there; -1 as deviation (mean 0) where no member is present.
    void ComputeProfile(const MeasurementGrid& layer, std::span<const std::int32_t> dimensions,
                        bool membersAreRows);
};

// A group of rows and, per entry of the axis, its mean similarity to the group's members, taken from
// the similarity matrix of the row dendrogram; -1001 marks a slot not set.
class GroupSimilarityProfile {
public:
    static constexpr float kUnset = -1001.0f;

    std::vector<std::int32_t> members;
    std::vector<float> profile;

    // Empty when the dendrogram has no matrix (large-set linkages). `preceding` are the groups
    // before this one in the owner's list. Members outside the dendrogram's entries are left out.
    void Compute(const DendrogramCore& dendrogram, std::span<GroupSimilarityProfile* const> preceding,
                 std::int32_t axisCount);
    // The mean of the other group's profile over this group's members, written into both profiles
    // at the other group's members.
    void CrossWith(GroupSimilarityProfile& other);
};
