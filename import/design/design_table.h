// The design table without its window: the samples by the kinds of information about them, as the
// design dialog edits them, with the checks of storing them into a design and the placing of dropped files.
#pragma once

#include <string>
#include <vector>

#include "import/experiment_design.h"
#include "import/format.h"

namespace import {

// The words for the kinds of a design column, by Type.
const std::vector<std::string>& DesignKindComboLabels(); // "Textfield", "ID", "Datafile", ...
const std::vector<std::string>& DesignKindHeaderLabels(); // "TextField", "ID", "Data File", ...
const std::vector<std::string>& DesignKindMenuLabels();   // "Annotation", "ID", "Data File", ...

class DesignTable {
public:
    // Row 0 holds the column titles when set; every row is a sample otherwise.
    bool readTitles = true;
    // The kind (Type) of every column.
    std::vector<int> types;
    // Rows of cells, each as wide as there are columns.
    std::vector<std::vector<std::string>> cells;
    std::string dataDir;

    // One column per description, titles in row 0, one row per entry of the first description.
    static DesignTable Of(const ExperimentDesign& design);
    // The table a new design starts from: "ID" and "Filename" and one empty sample.
    static DesignTable Default();

    std::size_t Columns() const { return types.size(); }
    std::size_t Rows() const { return cells.size(); }
    std::size_t FirstSample() const { return readTitles ? 1 : 0; }
    const std::string& Cell(std::size_t row, std::size_t column) const;
    void SetCell(std::size_t row, std::size_t column, std::string text);
    // Row 0 when titles are read, else "Column n" with the 0-based number.
    std::string Title(std::size_t column) const;
    // The title, a line feed and a carriage return, and the kind's header word.
    std::string HeaderText(std::size_t column) const;

    void InsertRow(std::size_t at, std::vector<std::string> row);
    void RemoveRow(std::size_t row);
    void SwapRows(std::size_t a, std::size_t b);
    // A column of kind 0 with an empty title at the end.
    void AppendColumn(int type = ExperimentColumnType::Textfield);
    void RemoveColumn(std::size_t column);
    // Copies every sample cell of `from` into `to` (a new column when `to` is past the end); the copy
    // of a new column takes the title and kind 0.
    void CopyColumn(std::size_t from, std::size_t to);

    // Places a file dropped onto a cell, as the data folder says: a file of the folder by its name (without
    // the format's extension), another with its folder. The data folder takes the file's folder when the
    // design has none. An annotation column that holds the only such cell of its row becomes a data
    // column; true then.
    bool DropFile(std::size_t row, std::size_t column, const std::string& path, const ExperimentDesign& design,
                  const Format& format);
    // The sample rows from `lines` (tab-separated, the first the titles and skipped) from `start` on, or
    // after the last row when start is below the first sample; rows are added as needed.
    void InsertRows(const std::vector<std::string>& lines, long start);
};

// Stores the table into the design's descriptions and data folder. With validation the first problem
// found ends it with false and its message: one time column of valid times, unique IDs, unique names of
// data columns and of text columns, at least one data column and one ID column.
bool StoreDesignTable(const DesignTable& table, ExperimentDesign& design, bool validate, std::string* message);

} // namespace import
