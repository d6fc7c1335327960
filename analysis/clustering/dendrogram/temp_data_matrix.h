// The coded data table of a dendrogram: per entry its values as small integers, a scale and a count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/clustering/pairing_data.h"
#include "foundation/progress_link.h"

// n entries x m dimensions of signed 32-bit codes in one block, a double scale factor and a count of
// present values per entry. Codes lie in [-20000, 20000]; what they mean depends on the coefficient.
class TempDataMatrix {
public:
    // Same (n, m) keeps the storage; any other size reallocates all parts (codes 0, scales 0,
    // counts 0). Raises the out-of-memory error when the table cannot be had.
    void Resize(std::int32_t n, std::int32_t m);
    // Frees the storage and keeps the counts.
    void Release();
    bool HasStorage() const { return !scales_.empty(); }

    std::int32_t EntryCount() const { return entries_; }
    std::int32_t DimensionCount() const { return dimensions_; }
    // Sets the entry count alone (a matrix read from a file has no data table behind it).
    void SetEntryCount(std::int32_t n) { entries_ = n; }

    std::int32_t* Row(std::int32_t i) { return codes_.data() + RowStart(i); }
    const std::int32_t* Row(std::int32_t i) const { return codes_.data() + RowStart(i); }
    double& Scale(std::int32_t i) { return scales_[static_cast<std::size_t>(i)]; }
    double Scale(std::int32_t i) const { return scales_[static_cast<std::size_t>(i)]; }
    std::int32_t& Count(std::int32_t i) { return counts_[static_cast<std::size_t>(i)]; }
    std::int32_t Count(std::int32_t i) const { return counts_[static_cast<std::size_t>(i)]; }

    // Bytes a table of n x m takes, computed in 64 bits.
    static std::uint64_t BytesFor(std::int32_t n, std::int32_t m);

private:
    std::size_t RowStart(std::int32_t i) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(dimensions_);
    }

    std::int32_t entries_ = 0;
    std::int32_t dimensions_ = 0;
    std::vector<std::int32_t> codes_;
    std::vector<double> scales_;
    std::vector<std::int32_t> counts_;
};

namespace clustering {

// Codes the layer cells of `entries` x `dimensions` into `table` for a coefficient:
// - Pearson, cosine, squared Pearson: per entry centred (cosine: mean 0) and scaled by the larger
//   distance of mean to minimum or maximum into [-20000, 20000]; missing values code 0; the scale
//   factor is range / sd * 0.00005 and the count the number of present values.
// - Euclidean: one min-max scaling over the whole table into [0, 20000]; missing values code -1.
// - Jaccard, Dice, simple matching, custom: 1 for a value above 0, 0 otherwise, -1 when missing.
// Row entries keep their statistics in double precision, column entries in single precision.
// `order`, when not empty, picks for each dimension position the position it is read from
// (a resample); it must hold `dimensions.size()` positions, each inside the list.
// Entries are coded on up to `threads` threads (0: every core), each alone, so the table does not depend
// on their number. False when `link` stopped the coding part way; the codes are then incomplete.
bool CodeDataMatrix(TempDataMatrix& table, const MeasurementGrid& grid, std::span<const std::int32_t> entries,
                    std::span<const std::int32_t> dimensions, bool entriesAreRows, std::int32_t coefficient,
                    std::span<const std::int32_t> order = {}, const ProgressLink& link = ProgressLink(),
                    int threads = 1);

// A resample with replacement of m dimension positions: floor(r * m / 32767) for each draw r of a
// generator in 0..32767, capped at m - 1.
std::vector<std::int32_t> DrawResampleOrder(std::int32_t m, const std::function<int()>& rand);

} // namespace clustering
