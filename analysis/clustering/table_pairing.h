// A pairing over a measurement table it owns, with explicit entry and dimension lists.
#pragma once

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "analysis/clustering/pairing_data.h"

// For calculations outside a session (a table read from a file, generated data): the whole table
// with all rows and columns, or chosen index lists.
class TablePairing : public PairingData {
public:
    TablePairing(std::vector<Measurement> cells, std::int32_t rows, std::int32_t columns, bool entriesAreRows)
        : cells_(std::move(cells)), rows_(rows), columns_(columns) {
        std::vector<std::int32_t> r(static_cast<std::size_t>(rows)), c(static_cast<std::size_t>(columns));
        std::iota(r.begin(), r.end(), 0);
        std::iota(c.begin(), c.end(), 0);
        entries_ = entriesAreRows ? r : c;
        others_ = entriesAreRows ? c : r;
    }

    MeasurementGrid Values() const override { return {cells_, rows_, columns_}; }
    std::span<const std::int32_t> EntryIndices() const override { return entries_; }
    std::span<const std::int32_t> OtherIndices() const override { return others_; }

    void SetEntries(std::vector<std::int32_t> entries) { entries_ = std::move(entries); }
    void SetOthers(std::vector<std::int32_t> others) { others_ = std::move(others); }
    std::vector<Measurement>& Cells() { return cells_; }

private:
    std::vector<Measurement> cells_;
    std::int32_t rows_;
    std::int32_t columns_;
    std::vector<std::int32_t> entries_;
    std::vector<std::int32_t> others_;
};
