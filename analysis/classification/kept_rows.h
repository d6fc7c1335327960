// Training rows kept by their bits, for the values of pairs of rows that the classifiers keep from one
// training to the next: a value that depends only on the bits of its two rows is looked up, not formed
// again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "analysis/classification/score_kernels.h"

namespace classification {

// Rows of one length, each kept once under a slot of its own; slots count from 0 in the order the rows came.
// Not locked: its user guards it.
class KeptRows {
public:
    // Where row i of a batch begins; its elements are `stride` apart.
    using RowOf = std::function<const float*(std::size_t)>;

    void Reset(std::size_t columns);
    std::size_t Columns() const { return columns_; }
    std::size_t Count() const { return count_; }
    const float* Row(std::size_t slot) const { return rows_.data() + slot * columns_; }
    // Bytes that k kept rows take.
    std::size_t BytesFor(std::size_t k) const { return k * (columns_ * sizeof(float) + 32); }

    // The slot of each of the n rows, -1 for a row not kept, and their hashes; on the threads.
    void Find(std::size_t n, const RowOf& row, std::size_t stride, std::int64_t* slots,
              std::uint64_t* hashes) const;
    // The same for blocks of kLanes rows side by side (element c of row l of block k at
    // data[(k * Columns() + c) * kLanes + l], a block's rows beyond the count repeating its first), a block
    // in one pass; rows for which consider is 0 get -1 without being looked at.
    void FindSideBySide(const float* data, std::size_t count, const char* consider,
                        std::int64_t* slots) const;
    // Keeps the rows whose slot is -1 (with the hashes Find gave) and gives them their slots; rows alike
    // share one.
    void Add(std::size_t n, const RowOf& row, std::size_t stride, const std::uint64_t* hashes,
             std::int64_t* slots);

private:
    std::int64_t Lookup(const float* row, std::size_t stride, std::uint64_t hash) const;

    std::size_t columns_ = 0, count_ = 0;
    std::vector<float> rows_;
    std::unordered_multimap<std::uint64_t, std::uint32_t> slotsByHash_;
};

// Kept rows with a symmetric value of each pair of them, as a packed lower triangle (the diagonal with it),
// shared by the trainings and classifications of a process under its mutex.
template <typename T> struct KeptPairs {
    std::mutex mutex;
    KeptRows rows;
    std::vector<T> values;
    // Counts the times the store started over: slots of an earlier one mean nothing.
    std::uint64_t generation = 1;

    void Reset(std::size_t columns) {
        rows.Reset(columns);
        std::vector<T>().swap(values);
        ++generation;
    }
    // Bytes that k kept rows and their pairs take.
    std::size_t BytesFor(std::size_t k) const { return rows.BytesFor(k) + k * (k + 1) / 2 * sizeof(T); }
    T& At(std::size_t s, std::size_t t) { return values[s >= t ? s * (s + 1) / 2 + t : t * (t + 1) / 2 + s]; }

    // Keeps the n rows of `columns` elements (row(i) is row i) and answers their slots in `slots`, with room
    // for the value of every pair. Where keeping them would take more than `budget` bytes, the store starts
    // over with these rows alone. Answers the first slot whose pairs have no values yet, or -1 when these
    // rows alone take more than the budget (nothing is kept then).
    std::int64_t Keep(std::size_t n, std::size_t columns, const KeptRows::RowOf& row, std::size_t budget,
                      std::vector<std::int64_t>& slots) {
        if (rows.Columns() != columns) Reset(columns);
        std::vector<std::uint64_t> hashes(n);
        slots.assign(n, -1);
        rows.Find(n, row, 1, slots.data(), hashes.data());
        const auto missing =
            static_cast<std::size_t>(std::count(slots.begin(), slots.end(), std::int64_t{-1}));
        if (BytesFor(rows.Count() + missing) > budget) {
            Reset(columns);
            if (BytesFor(n) > budget) return -1;
            std::fill(slots.begin(), slots.end(), std::int64_t{-1});
        }
        const std::size_t first = rows.Count();
        rows.Add(n, row, 1, hashes.data(), slots.data());
        values.resize(rows.Count() * (rows.Count() + 1) / 2);
        return static_cast<std::int64_t>(first);
    }
};

} // namespace classification
