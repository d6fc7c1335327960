// Reads one value column of a mapping into a layer: the column lookups and the notes they leave.
#include "import/value_column_reader.h"

#include "foundation/arg_string.h"
#include "script/core/error.h"

namespace import {

ValueColumnReaderBase::ValueColumnReaderBase(LayerCells target, const ColumnMap& columns,
                                             const ValueColumn& column, bool replicates, bool weighted)
    : target_(target), replicates_(replicates), weighted_(weighted) {
    valueIndex_ = FindColumn(columns, column.ValueColumn, {});
    if (valueIndex_ < 0) {
        Note("\nValue column " + column.ValueColumn + " not found in import file.");
        return;
    }
    if (column.ErrorColumn.empty()) {
        weighted_ = false;
    } else {
        errorIndex_ = FindColumn(columns, column.ErrorColumn, {});
        if (errorIndex_ < 0) {
            Note("\nError column " + column.ErrorColumn + " not found amongst columns.");
            weighted_ = false;
        }
    }
    for (const Presence& p : column.Presences) {
        CompiledCriterion c;
        const bool understood = CompileCriterion(columns, p, c);
        if (c.column < 0) {
            Note("\nQuality control column " + p.Column + " not found amongst columns.");
            continue;
        }
        // A criterium without an operator cannot be tested; it is left out, as a missing column is.
        if (!understood) {
            Note("\nQuality control criterium " + p.Criterium + " on column " + p.Column +
                 " has no comparison operator and was left out.");
            continue;
        }
        criteria_.push_back(std::move(c));
    }
}

void ValueColumnReaderBase::Note(std::string line) {
    if (target_.description) *target_.description += line;
    notes_ += line;
}

void ValueColumnReaderBase::CheckCell(int row, int column) const {
    // Sources that miscount rows or arrays must fail the import, never write beside the layer.
    const bool inside = row >= 0 && row < target_.rows && column >= 0 && column < target_.columns &&
                        static_cast<std::size_t>(target_.rows) * static_cast<std::size_t>(target_.columns) <=
                            target_.cells.size();
    if (inside) return;
    ArgString text("Value for row %1 and column %2 lies outside the layer of %3 rows and %4 columns.");
    text.Arg(row).Arg(column).Arg(target_.rows).Arg(target_.columns);
    throw ImportError(text.Text());
}

void DescribeValueColumn(const ValueColumn& column, std::ostream& os) {
    os << column.ValueColumn;
    if (!column.ErrorColumn.empty()) os << "(values), " << column.ErrorColumn << "(errors)";
    if (column.Presences.empty()) return;
    os << ", present value if fullfilling ";
    for (std::size_t i = 0; i < column.Presences.size(); ++i) {
        if (i > 0) os << ", ";
        os << column.Presences[i].Column << ' ' << column.Presences[i].Criterium;
    }
}

} // namespace import
