// The merged file format page without its window: the layout of a table of many arrays, the clicks that
// describe it, its checks and the shading of its grid.
#pragma once

#include <string>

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

// How a cell of the grid is drawn: the window colour with its components scaled, heavy for a key.
struct MergedCellLook {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
    bool heavy = false;
};
MergedCellLook MergedCellLookAt(const MergedLayout& layout, int row, int column);

} // namespace import
