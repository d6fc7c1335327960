// Drawing of the value matrix and of the similarity triangle on a page.
//
// Colours: a value v maps to (v - min) / (max - min) on the palette, an error e to e / largest error; a
// similarity v to the blue ramp at (1 - max(t, v)) / (1 - t) with t the shaded view's minimum. A range of
// no width maps every cell to the palette's first colour, so no NaN index ever reaches a palette.
#include "views/print/matrix_print_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/dc_select_guard.h"
#include "session/default_colours.h"
#include "session/palette.h"
#include "views/print/print_stepping.h"

namespace views {

namespace gdi = platform::qt::gdi;
using platform::qt::DC;

// Paints the rows of the value matrix and of the lower similarity triangle into a device context.
// Each Draw builds a short-lived drawer on the stack: its constructor works out the cell size,
// decides whether numbers fit and changes the DC's text settings, Run then leads to DrawEntry for
// a single row and DrawBlock for a group of rows, and the destructor puts the settings back.
// Column positions are kept as doubles and rounded when a cell is drawn, while blocks carry their
// end in hundredths of an entry.
double NormalisedValue(double v, double minimum, double maximum) {
    const double range = maximum - minimum;
    // The negated test also catches a NaN range, and isfinite an infinite one. The result is not
    // clamped: with limits 1 and 5 a value of 3 gives 0.5, but 7 gives 1.5.
    if (!(range > 0) || !std::isfinite(range)) return 0.0;
    return (v - minimum) / range;
}

// Errors are measured from zero, so the largest error alone sets the scale: 0.2 against 0.8 gives
// 0.25. A largest error that is zero, negative, NaN or infinite gives 0.
double NormalisedError(double e, double largest) {
    if (!(largest > 0) || !std::isfinite(largest)) return 0.0;
    return e / largest;
}

namespace {

// Formats with a fixed number of decimals, held to 0..20; 2.5 with 2 decimals becomes "2.50". A
// number too long for the buffer is cut off after 63 characters.
std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 20), v);
    return text;
}

// ---- the value matrix

class MatrixDraw : public VerticalDraw {
public:
    MatrixDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& r, PrintSource& v)
        : VerticalDraw(dc_, clip_, scale_, dx, dy, r, v), values_(v.IsDataView()),
          palette_(v.Palette(values_)) {
        columns_ = static_cast<int>(v.Entries(false).size());
        // Width of a column in device units, 25 for 48 columns on 1200. It stays 0 without
        // columns, and both drawing methods return early on that, so nothing divides by it.
        c_ = columns_ > 0 ? static_cast<double>(device.Width()) / columns_ : 0.0;
        minimum_ = v.LayerMin();
        maximum_ = v.LayerMax();
        largest_ = v.LargestError();
        h_ = LabelFontHeight(p, scale);
        // Numbers need columns more than one and a half times as wide as a row is high: at a pitch
        // of 20 the column must be wider than 30. The colours are then faded so that the text
        // stays readable.
        numbers_ = v.ShowNumbers() && 1.5 * p < c_;
        f_ = numbers_ ? 0.55f : 1.0f;
        decimals_ = v.Decimals();
        cross_.emplace(dc, platform::qt::PenStyle::Solid, RoundToInt(0.05 * scale), ColorRef(0, 0, 0));
        font_.CreateArial(h_, 0.0f);
        font_.SelectInto(dc);
        oldAlign_ = dc.SetTextAlign(gdi::TA_RIGHT | gdi::TA_BASELINE);
        oldMode_ = dc.SetBkMode(gdi::TRANSPARENT);
        oldBk_ = dc.GetBkColor();
    }
    // Runs before the members are destroyed, so alignment, mode and background colour are restored
    // while the font object still exists.
    ~MatrixDraw() override {
        dc.SetTextAlign(oldAlign_);
        dc.SetBkMode(oldMode_);
        dc.SetBkColor(oldBk_);
    }

protected:
    double Quantity(const KElement& e) const {
        return values_ ? NormalisedValue(e.value, minimum_, maximum_) : NormalisedError(e.error, largest_);
    }
    ColorRef Faded(double q) const { return palette_.ColourAtFaded(static_cast<float>(q), f_); }

    void DrawEntry() override {
        if (!(c_ > 0)) return;
        const int y0 = y, y1 = RoundToInt(fy + p);
        int column = std::clamp(RoundToInt(clip.left / c_), 0, columns_);
        double fx = column * c_;
        int x = RoundToInt(fx);
        // Text too small to read on paper is dropped although numbers are on; such cells take the
        // plain fill below, in the unfaded colour.
        const bool text = numbers_ && h_ / scale > 120;
        for (; column < columns_ && x <= clip.right; ++column) {
            const KElement e = view.Cell(index, column);
            // The extra unit closes gaps left by rounding. With c_ = 25.4 and x = 25 the right
            // edge is 51, exactly where the next column starts; without it the edge would be 50.
            const platform::qt::Rect cell{x, y0, TruncToInt(c_ + x + 1), y1};
            // A negative error marks an absent value, and a NaN error fails this test too. Both
            // end in the crossed cell below.
            if (e.error >= 0) {
                const double q = Quantity(e);
                if (text) {
                    dc.SetBkColor(Faded(q));
                    // ETO_OPAQUE fills the whole cell with the background colour set just before,
                    // so no separate fill is needed. The text ends a fifth of the font height
                    // before the right edge.
                    dc.ExtTextOut(cell.right - h_ / 5, h_ / 2 + (cell.top + cell.bottom) / 2,
                                  gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &cell, Fixed(e.value, decimals_));
                } else if (y1 != y0) {
                    dc.FillSolidRect(Rect::XYWH(x, y0, TruncToInt(c_ + 1), y1 - y0),
                                     palette_.ColourAt(static_cast<float>(q)));
                }
            } else {
                dc.FillSolidRect(Rect::XYWH(x, y0, TruncToInt(c_ + 1), y1 - y0), palette_.AbsentColour());
                const int xr = RoundToInt(x + c_);
                dc.MoveTo(x + 1, y0 + 1);
                dc.LineTo(xr, y1);
                dc.MoveTo(x + 1, y1);
                dc.LineTo(xr, y0 + 1);
            }
            // Adding to the double and rounding afterwards keeps rounding errors from piling up: a
            // width of 25.4 gives 0, 25, 51, 76 rather than 0, 25, 50, 75.
            fx += c_;
            x = RoundToInt(fx);
        }
    }

    void DrawBlock(const PrintBlock& block) override {
        if (!(c_ > 0)) return;
        // The end is in hundredths of an entry and p100 in hundredths of a device unit, hence two
        // divisions: 250 * 2000 / 10000 = 50. The product is formed in 64 bits because it can
        // outgrow an int.
        const int ye = static_cast<int>(std::int64_t{block.end} * p100 / 100 / 100);
        int top = y + 1, bottom = ye - 1;
        if (700 * scale < bottom - top) {
            const int m = (y + ye) / 2;
            top = m - TruncToInt(400 * scale);
            bottom = m + TruncToInt(400 * scale);
        }
        const int height = bottom - top;
        // Only the columns the clip shows: those outside it would draw nothing.
        const int first = std::clamp(TruncToInt(clip.left / c_) - 1, 0, columns_);
        // A positive c_ implies at least one column, so the upper limit of the clamp never falls
        // below the lower one.
        const int last = std::clamp(TruncToInt(clip.right / c_) + 1, 0, columns_ - 1);
        for (int i = first; i <= last; ++i) {
            const int x = TruncToInt(c_ * i), w = TruncToInt(c_);
            // A column beyond the stored spreads counts as absent, as does a negative or NaN
            // spread. The means are read at the same index without a size test, so they must reach
            // as far as the valid spreads.
            const float spread = static_cast<std::size_t>(i) < block.spreads.size() ? block.spreads[i] : -1.0f;
            if (!(spread >= 0)) {
                dc.FillSolidRect(Rect::XYWH(x, top, w, height), palette_.AbsentColour());
                continue;
            }
            const float mean = block.means[static_cast<std::size_t>(i)];
            // Five stripes show the scatter from half a spread below the mean at the top to half a
            // spread above it at the bottom: mean 4 and spread 2 give 3, 3.5, 4, 4.5 and 5.
            for (int j = 0; j < 5; ++j) {
                // Neighbouring stripes compute their common edge with the same formula, so no gap
                // opens: a height of 12 is cut at 0, 2, 4, 7, 9 and 12.
                const int t = top + j * height / 5, b = top + (j + 1) * height / 5;
                dc.FillSolidRect(Rect{x, t, x + w, b},
                                 Faded(NormalisedValue(mean + (j - 2) * spread * 0.25, minimum_, maximum_)));
            }
            // Without ETO_OPAQUE and with a transparent background the stripes stay visible behind
            // the mean.
            if (numbers_) {
                const platform::qt::Rect cell{x, top, x + w, bottom};
                dc.ExtTextOut(TruncToInt(c_ * (i + 1) - 1), (top + bottom) / 2 - TruncToInt(0.35 * p),
                              gdi::ETO_CLIPPED, &cell, Fixed(mean, decimals_));
            }
        }
    }

private:
    // Must stay declared before palette_, whose initialiser reads it to choose the palette.
    bool values_;
    const session::KPalette& palette_;
    int columns_ = 0;
    double c_ = 0;
    float minimum_ = 0, maximum_ = 1, largest_ = 1;
    int h_ = 0;
    bool numbers_ = false;
    float f_ = 1.0f;
    int decimals_ = 2;
    std::optional<platform::qt::DcSelectGuard> cross_;
    ScopedFont font_;
    unsigned oldAlign_ = 0;
    int oldMode_ = gdi::OPAQUE;
    ColorRef oldBk_;
};

// ---- the similarity triangle

class SimilDraw : public VerticalDraw {
public:
    SimilDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& r, PrintSource& v,
              const Dendrogram& tree)
        : VerticalDraw(dc_, clip_, scale_, dx, dy, r, v), matrix_(tree.Matrix()) {
        const double height = device.Height();
        // The triangle's columns are the same entries as its rows, so a column is as wide as a row
        // is high, corrected for the device's aspect ratio.
        w_ = height > 0 ? device.Width() * p / height : 0.0;
        // The same width derived from p100, used to find the first column in the clip.
        cell_ = height > 0 ? device.Width() * (p100 / 100.0) / height : 0.0;
        h_ = LabelFontHeight(p, scale);
        numbers_ = v.ShowNumbers() && 1.5 * p < w_;
        decimals_ = p100 <= 8 ? 0 : 1;
        const double mc = tree.MinCorr();
        span_ = 1.0 - mc > 0 ? 1.0 - mc : 1.0;
        // Kept strictly below 1, since Colour divides by 1 - t_.
        t_ = std::clamp(v.MinimalSimilarity(), 0.0f, std::nextafter(1.0f, 0.0f));
        font_.CreateArial(h_, 0.0f);
        font_.SelectInto(dc);
        oldText_ = dc.SetTextColor(ColorRef(220, 220, 0));
        oldMode_ = dc.SetBkMode(gdi::TRANSPARENT);
        oldAlign_ = dc.SetTextAlign(gdi::TA_RIGHT | gdi::TA_BASELINE);
        oldBk_ = dc.GetBkColor();
    }
    ~SimilDraw() override {
        dc.SetTextColor(oldText_);
        dc.SetBkMode(oldMode_);
        dc.SetTextAlign(oldAlign_);
        dc.SetBkColor(oldBk_);
    }

protected:
    // 1 - d / (16000 (1 - m)) for two entries, 1 on the diagonal; an entry the matrix lacks reads as 0 %.
    double Similarity(int a, int b) const {
        if (a == b) return 1.0;
        // Matrix positions count from 1. The larger one goes first in the lookup because the cells
        // form a lower triangle.
        const int i = view.SimilarityIndex(a), j = view.SimilarityIndex(b);
        const int size = matrix_.Size();
        const double d = i <= 0 || j <= 0 || i > size || j > size || i == j
                             ? 16000.0
                             : matrix_.Cell(std::max(i, j), std::min(i, j));
        return 1.0 - d / (16000.0 * span_);
    }
    // A block's value for an entry: the mean similarity of its members to it.
    double BlockValue(const PrintBlock& block, int entry) const {
        // An empty block has no mean, and this return avoids dividing by zero. The sum visits the
        // members one by one, so a cell costs as many lookups as the block has rows.
        if (block.count <= 0) return 0.0;
        double sum = 0;
        for (int k = block.first; k < block.first + block.count; ++k)
            sum += Similarity(k, entry);
        return sum / block.count;
    }
    // Similarities below the threshold share the ramp's end: with t_ = 0.5, 1 maps to 0, 0.75 to
    // 0.5, and both 0.5 and 0.2 to 1.
    ColorRef Colour(double v) const {
        return session::BlueRampColour((1.0 - std::max<double>(t_, v)) / (1.0 - t_));
    }
    // Draws one unit further right and down, so adjoining cells overlap instead of leaving a seam.
    // With numbers on, the opaque text call does the filling.
    void Cell(const Rect& r, double v, bool centred) {
        const Rect cell{r.left, r.top, r.right + 1, r.bottom + 1};
        const ColorRef colour = Colour(v);
        if (numbers_) {
            dc.SetBkColor(colour);
            if (centred) {
                const unsigned old = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
                dc.ExtTextOut((cell.left + cell.right) / 2, h_ / 2 + (cell.top + cell.bottom) / 2,
                              gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &cell, Fixed(v * 100, decimals_));
                dc.SetTextAlign(old);
            } else {
                dc.ExtTextOut(cell.right - h_ / 5, h_ / 2 + (cell.top + cell.bottom) / 2,
                              gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &cell, Fixed(v * 100, decimals_));
            }
        } else if (!cell.IsEmpty()) {
            dc.FillSolidRect(cell, colour);
        }
    }
    const PrintBlock* BlockAt(int entry) const {
        for (const PrintBlock& b : blocks)
            if (b.first == entry) return &b;
        return nullptr;
    }

    void DrawEntry() override {
        if (!(cell_ > 0)) return;
        const int y1 = RoundToInt(fy + p);
        EntryPosition at = PositionToEntry(blocks, n, clip.left, cell_);
        int column = at.index;
        double fx = at.start;
        std::size_t block = at.block;
        // Stopping at the row's own index keeps to the lower triangle, diagonal included.
        while (column < n && column <= index) {
            const int x = RoundToInt(fx);
            if (x > clip.right) break;
            if (block < blocks.size() && blocks[block].first == column) {
                const PrintBlock& b = blocks[block];
                const double end = b.end * w_ / 100.0;
                Cell(Rect{x, y, RoundToInt(end), y1}, BlockValue(b, index), true);
                // Takes the position from the block's own end, 90 for an end of 750 and w_ = 12,
                // then jumps past its members. Advancing the block as well keeps the loop moving
                // even if a block has no members.
                fx = end;
                column = b.first + b.count;
                ++block;
                continue;
            }
            fx += w_;
            Cell(Rect{x, y, RoundToInt(fx), y1}, Similarity(index, column), false);
            ++column;
        }
    }

    void DrawBlock(const PrintBlock& rows) override {
        if (!(cell_ > 0)) return;
        const int ye = static_cast<int>(std::int64_t{rows.end} * p100 / 100 / 100);
        EntryPosition at = PositionToEntry(blocks, n, clip.left, cell_);
        int column = at.index;
        double fx = at.start;
        std::size_t block = at.block;
        while (column < n && column <= rows.first) {
            const int x = RoundToInt(fx);
            if (x > clip.right) break;
            if (block < blocks.size() && blocks[block].first == column) {
                const PrintBlock& b = blocks[block];
                const double end = b.end * w_ / 100.0;
                // Where two blocks meet, the colour is the mean similarity of the row block to the
                // first entry of the column block, not a mean over all pairs.
                Cell(Rect{x, y, RoundToInt(end), ye}, BlockValue(rows, b.first), true);
                fx = end;
                column = b.first + b.count;
                ++block;
                continue;
            }
            fx += w_;
            Cell(Rect{x, y, RoundToInt(fx), ye}, BlockValue(rows, column), true);
            ++column;
        }
    }

private:
    // Refers into the tree, which must outlive the drawer; Draw holds both for the length of one
    // call.
    const SimilarityMatrix& matrix_;
    double w_ = 0;
    double cell_ = 0;
    int h_ = 0;
    bool numbers_ = false;
    int decimals_ = 1;
    double span_ = 1;
    float t_ = 0;
    ScopedFont font_;
    ColorRef oldText_;
    int oldMode_ = gdi::OPAQUE;
    unsigned oldAlign_ = 0;
    ColorRef oldBk_;
};

} // namespace

MatrixPrintObj::MatrixPrintObj(PrintSource* view, int width, int height) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, width, height});
}

void MatrixPrintObj::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    MatrixDraw draw(dc, clip, scale, dx, dy, rect, *view_);
    draw.Run();
}

SimilPrintObject::SimilPrintObject(PrintSource* view, int size) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, size, size});
}

bool SimilPrintObject::Intersects(const Rect& page) const {
    if (!RectsIntersect(page, rect)) return false;
    const std::int64_t w = rect.Width(), h = rect.Height();
    // The page's lower-left corner must lie below the diagonal. In a square of 10000, a page with
    // left 4000 and bottom 5000 counts, one with left 6000 and bottom 5000 does not.
    // Cross-multiplying in 64 bits avoids division and overflow.
    return std::int64_t{page.bottom - rect.top} * w > std::int64_t{page.left - rect.left} * h;
}

void SimilPrintObject::DrawFrame(DC& dc, float scale) {
    const Rect r = ScaleRect(rect, scale);
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.left, r.bottom);
    dc.LineTo(r.right, r.bottom);
    dc.LineTo(r.left, r.top);
}

bool SimilPrintObject::Refresh() {
    const Dendrogram* tree = view_ ? view_->Tree(true) : nullptr;
    const bool ok = tree && tree->HasTree() && tree->HasCells();
    // Refresh can switch the object off but not on. Whoever enables it again has to set the flag
    // first and then call Refresh, which takes it back if the tree is unsuitable.
    if (!ok) enabled = false;
    return ok;
}

void SimilPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Dendrogram* tree = view_->Tree(true);
    if (!tree || !tree->HasTree() || !tree->Matrix().HasCells()) return;
    SimilDraw draw(dc, clip, scale, dx, dy, rect, *view_, *tree);
    draw.Run();
}

} // namespace views
