// The design table without its window.
#include "import/design/design_table.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "import/file_names.h"
#include "import/time_string.h"

namespace import {

namespace {

// Edits an experiment design as a grid of text cells with one kind per column. Of or Default
// builds the table, the row, column and drop operations change it, and StoreDesignTable writes it
// back, with checks on request. The length of `types` is the table's width, so column operations
// must change `types` and the rows together. With readTitles set, row 0 holds titles and the
// samples start at row 1. Reads outside the grid return a reference to one shared empty string,
// which is static so that the reference stays valid.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast to unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The text of the file's name without its extension, and the extension.
void SplitName(const std::string& path, std::string& stem, std::string& extension) {
    const std::string title = FileTitle(path);
    extension = FileExtension(title);
    // The extra 1 removes the dot: "array1.txt" with the extension "txt" keeps 10 - 3 - 1 = 6
    // characters, "array1".
    stem = extension.empty() ? title : title.substr(0, title.size() - extension.size() - 1);
}

// Case is ignored, so "TXT" matches "txt". A file without an extension does not match even a
// format whose extension is empty.
bool IsFormatExtension(const std::string& extension, const Format& format) {
    return !extension.empty() && Upper(extension) == Upper(format.Extension);
}

// Empty fields are kept so that positions stay aligned with columns: "a", tab, tab, "b" gives
// three fields, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

} // namespace

const std::vector<std::string>& DesignKindComboLabels() {
    static const std::vector<std::string> labels{"Textfield", "ID",   "Datafile", "Datafile (Colourflipped)",
                                                 "Time",      "Ignore"};
    return labels;
}
// HeaderText indexes this list with the column's Type and falls back to the last entry for a value
// outside it, so both the order and the last place matter.
const std::vector<std::string>& DesignKindHeaderLabels() {
    static const std::vector<std::string> labels{"TextField", "ID", "Data File", "Data File(colourflip)", "Time",
                                                 "?"};
    return labels;
}
const std::vector<std::string>& DesignKindMenuLabels() {
    static const std::vector<std::string> labels{"Annotation", "ID", "Data File", "Flipped Data File", "Time",
                                                 "Ignore"};
    return labels;
}

DesignTable DesignTable::Of(const ExperimentDesign& design) {
    DesignTable table;
    table.readTitles = true;
    table.dataDir = design.DataDir;
    const std::size_t columns = design.Descriptions.size();
    // The first description alone sets the number of samples. Longer lists in later columns are
    // cut to it, and shorter ones leave empty cells.
    const std::size_t samples = columns ? design.Descriptions.front().Contents.size() : 0;
    table.cells.assign(1 + samples, std::vector<std::string>(columns));
    for (std::size_t j = 0; j < columns; ++j) {
        const ExperimentDescript& d = design.Descriptions[j];
        table.types.push_back(d.Type);
        table.cells[0][j] = d.Name;
        for (std::size_t k = 0; k < samples && k < d.Contents.size(); ++k)
            table.cells[1 + k][j] = d.Contents[k];
    }
    return table;
}

DesignTable DesignTable::Default() {
    DesignTable table;
    table.readTitles = true;
    table.types = {ExperimentColumnType::Id, ExperimentColumnType::Quantitation};
    table.cells = {{"ID", "Filename"}, {"", ""}};
    return table;
}

// The result refers into `cells`, so it must not be kept across a change to the rows.
const std::string& DesignTable::Cell(std::size_t row, std::size_t column) const {
    if (row >= cells.size() || column >= cells[row].size()) return EmptyText();
    return cells[row][column];
}

// A row past the end is created along with the rows before it, but a column past the end is
// ignored: only AppendColumn widens the table.
void DesignTable::SetCell(std::size_t row, std::size_t column, std::string text) {
    if (column >= Columns()) return;
    while (cells.size() <= row)
        cells.emplace_back(Columns());
    cells[row].resize(Columns());
    cells[row][column] = std::move(text);
}

std::string DesignTable::Title(std::size_t column) const {
    if (readTitles) return Cell(0, column);
    return "Column " + std::to_string(column);
}

std::string DesignTable::HeaderText(std::size_t column) const {
    const int type = column < types.size() ? types[column] : 0;
    const auto& labels = DesignKindHeaderLabels();
    const std::string& kind = type >= 0 && static_cast<std::size_t>(type) < labels.size()
                                  ? labels[static_cast<std::size_t>(type)]
                                  : labels.back();
    return Title(column) + "\n\r" + kind;
}

void DesignTable::InsertRow(std::size_t at, std::vector<std::string> row) {
    // Pads a short row with empty cells and cuts a long one, which keeps the rows as wide as
    // `types`.
    row.resize(Columns());
    // A position past the end is clamped and so appends.
    cells.insert(cells.begin() + static_cast<long>(std::min(at, cells.size())), std::move(row));
}

void DesignTable::RemoveRow(std::size_t row) {
    if (row < cells.size()) cells.erase(cells.begin() + static_cast<long>(row));
}

void DesignTable::SwapRows(std::size_t a, std::size_t b) {
    if (a < cells.size() && b < cells.size()) std::swap(cells[a], cells[b]);
}

void DesignTable::AppendColumn(int type) {
    // The kind goes in first because Columns() counts `types`; resizing the rows before it would
    // leave them one cell short.
    types.push_back(type);
    for (auto& row : cells)
        row.resize(Columns());
}

void DesignTable::RemoveColumn(std::size_t column) {
    if (column >= Columns()) return;
    types.erase(types.begin() + static_cast<long>(column));
    for (auto& row : cells)
        if (column < row.size()) row.erase(row.begin() + static_cast<long>(column));
}

// Copying onto an existing column replaces its sample cells but leaves its title and kind alone.
void DesignTable::CopyColumn(std::size_t from, std::size_t to) {
    if (from >= Columns() || from == to) return;
    // Any target past the end means the one new column: in a table of 3 columns, a `to` of 9
    // becomes 3.
    if (to >= Columns()) {
        const std::string title = Title(from);
        AppendColumn(ExperimentColumnType::Textfield);
        to = Columns() - 1;
        if (readTitles && !cells.empty()) cells[0][to] = title;
    }
    // The target cell is indexed directly, so this relies on the rows being as wide as `types`.
    for (std::size_t r = FirstSample(); r < cells.size(); ++r)
        cells[r][to] = Cell(r, from);
}

// The cell is written before the kind is considered, so false means only that the column's kind
// did not change, except for a column out of range, where nothing is written.
bool DesignTable::DropFile(std::size_t row, std::size_t column, const std::string& path,
                           const ExperimentDesign& design, const Format& format) {
    if (column >= Columns()) return false;
    const std::string folder = FileFolder(path);
    if (design.DataDir.empty()) dataDir = folder;
    std::string stem, extension;
    SplitName(path, stem, extension);
    const bool ownExtension = IsFormatExtension(extension, format);
    std::string text;
    if (dataDir == folder) {
        // With the format extension "txt", "array1.TXT" is stored as "array1", while "array1.csv"
        // keeps its extension.
        text = ownExtension ? stem : stem + (extension.empty() ? "" : "." + extension);
    } else {
        // The folder with the engine's separator for the platform: a slash unless the path used backslashes.
        const char separator = path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
        // With the data folder "/data/a", the file "/data/b/array1.txt" becomes "/data/b/array1"
        // if the format's extension is "txt", and stays the full path otherwise.
        text = ownExtension ? folder + separator + stem : path;
    }
    SetCell(row, column, text);
    if (types[column] != ExperimentColumnType::Textfield) return false;
    // The same text elsewhere in the row means the file is already named there, so the column
    // stays an annotation.
    for (std::size_t j = 0; j < Columns(); ++j)
        if (j != column && Cell(row, j) == text) return false;
    types[column] = ExperimentColumnType::Quantitation;
    return true;
}

void DesignTable::InsertRows(const std::vector<std::string>& lines, long start) {
    if (lines.size() < 2) return;
    std::size_t first = start < 1 ? cells.size() : static_cast<std::size_t>(start);
    for (std::size_t j = 1; j < lines.size(); ++j) {
        const std::vector<std::string> fields = SplitTabs(lines[j]);
        // The title line at index 0 takes no row: with a start of 3, lines[1] fills row 3 and
        // lines[2] row 4, overwriting what stood there.
        const std::size_t row = first + j - 1;
        while (cells.size() <= row)
            cells.emplace_back(Columns());
        // Fields beyond the last column are dropped, and a line with too few fields leaves the
        // remaining cells of the row as they were.
        for (std::size_t k = 0; k < fields.size() && k < Columns(); ++k)
            cells[row][k] = fields[k];
    }
}

// Each column is stored before it is checked, so a false result leaves the design already changed
// up to and including the failing column. Callers that need the old design must keep a copy.
bool StoreDesignTable(const DesignTable& table, ExperimentDesign& design, bool validate, std::string* message) {
    const auto fail = [&](std::string text) {
        if (message) *message = std::move(text);
        return false;
    };
    design.DataDir = table.dataDir;
    design.Descriptions.resize(table.Columns());
    bool timeSeen = false;
    std::set<std::string> dataNames, textNames;
    for (std::size_t j = 0; j < table.Columns(); ++j) {
        ExperimentDescript& d = design.Descriptions[j];
        d.Type = table.types[j];
        d.Name = table.Title(j);
        // Descriptions that survive the resize still hold their former entries, which would
        // otherwise precede the new ones.
        d.Contents.clear();
        for (std::size_t r = table.FirstSample(); r < table.Rows(); ++r)
            d.Contents.push_back(table.Cell(r, j));
        if (!validate) continue;
        switch (d.Type) {
        case ExperimentColumnType::Time:
            if (timeSeen) return fail("Only one time column can be specified.");
            timeSeen = true;
            for (const std::string& entry : d.Contents)
                if (ParseTimeString(entry) < 0)
                    return fail("A time column must contain valid times:\nthese can be of one of the following "
                                "formats\n[123d] 11:11[:11]\n[123D] 11:11[:11]\n[123d] [11h][11m][11s]\n"
                                "[123D] [11H][11M][11S]\nOptional parts are between square brackets [].\n" +
                                entry + " does not match any of these formats.");
            break;
        // The set is local to the column, so two ID columns may share entries. Empty cells count
        // as entries, so two samples without an ID collide.
        case ExperimentColumnType::Id: {
            std::set<std::string> seen;
            for (const std::string& entry : d.Contents)
                if (!seen.insert(entry).second) return fail("Entries in an ID column should be unique.");
            break;
        }
        case ExperimentColumnType::Quantitation:
        // Plain and flipped data columns share one set of names; text columns have another, so a
        // text column may bear the name of a data column.
        case ExperimentColumnType::QuantitationColourflipped:
            if (!dataNames.insert(d.Name).second) return fail("Value column names should be unique.");
            break;
        case ExperimentColumnType::Textfield:
            if (!textNames.insert(d.Name).second) return fail("Text column names should be unique.");
            break;
        default: break;
        }
    }
    if (!validate) return true;
    // Every data column has put its name, even an empty one, into the set by now, so an empty set
    // means there is no data column.
    if (dataNames.empty())
        return fail("An experiment should have at least one data column:\nthis column contains the files which "
                    "contain the numerical data (text) \nor the arrays (database).");
    const bool hasId = std::any_of(table.types.begin(), table.types.end(),
                                   [](int t) { return t == ExperimentColumnType::Id; });
    if (!hasId) return fail("An experiment should have a unique ID column.");
    return true;
}

} // namespace import
