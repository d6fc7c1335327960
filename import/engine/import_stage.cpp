// The staged result of an import: sizing by the run's rules, layers started from the session's own.
#include "import/engine/import_stage.h"

#include <string_view>
#include <unordered_map>

#include "foundation/arg_string.h"
#include "foundation/row_column_words.h"
#include "resources/string_ids.h"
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

// Puts every entry of a table where the placement has it: stage entry e is session entry at[e].
void OrderTable(KTableInfo& table, const std::vector<std::uint32_t>& at, bool toSession) {
    const std::size_t n = at.size();
    std::vector<std::string> moved(n);
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        std::vector<std::string>& values = table.GetField(f).values;
        if (values.size() < n) values.resize(n);
        for (std::size_t e = 0; e < n; ++e)
            if (toSession)
                moved[at[e]] = std::move(values[e]);
            else
                moved[e] = std::move(values[at[e]]);
        std::move(moved.begin(), moved.end(), values.begin());
    }
    if (!table.HasTimes()) return;
    std::vector<std::int32_t> times(n);
    for (std::size_t e = 0; e < n; ++e)
        if (toSession)
            times[at[e]] = table.GetTime(e);
        else
            times[e] = table.GetTime(at[e]);
    for (std::size_t e = 0; e < n; ++e)
        table.SetTime(e, times[e]);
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

bool ImportStage::PlaceByKeys(bool rows, std::uint32_t count, const std::vector<std::string>* keys) {
    KTableInfo& table = Table(rows);
    const std::uint32_t sessionCount = rows ? sessionRows_ : sessionColumns_;
    const int keyField = SessionKeyField(rows);
    if (!keys || keys->size() != count || count == 0 || sessionCount == 0 || keyField < 0 ||
        keyField >= table.GetFieldCount())
        return false;
    const std::vector<std::string>& sessionKeys = table.GetField(keyField).values;
    const std::string keyTitle = table.GetField(keyField).title;
    Placement& p = placement_[rows ? 0 : 1];
    std::vector<std::uint8_t> met(sessionCount, 0);
    p.sessionEntry.resize(count);
    std::uint32_t shared = 0;
    {
        std::unordered_map<std::string_view, std::uint32_t> entryOf;
        entryOf.reserve(sessionCount);
        for (std::uint32_t e = 0; e < sessionCount && e < sessionKeys.size(); ++e)
            entryOf.emplace(sessionKeys[e], e);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string& key = (*keys)[i];
            if (const auto found = entryOf.find(key); found != entryOf.end() && !met[found->second]) {
                met[found->second] = 1;
                p.sessionEntry[i] = found->second;
                ++shared;
                continue;
            }
            // A key the session lacks, or one the source repeats: the key check refuses the repeat once
            // every key is in.
            if (p.added++ == 0) p.firstAdded = key;
            p.sessionEntry[i] = sessionCount + p.added - 1;
        }
    }
    if (rows && shared == 0)
        throw KError(FillArgs(LoadResString(kStrReimportNoSharedKey),
                              {std::to_string(count), keyTitle, keys->front(), RowWord(true), RowWord(false)}));
    for (std::uint32_t e = 0; e < sessionCount; ++e) {
        if (met[e]) continue;
        p.sessionEntry.push_back(e);
        if (p.missing++ == 0) p.firstMissing = e < sessionKeys.size() ? sessionKeys[e] : std::string();
    }
    bool inOrder = true;
    for (std::size_t e = 0; e < p.sessionEntry.size() && inOrder; ++e)
        inOrder = p.sessionEntry[e] == e;
    GrowTable(table, p.added);
    if (inOrder)
        p.sessionEntry.clear();
    else
        OrderTable(table, p.sessionEntry, false);
    p.keyTitle = keyTitle;
    return true;
}

std::string ImportStage::PlacementNote(bool rows) const {
    const Placement& p = placement_[rows ? 0 : 1];
    if (p.added == 0 && p.missing == 0) return {};
    // The person's words for rows and columns, as every text of the session names them.
    const std::string word = rows ? RowWord(true) : ColumnWord(true);
    std::string text = FillArgs(LoadResString(kStrReimportMatched), {word, p.keyTitle});
    if (p.added > 0)
        text +=
            " " + FillArgs(LoadResString(kStrReimportAdded), {word, std::to_string(p.added), p.firstAdded});
    if (p.missing > 0)
        text += " " + FillArgs(LoadResString(kStrReimportMissing),
                               {word, std::to_string(p.missing), p.firstMissing});
    return text;
}

void ImportStage::OrderLayer(LayerData& data, bool toSession) const {
    const std::vector<std::uint32_t>& rows = placement_[0].sessionEntry;
    const std::vector<std::uint32_t>& columns = placement_[1].sessionEntry;
    if ((rows.empty() && columns.empty()) || data.IsDiscarded()) return;
    const auto at = [](const std::vector<std::uint32_t>& p, std::uint32_t e) { return p.empty() ? e : p[e]; };
    LayerData moved;
    moved.Resize(data.Rows(), data.Columns());
    for (std::uint32_t r = 0; r < data.Rows(); ++r) {
        const std::uint32_t sr = at(rows, r);
        for (std::uint32_t c = 0; c < data.Columns(); ++c)
            if (toSession)
                moved.At(sr, at(columns, c)) = data.At(r, c);
            else
                moved.At(r, c) = data.At(sr, at(columns, c));
    }
    data.Swap(moved);
}

void ImportStage::TakeSessionOrder() {
    for (int axis = 0; axis < 2; ++axis)
        if (!placement_[axis].sessionEntry.empty())
            OrderTable(Table(axis == 0), placement_[axis].sessionEntry, true);
    for (StagedLayer& layer : layers_)
        OrderLayer(layer.data, true);
    placement_[0].sessionEntry.clear();
    placement_[1].sessionEntry.clear();
}

void ImportStage::SizeSession(std::uint32_t rows, std::uint32_t columns, const KeyFieldNames* keys,
                              SourceKeys sourceKeys) {
    keyFields_ = keys != nullptr;
    if (!reimport_) {
        rowTable_.Resize(rows);
        columnTable_.Resize(columns);
        if (keys) {
            rowTable_.AddField(keys->rows);
            columnTable_.AddField(keys->columns);
        }
    } else {
        // The columns are placed before the rows, as the session itself grows them.
        const bool columnsByKey = PlaceByKeys(false, columns, sourceKeys.columns);
        const bool rowsByKey = PlaceByKeys(true, rows, sourceKeys.rows);
        // The keys are written again entry by entry: while they are, a key may stand at its old entry
        // and its new one, so the key is checked once all are in.
        rowTable_.SetKeyField(-1);
        columnTable_.SetKeyField(-1);
        if (!columnsByKey && columns > sessionColumns_) GrowTable(columnTable_, columns - sessionColumns_);
        if (!rowsByKey && rows > sessionRows_) GrowTable(rowTable_, rows - sessionRows_);
        if ((!rowsByKey && rows < sessionRows_) || (!columnsByKey && columns < sessionColumns_))
            throw KError(kCannotShrink);
        // What the keys found, told once the import is in.
        std::string found = PlacementNote(true);
        if (const std::string arrays = PlacementNote(false); !arrays.empty())
            found += (found.empty() ? "" : " ") + arrays;
        if (!found.empty()) Note(std::move(found));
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
    // The session's cells stand where the source writes their entries.
    if (existing) OrderLayer(layer.data, false);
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
