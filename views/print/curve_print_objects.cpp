// Profile curves and their legend on a page.
//
// A curve is stepped from a few entries before the page (three pitches, where the clip region cuts the
// line): the segment entering the page is drawn as it would be from the curve's start, but a page far down
// a long axis does not carry every earlier segment.
#include "views/print/curve_print_objects.h"

#include <cmath>
#include <sstream>

#include "foundation/axis_ticks.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/dc_select_guard.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "views/print/print_stepping.h"

namespace views {

namespace gdi = platform::qt::gdi;
using platform::qt::DC;
using session::CurveItem;

// Map divides by range, so both branches leave it above zero. A NaN or infinite bound fails the
// test and takes the second branch, where a non-finite minimum counts as 0.
ProfileScale::ProfileScale(double minimum, double maximum) {
    const double span = maximum - minimum;
    // A range without width (one value, or none) puts the values in the middle.
    if (span > 0 && std::isfinite(span)) {
        // For values from 0 to 10, low is -0.5 and range is 11, so on an extent of 1100 the value
        // 0 maps to 50 and 10 maps to 1050.
        low = minimum - 0.05 * span;
        range = 1.1 * span;
    } else {
        // A single value 3 gives low 2.5 and range 1, so Map(3, extent) is half the extent.
        low = (std::isfinite(minimum) ? minimum : 0.0) - 0.5;
        range = 1.0;
    }
}

namespace {

// The profile's number is reinterpreted as unsigned and taken as a packed colour value. The curve
// and its legend swatch both come through here, so they match.
ColorRef CurveColour(const CurveItem& profile) {
    return ColorRef::FromValue(static_cast<std::uint32_t>(profile.Colour()));
}

// The profile's values, none when its program has no result.
const RefTable* ValuesOf(const CurveItem& profile) {
    // GetValue throws when there is no result. Turning that into null lets Draw skip this one
    // curve and go on with the others. The pointer is borrowed from the profile.
    try {
        return &profile.GetValue();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The mean and spread of the present values of a block's entries; spread -1 without one.
std::pair<double, double> BlockSummary(const RefTable& values, std::span<const std::uint32_t> entries,
                                       const PrintBlock& block) {
    double sum = 0, squares = 0;
    int count = 0;
    for (int k = block.first; k < block.first + block.count && k < static_cast<int>(entries.size()); ++k) {
        const KElement e = values.At(entries[static_cast<std::size_t>(k)]);
        // A negative error marks an absent value. Written this way, the test also drops an error
        // that is NaN, which a plain "error < 0" would let through.
        if (!(e.error >= 0)) continue;
        sum += e.value;
        squares += double(e.value) * e.value;
        ++count;
    }
    if (count == 0) return {0.0, -1.0};
    const double mean = sum / count;
    // This is the spread over all the values counted, not a sample estimate: for 1 and 3, the mean
    // is 2 and the spread sqrt(10 / 2 - 4) = 1. Rounding can make the difference slightly negative
    // for equal values, and the max keeps that out of the root.
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

// What both curve kinds share: the pen, the markers and the previous point.
struct CurveMarks {
    // Selects the curve's pen and a white brush for as long as the object lives. The markers are
    // filled with that brush and so cover the line beneath them. r1 grows with the pitch, while r2
    // follows the print scale and is at least 1.
    CurveMarks(DC& dc_, const CurveItem& profile, float scale, double p)
        : dc(dc_), pen(dc_, platform::qt::Pen::Solid(CurveColour(profile), RoundToInt(10 * scale))) {
        oldBrush = dc.SelectBrush(platform::qt::Brush::Solid(ColorRef(255, 255, 255)));
        r1 = RoundToInt(0.15 * p);
        r2 = std::max(1, RoundToInt(8 * scale));
    }
    // Markers are otherwise drawn only when the next point or a gap arrives, so the last point of
    // a curve gets its markers here. The body runs before the members are destroyed, so the
    // curve's pen is still selected.
    ~CurveMarks() {
        if (hasPrevious) Markers();
        dc.SelectBrush(oldBrush);
    }
    void Markers() {
        for (int r : {r1, r2})
            dc.Ellipse(previous.x - r, previous.y - r, previous.x + r, previous.y + r);
    }
    // An absent value breaks the line: the point before it keeps its markers, as every other point has.
    void Break() {
        if (hasPrevious) Markers();
        hasPrevious = false;
    }
    // A line from the previous point, with its markers on top.
    void To(Point at) {
        if (hasPrevious) {
            // The line starts at the current position of the device context, not at previous.
            // Whoever calls To must therefore move back to the point after drawing anything else,
            // such as an error bar.
            dc.LineTo(at.x, at.y);
            Markers();
        }
        // hasPrevious is left alone here. The caller sets it once the point is complete, and
        // without that the next point would not be joined to this one.
        previous = at;
    }
    DC& dc;
    platform::qt::DcSelectGuard pen;
    platform::qt::Brush oldBrush;
    int r1 = 0, r2 = 1;
    // Only meaningful while hasPrevious is true.
    Point previous;
    bool hasPrevious = false;
    bool previousWasBlock = false;
};

class RowCurveDraw : public VerticalDraw {
public:
    // map and values are held by reference and must outlive the object. marks_ takes the pitch p,
    // which the base class has already set by then.
    RowCurveDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& r, PrintSource& v,
                 const CurveItem& profile, const RefTable& values, const ProfileScale& map)
        : VerticalDraw(dc_, clip_, scale_, dx, dy, r, v), values_(values), map_(map),
          marks_(dc_, profile, scale_, p) {
        E_ = device.Width();
        bars_ = v.ErrorBars();
    }

    // Walks the entries from a little above the clip to a little below it and keeps the centre as
    // a double, so that rounding does not add up from entry to entry. Entries and blocks each
    // become one point of the curve.
    void RunCurve() {
        if (!(p > 0)) return;
        const int margin = RoundToInt(3 * p);
        const int top = clip.top - margin, bottom = clip.bottom + margin;
        // The start is looked up one pitch above the widened clip. The lookup gives the entry, the
        // next block to expect and the start position together, and the three must stay in step
        // for the loop below.
        const EntryPosition at = PositionToEntry(blocks, n, top - p, p100 / 100.0);
        index = at.index;
        nextBlock = at.block;
        double centre = at.start + p / 2;
        y = index == 0 ? TruncToInt(p / 2) : RoundToInt(centre);
        while (index < n) {
            // The walk goes on until a centre lies below the widened clip, so the segment that
            // leaves the page is still drawn.
            if (y > bottom || y + p / 2 - bottom > bottom - (y - p / 2)) break;
            if (nextBlock < blocks.size() && blocks[nextBlock].first == index) {
                const PrintBlock& block = blocks[nextBlock];
                DrawBlock(block);
                // The centre is set anew from the block's end, because a block does not take count
                // pitches of height. block.end is in hundredths of a pitch: with end 1000 and p100
                // 2550 the next entry starts at 255, ten pitches of 25.5. The 64-bit product keeps
                // long axes from overflowing.
                centre = static_cast<double>(std::int64_t{block.end} * p100 / 100 / 100) + p / 2;
                // A block without entries still moves the index on, so the loop ends.
                index += std::max(1, block.count);
                ++nextBlock;
            } else {
                DrawEntry();
                centre += p;
                ++index;
            }
            y = RoundToInt(centre);
        }
    }

protected:
    // Draws a bar reaching g to either side of x, at the current y, with end caps about as tall as
    // the larger pitch-based marker. It leaves the current position on a cap, hence the MoveTo
    // after each call.
    void ErrorBar(int x, int g) {
        dc.MoveTo(x - g, y);
        dc.LineTo(x + g, y);
        for (int end : {x - g, x + g}) {
            dc.MoveTo(end, y - marks_.r1 + 1);
            dc.LineTo(end, y + marks_.r1);
        }
    }
    // An absent value ends the line, and the next present value starts a new one. An error of
    // exactly 0 is a present value without a bar.
    void DrawEntry() override {
        const KElement e = values_.At(Entry());
        if (!(e.error >= 0)) {
            marks_.Break();
            return;
        }
        const int x = map_.Map(e.value, E_);
        marks_.To({x, y});
        // The error is a distance, so only the range scales it and low plays no part: error 1.1
        // with range 11 on a width of 1000 reaches 100 to each side.
        if (e.error != 0 && bars_) ErrorBar(x, RoundToInt(e.error * E_ / map_.range));
        dc.MoveTo(x, y);
        marks_.hasPrevious = true;
        marks_.previousWasBlock = false;
    }
    // Stands for the whole block with one point at the mean of its present values, with the spread
    // as the error bar. A block with no present value breaks the line as an absent entry does.
    void DrawBlock(const PrintBlock& block) override {
        const auto [mean, spread] = BlockSummary(values_, entries, block);
        if (spread < 0) {
            marks_.Break();
            return;
        }
        const int x = map_.Map(mean, E_);
        const int saved = y;
        // y comes in as the centre of an ordinary entry, so y - p / 2 is the block's top. The
        // point goes count / 10 pitches below it: with p 100, count 10 and y 50, it lands at 100.
        y = TruncToInt(p * block.count / 10 + y - p / 2);
        marks_.To({x, y});
        if (bars_) ErrorBar(x, RoundToInt(spread * E_ / map_.range));
        dc.MoveTo(x, y);
        marks_.hasPrevious = true;
        marks_.previousWasBlock = true;
        // y was changed because ErrorBar reads it. Putting it back leaves the walk's position as
        // the caller had it.
        y = saved;
    }

private:
    const RefTable& values_;
    const ProfileScale& map_;
    CurveMarks marks_;
    int E_ = 0;
    bool bars_ = false;
};

class ColCurveDraw : public HorizontalDraw {
public:
    ColCurveDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& r, PrintSource& v,
                 const CurveItem& profile, const RefTable& values, const ProfileScale& map)
        : HorizontalDraw(dc_, clip_, scale_, dx, dy, r, v), values_(values), map_(map),
          marks_(dc_, profile, scale_, p) {
        E_ = device.Height();
        bars_ = v.ErrorBars();
    }

    // The same walk across the page, without blocks: each entry takes exactly one pitch, so the
    // start can be computed directly.
    void RunCurve() {
        if (!(p > 0)) return;
        const int margin = RoundToInt(3 * p);
        const int left = clip.left - margin, right = clip.right + margin;
        // Starts one entry before the widened clip. With clip.left 1000 and p 100, left is 700,
        // the index 6 and the centre 650. Clamping to n makes the loop empty when the clip lies
        // past the last entry.
        index = std::clamp(TruncToInt(left / p) - 1, 0, n);
        double centre = index * p + p / 2;
        x = index == 0 ? TruncToInt(p / 2) : RoundToInt(centre);
        while (index < n && x <= right) {
            DrawEntry();
            centre += p;
            x = RoundToInt(centre);
            ++index;
        }
    }

protected:
    void DrawEntry() override {
        const KElement e = values_.At(Entry());
        if (!(e.error >= 0)) {
            marks_.Break();
            return;
        }
        const int y = map_.Map(e.value, E_);
        marks_.To({x, y});
        const int r1 = marks_.r1;
        if (e.error != 0 && bars_) {
            const int g = RoundToInt(e.error * E_ / map_.range);
            dc.MoveTo(x, y - g);
            dc.LineTo(x, y + g);
            for (int end : {y - g, y + g}) {
                dc.MoveTo(x - r1 + 1, end);
                dc.LineTo(x + r1, end);
            }
        } else {
            // Without an error bar, a short upright tick of the marker's size marks the point
            // instead.
            dc.MoveTo(x, y - r1);
            dc.LineTo(x, y + r1);
        }
        dc.MoveTo(x, y);
        marks_.hasPrevious = true;
    }

private:
    const RefTable& values_;
    const ProfileScale& map_;
    CurveMarks marks_;
    int E_ = 0;
    bool bars_ = false;
};

} // namespace

CurvePrintObject::CurvePrintObject(PrintSource* view, int length) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, 5000, length});
}

// Only ever switches the object off. When profiles come back, it returns true but leaves enabled
// as it is.
bool CurvePrintObject::Refresh() {
    const bool any = view_ && !view_->Profiles(true).empty();
    if (!any) enabled = false;
    return any;
}

void CurvePrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    // One scale serves all the curves, so they can be compared with each other and with the axis
    // DrawPart draws from the same limits.
    const ProfileScale map(view_->ProfileMin(true), view_->ProfileMax(true));
    for (const CurveItem* profile : view_->Profiles(true)) {
        const RefTable* values = profile ? ValuesOf(*profile) : nullptr;
        if (!values) continue;
        // Built anew for each curve. Its destruction at the end of the pass draws the last markers
        // and gives back pen and brush before the next curve starts.
        RowCurveDraw draw(dc, clip, scale, dx, dy, rect, *view_, *profile, *values, map);
        draw.RunCurve();
    }
}

void CurvePrintObject::DrawPart(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Rect device = DeviceRect(scale, dx, dy);
    const int W = device.Width();
    if (W <= 0) return;
    const ProfileScale map(view_->ProfileMin(true), view_->ProfileMax(true));
    // Moves the origin to the object's left edge and to the top of its visible part, so on a later
    // page the axis sits at the top of that page's piece. Ticks and labels then go to negative y,
    // above the line.
    const Point old = OffsetWindowOrg(dc, -device.left, -std::max(clip.top, device.top));
    int l = RoundToInt(200 * scale);
    // The text height follows the width between two limits. At scale 1, a width of 5000 gives 200,
    // 12000 gives 300 and 20000 gives 400.
    if (W / 40 >= l) l = std::min(RoundToInt(400 * scale), W / 40);
    ScopedFont font;
    font.CreateArial(l, 90.0f);
    font.SelectInto(dc);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const ColorRef oldText = dc.SetTextColor(ColorRef(0, 0, 0));
    {
        platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(ColorRef(0, 0, 0), TruncToInt(10 * scale)));
        dc.MoveTo(0, 0);
        dc.LineTo(W, 0);
        const int t = TruncToInt(0.3 * l);
        AxisTicks ticks(map.low, map.low + map.range);
        double position = 0;
        int kind = 0;
        std::string label;
        while (ticks.NextTick(position, kind, label)) {
            const int x = RoundToInt(W * position);
            dc.MoveTo(x, 0);
            dc.LineTo(x, kind == 2 ? -2 * t : -t);
            // The text is turned by 90 degrees, so half its height to the left centres it on the
            // tick. With t 60, the long tick ends at -120 and the label starts at -132, just clear
            // of it.
            if (kind == 2) dc.TextOut(x - l / 2, -22 * t / 10, label);
        }
    }
    font.Deselect();
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldText);
    dc.SetWindowOrg(old.x, old.y);
}

ColCurvePrintObject::ColCurvePrintObject(PrintSource* view, int length) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, length, 5000});
}

bool ColCurvePrintObject::Refresh() {
    const bool any = view_ && !view_->Profiles(false).empty();
    if (!any) enabled = false;
    return any;
}

// Counterpart of the row curves, with the limits of the column profiles.
void ColCurvePrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const ProfileScale map(view_->ProfileMin(false), view_->ProfileMax(false));
    for (const CurveItem* profile : view_->Profiles(false)) {
        const RefTable* values = profile ? ValuesOf(*profile) : nullptr;
        if (!values) continue;
        ColCurveDraw draw(dc, clip, scale, dx, dy, rect, *view_, *profile, *values, map);
        draw.RunCurve();
    }
}

CurveHeaderPrintObject::CurveHeaderPrintObject(bool axis, PrintSource* view, int height)
    : PrintObjectImpl(view, axis) {
    SetRect(Rect{0, 0, 1000, height});
}

bool CurveHeaderPrintObject::Refresh() {
    const bool any = view_ && !view_->Profiles(axisFlag).empty();
    if (!any) enabled = false;
    return any;
}

void CurveHeaderPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    (void)clip;
    const Rect device = DeviceRect(scale, dx, dy);
    // An object too small for a single legend line draws nothing, and leaves before the device
    // context is changed.
    if (device.Height() < 500 * scale || device.Width() < 500 * scale) return;
    const Point old = OffsetWindowOrg(dc, -device.left, -device.top);
    const int x0 = TruncToInt(100 * scale), tx = TruncToInt(1000 * scale), o = TruncToInt(500 * scale);
    ScopedFont font;
    font.CreateArial(TruncToInt(350 * scale), 0.0f);
    font.SelectInto(dc);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const ColorRef oldText = dc.SetTextColor(ColorRef(0, 0, 0));
    int y = TruncToInt(100 * scale);
    for (const CurveItem* profile : view_->Profiles(axisFlag)) {
        if (!profile) continue;
        // Each profile takes a line of height o. At scale 1, the first swatch is 800 by 375 at
        // (100, 162), its text starts at (1000, 150), and the next line begins at y 600.
        dc.FillSolidRect(Rect::XYWH(x0, y + o / 8, TruncToInt(800 * scale), 3 * o / 4), CurveColour(*profile));
        std::ostringstream text;
        profile->GetProgram().PrintReport(text);
        dc.TextOut(tx, y + o / 10, FitTextToWidth(text.str(), device.Width(), dc));
        y += o;
    }
    font.Deselect();
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldText);
    dc.SetWindowOrg(old.x, old.y);
}

} // namespace views
