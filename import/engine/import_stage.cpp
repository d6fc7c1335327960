// The staged result of an import: sizing by the run's rules, layers started from the session's own.
#include "import/engine/import_stage.h"

#include "script/core/error.h"

using session::KTableInfo;
using session::LayerData;

namespace import {

namespace {

constexpr const char* kCannotShrink = "Through reimport session can only grow, not shrink.";

// Grows a table by k entries, its fields and times with it. The new entries' texts start empty, as a first
// import's do: what the source and the annotation write into them is then what a first import would hold
// (the table's own growing marks them with their internal names, which a join would add to).
void GrowTable(KTableInfo& table, std::uint32_t k) {
    if (k == 0) return;
    const std::uint32_t old = table.Count();
    table.AddEntries(k);
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        std::vector<std::string>& values = table.GetField(f).values;
        values.resize(table.Count());
        for (std::size_t e = old; e < values.size(); ++e)
            values[e].clear();
    }
    if (table.HasTimes()) table.SetHasTimes(true);
}

} // namespace

void ImportStage::StartFrom(const KTableInfo& rows, const KTableInfo& columns) {
    rowTable_.CopyEntries(rows);
    rowTable_.CopyFields(rows);
    columnTable_.CopyEntries(columns);
    columnTable_.CopyFields(columns);
    sessionRows_ = rows.Count();
    sessionColumns_ = columns.Count();
    sessionKeys_[0] = rows.GetKeyFieldIndex();
    sessionKeys_[1] = columns.GetKeyFieldIndex();
}

void ImportStage::SizeSession(std::uint32_t rows, std::uint32_t columns, const KeyFieldNames* keys) {
    keyFields_ = keys != nullptr;
    if (!reimport_) {
        rowTable_.Resize(rows);
        columnTable_.Resize(columns);
        if (keys) {
            rowTable_.AddField(keys->rows);
            columnTable_.AddField(keys->columns);
        }
    } else {
        // The keys are written again entry by entry: while they are, a key may stand at its old entry
        // and its new one, so the key is checked once all are in.
        rowTable_.SetKeyField(-1);
        columnTable_.SetKeyField(-1);
        // The columns grow before the rows are compared, as the session itself grows them.
        if (columns > sessionColumns_) GrowTable(columnTable_, columns - sessionColumns_);
        if (rows > sessionRows_) GrowTable(rowTable_, rows - sessionRows_);
        if (rows < sessionRows_ || columns < sessionColumns_) throw KError(kCannotShrink);
        if (keys) {
            // A session read without an import may lack the key field the keys go into.
            if (rowTable_.GetFieldCount() == 0) rowTable_.AddField(keys->rows);
            if (columnTable_.GetFieldCount() == 0) columnTable_.AddField(keys->columns);
        }
    }
    rows_ = rowTable_.Count();
    columns_ = columnTable_.Count();
    sized_ = true;
}

StagedLayer& ImportStage::MakeLayer(std::string name, std::string description, std::string information) {
    StagedLayer& layer = layers_.emplace_back();
    layer.name = std::move(name);
    layer.description = std::move(description);
    layer.information = std::move(information);
    const LayerData* existing = reimport_ && layerLookup_ ? layerLookup_(layer.name) : nullptr;
    if (existing) {
        layer.data.CopyFrom(*existing);
        layer.reused = true;
        // Growing keeps every old cell at its row and column.
        if (columns_ > layer.data.Columns()) layer.data.AddColumns(columns_ - layer.data.Columns());
        if (rows_ > layer.data.Rows()) layer.data.AddRows(rows_ - layer.data.Rows());
    }
    if (layer.data.Rows() != rows_ || layer.data.Columns() != columns_) layer.data.Resize(rows_, columns_);
    return layer;
}

LayerCells ImportStage::Cells(StagedLayer& layer) {
    LayerCells cells;
    cells.cells = std::span<KElement>(layer.data.GetValues(), layer.data.PairCount());
    cells.rows = static_cast<int>(layer.data.Rows());
    cells.columns = static_cast<int>(layer.data.Columns());
    cells.description = &layer.description;
    return cells;
}

int ImportStage::RunHeaderScript(const std::string& script, const std::string& dataFile,
                                 std::vector<std::string>& titles) {
    if (!headerScript_) throw KError("Header scripts cannot run here: " + script);
    return headerScript_(script, dataFile, titles);
}

} // namespace import
