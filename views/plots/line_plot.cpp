// Box statistics: median of the sorted values; the halves share the median when the count is odd, and
// each quartile is the median of its half. Outliers are all values beyond the fences, also on a side
// without whisker, so that no value of the data is hidden.
#include "views/plots/line_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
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

// Marks a missing whisker. ComputeBoxStatistics stores it, or its negative, unchanged, so
// DrawBoxes can test for it with plain equality.
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr std::size_t kMaxBoxEntries = 250;

} // namespace

// Sorting first turns quartiles and whiskers into index lookups. For 1, 2, 3, 4, 10 the median is
// 3, the quartiles are 2 and 4 and the fences 0.5 and 5.5. The lower whisker is 1, the upper one
// is missing because 4 is the quartile itself, and 10 is an outlier.
BoxStatistics ComputeBoxStatistics(std::vector<float>& v) {
    BoxStatistics b;
    std::sort(v.begin(), v.end());
    const std::size_t c = v.size();
    // With no values, v[t - 1] below would index before the start. Here the seven numbers
    // coincide, at 0 for an empty list, and the whiskers are real values rather than the missing
    // mark.
    if (c < 2) {
        const float only = c == 1 ? v[0] : 0.0f;
        b.median = b.lowerQuartile = b.upperQuartile = b.upperWhisker = b.lowerWhisker = only;
        b.lowerFence = b.upperFence = only;
        return b;
    }
    const std::size_t t = c / 2;
    const bool odd = (c % 2) == 1;
    b.median = odd ? v[t] : (v[t - 1] + v[t]) / 2;
    // Both halves hold h values, and the upper one starts at t whether the count is odd or even.
    // Five values give t = 2 and h = 3, so indices 0 to 2 and 2 to 4; four give h = 2, so 0 to 1
    // and 2 to 3.
    const std::size_t h = odd ? t + 1 : t;
    const std::size_t u = h / 2;
    if (h % 2 == 0) {
        b.lowerQuartile = (v[u - 1] + v[u]) / 2;
        b.upperQuartile = (v[t + u - 1] + v[t + u]) / 2;
    } else {
        b.lowerQuartile = v[u];
        b.upperQuartile = v[t + u];
    }
    // Each side uses its own quartile's distance from the median, so skewed values get a longer
    // fence on their longer side. A quartile equal to the median has its fence at the same place.
    b.lowerFence = b.lowerQuartile - 1.5f * (b.median - b.lowerQuartile);
    b.upperFence = b.upperQuartile + 1.5f * (b.upperQuartile - b.median);
    // The values ascend, so the first one inside the fence is the smallest of them. It becomes the
    // whisker if it lies below the quartile; otherwise the missing mark stays.
    b.lowerWhisker = -kLargest;
    for (float x : v)
        if (x >= b.lowerFence) {
            if (x < b.lowerQuartile) b.lowerWhisker = x;
            break;
        }
    b.upperWhisker = kLargest;
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (*it <= b.upperFence) {
            if (*it > b.upperQuartile) b.upperWhisker = *it;
            break;
        }
    return b;
}

// ComputeBoxes and Draw both ask this virtual method, so computing and drawing change over
// together, here at 201 profiles.
bool LinePlot::ShowsBoxes() const {
    return settings_.profiles && settings_.profiles->Size() > 200;
}

bool BoxPlot::ShowsBoxes() const {
    return settings_.profiles && settings_.profiles->Size() > 2;
}

// Draw just reads boxes_, so this has to run after a change of profiles or entries and before the
// next drawing. With error bars yMin and yMax are widened, not set, so the caller must pass
// starting values.
void LinePlot::GetRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    if (settings_.errorBars && settings_.profiles) {
        xMin = xMax = 0;
        const std::vector<std::uint32_t>& entries = XEntries();
        for (CurveItem& c : settings_.profiles->Items()) {
            float low = 0, high = 0;
            c.GetRange(low, high, entries, true);
            yMin = std::min(yMin, low);
            yMax = std::max(yMax, high);
            c.MarkUpToDate();
        }
    } else {
        CharPlot::GetRange(xMin, xMax, yMin, yMax);
    }
    ComputeBoxes();
}

// Element p belongs to slot p of XEntries(), which is how DrawBoxes looks it up. Clearing comes
// before the early return, so boxes of an earlier state do not stay behind.
void LinePlot::ComputeBoxes() {
    StopWatch watch("BoxReset ");
    boxes_.clear();
    const std::vector<std::uint32_t>& entries = XEntries();
    if (!ShowsBoxes() || entries.size() >= kMaxBoxEntries) return;
    std::vector<const RefTable*> values;
    for (CurveItem& c : settings_.profiles->Items())
        values.push_back(&c.GetValue());
    boxes_.reserve(entries.size());
    std::vector<float> at;
    for (std::uint32_t e : entries) {
        at.clear();
        for (const RefTable* t : values) {
            const KElement m = t->At(e);
            // Absent elements are left out, so the boxes of one plot may rest on different numbers
            // of values. An entry without values still gets its element, which keeps the indices
            // in step.
            if (m.IsPresent()) at.push_back(m.value);
        }
        boxes_.push_back(ComputeBoxStatistics(at));
    }
}

// Collects the visible points first, then draws the line and after it the symbols, which therefore
// lie on top.
void LinePlot::DrawProfile(DC& dc, CurveItem& curve, const SlotGeometry& geo, const Pass& pass) {
    const std::vector<std::uint32_t>& entries = XEntries();
    const RefTable& values = curve.GetValue();
    const ColorRef colour = settings_.yLabel->CurveColour(curve, -1);
    const ColorRef highlight = GetSysColor(gdi::COLOR_HIGHLIGHTTEXT);
    const auto& scale = *settings_.yScale;
    const int u = pass.u;
    struct At {
        int x, y;
        KElement m;
        std::uint32_t entry;
    };
    // The present points in slot order; a run breaks at every absent value.
    std::vector<At> points;
    std::vector<platform::qt::Point> line;
    // PolyPolyline takes the points in one flat list plus the length of each run. Present,
    // present, absent, present gives three points and runs of 2 and 1.
    std::vector<int> runs;
    int run = 0;
    for (int p = std::max(0, geo.first); p < geo.end; ++p) {
        const std::uint32_t entry = entries[static_cast<std::size_t>(p)];
        const KElement m = values.At(entry);
        if (!m.IsPresent()) {
            if (run) runs.push_back(run);
            run = 0;
            continue;
        }
        const int x = ToPixelInt(geo.Edge(p) + geo.step / 2);
        const int y = ToPixelInt(scale.ToPixel(m.value));
        points.push_back({x, y, m, entry});
        line.push_back({x, y});
        ++run;
    }
    if (run) runs.push_back(run);

    const Brush oldBrush = dc.SelectBrush(Brush::Solid(colour));
    const Pen oldPen = dc.SelectPen(Pen::Solid(colour));
    // The coloured line is 2 wide over a white one of 4, which leaves about one white pixel on
    // either side. Slots no wider than haloAbove get the plain line.
    if (pass.final && geo.step > pass.haloAbove) {
        // The white halo first, so the current profile stands out over the others.
        dc.SelectPen(Pen::Solid(ColorRef(255, 255, 255), 4));
        dc.PolyPolyline(line, runs);
        dc.SelectPen(Pen::Solid(colour, 2));
        dc.PolyPolyline(line, runs);
    } else {
        dc.PolyPolyline(line, runs);
    }
    if (geo.step >= 4 && pass.symbols) {
        for (const At& a : points) {
            const int x = a.x, y = a.y;
            dc.SelectPen(Pen::Solid(colour));
            if (settings_.errorBars && a.m.error != 0) {
                const int up = ToPixelInt(ErrorPixels(scale, a.m.value, a.m.error, true));
                const int down = ToPixelInt(ErrorPixels(scale, a.m.value, a.m.error, false));
                // Pixels grow downwards: the upper end is at y - up.
                dc.MoveTo(x, y - up);
                dc.LineTo(x, y + down + 1);
                dc.MoveTo(x - u + 1, y - up);
                dc.LineTo(x + u, y - up);
                dc.MoveTo(x - u + 1, y + down);
                dc.LineTo(x + u, y + down);
            } else {
                dc.MoveTo(x, y - u + 1);
                dc.LineTo(x, y + u);
            }
            if (static_cast<std::int32_t>(a.entry) == settings_.currentEntry) {
                dc.SelectPen(Pen::Solid(highlight));
                dc.Ellipse(x - u - 1, y - u - 1, x + u + 3, y + u + 3);
                dc.SelectPen(Pen::Solid(colour));
            }
            dc.Ellipse(x - u / 2, y - u / 2, x + u / 2 + 1, y + u / 2 + 1);
        }
    } else if (pass.final) {
        // Without symbols the current entry still shows on the current profile.
        for (const At& a : points)
            if (static_cast<std::int32_t>(a.entry) == settings_.currentEntry) {
                dc.SelectPen(Pen::Solid(highlight));
                dc.Ellipse(a.x - u - 1, a.y - u - 1, a.x + u + 3, a.y + u + 3);
            }
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void LinePlot::DrawBoxes(DC& dc, const SlotGeometry& geo, int u) {
    if (boxes_.empty()) return;
    const std::vector<std::uint32_t>& entries = XEntries();
    const auto& scale = *settings_.yScale;
    const int penWidth = std::max(1, SymbolSize(dc, settings_.plotArea) / 20);
    const Pen oldPen = dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0), penWidth));
    const Brush oldBrush = dc.SelectBrush(Brush::Solid(ColorRef(230, 230, 230)));
    const auto py = [&](float v) { return ToPixelInt(scale.ToPixel(v)); };
    // Puts the two pixel rows in order, as the larger value has the smaller y. The extra pixel
    // keeps a box visible when quartile and median are equal.
    const auto box = [&](int l, int r, int a, int b) {
        dc.Rectangle(l, std::min(a, b), r, std::max(a, b) + 1);
    };
    // The profiles' vectors and colours once, not per box.
    std::vector<std::pair<const RefTable*, ColorRef>> profiles;
    for (CurveItem* c : Profiles())
        profiles.emplace_back(&c->GetValue(), settings_.yLabel->CurveColour(*c, -1));
    // boxes_ dates from the last ComputeBoxes while geo follows the present entries, so the
    // smaller count limits the loop.
    const int end = std::min(geo.end, static_cast<int>(boxes_.size()));
    for (int p = std::max(0, geo.first); p < end; ++p) {
        const BoxStatistics& b = boxes_[static_cast<std::size_t>(p)];
        const float H = geo.Edge(p);
        // In a slot from 100 to 120 the box spans 102 to 118, the whisker stands at 110 and its
        // caps span 106 to 114.
        const int l = ToPixelInt(H + 0.1f * geo.step);
        const int r = ToPixelInt(H + 0.9f * geo.step);
        const int mid = ToPixelInt(H + 0.5f * geo.step);
        const int c0 = ToPixelInt(H + 0.3f * geo.step);
        const int c1 = ToPixelInt(H + 0.7f * geo.step);
        dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0), penWidth));
        dc.SelectBrush(Brush::Solid(ColorRef(230, 230, 230)));
        box(l, r, py(b.median), py(b.lowerQuartile));
        box(l, r, py(b.upperQuartile), py(b.median));
        if (b.upperWhisker != kLargest) {
            dc.MoveTo(mid, py(b.upperQuartile));
            dc.LineTo(mid, py(b.upperWhisker));
            dc.MoveTo(c0, py(b.upperWhisker));
            dc.LineTo(c1, py(b.upperWhisker));
        }
        if (b.lowerWhisker != -kLargest) {
            dc.MoveTo(mid, py(b.lowerQuartile));
            dc.LineTo(mid, py(b.lowerWhisker));
            dc.MoveTo(c0, py(b.lowerWhisker));
            dc.LineTo(c1, py(b.lowerWhisker));
        }
        const std::uint32_t entry = entries[static_cast<std::size_t>(p)];
        for (const auto& [values, colour] : profiles) {
            const KElement m = values->At(entry);
            // The comparisons include the fences, as in ComputeBoxStatistics, so a value exactly
            // on a fence can end a whisker and is not drawn as an outlier too.
            if (!m.IsPresent() || (m.value >= b.lowerFence && m.value <= b.upperFence)) continue;
            dc.SelectPen(Pen::Solid(colour));
            dc.SelectBrush(Brush::Solid(colour));
            const int y = py(m.value);
            dc.Ellipse(mid - u / 2, y - u / 2, mid + u / 2 + 1, y + u / 2 + 1);
        }
    }
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}

// The base class draws first, so the profiles lie over what it paints. The early returns come
// before the clip region is set, because it is taken back only at the end.
void LinePlot::Draw(DC& dc, Rect& rect) {
    CharPlot::Draw(dc, rect);
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax)) return;
    if (!settings_.profiles || settings_.profiles->Empty()) return;
    const Region clip(rect);
    dc.SelectClipRgn(&clip);
    const std::vector<std::uint32_t>& entries = XEntries();
    const SlotGeometry geo(static_cast<float>(rect.left), static_cast<float>(rect.right), entries.size(),
                           settings_.xOffset, settings_.xZoom);
    Pass pass;
    // A quarter of the slot width, kept between 2 and 8: a step of 20 gives 5, a step of 4 gives 2
    // and a step of 100 gives 8.
    pass.u = std::clamp(static_cast<int>(0.25f * geo.step), 2, 8);
    const bool simplified = IsSimplified(settings_.profiles->Size(), entries.size(), rect);
    if (ShowsBoxes()) {
        DrawBoxes(dc, geo, pass.u);
        if (settings_.currentProfile) {
            pass.final = true;
            pass.haloAbove = 3.999f;
            pass.symbols = true;
            DrawProfile(dc, *settings_.currentProfile, geo, pass);
        }
    } else if (geo.step < 0.5f) {
        const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
        dc.TextOut((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, LoadResString(210));
        dc.SetTextAlign(oldAlign);
    } else {
        pass.symbols = !simplified;
        for (CurveItem& c : settings_.profiles->Items())
            DrawProfile(dc, c, geo, pass);
        // The loop above has already drawn this profile; drawing it again last puts it over the
        // others.
        if (settings_.currentProfile) {
            pass.final = true;
            DrawProfile(dc, *settings_.currentProfile, geo, pass);
        }
    }
    dc.SelectClipRgn(nullptr);
}

// Takes the first entry at x and compares the profiles' vertical pixel distances there. A profile
// must be less than 10 pixels away, and of two equally near ones the earlier in the list wins.
CurveItem* LinePlot::ProfileAt(int x, int y) {
    std::vector<std::uint32_t> at;
    EntriesInRect(Rect{x, y, x, y}, at);
    if (at.empty() || !settings_.profiles) return nullptr;
    CurveItem* best = nullptr;
    int bestDistance = 10;
    for (CurveItem& c : settings_.profiles->Items()) {
        const KElement m = c.GetValue().At(at.front());
        const int d = std::abs(y - ToPixelInt(settings_.yScale->ToPixel(m.value)));
        if (d < bestDistance) {
            bestDistance = d;
            best = &c;
        }
    }
    return best;
}

} // namespace views
