// The marks at a pattern point: the tolerance line with its caps, the diamond handle with a cross, and
// two triangles that point at the caps. Drawn row by row in 1-pixel runs, so the handles look the same
// on every device.
#include "views/plots/pattern_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/arg_string.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "views/plots/plot_scales.h"

using platform::qt::Brush;
using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Pen;
using platform::qt::Rect;
using platform::qt::Region;
using session::CurveItem;
namespace gdi = platform::qt::gdi;

namespace views {

namespace {

// In pixels, and compared with a strict less-than in both places that use it: 9 pixels away is a
// hit, 10 is not.
constexpr int kHitDistance = 10;

// The right and bottom edges passed to FillRect lie one past the last pixel, so a run of length 1
// at x covers just the column x.
void Run(DC& dc, int x, int y, int length, ColorRef c) {
    dc.FillRect(Rect{x, y, x + length, y + 1}, Brush::Solid(c));
}

void Column(DC& dc, int x, int y, int height, ColorRef c) {
    dc.FillRect(Rect{x, y, x + 1, y + height}, Brush::Solid(c));
}

// Works inwards from both tips, one row of each half per step. With r = 2 the rows y - 2 and y + 2
// are 1 pixel wide, y - 1 and y + 1 are 3 wide, and the last step paints the 5 pixels of row y
// twice in the same colour.
void Diamond(DC& dc, int x, int y, int r, ColorRef c) {
    for (int k = 0; k <= r; ++k) {
        Run(dc, x - k, y - r + k, 2 * k + 1, c);
        Run(dc, x - k, y + r - k, 2 * k + 1, c);
    }
}

// What DrawMarks needs beyond the position. r sets the half width of the diamond, the caps and the
// triangles, while s sizes just the cross inside the diamond. The Draw methods fill in one Marks
// before their loop and change the parts for the current entry as they go.
struct Marks {
    int r = 2;
    int s = 2;
    ColorRef colour;
    ColorRef triangles;
    // The current entry's outline before the diamond; none when not set.
    bool outline = false;
    ColorRef outlineColour;
    // The line-edit plot doubles the tolerance line for the current entry.
    bool doubleLine = false;
};

// The pattern's two errors as pixels up and down from the value's pixel.
struct Pixels {
    int y, up, down;
};

// The value of lower plays no part: both tolerances are measured from the value of upper, and
// lower gives just its error. A negative error counts as 0, which puts the cap on the value
// itself. The results for up and down are distances, not positions, so DrawMarks and ChooseHandle
// subtract or add them to y.
Pixels PatternPixels(const PlotSettings::ScaleTypeBase& scale, const KElement& upper, const KElement& lower) {
    return {ToPixelInt(scale.ToPixel(upper.value)),
            ToPixelInt(ErrorPixels(scale, upper.value, std::max(0.0f, upper.error), true)),
            ToPixelInt(ErrorPixels(scale, upper.value, std::max(0.0f, lower.error), false))};
}

// The order of painting matters, since later parts cover earlier ones: the tolerance line and
// caps, then the doubled line, the outline, the diamond over both, and last the cross in the
// window colour.
void DrawMarks(DC& dc, int x, const Pixels& p, const Marks& m) {
    const int y = p.y, r = m.r;
    const int q = y - p.up, w = y + p.down;
    dc.SelectPen(Pen::Solid(m.colour));
    dc.MoveTo(x, q);
    dc.LineTo(x, w);
    dc.MoveTo(x - r + 1, q);
    dc.LineTo(x + r, q);
    dc.MoveTo(x - r + 1, w);
    dc.LineTo(x + r, w);
    // Thickens the line by a column on either side and the caps by a row on their outer side. The
    // pen is set back to the curve's colour afterwards, because the callers go on drawing with it.
    if (m.doubleLine) {
        dc.SelectPen(Pen::Solid(m.outlineColour));
        for (int dx : {-1, 1}) {
            dc.MoveTo(x + dx, q);
            dc.LineTo(x + dx, w);
        }
        dc.MoveTo(x - r + 1, q - 1);
        dc.LineTo(x + r, q - 1);
        dc.MoveTo(x - r + 1, w + 1);
        dc.LineTo(x + r, w + 1);
        dc.SelectPen(Pen::Solid(m.colour));
    }
    if (m.outline)
        for (int k = 0; k <= r; ++k) {
            // The two halves of a diamond moved apart by one row each. The diamond painted next
            // covers all but one pixel at either end of these rows and the two tips, which leaves
            // a thin rim in the outline colour.
            Run(dc, x - k, y - r - 1 + k, 2 * k + 1, m.outlineColour);
            Run(dc, x - k, y + r + 1 - k, 2 * k + 1, m.outlineColour);
        }
    Diamond(dc, x, y, r, m.colour);
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW);
    // With s = 8 the run starts at x - 2 and is 5 pixels long, so it is centred on x; with s = 1
    // the cross shrinks to a single pixel.
    Run(dc, x - m.s / 4, y, m.s / 2 + 1, window);
    Column(dc, x, y - m.s / 4, m.s / 2 + 1, window);
    for (int k = 0; k < r; ++k) {
        // Each triangle has its tip two rows outside its cap and widens away from it. With r = 4
        // the upper one takes the rows q - 2 to q - 5 with widths of 1, 3, 5 and 7 pixels.
        Run(dc, x - k, q - 2 - k, 2 * k + 1, m.triangles);
        Run(dc, x - k, w + 2 + k, 2 * k + 1, m.triangles);
    }
    // Puts the pen position back on the value. The Draw loops count on this: their next LineTo
    // joins this point to the following one, and without it the curve would start from the end of
    // the lower cap.
    dc.MoveTo(x, y);
}

// Both pattern renderers need exactly two profiles.
bool HoldsPattern(const PlotSettings& settings) {
    return settings.profiles && settings.profiles->Size() == 2;
}

// Call this only after HoldsPattern has returned true, because both items are taken without a
// check. The order carries meaning: the first holds the values and upward errors, the second the
// downward errors.
std::pair<CurveItem*, CurveItem*> PatternItems(const PlotSettings& settings) {
    auto it = settings.profiles->Items().begin();
    CurveItem* first = &*it;
    CurveItem* second = &*++it;
    return {first, second};
}

void NoPatternText(DC& dc, const Rect& rect) {
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER);
    dc.TextOut((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, LoadResString(147));
    dc.SetTextAlign(oldAlign);
}

// Uses the same PatternPixels as the drawing, so the handles are hit where they were painted. Just
// y is judged here; the caller has already turned x into an entry.
PatternHandle Decide(const PlotSettings& settings, int y, std::uint32_t entry) {
    const auto [first, second] = PatternItems(settings);
    const Pixels p =
        PatternPixels(*settings.yScale, first->GetValue().At(entry), second->GetValue().At(entry));
    return ChooseHandle(y, p.y, p.up, p.down);
}

// The point and the upper handle both lead to the first profile, since it stores the value as well
// as the upward error.
CurveItem* HandleProfile(const PlotSettings& settings, PatternHandle h) {
    if (h == PatternHandle::None) return nullptr;
    const auto [first, second] = PatternItems(settings);
    return h == PatternHandle::Lower ? second : first;
}

} // namespace

// With the value at pixel 100, 30 pixels up and 20 down, a click at y = 64 gives G = 36, U = |69 -
// 70| = 1 and D = |59 - 120| = 61, so the upper handle is chosen. A click at y = 103 gives G = 3,
// U = 38 and D = 22, which is the point.
PatternHandle ChooseHandle(int y, int valuePixel, int upPixels, int downPixels) {
    const int G = std::abs(y - valuePixel);
    // The handles sit 5 pixels beyond their caps, so a click there counts as on them.
    const int U = std::abs((y + 5) - (valuePixel - upPixels));
    const int D = std::abs((y - 5) - (valuePixel + downPixels));
    // Within one pixel of the value the point wins whatever the caps are, so it can still be
    // grabbed when the tolerances are tiny.
    if ((G < U && G < D && G < kHitDistance) || G < 2) return PatternHandle::Point;
    if (U < D && U < kHitDistance) return PatternHandle::Upper;
    // No comparison with U is needed: if U were smaller than D and D below the limit, the line
    // above would have returned already.
    if (D < kHitDistance) return PatternHandle::Lower;
    return PatternHandle::None;
}

// ---------------------------------------------------------------- over entry slots

void LineEditPlot::Draw(DC& dc, Rect& rect) {
    // Named by its class, so CharPlot's own drawing runs here. It gets rect by reference, and the
    // clip region and the slots below use rect as this call leaves it.
    CharPlot::Draw(dc, rect);
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax)) return;
    const Region clip(rect);
    // Every way out from here on must take the clip region off again, as the early return and the
    // end of the method do.
    dc.SelectClipRgn(&clip);
    if (!HoldsPattern(settings_)) {
        NoPatternText(dc, rect);
        dc.SelectClipRgn(nullptr);
        return;
    }
    const auto [first, second] = PatternItems(settings_);
    const std::vector<std::uint32_t>& entries = XEntries();
    const SlotGeometry geo(static_cast<float>(rect.left), static_cast<float>(rect.right), entries.size(),
                           settings_.xOffset, settings_.xZoom);
    Marks marks;
    // A quarter of the slot width, kept between 2 and 8: slots of 20 pixels give 5, slots of 4
    // pixels give 2 and slots of 100 pixels give 8.
    marks.r = std::clamp(static_cast<int>(0.25f * geo.step), 2, 8);
    marks.s = marks.r;
    marks.colour = settings_.yLabel->CurveColour(*first, 0);
    const ColorRef highlightText = GetSysColor(gdi::COLOR_HIGHLIGHTTEXT);
    const ColorRef face = GetSysColor(gdi::COLOR_BTNFACE);
    const Brush oldBrush = dc.SelectBrush(Brush::Solid(marks.colour));
    const Pen oldPen = dc.SelectPen(Pen::Solid(marks.colour));
    const RefTable& upper = first->GetValue();
    const RefTable& lower = second->GetValue();
    bool previous = false;
    // The lower bound keeps a negative geo.first from becoming a huge index in the cast below.
    for (int p = std::max(0, geo.first); p < geo.end; ++p) {
        const std::uint32_t entry = entries[static_cast<std::size_t>(p)];
        const KElement u = upper.At(entry);
        if (!u.IsPresent()) {
            // A missing value breaks the curve: the next present point starts with MoveTo instead
            // of being joined across the gap.
            previous = false;
            continue;
        }
        const int x = ToPixelInt(geo.Edge(p) + geo.step / 2);
        const Pixels px = PatternPixels(*settings_.yScale, u, lower.At(entry));
        dc.SelectPen(Pen::Solid(marks.colour));
        if (previous)
            dc.LineTo(x, px.y);
        else
            dc.MoveTo(x, px.y);
        previous = true;
        // Slots narrower than 4 pixels show just the joined curve. Skipping DrawMarks is harmless
        // to the line, as MoveTo or LineTo has already left the pen position on the point.
        if (geo.step < 4) continue;
        const bool current = static_cast<std::int32_t>(entry) == settings_.currentEntry;
        // The current entry gets the rim and the doubled line together, both in the highlight text
        // colour, and its triangles take that colour too. Both flags are set anew for each point,
        // so they don't carry over to the next.
        marks.outline = marks.doubleLine = current;
        marks.outlineColour = highlightText;
        marks.triangles = current ? highlightText : face;
        DrawMarks(dc, x, px, marks);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    dc.SelectClipRgn(nullptr);
}

// Asks for the entry under a point with a rectangle of no size and takes the first one found. When
// an entry is found it is stored even if y then misses all handles, so a caller must look at the
// result and not at the entry alone.
PatternHandle LineEditPlot::HandleAt(int x, int y, std::int64_t* entry) {
    if (!HoldsPattern(settings_)) return PatternHandle::None;
    std::vector<std::uint32_t> at;
    EntriesInRect(Rect{x, y, x, y}, at);
    if (at.empty()) return PatternHandle::None;
    if (entry) *entry = at.front();
    return Decide(settings_, y, at.front());
}

CurveItem* LineEditPlot::ProfileAt(int x, int y) {
    return HandleProfile(settings_, HandleAt(x, y));
}

// ---------------------------------------------------------------- against times

void TimeEditPlot::Draw(DC& dc, Rect& rect) {
    // Unlike the line plot, nothing at all is drawn for an invalid range, not even the captions.
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax)) return;
    ChooseUnit();
    const int S = SymbolSize(dc, rect);
    // The width of the strip for each axis: five quarters of S, but at least 20. S = 24 gives 30,
    // S = 12 gives 20.
    const int F = std::max(20, 5 * S / 4);
    DrawCaptions(dc, rect, S, 3);
    if (!HoldsPattern(settings_)) {
        NoPatternText(dc, rect);
        return;
    }
    settings_.plotArea = rect;
    // Axes and frame are left out when they would take up too much room: with F = 20 the area must
    // be more than 60 pixels both wide and high.
    if (3 * F < rect.Width() && 3 * F < rect.Height()) {
        // Worked out in advance, this equals what rect becomes at the end of the block. For a rect
        // of 0, 0, 300, 200 and F = 20 both are 21, 1, 299, 179. A change to the steps below must
        // be made here as well, or the mapping and the clip region drift apart.
        settings_.plotArea = Rect{rect.left + F + 1, rect.top + 1, rect.right - 1, rect.bottom - (F + 1)};
        settings_.yScale->SetMapping(settings_.yMin, settings_.yMax, settings_.YPixelStart(),
                                     settings_.YPixelLength());
        settings_.yScale->DrawYAxis(dc, Rect{rect.left, rect.top, rect.left + F, rect.bottom - F}, S);
        // Moved between the two axes so that the x axis starts to the right of the y axis strip
        // and the corner stays free. The bottom is moved up after the x axis, which still needs
        // the full height.
        rect.left += F;
        settings_.xScale->SetMapping(settings_.xMin / timeUnit_, settings_.xMax / timeUnit_,
                                     settings_.XPixelStart(), settings_.XPixelLength());
        settings_.xScale->DrawXAxis(dc, Rect{rect.left, rect.bottom - F, rect.right, rect.bottom}, S);
        rect.bottom -= F;
        // With no brush, Rectangle draws just the frame and leaves the inside as it is.
        const Brush oldBrush = dc.SelectBrush(Brush::Null());
        const Pen oldPen = dc.SelectPen(Pen::Solid(GetSysColor(gdi::COLOR_WINDOWTEXT)));
        dc.Rectangle(rect);
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
        rect = rect.Inflate(-1, -1);
    }
    // The grids come before the curve so that the marks lie on top of them.
    if (settings_.yGrid) settings_.yScale->DrawYGrid(dc, rect);
    if (settings_.xGrid) settings_.xScale->DrawXGrid(dc, rect);
    const Region clip(rect);
    dc.SelectClipRgn(&clip);
    // Marks grow as the zoom values get smaller, and the tighter direction decides. A height of
    // 450 at yZoom 1, with the width giving more, makes r = 4 and s = 2; at yZoom 0.5 it makes r =
    // 9 and s = 4.
    const float m = std::min(static_cast<float>(rect.Height()) / settings_.yZoom,
                             static_cast<float>(rect.Width()) / settings_.xZoom);
    Marks marks;
    const int L = std::clamp(static_cast<int>(0.005f * m), 1, 8);
    marks.r = std::clamp(static_cast<int>(0.01f * m), 2, 16);
    marks.s = L;
    const auto [first, second] = PatternItems(settings_);
    marks.colour = settings_.yLabel->CurveColour(*first, -1);
    // The rim shares the triangles' colour here, and doubleLine keeps its default, so the rim
    // alone sets the current entry apart.
    marks.triangles = marks.outlineColour = GetSysColor(gdi::COLOR_BTNFACE);
    const Brush oldBrush = dc.SelectBrush(Brush::Solid(marks.colour));
    const Pen oldPen = dc.SelectPen(Pen::Solid(marks.colour));
    const RefTable& upper = first->GetValue();
    const RefTable& lower = second->GetValue();
    bool previous = false;
    // Goes by time and not by entry number, so the curve runs along the time axis without turning
    // back.
    for (std::uint32_t entry : timeOrder_) {
        const KElement u = upper.At(entry);
        if (!u.IsPresent()) {
            previous = false;
            continue;
        }
        const int x = ToPixelInt(EntryPixel(entry));
        const Pixels px = PatternPixels(*settings_.yScale, u, lower.At(entry));
        dc.SelectPen(Pen::Solid(marks.colour));
        if (previous)
            dc.LineTo(x, px.y);
        else
            dc.MoveTo(x, px.y);
        previous = true;
        marks.outline = static_cast<std::int32_t>(entry) == settings_.currentEntry;
        DrawMarks(dc, x, px, marks);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    dc.SelectClipRgn(nullptr);
}

// The entry comes from x alone, through NearestEntry, where a negative result means there is none;
// y then picks the handle. As in the line plot, the entry is stored even when the result is None.
PatternHandle TimeEditPlot::HandleAt(int x, int y, std::int64_t* entry) {
    if (!HoldsPattern(settings_)) return PatternHandle::None;
    const std::int64_t e = NearestEntry(x);
    if (e < 0) return PatternHandle::None;
    if (entry) *entry = e;
    return Decide(settings_, y, static_cast<std::uint32_t>(e));
}

CurveItem* TimeEditPlot::ProfileAt(int x, int y) {
    return HandleProfile(settings_, HandleAt(x, y));
}

// Results are added to the end of entries, and what the caller already had there stays untouched.
// The vertical extent of rect is not looked at.
void TimeEditPlot::EntriesInRect(const Rect& rect, std::vector<std::uint32_t>& entries) {
    if (!settings_.profiles) return;
    if (rect.IsEmpty()) {
        std::int64_t best = -1;
        // Starting at the limit makes it a cut-off and a running minimum in one. At equal distance
        // the entry found first is kept.
        int bestDistance = kHitDistance;
        for (CurveItem& c : settings_.profiles->Items()) {
            const RefTable& values = c.GetValue();
            for (std::uint32_t e : timeOrder_) {
                if (!values.At(e).IsPresent()) continue;
                const int d = std::abs(ToPixelInt(EntryPixel(e)) - rect.left);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = e;
                }
            }
        }
        if (best >= 0) entries.push_back(static_cast<std::uint32_t>(best));
        return;
    }
    // Marks where the new entries begin. With 7 already in the list and 3, 5, 3 found, the sort
    // and the removal of duplicates work on the tail and give 7, 3, 5.
    const std::size_t start = entries.size();
    for (CurveItem& c : settings_.profiles->Items()) {
        // An entry is taken only when one of the other profiles has a value there. The point query
        // above does not make this exception.
        if (&c == settings_.currentProfile) continue;
        const RefTable& values = c.GetValue();
        for (std::uint32_t e : timeOrder_) {
            if (!values.At(e).IsPresent()) continue;
            const int x = ToPixelInt(EntryPixel(e));
            if (x >= rect.left && x <= rect.right) entries.push_back(e);
        }
    }
    // An entry is found once for each profile with a value in the range, and unique drops just
    // neighbouring duplicates, so the tail has to be sorted first.
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(start), entries.end());
    entries.erase(std::unique(entries.begin() + static_cast<std::ptrdiff_t>(start), entries.end()),
                  entries.end());
}

// ---------------------------------------------------------------- the editor's plot state

PatternPlot::PatternPlot(session::KSubsetAccess subset, session::Session& session, bool rows)
    : settings_(rows, &pattern_), line_(settings_, subset, session), time_(settings_, subset, session),
      renderer_(&line_) {
    // The x axis runs over the entries of the opposite table, while the y axis is labelled from
    // the table the pattern belongs to.
    const session::KTableInfo* other = session.GetTableInfoConst(!rows);
    const session::KTableInfo* own = session.GetTableInfoConst(rows);
    // The order must follow the Label enum, whose numbers serve as the index into both arrays.
    xLabels_ = {std::make_unique<KeyLabel>(other), std::make_unique<GroupLabel>(other),
                std::make_unique<TimeLabel>(other)};
    yLabels_ = {std::make_unique<KeyLabel>(own), std::make_unique<GroupLabel>(own),
                std::make_unique<TimeLabel>(own)};
    // Settings keep plain pointers to labels and scales owned by this object, which is one reason
    // it must not be copied.
    settings_.xLabel = xLabels_[kKey].get();
    settings_.yLabel = yLabels_[kKey].get();
    settings_.xScale = &xLinear_;
    settings_.yScale = &yLinear_;
    // The range takes in the whole band, so that every handle can be reached.
    settings_.errorBars = true;
}

// Any index other than 1 chooses the line plot. A view that reads through RendererSlot sees the
// change at once, because the slot is the address of renderer_ itself.
void PatternPlot::SetRenderer(int index) {
    renderer_ = index == 1 ? static_cast<PlotTypeBase*>(&time_) : &line_;
    // The new renderer builds its caches (the time order) at the next range.
    for (session::CurveItem& c : pattern_.Items())
        c.Invalidate();
}

// An index out of range is pulled to the nearest label instead of being refused: 7 selects the
// time label.
void PatternPlot::SetXLabel(int index) {
    xLabelIndex_ = std::clamp(index, 0, 2);
    settings_.xLabel = xLabels_[static_cast<std::size_t>(xLabelIndex_)].get();
}

// No check is made here that a logarithmic scale can show the data; UpdateRange does that and may
// switch back to linear.
void PatternPlot::SetScales(int x, int y) {
    settings_.xScale = x == 1 ? static_cast<PlotSettings::ScaleTypeBase*>(&xLog_) : &xLinear_;
    settings_.yScale = y == 1 ? static_cast<PlotSettings::ScaleTypeBase*>(&yLog_) : &yLinear_;
}

// Both renderers get the subset, not just the active one, so a later SetRenderer needs no new
// subset.
void PatternPlot::SetSubset(session::KSubsetAccess subset) {
    line_.SetSubset(subset);
    time_.SetSubset(std::move(subset));
    for (session::CurveItem& c : pattern_.Items())
        c.Invalidate();
}

// Call this after a change of renderer, scales or subset. A fallback replaces the chosen scale for
// good: XScaleIndex or YScaleIndex gives 0 from then on, and the logarithmic scale has to be
// chosen again through SetScales.
void PatternPlot::UpdateRange() {
    renderer_->AutoRange(settings_.xMin, settings_.xMax, settings_.yMin, settings_.yMax);
    bool fellBack = false;
    if (!settings_.xScale->IsValidRange(settings_.xMin, settings_.xMax)) {
        settings_.xScale = &xLinear_;
        fellBack = true;
    }
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax)) {
        settings_.yScale = &yLinear_;
        fellBack = true;
    }
    if (fellBack) {
        // The padding depends on the scale: measure again with the linear one.
        for (session::CurveItem& c : pattern_.Items())
            c.Invalidate();
        renderer_->AutoRange(settings_.xMin, settings_.xMax, settings_.yMin, settings_.yMax);
    }
}

} // namespace views
