// Agglomerative clustering on the 16-bit distance cells: UPGMA, Ward, single and complete linkage.
//
// The primitive algorithm with a nearest neighbour per cluster: each step merges the cluster with
// the smallest nearest distance (the first such cluster number on ties) with its neighbour, writes
// the merged distances into the neighbour's row (the merged cluster keeps the neighbour's slot for
// the numbering) and repairs only the neighbours that pointed at the merged pair, a few at once and
// the others when they are picked (the last of equal minima wins there). The merged cluster
// becomes number 1 and the
// others keep their order, which is what the tie rules refer to. Update rules, for a cluster k with
// u = d(k, B), v = d(k, A), a = |B|, b = |A|, c = |k|, d = d(A, B), an unknown u or v replaced by
// the other:
// - UPGMA: (v b + u a) / (a + b), kept exact. A distance between clusters P and Q is the mean of
//   their |P| |Q| cells, S / (|P| |Q|) with S the integer sum of those cells (an unknown side
//   stands in as the other side's mean, rounded to a whole sum); it is compared as the double
//   nearest to it, one correctly rounded division, so equal means compare equal. The 16-bit square
//   holds the floor of each mean, which orders like the mean, and the merged clusters' rows of
//   32-bit remainders hold S - floor |P| |Q| (see Sum); ties within one floor are settled on the
//   exact means. Truncating at every merge instead would let the error add up over a cluster's
//   history and change the tree.
// - Ward, on the distances transformed by T(x) = 30000 x / (30000 - x) after clamping to 29999:
//   G = (T(v)(b + c) + T(u)(a + c) - T(d) c) / (a + b + c), back-transformed by 30000 G / (G + 30000).
// - Single: min(u, v). Complete: max(u, v).
// 60100 marks an unknown distance: never picked, and kept when both u and v are unknown.
//
// The distances live in rows (see agglomeration_storage.h): the merge reads the rows of A and B and
// each repair scans one row with vector instructions, where a cell mask hides the removed clusters.
// Every cluster's update depends only on the cells of that cluster, so the loop runs in position
// order (sequential memory) and the tie rules are applied on cluster numbers explicitly. A leaf
// without a row is never scanned at once: its repair waits until it is picked (Settle), which gives
// the same pick, and it gets its row before a merge or a scan needs it, together with the leaves of
// the smallest nearest distances, which the next merges take.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/agglomeration_storage.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/merge_kernels.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"
#include "analysis/clustering/step_pool.h"
#include "foundation/string_stream.h"

namespace clustering {

namespace {

constexpr std::int32_t kUnknown = SimilarityMatrix::kUnknown;
constexpr std::int32_t kNoNeighbourDistance = 3000000;
// The nearest distance of a position whose cluster merged: above every distance, so no search stops at it.
constexpr double kGone = 2.0 * kNoNeighbourDistance;
constexpr std::size_t kPrefetchAhead = 16;
// Below this many clusters a merge step runs on one thread; above it in chunks of kChunk clusters
// (a few microseconds of work each, against about one of handing a chunk out).
constexpr std::size_t kParallelClusters = 2048;
constexpr std::size_t kChunk = 256;
constexpr std::uint16_t kHidden = 0xFFFF;

std::atomic<bool> nearestLists{true};

std::size_t StrideFor(std::size_t live, std::size_t spare) {
    return RowStride(live, spare);
}
std::size_t SpareFor(std::int32_t n) {
    return SpareColumns(n);
}

// Asks for the lines of the `count` values at `from` ahead of their reads.
template <class T> void FetchAhead(const T* from, std::size_t count) {
    if (!from) return;
    const char* const last = reinterpret_cast<const char*>(from + count);
    for (const char* line = reinterpret_cast<const char*>(from); line < last; line += 64)
        __builtin_prefetch(line, 0, 3);
}

// Larger sets keep the triangle, the rows and the remainders within this many times the matrix's own
// size, as far as the merged clusters' rows allow, by the number of leaves that hold rows. A batch of
// leaves' rows comes before the triangle packs and gives their room back, so the share bounds the
// memory the run takes beyond the matrix's block as well (with the data table, a whole chip's run then
// faults in some 1.17 times the matrix).
constexpr double kStorageShare = 1.13;
// The fewest leaves with rows, so that a batch of rows pays for its pass over the triangle.
constexpr std::int32_t kFewestLeafRows = 512;
// Leaves wanting rows for which a batch raises the leaves' bounds first, and the fewest leaves that give
// their rows back together.
constexpr std::size_t kBatchForRaise = 64;
// Requests for rows of a merging pair of which one ranks the leaves.
constexpr int kRankEvery = 4;

// The UPGMA sum of the cells between k and A u B from sB = S(k, B) and sA = S(k, A), -1 when
// unknown, with a = |B|, b = |A|, c = |k|: an unknown side stands in as the double mean of the other
// side over its own pairs, rounded to a whole sum. -1 when both are unknown.
std::int64_t CombineSums(std::int64_t sB, std::int64_t sA, std::int64_t a, std::int64_t b, std::int64_t c) {
    if (sB < 0 && sA < 0) return -1;
    // The products lie within 1e-3 of whole non-negative sums, so adding 0.5 and truncating rounds them.
    const auto whole = [](double x) { return static_cast<std::int64_t>(x + 0.5); };
    if (sB < 0) sB = whole(double(sA) / double(c * b) * double(c * a));
    if (sA < 0) sA = whole(double(sB) / double(c * a) * double(c * b));
    return sA + sB;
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

// Every cluster has a position: a column of the square and an index of the per-cluster arrays. The
// leaves hold positions 0..n-1 and each merged cluster takes the next free one, so the clusters
// formed since the last flush (the pending ones) lie side by side. A merge writes the new cluster's
// row only; the pending clusters' cells reach the other rows in one pass every kBatch merges, one
// cache line per row instead of one per row and merge. Until then a pair with a pending cluster is
// read from the row of the newer of the two, which the newer one wrote when it was formed. When
// the positions run out, the live ones move together (in order) in every row.
//
// Cluster numbers follow from the order of creation: the newest cluster is number 1 and the others
// keep their order, so a smaller number means a later merge, and clusters never merged (leaves)
// come last in their original order. The key encodes that, and no renumbering pass is needed; the
// home of a cluster is the slot that the number rules and the node depths refer to (the position of
// the leaf that kept the merged cluster in the original layout).
class Agglomeration {
public:
    Agglomeration(SimilarityMatrix& cells, const ProgressLink& link, int threads, bool keepCells,
                  std::int32_t leafRows, EntryRows* filled)
        : cold_(cells), n_(filled ? filled->Size() : cells.Size()), link_(link), pool_(std::max(1, threads)),
          locals_(static_cast<std::size_t>(pool_.Size())), filled_(filled), keepCells_(keepCells || filled),
          fixedLeafRows_(keepCells || filled ? n_
                         : leafRows > 0      ? std::min(leafRows, n_)
                                             : 0) {}

    // Null when the calculation was stopped: the passes over many rows give up part way, and the run
    // with them.
    template <std::int32_t L> std::unique_ptr<DendroNode> Run() {
        try {
            return Steps<L>();
        } catch (const Stopped&) {
            return nullptr;
        }
    }

    // The run takes its slabs' blocks and keeps them until it ends: the most it held is what it holds.
    AgglomerationMemory Memory() const { return {slabs_.OwnBytes()}; }

private:
    struct Stopped {};
    // After a pass that gives up once the calculation is stopped, which leaves the storage undefined.
    void GoOn() const {
        if (!link_.KeepGoing()) throw Stopped{};
    }

    template <std::int32_t L> std::unique_ptr<DendroNode> Steps() {
        const std::int32_t n = n_;
        if (n < 2) return nullptr;
        link_.SetStatusText("Calculating dendrogram.");
        spare_ = SpareFor(n);
        const std::size_t width = StrideFor(static_cast<std::size_t>(n), spare_);
        width_ = stride_ = width;
        // A run in the matrix's block takes its rows from the slabs the triangle frees as it packs, and
        // keeps what it took until it ends.
        SlabSource* source = keepCells_ ? nullptr : &slabs_;
        cells_.Reset(width, static_cast<std::size_t>(n), source);
        if constexpr (L == kUpgma) {
            // The large clusters' rows and the leaves' remainders, which move at every compaction, take
            // the run's slabs also when it keeps its cells: a move then reuses the slabs the last one
            // left, where it would fault in fresh ones and give the old ones back to the system.
            wides_.Reset(width, static_cast<std::size_t>(n / kNarrowRemainderSize), &slabs_);
            // The leaves lie before the merged clusters: a leaf's remainders start at the last line of
            // the leaves.
            leafBase_ = static_cast<std::size_t>(n) / kBatch * kBatch;
            leafRests_.Reset(width - leafBase_, static_cast<std::size_t>(n), &slabs_);
        }
        nodes_.resize(width);
        for (auto* v : {&nn_, &size_, &home_, &formed_})
            v->assign(width, 0);
        nd_.assign(width, 0.0);
        key_.assign(width, 0);
        rows_.assign(width, nullptr);
        visible_.assign(width, 0);
        if constexpr (L == kUpgma) {
            rest_.assign(width, nullptr);
            wide_.assign(width, nullptr);
            leafRest_.assign(width, nullptr);
        }
        mask_.assign(width, kHidden);
        listed_.assign(width, Listed{});
        coldOf_.assign(width, -1);
        coldLeast_.assign(width, 0);
        coldAt_.resize(static_cast<std::size_t>(n));
        alive_.resize(static_cast<std::size_t>(n));
        live_ = static_cast<std::size_t>(n);
        for (std::int32_t k = 0; k < n; ++k) {
            const auto ks = static_cast<std::size_t>(k);
            nodes_[ks] = DendroNode::MakeLeaf(k + 1);
            nodes_[ks]->depth = k + 1;
            size_[ks] = 1;
            home_[ks] = k;
            key_[ks] = LeafKey(k);
            coldOf_[ks] = k;
            coldAt_[ks] = k;
            alive_[ks] = k;
            visible_[ks] = 1;
            mask_[ks] = 0;
        }
        end_ = pendingBegin_ = static_cast<std::size_t>(n);
        liveLeaves_ = n;
        mergedFrom_ = n;
        if (filled_) {
            // Every leaf's row came with the cells, and its first nearest neighbour comes from a scan of
            // it, which also gives the row its list of smallest cells.
            for (std::int32_t k = 0; k < n; ++k) {
                rows_[static_cast<std::size_t>(k)] = filled_->Row(k);
                coldOf_[static_cast<std::size_t>(k)] = -1;
            }
            leafsWithRows_ = n;
            cells_.Adopt(filled_->TakeBlock());
            std::vector<std::int32_t> all(static_cast<std::size_t>(n));
            for (std::int32_t k = 0; k < n; ++k)
                all[static_cast<std::size_t>(k)] = k;
            GiveLeafRests(all);
            GoOn();
            ForEachLiveRow([&](std::size_t p) { Nearest<L>(static_cast<std::int32_t>(p), false); });
            GoOn();
        } else {
            // Every leaf's first nearest neighbour, from one pass over the cells: the smallest cell, the
            // first leaf on ties, as a scan of its row would give (the distance of two leaves is their cell).
            std::vector<std::uint16_t> distance;
            std::vector<std::int32_t> neighbour;
            cold_.Nearest(distance, neighbour, pool_, link_);
            GoOn();
            for (std::int32_t k = 0; k < n; ++k) {
                const auto ks = static_cast<std::size_t>(k);
                nd_[ks] = distance[ks] == kHidden ? kNoNeighbourDistance : distance[ks];
                nn_[ks] = distance[ks] == kHidden ? -1 : neighbour[ks];
                coldLeast_[ks] = distance[ks];
            }
        }
        if (!filled_ && fixedLeafRows_ >= n) {
            std::vector<std::int32_t> all(static_cast<std::size_t>(n));
            for (std::int32_t k = 0; k < n; ++k)
                all[static_cast<std::size_t>(k)] = k;
            GiveRows(all);
        }
        Candidate first;
        for (std::int32_t s = 0; s < n; ++s)
            first.Offer(nd_[static_cast<std::size_t>(s)], s, key_[static_cast<std::size_t>(s)]);
        std::int32_t slotA = first.slot;
        std::int32_t lastPercent = -10;
        for (std::int32_t step = 1; link_.KeepGoing() && live_ >= 2; ++step) {
            const auto percent = static_cast<std::int32_t>(
                std::pow(double(n - static_cast<std::int32_t>(live_)) / double(n), 0.33) * 100.0);
            if (percent > lastPercent) {
                lastPercent = percent;
                stringstr text;
                text << "Calculating dendrogram: " << percent << "% completed.";
                link_.SetStatusText(text.Text());
            }
            slotA = Settle<L>(slotA);
            if (slotA < 0 || nn_[static_cast<std::size_t>(slotA)] < 0) return nullptr;
            NeedRows<L>(slotA, nn_[static_cast<std::size_t>(slotA)]);
            slotA = Merge<L>(slotA, step);
        }
        if (live_ != 1) return nullptr;
        PruneAlive();
        std::unique_ptr<DendroNode> root = std::move(nodes_[static_cast<std::size_t>(alive_[0])]);
        root->parent = nullptr;
        return root;
    }

    // The neighbour of a cluster whose nearest was merged away and not yet looked for again.
    static constexpr std::int32_t kStale = -2;
    // Rows a chunk of a merge scans before it leaves the rest to Settle; more when the chunks run on
    // several threads and the rows are short, as Settle scans one row after another on one thread
    // while the others wait. A scan of a long row takes many times a chunk's other work, and a chunk
    // with several would hold up the step.
    static constexpr int kRepairsAtOnce = 2;
    static constexpr int kParallelRepairsAtOnce = 8;
    static constexpr std::size_t kParallelRepairCells = 20480;
    // Clusters Settle keeps in order from one pass over the live ones.
    static constexpr std::size_t kSettleList = 32;
    // How many its pass keeps, for the next pass's bar.
    static constexpr std::size_t kSettleKept = 48;
    // Above any step count, and small enough that the shifted key stays positive.
    static constexpr std::int64_t kLeafRank = std::int64_t(1) << 30;
    // Cells of one cache line.
    static constexpr std::size_t kBatch = 32;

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
        // Neighbours looked for again in this chunk during the merge.
        int repairs = 0;
    };

    bool Pending(std::size_t p) const { return p >= pendingBegin_; }

    // The cell of live clusters x and y (x != y): in x's row, unless y is pending and newer than x.
    std::uint16_t Cell(std::size_t x, std::size_t y) const {
        return Pending(y) && formed_[y] > formed_[x] ? rows_[y][x] : rows_[x][y];
    }

    // How Nearest found the neighbour: from the row's list, by a scan of the whole row, or not at all
    // (no scan allowed).
    enum class Look { kFromList, kWholeRow, kNotLooked };
    // Nearest neighbour (a position) of position s among the visible clusters (s's own cell is
    // hidden on the diagonal); unknown cells never qualify. Equal minima go to the smallest cluster
    // number, or with `lastWins` to the largest. Without `scan` only the row's list is asked.
    template <std::int32_t L> Look Nearest(std::int32_t s, bool lastWins, bool scan = true) {
        const auto ss = static_cast<std::size_t>(s);
        const std::uint16_t* row = rows_[ss];
        std::int32_t who = -1;
        double bestExact = 0.0;
        auto consider = [&](std::size_t j, std::uint16_t best) {
            if constexpr (L == kUpgma) {
                // Every mean on this floor lies below the next floor: the least mean is among them.
                const double e = Mean(ss, j, best);
                if (who >= 0 && e > bestExact) return;
                if (who < 0 || e < bestExact) {
                    bestExact = e;
                    who = static_cast<std::int32_t>(j);
                    return;
                }
            }
            if (who < 0 || (lastWins ? key_[j] > key_[static_cast<std::size_t>(who)]
                                     : key_[j] < key_[static_cast<std::size_t>(who)]))
                who = static_cast<std::int32_t>(j);
        };
        // The mask hides every position from pendingBegin_ on; the pending ones are looked at apart.
        const std::size_t span = (pendingBegin_ + 31) / 32 * 32;
        Listed& list = listed_[ss];
        // Brings the list up to the clusters alive now: the ones alive at its last look and still alive
        // kept their cells, and every other one then had a cell of at least the bar; the ones formed since
        // lie from the list's end on and join it as any cell would. From end 0 it is the whole row's.
        const auto extend = [&] {
            std::size_t held = 0;
            for (std::size_t i = 0; i < list.count; ++i)
                if (visible_[static_cast<std::size_t>(list.at[i])]) {
                    list.at[held] = list.at[i];
                    list.cell[held++] = list.cell[i];
                }
            const auto since = static_cast<std::size_t>(list.end);
            const std::size_t aligned = std::min((since + 31) / 32 * 32, span);
            for (std::size_t p = since; p < aligned; ++p)
                held =
                    OfferSmallest(static_cast<std::uint16_t>(row[p] | mask_[p]), static_cast<std::int32_t>(p),
                                  kListed, list.at, list.cell, held, list.bar);
            if (aligned < span)
                held = MaskedRowSmallest(row + aligned, mask_.data() + aligned, span - aligned,
                                         static_cast<std::int32_t>(aligned), kListed, list.at, list.cell,
                                         held, list.bar);
            for (std::size_t p = std::max(since, pendingBegin_); p < end_; ++p)
                if (visible_[p] && p != ss)
                    held = OfferSmallest(Cell(ss, p), static_cast<std::int32_t>(p), kListed, list.at,
                                         list.cell, held, list.bar);
            list.count = static_cast<std::uint8_t>(held);
            list.end = static_cast<std::int32_t>(end_);
        };
        // The list's least cell below the bar is the row's, with every tie.
        const auto answer = [&] {
            if (list.count == 0 || list.cell[0] >= list.bar) return false;
            const std::uint16_t best = list.cell[0];
            bestExact = best;
            for (std::size_t i = 0; i < list.count && list.cell[i] == best; ++i)
                consider(static_cast<std::size_t>(list.at[i]), best);
            nd_[ss] = bestExact;
            nn_[ss] = who;
            return true;
        };
        if (list.end > 0) {
            extend();
            if (answer()) return Look::kFromList;
        }
        if (!scan) return Look::kNotLooked;
        std::uint16_t best;
        if (lists_) {
            list.count = 0;
            list.end = 0;
            list.bar = kUnknown;
            extend();
            if (answer()) return Look::kWholeRow;
            // More ties than the list holds, or no known cell: its least is still the row's least.
            best = list.count > 0 ? list.cell[0] : static_cast<std::uint16_t>(kUnknown);
        } else {
            best = MaskedRowMinimum(row, mask_.data(), span);
            for (std::size_t p = pendingBegin_; p < end_; ++p)
                if (visible_[p] && p != ss) best = std::min(best, Cell(ss, p));
        }
        if (best >= kUnknown) {
            nd_[ss] = kNoNeighbourDistance;
            nn_[ss] = -1;
            return Look::kWholeRow;
        }
        bestExact = best;
        for (std::size_t j = MaskedRowFind(row, mask_.data(), span, best, 0); j < span;
             j = MaskedRowFind(row, mask_.data(), span, best, j + 1))
            consider(j, best);
        for (std::size_t p = pendingBegin_; p < end_; ++p)
            if (visible_[p] && p != ss && Cell(ss, p) == best) consider(p, best);
        nd_[ss] = bestExact;
        nn_[ss] = who;
        return Look::kWholeRow;
    }

    // The sum of the `pairs` = |x| |y| cells between live positions x and y whose cell is `cell`
    // (known), with the remainder from x's row when it holds it. A merged cluster's row holds the
    // remainders to the clusters formed before it and, from the flush on, to the merged ones formed
    // after it; leaves have no row, and two leaves' sum is their cell. A large cluster's row (of 32
    // bits) holds them to every cluster from the start, and is the one read for any pair it is in.
    std::int64_t Sum(std::size_t x, std::size_t y, std::uint16_t cell, std::int64_t pairs) const {
        if (wide_[x]) return cell * pairs + wide_[x][y];
        if (wide_[y]) return cell * pairs + wide_[y][x];
        if (rest_[x] && (!Pending(y) || formed_[y] < formed_[x])) return cell * pairs + rest_[x][y];
        if (rest_[y]) return cell * pairs + rest_[y][x];
        return cell;
    }
    double Mean(std::size_t x, std::size_t y, std::uint16_t cell) const {
        const std::int64_t pairs = std::int64_t(size_[x]) * size_[y];
        return double(Sum(x, y, cell, pairs)) / double(pairs);
    }

    // A leaf's rank for rows: the (distance, key) of the pick that merges it first as far as known.
    struct Leaf {
        double distance;
        std::int64_t key;
        std::int32_t position;
    };
    std::vector<Leaf> leafClaims_;
    // Requests of merging pairs since the leaves were last ranked.
    int sinceRank_ = 0;

    // Gives rows to the leaves among x and y that have none. The leaves that keep or get rows are
    // then those of the smallest (nearest distance, number), as many as the budget allows: the next
    // merges and scans take clusters at the smallest distances, and a leaf's distance rarely falls
    // below its bound, so these are the leaves the next steps need; the others give their rows back.
    template <std::int32_t L> void NeedRows(std::int32_t x, std::int32_t y = -1) {
        const bool needX = x >= 0 && !rows_[static_cast<std::size_t>(x)];
        const bool needY = y >= 0 && y != x && !rows_[static_cast<std::size_t>(y)];
        if (!needX && !needY) return;
        const auto nearer = [](const Leaf& a, const Leaf& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.key < b.key);
        };
        std::vector<std::int32_t> give, take;
        std::vector<Leaf> wanting;
        // The leaves with rows to give back and the ones wanting rows, by the bounds as they are.
        const auto rank = [&] {
            // A leaf that is some cluster's nearest neighbour is merged when that cluster is picked: it
            // ranks as that cluster does when that is nearer. Where many pairs lie at one distance (sparse
            // profiles share few dimensions, and many of their cells are 0 or 16000), the neighbours of the
            // picks would otherwise rank behind leaves of smaller numbers, and nearly every merge would
            // want a row.
            std::vector<Leaf>& claims = leafClaims_;
            claims.assign(end_, Leaf{kGone, 0, -1});
            for (const std::int32_t p : alive_) {
                const auto ps = static_cast<std::size_t>(p);
                const std::int32_t to = nn_[ps];
                if (!visible_[ps] || to < 0) continue;
                Leaf& claim = claims[static_cast<std::size_t>(to)];
                if (nearer(Leaf{nd_[ps], key_[ps], p}, claim)) claim = {nd_[ps], key_[ps], p};
            }
            std::vector<Leaf> leaves;
            for (const std::int32_t p : alive_) {
                const auto ps = static_cast<std::size_t>(p);
                if (visible_[ps] && formed_[ps] == 0 && p != x && p != y) {
                    const Leaf own{nd_[ps], key_[ps], p};
                    const Leaf& claim = claims[ps];
                    leaves.push_back(nearer(claim, own) ? Leaf{claim.distance, claim.key, p} : own);
                }
            }
            const auto wanted = static_cast<std::size_t>(std::max<std::int32_t>(0, LeafRowBudget<L>() - 2));
            const std::size_t keep = std::min(wanted, leaves.size());
            std::nth_element(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(keep), leaves.end(),
                             nearer);
            give.clear();
            take.clear();
            wanting.clear();
            if (needX) give.push_back(x);
            if (needY) give.push_back(y);
            for (std::size_t i = 0; i < leaves.size(); ++i) {
                const std::int32_t p = leaves[i].position;
                const bool has = rows_[static_cast<std::size_t>(p)] != nullptr;
                if (i < keep && !has) wanting.push_back(leaves[i]);
                if (i >= keep && has) take.push_back(p);
            }
        };
        // The pair about to merge takes rows that the merge frees again at once: the ranking, a pass over
        // every live cluster, is only due for some of them, to give and take back the others' rows in step.
        // Runs of merges at one distance ask for a row at nearly every step.
        if (y >= 0 && fixedLeafRows_ == 0 && ++sinceRank_ < kRankEvery) {
            if (needX) give.push_back(x);
            if (needY) give.push_back(y);
            GiveRows(give);
            return;
        }
        sinceRank_ = 0;
        rank();
        // Raising the bounds of the leaves whose neighbour merged away reads every row: worth it for a
        // batch of rows, not for the one or two leaves of a merge (which a run of merges at one distance
        // asks for at nearly every step). The bounds only rank the leaves for rows.
        if (wanting.size() >= kBatchForRaise) {
            RaiseStaleBounds();
            rank();
        }
        // A few rows over the budget wait for a batch to go back with: each putting back is a pass of its
        // own over the other cold leaves.
        if (take.size() + wanting.size() < kBatchForRaise && fixedLeafRows_ == 0) take.clear();
        // The leaves the triangle has room for give their rows back first, for the new rows to reuse; the
        // others once it has packed with room for them.
        const auto room = static_cast<std::size_t>(cold_.Capacity() - cold_.Count());
        std::vector<std::int32_t> later;
        if (take.size() > room) {
            later.assign(take.begin() + static_cast<std::ptrdiff_t>(room), take.end());
            take.resize(room);
        }
        TakeRows(take);
        // The nearest of the leaves wanting rows, as many as the share leaves room for.
        const std::size_t fit = RowsWithinShare<L>();
        if (wanting.size() > fit) {
            std::nth_element(wanting.begin(), wanting.begin() + static_cast<std::ptrdiff_t>(fit),
                             wanting.end(), nearer);
            wanting.resize(fit);
        }
        for (const Leaf& leaf : wanting)
            give.push_back(leaf.position);
        GiveRows(give, later.size());
        TakeRows(later);
    }

    // Leaf rows a batch can take without the run's memory growing past its share: the rows free in the
    // pool, the slabs waiting in the source and what the share leaves for blocks of the source's own.
    // The rows come before the triangle packs, so this is where the run's memory peaks. Runs that keep
    // their cells, or whose caller fixed the leaves with rows, take the rows the budget gives.
    template <std::int32_t L> std::size_t RowsWithinShare() const {
        if (keepCells_ || fixedLeafRows_ > 0) return SIZE_MAX;
        const double rowBytes = double(stride_) * sizeof(std::uint16_t);
        const double leafRowBytes = L == kUpgma ? rowBytes + double(leafRests_.Stride()) : rowBytes;
        const double own = (kStorageShare - 1.0) * double(n_) * (double(n_) + 1.0);
        const double room = double(cells_.FreeRows()) * rowBytes + double(slabs_.FreeBytes()) +
                            std::max(0.0, own - double(slabs_.OwnBytes()));
        return static_cast<std::size_t>(std::max(double(kFewestLeafRows), room / leafRowBytes));
    }

    // A cold leaf whose neighbour merged away keeps the old distance as its bound until it is picked,
    // which ranks it as near as before for rows, though most such leaves have moved further off: they
    // would take rows that the next batch gives back. Before the leaves are ranked, every such bound rises
    // to the leaf's smallest known cell now (to the cold leaves as the last packing and the leaves put
    // back since left it, to the clusters with rows from their rows). A bound stays at most the leaf's
    // true distance, so the picks are as before.
    void RaiseStaleBounds() {
        std::vector<std::int32_t>& stale = staleLeaves_;
        stale.clear();
        for (const std::int32_t p : alive_) {
            const auto ps = static_cast<std::size_t>(p);
            if (visible_[ps] && !rows_[ps] && nn_[ps] == kStale) stale.push_back(p);
        }
        if (stale.empty()) return;
        std::vector<const std::uint16_t*>& from = rowedRows_;
        from.clear();
        for (const std::int32_t p : alive_) {
            const auto ps = static_cast<std::size_t>(p);
            if (visible_[ps] && rows_[ps]) from.push_back(rows_[ps]);
        }
        const std::vector<std::uint16_t>& least = LeastOverRows(from, stale);
        GoOn();
        for (const std::int32_t p : stale) {
            const auto ps = static_cast<std::size_t>(p);
            const std::uint16_t m = std::min(least[ps], coldLeast_[ps]);
            if (m < kUnknown && m > nd_[ps]) nd_[ps] = m;
        }
    }

    // Leaves that may hold rows: what the storage share leaves after the triangle and the merged
    // clusters' rows.
    template <std::int32_t L> std::int32_t LeafRowBudget() const {
        if (fixedLeafRows_ > 0) return fixedLeafRows_;
        const double rowBytes = double(stride_) * sizeof(std::uint16_t);
        const double mergedRowBytes = L == kUpgma ? 2.0 * rowBytes : rowBytes;
        // Under average linkage a leaf's row comes with its row of remainders, of bytes.
        const double leafRowBytes = L == kUpgma ? rowBytes + double(leafRests_.Stride()) : rowBytes;
        const double triangle = double(cold_.Count()) * (double(cold_.Count()) + 1.0);
        const double room = kStorageShare * double(n_) * (double(n_) + 1.0) - triangle -
                            double(live_ - static_cast<std::size_t>(liveLeaves_)) * mergedRowBytes;
        const double rows = std::clamp(room / leafRowBytes, double(kFewestLeafRows), double(n_));
        return static_cast<std::int32_t>(rows);
    }

    // The leaves at `positions` give their rows back: their cells to the other leaves without rows go
    // into the triangle (the clusters with rows hold theirs).
    void TakeRows(std::vector<std::int32_t> positions) {
        // Where the triangle's end went to the rows, the leaves it has no room for keep theirs.
        positions.resize(
            std::min(positions.size(), static_cast<std::size_t>(cold_.Capacity() - cold_.Count())));
        if (positions.empty()) return;
        std::vector<const std::uint16_t*> rows;
        for (const std::int32_t p : positions) {
            rows.push_back(rows_[static_cast<std::size_t>(p)]);
            coldAt_.push_back(p);
        }
        const std::int32_t first = cold_.PutBack(rows, coldAt_, pool_, link_);
        GoOn();
        for (std::size_t k = 0; k < positions.size(); ++k)
            coldOf_[static_cast<std::size_t>(positions[k])] = first + static_cast<std::int32_t>(k);
        LowerColdLeast(positions);
        for (const std::int32_t p : positions) {
            const auto ps = static_cast<std::size_t>(p);
            cells_.Give(rows_[ps]);
            rows_[ps] = nullptr;
            if (!leafRest_.empty()) {
                leafRests_.Give(leafRest_[ps]);
                leafRest_[ps] = nullptr;
            }
        }
        leafsWithRows_ -= static_cast<std::int32_t>(positions.size());
    }

    // By position, the least known cell of `rows` at each of `positions` (and 0xFFFF elsewhere below the
    // last of them), a band of positions at a time: each part reads its band of every row, and no two
    // parts write the same cell. A stop leaves it undefined.
    const std::vector<std::uint16_t>& LeastOverRows(const std::vector<const std::uint16_t*>& rows,
                                                    const std::vector<std::int32_t>& positions) {
        const auto span = static_cast<std::size_t>(*std::max_element(positions.begin(), positions.end())) + 1;
        std::vector<std::uint16_t>& least = staleLeast_;
        least.assign(span, kHidden);
        // Narrow enough that the stale leaves' few bands of a sparse run keep every thread busy.
        constexpr std::size_t kBand = 1024;
        const std::size_t bands = (span + kBand - 1) / kBand;
        std::vector<std::uint8_t> wanted(bands, 0);
        for (const std::int32_t p : positions)
            wanted[static_cast<std::size_t>(p) / kBand] = 1;
        auto band = [&](int b) {
            if (!wanted[static_cast<std::size_t>(b)] || !link_.KeepGoing()) return;
            const std::size_t begin = static_cast<std::size_t>(b) * kBand,
                              end = std::min(span, begin + kBand);
            for (const std::uint16_t* row : rows)
                RowIntoColumnLeast(row + begin, end - begin, least.data() + begin);
        };
        pool_.Run(band, static_cast<int>(bands));
        return least;
    }

    // The leaves at `positions` are back in the triangle with their rows still at hand: the least cells
    // of the other cold leaves come down to theirs, and each of them gets its own.
    void LowerColdLeast(const std::vector<std::int32_t>& positions) {
        // The cold positions: an index taken out since the last packing still names the position its
        // leaf had.
        std::vector<std::int32_t>& cold = staleLeaves_;
        cold.clear();
        for (std::size_t c = 0; c < coldAt_.size(); ++c) {
            const std::int32_t p = coldAt_[c];
            if (p >= 0 && coldOf_[static_cast<std::size_t>(p)] == static_cast<std::int32_t>(c))
                cold.push_back(p);
        }
        std::vector<const std::uint16_t*>& from = rowedRows_;
        from.clear();
        for (const std::int32_t p : positions)
            from.push_back(rows_[static_cast<std::size_t>(p)]);
        const std::vector<std::uint16_t>& least = LeastOverRows(from, cold);
        for (const std::int32_t c : cold) {
            const auto cs = static_cast<std::size_t>(c);
            coldLeast_[cs] = std::min(coldLeast_[cs], least[cs]);
        }
        // Their own from their rows at the cold positions (a row hides its own cell).
        auto own = [&](int k) {
            const auto at = static_cast<std::size_t>(positions[static_cast<std::size_t>(k)]);
            const std::uint16_t* row = rows_[at];
            std::uint16_t m = kHidden;
            for (const std::int32_t c : cold) {
                const std::uint16_t cell = row[static_cast<std::size_t>(c)];
                if (cell < kUnknown) m = std::min(m, cell);
            }
            coldLeast_[at] = m;
        };
        pool_.Run(own, static_cast<int>(positions.size()));
    }

    // The leaves' indices in the triangle after a packing that answered `index`.
    void Repack(const std::vector<std::int32_t>& index) {
        GoOn();
        coldAt_.assign(static_cast<std::size_t>(cold_.Count()), -1);
        for (std::size_t p = 0; p < end_; ++p) {
            std::int32_t& c = coldOf_[p];
            if (c < 0) continue;
            c = index[static_cast<std::size_t>(c)];
            if (c >= 0) coldAt_[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(p);
        }
    }

    // Rows for the leaves at `positions` (none has one): their cells to the clusters with rows from
    // those rows, to the other leaves from the triangle, which lets them go.
    // With a packing due, the triangle keeps room for `reserve` leaves to come back.
    void GiveRows(std::vector<std::int32_t> positions, std::size_t reserve = 0) {
        if (positions.empty()) return;
        std::sort(positions.begin(), positions.end(), [&](std::int32_t a, std::int32_t b) {
            return coldOf_[static_cast<std::size_t>(a)] < coldOf_[static_cast<std::size_t>(b)];
        });
        std::vector<std::int32_t> picked(positions.size());
        std::vector<std::uint16_t*> rows(positions.size());
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const auto ps = static_cast<std::size_t>(positions[k]);
            picked[k] = coldOf_[ps];
            rows[k] = cells_.Take();
        }
        // Every live position gets its cell below; the mask hides the others and the pending ones, whose
        // cells the next flush writes, but not a leaf's own. This is the first touch of fresh slabs,
        // which takes seconds for many rows: on every thread, and checking for a stop as it goes.
        constexpr std::size_t kRowsAtOnce = 64;
        auto hide = [&](int part) {
            if (!link_.KeepGoing()) return;
            const std::size_t end =
                std::min(positions.size(), (static_cast<std::size_t>(part) + 1) * kRowsAtOnce);
            for (std::size_t k = static_cast<std::size_t>(part) * kRowsAtOnce; k < end; ++k)
                rows[k][positions[k]] = kHidden;
        };
        pool_.Run(hide, static_cast<int>((positions.size() + kRowsAtOnce - 1) / kRowsAtOnce));
        GoOn();
        std::vector<std::uint8_t*> leafRests = GiveLeafRests(positions);
        GoOn();
        // From the rows: every cluster with a row holds its cell to each of these leaves, and a small
        // merged one its remainder.
        const std::size_t count = alive_.size();
        // A leaf or two read a cell of each row: chunks of many rows, as many short ones cost more to hand
        // out and wait for than their reads (the merges of sparse profiles ask for rows so at nearly every
        // step).
        const std::size_t chunk = positions.size() <= 2 ? 16 * kChunk : kChunk;
        const int parts = count < kParallelClusters ? 1 : static_cast<int>((count + chunk - 1) / chunk);
        auto fromRows = [&](int part) {
            if (!link_.KeepGoing()) return;
            const std::size_t begin =
                count * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
            const std::size_t end =
                count * (static_cast<std::size_t>(part) + 1) / static_cast<std::size_t>(parts);
            // A tile at a time: the cells of up to 32 clusters, which lie side by side in each new row, for
            // every leaf in turn, so a line of a new row is written whole while the clusters' rows are read
            // in order, rather than one cell in each of the new rows per cluster.
            constexpr std::size_t kTile = 32;
            std::size_t at[kTile];
            const std::uint16_t* from[kTile];
            const std::uint16_t* restsFrom[kTile];
            const bool few = positions.size() <= 2;
            const auto first = static_cast<std::size_t>(positions[0]);
            for (std::size_t i = begin; i < end;) {
                std::size_t tile = 0;
                bool anyRests = false;
                for (; i < end && tile < kTile; ++i) {
                    const auto ys = static_cast<std::size_t>(alive_[i]);
                    if (!rows_[ys] || !visible_[ys]) continue;
                    at[tile] = ys;
                    from[tile] = rows_[ys];
                    restsFrom[tile] = leafRests.empty() ? nullptr : rest_[ys];
                    anyRests |= restsFrom[tile] != nullptr;
                    // Each cell lies in a line of its own: asked for as soon as its row is known, so that the
                    // reads of a tile overlap (for a few leaves, as the merges of sparse profiles give, this
                    // is most of the pass).
                    if (few) {
                        __builtin_prefetch(from[tile] + first, 0, 0);
                        if (restsFrom[tile]) __builtin_prefetch(restsFrom[tile] + first, 0, 0);
                    }
                    ++tile;
                }
                for (std::size_t k = 0; k < positions.size(); ++k) {
                    std::uint16_t* to = rows[k];
                    const auto p = static_cast<std::size_t>(positions[k]);
                    for (std::size_t y = 0; y < tile; ++y)
                        to[at[y]] = from[y][p];
                }
                if (!anyRests) continue;
                for (std::size_t k = 0; k < positions.size(); ++k) {
                    std::uint8_t* to = leafRests[k] - leafBase_;
                    const auto p = static_cast<std::size_t>(positions[k]);
                    for (std::size_t y = 0; y < tile; ++y)
                        if (restsFrom[y]) to[at[y]] = static_cast<std::uint8_t>(restsFrom[y][p]);
                }
            }
        };
        pool_.Run(fromRows, parts);
        // A packing due once these leaves are out reads the rows that stay anyway: the leaves' cells
        // come from them on the way, and so do the least cells of the leaves that stay. A batch of a
        // sixty-fourth of the leaves or more reads nearly every line of the triangle to take their cells,
        // and packing it then gives the room the next batch's rows need.
        const auto cold = static_cast<std::size_t>(cold_.Count());
        const bool pack =
            !keepCells_ && (cold_.WantsPackingAfter(picked.size()) || picked.size() * 64 >= cold ||
                            reserve > static_cast<std::size_t>(cold_.Capacity()) - cold);
        std::vector<std::int32_t> index;
        if (pack)
            index =
                cold_.TakeOutAndPack(picked, rows, coldAt_, pool_, link_, &slabs_, reserve, &packedLeast_);
        else
            cold_.TakeOut(picked, rows, coldAt_, pool_, link_);
        GoOn();
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const auto ps = static_cast<std::size_t>(positions[k]);
            rows_[ps] = rows[k];
            coldOf_[ps] = -1;
        }
        leafsWithRows_ += static_cast<std::int32_t>(positions.size());
        if (pack) {
            Repack(index);
            for (std::size_t c = 0; c < coldAt_.size(); ++c)
                coldLeast_[static_cast<std::size_t>(coldAt_[c])] = packedLeast_[c];
        }
    }

    // Under average linkage, rows of remainders for the leaves at `positions` (in that order), all 0: the
    // caller writes those to the small merged clusters, and the flushes those of the ones formed later.
    // Answers the rows (none under the other linkages).
    std::vector<std::uint8_t*> GiveLeafRests(const std::vector<std::int32_t>& positions) {
        std::vector<std::uint8_t*> rows;
        if (leafRest_.empty()) return rows;
        rows.resize(positions.size());
        for (std::size_t k = 0; k < positions.size(); ++k) {
            rows[k] = leafRests_.Take();
            leafRest_[static_cast<std::size_t>(positions[k])] = rows[k];
        }
        // The first touch of fresh slabs again: on every thread.
        constexpr std::size_t kRowsAtOnce = 64;
        const std::size_t bytes = leafRests_.Stride();
        auto clear = [&](int part) {
            if (!link_.KeepGoing()) return;
            const std::size_t end =
                std::min(positions.size(), (static_cast<std::size_t>(part) + 1) * kRowsAtOnce);
            for (std::size_t k = static_cast<std::size_t>(part) * kRowsAtOnce; k < end; ++k)
                std::memset(rows[k], 0, bytes);
        };
        pool_.Run(clear, static_cast<int>((positions.size() + kRowsAtOnce - 1) / kRowsAtOnce));
        return rows;
    }

    // The cluster to merge next from the pick `slot` of the last step. A picked cluster whose
    // neighbour was merged away gets its row scanned (the last of equal minima wins, as when the
    // repair follows the merge at once) and the pick is made again. Every cluster's distance is at
    // most its true nearest one and exact once scanned, so the pick ends on the cluster the
    // immediate repairs would give: no bound undercuts it, and a bound equal to it with a smaller
    // cluster number is scanned first. One pass keeps the kSettleList best clusters in order; a
    // scanned one goes back in unless it falls behind the last of them, which every cluster left
    // out follows.
    template <std::int32_t L> std::int32_t Settle(std::int32_t slot) {
        if (slot < 0 || nn_[static_cast<std::size_t>(slot)] != kStale) return slot;
        const auto before = [](const Candidate& a, const Candidate& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.key < b.key);
        };
        // As Candidate::Offer takes them: a known distance below the no-neighbour mark.
        const auto eligible = [](double d) { return d != kUnknown && d < kNoNeighbourDistance; };
        std::vector<Candidate>& list = settleList_;
        const auto scansAtOnce = static_cast<std::size_t>(pool_.Size());
        // By position, the distances read in order: once the list is full, only a distance not above its
        // last one can enter, and the positions in between are passed over in vectors. Starting at a bar
        // from the last pass spares most insertions: a list that fills under it holds the best of all. The
        // pass keeps a few more than the list, whose last is the next pass's bar.
        const auto fill = [&](double bar) {
            list.clear();
            const double* nd = nd_.data();
            for (std::size_t xs = FirstAtMost(nd, 0, end_, bar); xs < end_;
                 xs = FirstAtMost(nd, xs + 1, end_, bar)) {
                if (!visible_[xs] || !eligible(nd[xs])) continue;
                const Candidate c{nd[xs], static_cast<std::int32_t>(xs), key_[xs]};
                if (list.size() == kSettleKept && !before(c, list.back())) continue;
                list.insert(std::upper_bound(list.begin(), list.end(), c, before), c);
                if (list.size() > kSettleKept) list.pop_back();
                if (list.size() == kSettleKept) bar = list.back().distance;
            }
            return bar;
        };
        for (;;) {
            double bar = fill(settleBar_);
            if (list.size() < kSettleList && settleBar_ < kNoNeighbourDistance)
                bar = fill(kNoNeighbourDistance);
            settleBar_ = bar;
            if (list.size() > kSettleList) list.resize(kSettleList);
            if (list.empty()) return -1;
            const bool all = list.size() < kSettleList;
            const Candidate last = list.back();
            while (!list.empty()) {
                const std::int32_t head = list.front().slot;
                const auto hs = static_cast<std::size_t>(head);
                if (nn_[hs] != kStale) return head;
                // The stale clusters at the front that have rows are scanned together on the pool. A scan
                // gives the distance a repair right after the neighbour's merge would have, so a cluster
                // scanned before the pick strictly needs it leaves the picks as they were.
                std::size_t stale = 0;
                while (stale < list.size() && stale < scansAtOnce) {
                    const auto s = static_cast<std::size_t>(list[stale].slot);
                    if (nn_[s] != kStale || !rows_[s]) break;
                    ++stale;
                }
                // A scanned cluster goes back into the list by its new distance.
                const auto offer = [&](std::int32_t at) {
                    const auto ss = static_cast<std::size_t>(at);
                    const Candidate c{nd_[ss], at, key_[ss]};
                    if (eligible(c.distance) && (all || !before(last, c)))
                        list.insert(std::upper_bound(list.begin(), list.end(), c, before), c);
                };
                if (stale < 2) {
                    list.erase(list.begin());
                    NeedRows<L>(head);
                    Nearest<L>(head, true);
                    offer(head);
                    continue;
                }
                scanned_.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(stale));
                list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(stale));
                auto scan = [&](int k) { Nearest<L>(scanned_[static_cast<std::size_t>(k)].slot, true); };
                pool_.Run(scan, static_cast<int>(stale));
                for (const Candidate& old : scanned_)
                    offer(old.slot);
            }
            if (all) return -1;
        }
    }

    // Splits the live positions into chunks for the pool: one when few are left, as the threads
    // would only wait for each other.
    int Parts() {
        const std::size_t alive = alive_.size();
        const int parts = alive < kParallelClusters ? 1 : static_cast<int>((alive + kChunk - 1) / kChunk);
        if (locals_.size() < static_cast<std::size_t>(parts)) locals_.resize(static_cast<std::size_t>(parts));
        return parts;
    }
    std::pair<std::size_t, std::size_t> Share(int part, int parts) const {
        const std::size_t alive = alive_.size();
        return {alive * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts),
                alive * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts)};
    }

    // What every cluster's update in one merge reads: loop invariants as locals, since the repairs
    // call out of the loop, which would make the members be read again at every cluster.
    struct StepState {
        std::size_t sa, sb;
        std::int32_t slotA, slotB, slotC;
        std::int32_t d;
        const std::uint16_t* rowA;
        std::uint16_t* rowB;
        const std::uint16_t* restA;
        const std::uint16_t* restB;
        std::uint16_t* restC;
        const std::uint32_t* wideA;
        const std::uint32_t* wideB;
        std::uint32_t* wideC;
        std::int64_t sizeA, sizeB;
        std::int32_t formedA, formedB;
        std::size_t pendingBegin;
        // Rows each chunk scans at once.
        int repairs;
    };

    // The update of live cluster ss (not A or B) by the merge: its cell to C, its remainder, its
    // nearest neighbour, and its offers to C's nearest and to the next pair.
    template <std::int32_t L> void Update(const StepState& t, std::size_t ss, Local& local) {
        // A pending cluster newer than A or B holds their cells (and remainders) in its row.
        const bool newer = ss >= t.pendingBegin;
        const bool fromB = newer && formed_[ss] > t.formedB, fromA = newer && formed_[ss] > t.formedA;
        const std::uint16_t cellB = fromB ? rows_[ss][t.sb] : t.rowB[ss];
        const std::uint16_t cellA = fromA ? rows_[ss][t.sa] : t.rowA[ss];
        double merged;
        std::uint16_t cell;
        if constexpr (L == kUpgma) {
            const std::int64_t c = size_[ss];
            std::uint32_t* wide = wide_[ss];
            // The sums of the pairs to B and to A as Sum() gives them: the remainder from the
            // merged cluster's row that holds it, none between two leaves.
            const auto sum = [&](std::uint16_t x, const std::uint32_t* ownWide, const std::uint16_t* own,
                                 bool fromOther, std::size_t other, std::int64_t pairs) -> std::int64_t {
                if (x >= kUnknown) return -1;
                if (ownWide) return x * pairs + ownWide[ss];
                if (wide) return x * pairs + wide[other];
                if (own && !fromOther) return x * pairs + own[ss];
                if (const std::uint16_t* r = rest_[ss]) return x * pairs + r[other];
                return x;
            };
            const std::int64_t total =
                CombineSums(sum(cellB, t.wideB, t.restB, fromB, t.sb, t.sizeB * c),
                            sum(cellA, t.wideA, t.restA, fromA, t.sa, t.sizeA * c), t.sizeB, t.sizeA, c);
            std::uint32_t rest = 0;
            if (total < 0) {
                merged = kUnknown;
                cell = kUnknown;
            } else {
                const std::int64_t pairs = c * (t.sizeA + t.sizeB);
                merged = double(total) / double(pairs);
                // Means are below 32001 and at least 1 / pairs away from the next whole number
                // unless they are one, so the conversion is the floor and the rest fits.
                cell = static_cast<std::uint16_t>(merged);
                rest = static_cast<std::uint32_t>(total - cell * pairs);
            }
            // A large cluster holds its remainders to every cluster, each small pair in 16 bits.
            if (t.wideC) t.wideC[ss] = rest;
            if (wide) wide[t.slotC] = rest;
            if (!t.wideC && !wide) t.restC[ss] = static_cast<std::uint16_t>(rest);
        } else {
            cell = static_cast<std::uint16_t>(Combine<L>(cellB, cellA, t.d, t.sizeB, t.sizeA, size_[ss]));
            merged = cell;
        }
        t.rowB[ss] = cell;
        const auto s = static_cast<std::int32_t>(ss);
        // The neighbour is gone. The first few of a chunk scan their rows at once; a merge that takes
        // many clusters' neighbour leaves the others' distances as bounds, scanned only when the
        // cluster is picked (Settle), as most of them never are before a closer cluster comes. A
        // closer merged cluster is the neighbour outright.
        // A row's list answers most looks at the cost of the clusters formed since, so those come at
        // once; only the scans of whole rows count against the chunk's few.
        if (nn_[ss] == t.slotA || nn_[ss] == t.slotB) {
            const Look look = rows_[ss] ? Nearest<L>(s, true, local.repairs < t.repairs) : Look::kNotLooked;
            if (look == Look::kWholeRow) ++local.repairs;
            if (look == Look::kNotLooked) nn_[ss] = kStale;
        }
        if (merged < nd_[ss]) {
            nd_[ss] = merged;
            nn_[ss] = t.slotC;
        }
        // The merged cluster's nearest: the first cluster number at the minimum (an unknown
        // distance counts here, as it does when the neighbours are set up).
        const std::int64_t key = key_[ss];
        if (merged < local.merged.distance || (merged == local.merged.distance && key < local.merged.key)) {
            local.merged.distance = merged;
            local.merged.slot = s;
            local.merged.key = key;
        }
        local.next.Offer(nd_[ss], s, key);
    }

    // Whether this merge runs the vector pass over the settled positions.
    template <std::int32_t L> bool Vectorised() const {
        if constexpr (L == kUpgma)
            return vector_;
        else
            return false;
    }

    // Splits positions [0, end_) into chunks of whole vectors for the vector pass.
    int PositionParts() {
        const int parts = end_ < kParallelClusters ? 1 : static_cast<int>((end_ + kChunk - 1) / kChunk);
        if (locals_.size() < static_cast<std::size_t>(parts)) locals_.resize(static_cast<std::size_t>(parts));
        return parts;
    }

    // Joins cluster A with its neighbour B and answers the next A.
    template <std::int32_t L> std::int32_t Merge(std::int32_t slotA, std::int32_t step) {
        const std::int32_t slotB = nn_[static_cast<std::size_t>(slotA)];
        const auto sa = static_cast<std::size_t>(slotA), sb = static_cast<std::size_t>(slotB);
        StepState t{};
        t.sa = sa;
        t.sb = sb;
        t.slotA = slotA;
        t.slotB = slotB;
        t.rowA = rows_[sa];
        // The merged cluster C writes its row into B's as it reads it, cell by cell.
        t.rowB = rows_[sb];
        t.d = Cell(sa, sb);
        const std::size_t sc = end_;
        t.slotC = static_cast<std::int32_t>(sc);
        // The row that holds the merged cluster's remainders: B's, else A's, else a new one, of
        // 32 bits once C is large.
        if constexpr (L == kUpgma) {
            t.restA = rest_[sa];
            t.restB = rest_[sb];
            t.wideA = wide_[sa];
            t.wideB = wide_[sb];
            if (size_[sa] + size_[sb] > kNarrowRemainderSize)
                t.wideC = wide_[sb] ? wide_[sb] : wide_[sa] ? wide_[sa] : wides_.Take();
            else
                t.restC = rest_[sb] ? rest_[sb] : rest_[sa] ? rest_[sa] : cells_.Take();
        }
        t.sizeA = size_[sa];
        t.sizeB = size_[sb];
        mask_[sa] = kHidden;
        mask_[sb] = kHidden;
        visible_[sa] = 0;
        visible_[sb] = 0;
        // Their distances were the least: left as they are, they would pass every bar of Settle's pass.
        nd_[sa] = nd_[sb] = kGone;
        t.formedA = formed_[sa];
        t.formedB = formed_[sb];
        t.pendingBegin = pendingBegin_;

        int parts = Vectorised<L>() ? PositionParts() : Parts();
        const bool spread = parts > 1 && pool_.Size() > 1 && RowLength() <= kParallelRepairCells;
        t.repairs = spread ? kParallelRepairsAtOnce : kRepairsAtOnce;
        if (Vectorised<L>()) {
            // The settled positions in vectors, then one by one the ones the pass leaves aside and
            // (in the last chunk) the pending ones.
            UpgmaMergeStep v{};
            v.visible = visible_.data();
            v.cellsA = t.rowA;
            v.cellsB = t.rowB;
            v.restA = t.restA;
            v.restB = t.restB;
            // Every leaf with a row has its row of remainders.
            assert((formed_[sa] != 0) != (leafRest_[sa] != nullptr));
            assert((formed_[sb] != 0) != (leafRest_[sb] != nullptr));
            v.leafRestA = leafRest_[sa];
            v.leafRestB = leafRest_[sb];
            v.leafRestBase = leafBase_;
            v.restC = t.restC;
            v.wideA = t.wideA;
            v.wideB = t.wideB;
            v.wideC = t.wideC;
            v.sizes = size_.data();
            v.keys = key_.data();
            v.nd = nd_.data();
            v.nn = nn_.data();
            v.slotA = slotA;
            v.slotB = slotB;
            v.slotC = t.slotC;
            v.mergedFrom = mergedFrom_;
            v.sizeA = static_cast<double>(t.sizeA);
            v.sizeB = static_cast<double>(t.sizeB);
            const std::size_t settled = t.pendingBegin;
            const std::size_t perPart = (settled / static_cast<std::size_t>(parts) + 7) / 8 * 8;
            if (special_.size() < static_cast<std::size_t>(parts))
                special_.resize(static_cast<std::size_t>(parts));
            auto job = [&](int part) {
                Local local;
                const std::size_t begin = std::min(settled, perPart * static_cast<std::size_t>(part));
                const std::size_t end = part + 1 == parts ? settled : std::min(settled, begin + perPart);
                std::vector<std::int32_t>& aside = special_[static_cast<std::size_t>(part)];
                if (aside.size() < end - begin) aside.resize(end - begin);
                MergeBest merged{kNoNeighbourDistance, 0, -1}, next{kNoNeighbourDistance, 0, -1};
                // The merged pair's rows are seldom in cache, and a chunk is too short for the processor to
                // notice their runs and fetch them ahead: their lines of this chunk are asked for at once.
                for (const std::uint16_t* row :
                     {v.cellsA, static_cast<const std::uint16_t*>(v.cellsB), v.restA, v.restB})
                    FetchAhead(row ? row + begin : nullptr, end - begin);
                const std::size_t from = std::max(begin, v.leafRestBase);
                for (const std::uint8_t* leafRest : {v.leafRestA, v.leafRestB})
                    if (leafRest && end > from) FetchAhead(leafRest + (from - v.leafRestBase), end - from);
                const std::size_t odd = UpgmaMergePass(v, begin, end, merged, next, aside.data());
                if (merged.position >= 0) {
                    local.merged.distance = merged.distance;
                    local.merged.slot = merged.position;
                    local.merged.key = merged.key;
                }
                if (next.position >= 0) local.next.Offer(next.distance, next.position, next.key);
                for (std::size_t i = 0; i < odd; ++i)
                    Update<L>(t, static_cast<std::size_t>(aside[i]), local);
                if (part + 1 == parts)
                    for (std::size_t p = settled; p < sc; ++p)
                        if (visible_[p]) Update<L>(t, p, local);
                locals_[static_cast<std::size_t>(part)] = local;
            };
            pool_.Run(job, parts);
        } else {
            auto job = [&](int part) {
                Local local;
                const auto [begin, end] = Share(part, parts);
                for (std::size_t p = begin; p < end; ++p) {
                    // A leaf's remainders to the merged clusters lie in their rows, one row apart: fetch
                    // them ahead, or every read waits.
                    if constexpr (L == kUpgma) {
                        if (p + kPrefetchAhead < end && !((t.restA || t.wideA) && (t.restB || t.wideB))) {
                            const auto ahead = static_cast<std::size_t>(alive_[p + kPrefetchAhead]);
                            if (const std::uint16_t* e = rest_[ahead]) {
                                if (!t.restB && !t.wideB) __builtin_prefetch(e + sb, 0, 3);
                                if (!t.restA && !t.wideA) __builtin_prefetch(e + sa, 0, 3);
                            }
                        }
                    }
                    const auto ss = static_cast<std::size_t>(alive_[p]);
                    // Skips A and B, and the clusters merged since the list was last pruned.
                    if (visible_[ss]) Update<L>(t, ss, local);
                }
                locals_[static_cast<std::size_t>(part)] = local;
            };
            pool_.Run(job, parts);
        }
        const std::int32_t d = t.d;
        std::uint16_t* rowB = t.rowB;

        Candidate merged, next;
        for (int part = 0; part < parts; ++part) {
            const Local& local = locals_[static_cast<std::size_t>(part)];
            if (local.merged.distance < merged.distance ||
                (local.merged.distance == merged.distance && local.merged.key < merged.key))
                merged = local.merged;
            next.Take(local.next);
        }
        cells_.Give(rows_[sa]);
        leafsWithRows_ -= (formed_[sa] == 0) + (formed_[sb] == 0);
        liveLeaves_ -= (formed_[sa] == 0) + (formed_[sb] == 0);
        if constexpr (L == kUpgma) {
            for (std::uint16_t* r : {rest_[sa], rest_[sb]})
                if (r && r != t.restC) cells_.Give(r);
            for (std::uint32_t* r : {wide_[sa], wide_[sb]})
                if (r && r != t.wideC) wides_.Give(r);
            rest_[sa] = rest_[sb] = nullptr;
            wide_[sa] = wide_[sb] = nullptr;
            for (const std::size_t x : {sa, sb})
                if (leafRest_[x]) {
                    leafRests_.Give(leafRest_[x]);
                    leafRest_[x] = nullptr;
                }
            rest_[sc] = t.restC;
            wide_[sc] = t.wideC;
        }

        auto& first = nodes_[sa];
        auto& second = nodes_[sb];
        first->branchLength = d - first->distance;
        second->branchLength = d - second->distance;
        auto joined = DendroNode::Join(std::move(first), std::move(second), d);
        joined->depth = home_[sb] + 1;
        nodes_[sc] = std::move(joined);
        rows_[sc] = rowB;
        rows_[sa] = rows_[sb] = nullptr;
        formed_[sc] = step;
        home_[sc] = home_[sb];
        nd_[sc] = merged.distance;
        nn_[sc] = merged.slot;
        size_[sc] = static_cast<std::int32_t>(t.sizeA + t.sizeB);
        key_[sc] = MergedKey(step, home_[sb]);
        visible_[sc] = 1;
        listed_[sc].end = 0;
        ++end_;
        // A and B stay in the list, invisible, until the next flush prunes it.
        --live_;
        alive_.push_back(t.slotC);
        next.Offer(nd_[sc], t.slotC, key_[sc]);
        std::int32_t nextA = next.slot;
        const bool flush = end_ % kBatch == 0 || end_ == stride_;
        if (flush) Flush();
        // The vector pass reads every position up to the last, and so do the row scans of a run whose
        // rows no longer narrow: once the dead ones outnumber the live ones, moving the live ones
        // together costs less than passing over the holes. Rows that could narrow by an eighth do so
        // too, which gives their room back.
        const bool holes = Vectorised<L>() || (!keepCells_ && !MayNarrow());
        if (end_ == stride_ || (flush && ((holes && end_ > 2 * live_ + kChunk) ||
                                          (MayNarrow() && StrideFor(live_, spare_) * 8 <= stride_ * 7))))
            nextA = Compact<L>(nextA);
        return nextA;
    }

    void PruneAlive() {
        std::erase_if(alive_, [&](std::int32_t x) { return !visible_[static_cast<std::size_t>(x)]; });
    }

    // Calls f(x) for every position x of the pruned list, in chunks on the pool.
    template <class F> void ForEachLiveRow(F f) {
        const int parts = Parts();
        auto job = [&](int part) {
            const auto [from, to] = Share(part, parts);
            for (std::size_t p = from; p < to; ++p)
                if (rows_[static_cast<std::size_t>(alive_[p])]) f(static_cast<std::size_t>(alive_[p]));
            FinishLines();
        };
        pool_.Run(job, parts);
    }

    // Writes the cells of the pending clusters into the other live rows, and their remainders into the
    // older merged clusters' rows, and shows their columns.
    void Flush() {
        PruneAlive();
        const std::size_t begin = pendingBegin_, end = end_;
        const bool exact = !rest_.empty();
        // The live pending clusters, with the rows that hold their cells and remainders.
        flushed_.clear();
        for (std::size_t q = begin; q < end; ++q)
            if (visible_[q]) flushed_.push_back({q, rows_[q], exact ? rest_[q] : nullptr});
        // A large cluster's row holds its remainders to every cluster already, and a small cluster
        // holds none to a large one: only pairs of small ones are copied.
        // The sources of all pending columns, the dead ones reading hidden cells and no remainders:
        // an older row gets the whole run of pending columns in one store instead of one per cell,
        // which would each wait for the row's cache line.
        const std::size_t width = end - begin;
        const bool whole = width <= kBatch;
        // Rows start on a line, so a whole batch of columns from a line's start fills one.
        const bool line = width == kBatch && begin % kBatch == 0;
        if (whole) {
            if (hiddenRow_.empty()) {
                hiddenRow_.assign(width_, kHidden);
                if (exact) noRests_.assign(width_, 0);
            }
            for (std::size_t k = 0; k < width; ++k) {
                const bool live = visible_[begin + k] != 0;
                cellSources_[k] = live ? rows_[begin + k] : hiddenRow_.data();
                restSources_[k] =
                    exact ? (live && rest_[begin + k] ? rest_[begin + k] : noRests_.data()) : nullptr;
            }
        }
        ForEachLiveRow([&](std::size_t x) {
            std::uint16_t* row = rows_[x];
            std::uint16_t* rests = exact ? rest_[x] : nullptr;
            std::uint8_t* leafRests = exact ? leafRest_[x] : nullptr;
            if (x < begin) {
                // Every pending cluster is newer than x.
                if (whole) {
                    alignas(64) std::uint16_t cells[kBatch];
                    for (std::size_t k = 0; k < width; ++k)
                        cells[k] = cellSources_[k][x];
                    // A whole line of a row that is read again only when its cluster merges: written
                    // without fetching it first, which the other way costs a wait per row.
                    if (line)
                        WriteLine(row + begin, cells);
                    else
                        std::memcpy(row + begin, cells, width * sizeof(std::uint16_t));
                    if (rests) {
                        alignas(64) std::uint16_t parts[kBatch];
                        for (std::size_t k = 0; k < width; ++k)
                            parts[k] = restSources_[k][x];
                        if (line)
                            WriteLine(rests + begin, parts);
                        else
                            std::memcpy(rests + begin, parts, width * sizeof(std::uint16_t));
                    }
                    if (leafRests) {
                        // A leaf's remainders to the small clusters lie below their sizes.
                        alignas(32) std::uint8_t parts[kBatch];
                        for (std::size_t k = 0; k < width; ++k)
                            parts[k] = static_cast<std::uint8_t>(restSources_[k][x]);
                        std::memcpy(leafRests + (begin - leafBase_), parts, width);
                    }
                    return;
                }
                for (const Column& c : flushed_)
                    row[c.position] = c.cells[x];
                if (rests)
                    for (const Column& c : flushed_)
                        if (c.rests) rests[c.position] = c.rests[x];
                if (leafRests)
                    for (const Column& c : flushed_)
                        leafRests[c.position - leafBase_] =
                            c.rests ? static_cast<std::uint8_t>(c.rests[x]) : 0;
                return;
            }
            for (const Column& c : flushed_) {
                if (c.position == x) {
                    row[x] = kHidden;
                } else if (formed_[c.position] > formed_[x]) {
                    row[c.position] = c.cells[x];
                    if (rests && c.rests) rests[c.position] = c.rests[x];
                }
                // Else x is the newer one and wrote both when it was formed.
            }
        });
        for (const Column& c : flushed_)
            mask_[c.position] = 0;
        pendingBegin_ = end_;
    }

    // Moves the live clusters to positions 0..N-1 in their order, in every live row and array; all
    // clusters are flushed. Answers the new position of `slot` (or -1).
    template <std::int32_t L> std::int32_t Compact(std::int32_t slot) {
        const std::size_t count = alive_.size();
        std::vector<std::int32_t> moved(width_, -1);
        for (std::size_t i = 0; i < count; ++i)
            moved[static_cast<std::size_t>(alive_[i])] = static_cast<std::int32_t>(i);
        // By old position p, how many live clusters lie before it: where the lists' ends move.
        std::vector<std::int32_t> before(end_ + 1, 0);
        for (std::size_t p = 0, i = 0; p < end_; ++p) {
            while (i < count && static_cast<std::size_t>(alive_[i]) < p)
                ++i;
            before[p] = static_cast<std::int32_t>(i);
        }
        before[end_] = static_cast<std::int32_t>(count);
        // Positions only move down, so each row is compacted in place in ascending order. Rows that
        // narrow are compacted as they move to their narrower slabs instead, which passes over them once.
        const std::size_t oldEnd = end_;
        const std::size_t words = (oldEnd + 31) / 32;
        std::vector<std::uint32_t> keep(words, 0);
        for (std::size_t i = 0; i < count; ++i)
            keep[static_cast<std::size_t>(alive_[i]) / 32] |= std::uint32_t(1) << (alive_[i] % 32);
        const std::size_t narrow = NarrowedStride(count);
        const bool narrows = narrow != stride_;
        ForEachLiveRow([&](std::size_t x) {
            if (!link_.KeepGoing()) return;
            if (!narrows) CompactCells(rows_[x], keep.data(), words);
            if constexpr (L == kUpgma) {
                if (std::uint16_t* e = rest_[x]; e && !narrows) CompactCells(e, keep.data(), words);
                if (std::uint32_t* e = wide_[x]) CompactRemainders(e, keep.data(), words);
            }
        });
        GoOn();
        if constexpr (L == kUpgma) MoveLeafRests(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto from = static_cast<std::size_t>(alive_[i]);
            if (from != i) {
                nodes_[i] = std::move(nodes_[from]);
                rows_[i] = rows_[from];
                if constexpr (L == kUpgma) {
                    rest_[i] = rest_[from];
                    wide_[i] = wide_[from];
                    leafRest_[i] = leafRest_[from];
                }
                nd_[i] = nd_[from];
                nn_[i] = nn_[from];
                size_[i] = size_[from];
                home_[i] = home_[from];
                formed_[i] = formed_[from];
                key_[i] = key_[from];
                coldOf_[i] = coldOf_[from];
                coldLeast_[i] = coldLeast_[from];
            }
            Listed& list = listed_[i];
            if (from != i) list = listed_[from];
            if (list.end > 0) {
                std::uint8_t held = 0;
                for (std::uint8_t k = 0; k < list.count; ++k)
                    if (const std::int32_t to = moved[static_cast<std::size_t>(list.at[k])]; to >= 0) {
                        list.at[held] = to;
                        list.cell[held++] = list.cell[k];
                    }
                list.count = held;
                list.end = before[static_cast<std::size_t>(list.end)];
            }
            if (coldOf_[i] >= 0) coldAt_[static_cast<std::size_t>(coldOf_[i])] = static_cast<std::int32_t>(i);
            nn_[i] = nn_[i] >= 0 ? moved[static_cast<std::size_t>(nn_[i])] : nn_[i];
            visible_[i] = 1;
            mask_[i] = 0;
            alive_[i] = static_cast<std::int32_t>(i);
        }
        for (std::size_t i = count; i < width_; ++i) {
            rows_[i] = nullptr;
            if constexpr (L == kUpgma) rest_[i] = nullptr, wide_[i] = nullptr, leafRest_[i] = nullptr;
            visible_[i] = 0;
            mask_[i] = kHidden;
            coldOf_[i] = -1;
            listed_[i].end = 0;
        }
        end_ = pendingBegin_ = count;
        // The live leaves lay before the merged clusters and kept their order.
        mergedFrom_ = liveLeaves_;
        assert(std::all_of(formed_.begin(), formed_.begin() + liveLeaves_,
                           [](std::int32_t f) { return f == 0; }));
        assert(std::none_of(formed_.begin() + liveLeaves_,
                            formed_.begin() + static_cast<std::ptrdiff_t>(count),
                            [](std::int32_t f) { return f == 0; }));
        if (narrows) {
            const auto compacted = [&](std::uint16_t* to, const std::uint16_t* from) {
                CopyKeptCells(to, from, keep.data(), oldEnd);
            };
            if constexpr (L == kUpgma) {
                // The remainders' rows lie in the cells' pool: both move in one pass.
                moving_.assign(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
                moving_.insert(moving_.end(), rest_.begin(),
                               rest_.begin() + static_cast<std::ptrdiff_t>(count));
                cells_.Move(narrow, moving_, pool_, link_, compacted);
                std::copy(moving_.begin(), moving_.begin() + static_cast<std::ptrdiff_t>(count),
                          rows_.begin());
                std::copy(moving_.begin() + static_cast<std::ptrdiff_t>(count), moving_.end(), rest_.begin());
                wides_.Narrow(narrow, std::span<std::uint32_t*>(wide_.data(), count), count, pool_, link_);
            } else {
                cells_.Move(narrow, std::span<std::uint16_t*>(rows_.data(), count), pool_, link_, compacted);
            }
            GoOn();
            stride_ = narrow;
        }
        return slot >= 0 ? moved[static_cast<std::size_t>(slot)] : -1;
    }

    // The cells a row scan reads, about: once the rows no longer narrow, what they would narrow to.
    std::size_t RowLength() const { return keepCells_ || MayNarrow() ? stride_ : StrideFor(live_, spare_); }

    // Rows narrow to make room for the leaves' rows. A run that keeps the cells has room enough, and so
    // has one whose every leaf has its row: from then on the rows only get fewer, the run keeps its slabs
    // until it ends, and narrowing would only copy them.
    bool MayNarrow() const { return !keepCells_ && cold_.Count() > 0; }

    // The rows' width once `count` clusters are compacted: as wide as they and the spare columns need,
    // when that saves an eighth (the pools reuse the room), else as they are.
    std::size_t NarrowedStride(std::size_t count) const {
        const std::size_t narrow = StrideFor(count, spare_);
        return MayNarrow() && narrow * 8 <= stride_ * 7 ? narrow : stride_;
    }

    // The leaves' rows of remainders for the positions Compact gives the `count` live clusters (the
    // leaves first): from the new last line of the leaves to the end of the rows as wide as they will
    // be. Rows stay at their old positions here.
    void MoveLeafRests(std::size_t count) {
        const std::size_t stride = NarrowedStride(count);
        const auto leaves = static_cast<std::size_t>(liveLeaves_);
        const std::size_t base = leaves / kBatch * kBatch, oldBase = leafBase_;
        // The merged clusters' old positions (after the leaves, from the old base on) by a mask.
        const std::size_t oldBytes = end_ - oldBase;
        std::vector<std::uint32_t> kept((oldBytes + 31) / 32, 0);
        for (std::size_t q = leaves; q < count; ++q) {
            const auto at = static_cast<std::size_t>(alive_[q]) - oldBase;
            kept[at / 32] |= std::uint32_t(1) << (at % 32);
        }
        const std::uint32_t* keep = kept.data();
        leafRests_.Move(stride - base, std::span<std::uint8_t*>(leafRest_.data(), end_), pool_, link_,
                        [=](std::uint8_t* to, const std::uint8_t* old) {
                            std::memset(to, 0, leaves - base);
                            CopyKeptBytes(to + (leaves - base), old, keep, oldBytes);
                        });
        GoOn();
        leafBase_ = base;
    }

    // The slabs of the rows of a run in the matrix's block.
    SlabSource slabs_;
    ColdLeaves cold_;
    const std::int32_t n_;
    const ProgressLink& link_;
    StepPool pool_;
    std::vector<Local> locals_;
    std::vector<Candidate> settleList_;
    // Where Settle's next pass starts: the last distance its last pass kept.
    double settleBar_ = kNoNeighbourDistance;
    // The clusters Settle scans together.
    std::vector<Candidate> scanned_;
    // By position: the cluster's subtree, nearest distance and neighbour (a position), leaf count,
    // home slot, the step that formed it (0 for a leaf), key and row of cells.
    std::vector<std::unique_ptr<DendroNode>> nodes_;
    std::vector<double> nd_;
    std::vector<std::int32_t> nn_, size_, home_, formed_;
    std::vector<std::int64_t> key_;
    std::vector<std::uint16_t*> rows_;
    // UPGMA: by position, the remainders of a merged cluster's sums to the other clusters (null for
    // a leaf; see Sum), and the rows not in use.
    std::vector<std::uint16_t*> rest_;
    std::vector<std::uint32_t*> wide_;
    // UPGMA: by position, a leaf's remainders to the small merged clusters (null for a merged cluster
    // or a leaf without a row), which its merge reads in order rather than from each of their rows;
    // 0 at the leaves' positions, and written at the small clusters' positions by the flushes.
    std::vector<std::uint8_t*> leafRest_;
    // The first position of the leaves' rows of remainders, a line's start: all positions before it
    // hold leaves, and the merged clusters lie after it.
    std::size_t leafBase_ = 0;
    // The rows of cells, and the merged clusters' rows of remainders, which are as wide: with a pool of
    // their own, these took fresh slabs while the rows of cells that merges free stood unused.
    RowPool<std::uint16_t> cells_;
    // The rows a narrowing moves.
    std::vector<std::uint16_t*> moving_;
    RowPool<std::uint32_t> wides_;
    RowPool<std::uint8_t> leafRests_;
    // The arrays' size; the rows' width (which narrows as clusters merge); the spare columns.
    std::size_t width_ = 0, stride_ = 0, spare_ = 0;
    // By position, a leaf's index in the triangle (-1 when it has a row); by index, its position.
    std::vector<std::int32_t> coldOf_, coldAt_;
    // By position, at most a cold leaf's smallest known cell to the other cold leaves (0xFFFF when it
    // has none): exact after a packing, lowered by the leaves put back since, and still a bound when
    // leaves it was near leave the triangle. By index, the one a packing answers.
    std::vector<std::uint16_t> coldLeast_;
    std::vector<std::uint16_t> packedLeast_;
    // Buffers of RaiseStaleBounds, LowerColdLeast and LeastOverRows.
    std::vector<std::int32_t> staleLeaves_;
    std::vector<const std::uint16_t*> rowedRows_;
    std::vector<std::uint16_t> staleLeast_;
    // Leaves that may have rows at once, and those that have.
    // Whether the matrix's cells must stay as they are (every leaf then gets its row at once);
    // leaves that may hold rows when the caller fixed it (0: by the storage share); leaves that hold
    // rows; leaves alive.
    EntryRows* filled_;
    const bool keepCells_;
    const std::int32_t fixedLeafRows_;
    std::int32_t leafsWithRows_ = 0, liveLeaves_ = 0;
    // Every leaf's position lies before this one and every merged cluster's from it on.
    std::int32_t mergedFrom_ = 0;
    // The live positions, ascending, with the ones merged since the last flush still in; their count;
    // which positions may be picked (live, and not A or B during a merge); the cell mask that hides all
    // others and the pending ones from the row scans.
    std::vector<std::int32_t> alive_;
    std::size_t live_ = 0;
    std::vector<std::uint8_t> visible_;
    std::vector<std::uint16_t> mask_;
    // Positions [pendingBegin_, end_) are the pending clusters; end_ is the next free position.
    std::size_t pendingBegin_ = 0, end_ = 0;
    struct Column {
        std::size_t position;
        const std::uint16_t* cells;
        const std::uint16_t* rests;
    };
    std::vector<Column> flushed_;
    // For flushes: by pending column, the row its cells and remainders come from.
    const std::uint16_t* cellSources_[kBatch] = {};
    const std::uint16_t* restSources_[kBatch] = {};
    std::vector<std::uint16_t> hiddenRow_;
    std::vector<std::uint16_t> noRests_;
    // By position, the smallest cells of the cluster's row at its last full scan (see Nearest).
    static constexpr std::size_t kListed = 8;
    struct Listed {
        // end_ at the scan, 0 for no list.
        std::int32_t end = 0;
        // Every other cell of the row at the scan was at least this.
        std::uint16_t bar = 0;
        std::uint8_t count = 0;
        std::int32_t at[kListed];
        std::uint16_t cell[kListed];
    };
    std::vector<Listed> listed_;
    bool lists_ = NearestListsUsed();
    // Average linkage on a processor with the vector pass; the positions each chunk leaves aside.
    bool vector_ = UpgmaMergeVectorAvailable();
    std::vector<std::vector<std::int32_t>> special_;
};

} // namespace

void UseNearestLists(bool use) {
    nearestLists.store(use);
}

bool NearestListsUsed() {
    return nearestLists.load();
}

std::uint64_t ClusteringBytes(std::int64_t n, std::int32_t linkage) {
    if (n < 2 || IsLargeSetLinkage(linkage)) return 0;
    const double matrix = double(n) * (double(n) + 1.0);
    if (linkage == kNeighbourJoining) return static_cast<std::uint64_t>(2.0 * matrix);
    // Measured peaks: 2.6 to 2.9 times the matrix where every leaf's row is filled at once (from 6,000
    // entries on; the cells are made later), 1.23 times in the matrix's block (the share and the data
    // table).
    return static_cast<std::uint64_t>((n <= kKeptCellsEntries ? 3.0 : 1.25) * matrix);
}

std::unique_ptr<DendroNode> ClusterAgglomerative(SimilarityMatrix& cells, std::int32_t linkage,
                                                 const ProgressLink& link, int threads, bool keepCells,
                                                 std::int32_t leafRows, EntryRows* rows,
                                                 AgglomerationMemory* memory) {
    CheckLinkageCode(linkage);
    // Rows filled for every entry stand in for cells the matrix may not hold.
    if (rows && cells.HasCells() && rows->Size() != cells.Size()) rows = nullptr;
    const std::int32_t n = rows ? rows->Size() : cells.Size();
    if (n < 2) return nullptr;
    // The UPGMA remainders lie below |P| |Q| <= n^2 / 4, which 32 bits hold up to this size (its
    // matrix alone takes 17 GB).
    if (linkage == kUpgma && n > 131071) ThrowOutOfMemory();
    if (threads <= 0) threads = DefaultThreadCount();
    Agglomeration run(cells, link, n < static_cast<std::int32_t>(kParallelClusters) ? 1 : threads, keepCells,
                      leafRows, rows);
    std::unique_ptr<DendroNode> tree;
    switch (linkage) {
    case kUpgma:
        tree = run.Run<kUpgma>();
        break;
    case kWard:
        tree = run.Run<kWard>();
        break;
    case kSingleLinkage:
        tree = run.Run<kSingleLinkage>();
        break;
    case kCompleteLinkage:
        tree = run.Run<kCompleteLinkage>();
        break;
    default:
        assert(!"linkage is not agglomerative");
        return nullptr;
    }
    if (memory) *memory = run.Memory();
    return tree;
}

} // namespace clustering
