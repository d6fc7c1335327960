// Agglomerative clustering on the 16-bit distance cells: UPGMA, Ward, single and complete linkage.
//
// The primitive algorithm with a nearest neighbour per cluster: each step merges the cluster with
// the smallest nearest distance (the first such cluster number on ties) with its neighbour, writes
// the merged distances into the neighbour's slot and repairs only the neighbours that pointed at the
// merged pair (the last of equal minima wins there). The merged cluster becomes number 1 and the
// others keep their order, which is what the tie rules refer to. Update rules, for a cluster k with
// u = d(k, B), v = d(k, A), a = |B|, b = |A|, c = |k|, d = d(A, B), an unknown u or v replaced by
// the other:
// - UPGMA: (v b + u a) / (a + b), integer division.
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
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"
#include "foundation/string_stream.h"

namespace clustering {

namespace {

constexpr std::int32_t kUnknown = SimilarityMatrix::kUnknown;
constexpr std::int32_t kNoNeighbourDistance = 3000000;
constexpr std::size_t kPrefetchAhead = 16;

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

class Agglomeration {
public:
    Agglomeration(DistanceSquare& square, const ProgressLink& link) : sq_(square), link_(link) {}

    template <std::int32_t L> std::unique_ptr<DendroNode> Run() {
        const std::int32_t n = sq_.Size();
        if (n < 2) return nullptr;
        link_.SetStatusText("Calculating dendrogram.");
        const auto size = static_cast<std::size_t>(n);
        nodes_.resize(size);
        for (auto* v : {&nd_, &nn_, &size_, &numberOf_, &alive_})
            v->resize(size);
        mask_.assign(sq_.Stride(), DistanceSquare::kHidden);
        for (std::int32_t k = 0; k < n; ++k) {
            const auto ks = static_cast<std::size_t>(k);
            nodes_[ks] = DendroNode::MakeLeaf(k + 1);
            nodes_[ks]->depth = k + 1;
            size_[ks] = 1;
            numberOf_[ks] = k;
            alive_[ks] = k;
            mask_[ks] = 0;
        }
        for (std::int32_t s = 0; s < n; ++s)
            Nearest(s, false);
        std::int32_t lastPercent = -10;
        while (link_.KeepGoing() && alive_.size() >= 2) {
            const auto percent = static_cast<std::int32_t>(
                std::pow(double(n - static_cast<std::int32_t>(alive_.size())) / double(n), 0.33) * 100.0);
            if (percent > lastPercent) {
                lastPercent = percent;
                stringstr text;
                text << "Calculating dendrogram: " << percent << "% completed.";
                link_.SetStatusText(text.Text());
            }
            if (!MergeClosest<L>()) return nullptr;
        }
        if (alive_.size() != 1) return nullptr;
        std::unique_ptr<DendroNode> root = std::move(nodes_[static_cast<std::size_t>(alive_[0])]);
        root->parent = nullptr;
        return root;
    }

private:
    // Nearest neighbour (a slot) of slot s among the clusters the mask leaves visible (s's own cell
    // is hidden on the diagonal); unknown cells never qualify. Equal minima go to the smallest
    // cluster number, or with `lastWins` to the largest.
    void Nearest(std::int32_t s, bool lastWins) {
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
        for (std::size_t j = MaskedRowFind(row, mask_.data(), stride, best, 0); j < stride;
             j = MaskedRowFind(row, mask_.data(), stride, best, j + 1)) {
            if (who < 0) {
                who = static_cast<std::int32_t>(j);
                continue;
            }
            const std::int32_t number = numberOf_[j], held = numberOf_[static_cast<std::size_t>(who)];
            if (lastWins ? number > held : number < held) who = static_cast<std::int32_t>(j);
        }
        nd_[ss] = best;
        nn_[ss] = who;
    }

    template <std::int32_t L> bool MergeClosest() {
        // A: the cluster with the smallest nearest distance, the smallest number on ties.
        std::int32_t slotA = -1, best = kNoNeighbourDistance, bestNumber = 0;
        for (const std::int32_t s : alive_) {
            const auto ss = static_cast<std::size_t>(s);
            const std::int32_t d = nd_[ss];
            if (d == kUnknown) continue;
            if (d < best || (d == best && slotA >= 0 && numberOf_[ss] < bestNumber)) {
                best = d;
                slotA = s;
                bestNumber = numberOf_[ss];
            }
        }
        const std::int32_t slotB = slotA < 0 ? -1 : nn_[static_cast<std::size_t>(slotA)];
        if (slotA < 0 || slotB < 0) return false;

        const auto sa = static_cast<std::size_t>(slotA), sb = static_cast<std::size_t>(slotB);
        std::uint16_t* rowA = sq_.Row(slotA);
        std::uint16_t* rowB = sq_.Row(slotB);
        const std::int32_t d = rowA[sb];
        const std::int64_t sizeA = size_[sa], sizeB = size_[sb];
        const std::int32_t a = numberOf_[sa], b = numberOf_[sb];
        mask_[sa] = DistanceSquare::kHidden;
        mask_[sb] = DistanceSquare::kHidden;

        // Renumbering: the merged cluster is 0, the others follow in their order.
        auto renumber = [a, b](std::int32_t old) { return 1 + old - (a < old) - (b < old); };

        std::int32_t newNd = kNoNeighbourDistance, newNn = -1, newNnNumber = 0;
        const std::size_t alive = alive_.size();
        for (std::size_t p = 0; p < alive; ++p) {
            // The column cells lie one row apart: fetch them ahead, or every store waits for memory.
            if (p + kPrefetchAhead < alive)
                __builtin_prefetch(sq_.Row(alive_[p + kPrefetchAhead]) + sb, 1, 3);
            const std::int32_t s = alive_[p];
            if (s == slotA || s == slotB) continue;
            const auto ss = static_cast<std::size_t>(s);
            const auto merged =
                static_cast<std::uint16_t>(Combine<L>(rowB[ss], rowA[ss], d, sizeB, sizeA, size_[ss]));
            rowB[ss] = merged;
            sq_.Row(s)[sb] = merged;
            if (nn_[ss] == slotA || nn_[ss] == slotB) Nearest(s, true);
            if (merged < nd_[ss]) {
                nd_[ss] = merged;
                nn_[ss] = slotB;
            }
            const std::int32_t target = renumber(numberOf_[ss]);
            if (merged < newNd || (merged == newNd && target < newNnNumber)) {
                newNd = merged;
                newNn = s;
                newNnNumber = target;
            }
        }
        mask_[sb] = 0;

        auto& first = nodes_[sa];
        auto& second = nodes_[sb];
        first->branchLength = d - first->distance;
        second->branchLength = d - second->distance;
        auto joined = DendroNode::Join(std::move(first), std::move(second), d);
        joined->depth = slotB + 1;
        nodes_[sb] = std::move(joined);
        nd_[sb] = newNd;
        nn_[sb] = newNn;
        size_[sb] = static_cast<std::int32_t>(sizeA + sizeB);

        for (const std::int32_t s : alive_) {
            const auto ss = static_cast<std::size_t>(s);
            if (s != slotA) numberOf_[ss] = s == slotB ? 0 : renumber(numberOf_[ss]);
        }
        alive_.erase(std::lower_bound(alive_.begin(), alive_.end(), slotA));
        return true;
    }

    DistanceSquare& sq_;
    const ProgressLink& link_;
    // By slot: the cluster's subtree, nearest distance and neighbour (a slot), leaf count, number.
    std::vector<std::unique_ptr<DendroNode>> nodes_;
    std::vector<std::int32_t> nd_, nn_, size_, numberOf_;
    // The slots in use, ascending, and the cell mask that hides the others.
    std::vector<std::int32_t> alive_;
    std::vector<std::uint16_t> mask_;
};

} // namespace

std::unique_ptr<DendroNode> ClusterAgglomerative(DistanceSquare& work, std::int32_t linkage,
                                                 const ProgressLink& link) {
    CheckLinkageCode(linkage);
    if (work.Size() < 2) return nullptr;
    Agglomeration run(work, link);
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
