// Splitting partition cells: k-means with farthest-point seeds, the automatic divisive procedure and
// the edits that pool cells.
//
// Distances are mean squared differences over the dimensions where both sides are present: member
// to member divided by the shared count (a pair with nothing shared is at 0), member to centre by
// the member's present count, and cell to cell the plain sum over the subset's dimensions. Seeds:
// the farthest pair found by walking to the farthest member until it stops growing, then the member
// whose nearest seed is farthest, until there are n. k-means assigns each member to the first
// nearest centre, at most 200 rounds. Children are then ordered by single-linkage of their averages
// so that similar cells lie side by side.
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/partitioning/partitioning_core.h"
#include "analysis/clustering/partitioning/partitioning_group.h"
#include "foundation/arg_string.h"
#include "foundation/string_stream.h"

namespace {

// Divides a cell's members among child cells and regroups those children. Split loads the
// measurements into a flat table, picks seeds and hands them to KMeans, which creates the
// children, computes their statistics and has OrderChildren arrange them. AutoSplit runs Split,
// joins or pools the children that fail its tests and then recurses into the rest. The table is
// indexed by position in the member list, so it must be loaded again whenever that list changes.
// Cancelling through the progress link leaves a cell being split without children.
constexpr float kLargest = std::numeric_limits<float>::max();

} // namespace

// Fills two flat tables with one row per member and one column per subset dimension: with 3
// dimensions, member 2 and dimension 1 sit at 2 * 3 + 1 = 7. A missing measurement keeps value 0
// and presence 0, which is how it differs from a measured zero.
void PartitioningGroup::LoadWorkData() {
    const PairingData& data = owner->Data();
    const bool rows = owner->EntriesAreRows();
    const MeasurementGrid grid = data.Values();
    const std::span<const std::int32_t> dims = data.OtherIndices();
    dimensions_ = static_cast<std::int32_t>(dims.size());
    const std::size_t m = members.size(), d = dims.size();
    presence.assign(m * d, 0);
    values.assign(m * d, 0.0f);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < d; ++k) {
            const Measurement& v = grid.Cell(rows, members[i], dims[k]);
            if (!CountsAsPresent(v)) continue;
            presence[i * d + k] = 1;
            values[i * d + k] = v.value;
        }
}

// Both arguments are positions in the member list, not entry indexes, and LoadWorkData must have
// run. For (1, missing, 3) and (2, 5, 5) two dimensions are shared, so the result is (1 + 4) / 2 =
// 2.5.
double PartitioningGroup::MemberDistance(std::int32_t i, std::int32_t j) const {
    const auto d = static_cast<std::size_t>(dimensions_);
    const std::uint8_t* pi = presence.data() + static_cast<std::size_t>(i) * d;
    const std::uint8_t* pj = presence.data() + static_cast<std::size_t>(j) * d;
    const float* vi = values.data() + static_cast<std::size_t>(i) * d;
    const float* vj = values.data() + static_cast<std::size_t>(j) * d;
    double sum = 0.0;
    std::int32_t shared = 0;
    for (std::size_t k = 0; k < d; ++k) {
        if (!pi[k] || !pj[k]) continue;
        const double diff = double(vi[k]) - vj[k];
        sum += diff * diff;
        ++shared;
    }
    // The lower bound of 1 avoids 0 / 0 when nothing is shared; the sum is 0 then.
    return sum / std::max(shared, 1);
}

double PartitioningGroup::CellDistance(const PartitioningGroup& other) const {
    double sum = 0.0;
    for (const std::int32_t c : owner->Data().OtherIndices()) {
        const auto cs = static_cast<std::size_t>(c);
        // Averages are indexed by the layer's own axis, not by position in the subset. A cell
        // whose average is empty or too short counts as 0 there.
        const double a = cs < average.size() ? average[cs] : 0.0;
        const double b = cs < other.average.size() ? other.average[cs] : 0.0;
        sum += (a - b) * (a - b);
    }
    return sum;
}

// The first of equally far members wins. With a single member the position is left as the caller
// set it and the distance is -1, so callers must initialise the position.
void PartitioningGroup::FindFarthest(std::int32_t i, std::int32_t& position, double& distance) const {
    double best = -1.0;
    for (std::int32_t j = 0; j < MemberCount(); ++j) {
        if (j == i) continue;
        const double d = MemberDistance(i, j);
        if (d > best) {
            best = d;
            position = j;
        }
    }
    distance = best;
}

void PartitioningGroup::FindMaxMin(const std::vector<std::int32_t>& seeds, std::int32_t& position,
                                   double& distance) const {
    // Starting below 0 lets a member be chosen even when all of them coincide with a seed. With no
    // seeds each member stands at kLargest and the first is taken.
    double best = -1.0;
    for (std::int32_t j = 0; j < MemberCount(); ++j) {
        double nearest = kLargest;
        for (const std::int32_t s : seeds)
            nearest = std::min(nearest, MemberDistance(j, s));
        if (nearest > best) {
            best = nearest;
            position = j;
        }
    }
    distance = best;
}

// The member list must stay unchanged from the load to the end of KMeans, since seeds and table
// rows are both positions in it.
void PartitioningGroup::Split(std::uint32_t n, const ProgressLink& link) {
    LoadWorkData();
    if (!link.KeepGoing()) return;
    std::vector<std::int32_t> seeds;
    if (!members.empty()) {
        std::int32_t a = 0, b = 0;
        double farthest = -1.0;
        FindFarthest(0, b, farthest);
        // On a line with members at 5, 0 and 12, the walk goes from member 0 to member 2 (49),
        // then to member 1 (144), and stops because the way back is no longer. The seeds are then
        // 2 and 1.
        for (;;) {
            std::int32_t c = b;
            double dc = -1.0;
            FindFarthest(b, c, dc);
            // The distance must strictly grow: accepting a tie would walk back and forth between
            // the same pair for ever. A lone member gives -1 twice and ends here with itself as
            // both seeds.
            if (!(dc > farthest)) break;
            a = b;
            b = c;
            farthest = dc;
        }
        seeds = {a, b};
        // The nearest seed of every member, kept up to date as seeds are added: the same choice as
        // taking the minimum over all seeds each time.
        std::vector<double> nearest(members.size(), static_cast<double>(kLargest));
        for (std::int32_t j = 0; j < MemberCount(); ++j)
            for (const std::int32_t s : seeds)
                nearest[static_cast<std::size_t>(j)] =
                    std::min(nearest[static_cast<std::size_t>(j)], MemberDistance(j, s));
        while (link.KeepGoing() && seeds.size() < n) {
            double best = -1.0;
            std::int32_t pick = 0;
            for (std::int32_t j = 0; j < MemberCount(); ++j)
                if (nearest[static_cast<std::size_t>(j)] > best) {
                    best = nearest[static_cast<std::size_t>(j)];
                    pick = j;
                }
            // A seed has distance 0 to itself, so it is picked again only when no member lies
            // farther than 0 from its nearest seed. Repeated seeds are possible with identical
            // members.
            seeds.push_back(pick);
            for (std::int32_t j = 0; j < MemberCount(); ++j)
                nearest[static_cast<std::size_t>(j)] =
                    std::min(nearest[static_cast<std::size_t>(j)], MemberDistance(j, pick));
        }
    }
    KMeans(n, seeds, link);
    // Cancelling can leave children with only some of the members or without statistics, so they
    // are discarded.
    if (!link.KeepGoing()) ClearChildren();
}

// Uses the tables that LoadWorkData filled for the current members. Seeds beyond n are ignored, as
// when Split passes its pair for n = 1.
void PartitioningGroup::KMeans(std::uint32_t n, const std::vector<std::int32_t>& seeds,
                               const ProgressLink& link) {
    const auto count = static_cast<std::uint32_t>(members.size());
    // More clusters than members cannot all be filled; the existing children are kept in that
    // case.
    if (n > count) return;
    ClearChildren();
    for (std::uint32_t k = 0; k < n; ++k) {
        auto child = std::make_shared<PartitioningGroup>(owner);
        child->parent = this;
        children.push_back(std::move(child));
    }
    owner->Touch();
    const auto d = static_cast<std::size_t>(dimensions_);
    // Members start unassigned at -1 and only the seeds belong to a cluster, so the first centres
    // are the seeds' own values. When a seed occurs twice the later cluster gets it.
    std::vector<std::int32_t> assigned(members.size(), -1);
    for (std::size_t k = 0; k < std::min<std::size_t>(n, seeds.size()); ++k)
        assigned[static_cast<std::size_t>(seeds[k])] = static_cast<std::int32_t>(k);
    std::vector<double> sums(n * d);
    std::vector<float> centres(n * d);
    std::vector<std::int32_t> counts(n * d);
    // No percentage equals -1, so the first pass always reports.
    std::int64_t previous = -1;
    std::uint32_t changes = count;
    const std::int32_t depth = Depth();
    if (link.KeepGoing() && count > 0) {
        for (std::uint32_t rounds = 0; rounds < 20000;) {
            std::fill(sums.begin(), sums.end(), 0.0);
            std::fill(counts.begin(), counts.end(), 0);
            // Progress is the share of members that stayed put, or the share of passes used if
            // that is larger. With 30 of 200 members moved it is 100 - 15 = 85. Each pass adds 100
            // to rounds, so the second term gains 1 every two passes.
            const std::uint32_t percent = std::max(100 - changes * 100 / count, rounds / 200);
            if (percent != previous) {
                previous = percent;
                link.SetStatusText(
                    ArgString("Spliting depth %1: %2% completed.").Arg(depth).Arg(percent).text);
            }
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (assigned[i] < 0) continue;
                const std::size_t base = static_cast<std::size_t>(assigned[i]) * d;
                for (std::size_t k = 0; k < d; ++k) {
                    if (!presence[i * d + k]) continue;
                    ++counts[base + k];
                    sums[base + k] += values[i * d + k];
                }
            }
            // Each dimension is averaged over the members that have a value there; one without any
            // value gets centre 0 instead of a division by zero.
            for (std::size_t c = 0; c < centres.size(); ++c)
                centres[c] = counts[c] > 0 ? static_cast<float>(sums[c] / counts[c]) : 0.0f;
            if (!link.KeepGoing()) break;
            changes = 0;
            bool stopped = false;
            for (std::size_t i = 0; i < members.size(); ++i) {
                double best = kLargest;
                std::int32_t cluster = -1;
                for (std::uint32_t k = 0; k < n; ++k) {
                    double sum = 0.0;
                    std::int32_t present = 0;
                    for (std::size_t j = 0; j < d; ++j) {
                        if (!presence[i * d + j]) continue;
                        const double diff = double(values[i * d + j]) - centres[k * d + j];
                        sum += diff * diff;
                        ++present;
                    }
                    const double dist = present > 0 ? sum / present : 0.0;
                    // The strict comparison keeps the lowest-numbered cluster on a tie. A member
                    // with nothing present is at 0 from all centres and therefore lands in cluster
                    // 0.
                    if (dist < best) {
                        best = dist;
                        cluster = static_cast<std::int32_t>(k);
                    }
                }
                if (cluster != assigned[i]) ++changes;
                assigned[i] = cluster;
                if (!link.KeepGoing()) {
                    stopped = true;
                    break;
                }
            }
            // When no member moved, the next centres would equal these, so further passes could
            // change nothing.
            if (stopped || changes == 0) break;
            rounds += 100;
            if (!link.KeepGoing()) break;
        }
    }
    // Members are handed out in the parent's order. Those still at -1 after a cancelled run are
    // left out.
    for (std::size_t i = 0; i < members.size(); ++i)
        if (assigned[i] >= 0) children[static_cast<std::size_t>(assigned[i])]->members.push_back(members[i]);
    if (!link.KeepGoing()) return;
    for (auto& child : children)
        child->CalcStats();
    if (link.KeepGoing()) OrderChildren();
}

// Needs the children's averages, so it runs after CalcStats. For averages 0, 10 and 1 in one
// dimension, children 2 and 0 join first (distance 1), then child 1 follows at 81, giving the
// order 2, 0, 1.
void PartitioningGroup::OrderChildren() {
    const std::size_t n = children.size();
    if (n < 2) return;
    std::vector<float> distance(n * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            distance[i * n + j] = distance[j * n + i] =
                static_cast<float>(children[i]->CellDistance(*children[j]));
    struct Cluster {
        // The matrix row that stands for this cluster, which differs from its place in the list
        // once clusters have been erased.
        std::size_t id;
        std::vector<std::size_t> order;
    };
    std::vector<Cluster> list;
    for (std::size_t k = 0; k < n; ++k)
        list.push_back({k, {k}});
    while (list.size() >= 2) {
        // The first two clusters are the default pair, so the list still shrinks when no distance
        // compares below kLargest, as with NaN.
        std::size_t bi = 1, bj = 0;
        float best = kLargest;
        for (std::size_t i = 1; i < list.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                const float d = distance[list[i].id * n + list[j].id];
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        const std::size_t a = list[bi].id, b = list[bj].id;
        for (const Cluster& other : list) {
            if (other.id == a || other.id == b) continue;
            const std::size_t l = other.id;
            // Row a now stands for the joined cluster and takes the smaller of the two distances;
            // row b is not read again.
            const float merged =
                distance[l * n + b] < distance[l * n + a] ? distance[l * n + b] : distance[l * n + a];
            distance[l * n + a] = distance[a * n + l] = merged;
        }
        list[bi].order.insert(list[bi].order.end(), list[bj].order.begin(), list[bj].order.end());
        // bj is below bi, so erasing shifts the cluster at bi; its order had to be extended first.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    std::vector<std::shared_ptr<PartitioningGroup>> ordered;
    ordered.reserve(n);
    for (const std::size_t k : list[0].order)
        ordered.push_back(children[k]);
    children.swap(ordered);
}

// Reads this cell's own stdDev, so its statistics must be current on entry; the recursion meets
// this because children have theirs computed first.
void PartitioningGroup::AutoSplit(std::uint32_t maxGroups, std::uint32_t minEntries, float reductionFactor,
                                  float minSeparation, const ProgressLink& link) {
    // The recursion divides by minEntries, so 0 has to be rejected here.
    if (minEntries < 1) clustering::ThrowError(LoadResString(clustering::kStrMinEntriesTooSmall));
    const auto m = static_cast<std::uint32_t>(members.size());
    if (m <= minEntries) return;
    // A factor of exactly 1 becomes 0.999, so a child just as spread out as this cell fails the
    // spread test below instead of passing it.
    float r = reductionFactor == 1.0f ? 1.0f - 0.001f : reductionFactor;
    r = std::max(r, minSeparation);
    const float s = minSeparation;
    // The cell has more than minEntries members, so the count is at least 2 before the cap. With
    // 20 members, minEntries 8 and maxGroups 10 it is min(13, 10) = 10.
    Split(std::min(m - minEntries + 1, maxGroups), link);
    if (!link.KeepGoing()) return;

    const auto dims = static_cast<float>(owner->DimensionCount());
    for (std::size_t p = 0; p < children.size(); ++p) {
        if (children[p]->members.empty()) continue;
        for (std::size_t q = p + 1; q < children.size();) {
            const float close = static_cast<float>(children[p]->CellDistance(*children[q])) / dims;
            // With s = 0.05 and stdDev = 2 the limit is 0.1: a cell distance of 0.9 over 10
            // dimensions gives 0.09 and joins the two. After an erase q already points at the next
            // child.
            if (s * stdDev > close) {
                children[p]->AppendMembers(*children[q]);
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(q));
            } else {
                ++q;
            }
        }
    }
    // Joining changed some member lists, and the spread test below needs current values.
    for (auto& child : children)
        child->CalcStats();

    // The first child below minEntries becomes the pool and later ones are emptied into it: sizes
    // 12, 3, 9, 2 with minEntries 8 become 12, 5, 9. The pointer stays valid because the pool
    // itself is never erased.
    PartitioningGroup* garbage = nullptr;
    for (std::size_t c = 0; c < children.size();) {
        PartitioningGroup* child = children[c].get();
        if (child->members.size() >= minEntries) {
            ++c;
        } else if (!garbage) {
            garbage = child;
            garbage->isGarbage = true;
            ++c;
        } else {
            garbage->AppendMembers(*child);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(c));
        }
    }
    for (std::size_t c = 0; c < children.size();) {
        PartitioningGroup* child = children[c].get();
        // A child must be tighter than its parent by the factor r: with r = 0.8 and stdDev = 2, a
        // child above 1.6 goes to the pool. The pool is exempt, whatever its spread.
        if (child == garbage || !(child->stdDev > r * stdDev)) {
            ++c;
        } else if (!garbage) {
            garbage = child;
            garbage->isGarbage = true;
            ++c;
        } else {
            garbage->AppendMembers(*child);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(c));
        }
    }
    // One child left, or one child that took every member (identical members leave nothing to
    // divide, and splitting it again would repeat this split for ever): the cell stays a leaf.
    const bool undivided = std::any_of(children.begin(), children.end(), [&](const auto& child) {
        return !child->isGarbage && child->members.size() == members.size();
    });
    if (children.size() == 1 || undivided || !link.KeepGoing()) {
        ClearChildren();
        return;
    }
    const auto siblings = static_cast<std::uint32_t>(children.size());
    for (auto& child : children) {
        // Only the pool received members since the last CalcStats, so it alone needs new
        // statistics, and it is not divided further.
        if (child->isGarbage) {
            child->CalcStats();
            continue;
        }
        const auto share = static_cast<std::uint32_t>(child->members.size()) / minEntries;
        // A child of 40 members with minEntries 8 has a share of 5; with maxGroups 10 and 3
        // siblings it may split into 5. The sibling count is the lower bound.
        child->AutoSplit(std::max(std::min(maxGroups, share), siblings), minEntries, r, s, link);
    }
}

void PartitioningGroup::MergeSelectedChildren() {
    PartitioningGroup* target = nullptr;
    for (std::size_t c = 0; c < children.size();) {
        PartitioningGroup* child = children[c].get();
        if (!child->selected) {
            ++c;
        } else if (!target) {
            target = child;
            // The first selected child absorbs the others, and its old subdivision would not cover
            // the members it is about to receive.
            target->ClearChildren();
            ++c;
        } else {
            target->AppendMembers(*child);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(c));
        }
    }
    if (target) target->CalcStats();
}

// Moves garbage cells into one target. A null target means the first garbage child at this level;
// if there is none, each child chooses for its own subtree. The append below never meets null,
// because a garbage child would have become the target.
void PartitioningGroup::CollectGarbage(PartitioningGroup* target) {
    if (!target)
        for (const auto& child : children)
            if (child->isGarbage) {
                target = child.get();
                break;
            }
    const std::size_t before = children.size();
    for (std::size_t c = 0; c < children.size();) {
        PartitioningGroup* child = children[c].get();
        if (!child->isGarbage || child == target) {
            child->CollectGarbage(target);
            ++c;
        } else {
            target->AppendMembers(*child);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(c));
        }
    }
    if (children.size() == before) return;
    members.clear();
    for (const auto& child : children)
        AppendMembers(*child);
    if (children.size() == 1) {
        // This reference keeps the last child alive while its own children are copied over the
        // list that owned it. The level with a single child is removed and the grandchildren get
        // this cell as parent.
        std::shared_ptr<PartitioningGroup> only = children[0];
        if (!only->children.empty()) {
            children = only->children;
            for (auto& child : children)
                child->parent = this;
        } else {
            ClearChildren();
        }
    }
}
