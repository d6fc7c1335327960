// The profile views. A paint walks only the places of the clip box (one more on each side) and reads each
// profile's result vector once; nothing is kept between paints.
#include "views/matrix/curves_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "foundation/axis_ticks.h"
#include "foundation/color_ref.h"
#include "foundation/string_stream.h"
#include "platform/qt/dc.h"
#include "platform/qt/dc_select_guard.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/palette.h"
#include "session/ui/drawing_utilities.h"
#include "views/matrix/array_view.h"
#include "views/matrix/dendr_frame.h"

using session::CurveItem;

namespace views {

using platform::qt::DC;
using platform::qt::Pen;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

// Draws session profiles along the rows or columns of a matrix, as curves or as numbers, and turns
// pointer positions back into entries and profiles. A paint event takes its input from the frame
// and draws into an off-screen image; the clip range becomes a list of slots, each profile is read
// once per slot, and one routine with a rows flag serves both axes. Hit tests rebuild the same
// value scale as the paint, so a click meets what is on screen. A pair counts as present when its
// error is at least 0, so a negative or NaN error means absent. The display switches are one
// static object that both views and their menus share.
ProfileSwitches& SharedProfileSwitches() {
    static ProfileSwitches switches;
    return switches;
}

// For min 0, max 10 and 110 pixels the range is 11, the offset -0.5 and the scale 10, so 0 lands
// on pixel 5 and 10 on pixel 105.
void CurvePositions::ComputeScale(float min, float max, int pixels) {
    float range = (max - min) * 1.1f;
    offset = min - (max - min) * 0.05f;
    // A zero or non-finite range would make the scale infinite, zero or NaN. With min and max both
    // 3, the range becomes 1 and the offset 2.5, which puts the value in the middle of the axis.
    if (range == 0.0f || !std::isfinite(range)) {
        range = 1.0f;
        offset -= 0.5f;
    }
    scale = static_cast<float>(pixels) / range;
}

// The clamp comes before the cast because converting a float outside the range of int is
// undefined. A NaN or infinite result gives pixel 0.
int CurvePositions::Position(float v) const {
    const float p = std::round((v - offset) * scale);
    return std::isfinite(p) ? static_cast<int>(std::clamp(p, -1e6f, 1e6f)) : 0;
}

int CurvePositions::Span(float e) const {
    const float p = std::round(e * scale);
    return std::isfinite(p) ? static_cast<int>(std::clamp(p, -1e6f, 1e6f)) : 0;
}

bool UseNumberMode(bool showNumbers, int cellSize, std::size_t profiles) {
    return showNumbers && cellSize > 4 && profiles < 10;
}

bool DrawMarkers(int cellSize, std::size_t profiles) {
    return cellSize > 3 && profiles <= 200;
}

namespace {

// The position where a strip ends, in content pixels; lastExtent counts hundredths of an entry.
// With h 10, lastExtent 450 and a skip of 2 the end is 10 * 450 / 2 / 100 = 22. The product is
// taken in 64 bits, since it can pass the int range on long matrices.
int StripEndOf(const MatrixPaintSource& s, const CollapsedStrip& strip) {
    return static_cast<int>(std::int64_t{s.h} * strip.lastExtent / std::max(1, s.rowSkip) / 100);
}

// The members of a collapsed strip as session entries.
std::span<const std::uint32_t> StripMembers(const MatrixPaintSource& s, const CollapsedStrip& strip) {
    // Start and count are both cut to the entries that exist, because subspan has undefined
    // behaviour beyond the end. A strip that starts past the end gives an empty span.
    const std::size_t first =
        std::min<std::size_t>(static_cast<std::size_t>(strip.firstEntry), s.rowEntries.size());
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(strip.leafCount), s.rowEntries.size() - first);
    return s.rowEntries.subspan(first, n);
}

} // namespace

// Walks down from one cell above the clip, giving each step either a strip or one entry that
// stands for rowSkip entries. Without strips, at h 10 and skip 1, the range [20, 40) gives slots
// at 10, 20, 30 and 40.
std::vector<CurveSlot> VisibleRowSlots(const MatrixPaintSource& s, int first, int last) {
    std::vector<CurveSlot> places;
    const int n = static_cast<int>(s.rowEntries.size());
    if (n == 0 || s.h <= 0) return places;
    const int skip = std::max(1, s.rowSkip);
    // Start one cell above the first visible one.
    int at = RowAtPosition(s, std::max(0, first - s.h));
    // A negative row names a strip: -1 is strip 0, -2 is strip 1. The walk then begins at that
    // strip's first entry, so the strip is taken whole.
    int entry = at < 0 ? s.strips[static_cast<std::size_t>(-at - 1)].firstEntry : at;
    if (entry >= n) return places;
    int y = RowPosition(s, entry);
    std::size_t strip = 0;
    // Moves to the first strip that does not end before the starting entry. The strips must be in
    // ascending order, as the walk below only steps forward through them.
    while (strip < s.strips.size() && s.strips[strip].firstEntry + s.strips[strip].leafCount <= entry)
        ++strip;
    bool pastEnd = false;
    while (entry < n) {
        // A strip that begins anywhere within the next step takes the slot. At entry 4 with skip
        // 3, a strip from entry 6 is drawn at once, since 6 < 7, and entries 4 and 5 get no slot
        // of their own.
        if (strip < s.strips.size() && s.strips[strip].firstEntry < entry + skip) {
            const CollapsedStrip& c = s.strips[strip];
            const int end = StripEndOf(s, c);
            // The end is an absolute position, so the height is what remains from y; rounding in
            // earlier slots does not carry past the strip.
            places.push_back({-1, static_cast<int>(strip), y, end - y});
            y = end;
            entry = c.firstEntry + c.leafCount;
            ++strip;
        } else {
            places.push_back({entry, -1, y, s.h});
            y += s.h;
            entry += skip;
        }
        // Stop after the first slot below the visible area.
        if (pastEnd) break;
        if (y >= last) pastEnd = true;
    }
    return places;
}

// Places are computed directly, as columns have no strips here. With 10 entries and a skip of 3
// there are 4 cells, for entries 0, 3, 6 and 9; the division rounds up so the last partial group
// keeps its cell.
std::vector<CurveSlot> VisibleColumnSlots(const MatrixPaintSource& s, int first, int last) {
    std::vector<CurveSlot> places;
    const int n = static_cast<int>(s.colEntries.size());
    const int w = std::max(1, s.w), skip = std::max(1, s.colSkip);
    const int cells = (n + skip - 1) / skip;
    // For a clip starting at 50 with w 10 this is cell 4, one before the first visible cell 5, so
    // the line enters from outside the clip.
    const int from = std::max(0, first / w - 1);
    // After the first column beyond the visible width plus the larger of the cell size and 20.
    const int to = std::min(cells, (last + std::max(w, 20)) / w + 1);
    for (int j = from; j < to; ++j)
        places.push_back({j * skip, -1, j * w, w});
    return places;
}

// The pairs (1, 3) and (3, 4) give the mean 2 and the error sqrt(9 + 16) / 2 = 2.5. Sums are kept
// in double, so long groups lose less precision than they would in float.
KElement GroupAverage(const CurveItem& profile, std::span<const std::uint32_t> entries) {
    const RefTable& values = profile.GetValue();
    double sum = 0, errors = 0, squares = 0;
    int n = 0;
    for (std::uint32_t e : entries) {
        const KElement m = values.At(e);
        // Written as a negated comparison so that a NaN error is dropped as well; `m.error < 0`
        // would let it through and spoil the sums.
        if (!(m.error >= 0.0f)) continue;
        sum += m.value;
        errors += double(m.error) * m.error;
        squares += double(m.value) * m.value;
        ++n;
    }
    if (n == 0) return KElement::Absent();
    double error = std::sqrt(errors) / n;
    // Without individual errors the size of the values stands in: 3 and 4 give sqrt(25) / 2 = 2.5.
    // The error stays 0 only when the values are 0 too.
    if (error == 0.0) error = std::sqrt(squares) / n;
    return KElement(static_cast<float>(sum / n), static_cast<float>(error));
}

std::string CurveTipText(const KElement& e) {
    std::ostringstream os;
    if (e.error == 0.0f)
        os << SignificantDigits(e.value, 2);
    else
        os << "(" << SignificantDigits(e.value, 2) << "," << SignificantDigits(e.error, 2) << ")";
    return os.str();
}

namespace {

ColorRef Window() {
    return platform::qt::GetSysColor(gdi::COLOR_WINDOW);
}
ColorRef WindowText() {
    return platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT);
}

std::string Number(float v, int precision) {
    std::ostringstream os;
    os << SignificantDigits(v, precision);
    return os.str();
}

// The pairs of one profile at the places: per slot the value, or the group average for a strip.
struct SlotValues {
    std::vector<KElement> pairs;
};

// The result holds one pair per slot in the order of the places, so callers use the same index for
// both. A slot's entry is a display index and goes through the entry list to reach the profile's
// own index.
SlotValues ReadSlots(const CurveItem& profile, const MatrixPaintSource& s,
                     const std::vector<CurveSlot>& places, bool rows) {
    SlotValues out;
    out.pairs.reserve(places.size());
    const RefTable& values = profile.GetValue();
    const auto& entries = rows ? s.rowEntries : s.colEntries;
    for (const CurveSlot& slot : places) {
        if (slot.entry < 0) {
            out.pairs.push_back(
                rows ? GroupAverage(profile, StripMembers(s, s.strips[static_cast<std::size_t>(slot.strip)]))
                     : KElement::Absent());
            continue;
        }
        out.pairs.push_back(values.At(entries[static_cast<std::size_t>(slot.entry)]));
    }
    return out;
}

// The drawing of one axis, told in (along, across) terms: along the entries, across the value axis.
// `rows` draws the row view (across = x); otherwise the column view (across = height - position).
struct CurvePainter {
    // The painter only borrows the DC, the input and the places, so all three must outlive it.
    DC& dc;
    const CurvePaintInput& in;
    const std::vector<CurveSlot>& places;
    bool rows;
    int valuePixels; // length of the value axis
    // Must be set with ComputeScale before the first curve is drawn; the default maps one unit to
    // one pixel.
    CurvePositions pos;
    // Cell size along the entries, which decides the pen width and whether markers are drawn.
    int cell;

    // Screen y grows downwards, so the column view subtracts: on an axis of 100 pixels, position
    // 30 is drawn at y 70.
    int Across(float v) const { return rows ? pos.Position(v) : valuePixels - pos.Position(v); }
    platform::qt::Point Pt(int along, int across) const {
        return rows ? platform::qt::Point{across, along} : platform::qt::Point{along, across};
    }
    // Marker segments are gathered and drawn in one call per profile.
    std::vector<platform::qt::Point> segments;
    // Length of each polyline in segments, whose points lie end to end. The lengths must add up to
    // the number of points at every flush.
    std::vector<int> counts;
    void Line(int a0, int c0, int a1, int c1) {
        segments.push_back(Pt(a0, c0));
        segments.push_back(Pt(a1, c1));
        counts.push_back(2);
    }
    // Both lists are emptied together, so the next batch starts with points and counts in step.
    void FlushSegments() {
        if (!segments.empty()) dc.PolyPolyline(segments, counts);
        segments.clear();
        counts.clear();
    }
    // A line across the value axis at `along` from c0 to c1 (for ticks and bars).
    void Curve(const CurveItem& profile, bool thick) {
        // Drawing takes two passes over the slots, first the connecting lines and then the
        // markers, because they may need pens of different width.
        const SlotValues v = ReadSlots(profile, *in.source, places, rows);
        const ColorRef colour = ColorRef::FromValue(static_cast<std::uint32_t>(profile.Colour()));
        // Each profile's pens are its own: the caller's pen is back once the profile is drawn.
        platform::qt::DcSelectGuard pen(dc, platform::qt::PenStyle::Solid, thick && cell > 4 ? 2 : 1, colour);
        const bool markers = DrawMarkers(cell, in.profiles.size());
        // The runs of present points, each a polyline; an absent value lifts the pen.
        std::size_t runStart = 0;
        // Closes the current run. For present, present, absent, present the first two points
        // become one polyline with count 2, and the lone last point is taken out again, as a line
        // needs two; only its marker can show it.
        auto endRun = [&] {
            const std::size_t n = segments.size() - runStart;
            if (n >= 2)
                counts.push_back(static_cast<int>(n));
            else
                segments.resize(runStart);
            runStart = segments.size();
        };
        for (std::size_t i = 0; i < places.size(); ++i) {
            const CurveSlot& slot = places[i];
            const KElement& e = v.pairs[i];
            // The column view skips collapsed strips: the pen lifts there.
            if (!(e.error >= 0.0f) || (!rows && slot.entry < 0)) {
                endRun();
                continue;
            }
            // The point sits in the middle of its slot, so a collapsed group is joined to its
            // neighbours at the centre of its strip.
            segments.push_back(Pt(slot.top + slot.height / 2, Across(e.value)));
        }
        endRun();
        // The lines have to go out before the pen changes below, or they would be drawn with the
        // marker pen.
        FlushSegments();
        if (!markers) return;
        dc.SelectPen(Pen::Solid(colour, 1));
        // The direction in which values grow on screen: right in the row view, up in the column
        // view. It lets the same offsets serve both, including the extra pixel at the high end of
        // each bar.
        const int sign = rows ? 1 : -1;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const CurveSlot& slot = places[i];
            const KElement& e = v.pairs[i];
            if (!(e.error >= 0.0f) || (!rows && slot.entry < 0)) continue;
            // With c 50 and a span of 4, the row view's bar runs from 46 to 55 and the column
            // view's from 54 up to 45.
            const int a = slot.top + slot.height / 2;
            const int c = Across(e.value);
            if (slot.entry < 0) {
                // A collapsed group: a longer tick and its error bar in every case.
                const int d = pos.Span(e.error) * sign;
                Line(a - 2, c, a + 3, c);
                Line(a, c - d, a, c + d + sign);
                Line(a - 2, c - d, a + 3, c - d);
                Line(a - 2, c + d, a + 3, c + d);
                continue;
            }
            // An error of exactly 0 has no bar to show and falls back to the short tick, as do all
            // single entries when error bars are off.
            if (in.switches.errorBars && e.error != 0.0f) {
                const int d = pos.Span(e.error) * sign;
                Line(a, c - d, a, c + d + sign);
                Line(a - 1, c - d, a + 3, c - d);
                Line(a - 1, c + d, a + 3, c + d);
            } else {
                Line(a, c - 2 * sign, a, c + 3 * sign);
            }
            Line(a - 1, c, a + 3, c);
        }
        FlushSegments();
    }
};

// Paints the background of every band first and the texts after it, profile by profile. Each text
// is clipped to its own cell, so a long number cannot run into the next band.
void FillNumbers(DC& dc, const CurvePaintInput& in, const std::vector<CurveSlot>& places, bool rows,
                 int extent, int first, int last) {
    const std::size_t n = in.profiles.size();
    const int cell = rows ? in.source->h : in.source->w;
    platform::qt::LogFont font;
    font.face = "arial";
    font.height = -(cell <= 8 ? 9 : 12);
    // The angle is in tenths of a degree, so 900 turns the text to read upwards and lets it fit a
    // narrow column.
    if (!rows) font.escapement = 900;
    dc.SelectFont(font);
    dc.SetTextColor(ColorRef(0, 0, 0));
    // The x passed with a text is its right end, which is why the row view hands over the right
    // edge of the band.
    dc.SetTextAlign(gdi::TA_RIGHT);
    const ColorRef absent = in.palette ? in.palette->AbsentColour() : ColorRef(128, 128, 128);
    // Neighbouring bands share an edge, so rounding leaves no gap: an extent of 100 for three
    // profiles splits into 0-33, 33-66 and 66-100. The column view mirrors this, with the first
    // profile at 67-100. It must not be called with n at 0.
    auto band = [&](std::size_t k) {
        // Profile k's band: from the left in the row view, counted from the bottom in the column view.
        const int a = static_cast<int>(std::int64_t{extent} * static_cast<std::int64_t>(k) /
                                       static_cast<std::int64_t>(n));
        const int b = static_cast<int>(std::int64_t{extent} * static_cast<std::int64_t>(k + 1) /
                                       static_cast<std::int64_t>(n));
        return rows ? std::pair{a, b} : std::pair{extent - b, extent - a};
    };
    // A single profile needs no colour to tell it apart and gets the plain background, which also
    // covers the case of no profiles.
    if (n < 2) {
        dc.FillSolidRect(rows ? Rect{0, first, extent, last} : Rect{first, 0, last, extent}, Window());
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const auto [a, b] = band(k);
            const ColorRef c =
                FadeColor(ColorRef::FromValue(static_cast<std::uint32_t>(in.profiles[k]->Colour())), 0.55);
            dc.FillSolidRect(rows ? Rect{a, first, b, last} : Rect{first, a, last, b}, c);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        const SlotValues v = ReadSlots(*in.profiles[k], *in.source, places, rows);
        const auto [a, b] = band(k);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const CurveSlot& slot = places[i];
            if (!rows && slot.entry < 0) continue;
            const KElement& e = v.pairs[i];
            Rect r = rows ? Rect{a, slot.top, b, slot.top + slot.height}
                          : Rect{slot.top, a, slot.top + slot.height, b};
            // An absent value fills its cell with the absent colour and writes no text, so it
            // cannot be mistaken for a 0.
            if (!(e.error >= 0.0f)) {
                dc.FillSolidRect(r, absent);
                continue;
            }
            const std::string text = Number(e.value, in.precision);
            if (rows) {
                // The text of a strip is centred by starting 6 pixels above its middle, while a
                // single row starts 2 pixels above its top.
                const int y = slot.entry < 0 ? slot.top + slot.height / 2 - 6 : slot.top - 2;
                dc.ExtTextOut(b - 1, y, gdi::ETO_CLIPPED, &r, text);
            } else {
                dc.ExtTextOut(slot.top - 2, a + 1, gdi::ETO_CLIPPED, &r, text);
            }
        }
    }
}

// The order gives the layering: background, grid, all curves, the current curve again, then the
// highlight axis on top. Number mode returns before all of these, so grid and axis do not appear
// with numbers.
void PaintCurves(DC& dc, const CurvePaintInput& in, bool rows, int extent, int first, int last) {
    const MatrixPaintSource& s = *in.source;
    const Rect visible = rows ? Rect{0, first, extent, last} : Rect{first, 0, last, extent};
    // Text must leave the pixels behind it alone, or each number would blot out the colour of its
    // band.
    dc.SetBkMode(gdi::TRANSPARENT);
    const std::vector<CurveSlot> places =
        rows ? VisibleRowSlots(s, first, last) : VisibleColumnSlots(s, first, last);
    const int cell = rows ? s.h : s.w;
    if (UseNumberMode(in.switches.numbers, cell, in.profiles.size())) {
        FillNumbers(dc, in, places, rows, extent, first, last);
        return;
    }
    dc.FillSolidRect(visible, Window());
    // The initialisers follow the order of the members, so a member added or moved in CurvePainter
    // needs the same change here. The empty scale is filled in on the next line.
    CurvePainter p{dc, in, places, rows, extent, {}, cell, {}, {}};
    p.pos.ComputeScale(in.min, in.max, extent);
    // The comparison also fails when a limit is NaN, so ticks are only computed for a usable
    // range.
    if (in.switches.grid && in.min <= in.max) {
        AxisTicks ticks(in.min, in.max);
        const ColorRef grid = FadeColor(WindowText(), 0.15);
        double t;
        int kind;
        std::string label;
        const double span = ticks.Maximum() - ticks.Minimum();
        while (ticks.NextTick(t, kind, label)) {
            if (kind != 2) continue;
            // A tick arrives as a fraction of the axis: on an axis from 0 to 10, 0.25 stands for
            // the value 2.5, which then takes the same mapping as the curves.
            const int c = p.Across(static_cast<float>(ticks.Minimum() + t * span));
            dc.FillSolidRect(rows ? Rect{c, first, c + 1, last} : Rect{first, c, last, c + 1}, grid);
        }
    }
    for (const CurveItem* profile : in.profiles)
        p.Curve(*profile, false);
    // The current profile is drawn a second time so that it lies thick above those drawn after it.
    // The search keeps out a current profile that is not among the ones shown here.
    if (in.current && std::find(in.profiles.begin(), in.profiles.end(), in.current) != in.profiles.end())
        p.Curve(*in.current, true);
    if (in.switches.highlightAxis && in.currentEntry >= 0) {
        for (const CurveSlot& slot : places) {
            // A slot stands for as many entries as the skip: with skip 4, the slot of entry 8 is
            // marked when the current entry is 8 to 11. Strips are passed over, so a current entry
            // inside one gets no axis.
            if (slot.entry < 0 || in.currentEntry < slot.entry ||
                in.currentEntry >= slot.entry + std::max(1, rows ? s.rowSkip : s.colSkip))
                continue;
            const int mid = slot.top + slot.height / 2;
            if (rows) {
                dc.FillSolidRect(Rect{0, mid, extent, mid + 1}, WindowText());
                // The axis needs 20 pixels beside the line and turns to the other side near the
                // end of the painted range: with last 300 and mid 285 it takes 265 to 285.
                const bool above = mid > last - 20;
                const Rect band = above ? Rect{0, mid - 20, extent, mid} : Rect{0, mid, extent, mid + 20};
                if (above)
                    DrawHorizontalAxisAbove(band, dc, in.min, in.max, WindowText(), 9);
                else
                    DrawHorizontalAxis(band, dc, in.min, in.max, WindowText(), 9);
            } else {
                dc.FillSolidRect(Rect{mid, 0, mid + 1, extent}, WindowText());
                // The same turn for the column view, where the axis normally stands to the right
                // of the line.
                const bool left = mid > last - 20;
                const Rect band = left ? Rect{mid - 20, 0, mid, extent} : Rect{mid, 0, mid + 20, extent};
                if (left)
                    DrawVerticalAxis(band, dc, in.min, in.max, WindowText(), 9);
                else
                    DrawVerticalAxisRight(band, dc, in.min, in.max, WindowText(), 9);
            }
            break;
        }
    }
}

} // namespace

// Reading a profile's values may throw, and an exception must not leave a Qt paint event. The clip
// is then filled with the window colour, so the buffer holds no undefined pixels.
void PaintRowCurves(DC& dc, const CurvePaintInput& in, int width, int clipTop, int clipBottom) {
    if (!in.source) return;
    try {
        PaintCurves(dc, in, true, width, clipTop, clipBottom);
    } catch (...) {
        dc.FillSolidRect(Rect{0, clipTop, width, clipBottom}, Window());
    }
}

void PaintColumnCurves(DC& dc, const CurvePaintInput& in, int height, int clipLeft, int clipRight) {
    if (!in.source) return;
    try {
        PaintCurves(dc, in, false, height, clipLeft, clipRight);
    } catch (...) {
        dc.FillSolidRect(Rect{clipLeft, 0, clipRight, height}, Window());
    }
}

// Distances of 14, 6 and 6 choose index 1: the limit starts at 15 and only a strictly smaller
// distance replaces it, so an equal one later in the list loses.
int NearestCurve(const CurvePaintInput& in, int entry, int v, int valuePixels, bool fromEnd) {
    if (!in.source || entry < 0) return -1;
    CurvePositions pos;
    pos.ComputeScale(in.min, in.max, valuePixels);
    const auto& entries = fromEnd ? in.source->colEntries : in.source->rowEntries;
    if (entry >= static_cast<int>(entries.size())) return -1;
    int best = -1, bestDistance = 15;
    for (std::size_t k = 0; k < in.profiles.size(); ++k) {
        // The try block is inside the loop so that a profile whose values cannot be read is passed
        // over while the others still compete.
        try {
            const KElement e = in.profiles[k]->GetValue().At(entries[static_cast<std::size_t>(entry)]);
            if (!(e.error >= 0.0f)) continue;
            const int p = fromEnd ? valuePixels - pos.Position(e.value) : pos.Position(e.value);
            const int d = std::abs(p - v);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(k);
            }
        } catch (...) {
        }
    }
    return best;
}

// ---- the row view ----

namespace {

// The tooltip of either view: the tool under the pointer with its rectangle, its text on request.
template <class View> bool ShowCurveTip(View& view, QEvent* event) {
    // Returning false hands every other event back to the widget's normal handling. For a hit, Qt
    // hides the tip once the pointer leaves the rectangle given with it.
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    QRect r;
    const int id = view.ToolHitTest(help->pos(), &r);
    if (id < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), view.ToolText(id), &view, r);
    return true;
}

} // namespace

namespace {

// The context menu's items: (id, text, switch); id 0 is a separator.
struct MenuItem {
    int id;
    const char* text;
    // The switch that the item displays as a check mark; null for commands and separators, which
    // is how the menu builder tells them apart.
    bool ProfileSwitches::*flag;
};
const MenuItem kRowMenu[] = {{440, "Show Error Bars", &ProfileSwitches::errorBars},
                             {33469, "Show Grid", &ProfileSwitches::grid},
                             {33468, "Show Highlight Ax", &ProfileSwitches::highlightAxis},
                             {33470, "Show as Numbers", &ProfileSwitches::numbers},
                             {0, nullptr, nullptr},
                             {10013, "Delete Profile", nullptr},
                             {10026, "Edit Profile", nullptr},
                             {0, nullptr, nullptr},
                             {10029, "Sort From Profile", nullptr},
                             {33522, "Query From Profile...", nullptr},
                             {10027, "Store Profile", nullptr},
                             {kSaveProfileValuesId, "Save Values...", nullptr}};

// Serves both views from one table, leaving out the highlight item for columns. Check marks come
// from the shared switches and the enabled state from the frame. The menu is a local object, so
// the frame has to be done with it when TrackProfileMenu returns.
void ShowCurveMenu(KDendrFrame& frame, QWidget* view, QPoint global, bool rows) {
    QMenu menu(view);
    for (const MenuItem& item : kRowMenu) {
        if (!rows && item.id == 33468) continue;
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(item.text);
        a->setData(item.id);
        a->setObjectName(QString::number(item.id));
        if (item.flag) {
            a->setCheckable(true);
            a->setChecked(SharedProfileSwitches().*item.flag);
        } else {
            a->setEnabled(frame.IsProfileCommandEnabled(item.id));
        }
    }
    frame.TrackProfileMenu(menu, global);
}

} // namespace

KRowCurvesView::KRowCurvesView(KDendrFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("HorCurvesView");
    // Qt no longer erases the background, so each paint has to cover its whole update rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held, which is all that
    // dragging needs.
    setMouseTracking(false);
}

CurvePaintInput KRowCurvesView::Input() const {
    CurvePaintInput in = frame_.CurveInput(true);
    return in;
}

namespace {

// The views draw into a bitmap of the update rectangle, copied to the screen in one transfer.
QImage PaintBuffer(const QWidget& view, const QRect& r) {
    // The image is sized in device pixels but drawn in logical ones: 200 by 100 at a ratio of 2
    // gives 400 by 200. Its pixels start undefined, so the caller must paint all of them.
    const qreal ratio = view.devicePixelRatioF();
    QImage buffer(r.size() * ratio, QImage::Format_RGB32);
    buffer.setDevicePixelRatio(ratio);
    return buffer;
}

} // namespace

void KRowCurvesView::paintEvent(QPaintEvent* event) {
    const QRect r = event->rect();
    QImage buffer = PaintBuffer(*this, r);
    {
        // The inner scope ends the DC's work on the image before the image is copied to the
        // screen.
        DC dc(&buffer);
        const int y0 = frame_.RowPos();
        // Moves the origin to content coordinates: with an update starting at 30 and a scroll
        // position of 500, content row 530 falls on the first row of the buffer. The end gets + 1
        // because QRect::bottom() is the last row inside.
        dc.SetWindowOrg(r.left(), r.top() + y0);
        PaintRowCurves(dc, Input(), width(), r.top() + y0, r.bottom() + 1 + y0);
    }
    QPainter painter(this);
    painter.drawImage(r.topLeft(), buffer);
    // Numbers asked for but not drawn: the view says why and how to get them.
    const CurvePaintInput in = Input();
    // Uses the same test as the painting, so the hint appears exactly when curves took the place
    // of the numbers. It is drawn on the widget after the image, which would otherwise cover it.
    if (in.switches.numbers && !in.profiles.empty() &&
        !UseNumberMode(true, in.source->h, in.profiles.size())) {
        const QString why = in.profiles.size() >= 10
                                ? QStringLiteral("Numbers show for fewer than 10 profiles.")
                                : QStringLiteral("Zoom in (Y) to read the numbers.");
        const QRect box = painter.fontMetrics().boundingRect(
            rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, why);
        painter.fillRect(box.adjusted(-2, -1, 2, 1), palette().color(QPalette::ToolTipBase));
        painter.setPen(palette().color(QPalette::ToolTipText));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, why);
    }
}

// Makes the clicked row current, selects a profile near the pointer and starts a possible drag.
// The input is fetched after the row change so that it reflects the new state.
void KRowCurvesView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    const int y = p.y() + frame_.RowPos();
    frame_.SetCurrentCell(KDendrFrame::MouseFlags(event->modifiers()), -1, y, false);
    const CurvePaintInput in = Input();
    const MatrixPaintSource& s = *in.source;
    const int row = RowAtPosition(s, y);
    // A strip gives a negative row and chooses no profile, and the extent test rules out the empty
    // area below the last row.
    if (row >= 0 && row < static_cast<int>(s.rowEntries.size()) && y < RowExtent(s)) {
        int chosen = -1;
        if (SharedProfileSwitches().numbers) {
            const int n = static_cast<int>(in.profiles.size());
            // The inverse of the bands in number mode: with a width of 300 and three profiles, x
            // 150 gives 150 * 3 / 300 = 1.
            const int k = width() > 0 ? p.x() * n / width() : n;
            chosen = k < n ? k : -1;
        } else {
            chosen = NearestCurve(in, row, p.x(), width(), false);
        }
        if (chosen >= 0)
            frame_.SelectProfile(const_cast<CurveItem*>(in.profiles[static_cast<std::size_t>(chosen)]), true);
    }
    // With the grab, moves and the release still arrive when the pointer has left the view, which
    // a drag to the other side depends on. The release handler must end it.
    grabMouse();
    dragging_ = true;
    setCursor(Qt::DragMoveCursor);
}

void KRowCurvesView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint global = event->globalPosition().toPoint();
    setCursor(frame_.IsPointInProfilePanes(global) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

// Dropping on a profile pane outside this view moves the row profiles to the other side of the
// matrix. A plain click ends inside the view and moves nothing. Grab, cursor and flag are reset
// first, so the move starts with no drag pending.
void KRowCurvesView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return;
    releaseMouse();
    unsetCursor();
    dragging_ = false;
    const QPoint global = event->globalPosition().toPoint();
    if (frame_.IsPointInProfilePanes(global) && !rect().contains(mapFromGlobal(global)))
        frame_.MoveRowProfiles(!frame_.ProfilesRight());
}

void KRowCurvesView::contextMenuEvent(QContextMenuEvent* event) {
    ShowCurveMenu(frame_, this, event->globalPos(), true);
}

// Only the selected profile has tips, and only when it belongs to the row axis. The result is the
// display index that ToolText expects.
int KRowCurvesView::ToolHitTest(QPoint p, QRect* rect) const {
    const CurveItem* current = frame_.GetSelectedProfile();
    const CurvePaintInput in = Input();
    if (!current || !in.source || !frame_.SelectedProfileOnRowAxis()) return -1;
    const MatrixPaintSource& s = *in.source;
    if (SharedProfileSwitches().numbers && s.rowSkip > 1) return -1;
    if (!this->rect().contains(p)) return -1;
    const int y = p.y() + frame_.RowPos();
    const int row = RowAtPosition(s, y);
    if (row < 0 || row >= static_cast<int>(s.rowEntries.size()) || y >= RowExtent(s)) return -1;
    try {
        CurvePositions pos;
        pos.ComputeScale(in.min, in.max, width());
        const KElement e = current->GetValue().At(s.rowEntries[static_cast<std::size_t>(row)]);
        // The rectangle is in view coordinates, so the scroll position comes off again: value
        // pixel 120, row top 340, scroll 300 and h 8 give x 110, y 40, width 20, height 8.
        if (rect) *rect = QRect(pos.Position(e.value) - 10, RowPosition(s, row) - frame_.RowPos(), 20, s.h);
    } catch (...) {
        return -1;
    }
    return row;
}

// Checks selection and index itself rather than relying on an earlier hit test. Unreadable values
// give an empty text, for which Qt shows no tip.
QString KRowCurvesView::ToolText(int entry) const {
    const CurveItem* current = frame_.GetSelectedProfile();
    const MatrixPaintSource& s = frame_.Source();
    if (!current || entry < 0 || entry >= static_cast<int>(s.rowEntries.size())) return {};
    try {
        return QString::fromStdString(
            CurveTipText(current->GetValue().At(s.rowEntries[static_cast<std::size_t>(entry)])));
    } catch (...) {
        return {};
    }
}

bool KRowCurvesView::event(QEvent* event) {
    return ShowCurveTip(*this, event) || QWidget::event(event);
}

// ---- the column view ----

KColCurvesView::KColCurvesView(KDendrFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("HorCurvesView");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CurvePaintInput KColCurvesView::Input() const {
    return frame_.CurveInput(false);
}

void KColCurvesView::paintEvent(QPaintEvent* event) {
    const QRect r = event->rect();
    QImage buffer = PaintBuffer(*this, r);
    {
        DC dc(&buffer);
        const int x0 = frame_.ColPos();
        // Only x follows the scroll position here, as the value axis fills the height of the view.
        dc.SetWindowOrg(r.left() + x0, r.top());
        PaintColumnCurves(dc, Input(), height(), r.left() + x0, r.right() + 1 + x0);
    }
    QPainter(this).drawImage(r.topLeft(), buffer);
}

bool KColCurvesView::SelectAt(QPoint p) {
    const CurvePaintInput in = Input();
    if (!in.source) return false;
    const int x = p.x() + frame_.ColPos();
    // Dividing before multiplying snaps to the entry that the cell shows: x 57 with w 10 and skip
    // 4 is cell 5, hence entry 20.
    const int col = x / std::max(1, in.source->w) * std::max(1, in.source->colSkip);
    const int chosen = NearestCurve(in, col, p.y(), height(), true);
    if (chosen < 0) return false;
    frame_.SelectProfile(const_cast<CurveItem*>(in.profiles[static_cast<std::size_t>(chosen)]),
                         frame_.ColumnViewShowsRows());
    return true;
}

void KColCurvesView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    // The -1 stands in the row's place, so a click here names only a column.
    frame_.SetCurrentCell(KDendrFrame::MouseFlags(event->modifiers()), p.x() + frame_.ColPos(), -1, false);
    SelectAt(p);
}

// Selecting first makes the menu's commands, and their enabled state, refer to the profile under
// the pointer. When none is near enough, the earlier selection stays.
void KColCurvesView::contextMenuEvent(QContextMenuEvent* event) {
    SelectAt(event->pos());
    ShowCurveMenu(frame_, this, event->globalPos(), false);
}

int KColCurvesView::ToolHitTest(QPoint p, QRect* rect) const {
    const CurveItem* current = frame_.GetSelectedProfile();
    const CurvePaintInput in = Input();
    // The column view can show profiles of either axis, so the selected one has a tip only when
    // its axis is the one on display.
    if (!current || !in.source || frame_.SelectedProfileOnRowAxis() != frame_.ColumnViewShowsRows())
        return -1;
    const MatrixPaintSource& s = *in.source;
    // With skipped columns there is no tip at all, which is why the column below is found without
    // multiplying by the skip.
    if (s.colSkip > 1 || !this->rect().contains(p)) return -1;
    const int col = (p.x() + frame_.ColPos()) / std::max(1, s.w);
    if (col < 0 || col >= static_cast<int>(s.colEntries.size())) return -1;
    try {
        CurvePositions pos;
        pos.ComputeScale(in.min, in.max, height());
        const KElement e = current->GetValue().At(s.colEntries[static_cast<std::size_t>(col)]);
        // Measured from the top, as screen y is: height 200 and position 60 put the 20-pixel box
        // at y 130, centred on the point at 140.
        if (rect) *rect = QRect(col * s.w - frame_.ColPos(), height() - pos.Position(e.value) - 10, s.w, 20);
    } catch (...) {
        return -1;
    }
    return col;
}

QString KColCurvesView::ToolText(int entry) const {
    const CurvePaintInput in = Input();
    if (!in.current || entry < 0 || entry >= static_cast<int>(in.source->colEntries.size())) return {};
    try {
        return QString::fromStdString(
            CurveTipText(in.current->GetValue().At(in.source->colEntries[static_cast<std::size_t>(entry)])));
    } catch (...) {
        return {};
    }
}

bool KColCurvesView::event(QEvent* event) {
    return ShowCurveTip(*this, event) || QWidget::event(event);
}

} // namespace views
