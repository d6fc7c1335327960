// Agglomerative clustering on the 16-bit distance cells: UPGMA, Ward, single and complete linkage.
//
// The primitive algorithm with a nearest neighbour per cluster: each step merges the cluster with
// the smallest nearest distance (the first such cluster number on ties) with its neighbour, writes
// the merged distances into the neighbour's slot and repairs only the neighbours that pointed at the
// merged pair (the last of equal minima wins there). The merged cluster becomes number 1 and the
// others keep their order, which is what the tie rules refer to. Update rules, for a cluster k with
// u = d(k, B), v = d(k, A), a = |B|, b = |A|, c = |k|, d = d(A, B), an unknown u or v replaced by
// the other:
// - UPGMA: (v b + u a) / (a + b), kept exact. A distance between clusters P and Q is the mean of
//   their |P| |Q| cells, so it is held as the double nearest to S / (|P| |Q|), S the integer sum of
//   those cells; S is recovered by rounding d |P| |Q| (exact while S < 2^51) and the merged mean is
//   one correctly rounded division, so equal means compare equal. The 16-bit square holds the floor
//   of each mean, which orders like the mean; the exact mean of a pair lives in a double row of the
//   slot of whichever of the two was formed later (so a merge writes its own row and no column), and
//   ties within one floor are settled on them. Truncating at every merge
//   instead would let the error add up over a cluster's history and change the tree.
// - Ward, on the distances transformed by T(x) = 30000 x / (30000 - x) after clamping to 29999:
//   G = (T(v)(b + c) + T(u)(a + c) - T(d) c) / (a + b + c), back-transformed by 30000 G / (G + 30000).
// - Single: min(u, v). Complete: max(u, v).
// 60100 marks an unknown distance: never picked, and kept when both u and v are unknown.
//
// The distances live in a square copy (DistanceSquare): the merge reads the rows of A and B and
// each repair scans one row with vector instructions, where a cell mask hides the removed clusters.
// Every cluster's update depends only on the cells of that cluster, so the loop runs in slot order
// (sequential memory) and the tie rules are applied on cluster numbers explicitly.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"
#include "analysis/clustering/step_pool.h"
#include "foundation/string_stream.h"

namespace clustering {

namespace {

constexpr std::int32_t kUnknown = SimilarityMatrix::kUnknown;
constexpr std::int32_t kNoNeighbourDistance = 3000000;
constexpr std::size_t kPrefetchAhead = 16;
// Below this many clusters a merge step runs on one thread; above it in chunks of kChunk clusters
// (a few microseconds of work each, against about one of handing a chunk out).
constexpr std::size_t kParallelClusters = 2048;
constexpr std::size_t kChunk = 256;

// The exact UPGMA mean of k with A u B from u = d(k, B), v = d(k, A), a = |B|, b = |A|, c = |k|.
double CombineMean(double u, double v, std::int64_t a, std::int64_t b, std::int64_t c) {
    const bool uUnknown = u >= kUnknown, vUnknown = v >= kUnknown;
    if (uUnknown && vUnknown) return kUnknown;
    if (uUnknown) u = v;
    if (vUnknown) v = u;
    // The products lie within 1e-3 of whole non-negative sums, so adding 0.5 and truncating rounds them.
    const auto whole = [](double x) { return static_cast<double>(static_cast<std::int64_t>(x + 0.5)); };
    const double sum = whole(v * double(c * b)) + whole(u * double(c * a));
    return sum / double(c * (a + b));
}

template <std::int32_t L>
std::int32_t Combine(std::int32_t u, std::int32_t v, std::int32_t d, std::int64_t a, std::int64_t b,
                     std::int64_t c) {
    const bool bothUnknown = u == kUnknown && v == kUnknown;
    if (u == kUnknown) u = v;
    if (v == kUnknown) v = u;
    if constexpr (L == kUpgma) {
        // Both operands are exact in a double and the quotient is at least 1/(a+b) away from the
        // next integer unless it is one, so the truncated double quotient is the integer quotient.
        return static_cast<std::int32_t>(double(std::int64_t(v) * b + std::int64_t(u) * a) / double(a + b));
    } else if constexpr (L == kWard) {
        if (bothUnknown) return kUnknown;
        auto t = [](std::int32_t x) {
            const double y = std::min(x, 29999);
            return y * 30000.0 / (30000.0 - y);
        };
        double g = (t(v) * double(b + c) + t(u) * double(a + c) - t(d) * double(c)) / double(a + b + c);
        // A negative combination would leave the 16-bit range; it means the pair sits on top of k.
        if (!(g > 0.0)) g = 0.0;
        return static_cast<std::int32_t>(std::trunc(g * 30000.0 / (g + 30000.0)));
    } else if constexpr (L == kSingleLinkage) {
        return std::min(u, v);
    } else {
        return std::max(u, v);
    }
}

// Cluster numbers follow from the order of creation: the newest cluster is number 1 and the others
// keep their order, so a smaller number means a later merge, and clusters never merged (leaves)
// come last in slot order. The key encodes that, and no renumbering pass is needed.
class Agglomeration {
public:
    Agglomeration(DistanceSquare& square, const ProgressLink& link, int threads)
        : sq_(square), link_(link), pool_(std::max(1, threads)),
          locals_(static_cast<std::size_t>(pool_.Size())) {}

    template <std::int32_t L> std::unique_ptr<DendroNode> Run() {
        const std::int32_t n = sq_.Size();
        if (n < 2) return nullptr;
        link_.SetStatusText("Calculating dendrogram.");
        const auto size = static_cast<std::size_t>(n);
        nodes_.resize(size);
        for (auto* v : {&nn_, &size_, &alive_})
            v->resize(size);
        nd_.resize(size);
        if constexpr (L == kUpgma) {
            exact_.assign(size, nullptr);
            formed_.assign(size, 0);
        }
        key_.resize(size);
        mask_.assign(sq_.Stride(), DistanceSquare::kHidden);
        for (std::int32_t k = 0; k < n; ++k) {
            const auto ks = static_cast<std::size_t>(k);
            nodes_[ks] = DendroNode::MakeLeaf(k + 1);
            nodes_[ks]->depth = k + 1;
            size_[ks] = 1;
            key_[ks] = LeafKey(k);
            alive_[ks] = k;
            mask_[ks] = 0;
        }
        // Every slot's first nearest neighbour is a scan of its own row: rows in chunks on all threads.
        const int rowChunks = static_cast<int>((size + kChunk - 1) / kChunk);
        auto nearestJob = [&](int chunk) {
            const auto begin = static_cast<std::int32_t>(static_cast<std::size_t>(chunk) * kChunk);
            const auto end =
                static_cast<std::int32_t>(std::min(size, static_cast<std::size_t>(chunk + 1) * kChunk));
            for (std::int32_t s = begin; s < end; ++s)
                Nearest<L>(s, false);
        };
        pool_.Run(nearestJob, rowChunks);
        Candidate first;
        for (std::int32_t s = 0; s < n; ++s)
            first.Offer(nd_[static_cast<std::size_t>(s)], s, key_[static_cast<std::size_t>(s)]);
        std::int32_t slotA = first.slot;
        std::int32_t lastPercent = -10;
        for (std::int32_t step = 1; link_.KeepGoing() && alive_.size() >= 2; ++step) {
            const auto percent = static_cast<std::int32_t>(
                std::pow(double(n - static_cast<std::int32_t>(alive_.size())) / double(n), 0.33) * 100.0);
            if (percent > lastPercent) {
                lastPercent = percent;
                stringstr text;
                text << "Calculating dendrogram: " << percent << "% completed.";
                link_.SetStatusText(text.Text());
            }
            if (slotA < 0 || nn_[static_cast<std::size_t>(slotA)] < 0) return nullptr;
            slotA = Merge<L>(slotA, step);
        }
        if (alive_.size() != 1) return nullptr;
        std::unique_ptr<DendroNode> root = std::move(nodes_[static_cast<std::size_t>(alive_[0])]);
        root->parent = nullptr;
        return root;
    }

private:
    // Above any step count, and small enough that the shifted key stays positive.
    static constexpr std::int64_t kLeafRank = std::int64_t(1) << 30;

    static std::int64_t LeafKey(std::int32_t slot) { return (kLeafRank << 32) | slot; }
    static std::int64_t MergedKey(std::int32_t step, std::int32_t slot) {
        return (static_cast<std::int64_t>(kLeafRank - step) << 32) | slot;
    }

    // The smallest nearest distance, the smallest key (cluster number) on ties; unknown never.
    struct Candidate {
        double distance = kNoNeighbourDistance;
        std::int32_t slot = -1;
        std::int64_t key = 0;

        void Offer(double d, std::int32_t s, std::int64_t k) {
            if (d == kUnknown) return;
            if (d < distance || (d == distance && slot >= 0 && k < key)) {
                distance = d;
                slot = s;
                key = k;
            }
        }
        void Take(const Candidate& other) { Offer(other.distance, other.slot, other.key); }
    };

    struct alignas(64) Local {
        Candidate merged;
        Candidate next;
    };

    // Nearest neighbour (a slot) of slot s among the clusters the mask leaves visible (s's own cell
    // is hidden on the diagonal); unknown cells never qualify. Equal minima go to the smallest
    // cluster number, or with `lastWins` to the largest.
    template <std::int32_t L> void Nearest(std::int32_t s, bool lastWins) {
        const auto ss = static_cast<std::size_t>(s);
        const std::uint16_t* row = sq_.Row(s);
        const std::size_t stride = sq_.Stride();
        const std::uint16_t best = MaskedRowMinimum(row, mask_.data(), stride);
        if (best >= kUnknown) {
            nd_[ss] = kNoNeighbourDistance;
            nn_[ss] = -1;
            return;
        }
        std::int32_t who = -1;
        double bestExact = best;
        for (std::size_t j = MaskedRowFind(row, mask_.data(), stride, best, 0); j < stride;
             j = MaskedRowFind(row, mask_.data(), stride, best, j + 1)) {
            if constexpr (L == kUpgma) {
                // Every mean on this floor lies below the next floor: the least mean is among them.
                const double e = Mean(ss, j, best);
                if (who >= 0 && e > bestExact) continue;
                if (who < 0 || e < bestExact) {
                    bestExact = e;
                    who = static_cast<std::int32_t>(j);
                    continue;
                }
            }
            if (who < 0 || (lastWins ? key_[j] > key_[static_cast<std::size_t>(who)]
                                     : key_[j] < key_[static_cast<std::size_t>(who)]))
                who = static_cast<std::int32_t>(j);
        }
        nd_[ss] = bestExact;
        nn_[ss] = who;
    }

    // The exact mean between slots s and j whose cell is `cell` (known).
    // A pair's mean lives in the row of the cluster formed later, so a merge writes only its own row.
    double Mean(std::size_t s, std::size_t j, std::uint16_t cell) const {
        if (formed_[s] > formed_[j]) return exact_[s][j];
        if (formed_[j] > formed_[s]) return exact_[j][s];
        return cell;
    }
    double MeanOrUnknown(std::size_t s, std::size_t j, std::uint16_t cell) const {
        return cell >= kUnknown ? double(kUnknown) : Mean(s, j, cell);
    }

    double* TakeRow() {
        if (!freeRows_.empty()) {
            double* r = freeRows_.back();
            freeRows_.pop_back();
            return r;
        }
        // Rows come in slabs on huge pages: the merges read them a column at a time, and rows of their
        // own small pages would cost a page walk per read. Left uninitialised: a row is written in full
        // for the alive slots before it is read.
        const std::size_t stride = sq_.Stride();
        rowStore_.emplace_back(kRowsPerSlab * stride * sizeof(double));
        auto* slab = static_cast<double*>(rowStore_.back().Data());
        for (std::size_t r = kRowsPerSlab; r-- > 1;)
            freeRows_.push_back(slab + r * stride);
        return slab;
    }

    // Joins cluster A with its neighbour B and answers the next A.
    template <std::int32_t L> std::int32_t Merge(std::int32_t slotA, std::int32_t step) {
        const std::int32_t slotB = nn_[static_cast<std::size_t>(slotA)];
        const auto sa = static_cast<std::size_t>(slotA), sb = static_cast<std::size_t>(slotB);
        std::uint16_t* rowA = sq_.Row(slotA);
        std::uint16_t* rowB = sq_.Row(slotB);
        const std::int32_t d = rowA[sb];
        // The row that holds the merged cluster's means: B's, else A's, else a new one.
        double* meanRow = nullptr;
        if constexpr (L == kUpgma) {
            meanRow = exact_[sb] ? exact_[sb] : exact_[sa] ? exact_[sa] : TakeRow();
        }
        const std::int64_t sizeA = size_[sa], sizeB = size_[sb];
        mask_[sa] = DistanceSquare::kHidden;
        mask_[sb] = DistanceSquare::kHidden;

        const std::size_t alive = alive_.size();
        // Few clusters left: the threads would only wait for each other.
        const int parts = alive < kParallelClusters ? 1 : static_cast<int>((alive + kChunk - 1) / kChunk);
        if (locals_.size() < static_cast<std::size_t>(parts)) locals_.resize(static_cast<std::size_t>(parts));
        auto job = [&](int part) {
            Local& local = locals_[static_cast<std::size_t>(part)];
            local = Local();
            const std::size_t begin =
                alive * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
            const std::size_t end =
                alive * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts);
            for (std::size_t p = begin; p < end; ++p) {
                // The column cells lie one row apart: fetch them ahead, or every store waits.
                if (p + kPrefetchAhead < end) {
                    const auto ahead = static_cast<std::size_t>(alive_[p + kPrefetchAhead]);
                    __builtin_prefetch(sq_.Row(static_cast<std::int32_t>(ahead)) + sb, 1, 3);
                    // So are the means to A and B that a cluster formed after them holds.
                    if constexpr (L == kUpgma) {
                        if (formed_[ahead] > formed_[sb]) __builtin_prefetch(exact_[ahead] + sb, 0, 3);
                        if (formed_[ahead] > formed_[sa]) __builtin_prefetch(exact_[ahead] + sa, 0, 3);
                    }
                }
                const std::int32_t s = alive_[p];
                if (s == slotA || s == slotB) continue;
                const auto ss = static_cast<std::size_t>(s);
                double merged;
                std::uint16_t cell;
                if constexpr (L == kUpgma) {
                    merged = CombineMean(MeanOrUnknown(ss, sb, rowB[ss]), MeanOrUnknown(ss, sa, rowA[ss]),
                                         sizeB, sizeA, size_[ss]);
                    // Means are below 32001 or unknown, so the conversion is the floor.
                    cell = static_cast<std::uint16_t>(merged);
                    meanRow[ss] = merged;
                } else {
                    cell = static_cast<std::uint16_t>(
                        Combine<L>(rowB[ss], rowA[ss], d, sizeB, sizeA, size_[ss]));
                    merged = cell;
                }
                rowB[ss] = cell;
                sq_.Row(s)[sb] = cell;
                if (nn_[ss] == slotA || nn_[ss] == slotB) Nearest<L>(s, true);
                if (merged < nd_[ss]) {
                    nd_[ss] = merged;
                    nn_[ss] = slotB;
                }
                // The merged cluster's nearest: the first cluster number at the minimum (an unknown
                // distance counts here, as it does when the neighbours are set up).
                if (merged < local.merged.distance ||
                    (merged == local.merged.distance && key_[ss] < local.merged.key)) {
                    local.merged.distance = merged;
                    local.merged.slot = s;
                    local.merged.key = key_[ss];
                }
                local.next.Offer(nd_[ss], s, key_[ss]);
            }
        };
        pool_.Run(job, parts);

        Candidate merged, next;
        for (int part = 0; part < parts; ++part) {
            const Local& local = locals_[static_cast<std::size_t>(part)];
            if (local.merged.distance < merged.distance ||
                (local.merged.distance == merged.distance && local.merged.key < merged.key))
                merged = local.merged;
            next.Take(local.next);
        }
        mask_[sb] = 0;
        if constexpr (L == kUpgma) {
            if (exact_[sa] && exact_[sa] != meanRow) freeRows_.push_back(exact_[sa]);
            exact_[sa] = nullptr;
            exact_[sb] = meanRow;
            formed_[sb] = step;
        }

        auto& first = nodes_[sa];
        auto& second = nodes_[sb];
        first->branchLength = d - first->distance;
        second->branchLength = d - second->distance;
        auto joined = DendroNode::Join(std::move(first), std::move(second), d);
        joined->depth = slotB + 1;
        nodes_[sb] = std::move(joined);
        nd_[sb] = merged.distance;
        nn_[sb] = merged.slot;
        size_[sb] = static_cast<std::int32_t>(sizeA + sizeB);
        key_[sb] = MergedKey(step, slotB);
        alive_.erase(std::lower_bound(alive_.begin(), alive_.end(), slotA));
        next.Offer(nd_[sb], slotB, key_[sb]);
        return next.slot;
    }

    DistanceSquare& sq_;
    const ProgressLink& link_;
    StepPool pool_;
    std::vector<Local> locals_;
    // By slot: the cluster's subtree, nearest distance and neighbour (a slot), leaf count, key.
    std::vector<std::unique_ptr<DendroNode>> nodes_;
    std::vector<double> nd_;
    std::vector<std::int32_t> nn_, size_;
    // UPGMA: by slot, the exact means of a merged cluster to the clusters formed before it (null for a
    // leaf), and the rows not in use.
    std::vector<double*> exact_;
    // The step that formed the slot's cluster, 0 for a leaf.
    std::vector<std::int32_t> formed_;
    std::vector<double*> freeRows_;
    static constexpr std::size_t kRowsPerSlab = 64;
    std::vector<BigBlock> rowStore_;
    std::vector<std::int64_t> key_;
    // The slots in use, ascending, and the cell mask that hides the others.
    std::vector<std::int32_t> alive_;
    std::vector<std::uint16_t> mask_;
};

} // namespace

std::unique_ptr<DendroNode> ClusterAgglomerative(DistanceSquare& work, std::int32_t linkage,
                                                 const ProgressLink& link, int threads) {
    CheckLinkageCode(linkage);
    if (work.Size() < 2) return nullptr;
    if (threads <= 0) threads = DefaultThreadCount();
    Agglomeration run(work, link, work.Size() < static_cast<std::int32_t>(kParallelClusters) ? 1 : threads);
    switch (linkage) {
    case kUpgma:
        return run.Run<kUpgma>();
    case kWard:
        return run.Run<kWard>();
    case kSingleLinkage:
        return run.Run<kSingleLinkage>();
    case kCompleteLinkage:
        return run.Run<kCompleteLinkage>();
    default:
        assert(!"linkage is not agglomerative");
        return nullptr;
    }
}

} // namespace clustering
