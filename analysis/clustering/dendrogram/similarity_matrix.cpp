// Lower-triangular matrix of 16-bit distance cells between the entries of a dendrogram.
#include "analysis/clustering/dendrogram/similarity_matrix.h"

#include <cmath>
#include <cstdint>

#include "analysis/clustering/clustering_error.h"

// Clear comes first and size_ and count_ are set last, so a failed allocation leaves a valid empty
// matrix. For n = 4 the block has 10 cells in 20 bytes.
void SimilarityMatrix::Allocate(std::int32_t n) {
    Clear();
    if (n <= 0) return;
    const std::size_t count = CellCount(n);
    // Keeps the byte count below from wrapping around where size_t is narrow.
    if (count > SIZE_MAX / sizeof(std::uint16_t)) clustering::ThrowOutOfMemory();
    block_ = clustering::BigBlock(count * sizeof(std::uint16_t));
    clustering::ParallelFill(Data(), count, kUnknown, 0);
    size_ = n;
    count_ = count;
}

void SimilarityMatrix::AllocateForOverwrite(std::int32_t n) {
    if (n > 0 && n == size_ && HasCells()) return;
    Clear();
    if (n <= 0) return;
    const std::size_t count = CellCount(n);
    if (count > SIZE_MAX / sizeof(std::uint16_t)) clustering::ThrowOutOfMemory();
    block_ = clustering::BigBlock(count * sizeof(std::uint16_t));
    size_ = n;
    count_ = count;
}

void SimilarityMatrix::Clear() {
    block_ = clustering::BigBlock();
    size_ = 0;
    count_ = 0;
}

void SimilarityMatrix::CopyFrom(const SimilarityMatrix& other) {
    if (&other == this) return;
    // A block for the same number of entries is reused. Otherwise the old one is given up before
    // the new one is requested, and an empty source leaves this matrix empty.
    if (other.size_ != size_ || !HasCells()) {
        Clear();
        if (other.size_ <= 0) return;
        block_ = clustering::BigBlock(other.count_ * sizeof(std::uint16_t));
        size_ = other.size_;
        count_ = other.count_;
    }
    clustering::ParallelCopy(Data(), other.Data(), count_, 0);
}
