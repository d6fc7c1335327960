// One cell of a divisive partitioning: its members, their statistics, its children and its layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "foundation/progress_link.h"
#include "script/core/ref_table.h"

class PartitioningCore;

struct PartitionRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Members are layer row numbers (column numbers when transposed); average and stdDevs have one slot
// per layer column (row) and are indexed by that number. The tree owns its children; the owner and
// the parent are plain back links.
class PartitioningGroup : public std::enable_shared_from_this<PartitioningGroup> {
public:
    explicit PartitioningGroup(PartitioningCore* owner);
    // Deep copy of the subtree (statistics and flags, not counts, layout or work data); no parent.
    PartitioningGroup(const PartitioningGroup& other);
    PartitioningGroup& operator=(const PartitioningGroup&) = delete;
    ~PartitioningGroup();

    PartitioningCore* owner;
    bool isGarbage = false;
    PartitioningGroup* parent = nullptr;
    std::vector<std::shared_ptr<PartitioningGroup>> children;
    std::vector<std::int32_t> members;
    std::vector<float> average;
    std::vector<float> stdDevs;
    float stdDev = 0.0f;
    float variance = 0.0f;
    std::vector<std::int32_t> groupCounts;
    std::int32_t memberships = 0;
    std::int32_t groupedMembers = 0;
    std::int32_t selectedCount = 0;
    float similarity = 0.0f;
    float radius = 1.0f;
    float angle = 0.0f;
    float ringRadius = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    PartitionRect labelRect;
    bool selected = false;
    // Work data of Split: member x dimension presence flags and values.
    std::vector<std::uint8_t> presence;
    std::vector<float> values;

    // Statistics of the current members; reorders them by distance to the new average.
    void CalcStats();
    void UpdateMinMax(float& minimum, float& maximum) const;
    void CollectAll(std::vector<PartitioningGroup*>& cells);
    // flags: one selected byte per session entry.
    void CountSelected(std::span<const std::uint8_t> flags);
    // groupsOf(entry): the positions of the groups an entry belongs to, each below groupCount.
    void CountGroupMembership(const std::function<std::span<const std::int32_t>(std::int32_t)>& groupsOf,
                              std::int32_t groupCount);
    std::int32_t GroupCount(std::size_t i) const { return i < groupCounts.size() ? groupCounts[i] : 0; }
    std::int32_t IndexInParent() const;
    void ProfileSimilarity(const RefTable& profile);
    std::int32_t MemberCount() const { return static_cast<std::int32_t>(members.size()); }
    std::int32_t ChildCount() const { return static_cast<std::int32_t>(children.size()); }
    PartitioningGroup* GetChild(std::int32_t i) const { return children[static_cast<std::size_t>(i)].get(); }
    void ClearChildren() { children.clear(); }
    // 1 for the root, one more per level.
    std::int32_t Depth() const;

    // Replaces the children by n cells that divide the members by k-means; see the source.
    void Split(std::uint32_t n, const ProgressLink& link);
    // The recursive automatic split; minEntries below 1 raises the script error.
    void AutoSplit(std::uint32_t maxGroups, std::uint32_t minEntries, float reductionFactor,
                   float minSeparation, const ProgressLink& link);
    void MergeSelectedChildren();
    void CollectGarbage(PartitioningGroup* target);

    // The circle layout of the subtree.
    void Layout();
    void MinExtentX(float cx, float cy, float direction, float& minimum) const;
    void AngularExtent(float cx, float cy, float direction, float& low, float& high) const;
    void Place(float cx, float cy, float direction, PartitionRect& bounds);

    // The seed and clustering steps of Split, on the work data.
    void FindFarthest(std::int32_t i, std::int32_t& position, double& distance) const;
    void FindMaxMin(const std::vector<std::int32_t>& seeds, std::int32_t& position, double& distance) const;
    void KMeans(std::uint32_t n, const std::vector<std::int32_t>& seeds, const ProgressLink& link);
    void OrderChildren();

private:
    double MemberDistance(std::int32_t i, std::int32_t j) const;
    // Sum over the subset's dimensions of the squared difference of the averages.
    double CellDistance(const PartitioningGroup& other) const;
    void AppendMembers(const PartitioningGroup& from) {
        members.insert(members.end(), from.members.begin(), from.members.end());
    }
    void LoadWorkData();
    std::int32_t dimensions_ = 0;
};
