// Lower-triangular matrix of 16-bit distance cells between the entries of a dendrogram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/clustering/parallel.h"

// Entries are numbered from 1. Row k (1..n) holds k cells; the cell of entries i != j sits in row
// max(i, j) at position min(i, j). Position 0 of every row and the diagonal are never used.
// A cell is trunc((1 - s) * 16000) for similarity s, so 0 = identical, 16000 = unrelated,
// 32000 = opposite; kUnknown marks a distance nobody knows.
class SimilarityMatrix {
public:
    static constexpr std::uint16_t kUnknown = 60100;

    // Reserves cells for n entries, all set to kUnknown; raises the out-of-memory error when the
    // n(n+1) bytes cannot be had. n < 0 is treated as 0.
    void Allocate(std::int32_t n);
    // Cells for n entries with no values set, for a caller that writes every cell (position 0 of
    // each row too): the block is kept when it already holds n entries, which spares the system
    // zeroing hundreds of megabytes again when a result is recalculated.
    void AllocateForOverwrite(std::int32_t n);
    void Clear();
    void CopyFrom(const SimilarityMatrix& other);

    std::int32_t Size() const { return size_; }
    bool HasCells() const { return count_ != 0; }
    static std::size_t CellCount(std::int32_t n) {
        return n <= 0 ? 0 : static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1) / 2;
    }

    // 1-based entry numbers, i != j, both in 1..Size(); the pair is ordered here.
    std::uint16_t Cell(std::int32_t i, std::int32_t j) const { return Data()[Offset(i, j)]; }
    void SetCell(std::int32_t i, std::int32_t j, std::uint16_t value) { Data()[Offset(i, j)] = value; }

    // Row k: its k cells, position 0 first.
    std::uint16_t* Row(std::int32_t k) { return Data() + RowStart(k); }
    const std::uint16_t* Row(std::int32_t k) const { return Data() + RowStart(k); }
    // All cells, row 1 to row n, each from position 0 (the stored layout).
    std::span<std::uint16_t> Cells() { return {Data(), count_}; }
    std::span<const std::uint16_t> Cells() const { return {Data(), count_}; }

    // The cell of a similarity: clamped to [-1, 1] first, so it always lies in 0..32000; NaN is unknown.
    static std::uint16_t Encode(double similarity) {
        if (similarity != similarity) return kUnknown;
        if (similarity > 1.0) similarity = 1.0;
        if (similarity < -1.0) similarity = -1.0;
        // In [0, 32000] here, where the conversion truncates like trunc().
        return static_cast<std::uint16_t>((1.0 - similarity) * 16000.0);
    }
    // Similarity of a known cell: 1 - cell / 16000.
    static double Decode(std::uint16_t cell) { return 1.0 - cell * 0.0000625; }

    static std::size_t RowStart(std::int32_t k) {
        return static_cast<std::size_t>(k) * (static_cast<std::size_t>(k) - 1) / 2;
    }

private:
    static std::size_t Offset(std::int32_t i, std::int32_t j) {
        return i > j ? RowStart(i) + static_cast<std::size_t>(j) : RowStart(j) + static_cast<std::size_t>(i);
    }

    std::uint16_t* Data() { return static_cast<std::uint16_t*>(block_.Data()); }
    const std::uint16_t* Data() const { return static_cast<const std::uint16_t*>(block_.Data()); }

    std::int32_t size_ = 0;
    std::size_t count_ = 0;
    clustering::BigBlock block_;
};
