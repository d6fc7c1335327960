// The merged file format page without its window.
#include "import/wizards/merged_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "import/field_number.h"

namespace import {

namespace {

// Guesses the layout of a table of many arrays from the kinds of its cells, copies a layout to and
// from a format, and says how the grid shades it. KindOf classes a cell, MostOf takes the leading
// kind of a column, and ProposeMergedLayout compares the two to tell titles and gene columns from
// values. The proposal reads cells through CellAt, so rows of unequal length are allowed. MostOf
// uses the CellKind values as indexes, so Empty must stay first. Keys count from 1 in a layout and
// from 0 in a format.
enum class CellKind { Empty, Integer, Real, Text };

// As many array textfields as the page lets a person give.
constexpr std::size_t kMostArrayRows = 100;

// The words that tables write for a missing value count as empty cells.
bool MissingWord(std::string lowered) {
    static const char* const kWords[] = {"na", "n/a", "nan", "null", "none", "-", "?", "#n/a", "nd"};
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return lowered == w; });
}

CellKind KindOf(const std::string& cell) {
    const std::size_t b = cell.find_first_not_of(" \t");
    if (b == std::string::npos) return CellKind::Empty;
    const std::size_t e = cell.find_last_not_of(" \t");
    const std::string text = cell.substr(b, e - b + 1);
    std::string lowered = text;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Tested before the number is read, so "NaN" is an empty cell whatever the number reader makes
    // of it, and "-" is not taken for text.
    if (MissingWord(lowered)) return CellKind::Empty;
    float value = 0.0f;
    if (!ReadWholeFloat(text, value)) return CellKind::Text;
    // A number written with a leading zero ("01005") is a name, not a measurement.
    if (text.size() > 1 && text[0] == '0' && std::isdigit(static_cast<unsigned char>(text[1])))
        return CellKind::Text;
    return text.find_first_of(".eE") == std::string::npos ? CellKind::Integer : CellKind::Real;
}

const std::string& CellAt(const TableRows& rows, std::size_t r, std::size_t c) {
    static const std::string empty;
    return r < rows.size() && c < rows[r].size() ? rows[r][c] : empty;
}

std::size_t Width(const TableRows& rows) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.size());
    return width;
}

// The kind most of the column's filled cells from row `from` on have; Empty when none is filled.
CellKind MostOf(const TableRows& rows, std::size_t column, std::size_t from) {
    std::size_t counts[4] = {0, 0, 0, 0};
    for (std::size_t r = from; r < rows.size(); ++r)
        ++counts[static_cast<int>(KindOf(CellAt(rows, r, column)))];
    CellKind most = CellKind::Empty;
    std::size_t best = 0;
    // Empty, index 0, is left out of the vote. A tie goes to the earlier kind: two Integer and two
    // Text cells give Integer.
    for (int k = 1; k < 4; ++k)
        if (counts[k] > best) {
            best = counts[k];
            most = static_cast<CellKind>(k);
        }
    return most;
}

// A row of titles: most of its filled cells right of the gene columns are of another kind than the cells
// of their column below it.
bool DiffersFromTheDataBelow(const TableRows& rows, std::size_t r, std::size_t geneColumns) {
    std::size_t filled = 0;
    std::size_t differing = 0;
    const std::size_t width = Width(rows);
    for (std::size_t c = geneColumns; c < width; ++c) {
        const CellKind kind = KindOf(CellAt(rows, r, c));
        if (kind == CellKind::Empty) continue;
        ++filled;
        // Whole numbers and decimals mix in a column of values.
        const auto number = [](CellKind k) { return k == CellKind::Integer || k == CellKind::Real; };
        // In the last row nothing lies below, so the kind is Empty and the cell does not count as
        // differing.
        const CellKind below = MostOf(rows, c, r + 1);
        if (below != CellKind::Empty && below != kind && !(number(below) && number(kind))) ++differing;
    }
    return filled > 0 && 2 * differing > filled;
}

bool UniqueAndFilled(const std::vector<std::string>& cells) {
    std::set<std::string> seen;
    for (const std::string& cell : cells)
        if (KindOf(cell) == CellKind::Empty || !seen.insert(cell).second) return false;
    return !cells.empty();
}

// Integers that grow from row to row: the running numbers that some tables use as probe ids.
bool RunningNumbers(const TableRows& rows, std::size_t column, std::size_t from) {
    double previous = 0;
    std::size_t count = 0;
    for (std::size_t r = from; r < rows.size(); ++r) {
        const std::string& cell = CellAt(rows, r, column);
        if (KindOf(cell) != CellKind::Integer) return false;
        const double value = std::strtod(cell.c_str(), nullptr);
        // Gaps are allowed but repeats are not: 1, 2, 5 passes, 1, 2, 2 fails.
        if (count++ > 0 && value <= previous) return false;
        previous = value;
    }
    return count >= 2;
}

} // namespace

bool ShowsATable(const TableRows& rows) {
    return rows.size() >= 2 && Width(rows) >= 2;
}

// The steps build on each other: the title rows are judged right of the gene columns, and the keys
// are sought once both counts stand. Take the rows ID Sym A B, p1 g1 1.5 2 and p2 g1 3 4: the
// first two columns hold text, so genes is 2; A and B stand over numbers, so arrays is 1. The ids
// are unique, giving gene key 1, and A and B differ, giving array key 1.
MergedLayout ProposeMergedLayout(const TableRows& rows) {
    MergedLayout layout;
    if (!ShowsATable(rows)) return layout;
    const std::size_t width = Width(rows);
    // The gene columns: up to the last column of text left of the first two that hold none.
    std::size_t genes = 0;
    std::size_t withoutText = 0;
    for (std::size_t c = 0; c < width && withoutText < 2; ++c) {
        if (MostOf(rows, c, 1) == CellKind::Text) {
            genes = c + 1;
            withoutText = 0;
        } else {
            ++withoutText;
        }
    }
    // Text up to the last column would leave no values, so no gene columns are proposed.
    if (genes >= width) genes = 0;
    std::size_t arrays = 0;
    // Stops short of the last row, so at least one data row remains.
    while (arrays + 1 < rows.size() && arrays < kMostArrayRows &&
           DiffersFromTheDataBelow(rows, arrays, genes))
        ++arrays;
    // Needs the title rows counted first, since a title above the numbers would fail the test.
    if (genes == 0 && width >= 3 && RunningNumbers(rows, 0, arrays)) genes = 1;
    layout.geneColumns = static_cast<int>(genes);
    layout.arrayRows = static_cast<int>(arrays);
    // Gene titles stand in the array rows and array titles in the gene columns, so either can be
    // read only where the other block exists.
    layout.readGeneTitles = arrays > 0;
    layout.readArrayTitles = genes > 0;
    for (std::size_t c = 0; c < genes && layout.geneKey == 0; ++c) {
        std::vector<std::string> cells;
        for (std::size_t r = arrays; r < rows.size(); ++r)
            cells.push_back(CellAt(rows, r, c));
        if (UniqueAndFilled(cells)) layout.geneKey = static_cast<int>(c) + 1;
    }
    for (std::size_t r = 0; r < arrays && layout.arrayKey == 0; ++r) {
        std::vector<std::string> cells;
        for (std::size_t c = genes; c < width; ++c)
            cells.push_back(CellAt(rows, r, c));
        if (UniqueAndFilled(cells)) layout.arrayKey = static_cast<int>(r) + 1;
    }
    return layout;
}

TextInValues FindTextInValues(const MergedLayout& layout, const TableRows& rows) {
    TextInValues found;
    // Negative counts are raised to 0 before the cast, which would turn them into huge indexes.
    for (std::size_t r = static_cast<std::size_t>(std::max(layout.arrayRows, 0)); r < rows.size(); ++r) {
        for (std::size_t c = static_cast<std::size_t>(std::max(layout.geneColumns, 0)); c < rows[r].size();
             ++c) {
            if (KindOf(rows[r][c]) != CellKind::Text) continue;
            if (found.count++ == 0) {
                found.row = r;
                found.column = c;
                found.text = rows[r][c];
            }
        }
    }
    return found;
}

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
    // With one column per array the row is dropped: a layerField of 3 is written as -1 and comes
    // back through Of as 0.
    format.LayerField = LayerFieldEnabled() ? layerField - 1 : -1;
}

// The clicked cell becomes the first value cell. The keys stay as they were, so KeyProblem may
// object afterwards.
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
        // A count of 0 or less is taken as 1 to keep the division valid. With G = 2 and n = 3,
        // columns 2 to 4 stay plain and 5 to 7 are tinted.
        const int n = layout.columnsPerArray > 0 ? layout.columnsPerArray : 1;
        if (((column - G) / n) % 2 == 1) look.red = look.green = 0.9;
    }
    look.heavy = (column + 1 == layout.geneKey) || (row + 1 == layout.arrayKey);
    return look;
}

} // namespace import
