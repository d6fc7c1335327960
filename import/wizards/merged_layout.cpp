// The merged file format page without its window.
#include "import/wizards/merged_layout.h"

namespace import {

MergedLayout MergedLayout::Of(const Format& format) {
    MergedLayout layout;
    layout.arrayRows = format.SkipLine;
    layout.geneColumns = format.MergedFieldCounter;
    layout.readGeneTitles = format.ReadGeneTitle;
    layout.readArrayTitles = format.ReadArrayTitle;
    layout.columnsPerArray = format.CountQuant;
    layout.arrayKey = format.ReadArrayKey + 1;
    layout.geneKey = format.ReadGeneKey + 1;
    layout.layerField = format.LayerField + 1;
    return layout;
}

void MergedLayout::WriteTo(Format& format) const {
    format.SkipLine = arrayRows;
    format.MergedFieldCounter = geneColumns;
    format.ReadGeneTitle = readGeneTitles;
    format.ReadArrayTitle = readArrayTitles;
    format.CountQuant = columnsPerArray;
    format.ReadArrayKey = arrayKey - 1;
    format.ReadGeneKey = geneKey - 1;
    format.LayerField = LayerFieldEnabled() ? layerField - 1 : -1;
}

void MergedLayout::ClickCell(int row, int column) {
    geneColumns = column;
    arrayRows = row;
}

std::string MergedLayout::KeyProblem() const {
    if (geneKey > geneColumns || arrayKey > arrayRows) return "The key fields must be one of the text fields!";
    return {};
}

MergedCellLook MergedCellLookAt(const MergedLayout& layout, int row, int column) {
    MergedCellLook look;
    const int G = layout.geneColumns;
    const int A = layout.arrayRows;
    const bool title = (layout.readGeneTitles && row == 0 && column < G) ||
                       (layout.readArrayTitles && column == 0 && row < A);
    if (title) {
        look.green = look.blue = 0.8;
    } else if (column < G || row < A) {
        look.green = look.blue = 0.9;
    } else {
        const int n = layout.columnsPerArray > 0 ? layout.columnsPerArray : 1;
        if (((column - G) / n) % 2 == 1) look.red = look.green = 0.9;
    }
    look.heavy = (column + 1 == layout.geneKey) || (row + 1 == layout.arrayKey);
    return look;
}

} // namespace import
