// Dot-product kernels over rows of small integers held exactly in doubles, and an aligned row block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "analysis/clustering/dendrogram/similarity_matrix.h"

namespace clustering {

// Rows of doubles, each padded with zeros to a multiple of 8 and aligned to 64 bytes, so the kernels
// can load whole vectors. Codes up to 20000 in magnitude give products below 2^29; sums of up to
// kExactDimensionLimit of them are exact in a double, whatever order they are added in.
class AlignedRows {
public:
    AlignedRows() = default;
    // Raises the out-of-memory error when the block cannot be had.
    AlignedRows(std::size_t rows, std::size_t width);

    std::size_t Stride() const { return stride_; }
    double* Row(std::size_t r) { return data_.get() + r * stride_; }
    const double* Row(std::size_t r) const { return data_.get() + r * stride_; }

private:
    struct Free {
        void operator()(double* p) const;
    };
    std::unique_ptr<double[], Free> data_;
    std::size_t stride_ = 0;
};

// Rows of 16-bit codes, each padded with zeros to a multiple of 64 and aligned to 64 bytes: a quarter of
// the memory of the double rows, so that the rows of a tile stay in the first-level cache.
class ShortRows {
public:
    ShortRows() = default;
    // Raises the out-of-memory error when the block cannot be had.
    ShortRows(std::size_t rows, std::size_t width);

    std::size_t Stride() const { return stride_; }
    std::int16_t* Row(std::size_t r) { return data_.get() + r * stride_; }
    const std::int16_t* Row(std::size_t r) const { return data_.get() + r * stride_; }

private:
    struct Free {
        void operator()(std::int16_t* p) const;
    };
    std::unique_ptr<std::int16_t[], Free> data_;
    std::size_t stride_ = 0;
};

// Largest code magnitude the 16-bit kernel takes: four products of such codes fit in 32 bits.
inline constexpr std::int32_t kShortCodeLimit = 20000;

// Whether the processor has the vector instructions of the 16-bit kernel (the 256-bit ones at least).
bool ShortDotAvailable();

// The eight dot products of 16-bit rows a0, a1 with rows b0..b3 (`stride` a multiple of 64, codes
// within kShortCodeLimit), out[4 * r + c] = a_r . b_c: exact integers, the same as the double kernels'.
void ShortDot2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                 std::size_t stride, double out[8]);

// The cells of the eight correlations that ShortDot2x4 gives (dots[4 r + c] of rows i + r and j + c):
// s = scaleI[r] * scaleJ[c] * dot / min(countI[r], countJ[c]), 0 when that count is below 1, squared
// when asked, and encoded as SimilarityMatrix::Encode does; the same doubles as one at a time.
void CorrelationCells2x4(const double dots[8], const double scaleI[2], const double scaleJ[4],
                         const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                         std::uint16_t cells[8]);

// ShortDot2x4 and CorrelationCells2x4 in one: the cells of rows a0, a1 with rows b0..b3.
void ShortCorrelationCells2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                              std::size_t stride, const double scaleI[2], const double scaleJ[4],
                              const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                              std::uint16_t cells[8]);

// The 16-bit rows of up to kEntries entries repacked as a panel of a blocked product: for every pair of
// dimensions, the pair of codes of each of 32 entries side by side, so that a few vectors hold one pair for
// 32 entries and a pair of one other row, broadcast, meets them all at once. With the entries' scale
// factors and present counts.
class CodePanel {
public:
    static constexpr int kEntries = 64;
    static constexpr int kGroup = 32;

    // Packs rows[0..count) (count at most kEntries) of `width` codes, each row padded with zeros to a
    // multiple of 4 codes at least; the places after `count` hold zeros.
    void Pack(const std::int16_t* const* rows, int count, std::size_t width, const double* scales,
              const std::int32_t* counts);
    int Count() const { return count_; }
    // The count every entry of group g has, 0 when they differ.
    std::int32_t UniformCount(int g) const { return uniformCounts_[g]; }
    // ShortBlockSquares' two figures, each the largest over the entries of group g.
    const double* GroupSquares(int g) const { return groupSquares_[g]; }
    // Pairs of dimensions per entry, a multiple of 2.
    std::size_t Pairs() const { return pairs_; }
    // Group g's pairs, each as kGroup 32-bit lanes (the two codes of one entry).
    const std::int32_t* Group(int g) const { return data_.get() + static_cast<std::size_t>(g) * pairs_ * kGroup; }
    const double* Scales() const { return scales_; }
    // 1 / count of each entry with a present value, else 0.
    const double* Inverses() const { return inverses_; }
    const std::int32_t* Counts() const { return counts_; }

private:
    struct Free {
        void operator()(std::int32_t* p) const;
    };
    std::unique_ptr<std::int32_t[], Free> data_;
    std::size_t capacity_ = 0;
    std::size_t pairs_ = 0;
    int count_ = 0;
    alignas(64) double scales_[kEntries] = {};
    alignas(64) double inverses_[kEntries] = {};
    std::int32_t counts_[kEntries] = {};
    double groupSquares_[kEntries / kGroup][2] = {};
    std::int32_t uniformCounts_[kEntries / kGroup] = {};
};

// Codes per block of the panel kernel's sums that are kept as one 32-bit term (kSquaresBlocks[b] codes
// for figure b of ShortBlockSquares).
inline constexpr std::size_t kSquaresBlocks[2] = {16, 8};

// The largest sum of squares of a row's 16-bit codes over its aligned blocks of kSquaresBlocks[b] codes,
// for b = 0, 1, into squares[b]: whole numbers held exactly.
void ShortBlockSquares(const std::int16_t* row, std::size_t width, double squares[2]);

// Largest dimension count of the panel kernel: each entry of its 32-bit sums adds four products, and the
// sums of their high halves stay within 2^31 of the whole.
inline constexpr std::size_t kPanelDimensionLimit = 131072;

// Whether the processor has the vector instructions of the panel kernel (the 256-bit ones).
bool PanelCorrelationsAvailable();

// The correlation cells of every entry p of the panel with each of `count` rows (16-bit codes within
// kShortCodeLimit of the panel's width, padded with zeros to its pairs; at most CodePanel::kEntries rows)
// into cells[r * CodePanel::kEntries + p]: s = scale_p * scale_r * dot / min(count_p, count_r), 0 when that
// count is below 1, squared when asked, encoded as SimilarityMatrix::Encode does, the same cells as
// CorrelationCells2x4 gives for the same dot products. The exact dot products come from 32-bit sums: one
// that wraps and one of the products' high halves, which together fix the 64-bit sum. The cells of the
// places after the panel's count are undefined.
void PanelCorrelationCells(const CodePanel& panel, const std::int16_t* const* rows, int count, const double* scales,
                           const std::int32_t* counts, bool squared, std::uint16_t* cells);

// The same cells with the rows' ShortBlockSquares given (two per row, at rowSquares + 2 r), as a caller
// that meets each row many times keeps them.
void PanelCorrelationCells(const CodePanel& panel, const std::int16_t* const* rows, int count,
                           const double* scales, const std::int32_t* counts, const double* rowSquares,
                           bool squared, std::uint16_t* cells);

// A block of 64 x 64 cells turned: to[64 c + r] = from[64 r + c].
void TurnCells64(const std::uint16_t* from, std::uint16_t* to);

// A correlation cell by the formula, one operation after another: the scaled dot product over the two
// rows' common count of present values (0 without one), squared for the squared coefficient, encoded.
inline std::uint16_t EncodeCorrelation(double fi, double fj, double dot, std::int32_t ci, std::int32_t cj,
                                       bool squared) {
    const std::int32_t m = ci < cj ? ci : cj;
    double s = m < 1 ? 0.0 : fi * fj * dot / m;
    if (squared) s = s * s;
    return SimilarityMatrix::Encode(s);
}

// Largest dimension count for which sums of products of codes stay exact in double precision.
inline constexpr std::size_t kExactDimensionLimit = 20'000'000;

// Sum of a[k] * b[k] over `stride` elements (a multiple of 8, both rows aligned).
double Dot(const double* a, const double* b, std::size_t stride);

// The four dot products of row a with rows b0..b3.
void Dot1x4(const double* a, const double* const b[4], std::size_t stride, double out[4]);

// The eight dot products of rows a0, a1 with rows b0..b3: out[4 * r + c] = a_r . b_c.
void Dot2x4(const double* a0, const double* a1, const double* const b[4], std::size_t stride, double out[8]);

// Masked squared distances of row a with rows b0..b3: over k where pa[k] and pb[k] are 1,
// sums[c] = sum (a - b_c)^2 and counts[c] = the number of such k. Masks hold 1.0 or 0.0.
void MaskedSquaredDistance1x4(const double* a, const double* pa, const double* const b[4],
                              const double* const pb[4], std::size_t stride, double sums[4],
                              double counts[4]);

// Smallest of row[s] | mask[s] over s in [0, stride); stride a multiple of 32. A mask of 0xFFFF
// hides a cell.
std::uint16_t MaskedRowMinimum(const std::uint16_t* row, const std::uint16_t* mask, std::size_t stride);

// Keeps the smallest cells of a row in `cell` (ascending) with their positions in `at`, at most
// `capacity` of them, `count` held so far, and `bar` so that every cell offered and not held is at
// least `bar` (which starts at 60100, so unknown cells are never held). Answers the new count.
inline std::size_t OfferSmallest(std::uint16_t c, std::int32_t p, std::size_t capacity, std::int32_t* at,
                                 std::uint16_t* cell, std::size_t count, std::uint16_t& bar) {
    if (c >= bar) return count;
    if (count == capacity) {
        if (c >= cell[count - 1]) {
            bar = c;
            return count;
        }
        bar = cell[--count];
    }
    std::size_t i = count;
    for (; i > 0 && cell[i - 1] > c; --i) {
        cell[i] = cell[i - 1];
        at[i] = at[i - 1];
    }
    cell[i] = c;
    at[i] = p;
    return count + 1;
}

// OfferSmallest for every cell row[s] | mask[s], s in [0, stride) (a multiple of 32), at position base + s.
std::size_t MaskedRowSmallest(const std::uint16_t* row, const std::uint16_t* mask, std::size_t stride,
                              std::int32_t base, std::size_t capacity, std::int32_t* at, std::uint16_t* cell,
                              std::size_t count, std::uint16_t& bar);

// First s >= from with row[s] | mask[s] == value, or stride when there is none.
std::size_t MaskedRowFind(const std::uint16_t* row, const std::uint16_t* mask, std::size_t stride,
                          std::uint16_t value, std::size_t from);

// First i >= from with values[i] <= bar, or end when there is none.
std::size_t FirstAtMost(const double* values, std::size_t from, std::size_t end, double bar);

// Row a of a triangle of cells (its cells to b < count) against the columns' best so far: where a cell
// is known (below 60100) and below best[b], best[b] and who[b] become the cell and a. Answers the
// row's smallest known cell, 0xFFFF when it has none; `first` is its first position (count when none).
std::uint16_t TriangleRowNearest(const std::uint16_t* row, std::size_t count, std::int32_t a,
                                 std::uint16_t* best, std::int32_t* who, std::size_t& first);

// Row a of a triangle (its cells to b < count) against its columns' least so far: least[b] becomes the
// smaller of it and the row's cell where that is known (below 60100). Answers the row's least known cell,
// 0xFFFF when it has none. Over the rows of a square (count cells each) it gives every column's least.
std::uint16_t RowIntoColumnLeast(const std::uint16_t* row, std::size_t count, std::uint16_t* least);

} // namespace clustering
