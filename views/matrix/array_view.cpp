// The cell painters of the data matrix. Rows start at the entry under the clip top and stop below the
// clip bottom; columns are limited to the clip range, so a paint costs the visible cells only.
#include "views/matrix/array_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <QImage>

#include "platform/qt/dc.h"
#include "session/palette.h"
#include "views/matrix/matrix_colours.h"

using session::KPalette;

namespace views {

using platform::qt::DC;
using platform::qt::Rect;

namespace {

// The row walk shared by the painters and the position mappings: a start entry and the y of its top.
struct RowCursor {
    // An index into rowEntries, not a table row. It can end up beyond the row count, so test it
    // with less-than and not for equality.
    int entry = 0;
    int y = 0;
    // Moves on together with entry whenever a strip is passed.
    std::size_t strip = 0; // next strip in the list
};

// The y at which the strip ends, measured from the top of the content, not its height. lastExtent
// counts hundredths of a row: with h = 10 and lastExtent = 1200 the end is 120, or 60 at a row
// skip of 2. The product is formed in 64 bits so that it cannot overflow an int.
int StripEnd(const MatrixPaintSource& s, const CollapsedStrip& strip) {
    return static_cast<int>(std::int64_t{s.h} * strip.lastExtent / std::max(1, s.rowSkip) / 100);
}

// True when the next strip begins before the next displayed row would. With a skip of 4 and the
// cursor at entry 8, a strip at entry 10 counts as starting here, since 10 < 12.
bool StripStartsHere(const MatrixPaintSource& s, const RowCursor& c) {
    return c.strip < s.strips.size() && s.strips[c.strip].firstEntry < c.entry + std::max(1, s.rowSkip);
}

// Moves the cursor to the row or strip that holds content y (or to the end).
RowCursor SeekRow(const MatrixPaintSource& s, int y) {
    // Expects y to be at least 0. Strips must be in ascending order of their first entry, as the
    // cursor only moves forward through them.
    RowCursor c;
    const int n = static_cast<int>(s.rowEntries.size());
    const int skip = std::max(1, s.rowSkip);
    while (c.entry < n) {
        if (StripStartsHere(s, c)) {
            const CollapsedStrip& strip = s.strips[c.strip];
            const int end = StripEnd(s, strip);
            if (y < end) return c;
            // Set to the strip's own end instead of adding a height, so that rounding does not
            // build up from strip to strip.
            c.y = end;
            c.entry = strip.firstEntry + strip.leafCount;
            ++c.strip;
            continue;
        }
        // Rows up to the next strip (or the end) are uniform: jump over them at once.
        const int limit = c.strip < s.strips.size() ? s.strips[c.strip].firstEntry : n;
        // Rounded up, so that a shorter last step still counts as a row: ten entries to the end at
        // a skip of 4 give three rows, at 0, 4 and 8.
        const int rows = (limit - c.entry + skip - 1) / skip;
        const int wanted = (y - c.y) / std::max(1, s.h);
        if (wanted < rows) {
            c.entry += wanted * skip;
            c.y += wanted * s.h;
            return c;
        }
        c.entry += rows * skip;
        c.y += rows * s.h;
    }
    return c;
}

// With at most 12 decimals even the largest float needs fewer than 64 characters, so the text is
// not cut off.
std::string Fixed(double v, int precision) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(precision, 0, 12), v);
    return buf;
}

// What stays the same during one PaintMatrix call, so that the row and strip painters need only
// their position. Coordinates are content pixels.
struct Painter {
    DC& dc;
    const MatrixPaintSource& s;
    MatrixViewKind kind;
    const KPalette& palette;
    Rect clip;
    int curRow;
    int curCol;
    bool numbers;
    // jFirst up to but not including jEnd are displayed columns. Times w they give the x, times
    // colSkip the index into colEntries.
    int jFirst;
    int jEnd;

    // The exact comparison works because alpha comes in as a literal: 1 for full colour, 0.55 to
    // keep numbers readable on top.
    ColorRef Colour(float v, float alpha) const {
        const float t = CellT(s, kind, v);
        return alpha == 1.0f ? palette.ColourAt(t) : ColourAtBlend(palette, t, alpha);
    }

    // Plain rows go through one line of pixels stretched over the row height: a call per row instead of
    // one per cell. The inset pixels of the current column are painted over by its lines afterwards.
    QImage line;
    // Returns true when the row is finished, which includes having no columns to paint, and false
    // when Row must go cell by cell: for numbers, for the current row with its inset, and for
    // range cells large enough to be divided.
    bool LineRow(int entry, int y) {
        if (numbers || entry == curRow || (kind == MatrixViewKind::Range && s.h >= 5 && s.w >= 4))
            return false;
        if (jEnd <= jFirst) return true;
        const int width = (jEnd - jFirst) * s.w;
        // The image is reused from row to row. That works because the loop below overwrites every
        // pixel of it.
        if (line.width() != width) line = QImage(width, 1, QImage::Format_RGB32);
        auto* px = reinterpret_cast<QRgb*>(line.scanLine(0));
        for (int j = jFirst; j < jEnd; ++j) {
            const KElement& e = CellValue(s, entry, j * s.colSkip);
            ColorRef col = palette.AbsentColour();
            // A cell is present only if its error is zero or more. A negative error or a NaN fails
            // the test and leaves the absent colour.
            if (e.error >= 0.0f) col = Colour(kind == MatrixViewKind::Errors ? e.error : e.value, 1.0f);
            std::fill_n(px + (j - jFirst) * s.w, s.w, qRgb(col.Red(), col.Green(), col.Blue()));
        }
        dc.DrawImage(Rect{jFirst * s.w, y, jEnd * s.w, y + s.h}, line);
        return true;
    }

    void Row(int entry, int y) {
        if (LineRow(entry, y)) return;
        const bool rowMarked = entry == curRow;
        for (int j = jFirst; j < jEnd; ++j) {
            const int x = j * s.w;
            const KElement& e = CellValue(s, entry, j * s.colSkip);
            Rect r{x, y, x + s.w, y + s.h};
            // Leaves one pixel free on each side for the lines of the current column, which
            // PaintMatrix draws last.
            if (j == curCol) {
                ++r.left;
                --r.right;
            }
            if (rowMarked) {
                ++r.top;
                --r.bottom;
            }
            // Written as a negation so that a NaN error counts as absent too.
            if (!(e.error >= 0.0f)) {
                dc.FillSolidRect(r, palette.AbsentColour());
                continue;
            }
            const float shown = kind == MatrixViewKind::Errors ? e.error : e.value;
            // The same size limit as in LineRow; the two must stay in step. Smaller range cells
            // show just the colour of their value.
            if (kind == MatrixViewKind::Range && s.h >= 5 && s.w >= 4) {
                RangeCell(e, x, y, j == curCol, rowMarked);
                continue;
            }
            if (!numbers) {
                dc.FillSolidRect(r, Colour(shown, 1.0f));
                continue;
            }
            // The opaque text call fills the whole cell with this background, so no separate fill
            // is needed.
            dc.SetBkColor(Colour(shown, 0.55f));
            dc.ExtTextOut(x + s.w - 1, y - 2, platform::qt::gdi::ETO_OPAQUE | platform::qt::gdi::ETO_CLIPPED,
                          &r, Fixed(shown, s.precision));
        }
    }

    void RangeCell(const KElement& e, int x, int y, bool colMarked, bool rowMarked) {
        const int xi = colMarked ? x + 1 : x;
        const int wi = colMarked ? s.w - 2 : s.w;
        const int h = s.h;
        if (!s.errorAsTriangle) {
            // Upper bound on top, value in the middle, lower bound below. For h = 10, d1 is 3 and
            // d2 is 4: the bands start at y + 1, y + 3 and y + 7, and the middle one covers the
            // last line of the top one.
            const int d1 = (h - 1) / 3;
            const int d2 = h - (2 * h - 2) / 3;
            dc.FillSolidRect(Rect::XYWH(x, y, s.w, 1), palette.AbsentColour());
            dc.FillSolidRect(Rect::XYWH(xi, y + 1, wi, d1), Colour(e.value + e.error, 1.0f));
            dc.FillSolidRect(Rect::XYWH(xi, y + d1, wi, d2), Colour(e.value, 1.0f));
            dc.FillSolidRect(Rect::XYWH(xi, y + d1 + d2, wi, d1), Colour(e.value - e.error, 1.0f));
            return;
        }
        const ColorRef lower = Colour(e.value - e.error, 1.0f);
        const ColorRef upper = Colour(e.value + e.error, 1.0f);
        const int right = colMarked ? x + s.w - 1 : x + s.w;
        for (int k = rowMarked ? 1 : 0; k < h; ++k) {
            // The lower bound's colour grows from the left as k goes down, which makes a diagonal.
            // With w = 20 and h = 10 the split lies 1 pixel in at the top, 11 at k = 5 and 19 at k
            // = 9.
            const int split = std::min(right, xi + k * s.w / h + 1);
            dc.FillSolidRect(Rect{xi, y + k, split, y + k + 1}, lower);
            if (split < right) dc.FillSolidRect(Rect{split, y + k, right, y + k + 1}, upper);
        }
    }

    void Strip(const CollapsedStrip& strip, int y0, int y1) {
        int top = y0, bottom = y1;
        if (y1 - y0 >= 3) {
            ++top;
            --bottom;
        }
        if (bottom - top > 18) {
            // A tall strip gets a band of 18 pixels in its middle. From y0 = 100 to y1 = 150 the
            // band runs from 116 to 134, and the rest is background.
            top = y0 + (y1 - y0 - 18) / 2;
            bottom = top + 18;
        }
        const ColorRef bg = palette.BackgroundColour();
        dc.FillSolidRect(Rect{0, y0, clip.right, top}, bg);
        dc.FillSolidRect(Rect{0, bottom, clip.right, y1}, bg);
        const int band = bottom - top;
        const float alpha = numbers ? 0.55f : 1.0f;
        for (int j = jFirst; j < jEnd; ++j) {
            const int x = j * s.w;
            const std::size_t c = static_cast<std::size_t>(j) * s.colSkip;
            // A column without a stored deviation gets -1 and is painted as absent, so short lists
            // are not read past their end.
            const float dev = c < strip.deviations.size() ? strip.deviations[c] : -1.0f;
            if (dev >= 0.0f && c < strip.means.size()) {
                const float mean = strip.means[c];
                // Five slices from half a deviation below the mean to half above. Their height is
                // rounded up so that they leave no gaps: a band of 18 has slices at 0, 3, 7, 10
                // and 14, each 4 high.
                for (int k = 0; k < 5; ++k)
                    dc.FillSolidRect(Rect::XYWH(x, top + k * band / 5, s.w - 1, (band + 3) / 5),
                                     Colour(mean + (k - 2) * dev * 0.25f, alpha));
                if (numbers) {
                    Rect r{x, top, x + s.w - 1, bottom};
                    // Clipped but not opaque, so that the slices stay visible behind the number.
                    dc.ExtTextOut(x + s.w - 1, top - 2, platform::qt::gdi::ETO_CLIPPED, &r,
                                  Fixed(mean, s.h > 8 ? 1 : 0));
                }
            } else {
                dc.FillSolidRect(Rect{x, top, x + s.w - 1, bottom}, palette.AbsentColour());
            }
            // One pixel of background separates neighbouring columns.
            dc.FillSolidRect(Rect{x + s.w - 1, top, x + s.w, bottom}, bg);
        }
    }
};

} // namespace

const KElement& CellValue(const MatrixPaintSource& s, int i, int j) {
    // Every cell then shows the first pair, so pairs must hold at least one element.
    if (s.discarded) return s.pairs[0];
    // i and j are positions in the displayed order and must be inside their lists; only the
    // resulting offset is checked. With strides 4 and 1, row entry 3 and column entry 2 give
    // offset 14.
    const std::int64_t at = s.rowStride * s.rowEntries[static_cast<std::size_t>(i)] +
                            s.colStride * s.colEntries[static_cast<std::size_t>(j)];
    // Static, because the function returns a reference that must stay valid after the call.
    static const KElement absent = KElement::Absent();
    if (at < 0 || static_cast<std::size_t>(at) >= s.pairCount) return absent;
    return s.pairs[at];
}

// Maps a value to its place on the palette, 0 at the low end and 1 at the high end. In a range
// from -2 to 2 the value 0.5 gives 0.625. Values outside the range are not clamped here, and an
// empty range gives 0 instead of dividing by zero.
float CellT(const MatrixPaintSource& s, MatrixViewKind kind, float v) {
    if (kind == MatrixViewKind::Errors) return s.errorMax != 0.0f ? v / s.errorMax : 0.0f;
    const float span = s.rangeMax - s.rangeMin;
    return span != 0.0f ? (v - s.rangeMin) / span : 0.0f;
}

// The y of a row's top. With h = 10, no skip and a strip of entries 5 to 14 that ends at y = 80,
// row 17 is at 80 + 2 * 10 = 100.
int RowPosition(const MatrixPaintSource& s, int row) {
    int y = 0, entry = 0;
    const int skip = std::max(1, s.rowSkip);
    for (const CollapsedStrip& strip : s.strips) {
        if (strip.firstEntry > row) break;
        y += (strip.firstEntry - entry + skip - 1) / skip * s.h;
        // Rows inside a collapsed strip have no place of their own, so they all get the top of the
        // strip.
        if (row < strip.firstEntry + strip.leafCount) return y;
        y = StripEnd(s, strip);
        entry = strip.firstEntry + strip.leafCount;
    }
    return y + (row - entry) / skip * s.h;
}

// The opposite direction of RowPosition. A strip comes back as a negative number, -1 for strip 0
// and -3 for strip 2, so that it cannot be mistaken for a row. Below the last row the result is at
// or beyond the row count, which callers must check.
int RowAtPosition(const MatrixPaintSource& s, int y) {
    if (y < 0) return 0;
    const RowCursor c = SeekRow(s, y);
    if (StripStartsHere(s, c) && c.entry < static_cast<int>(s.rowEntries.size()))
        return -static_cast<int>(c.strip) - 1;
    return c.entry;
}

int RowExtent(const MatrixPaintSource& s) {
    // The position just after the last row is the height of the whole content, strips included.
    return RowPosition(s, static_cast<int>(s.rowEntries.size()));
}

void PaintMatrix(DC& dc, const MatrixPaintSource& s, MatrixViewKind kind, platform::qt::Point origin,
                 const Rect& clip) {
    const KPalette* palette = kind == MatrixViewKind::Errors ? s.errorPalette : s.valuePalette;
    if (!s.pairs || !palette || s.pairCount == 0) return;
    if (clip.Width() <= 0 || clip.Height() <= 0) return;
    // From here on drawing uses content coordinates, the same ones that clip is given in.
    dc.SetWindowOrg(origin.x, origin.y);
    dc.SetBkMode(platform::qt::gdi::TRANSPARENT);

    const int nRows = static_cast<int>(s.rowEntries.size());
    const int nCols = static_cast<int>(s.colEntries.size());
    const int colSkip = std::max(1, s.colSkip);
    // Smaller cells have no room for digits and fall back to plain colours.
    const bool numbers = kind != MatrixViewKind::Range && s.showNumbers && s.w > 16 && s.h > 4;
    // A current row or column under 4 pixels is passed as -1, which matches no cell and so makes
    // no inset. The column range includes one that is partly cut off: with w = 20 and a clip from
    // 50 to 130 it is 2 to 7, the end not included.
    Painter p{dc,
              s,
              kind,
              *palette,
              clip,
              s.h >= 4 ? s.currentRow : -1,
              s.w >= 4 ? s.currentCol : -1,
              numbers,
              std::max(0, clip.left / std::max(1, s.w)),
              std::min(nCols / colSkip, clip.right / std::max(1, s.w) + 1),
              {}};
    platform::qt::LogFont font;
    if (numbers) {
        font.face = "arial";
        font.height = -(s.h < 9 ? 9 : 12);
        dc.SelectFont(font);
        dc.SetTextAlign(platform::qt::gdi::TA_RIGHT);
    }

    // The first row may begin above the clip top, since the cursor stands at the top of the row
    // that contains it.
    RowCursor c = SeekRow(s, clip.top);
    while (c.entry < nRows && c.y <= clip.bottom) {
        if (StripStartsHere(s, c)) {
            const CollapsedStrip& strip = s.strips[c.strip];
            const int end = StripEnd(s, strip);
            p.Strip(strip, c.y, end);
            c.y = end;
            c.entry = strip.firstEntry + strip.leafCount;
            ++c.strip;
            continue;
        }
        p.Row(c.entry, c.y);
        c.y += s.h;
        c.entry += std::max(1, s.rowSkip);
    }

    const ColorRef bg = palette->BackgroundColour();
    const int matrixRight = static_cast<int>(std::int64_t{s.w} * nCols / colSkip);
    if (matrixRight < clip.right)
        dc.FillSolidRect(Rect{matrixRight, clip.top, clip.right, std::min(clip.bottom, RowExtent(s))}, bg);
    // The walk has stopped at the end of the content, so all that is left below it is background.
    if (c.y < clip.bottom) dc.FillSolidRect(Rect{clip.left, c.y, clip.right, clip.bottom}, bg);

    const ColorRef line = palette->AbsentColour();
    // The lines come after the cells, which would otherwise paint over them. The limit of 4 pixels
    // is the one used for the inset above.
    if (s.currentRow >= 0 && s.currentRow < nRows && s.h >= 4) {
        const int y = RowPosition(s, s.currentRow);
        for (int ly : {y, y + s.h - 1})
            if (ly >= clip.top - s.h && ly <= clip.bottom + s.h)
                dc.FillSolidRect(Rect{clip.left, ly, clip.right, ly + 1}, line);
    }
    if (s.currentCol >= 0 && s.currentCol < nCols && s.w >= 4) {
        const int displayed = s.currentCol / colSkip;
        // The lines are skipped when the current column lies outside the columns just painted.
        if (displayed >= p.jFirst && displayed < p.jEnd)
            for (int lx : {s.w * displayed, s.w * (displayed + 1) - 1})
                dc.FillSolidRect(Rect{lx, clip.top, lx + 1, clip.bottom}, line);
    }
}

} // namespace views
