// The annotation join: one key lookup per line, texts appended once per row.
#include "import/engine/annotation_file.h"

#include <algorithm>
#include <unordered_map>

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

using RowsOfKey = std::unordered_map<std::string, std::vector<std::uint32_t>>;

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
            for (const std::uint32_t r : found->second)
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
                                     const std::string& spotTitle, int keyField,
                                     const ProgressLink& progress) {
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
            rowsOfKey[keys[r]].push_back(static_cast<std::uint32_t>(r));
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

    std::vector<int> targets(titles.size(), -1);
    for (std::size_t c = 0; c < titles.size(); ++c) {
        if (static_cast<int>(c) == keyColumn) continue;
        int field = rows.FindField(titles[c]);
        if (field < 0) field = rows.AddField(titles[c]) - 1;
        targets[c] = field;
    }

    while (table.NextRecord()) {
        if (!progress.KeepGoing()) {
            outcome.stopped = true;
            return outcome;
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
            for (std::size_t c = 0; c < columns; ++c) {
                if (targets[c] < 0 || fields[c].empty()) continue;
                for (const std::uint32_t r : found->second) {
                    const std::string& present = rows.GetField(targets[c]).values[r];
                    if (HasPart(present, fields[c])) continue;
                    rows.SetValue(targets[c], r,
                                  present.empty() ? std::string(fields[c])
                                                  : present + "|" + std::string(fields[c]));
                }
            }
        } else {
            const std::size_t line = table.Line();
            if (line - 1 >= rows.Count()) continue;
            for (std::size_t c = 0; c < columns; ++c)
                rows.SetValue(targets[c], line - 1, std::string(fields[c]));
            ++outcome.matched;
        }
    }
    return outcome;
}

std::string AnnotationNote(const AnnotationOutcome& o) {
    const std::string name = LocalFile(o.file).filename().string();
    if (!o.opened) return FillArgs(LoadResString(kStrAnnotationUnopened), {name});
    if (o.stopped) return {};
    std::string text;
    const std::string rows = std::to_string(o.rows);
    const std::string matched = std::to_string(o.matched);
    if (o.keyColumn.empty())
        text = FillArgs(LoadResString(kStrAnnotationInOrder), {name, o.geneColumn, matched, rows});
    else if (o.matched == o.rows)
        return {};
    else if (o.matched == 0)
        text = FillArgs(LoadResString(kStrAnnotationMatchedNone), {name, rows, o.keyColumn});
    else
        text = FillArgs(LoadResString(kStrAnnotationMatchedSome), {name, matched, rows, o.keyColumn});
    if (o.bySpotColumn) text += " " + FillArgs(LoadResString(kStrAnnotationBySpot), {o.geneColumn});
    if (!o.betterColumn.empty())
        text += " " + FillArgs(LoadResString(kStrAnnotationBetterColumn),
                               {o.betterColumn, std::to_string(o.betterMatches)});
    if (o.shortLines > 0)
        text += " " + FillArgs(LoadResString(kStrAnnotationShortLines), {std::to_string(o.shortLines)});
    return text;
}

} // namespace import
