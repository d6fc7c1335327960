// Painting of the data matrix: the value view, the error view and the range view, over the cells that the
// clip box touches. The painters read the layer in place; they keep nothing between paints.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/color_ref.h"
#include "platform/qt/gdi.h"
#include "script/core/element.h"

namespace session {
class KPalette;
} // namespace session

namespace platform::qt {
class DC;
}

namespace views {

// A collapsed branch on the row axis: where it starts in the row-axis entry list, how many entries it
// holds, where its strip ends (layout units of the tree, 100 per entry) and its statistics per column
// entry (deviation below 0 where the branch has no value).
struct CollapsedStrip {
    int firstEntry = 0;
    int leafCount = 0;
    int lastExtent = 0;
    std::vector<float> means;
    std::vector<float> deviations;
};

// Everything one paint of the matrix reads.
struct MatrixPaintSource {
    const KElement* pairs = nullptr; // null: nothing to paint (no layer, or an internal one)
    std::size_t pairCount = 0;
    bool discarded = false;
    std::int64_t rowStride = 0;
    std::int64_t colStride = 1;
    std::span<const std::uint32_t> rowEntries;
    std::span<const std::uint32_t> colEntries;
    std::span<const CollapsedStrip> strips; // in entry order
    int w = 16;
    int h = 16;
    int rowSkip = 1;
    int colSkip = 1;
    int currentRow = -1; // displayed row-axis entry index
    int currentCol = -1;
    bool showNumbers = false;
    int precision = 2;
    bool errorAsTriangle = true;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float errorMax = 1.0f;
    const session::KPalette* valuePalette = nullptr;
    const session::KPalette* errorPalette = nullptr;
};

// The pane's views in its menu order would be values, errors, range, similarity; the numbers are the
// template arguments of the cell painters.
enum class MatrixViewKind { Errors = 0, Values = 1, Range = 2, Similarity = 3 };

// The pair shown at displayed row-axis entry i and column-axis entry j; a discarded layer reads its first
// pair for every cell (all absent).
const KElement& CellValue(const MatrixPaintSource& source, int i, int j);

// The colour index mapping of a view: values map [min, max] to [0, 1], errors [0, errorMax]; a zero-width
// range maps every present cell to 0.
float CellT(const MatrixPaintSource& source, MatrixViewKind kind, float v);

// Paints the content area `clip` (content pixels) with the DC's window origin at `origin`.
void PaintMatrix(platform::qt::DC& dc, const MatrixPaintSource& source, MatrixViewKind kind,
                 platform::qt::Point origin, const platform::qt::Rect& clip);

// The content y of displayed row-axis entry `row`, with the strips of collapsed branches in between.
int RowPosition(const MatrixPaintSource& source, int row);
// The row-axis entry at content y, or -(k + 1) inside strip k; the count of entries beyond the end.
int RowAtPosition(const MatrixPaintSource& source, int y);
// The content height of the row axis.
int RowExtent(const MatrixPaintSource& source);

} // namespace views
