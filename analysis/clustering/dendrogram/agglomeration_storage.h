// Storage of the agglomerative linkages: rows of cells for the clusters that have them, and the cells
// between the other leaves kept where the similarity matrix had them.
//
// The passes over many rows take a progress link and stop part way once its calculation is stopped,
// leaving the storage undefined: the run that stopped them gives up and uses none of it.
//
// A row holds a cluster's distances to every position, so that a merge and a neighbour search read
// memory in order. Rows for every entry at once would take twice the matrix; instead the leaves start
// without rows ("cold"), their cells to each other stay in the matrix's own block as a triangle over
// the cold leaves, and a leaf gets a row when the clustering is about to need it. The triangle is
// packed now and then as leaves leave it, and the pages it no longer uses go back to the system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "analysis/clustering/parallel.h"
#include "analysis/clustering/step_pool.h"
#include "foundation/progress_link.h"

namespace clustering {

// Row width for `live` clusters: columns after theirs take the clusters that merges form, so that the
// cells of recent clusters lie side by side in every row. A twelfth of the entries moves the rows
// together a few more times per run than an eighth, but every row is narrower: a whole chip's run takes
// some 150 MB less at its peak and is no slower.
inline std::size_t SpareColumns(std::int32_t n) {
    return std::max<std::size_t>(64, static_cast<std::size_t>(std::max(n, 0)) / 12);
}
inline std::size_t RowStride(std::size_t live, std::size_t spare) {
    return (live + spare + 31) / 32 * 32;
}

// The rows of all n entries in one block, row k at Row(k), RowStride(n, SpareColumns(n)) cells each,
// with the diagonal and the columns after the entries hidden (0xFFFF): the similarity computation can
// fill them beside the matrix, so that a run that keeps the cells starts with every leaf's row.
class EntryRows {
public:
    // Raises the out-of-memory error when the block cannot be had; hides the borders on `threads`.
    void Allocate(std::int32_t n, int threads);
    std::int32_t Size() const { return size_; }
    std::size_t Stride() const { return stride_; }
    std::uint16_t* Row(std::int32_t k) {
        return static_cast<std::uint16_t*>(block_.Data()) + static_cast<std::size_t>(k) * stride_;
    }
    void SetPair(std::int32_t i, std::int32_t j, std::uint16_t cell) {
        Row(i)[j] = cell;
        Row(j)[i] = cell;
    }
    BigBlock TakeBlock() { return std::move(block_); }

private:
    std::int32_t size_ = 0;
    std::size_t stride_ = 0;
    BigBlock block_;
};

// Slabs of two huge pages for the row pools of one run: pages handed over by the storage that no longer
// needs them (the triangle's end as it packs) first, then blocks of its own. A slab given back waits for
// the next one taken, so that the run faults in fresh memory only for the most it holds at once and
// gives none back before it ends, when its own blocks go.
class SlabSource {
public:
    static constexpr std::size_t kSlabBytes = std::size_t(4) << 20;

    void* Take();
    void Give(void* slab) { free_.push_back(slab); }
    // The whole slabs at addresses aligned to a huge page within [begin, begin + bytes), which stay the
    // owner's memory and must outlive the source.
    void Donate(void* begin, std::size_t bytes);
    // Bytes of the blocks of its own, and of the slabs waiting to be taken.
    std::size_t OwnBytes() const { return own_.size() * kSlabBytes; }
    std::size_t FreeBytes() const { return free_.size() * kSlabBytes; }

private:
    std::vector<BigBlock> own_;
    std::vector<void*> free_;
};

// Rows of Stride() cells of type T, handed out from slabs of one size (two huge pages when rows are
// large, taken from a source when one is given) and taken back for reuse. Row contents start undefined.
template <class T> class RowPool {
public:
    // With a source, its slabs hold the rows, which must fit in one.
    void Reset(std::size_t stride, std::size_t expectedRows, SlabSource* source = nullptr);
    std::size_t Stride() const { return stride_; }
    // Rows taken back and not handed out again.
    std::size_t FreeRows() const { return free_.size(); }
    T* Take();
    void Give(T* row) { free_.push_back(row); }
    // Takes a block of `rows` rows in use (the caller holds their addresses) as one more slab.
    void Adopt(BigBlock block) {
        slabs_.push_back({static_cast<T*>(block.Data()), std::move(block)});
    }
    // Narrows every row to `stride` cells (not more than now), keeping the first `keep` cells of the
    // rows listed in `live`, whose pointers are updated; every other row is dropped. The rows move
    // into other slabs, slab after slab, so the room the narrowing saves comes free: back to the
    // source, or to the system without one.
    void Narrow(std::size_t stride, std::span<T*> live, std::size_t keep, StepPool& pool,
                const ProgressLink& link = ProgressLink());
    // The same for rows of any new width, whose contents `copy` (to, from) makes from the old row's,
    // on the pool's threads.
    void Move(std::size_t stride, std::span<T*> live, StepPool& pool, const ProgressLink& link,
              const std::function<void(T*, const T*)>& copy);
    std::size_t Bytes() const { return slabs_.size() * slabBytes_; }

private:
    struct Slab {
        T* base;
        // Empty for a slab of the source.
        BigBlock own;
    };
    Slab NewSlab();
    void Drop(Slab& slab);

    std::size_t stride_ = 0;
    std::size_t slabBytes_ = 0;
    SlabSource* source_ = nullptr;
    std::vector<Slab> slabs_;
    std::vector<T*> free_;
};

// The cells between cold leaves: a triangle in the layout of a similarity matrix (row a holds a + 1
// cells, position 0 unused, the cell of a > b at position b + 1), over cold indices 0..Count()-1, in
// the block of the matrix it was made from, whose cells it overwrites.
class ColdLeaves {
public:
    explicit ColdLeaves(SimilarityMatrix& matrix);

    std::int32_t Count() const { return count_; }
    std::uint16_t Cell(std::int32_t a, std::int32_t b) const {
        return a > b ? cells_[Start(a) + static_cast<std::size_t>(b) + 1]
                     : cells_[Start(b) + static_cast<std::size_t>(a) + 1];
    }

    // The nearest neighbour of every cold index: the smallest known cell (below 60100), the smallest
    // index on ties; distance[a] = 0xFFFF and neighbour[a] = -1 when a has none.
    void Nearest(std::vector<std::uint16_t>& distance, std::vector<std::int32_t>& neighbour, StepPool& pool,
                 const ProgressLink& link = ProgressLink()) const;

    // Writes the cells of each cold index s = picked[k] (ascending) to every other index c still in
    // the triangle into rows[k][position[c]], and takes the picked indices out of the triangle.
    void TakeOut(std::span<const std::int32_t> picked, std::span<std::uint16_t* const> rows,
                 std::span<const std::int32_t> position, StepPool& pool, const ProgressLink& link = ProgressLink());

    // Puts leaves back: new last indices Count(), Count() + 1, ... whose cells to every index c below
    // them still in the triangle are rows[k][position[c]], so `position` holds the positions of the ones
    // put back before each. Answers the first new index; the triangle must have room for them all.
    std::int32_t PutBack(std::span<const std::uint16_t* const> rows, std::span<const std::int32_t> position,
                         StepPool& pool, const ProgressLink& link = ProgressLink());
    std::int32_t Capacity() const { return capacity_; }

    // Whether enough indices were taken out for Pack to pay.
    bool WantsPacking() const { return WantsPackingAfter(0); }
    // Packs the indices still in the triangle to 0..Count()-1 in their order and releases the pages
    // behind the new end, or with a source hands the whole slabs there over to it, keeping room for
    // `reserve` more indices and at least a 256th more: the triangle then never grows into them. Answers
    // the new index of every old one (-1 for one taken out). With `least`, also the smallest known cell
    // (below 60100) of every new index to the others, 0xFFFF for one without, from the same pass.
    std::vector<std::int32_t> Pack(StepPool& pool, const ProgressLink& link = ProgressLink(),
                                   SlabSource* source = nullptr, std::size_t reserve = 0,
                                   std::vector<std::uint16_t>* least = nullptr);
    // TakeOut, then Pack, in one pass over the rows that stay: for when the packing is due once the
    // picked indices are out (WantsPackingAfter).
    std::vector<std::int32_t> TakeOutAndPack(std::span<const std::int32_t> picked,
                                             std::span<std::uint16_t* const> rows,
                                             std::span<const std::int32_t> position, StepPool& pool,
                                             const ProgressLink& link = ProgressLink(),
                                             SlabSource* source = nullptr, std::size_t reserve = 0,
                                             std::vector<std::uint16_t>* least = nullptr);
    bool WantsPackingAfter(std::size_t more) const {
        const auto taken = static_cast<std::int64_t>(taken_) + static_cast<std::int64_t>(more);
        return taken * 8 > count_ && taken > 0;
    }

private:
    // The picked indices (ascending), their rows, and the position of every index.
    struct Columns {
        const std::int32_t* columns;
        std::size_t count;
        std::uint16_t* const* rows;
        const std::int32_t* position;
    };
    std::vector<std::int32_t> PackRows(StepPool& pool, const ProgressLink& link, SlabSource* source,
                                       const Columns* take, std::size_t reserve, std::vector<std::uint16_t>* least);
    // Writes the cells of each picked index to the indices before it still in the triangle into its
    // row, and to the picked ones among them into theirs.
    void GiveOwnCells(const Columns& take, StepPool& pool, const ProgressLink& link) const;
    // Writes the cells of the indices at [from, to) (ascending, none picked) to the picked indices
    // below them into the picked rows.
    void TakeColumns(const Columns& take, const std::int32_t* from, const std::int32_t* to) const;
    // The picked indices count as taken out.
    void MarkOut(std::span<const std::int32_t> picked);

    static std::size_t Start(std::int32_t a) {
        return static_cast<std::size_t>(a) * (static_cast<std::size_t>(a) + 1) / 2;
    }

    std::uint16_t* cells_;
    std::size_t bytes_;
    std::int32_t capacity_;
    std::int32_t count_;
    std::int32_t taken_ = 0;
    std::vector<std::uint8_t> out_;
    // Where Pack gathers a block of packed rows before it writes them, and the least cells of the rows
    // and of each part's columns: kept from one packing to the next, as fresh ones would be faulted in.
    std::vector<std::uint16_t> packBuffer_;
    std::vector<std::uint16_t> rowLeast_;
    std::vector<std::vector<std::uint16_t>> columnLeast_;
};

} // namespace clustering
