// The annotation join: one key lookup per line, texts appended once per row.
#include "import/engine/annotation_file.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "foundation/arg_string.h"
#include "import/engine/local_file.h"
#include "import/table_shape.h"
#include "resources/string_ids.h"

using session::KTableInfo;

namespace import {

namespace {

// Lines with fewer fields are no annotation records.
constexpr std::size_t kRecordFields = 3;

// Whether text is one of the "|"-separated parts of joined.
bool HasPart(std::string_view joined, std::string_view text) {
    std::size_t p = 0;
    for (;;) {
        const std::size_t bar = joined.find('|', p);
        const std::string_view part =
            joined.substr(p, bar == std::string_view::npos ? std::string_view::npos : bar - p);
        if (part == text) return true;
        if (bar == std::string_view::npos) return false;
        p = bar + 1;
    }
}

int ColumnTitled(const std::vector<std::string>& titles, const std::string& title) {
    if (title.empty()) return -1;
    const auto at = std::find(titles.begin(), titles.end(), title);
    return at == titles.end() ? -1 : static_cast<int>(at - titles.begin());
}

// The rows of a key, and the lines of the file that stood for it.
struct KeyRows {
    std::vector<std::uint32_t> rows;
    std::uint32_t lines = 0;
};
using RowsOfKey = std::unordered_map<std::string, KeyRows>;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Where the lines of one key add their texts to one field of one row, the joined text grows with every
// line: each cell is joined apart from the table and written once. A text is added unless it is one of
// the "|"-separated parts already (a text holding "|" is never one part, so it is always added); once a
// cell's text is long, its parts are kept in a set so that the test does not read the whole text.
class JoinedTexts {
public:
    explicit JoinedTexts(KTableInfo& rows) : rows_(rows) {}
    void Add(int field, std::uint32_t row, std::string_view text);
    // The joined texts into the table.
    void Write();

private:
    // Below this length the text itself is searched.
    static constexpr std::size_t kIndexedFrom = 256;
    struct Cell {
        int field = -1;
        std::uint32_t row = 0;
        std::string text;
        std::unordered_set<std::string, TextHash, std::equal_to<>> parts;
        bool indexed = false;
        bool changed = false;
    };
    void IndexParts(Cell& cell, std::string_view text);
    KTableInfo& rows_;
    std::unordered_map<std::uint64_t, std::size_t> slots_;
    std::vector<Cell> cells_;
};

void JoinedTexts::IndexParts(Cell& cell, std::string_view text) {
    std::size_t p = 0;
    for (;;) {
        const std::size_t bar = text.find('|', p);
        cell.parts.emplace(text.substr(p, bar == std::string_view::npos ? std::string_view::npos : bar - p));
        if (bar == std::string_view::npos) return;
        p = bar + 1;
    }
}

void JoinedTexts::Add(int field, std::uint32_t row, std::string_view text) {
    const std::uint64_t slot = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(field)) << 32) | row;
    const auto [at, fresh] = slots_.try_emplace(slot, cells_.size());
    if (fresh) {
        Cell& cell = cells_.emplace_back();
        cell.field = field;
        cell.row = row;
        cell.text = rows_.GetField(field).values[row];
    }
    Cell& cell = cells_[at->second];
    if (cell.indexed) {
        if (text.find('|') == std::string_view::npos && cell.parts.find(text) != cell.parts.end()) return;
    } else {
        if (HasPart(cell.text, text)) return;
        if (cell.text.size() >= kIndexedFrom) {
            IndexParts(cell, cell.text);
            cell.indexed = true;
        }
    }
    if (!cell.text.empty()) cell.text += '|';
    cell.text += text;
    if (cell.indexed) IndexParts(cell, text);
    cell.changed = true;
}

void JoinedTexts::Write() {
    for (const Cell& cell : cells_)
        if (cell.changed) rows_.SetValue(cell.field, cell.row, cell.text);
    cells_.clear();
    slots_.clear();
}

// For the columns asked for, how many rows a value of the column is the key of (each row counted once),
// and the records passed over as too short. False when the progress link stopped the reading.
bool CountMatches(AnnotationTable& table, const RowsOfKey& rowsOfKey, std::uint32_t rowCount,
                  const std::vector<bool>& asked, const ProgressLink& progress,
                  std::vector<std::uint32_t>& matches, std::size_t& shortLines) {
    const std::size_t columns = table.Titles().size();
    matches.assign(columns, 0);
    shortLines = 0;
    std::vector<std::vector<bool>> seen(columns);
    std::string key;
    while (table.NextRecord()) {
        if (!progress.KeepGoing()) return false;
        const auto& fields = table.Fields();
        if (fields.size() < kRecordFields) {
            if (!fields.empty()) ++shortLines;
            continue;
        }
        for (std::size_t c = 0; c < std::min(fields.size(), columns); ++c) {
            if (!asked[c]) continue;
            key.assign(fields[c]);
            const auto found = rowsOfKey.find(key);
            if (found == rowsOfKey.end()) continue;
            if (seen[c].empty()) seen[c].assign(rowCount, false);
            for (const std::uint32_t r : found->second.rows)
                if (!seen[c][r]) {
                    seen[c][r] = true;
                    ++matches[c];
                }
        }
    }
    table.Restart();
    return true;
}

} // namespace

bool AnnotationTable::Open(const std::string& file) {
    titles_.clear();
    if (!reader_.Open(LocalFile(file))) return false;
    const TableShape shape = FindTableIn(reader_, '\t');
    titleLine_ = shape.titles;
    end_ = shape.end;
    Restart();
    reader_.SplitLine('\t');
    titles_.assign(reader_.Fields().begin(), reader_.Fields().end());
    return true;
}

void AnnotationTable::Restart() {
    reader_.Rewind();
    line_ = 0;
    while (line_ < titleLine_ && reader_.NextLine())
        ++line_;
}

bool AnnotationTable::NextRecord() {
    if (line_ + 1 >= end_ || !reader_.NextLine()) return false;
    ++line_;
    reader_.SplitLine('\t');
    return true;
}

AnnotationOutcome ReadAnnotationFile(KTableInfo& rows, const std::string& file, const std::string& geneTitle,
                                     const std::string& spotTitle, int keyField, const ProgressLink& progress,
                                     int rowKeyField) {
    AnnotationOutcome outcome;
    outcome.file = file;
    outcome.geneColumn = geneTitle;
    outcome.rows = rows.Count();
    progress.SetStatusText("Reading Tarvex Annotation File...");
    AnnotationTable table;
    if (!table.Open(file)) return outcome;
    outcome.opened = true;
    const std::vector<std::string>& titles = table.Titles();

    RowsOfKey rowsOfKey;
    if (keyField >= 0 && keyField < rows.GetFieldCount()) {
        const std::vector<std::string>& keys = rows.GetField(keyField).values;
        for (std::size_t r = 0; r < keys.size() && r < rows.Count(); ++r)
            rowsOfKey[keys[r]].rows.push_back(static_cast<std::uint32_t>(r));
    }
    int keyColumn = ColumnTitled(titles, geneTitle);
    if (keyColumn >= 0) {
        // The gene and spot ID columns first; every column only when they leave rows without a record,
        // to name one that would match more.
        const int spotColumn = ColumnTitled(titles, spotTitle);
        std::vector<bool> asked(titles.size(), false);
        asked[static_cast<std::size_t>(keyColumn)] = true;
        if (spotColumn >= 0) asked[static_cast<std::size_t>(spotColumn)] = true;
        std::vector<std::uint32_t> matches;
        if (!CountMatches(table, rowsOfKey, outcome.rows, asked, progress, matches, outcome.shortLines)) {
            outcome.stopped = true;
            return outcome;
        }
        if (matches[static_cast<std::size_t>(keyColumn)] == 0 && spotColumn >= 0 && spotColumn != keyColumn &&
            matches[static_cast<std::size_t>(spotColumn)] > 0) {
            keyColumn = spotColumn;
            outcome.bySpotColumn = true;
        }
        outcome.keyColumn = titles[static_cast<std::size_t>(keyColumn)];
        outcome.matched = matches[static_cast<std::size_t>(keyColumn)];
        if (outcome.matched < outcome.rows &&
            !CountMatches(table, rowsOfKey, outcome.rows, std::vector<bool>(titles.size(), true), progress,
                          matches, outcome.shortLines)) {
            outcome.stopped = true;
            return outcome;
        }
        for (std::size_t c = 0; c < matches.size(); ++c)
            if (static_cast<int>(c) != keyColumn &&
                matches[c] > std::max(outcome.matched, outcome.betterMatches)) {
                outcome.betterColumn = titles[c];
                outcome.betterMatches = matches[c];
            }
        // Fields that no record would fill are of no use.
        if (outcome.matched == 0) return outcome;
    }

    // The fields that key the rows are never written: a later join, a reimport or a classifier finds the
    // rows by them.
    const auto keysRows = [&](int field) {
        return field >= 0 && (field == keyField || field == rowKeyField || field == rows.GetKeyFieldIndex());
    };
    std::vector<int> targets(titles.size(), -1);
    for (std::size_t c = 0; c < titles.size(); ++c) {
        if (static_cast<int>(c) == keyColumn) continue;
        int field = rows.FindField(titles[c]);
        if (keysRows(field)) {
            std::string own = titles[c] + " (annotation)";
            for (int n = 2; keysRows(rows.FindField(own)); ++n)
                own = titles[c] + " (annotation " + std::to_string(n) + ")";
            if (std::find_if(outcome.renamed.begin(), outcome.renamed.end(),
                             [&](const auto& r) { return r.first == titles[c]; }) == outcome.renamed.end())
                outcome.renamed.emplace_back(titles[c], own);
            field = rows.FindField(own);
            if (field < 0) field = rows.AddField(own) - 1;
        }
        if (field < 0) field = rows.AddField(titles[c]) - 1;
        targets[c] = field;
    }

    JoinedTexts joined(rows);
    while (table.NextRecord()) {
        if (!progress.KeepGoing()) {
            outcome.stopped = true;
            break;
        }
        const auto& fields = table.Fields();
        if (fields.size() < kRecordFields) {
            if (keyColumn < 0 && !fields.empty()) ++outcome.shortLines;
            continue;
        }
        const std::size_t columns = std::min(fields.size(), titles.size());
        if (keyColumn >= 0) {
            if (static_cast<std::size_t>(keyColumn) >= fields.size()) continue;
            const auto found = rowsOfKey.find(std::string(fields[static_cast<std::size_t>(keyColumn)]));
            if (found == rowsOfKey.end()) continue;
            if (++found->second.lines == 2 && outcome.repeatedKeys++ == 0) outcome.repeatedKey = found->first;
            for (std::size_t c = 0; c < columns; ++c) {
                if (targets[c] < 0 || fields[c].empty()) continue;
                for (const std::uint32_t r : found->second.rows)
                    joined.Add(targets[c], r, fields[c]);
            }
        } else {
            const std::size_t line = table.Line();
            if (line - 1 >= rows.Count()) continue;
            for (std::size_t c = 0; c < columns; ++c)
                rows.SetValue(targets[c], line - 1, std::string(fields[c]));
            ++outcome.matched;
        }
    }
    joined.Write();
    if (outcome.repeatedKeys > 0)
        outcome.repeatedKeyLines = rowsOfKey.find(outcome.repeatedKey)->second.lines;
    return outcome;
}

std::string AnnotationNote(const AnnotationOutcome& o) {
    const std::string name = LocalFile(o.file).filename().string();
    if (!o.opened) return FillArgs(LoadResString(kStrAnnotationUnopened), {name});
    if (o.stopped) return {};
    std::string text;
    const std::string rows = std::to_string(o.rows);
    const std::string matched = std::to_string(o.matched);
    // What a join of every row has to tell: the repeated keys and the columns that went to fields of their
    // own.
    const bool joinedAll = !o.keyColumn.empty() && o.matched == o.rows;
    if (o.keyColumn.empty())
        text = FillArgs(LoadResString(kStrAnnotationInOrder), {name, o.geneColumn, matched, rows});
    else if (joinedAll && o.repeatedKeys == 0 && o.renamed.empty())
        return {};
    else if (joinedAll)
        text = FillArgs(LoadResString(kStrAnnotationMatchedAll), {name, rows, o.keyColumn});
    else if (o.matched == 0)
        text = FillArgs(LoadResString(kStrAnnotationMatchedNone), {name, rows, o.keyColumn});
    else
        text = FillArgs(LoadResString(kStrAnnotationMatchedSome), {name, matched, rows, o.keyColumn});
    if (!joinedAll) {
        if (o.bySpotColumn) text += " " + FillArgs(LoadResString(kStrAnnotationBySpot), {o.geneColumn});
        if (!o.betterColumn.empty())
            text += " " + FillArgs(LoadResString(kStrAnnotationBetterColumn),
                                   {o.betterColumn, std::to_string(o.betterMatches)});
        if (o.shortLines > 0)
            text += " " + FillArgs(LoadResString(kStrAnnotationShortLines), {std::to_string(o.shortLines)});
    }
    if (o.repeatedKeys > 0)
        text += " " +
                FillArgs(LoadResString(kStrAnnotationRepeatedKeys),
                         {std::to_string(o.repeatedKeys), o.repeatedKey, std::to_string(o.repeatedKeyLines)});
    for (const auto& [title, field] : o.renamed)
        text += " " + FillArgs(LoadResString(kStrAnnotationKeyTitle), {title, field});
    return text;
}

} // namespace import
