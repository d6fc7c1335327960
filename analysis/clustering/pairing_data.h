// What a clustering or partitioning result reads of its subset-layer pairing: cells and index lists.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/core/element.h"

// One layer cell: a value and its error; a negative error marks the value as absent.
using Measurement = KElement;

// A cell takes part in a calculation when its error is not negative (NaN is not) and its value is
// finite: infinities and NaN would otherwise turn into undefined integer codes.
inline bool CountsAsPresent(const Measurement& m) {
    return m.error >= 0.0f && std::isfinite(m.value);
}

// Read-only view of a layer's cells, row-major: row r, column c at r * columns + c.
struct MeasurementGrid {
    std::span<const Measurement> cells;
    std::int32_t rows = 0;
    std::int32_t columns = 0;

    const Measurement& At(std::int32_t row, std::int32_t column) const {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column)];
    }
    // The cell of an entry and a dimension: entries are rows when `entriesAreRows`, else columns.
    const Measurement& Cell(bool entriesAreRows, std::int32_t entry, std::int32_t dimension) const {
        return entriesAreRows ? At(entry, dimension) : At(dimension, entry);
    }
    // Number of session indices along the entry axis.
    std::int32_t EntryAxisCount(bool entriesAreRows) const { return entriesAreRows ? rows : columns; }
    std::int32_t DimensionAxisCount(bool entriesAreRows) const { return entriesAreRows ? columns : rows; }
};

// The pairing as a result sees it. Entries are the subset's rows (row results) or columns; dimensions
// the other list, both as session indices in subset order. Values() may throw when the layer is gone.
class PairingData {
public:
    virtual ~PairingData() = default;
    virtual MeasurementGrid Values() const = 0;
    virtual std::span<const std::int32_t> EntryIndices() const = 0;
    virtual std::span<const std::int32_t> OtherIndices() const = 0;
};
