// Square symmetric work copy of a similarity matrix for the agglomerative linkages.
#include "analysis/clustering/dendrogram/distance_square.h"

#include <algorithm>
#include <cassert>

#include "analysis/clustering/clustering_error.h"

namespace clustering {

namespace {

constexpr std::int32_t kTile = 64;

// Columns after the n entries' own: the clusters that merges form take new columns there, so that
// the cells of recent clusters lie side by side in every row (an eighth of n moves the rows together
// only a few times per run).
std::uint64_t StrideFor(std::int32_t n) {
    const std::uint64_t spare = std::max<std::uint64_t>(64, static_cast<std::uint64_t>(n) / 8);
    return (static_cast<std::uint64_t>(n) + spare + 31) / 32 * 32;
}

} // namespace

void DistanceSquare::Allocate(std::int32_t n) {
    size_ = 0;
    stride_ = 0;
    block_ = BigBlock();
    if (n <= 0) return;
    const std::uint64_t bytes = BytesFor(n);
    if (bytes > SIZE_MAX) ThrowOutOfMemory();
    block_ = BigBlock(static_cast<std::size_t>(bytes));
    size_ = n;
    stride_ = static_cast<std::size_t>(StrideFor(n));
}

std::uint64_t DistanceSquare::BytesFor(std::int32_t n) {
    if (n <= 0) return 0;
    return static_cast<std::uint64_t>(n) * StrideFor(n) * sizeof(std::uint16_t);
}

void DistanceSquare::Fill(const SimilarityMatrix& matrix, int threads) {
    assert(matrix.Size() == size_);
    const std::int32_t n = size_;
    const std::int32_t blocks = (n + kTile - 1) / kTile;
    // Each thread owns whole rows; the other half is read tile by tile so the source lines stay in
    // cache while they are transposed.
    ParallelRanges(threads, static_cast<std::size_t>(blocks), 1, [&](std::size_t b0, std::size_t b1) {
        for (auto bi = static_cast<std::int32_t>(b0); bi < static_cast<std::int32_t>(b1); ++bi) {
            const std::int32_t i0 = bi * kTile, i1 = std::min(n, i0 + kTile);
            for (std::int32_t i = i0; i < i1; ++i) {
                std::uint16_t* row = Row(i);
                const std::uint16_t* source = matrix.Row(i + 1);
                for (std::int32_t j = 0; j < i; ++j)
                    row[j] = source[j + 1];
                row[i] = kHidden;
                std::fill(row + n, row + stride_, kHidden);
            }
            for (std::int32_t j0 = i0; j0 < n; j0 += kTile) {
                const std::int32_t j1 = std::min(n, j0 + kTile);
                for (std::int32_t j = j0; j < j1; ++j) {
                    const std::uint16_t* source = matrix.Row(j + 1);
                    for (std::int32_t i = i0; i < std::min(i1, j); ++i)
                        Row(i)[j] = source[i + 1];
                }
            }
        }
    });
}

void DistanceSquare::HideBorders(int threads) {
    ParallelRanges(threads, static_cast<std::size_t>(size_), 256, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            std::uint16_t* row = Row(static_cast<std::int32_t>(i));
            row[i] = kHidden;
            std::fill(row + size_, row + stride_, kHidden);
        }
    });
}

} // namespace clustering
