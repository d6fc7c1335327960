// One cell of a divisive partitioning: statistics, counts and the small tree operations.
#include "analysis/clustering/partitioning/partitioning_group.h"

#include <algorithm>
#include <cmath>

#include "analysis/clustering/partitioning/partitioning_core.h"

// Computes the statistics of a cell from its members' measurements and walks the subtree below it
// to gather ranges, counts and similarities. CalcStats reads the grid and the dimension list
// through the owner and fills the averages and deviations that UpdateMinMax and ProfileSimilarity
// use, so it has to run before them. The counting methods and ProfileSimilarity flatten the
// subtree with CollectAll and then handle each cell by itself, overwriting its earlier results.
PartitioningGroup::PartitioningGroup(PartitioningCore* core) : owner(core) {}

PartitioningGroup::PartitioningGroup(const PartitioningGroup& other)
    : std::enable_shared_from_this<PartitioningGroup>(), owner(other.owner), isGarbage(other.isGarbage),
      members(other.members), average(other.average), stdDevs(other.stdDevs), stdDev(other.stdDev),
      variance(other.variance), selected(other.selected) {
    children.reserve(other.children.size());
    for (const auto& child : other.children) {
        // Copies the child's own subtree through this same constructor. The copy starts without a
        // parent, hence the link set on the next line; its owner is still that of the source.
        auto copy = std::make_shared<PartitioningGroup>(*child);
        copy->parent = this;
        children.push_back(std::move(copy));
    }
}

PartitioningGroup::~PartitioningGroup() = default;

// average: mean of the present values per dimension. stdDevs: sqrt of the mean of e^2 + (v - mean)^2
// over the present values, so the errors count towards the spread. stdDev = S / D and variance
// N S^2 with S the sum of stdDevs over the D dimensions.
void PartitioningGroup::CalcStats() {
    const PairingData& data = owner->Data();
    const bool rows = owner->EntriesAreRows();
    const MeasurementGrid grid = data.Values();
    const std::span<const std::int32_t> dims = data.OtherIndices();
    // The work arrays span the whole dimension axis, so a layer number indexes them directly;
    // slots outside the subset stay 0.
    const auto width = static_cast<std::size_t>(std::max(grid.DimensionAxisCount(rows), 0));
    std::vector<double> sum(width, 0.0), spread(width, 0.0);
    std::vector<std::int32_t> count(width, 0);
    for (const std::int32_t m : members)
        for (const std::int32_t c : dims) {
            const Measurement& v = grid.Cell(rows, m, c);
            if (!CountsAsPresent(v)) continue;
            ++count[static_cast<std::size_t>(c)];
            sum[static_cast<std::size_t>(c)] += v.value;
        }
    average.assign(width, 0.0f);
    for (const std::int32_t c : dims) {
        const auto cs = static_cast<std::size_t>(c);
        // A dimension without present values keeps average 0 and deviation 0, but still counts in
        // the D that stdDev is divided by.
        if (count[cs] > 0) average[cs] = static_cast<float>(sum[cs] / count[cs]);
    }
    // A second pass is needed because the deviations refer to the finished averages.
    std::vector<double> distance(members.size(), 0.0);
    for (std::size_t j = 0; j < members.size(); ++j)
        for (const std::int32_t c : dims) {
            const Measurement& v = grid.Cell(rows, members[j], c);
            if (!CountsAsPresent(v)) continue;
            const auto cs = static_cast<std::size_t>(c);
            const double d = double(v.value) - average[cs];
            // For the values 1 and 3 without errors the average is 2 and the spread 1 + 1, which
            // gives a deviation of 1. With an error of 1 on both, the spread is 4 and the
            // deviation about 1.41.
            spread[cs] += double(v.error) * v.error + d * d;
            // The errors stay out of the distance, and missing values add nothing to it; a member
            // with no present value has distance 0 and sorts to the front.
            distance[j] += d * d;
        }
    stdDevs.assign(width, 0.0f);
    double total = 0.0;
    for (const std::int32_t c : dims) {
        const auto cs = static_cast<std::size_t>(c);
        if (count[cs] > 0) stdDevs[cs] = static_cast<float>(std::sqrt(spread[cs] / count[cs]));
        total += stdDevs[cs];
    }
    const double n = static_cast<double>(members.size());
    // Four members with the deviations 1 and 2 have S = 3, so variance is 4 * 9 = 36 and stdDev is
    // 1.5.
    variance = static_cast<float>(n * total * total);
    stdDev = dims.empty() ? 0.0f : static_cast<float>(total / static_cast<double>(dims.size()));
    // Stable, so that equal distances keep their order and results repeat.
    std::vector<std::size_t> order(members.size());
    // Positions are sorted instead of the members, because distance is indexed by the old
    // position. Members {7, 4, 9} with distances {5, 1, 5} give the order {1, 0, 2} and become {4,
    // 7, 9}.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
    std::vector<std::int32_t> sorted(members.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted[i] = members[order[i]];
    members.swap(sorted);
}

// Widens the range it is handed and never narrows it; a caller that wants a fresh range passes the
// largest float as minimum and its negative as maximum.
void PartitioningGroup::UpdateMinMax(float& minimum, float& maximum) const {
    std::vector<const PartitioningGroup*> stack{this};
    while (!stack.empty()) {
        const PartitioningGroup* g = stack.back();
        stack.pop_back();
        for (std::size_t i = 0; i < g->average.size(); ++i) {
            const float sd = i < g->stdDevs.size() ? g->stdDevs[i] : 0.0f;
            minimum = std::min(minimum, g->average[i] - sd);
            maximum = std::max(maximum, g->average[i] + sd);
        }
        for (auto it = g->children.rbegin(); it != g->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

// Appends without clearing the list. The pointers are plain ones and hold only as long as the
// cells stay in the tree.
void PartitioningGroup::CollectAll(std::vector<PartitioningGroup*>& cells) {
    std::vector<PartitioningGroup*> stack{this};
    while (!stack.empty()) {
        PartitioningGroup* g = stack.back();
        stack.pop_back();
        cells.push_back(g);
        // Pushed last to first, so that the first child is taken next and a parent comes before
        // its descendants: a root with children A and B, where A has a child C, is listed as root,
        // A, C, B.
        for (auto it = g->children.rbegin(); it != g->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

void PartitioningGroup::CountSelected(std::span<const std::uint8_t> flags) {
    std::vector<PartitioningGroup*> cells;
    CollectAll(cells);
    for (PartitioningGroup* g : cells) {
        g->selectedCount = 0;
        // A member number outside the flags counts as not selected.
        for (const std::int32_t m : g->members)
            if (m >= 0 && static_cast<std::size_t>(m) < flags.size() && flags[static_cast<std::size_t>(m)])
                ++g->selectedCount;
    }
}

void PartitioningGroup::CountGroupMembership(
    const std::function<std::span<const std::int32_t>(std::int32_t)>& groupsOf, std::int32_t groupCount) {
    std::vector<PartitioningGroup*> cells;
    CollectAll(cells);
    for (PartitioningGroup* g : cells) {
        g->groupCounts.assign(static_cast<std::size_t>(std::max(groupCount, 0)), 0);
        g->memberships = 0;
        g->groupedMembers = 0;
        for (const std::int32_t m : g->members) {
            const std::span<const std::int32_t> ids = groupsOf(m);
            if (!ids.empty()) ++g->groupedMembers;
            // An entry in several groups counts once in groupedMembers but once per group in
            // memberships. With groupCount 2, the positions {0, 2} add 1 to groupedMembers, 2 to
            // memberships and 1 to groupCounts[0]; position 2 has no slot.
            for (const std::int32_t position : ids) {
                ++g->memberships;
                if (position >= 0 && position < groupCount)
                    ++g->groupCounts[static_cast<std::size_t>(position)];
            }
        }
    }
}

// Finds the cell by comparing addresses among the parent's children; a cell without a parent gives
// -1.
std::int32_t PartitioningGroup::IndexInParent() const {
    if (!parent) return -1;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return static_cast<std::int32_t>(i);
    return -1;
}

void PartitioningGroup::ProfileSimilarity(const RefTable& profile) {
    const std::span<const std::int32_t> dims = owner->Data().OtherIndices();
    std::vector<PartitioningGroup*> cells;
    CollectAll(cells);
    for (PartitioningGroup* g : cells) {
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (const std::int32_t c : dims) {
            const KElement p = profile.At(c);
            // A dimension missing from the profile is left out of all three sums, so it affects
            // neither the product nor the lengths.
            if (!p.IsPresent()) continue;
            const double a = static_cast<std::size_t>(c) < g->average.size()
                                 ? g->average[static_cast<std::size_t>(c)]
                                 : 0.0;
            sxy += double(p.value) * a;
            sxx += double(p.value) * p.value;
            syy += a * a;
        }
        // The cosine between profile and average, in percent and without subtracting means, so
        // scale does not matter but sign does. Profile (1, 2) and average (2, 4) give 10 /
        // (sqrt(20) * sqrt(5)) = 1, hence 100; the negated average gives -100.
        g->similarity = static_cast<float>(sxy / (std::sqrt(syy) * std::sqrt(sxx)) * 100.0);
    }
}

// Counts along the parent links, so the top cell of a fresh copy has depth 1 wherever its source
// stood.
std::int32_t PartitioningGroup::Depth() const {
    std::int32_t depth = 1;
    for (const PartitioningGroup* g = parent; g; g = g->parent)
        ++depth;
    return depth;
}
