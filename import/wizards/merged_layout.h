// The merged file format page without its window: the layout of a table of many arrays, the clicks that
// describe it, its checks and the shading of its grid.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/format.h"

namespace import {

// The page's fields. The keys and the quantitation-name row count from 1 on the page; 0 is none.
struct MergedLayout {
    int arrayRows = 0;
    int geneColumns = 0;
    bool readGeneTitles = true;
    bool readArrayTitles = true;
    int columnsPerArray = 1;
    int arrayKey = 0;
    int geneKey = 0;
    int layerField = 0;

    static MergedLayout Of(const Format& format);
    // Into the format's fields (keys and the quantitation-name row minus one).
    void WriteTo(Format& format) const;
    // A click on the cell at a 0-based row and column: the header rows above it, the gene columns left.
    void ClickCell(int row, int column);
    // A click on a column header sets only the gene columns.
    void ClickHeader(int column) { geneColumns = column; }
    // Whether the quantitation-name row can be given: only when an array has several columns.
    bool LayerFieldEnabled() const { return columnsPerArray != 1; }
    // OK: the message that keeps the page open, or empty.
    std::string KeyProblem() const;
};

// The table's rows as the grid shows them, the title row first.
using TableRows = std::vector<std::vector<std::string>>;

// The layout the table proposes: the columns up to the last that holds text (a probe id, a gene symbol)
// are gene textfields, the rows at the top that differ from the data under them (titles) array
// textfields; the first gene column of unique texts is the gene key, the first array row of unique titles
// the array key.
MergedLayout ProposeMergedLayout(const TableRows& rows);
// Whether the rows hold a table a layout can be proposed for: two rows or more, two columns or more.
bool ShowsATable(const TableRows& rows);

// The cells where the layout expects values that hold text: how many, and the first of them.
struct TextInValues {
    std::size_t count = 0;
    std::size_t row = 0;
    std::size_t column = 0;
    std::string text;
};
TextInValues FindTextInValues(const MergedLayout& layout, const TableRows& rows);

// How a cell of the grid is drawn: the window colour with its components scaled, heavy for a key.
struct MergedCellLook {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
    bool heavy = false;
};
MergedCellLook MergedCellLookAt(const MergedLayout& layout, int row, int column);

} // namespace import
