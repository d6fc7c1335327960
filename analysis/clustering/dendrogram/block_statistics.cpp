// Summaries of dendrogram parts for the data views: block profiles and group similarity profiles.
#include "analysis/clustering/dendrogram/block_statistics.h"

#include <cmath>

// Dereferences block at once, so it must not be null. Building the statistics also changes the
// tree: the node is marked collapsed.
BlockStatistics::BlockStatistics(DendroNode* block, std::int32_t axisCount, std::int32_t blockValue)
    : node(block), value(blockValue) {
    node->GetLeaves(members);
    node->collapsed = true;
    // A negative axisCount counts as zero, so there are always at least 10 slots; an axisCount of
    // 5 gives 15, and ComputeProfile accepts dimensions 0 to 14.
    const auto slots = static_cast<std::size_t>(std::max(axisCount, 0)) + 10;
    means.assign(slots, 0.0f);
    deviations.assign(slots, 0.0f);
}

// Members outside the flags span count as not selected. The count restarts at zero, so repeated
// calls do not add up.
void BlockStatistics::CountSelected(std::span<const std::uint8_t> flags) {
    selected = 0;
    for (const std::int32_t m : members)
        if (m >= 0 && static_cast<std::size_t>(m) < flags.size() && flags[static_cast<std::size_t>(m)])
            ++selected;
}

// A member in several groups adds one to groupedMembers but one per group to memberships. Members
// with groups {1, 2}, {2} and {} give groupedMembers 2, memberships 3 and a count of 2 for group
// 2.
void BlockStatistics::CountGroups(
    const std::function<std::span<const std::int32_t>(std::int32_t)>& groupsOf) {
    groupCounts.clear();
    memberships = 0;
    groupedMembers = 0;
    for (const std::int32_t m : members) {
        const std::span<const std::int32_t> ids = groupsOf(m);
        if (!ids.empty()) ++groupedMembers;
        for (const std::int32_t id : ids) {
            ++groupCounts[id];
            ++memberships;
        }
    }
}

// Writes only the listed dimensions that have a slot; the others keep their earlier values.
void BlockStatistics::ComputeProfile(const MeasurementGrid& layer, std::span<const std::int32_t> dimensions,
                                     bool membersAreRows) {
    for (const std::int32_t d : dimensions) {
        if (d < 0 || static_cast<std::size_t>(d) >= means.size()) continue;
        float sum = 0.0f;
        std::int32_t count = 0;
        for (const std::int32_t m : members) {
            const Measurement& v = layer.Cell(membersAreRows, m, d);
            if (!CountsAsPresent(v)) continue;
            sum += v.value;
            ++count;
        }
        const auto ds = static_cast<std::size_t>(d);
        if (count == 0) {
            means[ds] = 0.0f;
            // A real deviation is never negative, so -1 tells a dimension without present values
            // from one whose values are all equal, which gets 0.
            deviations[ds] = -1.0f;
            continue;
        }
        const float mean = sum / static_cast<float>(count);
        float squares = 0.0f;
        for (const std::int32_t m : members) {
            const Measurement& v = layer.Cell(membersAreRows, m, d);
            if (CountsAsPresent(v)) squares += (v.value - mean) * (v.value - mean);
        }
        means[ds] = mean;
        // Divides by count, not count - 1, so a single value gives 0. Values 1 and 3 give mean 2
        // and deviation 1.
        deviations[ds] = std::sqrt(squares / static_cast<float>(count));
    }
}

namespace {

// Similarity of two session entries through the dendrogram's matrix: 1 for the same entry.
double Similarity(const DendrogramCore& d, const SimilarityMatrix& m, std::int32_t a, std::int32_t b) {
    const std::int32_t i = d.Local()[static_cast<std::size_t>(a)];
    const std::int32_t j = d.Local()[static_cast<std::size_t>(b)];
    if (i == j) return 1.0;
    // Cells hold scaled distances: 0 gives similarity 1, 4000 gives 0.75 and 16000 gives 0.
    return 1.0 - m.Cell(i, j) * 0.0000625;
}

} // namespace

// Fills the profile in order of precedence: the mean within the group, then values shared with
// preceding groups, then single end points still unset. Preceding groups need their own profiles
// computed first, as CrossWith skips empty ones.
void GroupSimilarityProfile::Compute(const DendrogramCore& dendrogram,
                                     std::span<GroupSimilarityProfile* const> preceding,
                                     std::int32_t axisCount) {
    const SimilarityMatrix& m = dendrogram.Matrix();
    if (!m.HasCells()) {
        profile.clear();
        return;
    }
    profile.assign(static_cast<std::size_t>(std::max(axisCount, 0)) + 10, kUnset);
    // Only members that are entries of the dendrogram have cells to read.
    std::vector<std::int32_t> inside;
    for (const std::int32_t e : members)
        if (e >= 0 && static_cast<std::size_t>(e) < dendrogram.Local().size() &&
            dendrogram.Local()[static_cast<std::size_t>(e)] >= 1 &&
            dendrogram.Local()[static_cast<std::size_t>(e)] <= m.Size())
            inside.push_back(e);
    const double n = static_cast<double>(inside.size());
    if (n > 0) {
        double pairs = 0.0;
        for (std::size_t i = 0; i < inside.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                pairs += Similarity(dendrogram, m, inside[i], inside[j]);
        // Mean over all n * n ordered pairs: each unordered pair counts twice and each member adds
        // 1 for itself. Two members with similarity 0.75 give (1.5 + 2) / 4 = 0.875.
        const auto within = static_cast<float>((2.0 * pairs + n) / (n * n));
        for (const std::int32_t e : inside)
            if (static_cast<std::size_t>(e) < profile.size()) profile[static_cast<std::size_t>(e)] = within;
    }
    for (GroupSimilarityProfile* other : preceding)
        if (other && other != this) CrossWith(*other);
    for (const std::int32_t e : dendrogram.EndPoints()) {
        if (e < 0 || static_cast<std::size_t>(e) >= profile.size() ||
            profile[static_cast<std::size_t>(e)] >= -1000.0f)
            continue;
        // Leaves the slot unset and avoids dividing by an n of zero.
        if (inside.empty()) continue;
        double sum = 0.0;
        for (const std::int32_t member : inside)
            sum += Similarity(dendrogram, m, e, member);
        profile[static_cast<std::size_t>(e)] = static_cast<float>(sum / n);
    }
}

// Averages the other profile over this group's members and writes that one value into both
// profiles, each at the opposite group's members. Without a usable member, both stay unchanged.
void GroupSimilarityProfile::CrossWith(GroupSimilarityProfile& other) {
    if (&other == this || other.profile.empty()) return;
    double sum = 0.0;
    std::int32_t count = 0;
    for (const std::int32_t e : members)
        if (e >= 0 && static_cast<std::size_t>(e) < other.profile.size()) {
            sum += other.profile[static_cast<std::size_t>(e)];
            ++count;
        }
    if (count == 0) return;
    const auto s = static_cast<float>(sum / count);
    for (const std::int32_t e : members)
        if (e >= 0 && static_cast<std::size_t>(e) < other.profile.size())
            other.profile[static_cast<std::size_t>(e)] = s;
    for (const std::int32_t e : other.members)
        if (e >= 0 && static_cast<std::size_t>(e) < profile.size()) profile[static_cast<std::size_t>(e)] = s;
}
