// Storage of the agglomerative linkages: rows of cells for the clusters that have them, and the cells
// between the other leaves kept where the similarity matrix had them.
#include "analysis/clustering/dendrogram/agglomeration_storage.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>

#include "analysis/clustering/dendrogram/merge_kernels.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"

namespace clustering {

namespace {

// Two huge pages: the least block that gets them.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kHugeSlabBytes = 2 * kHugePageBytes;
constexpr std::size_t kRowsPerSlab = 64;
constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t kUnknownCell = SimilarityMatrix::kUnknown;

// Splits rows [begin, end) of a triangle (row a costs about a + 1) into `parts` ranges of about equal
// cost, answering part + 1 bounds.
std::vector<std::int32_t> EqualAreas(std::int32_t begin, std::int32_t end, int parts) {
    std::vector<std::int32_t> bounds(static_cast<std::size_t>(parts) + 1, end);
    bounds[0] = begin;
    const double b2 = double(begin) * begin, e2 = double(end) * end;
    for (int p = 1; p < parts; ++p) {
        const auto at = static_cast<std::int32_t>(std::sqrt(b2 + (e2 - b2) * p / parts));
        bounds[static_cast<std::size_t>(p)] = std::clamp(at, bounds[static_cast<std::size_t>(p) - 1], end);
    }
    return bounds;
}

template <class Job> void RunParts(StepPool& pool, int parts, Job&& job) {
    pool.Run(job, parts);
}

} // namespace

void EntryRows::Allocate(std::int32_t n, int threads) {
    block_ = BigBlock();
    size_ = 0;
    stride_ = 0;
    if (n <= 0) return;
    const std::size_t stride = RowStride(static_cast<std::size_t>(n), SpareColumns(n));
    block_ = BigBlock(static_cast<std::size_t>(n) * stride * sizeof(std::uint16_t));
    size_ = n;
    stride_ = stride;
    // On all threads: the first touch of a fresh block is slow, and this is it.
    ParallelRanges(threads, static_cast<std::size_t>(n), 256, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            std::uint16_t* row = Row(static_cast<std::int32_t>(k));
            row[k] = kNone;
            std::fill(row + n, row + stride, kNone);
        }
    });
}

void* SlabSource::Take() {
    if (free_.empty()) {
        own_.emplace_back(kSlabBytes);
        return own_.back().Data();
    }
    void* slab = free_.back();
    free_.pop_back();
    return slab;
}

void SlabSource::Donate(void* begin, std::size_t bytes) {
    const auto from =
        (reinterpret_cast<std::uintptr_t>(begin) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const auto to = reinterpret_cast<std::uintptr_t>(begin) + bytes;
    for (std::uintptr_t at = from; at + kSlabBytes <= to; at += kSlabBytes)
        free_.push_back(reinterpret_cast<void*>(at));
}

template <class T> void RowPool<T>::Reset(std::size_t stride, std::size_t expectedRows, SlabSource* source) {
    slabs_.clear();
    free_.clear();
    stride_ = stride;
    const std::size_t rowBytes = stride * sizeof(T);
    source_ = source && rowBytes <= SlabSource::kSlabBytes ? source : nullptr;
    // Slabs of two huge pages once the rows fill some: a row read a column at a time would otherwise
    // cost a page walk per read. The size stays a whole number of huge pages, as the first touch of
    // a huge page makes all of it resident, and the same as the rows narrow.
    if (source_)
        slabBytes_ = SlabSource::kSlabBytes;
    else if (expectedRows * rowBytes < kHugeSlabBytes)
        slabBytes_ = std::max<std::size_t>(1, std::min(expectedRows, kRowsPerSlab)) * rowBytes;
    else
        slabBytes_ =
            (std::max(kHugeSlabBytes, rowBytes) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

template <class T> typename RowPool<T>::Slab RowPool<T>::NewSlab() {
    if (source_) return {static_cast<T*>(source_->Take()), BigBlock()};
    BigBlock block(slabBytes_);
    T* base = static_cast<T*>(block.Data());
    return {base, std::move(block)};
}

template <class T> void RowPool<T>::Drop(Slab& slab) {
    if (source_) source_->Give(slab.base);
    slab.own = BigBlock();
    slab.base = nullptr;
}

template <class T> T* RowPool<T>::Take() {
    if (free_.empty()) {
        slabs_.push_back(NewSlab());
        T* slab = slabs_.back().base;
        const std::size_t rows = slabBytes_ / (stride_ * sizeof(T));
        for (std::size_t r = rows; r-- > 0;)
            free_.push_back(slab + r * stride_);
    }
    T* row = free_.back();
    free_.pop_back();
    return row;
}

template <class T>
void RowPool<T>::Narrow(std::size_t stride, std::span<T*> live, std::size_t keep, StepPool& pool,
                        const ProgressLink& link) {
    assert(stride <= stride_ && keep <= stride);
    Move(stride, live, pool, link, [keep](T* to, const T* from) { std::memcpy(to, from, keep * sizeof(T)); });
}

template <class T>
void RowPool<T>::Move(std::size_t stride, std::span<T*> live, StepPool& pool, const ProgressLink& link,
                      const std::function<void(T*, const T*)>& copy) {
    // The live rows by slab: the slabs by address, so a row finds its own.
    std::vector<std::pair<const T*, std::size_t>> bases;
    bases.reserve(slabs_.size());
    for (std::size_t s = 0; s < slabs_.size(); ++s)
        bases.emplace_back(slabs_[s].base, s);
    std::sort(bases.begin(), bases.end());
    std::vector<std::vector<std::size_t>> bySlab(slabs_.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (!live[i]) continue;
        auto it = std::upper_bound(bases.begin(), bases.end(),
                                   std::make_pair(static_cast<const T*>(live[i]), SIZE_MAX));
        assert(it != bases.begin());
        bySlab[std::prev(it)->second].push_back(i);
    }
    // Slab after slab, the rows move into new slabs of the new width and the old slab goes, so the
    // pool never holds much more than the rows need; a freed slab is what the next new one reuses.
    std::vector<Slab> old;
    old.swap(slabs_);
    free_.clear();
    stride_ = stride;
    // Wider rows than a slab of the pool's own holds take slabs of their size.
    if (stride * sizeof(T) > slabBytes_) {
        assert(!source_);
        slabBytes_ = stride * sizeof(T);
    }
    const std::size_t perSlab = slabBytes_ / (stride * sizeof(T));
    // The slabs the move cannot take from those it empties come fresh: taken first and touched on every
    // thread, as the copies would fault them in a slab, two huge pages, at a time.
    std::size_t fresh = 0;
    {
        std::size_t emptied = 0, filled = perSlab;
        for (const auto& rowsOfSlab : bySlab) {
            for (std::size_t r = 0; r < rowsOfSlab.size(); ++r) {
                if (filled == perSlab) {
                    if (emptied > 0)
                        --emptied;
                    else
                        ++fresh;
                    filled = 0;
                }
                ++filled;
            }
            ++emptied;
        }
    }
    std::vector<Slab> ahead;
    for (std::size_t s = 0; s < fresh; ++s)
        ahead.push_back(NewSlab());
    // A huge page at a time: a byte of each small page of it.
    const std::size_t partsPerSlab = (slabBytes_ + kHugePageBytes - 1) / kHugePageBytes;
    auto touch = [&](int part) {
        const auto p = static_cast<std::size_t>(part);
        auto* bytes = reinterpret_cast<volatile unsigned char*>(ahead[p / partsPerSlab].base);
        const std::size_t from = p % partsPerSlab * kHugePageBytes;
        for (std::size_t at = from; at < std::min(slabBytes_, from + kHugePageBytes); at += 4096)
            bytes[at] = 0;
    };
    pool.Run(touch, static_cast<int>(ahead.size() * partsPerSlab));
    std::size_t used = perSlab;
    std::vector<std::pair<T*, std::size_t>> moves;
    for (std::size_t s = 0; s < old.size(); ++s) {
        if (!link.KeepGoing()) return;
        moves.clear();
        for (const std::size_t i : bySlab[s]) {
            if (used == perSlab) {
                if (ahead.empty()) {
                    slabs_.push_back(NewSlab());
                } else {
                    slabs_.push_back(std::move(ahead.back()));
                    ahead.pop_back();
                }
                used = 0;
            }
            moves.emplace_back(slabs_.back().base + used++ * stride, i);
        }
        auto move = [&](int k) {
            const auto& [to, i] = moves[static_cast<std::size_t>(k)];
            copy(to, live[i]);
            live[i] = to;
        };
        pool.Run(move, static_cast<int>(moves.size()));
        Drop(old[s]);
    }
    if (!slabs_.empty())
        for (std::size_t r = perSlab; r-- > used;)
            free_.push_back(slabs_.back().base + r * stride);
    // The slabs the narrowing saved would wait for reuse; the room is what it is for. A source keeps
    // them for the run's next rows instead.
    if (!source_) ReleaseKeptBlocks();
}

template class RowPool<std::uint16_t>;
template class RowPool<std::uint32_t>;
template class RowPool<std::uint8_t>;

ColdLeaves::ColdLeaves(SimilarityMatrix& matrix)
    : cells_(matrix.Cells().data()), bytes_(matrix.Cells().size_bytes()), capacity_(matrix.Size()),
      count_(matrix.Size()), out_(static_cast<std::size_t>(std::max(matrix.Size(), 0)), 0) {}

void ColdLeaves::Nearest(std::vector<std::uint16_t>& distance, std::vector<std::int32_t>& neighbour,
                         StepPool& pool, const ProgressLink& link) const {
    const auto n = static_cast<std::size_t>(count_);
    distance.assign(n, kNone);
    neighbour.assign(n, -1);
    // Each part takes a range of rows: the minimum of each of its rows, and the smallest cell its rows
    // give every column (the first row wins ties, as rows ascend).
    const int parts = count_ < 2048 ? 1 : pool.Size();
    const std::vector<std::int32_t> bounds = EqualAreas(0, count_, parts);
    std::vector<std::vector<std::uint16_t>> columnBest(static_cast<std::size_t>(parts));
    std::vector<std::vector<std::int32_t>> columnWho(static_cast<std::size_t>(parts));
    auto job = [&](int part) {
        const std::int32_t from = bounds[static_cast<std::size_t>(part)];
        const std::int32_t to = bounds[static_cast<std::size_t>(part) + 1];
        std::vector<std::uint16_t>& best = columnBest[static_cast<std::size_t>(part)];
        std::vector<std::int32_t>& who = columnWho[static_cast<std::size_t>(part)];
        best.assign(static_cast<std::size_t>(to), kNone);
        who.assign(static_cast<std::size_t>(to), -1);
        for (std::int32_t a = from; a < to; ++a) {
            if (a % 256 == 0 && !link.KeepGoing()) return;
            std::size_t first = 0;
            const std::uint16_t least = TriangleRowNearest(cells_ + Start(a) + 1, static_cast<std::size_t>(a),
                                                           a, best.data(), who.data(), first);
            if (least != kNone) {
                distance[static_cast<std::size_t>(a)] = least;
                neighbour[static_cast<std::size_t>(a)] = static_cast<std::int32_t>(first);
            }
        }
    };
    RunParts(pool, parts, job);
    if (!link.KeepGoing()) return;
    // A column's own row holds its smaller neighbours, which win ties; then the parts in row order.
    for (int part = 0; part < parts; ++part) {
        const std::vector<std::uint16_t>& best = columnBest[static_cast<std::size_t>(part)];
        const std::vector<std::int32_t>& who = columnWho[static_cast<std::size_t>(part)];
        for (std::size_t b = 0; b < best.size(); ++b)
            if (best[b] < distance[b]) {
                distance[b] = best[b];
                neighbour[b] = who[b];
            }
    }
}

void ColdLeaves::TakeOut(std::span<const std::int32_t> picked, std::span<std::uint16_t* const> rows,
                         std::span<const std::int32_t> position, StepPool& pool, const ProgressLink& link) {
    if (picked.empty()) return;
    const Columns take{picked.data(), picked.size(), rows.data(), position.data()};
    GiveOwnCells(take, pool, link);
    if (!link.KeepGoing()) return;
    // The rows that stay after the first picked one give the picked their cells, in blocks of rows many
    // more than threads; each block lists its own rows that stay, so the caller makes no pass of its own
    // over the triangle's indices (a few leaves at a time are taken out at nearly every merge of sparse
    // profiles).
    MarkOut(picked);
    const std::int32_t first = picked.front() + 1;
    // A leaf or two read a cell of each row: blocks of many rows, as many short ones cost more to hand out
    // and wait for than their reads.
    constexpr std::int32_t kMostRowsAtOnce = 4096;
    const std::int32_t rowsAtOnce = picked.size() <= 2 ? kMostRowsAtOnce : 256;
    const std::uint8_t* const out = out_.data();
    auto job = [&, out, rowsAtOnce](int part) {
        if (!link.KeepGoing()) return;
        const std::int32_t from = first + part * rowsAtOnce, to = std::min(count_, from + rowsAtOnce);
        std::int32_t stay[kMostRowsAtOnce];
        std::size_t count = 0;
        for (std::int32_t a = from; a < to; ++a)
            if (!out[a]) stay[count++] = a;
        TakeColumns(take, stay, stay + count);
    };
    pool.Run(job, (count_ - first + rowsAtOnce - 1) / rowsAtOnce);
}

void ColdLeaves::MarkOut(std::span<const std::int32_t> picked) {
    for (const std::int32_t s : picked)
        out_[static_cast<std::size_t>(s)] = 1;
    taken_ += static_cast<std::int32_t>(picked.size());
}

void ColdLeaves::GiveOwnCells(const Columns& take, StepPool& pool, const ProgressLink& link) const {
    // Each picked row gives its own row its cells to the indices before it, and the picked ones among
    // them their cell to it; a picked row is read whole.
    constexpr std::size_t kPickedAtOnce = 16;
    const std::uint8_t* const out = out_.data();
    const std::int32_t* const at = take.position;
    auto own = [&, out, at](int part) {
        if (!link.KeepGoing()) return;
        const std::size_t k1 = std::min(take.count, (static_cast<std::size_t>(part) + 1) * kPickedAtOnce);
        for (std::size_t k = static_cast<std::size_t>(part) * kPickedAtOnce; k < k1; ++k) {
            const std::int32_t a = take.columns[k];
            const std::uint16_t* const row = cells_ + Start(a) + 1;
            std::uint16_t* const to = take.rows[k];
            for (std::int32_t b = 0; b < a; ++b)
                if (!out[b]) to[at[b]] = row[b];
            const auto cell = static_cast<std::size_t>(at[a]);
            for (std::size_t j = 0; j < k; ++j)
                take.rows[j][cell] = row[take.columns[j]];
        }
    };
    pool.Run(own, static_cast<int>((take.count + kPickedAtOnce - 1) / kPickedAtOnce));
}

void ColdLeaves::TakeColumns(const Columns& take, const std::int32_t* from, const std::int32_t* to) const {
    if (from == to) return;
    // The picked columns in blocks, so the lines of their rows written at these rows' positions stay in
    // cache while all of these rows are read.
    constexpr std::size_t kBlock = 64;
    constexpr std::ptrdiff_t kAhead = 16;
    const auto below = static_cast<std::size_t>(
        std::lower_bound(take.columns, take.columns + take.count, *(to - 1)) - take.columns);
    for (std::size_t k0 = 0; k0 < below; k0 += kBlock) {
        const std::size_t k1 = std::min(below, k0 + kBlock);
        std::uint16_t* block[kBlock];
        std::int32_t column[kBlock];
        for (std::size_t k = k0; k < k1; ++k) {
            block[k - k0] = take.rows[k];
            column[k - k0] = take.columns[k];
        }
        for (const std::int32_t* r = from; r < to; ++r) {
            // Each row is a line of its own, far from the last: fetched ahead, or every read waits.
            if (to - r > kAhead) __builtin_prefetch(cells_ + Start(r[kAhead]) + 1 + column[0], 0, 0);
            const std::int32_t a = *r;
            const std::uint16_t* const row = cells_ + Start(a) + 1;
            const auto cell = static_cast<std::size_t>(take.position[a]);
            const auto count =
                static_cast<std::size_t>(std::lower_bound(column, column + (k1 - k0), a) - column);
            for (std::size_t k = 0; k < count; ++k)
                block[k][cell] = row[column[k]];
        }
    }
}

std::int32_t ColdLeaves::PutBack(std::span<const std::uint16_t* const> rows,
                                 std::span<const std::int32_t> position, StepPool& pool,
                                 const ProgressLink& link) {
    const std::int32_t first = count_;
    if (rows.empty()) return first;
    assert(static_cast<std::size_t>(count_) + rows.size() <= static_cast<std::size_t>(capacity_));
    assert(position.size() + 1 >= static_cast<std::size_t>(count_) + rows.size());
    out_.resize(static_cast<std::size_t>(count_) + rows.size(), 0);
    // Each leaf writes a row of the triangle of its own, reading only the rows put back.
    auto put = [&](int k) {
        if (!link.KeepGoing()) return;
        const std::uint16_t* row = rows[static_cast<std::size_t>(k)];
        const std::int32_t a = first + k;
        std::uint16_t* to = cells_ + Start(a);
        to[0] = kNone;
        for (std::int32_t b = 0; b < a; ++b)
            to[b + 1] =
                out_[static_cast<std::size_t>(b)] ? kNone : row[position[static_cast<std::size_t>(b)]];
    };
    pool.Run(put, static_cast<int>(rows.size()));
    count_ += static_cast<std::int32_t>(rows.size());
    return first;
}

std::vector<std::int32_t> ColdLeaves::TakeOutAndPack(std::span<const std::int32_t> picked,
                                                     std::span<std::uint16_t* const> rows,
                                                     std::span<const std::int32_t> position, StepPool& pool,
                                                     const ProgressLink& link, SlabSource* source,
                                                     std::size_t reserve, std::vector<std::uint16_t>* least) {
    if (picked.empty()) return Pack(pool, link, source, reserve, least);
    // The picked rows first; their other cells reach the rows as the packing reads the rows that stay.
    const Columns take{picked.data(), picked.size(), rows.data(), position.data()};
    GiveOwnCells(take, pool, link);
    if (!link.KeepGoing()) return {};
    MarkOut(picked);
    return PackRows(pool, link, source, &take, reserve, least);
}

std::vector<std::int32_t> ColdLeaves::Pack(StepPool& pool, const ProgressLink& link, SlabSource* source,
                                           std::size_t reserve, std::vector<std::uint16_t>* least) {
    return PackRows(pool, link, source, nullptr, reserve, least);
}

std::vector<std::int32_t> ColdLeaves::PackRows(StepPool& pool, const ProgressLink& link, SlabSource* source,
                                               const Columns* take, std::size_t reserve,
                                               std::vector<std::uint16_t>* least) {
    std::vector<std::int32_t> index(static_cast<std::size_t>(count_), -1);
    std::vector<std::int32_t> kept;
    kept.reserve(static_cast<std::size_t>(count_ - taken_));
    // Bit b + 1 of the mask is set for a kept index b, so a row's cells from position 0 on are masked.
    std::vector<std::uint32_t> mask((static_cast<std::size_t>(count_) + 1 + 31) / 32, 0);
    for (std::int32_t a = 0; a < count_; ++a)
        if (!out_[static_cast<std::size_t>(a)]) {
            index[static_cast<std::size_t>(a)] = static_cast<std::int32_t>(kept.size());
            kept.push_back(a);
            const auto bit = static_cast<std::size_t>(a) + 1;
            mask[bit / 32] |= std::uint32_t(1) << (bit % 32);
        }
    // Blocks of rows, whose packed rows lie below their own source and after the packed rows of the
    // blocks before it. The rows before the first index taken out keep their place and cells: the packing
    // starts there, and a triangle that lost none (one about to take leaves back) is not moved at all.
    constexpr std::size_t kBlockCells = std::size_t(2) << 20, kDirectCells = std::size_t(64) << 20;
    constexpr std::int32_t kRowsAtOnce = 64;
    std::vector<std::uint16_t>& buffer = packBuffer_;
    std::size_t next = static_cast<std::size_t>(std::find(out_.begin(), out_.end(), 1) - out_.begin());
    // The least cells come from the packed rows as the pass writes them: a row's own least, and each
    // part's least of every column, which the parts then agree on. The rows before the first index taken
    // out stay as they are and are only read.
    const int leastParts = pool.Size() * 4;
    if (least) {
        rowLeast_.assign(kept.size(), kNone);
        columnLeast_.resize(static_cast<std::size_t>(leastParts));
        for (auto& column : columnLeast_)
            column.assign(kept.size(), kNone);
        const int parts = next < 64 ? 1 : leastParts;
        const std::vector<std::int32_t> bounds = EqualAreas(0, static_cast<std::int32_t>(next), parts);
        auto read = [&](int part) {
            std::uint16_t* column = columnLeast_[static_cast<std::size_t>(part)].data();
            for (std::int32_t a = bounds[static_cast<std::size_t>(part)];
                 a < bounds[static_cast<std::size_t>(part) + 1]; ++a)
                rowLeast_[static_cast<std::size_t>(a)] =
                    RowIntoColumnLeast(cells_ + Start(a) + 1, static_cast<std::size_t>(a), column);
        };
        RunParts(pool, parts, read);
    }
    while (next < kept.size()) {
        if (!link.KeepGoing()) return index;
        // Where the packed rows of a block land wholly below the rows they come from, they are written in
        // place, in a larger block: its parts then hold rows enough that two threads seldom write the same
        // lines of the rows taken out. A block whose packed rows would overwrite its own rows (the first
        // few thousand) is gathered in the buffer first.
        const std::size_t source = Start(kept[next]);
        std::size_t end = next;
        std::size_t cells = 0;
        while (end < kept.size() && cells + end + 1 <= kDirectCells &&
               Start(static_cast<std::int32_t>(end) + 1) <= source) {
            cells += end + 1;
            ++end;
        }
        const bool direct = end > next;
        while (!direct && end < kept.size() && (end == next || cells + end + 1 <= kBlockCells)) {
            cells += end + 1;
            ++end;
        }
        const std::size_t begin = Start(static_cast<std::int32_t>(next));
        // The buffer keeps its room from one packing to the next: a fresh one would be faulted in each time.
        if (!direct && buffer.size() < cells) buffer.resize(std::max(cells, kBlockCells));
        std::uint16_t* const target = direct ? cells_ + begin : buffer.data();
        const int parts = end - next < 64 ? 1 : leastParts;
        const std::vector<std::int32_t> bounds =
            EqualAreas(static_cast<std::int32_t>(next), static_cast<std::int32_t>(end), parts);
        auto gather = [&](int part) {
            const std::int32_t last = bounds[static_cast<std::size_t>(part) + 1];
            std::uint16_t* column = least ? columnLeast_[static_cast<std::size_t>(part)].data() : nullptr;
            for (std::int32_t na0 = bounds[static_cast<std::size_t>(part)]; na0 < last; na0 += kRowsAtOnce) {
                const std::int32_t na1 = std::min(last, na0 + kRowsAtOnce);
                // Leaves taken out in this pass get their cells from these rows while they are in cache.
                if (take) TakeColumns(*take, kept.data() + na0, kept.data() + na1);
                for (std::int32_t na = na0; na < na1; ++na) {
                    const std::int32_t a = kept[static_cast<std::size_t>(na)];
                    std::uint16_t* to = target + (Start(na) - begin);
                    to[0] = kNone;
                    CopyKeptCells(to + 1, cells_ + Start(a), mask.data(), static_cast<std::size_t>(a) + 1);
                    if (column)
                        rowLeast_[static_cast<std::size_t>(na)] =
                            RowIntoColumnLeast(to + 1, static_cast<std::size_t>(na), column);
                }
            }
        };
        RunParts(pool, parts, gather);
        next = end;
        if (direct) continue;
        const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(pool.Size(), cells >> 16));
        auto put = [&](int piece) {
            const std::size_t from = cells * static_cast<std::size_t>(piece) / pieces;
            const std::size_t to = cells * (static_cast<std::size_t>(piece) + 1) / pieces;
            std::memcpy(cells_ + begin + from, buffer.data() + from, (to - from) * sizeof(std::uint16_t));
        };
        RunParts(pool, static_cast<int>(pieces), put);
    }
    count_ = static_cast<std::int32_t>(kept.size());
    taken_ = 0;
    out_.assign(kept.size(), 0);
    if (least) {
        least->resize(kept.size());
        const int pieces = kept.size() < 4096 ? 1 : pool.Size();
        auto agree = [&](int piece) {
            const std::size_t from =
                kept.size() * static_cast<std::size_t>(piece) / static_cast<std::size_t>(pieces);
            const std::size_t to =
                kept.size() * (static_cast<std::size_t>(piece) + 1) / static_cast<std::size_t>(pieces);
            for (std::size_t j = from; j < to; ++j) {
                std::uint16_t m = rowLeast_[j];
                for (const auto& column : columnLeast_)
                    m = std::min(m, column[j]);
                (*least)[j] = m;
            }
        };
        RunParts(pool, pieces, agree);
    }
    if (!source) {
        const std::size_t used = Start(count_) * sizeof(std::uint16_t);
        if (used < bytes_) ReleasePages(reinterpret_cast<char*>(cells_) + used, bytes_ - used);
        return index;
    }
    // Room for the indices to come back stays the triangle's; it never grows past it into the slabs.
    const auto more = std::max<std::int64_t>(static_cast<std::int64_t>(reserve), count_ / 256);
    const auto keep = std::min<std::int64_t>(capacity_, std::int64_t(count_) + more + 64);
    const std::size_t from = std::min(bytes_, Start(static_cast<std::int32_t>(keep)) * sizeof(std::uint16_t));
    // Whole slabs on a grid from the block's start: the part of a slab that a packing cannot hand over
    // yet stays the triangle's until a later packing frees the rest of it, instead of being lost.
    constexpr std::size_t kSlab = SlabSource::kSlabBytes;
    const std::size_t first = (from + kSlab - 1) / kSlab * kSlab;
    const std::size_t last = bytes_ / kSlab * kSlab;
    if (first < last) {
        source->Donate(reinterpret_cast<char*>(cells_) + first, last - first);
        bytes_ = first;
    }
    capacity_ = static_cast<std::int32_t>(keep);
    return index;
}

} // namespace clustering
