// Scatter and MA drawing: captions, axes, the frame with the x-axis profile's colour band, then the points,
// as filled squares when dense and as circles with error bars otherwise. Hit tests use the mapping of the
// last draw and a Manhattan distance below 10 pixels.
#include "views/plots/scatter_plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "foundation/arg_string.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/font_map.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/ui/drawing_utilities.h"
#include "views/matrix/view_stack.h"
#include "views/plots/plot_scales.h"
#include "views/plots/value_axes.h"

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

// Marks selected entries. The current entry gets the system highlight colour instead, so the two
// can be told apart.
constexpr ColorRef kSelected{92, 92, 255};
// Compared with "less than" against the sum of both distances: a point 6 across and 3 down (9) is
// hit, one 6 across and 4 down (10) is not.
constexpr int kHitDistance = 10;

// The program's source text without its command end, used as the caption when the user has set
// none.
std::string ProgramText(const CurveItem& c) {
    std::ostringstream os;
    c.GetProgram().Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

// Measures with the font selected in the DC at the time of the call, so select the font first.
// Passing the painter's device makes the metrics fit that device.
QFontMetrics Metrics(DC& dc) {
    return QFontMetrics(platform::qt::ToQFont(dc.CurrentFont(), dc.Painter().device()));
}

// Only the top left corner counts: callers use this for an empty rectangle, which stands for a
// click at that corner.
bool Near(const Rect& rect, int x, int y) {
    return std::abs(x - rect.left) + std::abs(y - rect.top) < kHitDistance;
}

} // namespace

// The order gives the sign: x-axis profile minus the other one, as in PointOf.
KElement MaDifference(const KElement& x, const KElement& y) {
    return x.Subtract(y);
}

// A missing sum is passed on unchanged, so callers can test the result with IsPresent. Halving
// scales the error by the same factor as the value: a sum of 10 with error 2 becomes 5 with error
// 1.
KElement MaAverage(const KElement& x, const KElement& y) {
    const KElement sum = x.Add(y);
    if (!sum.IsPresent()) return sum;
    return KElement(sum.value / 2, sum.error / 2);
}

// Keeps an x axis that is already set, else takes the current profile, else the first of at least
// two. The choice is stored in the settings, where PointOf and the drawing code read it. A single
// profile that is not current gives null, because nothing would be left to plot against it.
CurveItem* ScatterPlot::ChooseXAxisProfile() {
    if (settings_.xAxisProfile) return settings_.xAxisProfile;
    if (settings_.currentProfile) {
        settings_.xAxisProfile = settings_.currentProfile;
    } else if (settings_.profiles && settings_.profiles->Size() >= 2) {
        settings_.xAxisProfile = &settings_.profiles->Items().front();
    }
    return settings_.xAxisProfile;
}

// The profiles in list order without the x axis; with no x axis set, that is all of them. The
// pointers lead into the settings' own list and hold only while its items stay in place.
std::vector<CurveItem*> ScatterPlot::PlottedProfiles() const {
    std::vector<CurveItem*> out;
    if (!settings_.profiles) return out;
    for (CurveItem& c : settings_.profiles->Items())
        if (&c != settings_.xAxisProfile) out.push_back(&c);
    return out;
}

// Maps one entry to pixels with the current scales, or gives nothing if either profile lacks a
// value there. Drawing and hit tests both go through here, so what can be hit is what was drawn.
// For MA, values 8 and 2 give the point (5, 6): the average across, the difference upwards.
std::optional<ScatterPlot::Point> ScatterPlot::PointOf(const CurveItem& profile, std::uint32_t entry) const {
    if (!settings_.xAxisProfile) return std::nullopt;
    const KElement x = settings_.xAxisProfile->GetValue().At(entry);
    const KElement y = profile.GetValue().At(entry);
    if (!x.IsPresent() || !y.IsPresent()) return std::nullopt;
    float px = x.value, py = y.value;
    if (ma_) {
        px = (x.value + y.value) / 2;
        py = x.value - y.value;
    }
    return Point{ToPixelInt(settings_.xScale->ToPixel(px)), ToPixelInt(settings_.yScale->ToPixel(py)), entry};
}

// ---------------------------------------------------------------- ranges

void ScatterPlot::GetRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    // May set the x axis as a side effect, which Draw relies on, since Draw itself only reads the
    // setting. The y range comes from all other profiles and the x range from the x axis alone.
    // Without an x axis all four limits become 0.
    CurveItem* xAxis = ChooseXAxisProfile();
    if (!xAxis) {
        xMin = xMax = yMin = yMax = 0;
        return;
    }
    const std::vector<std::uint32_t>& entries = XEntries();
    for (CurveItem* c : PlottedProfiles()) {
        c->GetRange(yMin, yMax, entries, settings_.errorBars);
        c->MarkUpToDate();
    }
    xAxis->GetRange(xMin, xMax, entries, settings_.errorBars);
    xAxis->MarkUpToDate();
}

void MaPlot::GetRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    CurveItem* xAxis = ChooseXAxisProfile();
    // With exactly two profiles the y axis can only be the other one, so it is filled in. With
    // more, it stays unset until it is chosen, and Draw shows a message.
    if (xAxis && !settings_.yAxisProfile && settings_.profiles->Size() == 2) {
        CurveItem& first = settings_.profiles->Items().front();
        settings_.yAxisProfile = xAxis == &first ? &settings_.profiles->Items().back() : &first;
    }
    CurveItem* yAxis = settings_.yAxisProfile;
    if (!xAxis || !yAxis) {
        xMin = xMax = yMin = yMax = 0;
        return;
    }
    const RefTable& X = xAxis->GetValue();
    const RefTable& Y = yAxis->GetValue();
    // The limits are only widened, so the caller must pass in suitable starting values. Values 8
    // and 2 widen the y range to include 6 and the x range to include 5. Errors play no part here.
    for (std::uint32_t e : XEntries()) {
        const KElement x = X.At(e), y = Y.At(e);
        // The same test as in PointOf, so only entries that get a point count towards the range.
        if (!x.IsPresent() || !y.IsPresent()) continue;
        const float m = x.value - y.value;
        const float a = (x.value + y.value) / 2;
        yMin = std::min(yMin, m);
        yMax = std::max(yMax, m);
        xMin = std::min(xMin, a);
        xMax = std::max(xMax, a);
    }
    xAxis->MarkUpToDate();
    yAxis->MarkUpToDate();
}

// ---------------------------------------------------------------- drawing

void ScatterPlot::DrawCaptions(DC& dc, Rect& rect, int S, int band, int& g) {
    // A caption from the settings wins; otherwise MA uses fixed words and scatter the program
    // texts. On entry g is the font height to use; fitting a long list of names may change it, and
    // the caller gets the new value back. On return rect has lost the caption band at its left and
    // bottom.
    std::string x = settings_.xCaption;
    if (x.empty())
        x = ma_ ? "Intensity" : (settings_.xAxisProfile ? ProgramText(*settings_.xAxisProfile) : "");
    std::string y = settings_.yCaption;
    if (y.empty()) {
        if (ma_) {
            y = "Ratio";
        } else {
            std::vector<std::string> names;
            for (CurveItem* c : PlottedProfiles())
                names.push_back(ProgramText(*c));
            // The room for the turned caption is 90 percent of the height left above the bottom
            // band: a height of 540 with a band of 45 gives 445 pixels.
            const int E = static_cast<int>(0.9f * static_cast<float>(rect.Height() - band));
            // The widths are measured at the smallest caption font, which is what long lists end up with.
            ScopedFont probe;
            probe.CreateArial(std::max(1, 2 * S / 3), 90);
            probe.SelectInto(dc);
            const QFontMetrics metrics = Metrics(dc);
            // The first function measures with the font selected in the DC, so the probe font must
            // stay selected until the names are fitted.
            const FittedNames fitted = FitProfileNames(
                std::move(names), x.size(), E, S,
                [&](const std::string& n) { return dc.GetTextExtent(n).cx; },
                [&](std::string& n, int w) { FitTextToWidth(n, w, metrics); });
            probe.Deselect();
            // Used for both captions below, so that they match in size, and then by Draw for the
            // axes.
            g = fitted.fontHeight;
            for (std::size_t i = 0; i < fitted.names.size(); ++i)
                y += (i ? ", " : "") + fitted.names[i];
            if (fitted.ellipsis) y += "...";
        }
    }
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
    {
        ScopedFont font;
        font.CreateArial(g, 90);
        font.SelectInto(dc);
        dc.TextOut(rect.left, (rect.top + rect.bottom) / 2, y);
    }
    {
        ScopedFont font;
        font.CreateArial(g, 0);
        font.SelectInto(dc);
        const int room = rect.Width() - band;
        // A quick estimate of two thirds of the font height per character decides whether to
        // shorten at all: 60 characters at height 15 count as 600 pixels.
        if (static_cast<float>(x.size()) * 2.0f * static_cast<float>(g) / 3.0f >= static_cast<float>(room))
            FitTextToWidth(x, room, Metrics(dc));
        dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BOTTOM);
        dc.TextOut((rect.left + rect.right) / 2, rect.bottom, x);
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    // The rectangle shrinks only now, because both captions are placed by its full size.
    rect.left += band;
    rect.bottom -= band;
}

void ScatterPlot::Draw(DC& dc, Rect& rect) {
    // Comes before the clip region is set, so this early return leaves the DC as it was.
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax) ||
        !settings_.xScale->IsValidRange(settings_.xMin, settings_.xMax))
        return;
    const Region clip(rect);
    dc.SelectClipRgn(&clip);
    const std::size_t count = settings_.profiles ? settings_.profiles->Size() : 0;
    // Shows a message in place of the plot. It also removes the clip region, because each caller
    // returns straight afterwards and never reaches the end of Draw.
    const auto centred = [&](const std::string& text) {
        const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
        dc.TextOut((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, text);
        dc.SetTextAlign(oldAlign);
        dc.SelectClipRgn(nullptr);
    };
    // The order of these tests decides which message is shown: too few profiles first, then a
    // missing y axis for MA, then a missing x axis.
    if (count < 2) return centred(LoadResString(142));
    if (ma_ && !settings_.yAxisProfile) return centred("Select a profile as y-axis for MA plot");
    if (!settings_.xAxisProfile) return centred(LoadResString(143));

    const int S = SymbolSize(dc, rect);
    // The lower limits keep small windows readable: a symbol size of 12 gives fs 15, a band of 45
    // and F 20, while a size of 20 gives 20, 60 and 25.
    const int fs = std::max(S, 15);
    const int band = 3 * fs;
    const int F = std::max(20, 5 * S / 4);
    int g = S;
    // Captions need more than 18 times fs in both directions, so at least 271 pixels when fs is
    // 15. Otherwise the plot keeps the whole area.
    if (settings_.caption && 18 * fs < rect.Width() && 18 * fs < rect.Height())
        DrawCaptions(dc, rect, S, band, g);

    const float ppm = PixelsPerMillimetre(dc, rect);
    const int t = std::max(1, static_cast<int>(0.1f * ppm));
    // Must follow the captions, which have already taken their band from rect and may have changed
    // g.
    DrawValueAxes(dc, settings_, rect, F, g);

    {
        const Pen oldPen = dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0), t));
        // The null brush keeps the rectangle from painting over what is already drawn inside it.
        const Brush oldBrush = dc.SelectBrush(Brush::Null());
        dc.Rectangle(rect);
        dc.SelectBrush(oldBrush);
        dc.SelectPen(oldPen);
    }
    const ColorRef xColour = settings_.yLabel->CurveColour(*settings_.xAxisProfile, -1);
    // The colour band lies directly above the lower frame line: with a bottom edge of 500 and t of
    // 2 it covers 496 to 498.
    FillRectColour(dc, Rect{rect.left + t, rect.bottom - 2 * t, rect.right - t, rect.bottom - t}, xColour);
    // Leaves the frame line outside the new clip region, so points at the edge cannot paint over
    // it. As rect is a reference, the caller ends up with this inner area.
    rect = rect.Inflate(-t, -t);
    const Region inner(rect);
    dc.SelectClipRgn(&inner);
    DrawPoints(dc, rect);
    dc.SelectClipRgn(nullptr);
}

void ScatterPlot::DrawPoints(DC& dc, const Rect& rect) {
    const std::vector<std::uint32_t>& entries = XEntries();
    const std::size_t count = settings_.profiles->Size();
    const float ppm = PixelsPerMillimetre(dc, rect);
    const int K = std::max(1, static_cast<int>(0.2f * ppm));
    // Markers double in size when there are few: at 10 pixels per millimetre K is 2, and r is 4
    // for up to 9 profiles with up to 249 entries, otherwise 2. The x-axis profile is included in
    // the count.
    const int r = count < 10 && entries.size() < 250 ? 2 * K : K;
    const bool dense = IsSimplified(count, entries.size(), rect);

    std::vector<CurveItem*> drawn;
    if (ma_) {
        drawn.push_back(settings_.yAxisProfile);
    } else {
        // Later profiles paint over earlier ones, so the current profile is held back and added
        // last, unless it is the x axis, which has no points of its own.
        for (CurveItem* c : PlottedProfiles())
            if (c != settings_.currentProfile) drawn.push_back(c);
        if (settings_.currentProfile && settings_.currentProfile != settings_.xAxisProfile)
            drawn.push_back(settings_.currentProfile);
    }
    const session::KSelection* selection = session_.GetSelectionConst(!settings_.rows);
    const ColorRef highlight = GetSysColor(gdi::COLOR_HIGHLIGHT);
    const Pen xPen = Pen::Solid(settings_.yLabel->CurveColour(*settings_.xAxisProfile, -1));
    const RefTable& X = settings_.xAxisProfile->GetValue();
    const Pen oldPen = dc.SelectPen(xPen);
    const Brush oldBrush = dc.SelectBrush(Brush::Null());
    for (CurveItem* c : drawn) {
        const RefTable& V = c->GetValue();
        for (std::uint32_t e : entries) {
            const std::optional<Point> p = PointOf(*c, e);
            // Past this line both profiles have a value for the entry, so the lookups further down
            // need no test of their own.
            if (!p) continue;
            const bool current = static_cast<std::int32_t>(e) == settings_.currentEntry;
            const bool selected = selection && selection->IsSelected(e);
            const ColorRef colour = settings_.yLabel->CurveColour(*c, static_cast<int>(e));
            const int x = p->x, y = p->y;
            // The dense form draws one square per point and no error bars. Current and selected
            // entries get squares of twice the side, and current wins when both apply.
            if (dense) {
                if (current)
                    FillRectColour(dc, Rect{x - 2 * r, y - 2 * r, x + 2 * r, y + 2 * r}, highlight);
                else if (selected)
                    FillRectColour(dc, Rect{x - 2 * r, y - 2 * r, x + 2 * r, y + 2 * r}, kSelected);
                else
                    FillRectColour(dc, Rect{x - r, y - r, x + r, y + r}, colour);
                continue;
            }
            // One pixel inflated by r on each side puts the point in the exact middle: r of 2
            // gives 5 by 5 pixels.
            Rect square = Rect{x, y, x + 1, y + 1}.Inflate(r, r);
            if (current) {
                // The marks are larger filled squares underneath the circle. An entry both current
                // and selected gets a one pixel rim in the selection colour around the highlight.
                // Each inflation is undone, so the circle has the same size in all cases.
                square = square.Inflate(2, 2);
                if (selected) {
                    square = square.Inflate(1, 1);
                    FillRectColour(dc, square, kSelected);
                    square = square.Inflate(-1, -1);
                }
                FillRectColour(dc, square, highlight);
                square = square.Inflate(-2, -2);
            } else if (selected) {
                square = square.Inflate(2, 2);
                FillRectColour(dc, square, kSelected);
                square = square.Inflate(-2, -2);
            }
            dc.SelectPen(Pen::Solid(colour));
            dc.SelectBrush(Brush::Solid(colour));
            const KElement v = V.At(e);
            const KElement xv = X.At(e);
            if (settings_.errorBars && v.error != 0) {
                // The bar is placed around the plotted value, which for MA is the difference. Both
                // directions are asked for separately, since on a scale that is not linear they
                // can differ in length.
                const float shown = ma_ ? xv.value - v.value : v.value;
                const int up = ToPixelInt(ErrorPixels(*settings_.yScale, shown, v.error, true));
                const int down = ToPixelInt(ErrorPixels(*settings_.yScale, shown, v.error, false));
                dc.MoveTo(x, y - up);
                dc.LineTo(x, y + down + 1);
                dc.MoveTo(x - 2 * K + 1, y - up);
                dc.LineTo(x + 2 * K, y - up);
                dc.MoveTo(x - 2 * K + 1, y + down);
                dc.LineTo(x + 2 * K, y + down);
            }
            if (settings_.errorBars && xv.error != 0) {
                const float shown = ma_ ? (xv.value + v.value) / 2 : xv.value;
                const int right = ToPixelInt(ErrorPixels(*settings_.xScale, shown, xv.error, true));
                const int left = ToPixelInt(ErrorPixels(*settings_.xScale, shown, xv.error, false));
                // Horizontal bars belong to the x-axis profile and take its colour. The point's
                // pen is put back afterwards for the outline of the circle.
                dc.SelectPen(xPen);
                dc.MoveTo(x - left, y);
                dc.LineTo(x + right + 1, y);
                dc.MoveTo(x - left, y - 2 * K + 1);
                dc.LineTo(x - left, y + 2 * K);
                dc.MoveTo(x + right, y - 2 * K + 1);
                dc.LineTo(x + right, y + 2 * K);
                dc.SelectPen(Pen::Solid(colour));
            }
            // Drawn last, so the circle covers the middle of the bars and of the marks.
            dc.Ellipse(square.left, square.top, square.right, square.bottom);
        }
    }
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}

// ---------------------------------------------------------------- hit tests

CurveItem* ScatterPlot::ProfileAt(int x, int y) {
    // The break leaves only the inner loop, so the search goes on and the last profile in the list
    // with a hit wins.
    if (!ChooseXAxisProfile()) return nullptr;
    CurveItem* found = nullptr;
    const std::vector<std::uint32_t>& entries = XEntries();
    for (CurveItem* c : PlottedProfiles())
        for (std::uint32_t e : entries) {
            const std::optional<Point> p = PointOf(*c, e);
            if (p && std::abs(p->x - x) + std::abs(p->y - y) < kHitDistance) {
                found = c;
                break;
            }
        }
    return found;
}

void ScatterPlot::EntriesInRect(const Rect& rect, std::vector<std::uint32_t>& out) {
    if (!ChooseXAxisProfile()) return;
    const std::vector<std::uint32_t>& entries = XEntries();
    // An empty rectangle is a click and adds at most one entry, the last one within reach. Entries
    // are appended to out; what it already holds stays.
    if (rect.IsEmpty()) {
        std::optional<std::uint32_t> last;
        for (CurveItem* c : PlottedProfiles())
            for (std::uint32_t e : entries) {
                const std::optional<Point> p = PointOf(*c, e);
                if (p && Near(rect, p->x, p->y)) last = e;
            }
        if (last) out.push_back(*last);
        return;
    }
    std::vector<std::uint32_t> found;
    for (CurveItem* c : PlottedProfiles())
        for (std::uint32_t e : entries) {
            const std::optional<Point> p = PointOf(*c, e);
            if (p && rect.Contains({p->x, p->y})) found.push_back(e);
        }
    // An entry has one point for each plotted profile and may be found several times: with three
    // profiles inside the rectangle, entry 7 turns up three times and is added once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

// There is only one y profile, so an entry gives one point and needs no sorting or removal of
// repeats as in the scatter version. Both axes must already be set, as this method chooses
// neither.
void MaPlot::EntriesInRect(const Rect& rect, std::vector<std::uint32_t>& out) {
    if (!settings_.xAxisProfile || !settings_.yAxisProfile) return;
    const std::vector<std::uint32_t>& entries = XEntries();
    std::optional<std::uint32_t> last;
    for (std::uint32_t e : entries) {
        const std::optional<Point> p = PointOf(*settings_.yAxisProfile, e);
        if (!p) continue;
        if (rect.IsEmpty()) {
            if (Near(rect, p->x, p->y)) last = e;
        } else if (rect.Contains({p->x, p->y})) {
            out.push_back(e);
        }
    }
    if (last) out.push_back(*last);
}

// Only the x-axis profile matters here, since all points of an entry share their horizontal
// position. The smallest int stands for "no position", so callers must test for it before using
// the result.
int ScatterPlot::PositionOfEntry(std::uint32_t entry) {
    if (!settings_.xAxisProfile) return std::numeric_limits<int>::min();
    const KElement x = settings_.xAxisProfile->GetValue().At(entry);
    if (!x.IsPresent()) return std::numeric_limits<int>::min();
    return ToPixelInt(settings_.xScale->ToPixel(x.value));
}

// In the MA plot the horizontal position is the average of both profiles, so an entry missing from
// either one has none.
int MaPlot::PositionOfEntry(std::uint32_t entry) {
    if (!settings_.xAxisProfile || !settings_.yAxisProfile) return std::numeric_limits<int>::min();
    const KElement a =
        MaAverage(settings_.xAxisProfile->GetValue().At(entry), settings_.yAxisProfile->GetValue().At(entry));
    if (!a.IsPresent()) return std::numeric_limits<int>::min();
    return ToPixelInt(settings_.xScale->ToPixel(a.value));
}

} // namespace views
