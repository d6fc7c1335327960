// The column definition page without its window: the preview of an example file, the titles, row labels
// and header texts of its grid, the proposed kind of every column and the checks of Finish.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/format.h"

namespace import {

// At most this many lines of an example file's table are shown.
inline constexpr int kPreviewLines = 100;
// The table of an example file is looked for in at most this many bytes at its top; a table found in the
// first lines read (this many, then twice as many, ...) ends the search early.
inline constexpr std::size_t kTableSearchBytes = 16u << 20;
inline constexpr int kTableSearchLines = 5000;
// A longer line means the file is not a table of tab- or comma-separated fields.
inline constexpr std::size_t kMaxPreviewLineLength = 100000;
inline constexpr const char* kWrongFileType =
    "Wrong file type! Example file must be either tab or comma separated.";

// The first lines of a text file, split as the import splits them: the lines before its table (a
// description block) and the first lines of the table.
struct TextPreview {
    bool opened = false;
    // A line over the limit ended the reading (the lines before it stay).
    bool wrongType = false;
    // The separator of the table: the tab, unless commas form a table of more lines.
    char separator = '\t';
    // One entry per line read: its fields, enclosing quotes stripped, trailing empty fields dropped.
    std::vector<std::vector<std::string>> rows;
    // The fields of the table's title row, as the grid's column titles; columns beyond it, and empty
    // titles, are "Column n" (1-based).
    std::vector<std::string> titles;
    // The 1-based number of the title row; 0 when no line has a field.
    int titleLine = 0;
    // The 1-based number of the table's first line: the title row, or the first of the rows of the table's
    // full width right above its begin marker (the sample lines of a series matrix).
    int tableLine = 0;
    // The rows from the table's first line on that are no part of the table, 0-based: blank lines, the
    // begin marker, the lines after the end marker, and the misfits, lines of text without a separator
    // (an end marker).
    std::vector<std::size_t> outside;
    std::vector<std::size_t> misfits;
    // The lines read, and whether the search for the table ended at its limit before the file's end.
    std::size_t linesRead = 0;
    bool cut = false;
    std::size_t Columns() const { return titles.size(); }
    // The rows of the table: from its first line (or from its title row) on, without those outside it.
    std::vector<std::size_t> TableRows(bool fromTitles = false) const;
};

// Without a separator given, the table's own is found. The title row is the first line with (nearly) as
// many fields as most lines; the lines before it describe the file.
TextPreview ReadTextPreview(const std::filesystem::path& file, int maxLines = kPreviewLines,
                            std::optional<char> separator = std::nullopt);
TextPreview PreviewOfText(const std::string& content, int maxLines = kPreviewLines,
                          std::optional<char> separator = std::nullopt);

// The grid of the column page and its line settings.
struct ColumnPageState {
    // Source rows: for a text source the lines of the file, for a database the column names (row 0) and
    // the first records.
    std::vector<std::vector<std::string>> rows;
    // The column titles the grid shows while it is filled (a database: its column names).
    std::vector<std::string> gridTitles;
    bool headerScript = false;
    // What the header script answered.
    std::vector<std::string> scriptNames;
    bool readTitles = true;
    // 1-based number of the first line; with titles read it holds them and the data follow.
    int firstLine = 1;
    // The rows are the example file's table only, from its title row on: the lines before it describe the
    // file, and the format counts its lines from the table in every file.
    bool tableOnly = false;
    // The 1-based line of the example file that each row shows.
    std::vector<int> lineNumbers;

    std::size_t Columns() const { return gridTitles.size(); }
    const std::string& Cell(std::size_t row, std::size_t column) const;
};

// The grid of a text source. Without a header script the line settings come from the format: a format
// that had columns keeps its own, a new one takes the table's title row as its title line. A format that
// reads the table only shows the rows of the table, its title row first. With a header script, the
// script's names are the columns and its number the first line.
ColumnPageState TextColumnPage(const Format& format, const TextPreview& preview, bool hadColumns,
                               const std::vector<std::string>* scriptNames = nullptr, int scriptLine = 0);
// The grid of a database source: names and records; the first line is 1.
ColumnPageState DatabaseColumnPage(const Format& format, std::vector<std::string> names,
                                   std::vector<std::vector<std::string>> records);

// The title of column i: the header script's name ("Not recognized by script" past its end), the text of
// the title row when titles are read, else "Column i+1"; an empty one is "No Title i+1".
std::string ColumnTitle(const ColumnPageState& state, std::size_t column);
// "n (Header)", "n (Titles)" or "n (Data)" for the 0-based row.
std::string RowLabel(const ColumnPageState& state, std::size_t row);
// The title, "\n\r" and the kind the column is defined as.
std::string ColumnHeaderText(const DataColumn& column, const std::string& title, bool twoColour);

// Proposes every column's kind from its title and the data rows: a column whose data hold a letter (other
// than "nan") is text, any other a quantitation whose background, error and channel follow its title.
void ProposeColumnKinds(Format& format, const ColumnPageState& state);

// Finish of a format with a gene and an array key: the message that keeps the page open, or empty.
std::string ArrayIdColumnProblem(const Format& format);
// Whether the example file has lines around its table that a new format should pass over: a description
// block above it, or lines in it that do not fit.
bool DescribesItsTable(const TextPreview& preview);
// For a file in which no table was found within the lines the search read: what was read and how to go
// on. Empty otherwise.
std::string NoTableNote(const TextPreview& preview);
// Finish: the line settings and every column's name into the format.
void WriteColumnDefinitions(Format& format, const ColumnPageState& state);

// The labels of the page's combo boxes, in the order of their numbers.
const std::vector<std::string>& ColumnTypeLabels();
const std::vector<std::string>& ChannelLabels();
const std::vector<std::string>& TextKindLabels();

} // namespace import
