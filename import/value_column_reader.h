// Reads one value column of a mapping into the cells of a layer, row by row, averaging replicates.
#pragma once

#include <cstddef>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/column_map.h"
#include "import/criterion.h"
#include "import/field_number.h"
#include "import/mapping.h"
#include "script/core/element.h"

namespace import {

// The cells a value column fills: (value, error) pairs, row-major, one row per gene and one column per
// array, and the description of the layer, which gains one line per problem found (may be null).
struct LayerCells {
    std::span<KElement> cells;
    int rows = 0;
    int columns = 0;
    std::string* description = nullptr;
};

// What does not depend on how replicates are averaged.
class ValueColumnReaderBase {
public:
    // Looks the value, error and quality-control columns up. Missing ones do not stop the import: each
    // adds a line to the layer's description, and the values concerned stay missing (error -1).
    ValueColumnReaderBase(LayerCells target, const ColumnMap& columns, const ValueColumn& column,
                          bool replicates, bool weighted);

    int ValueIndex() const { return valueIndex_; }
    int ErrorIndex() const { return errorIndex_; }
    bool Replicates() const { return replicates_; }
    // Cleared when there is no error column to weight by.
    bool Weighted() const { return weighted_; }
    const std::vector<CompiledCriterion>& Criteria() const { return criteria_; }
    // The lines added to the description, each starting with a line end.
    const std::string& Notes() const { return notes_; }

    // The pair one source row gives: (value, 0) without an error column, (value, error) with one, and the
    // missing (0, -1) when a criterion fails or a field is absent or no number.
    template <class Fields> KElement ReadPair(const Fields& fields) const {
        for (const CompiledCriterion& c : criteria_)
            if (!c.PassesRow(fields)) return KElement::Absent();
        const std::size_t n = std::size(fields);
        float value = 0.0f;
        if (valueIndex_ < 0 || static_cast<std::size_t>(valueIndex_) >= n ||
            !ReadFieldFloat(std::string_view(fields[static_cast<std::size_t>(valueIndex_)]), value))
            return KElement::Absent();
        if (errorIndex_ < 0) return KElement(value, 0.0f);
        float error = 0.0f;
        if (static_cast<std::size_t>(errorIndex_) >= n ||
            !ReadFieldFloat(std::string_view(fields[static_cast<std::size_t>(errorIndex_)]), error))
            return KElement::Absent();
        return KElement(value, error);
    }

protected:
    // ImportError when (row, column) lies outside the layer.
    void CheckCell(int row, int column) const;
    KElement& Cell(int row, int column) const {
        return target_.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(target_.columns) +
                             static_cast<std::size_t>(column)];
    }
    void Note(std::string line);

    LayerCells target_;
    int valueIndex_ = -1;
    int errorIndex_ = -1;
    bool replicates_ = false;
    bool weighted_ = false;
    int currentColumn_ = -1;
    std::vector<CompiledCriterion> criteria_;
    std::string notes_;
};

// Mean and WeightedMean are the session's running means of measurements: default-constructible, with
// Add(value, error), which ignores the pairs it does not take, and Result() giving a measurement with
// value and error fields.
template <class Mean, class WeightedMean> class ValueColumnReader : public ValueColumnReaderBase {
public:
    using ValueColumnReaderBase::ValueColumnReaderBase;

    // Without replicates the pair goes straight into (row, column). With replicates it joins the row's
    // running mean; a change of column first flushes the previous one.
    template <class Fields> void ReadRow(int row, int column, const Fields& fields) {
        CheckCell(row, column);
        const KElement pair = ReadPair(fields);
        if (!replicates_) {
            Cell(row, column) = pair;
            return;
        }
        if (column != currentColumn_) Flush();
        currentColumn_ = column;
        const std::size_t needed = static_cast<std::size_t>(row) + 1;
        if (weighted_) {
            if (weightedMeans_.size() < needed) weightedMeans_.resize(needed);
            weightedMeans_[static_cast<std::size_t>(row)].Add(pair.value, pair.error);
        } else {
            if (means_.size() < needed) means_.resize(needed);
            means_[static_cast<std::size_t>(row)].Add(pair.value, pair.error);
        }
    }

    // Writes every collected row's mean into the current column and starts afresh; the engine calls it
    // after the last row.
    void Flush() {
        if (currentColumn_ >= 0) {
            if (weighted_)
                WriteMeans(weightedMeans_);
            else
                WriteMeans(means_);
        }
        means_.clear();
        weightedMeans_.clear();
        currentColumn_ = -1;
    }

private:
    template <class Accumulators> void WriteMeans(const Accumulators& accumulators) {
        for (std::size_t r = 0; r < accumulators.size(); ++r) {
            const auto result = accumulators[r].Result();
            Cell(static_cast<int>(r), currentColumn_) = KElement(result.value, result.error);
        }
    }

    std::vector<Mean> means_;
    std::vector<WeightedMean> weightedMeans_;
};

// "V", "V(values), E(errors)" and ", present value if fullfilling C1 >0, C2 ==P", as layer descriptions
// show after "Imported from database file <file> from column(s) ".
void DescribeValueColumn(const ValueColumn& column, std::ostream& os);

} // namespace import
