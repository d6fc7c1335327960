// Square symmetric work copy of a similarity matrix for the agglomerative linkages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "analysis/clustering/parallel.h"

namespace clustering {

// A square, symmetric copy of a similarity matrix, so that all distances of one cluster lie in one
// row: the agglomerative linkages read and write whole rows instead of the scattered column half of
// the triangle. Slots are 0-based; the diagonal and the padding at the end of each row hold 0xFFFF.
// Rows are wider than n (Stride() > Size()): the linkages give merged clusters columns of their own
// in the spare part. Takes about 2.25 n^2 bytes; the stored triangle is not changed.
class DistanceSquare {
public:
    static constexpr std::uint16_t kHidden = 0xFFFF;

    // Raises the out-of-memory error when the block cannot be had.
    void Allocate(std::int32_t n);
    bool IsAllocated() const { return size_ > 0; }
    // Copies the triangle's cells (same size as allocated); threads = 0: every core.
    void Fill(const SimilarityMatrix& matrix, int threads);
    // Hides the diagonal and the padding; Fill does it, a caller writing the cells itself must.
    void HideBorders(int threads);
    // Both cells of a pair (0-based slots).
    void SetPair(std::int32_t i, std::int32_t j, std::uint16_t cell) {
        Row(i)[j] = cell;
        Row(j)[i] = cell;
    }
    std::int32_t Size() const { return size_; }
    std::size_t Stride() const { return stride_; }
    std::uint16_t* Row(std::int32_t slot) {
        return static_cast<std::uint16_t*>(block_.Data()) + static_cast<std::size_t>(slot) * stride_;
    }
    static std::uint64_t BytesFor(std::int32_t n);

private:
    std::int32_t size_ = 0;
    std::size_t stride_ = 0;
    BigBlock block_;
};

} // namespace clustering
