// The similarity view's cells; O(visible cells) with one lookup in the triangle of codes per cell.
#include "views/matrix/similarity_view.h"

#include <algorithm>
#include <cstdio>

#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "platform/qt/dc.h"
#include "session/default_colours.h"
#include "views/matrix/matrix_colours.h"

using session::BlueRampColour;

namespace views {

using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace {

// Entries without a valid place in the matrix get 16000, the code that counts as zero similarity
// when the percentage is printed. The larger index goes first because the matrix is a triangle, so
// both orders of a pair read the same cell.
std::uint16_t Code(const SimilarityPaintSource& s, int a, int b) {
    const std::int32_t i = s.matrixIndex[a], j = s.matrixIndex[b];
    if (i <= 0 || j <= 0 || i > s.matrix->Size() || j > s.matrix->Size()) return 16000;
    return s.matrix->Cell(std::max(i, j), std::min(i, j));
}

} // namespace

// An entry with itself needs no look-up, so it is 1 even when it has no place in the matrix.
float StretchedSimilarity(const SimilarityPaintSource& s, int a, int b) {
    if (a == b) return 1.0f;
    return static_cast<float>(1.0 - Code(s, a, b) * SimilarityScale(s.minCorr));
}

void PaintSimilarity(platform::qt::DC& dc, const SimilarityPaintSource& s, platform::qt::Point origin,
                     const Rect& clip) {
    // Without cells nothing is painted, not even the area around the matrix.
    if (!s.matrix || !s.matrix->HasCells()) return;
    dc.SetWindowOrg(origin.x, origin.y);
    const int n = static_cast<int>(s.matrixIndex.size());
    const int skip = std::max(1, s.skip);
    const int w = std::max(1, s.w), h = std::max(1, s.h);
    // Rounded up, so a last incomplete group still gets a cell: 10 entries with skip 3 give 4
    // cells, for entries 0, 3, 6 and 9.
    const int shown = (n + skip - 1) / skip;
    // In cells under 4 pixels the marking lines would cover most of the cell, so the current row
    // or column is treated as none.
    const int curRow = h >= 4 ? s.currentRow : -1;
    const int curCol = w >= 4 ? s.currentCol : -1;
    const bool numbers = s.showNumbers && h > 4;
    // Only cells that touch the clip are visited. With h = 16 and a clip from 40 to 100, these are
    // rows 2 to 6.
    const int i0 = std::max(0, clip.top / h), i1 = std::min(shown, clip.bottom / h + 1);
    const int j0 = std::max(0, clip.left / w), j1 = std::min(shown, clip.right / w + 1);
    const ColorRef diagonal(250, 0, 0);
    if (numbers) {
        platform::qt::LogFont font;
        font.face = "arial";
        font.height = -(h <= 8 ? 7 : 11);
        dc.SelectFont(font);
        dc.SetTextAlign(gdi::TA_RIGHT | gdi::TA_BOTTOM);
        dc.SetTextColor(ColorRef(220, 140, 0));
    }
    char text[32];
    for (int i = i0; i < i1; ++i) {
        const int a = i * skip, y = i * h;
        for (int j = j0; j < j1; ++j) {
            const int b = j * skip, x = j * w;
            Rect cell{x, y, x + w, y + h};
            Rect inset = cell;
            // Leaves one pixel free at each edge for the lines drawn at the end. The division
            // finds the cell of a skipped entry: row 7 with skip 3 lies in cell 2. The test for >=
            // 0 is needed because -1 / 3 is 0 and would mark the first cell.
            if (i == curRow / skip && curRow >= 0) ++inset.top, --inset.bottom;
            if (j == curCol / skip && curCol >= 0) ++inset.left, --inset.right;
            if (a == b) {
                if (numbers) {
                    dc.SetTextColor(diagonal);
                    dc.SetBkColor(SimilarityColour(1.0f, s.minimalSimilarity));
                    dc.ExtTextOut(x + w, y + h, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &cell, "100.0");
                    // The text colour is put back, as the cells that follow rely on the one set
                    // before the loop.
                    dc.SetTextColor(ColorRef(220, 140, 0));
                } else {
                    dc.FillSolidRect(cell, BlueRampColour(0.0));
                    dc.FillSolidRect(Rect{x + 1, y + 1, x + w - 1, y + h - 1}, diagonal);
                }
                continue;
            }
            const ColorRef c = SimilarityColour(StretchedSimilarity(s, a, b), s.minimalSimilarity);
            if (!numbers) {
                dc.FillSolidRect(inset, c);
                continue;
            }
            dc.SetBkColor(c);
            // The number comes from the plain code, while the colour uses the stretched
            // similarity. Code 4000 prints as "75.0", or as "75" in cells up to 8 pixels high.
            std::snprintf(text, sizeof text, "%.*f", h > 8 ? 1 : 0, (1.0 - Code(s, a, b) / 16000.0) * 100.0);
            dc.ExtTextOut(x + w, y + h, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &inset, text);
        }
    }
    const ColorRef face = platform::qt::GetSysColor(gdi::COLOR_BTNFACE);
    // The strip on the right ends where the matrix ends; the one below takes the full width, so
    // the corner is filled once.
    const int right = shown * w, bottom = shown * h;
    if (right < clip.right)
        dc.FillSolidRect(Rect{right, clip.top, clip.right, std::min(clip.bottom, bottom)}, face);
    if (bottom < clip.bottom) dc.FillSolidRect(Rect{clip.left, bottom, clip.right, clip.bottom}, face);
    const ColorRef text2 = platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT);
    // Drawn after the cells and across the whole clip, so the lines also run over the area beside
    // the matrix.
    if (curRow >= 0 && curRow / skip < shown) {
        const int y = curRow / skip * h;
        dc.FillSolidRect(Rect{clip.left, y, clip.right, y + 1}, text2);
        dc.FillSolidRect(Rect{clip.left, y + h - 1, clip.right, y + h}, text2);
    }
    if (curCol >= 0 && curCol / skip < shown) {
        const int x = curCol / skip * w;
        dc.FillSolidRect(Rect{x, clip.top, x + 1, clip.bottom}, text2);
        dc.FillSolidRect(Rect{x + w - 1, clip.top, x + w, clip.bottom}, text2);
    }
}

} // namespace views
