// UPGMA for large sets: chains of best partners on mean profiles, with an optional k-d tree.
//
// No similarity matrix: every cluster is its size-weighted mean profile (v = code * scale, codes
// re-quantised to 20000 steps of the largest magnitude after each merge), and the similarity of two
// clusters is f_p f_q sum(a_p a_q) / m, clamped to [-1, 1]. From position 0 a chain follows best
// partners while the similarity strictly grows; its last two elements are mutual best partners and
// merge. The k-d tree variant searches only cells within the current best radius
// sqrt((2 - 2 s) m) of the query profile. Buckets hold fewer than 40 m profiles; splits lie slightly
// above the middle of a cell's box, and the root box is widened by 12.34 % on both sides.
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/partner_chain.h"
#include "analysis/clustering/dendrogram/spatial_cell.h"
#include "analysis/clustering/parallel.h"
#include "analysis/clustering/step_pool.h"
#include "foundation/string_stream.h"

namespace clustering {

// Every slot starts as one entry's profile, its integer codes copied into a row of doubles beside
// one scale, so that code times scale gives the value. Slots are 0-based and keep their number for
// the whole run.
ProfileTable::ProfileTable(const TempDataMatrix& table)
    : slots_(table.EntryCount()), m_(static_cast<std::size_t>(table.DimensionCount())),
      codes_(static_cast<std::size_t>(table.EntryCount()), static_cast<std::size_t>(table.DimensionCount())) {
    try {
        scales_.resize(static_cast<std::size_t>(slots_));
        scratch_.resize(m_);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    for (std::int32_t i = 0; i < slots_; ++i) {
        const std::int32_t* src = table.Row(i);
        double* dst = codes_.Row(Index(i));
        for (std::size_t k = 0; k < m_; ++k)
            dst[k] = src[k];
        scales_[Index(i)] = table.Scale(i);
    }
}

// The dot product runs over the whole stride, not just the m_ dimensions, so the cells past m_
// must stay zero; Merge writes only the first m_ of a row. Without dimensions the result is 0,
// which avoids a division by zero. The clamp also keeps rounding from lifting a value above 1,
// where the search radius would be the root of a negative number.
double ProfileTable::Similarity(std::int32_t p, std::int32_t q) const {
    if (m_ == 0) return 0.0;
    const double dot = Dot(Codes(p), Codes(q), codes_.Stride());
    const double s = scales_[Index(p)] * scales_[Index(q)] * dot / static_cast<double>(m_);
    return std::clamp(s, -1.0, 1.0);
}

// Compares one profile with four others by the same formula and clamp as Similarity, so a caller
// may mix both in one scan.
void ProfileTable::Similarity4(std::int32_t p, const std::int32_t q[4], double out[4]) const {
    if (m_ == 0) {
        for (int c = 0; c < 4; ++c)
            out[c] = 0.0;
        return;
    }
    const double* rows[4] = {Codes(q[0]), Codes(q[1]), Codes(q[2]), Codes(q[3])};
    double dots[4];
    Dot1x4(Codes(p), rows, codes_.Stride(), dots);
    for (int c = 0; c < 4; ++c)
        out[c] = std::clamp(scales_[Index(p)] * scales_[Index(q[c])] * dots[c] / static_cast<double>(m_),
                            -1.0, 1.0);
}

// Replaces the profile of p by the mean of p and q, weighted by their leaf counts a and b; the row
// of q is left as it was. With a = 3, b = 1 and values 2 and -2 the mean is (3 * 2 - 2) / 4 = 1.
// The means go to scratch_ first because the code step depends on their largest magnitude h. That
// buffer is shared, so merges must not run side by side.
void ProfileTable::Merge(std::int32_t p, std::int32_t q, std::int64_t a, std::int64_t b) {
    double h = 0.0;
    const double wa = static_cast<double>(a), wb = static_cast<double>(b);
    for (std::size_t k = 0; k < m_; ++k) {
        const double g = (wb * Value(q, k) + wa * Value(p, k)) / (wa + wb);
        scratch_[k] = g;
        h = std::max(h, std::fabs(g));
    }
    double* codes = codes_.Row(Index(p));
    // A mean of all zeros, or one with an infinite value, is stored as a zero profile with scale 0
    // instead of being divided by h; its dot product with finite codes is 0.
    if (!(h > 0.0) || !std::isfinite(h)) {
        std::fill(codes, codes + m_, 0.0);
        scales_[Index(p)] = 0.0;
        return;
    }
    for (std::size_t k = 0; k < m_; ++k)
        codes[k] = std::trunc(scratch_[k] / h * 20000.0 + 0.5);
    // The factor is 1 / 20000, the inverse of the step count above: with h = 2 a value of 1
    // becomes code 10000 and the scale 0.0001, which gives 1 again.
    scales_[Index(p)] = h * 0.00005;
}

SpatialCell::SpatialCell(const ProfileTable& table, SpatialRecords& records, SpatialCell* parent)
    : table_(table), records_(records), parent_(parent) {}

void SpatialCell::Build(std::span<const double> lower, std::span<const double> upper,
                        std::span<const std::int32_t> slots) {
    Build(lower, upper, slots, 0);
}

// Copies the box, then either keeps the slots as a bucket or splits the box in two and hands each
// half its slots. With m = 10, 399 slots stay together and 400 are split. An empty list gives an
// empty leaf, which Insert may fill later.
void SpatialCell::Build(std::span<const double> lower, std::span<const double> upper,
                        std::span<const std::int32_t> slots, int level) {
    // Beyond this depth a box is far narrower than any profile difference that matters.
    constexpr int kMaxLevel = 200;
    const std::size_t m = table_.Dimensions();
    lower_.assign(lower.begin(), lower.end());
    upper_.assign(upper.begin(), upper.end());
    // Profiles that agree with the first one within 1e-6 in every dimension would all fall on the
    // same side of nearly every split, so they stay in one bucket whatever their number.
    bool identical = true;
    for (std::size_t i = 1; i < slots.size() && identical; ++i)
        for (std::size_t k = 0; k < m; ++k)
            if (std::fabs(table_.Value(slots[i], k) - table_.Value(slots[0], k)) > 1e-6) {
                identical = false;
                break;
            }
    if (slots.size() < 40 * std::max<std::size_t>(m, 1) || identical || level >= kMaxLevel) {
        for (const std::int32_t slot : slots) {
            // Each slot records its leaf and its place in the bucket, so that a merge can remove
            // it without a search through the tree.
            records_.cell[static_cast<std::size_t>(slot)] = this;
            records_.bucketPosition[static_cast<std::size_t>(slot)] =
                static_cast<std::int32_t>(bucket_.size());
            bucket_.push_back(slot);
        }
        return;
    }
    // The dimension is chosen by the spread of the profiles themselves, while the split value
    // comes from the box. One half can therefore receive no slots at all.
    std::size_t dimension = 0;
    double widest = -1.0;
    for (std::size_t k = 0; k < m; ++k) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const std::int32_t slot : slots) {
            lo = std::min(lo, table_.Value(slot, k));
            hi = std::max(hi, table_.Value(slot, k));
        }
        if (hi - lo > widest) {
            widest = hi - lo;
            dimension = k;
        }
    }
    splitDimension_ = static_cast<std::int32_t>(dimension);
    // The weights add up to 2, so the split lies above the middle by 0.6175 % of the box's width
    // wherever the box is: 0 to 2 splits at 1.01235, and -3 to -1 at -1.98765.
    split_ = (upper_[dimension] * 1.01235 + lower_[dimension] * 0.98765) * 0.5;
    std::vector<std::int32_t> low, high;
    for (const std::int32_t slot : slots)
        (table_.Value(slot, dimension) <= split_ ? low : high).push_back(slot);
    // The halves differ from this box only in the split dimension: the first ends at the split,
    // the second begins there. Each child copies its bounds, so box can be reused for the second.
    std::vector<double> box(upper_);
    box[dimension] = split_;
    first_ = std::make_unique<SpatialCell>(table_, records_, this);
    first_->Build(lower_, box, low, level + 1);
    box = lower_;
    box[dimension] = split_;
    second_ = std::make_unique<SpatialCell>(table_, records_, this);
    second_->Build(box, upper_, high, level + 1);
}

// Descends with the same test that Build used, where a value equal to the split goes to the first
// child; a different rule would put the slot outside its leaf's box. The leaf is never split here,
// so a bucket may grow past the limit Build keeps.
void SpatialCell::Insert(std::int32_t slot) {
    SpatialCell* cell = this;
    while (!cell->IsLeaf())
        cell = table_.Value(slot, static_cast<std::size_t>(cell->splitDimension_)) <= cell->split_
                   ? cell->first_.get()
                   : cell->second_.get();
    records_.cell[static_cast<std::size_t>(slot)] = cell;
    records_.bucketPosition[static_cast<std::size_t>(slot)] = static_cast<std::int32_t>(cell->bucket_.size());
    cell->bucket_.push_back(slot);
}

// Erasing moves the later slots forward by one, so their recorded positions are renewed: removing
// position 0 from 5, 8, 2 leaves 8 at 0 and 2 at 1. The removed slot's own records stay stale
// until it is inserted again.
void SpatialCell::Remove(std::int32_t position) {
    bucket_.erase(bucket_.begin() + position);
    for (std::size_t p = static_cast<std::size_t>(position); p < bucket_.size(); ++p)
        records_.bucketPosition[static_cast<std::size_t>(bucket_[p])] = static_cast<std::int32_t>(p);
}

// For a point inside the box this is the distance to the nearest face. When it exceeds the search
// radius, no profile outside the box can be within reach.
double SpatialCell::FaceDistance(std::span<const double> v) const {
    double nearest = 1e50;
    for (std::size_t k = 0; k < v.size(); ++k)
        nearest = std::min({nearest, std::fabs(v[k] - lower_[k]), std::fabs(v[k] - upper_[k])});
    return nearest;
}

// The best similarity, partner and radius are passed by reference and carried from cell to cell,
// so each find narrows the rest of the search.
void SpatialCell::Search(std::int32_t query, std::span<const double> v,
                         const std::vector<std::int32_t>& listPosition, double& best, std::int32_t& partner,
                         double& radius) const {
    // A gap wider than the radius in a single dimension already makes the whole distance larger,
    // so the cell and everything below it can be left out.
    for (std::size_t k = 0; k < v.size(); ++k)
        if (v[k] - upper_[k] > radius || lower_[k] - v[k] > radius) return;
    if (!IsLeaf()) {
        // The half that holds the query comes first: a close partner found there shrinks the
        // radius and often rules out the other half.
        const bool high = v[static_cast<std::size_t>(splitDimension_)] > split_;
        (high ? second_ : first_)->Search(query, v, listPosition, best, partner, radius);
        (high ? first_ : second_)->Search(query, v, listPosition, best, partner, radius);
        return;
    }
    const double m = static_cast<double>(table_.Dimensions());
    for (const std::int32_t slot : bucket_) {
        if (slot == query) continue;
        const double s = table_.Similarity(query, slot);
        if (s > best) {
            best = s;
            // Buckets hold slots, but the chain works with positions in the current list, so the
            // find is translated here.
            partner = listPosition[static_cast<std::size_t>(slot)];
            // For profiles whose squares add up to at most m, the squared distance is at most (2 -
            // 2 s) m, so a more similar profile must lie inside this radius. With m = 100 and s =
            // 0.5 it is 10; at s = 1 it is 0.
            radius = std::sqrt((2.0 - 2.0 * s) * m);
        }
    }
}

namespace {

// A full scan splits into chunks of this many clusters on several threads once the list is long.
constexpr std::size_t kChunk = 1024;

// One clustering run. A slot names a profile and its node for good, while a position is a place in
// list_, which changes with every merge; list_ maps positions to slots and position_ maps back.
// The progress link is held by reference and must outlive the run.
class LargeSetRun {
public:
    LargeSetRun(const TempDataMatrix& table, bool useTree, bool squared, const ProgressLink& link,
                int threads)
        : profiles_(table), useTree_(useTree), squared_(squared), link_(link), pool_(std::max(1, threads)) {}

    std::unique_ptr<DendroNode> Run() {
        const std::int32_t n = profiles_.Slots();
        if (n < 2) return nullptr;
        const auto size = static_cast<std::size_t>(n);
        nodes_.resize(size);
        list_.resize(size);
        position_.resize(size);
        for (std::int32_t k = 0; k < n; ++k) {
            nodes_[static_cast<std::size_t>(k)] = DendroNode::MakeLeaf(k + 1);
            // During the run depth carries the node's slot, 0-based, whereas the leaf index counts
            // from 1.
            nodes_[static_cast<std::size_t>(k)]->depth = k;
            list_[static_cast<std::size_t>(k)] = k;
            position_[static_cast<std::size_t>(k)] = k;
        }
        if (useTree_ && !BuildTree()) return nullptr;
        // Both callbacks take positions, not slots. A chain that did not finish yields no tree,
        // just as a stopped tree build does.
        const bool joined = RunPartnerChain(
            link_, list_, n, [this](std::int32_t x) { return Partner(x); },
            [this](std::int32_t i, std::int32_t t, double s) { Merge(i, t, s); });
        if (!joined) return nullptr;
        // Each merge puts the new cluster at the front of the list, so the root is found through
        // position 0.
        std::unique_ptr<DendroNode> root = std::move(nodes_[static_cast<std::size_t>(list_[0])]);
        root->parent = nullptr;
        root->branchLength = 0;
        return root;
    }

private:
    // Takes the range of the profiles in each dimension as the root box and sorts all slots into
    // it. Returns false when progress asks to stop, which is checked once per dimension.
    bool BuildTree() {
        const std::size_t m = profiles_.Dimensions();
        std::vector<double> lower(m), upper(m);
        for (std::size_t k = 0; k < m; ++k) {
            if (!link_.KeepGoing()) return false;
            double lo = 1e20, hi = -1e20;
            for (std::int32_t slot = 0; slot < profiles_.Slots(); ++slot) {
                lo = std::min(lo, profiles_.Value(slot, k));
                hi = std::max(hi, profiles_.Value(slot, k));
            }
            // Values from -2 to 2 give a margin of 0.49362 on each side. Later weighted means stay
            // between the extremes of their parts, apart from rounding, so the root box need not
            // grow.
            const double widen = (hi - lo) * 0.123405;
            lower[k] = lo - widen;
            upper[k] = hi + widen;
        }
        // The records must have their full size before the build, because the leaves write into
        // them by slot.
        records_.cell.assign(static_cast<std::size_t>(profiles_.Slots()), nullptr);
        records_.bucketPosition.assign(static_cast<std::size_t>(profiles_.Slots()), 0);
        root_ = std::make_unique<SpatialCell>(profiles_, records_, nullptr);
        root_->Build(lower, upper, list_);
        query_.resize(m);
        return true;
    }

    std::pair<std::int32_t, double> Partner(std::int32_t x) const {
        return useTree_ ? BestPartnerInTree(x) : BestPartner(x);
    }

    double Similarity(std::int32_t p, std::int32_t q) const {
        const double s = profiles_.Similarity(p, q);
        return squared_ ? s * s : s;
    }

    // The first position with the highest similarity to position x; x itself with -2 when alone.
    std::pair<std::int32_t, double> BestPartner(std::int32_t x) const {
        // With squared_ the squares are compared, so a strong opposite course can win: -0.9 counts
        // as 0.81 and beats 0.8 with 0.64.
        const std::int32_t slot = list_[static_cast<std::size_t>(x)];
        // Four candidates at a time share the loads of the query; the order of the comparisons,
        // and so the first of equal similarities, stays that of the positions.
        auto scan = [&](std::size_t begin, std::size_t end, std::int32_t& partner, double& best) {
            std::int32_t group[4];
            std::size_t positions[4];
            int held = 0;
            auto flush = [&](int count) {
                double s[4];
                if (count == 4) {
                    profiles_.Similarity4(slot, group, s);
                } else {
                    for (int c = 0; c < count; ++c)
                        s[c] = profiles_.Similarity(slot, group[c]);
                }
                for (int c = 0; c < count; ++c) {
                    const double v = squared_ ? s[c] * s[c] : s[c];
                    if (v > best) {
                        best = v;
                        partner = static_cast<std::int32_t>(positions[c]);
                    }
                }
            };
            for (std::size_t y = begin; y < end; ++y) {
                if (static_cast<std::int32_t>(y) == x) continue;
                group[held] = list_[y];
                positions[held] = y;
                if (++held == 4) {
                    flush(4);
                    held = 0;
                }
            }
            if (held) flush(held);
        };
        std::int32_t partner = x;
        // Lower than any clamped similarity, so the first candidate is always taken.
        double best = -2.0;
        const std::size_t n = list_.size();
        if (pool_.Size() == 1 || n < 2 * kChunk) {
            scan(0, n, partner, best);
            return {partner, best};
        }
        // Rounded up, so the last chunk may be short: 2500 clusters give two chunks of 1024 and
        // one of 452.
        const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
        if (partials_.size() < static_cast<std::size_t>(chunks))
            partials_.resize(static_cast<std::size_t>(chunks));
        auto job = [&](int chunk) {
            Partial& p = partials_[static_cast<std::size_t>(chunk)];
            // The results are kept between calls, so an old find must be cleared first. A chunk
            // that holds nothing but x leaves position at -1 and is passed over below.
            p = Partial();
            const std::size_t begin = static_cast<std::size_t>(chunk) * kChunk;
            scan(begin, std::min(n, begin + kChunk), p.position, p.similarity);
        };
        pool_.Run(job, chunks);
        // In chunk order, a later chunk only wins with a strictly higher similarity.
        for (int c = 0; c < chunks; ++c) {
            const Partial& p = partials_[static_cast<std::size_t>(c)];
            if (p.position >= 0 && p.similarity > best) {
                best = p.similarity;
                partner = p.position;
            }
        }
        return {partner, best};
    }

    // Searches the query's own leaf first, then climbs and searches the sibling at each level. The
    // profile is copied to the shared query_, so calls must not overlap.
    std::pair<std::int32_t, double> BestPartnerInTree(std::int32_t x) const {
        const std::int32_t slot = list_[static_cast<std::size_t>(x)];
        for (std::size_t k = 0; k < query_.size(); ++k)
            query_[k] = profiles_.Value(slot, k);
        double best = -2.0, radius = 1e20;
        std::int32_t partner = -1;
        const SpatialCell* cell = records_.cell[static_cast<std::size_t>(slot)];
        cell->Search(slot, query_, position_, best, partner, radius);
        for (const SpatialCell* up = cell->Parent(); up; cell = up, up = up->Parent()) {
            up->Other(cell)->Search(slot, query_, position_, best, partner, radius);
            // Everything inside this ancestor's box has now been searched; once the whole radius
            // fits into it, the cells further up cannot hold a better partner.
            if (up->FaceDistance(query_) > radius) break;
        }
        if (partner < 0) return {x, -2.0};
        return {partner, best};
    }

    // Joins positions i and t into slot i; slot t drops out of the list and its node is moved
    // away. The leaf counts are read first, since the join takes both nodes and the profile mean
    // needs them as weights.
    void Merge(std::int32_t i, std::int32_t t, double s) {
        const std::int32_t slotI = list_[static_cast<std::size_t>(i)];
        const std::int32_t slotT = list_[static_cast<std::size_t>(t)];
        auto& nodeI = nodes_[static_cast<std::size_t>(slotI)];
        auto& nodeT = nodes_[static_cast<std::size_t>(slotT)];
        const std::int64_t sizeI = nodeI->leafCount, sizeT = nodeT->leafCount;
        // Similarity 1 gives 0, 0.75 gives 4000 and -1 gives 32000. Each branch is the rest above
        // the child's own distance: a child joined at 1500 gets a branch of 2500 here.
        const auto distance = static_cast<std::int32_t>(std::trunc((1.0 - s) * 16000.0));
        nodeT->branchLength = distance - nodeT->distance;
        nodeI->branchLength = distance - nodeI->distance;
        auto joined = DendroNode::Join(std::move(nodeT), std::move(nodeI), distance);
        joined->depth = slotI;
        nodes_[static_cast<std::size_t>(slotI)] = std::move(joined);
        profiles_.Merge(slotI, slotT, sizeI, sizeT);

        std::vector<std::int32_t> next;
        next.reserve(list_.size() - 1);
        // The merged cluster moves to the front and the others keep their order: slots 4, 7, 2, 9
        // with i = 1 and t = 3 become 7, 4, 2.
        next.push_back(slotI);
        for (std::size_t p = 0; p < list_.size(); ++p)
            if (static_cast<std::int32_t>(p) != i && static_cast<std::int32_t>(p) != t)
                next.push_back(list_[p]);
        list_.swap(next);
        for (std::size_t p = 0; p < list_.size(); ++p)
            position_[static_cast<std::size_t>(list_[p])] = static_cast<std::int32_t>(p);

        // The insertion must follow the profile merge, because it descends by the new mean. Each
        // bucket position is read only when its turn comes: if both slots share a leaf, the first
        // removal may shift the second.
        if (useTree_) {
            for (const std::int32_t gone : {slotT, slotI}) {
                SpatialCell* cell = records_.cell[static_cast<std::size_t>(gone)];
                cell->Remove(records_.bucketPosition[static_cast<std::size_t>(gone)]);
            }
            root_->Insert(slotI);
        }
    }

    ProfileTable profiles_;
    bool useTree_;
    bool squared_;
    const ProgressLink& link_;
    std::vector<std::unique_ptr<DendroNode>> nodes_;
    std::vector<std::int32_t> list_;
    std::vector<std::int32_t> position_;
    SpatialRecords records_;
    std::unique_ptr<SpatialCell> root_;
    mutable std::vector<double> query_;
    // Aligned to 64 bytes so that threads writing neighbouring results do not share a cache line.
    struct alignas(64) Partial {
        double similarity = -2.0;
        std::int32_t position = -1;
    };
    mutable StepPool pool_;
    mutable std::vector<Partial> partials_;
};

} // namespace

// A thread count of 0 or less stands for the default count. The result is null for fewer than two
// entries and for a run that was stopped.
std::unique_ptr<DendroNode> ClusterLargeSet(const TempDataMatrix& table, bool useTree, bool squared,
                                            const ProgressLink& link, int threads) {
    if (threads <= 0) threads = DefaultThreadCount();
    // Small sets: the threads would only wait for each other.
    if (table.EntryCount() < static_cast<std::int32_t>(2 * kChunk)) threads = 1;
    return LargeSetRun(table, useTree, squared, link, threads).Run();
}

} // namespace clustering
