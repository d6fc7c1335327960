// Times come from the x table in whole seconds; the axis divides them by the unit of the visible span.
// The hit tests reuse the unit and the scale mappings of the last draw, so they answer for what is shown.
#include "views/plots/time_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/ui/scoped_font.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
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

// Draws profiles over the times of their entries and finds the profile or entries near a pixel.
// GetRange comes first: it measures the data and builds timeOrder_, which the drawing and the hit
// tests walk through. Draw then chooses timeUnit_ from the visible span and sets both scale
// mappings. EntryPixel joins time, unit and mapping for lines, symbols and hit tests alike, so
// they agree as long as unit and mapping change together. A hit has to be nearer than this
// distance; exactly 10 pixels is a miss.
constexpr int kHitDistance = 10;

} // namespace

// A unit is taken only when more than two of it are visible: 7200 seconds give minutes, 7201 give
// hours. The result is the number of seconds to divide a time by, and name may be null.
float TimeUnitForSpan(float seconds, std::string* name) {
    const auto pick = [&](float unit, const char* text) {
        if (name) *name = text;
        return unit;
    };
    if (seconds > 172800) return pick(86400, "days");
    if (seconds > 7200) return pick(3600, "hours");
    if (seconds > 120) return pick(60, "minutes");
    return pick(1, "seconds");
}

// Without an x table every entry lies at time 0, which GetRange then treats as equal times.
float TimePlot::EntryTime(std::uint32_t entry) const {
    const session::KTableInfo* table = XTable();
    return table ? static_cast<float>(table->GetTime(entry)) : 0.0f;
}

// The division has to match the one in Draw, where the mapping is set in the same unit: with days,
// 86400 seconds are looked up as 1.
float TimePlot::EntryPixel(std::uint32_t entry) const {
    return settings_.xScale->ToPixel(EntryTime(entry) / timeUnit_);
}

int TimePlot::PositionOfEntry(std::uint32_t entry) {
    return ToPixelInt(EntryPixel(entry));
}

// Widens the ranges passed in and does not reset them, so the caller supplies the start values. It
// also rebuilds timeOrder_, so it has to run again when the entries or their times change.
void TimePlot::GetRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    const std::vector<std::uint32_t>& entries = XEntries();
    for (std::uint32_t e : entries) {
        const float t = EntryTime(e);
        xMin = std::min(xMin, t);
        xMax = std::max(xMax, t);
    }
    // A single entry or equal times would leave an axis without length, so 7 .. 7 becomes 7 ..
    // 107.
    if (xMin == xMax) xMax += 100;
    if (settings_.profiles)
        for (CurveItem& c : settings_.profiles->Items()) {
            const RefTable& values = c.GetValue();
            for (std::uint32_t e : entries) {
                const KElement m = values.At(e);
                if (!m.IsPresent()) continue;
                // With error bars the range takes in their ends: 3 with an error of 0.5 counts as
                // 2.5 to 3.5.
                const float low = settings_.errorBars ? m.value - m.error : m.value;
                const float high = settings_.errorBars ? m.value + m.error : m.value;
                yMin = std::min(yMin, low);
                yMax = std::max(yMax, high);
            }
            c.MarkUpToDate();
        }
    // The same for a flat profile: values that are all 1 give 1 .. 101.
    if (yMin == yMax) yMax += 100;
    timeOrder_ = entries;
    // The time is stored beside each entry, so it is looked up once per entry and not at every
    // comparison.
    std::vector<std::pair<float, std::uint32_t>> keyed;
    keyed.reserve(entries.size());
    for (std::uint32_t e : entries)
        keyed.emplace_back(EntryTime(e), e);
    // Only the times are compared, and the stable sort leaves equal times in the order of
    // XEntries. Times 50, 10, 50, 10 for entries 0 to 3 give 1, 3, 0, 2.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        timeOrder_[i] = keyed[i].second;
}

// The zoom is the visible share of the range: three days at xZoom 0.1 are about seven hours and
// show in hours. It has to run before the captions, which name the unit, and before the x mapping,
// which divides by it.
void TimePlot::ChooseUnit() {
    timeUnit_ = TimeUnitForSpan((settings_.xMax - settings_.xMin) * settings_.xZoom, &unitName_);
}

// Takes the room for the captions out of the caller's rect. If either side is not larger than
// limit * fs, at least 9 * 15 = 135 pixels as called here, nothing is written and rect stays
// whole.
void TimePlot::DrawCaptions(DC& dc, Rect& rect, int S, int limit) {
    const int fs = std::max(S, 15);
    if (!settings_.caption || !(limit * fs < rect.Width() && limit * fs < rect.Height())) return;
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    {
        // The block ends this font's life before the second one, with another angle, is selected.
        ScopedFont font;
        font.CreateArial(S, 90);
        font.SelectInto(dc);
        dc.TextOut(rect.left, (rect.top + rect.bottom) / 2,
                   settings_.yCaption.empty() ? std::string("Expression Values") : settings_.yCaption);
    }
    {
        ScopedFont font;
        font.CreateArial(S, 0);
        font.SelectInto(dc);
        dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_BOTTOM);
        dc.TextOut((rect.left + rect.right) / 2, rect.bottom,
                   settings_.xCaption.empty() ? "Time (" + unitName_ + ")" : settings_.xCaption);
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    // Only the left and the bottom side give up room, since the captions stand there.
    rect.left += 3 * fs;
    rect.bottom -= 3 * fs;
}

// Works from the outside in: captions, axes and frame each take their part of rect, and the
// profiles get the rest. On an invalid y range it returns before unit or mappings are touched, so
// the hit tests keep those of the draw before.
void TimePlot::Draw(DC& dc, Rect& rect) {
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax)) return;
    const session::KSelection* selection = session_.GetSelectionConst(!settings_.rows);
    ChooseUnit();
    const int S = SymbolSize(dc, rect);
    DrawCaptions(dc, rect, S, 9);

    // Room for an axis: S = 20 gives 25 pixels, and a small S still gets 20.
    const int F = std::max(20, 5 * S / 4);
    // Worked out ahead, this must equal what is left of rect after F is taken at the left and
    // bottom and one pixel on each side for the frame. If one calculation changes, the other has
    // to follow, or points and clip region no longer match.
    settings_.plotArea = Rect{rect.left + F + 1, rect.top + 1, rect.right - 1, rect.bottom - (F + 1)};
    settings_.yScale->SetMapping(settings_.yMin, settings_.yMax, settings_.YPixelStart(),
                                 settings_.YPixelLength());
    settings_.yScale->DrawYAxis(dc, Rect{rect.left, rect.top, rect.left + F, rect.bottom - F}, S);
    rect.left += F;
    // Both ends are divided by the unit, so the axis is labelled in days or hours while the stored
    // range stays in seconds.
    settings_.xScale->SetMapping(settings_.xMin / timeUnit_, settings_.xMax / timeUnit_,
                                 settings_.XPixelStart(), settings_.XPixelLength());
    settings_.xScale->DrawXAxis(dc, Rect{rect.left, rect.bottom - F, rect.right, rect.bottom}, S);
    rect.bottom -= F;
    if (settings_.yGrid) settings_.yScale->DrawYGrid(dc, rect);
    if (settings_.xGrid) settings_.xScale->DrawXGrid(dc, rect);
    {
        // The empty brush keeps the frame from painting over the grid lines drawn just before.
        const Brush oldBrush = dc.SelectBrush(Brush::Null());
        const Pen oldPen = dc.SelectPen(Pen::Solid(GetSysColor(gdi::COLOR_WINDOWTEXT)));
        dc.Rectangle(rect);
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
    }
    rect = rect.Inflate(-1, -1);
    const Region clip(rect);
    // When zoomed, points can fall outside the plot area; the clip region keeps them off the axes.
    dc.SelectClipRgn(&clip);

    // Dividing by the zoom makes symbols grow as less of the range is shown: at a zoom of 0.5 the
    // size counts double.
    const float h = static_cast<float>(rect.Height()) / settings_.yZoom;
    const float w = static_cast<float>(rect.Width()) / settings_.xZoom;
    const float m = std::min(h, w);
    // With m = 650 the symbol reaches L = 3 pixels from its centre, and the bars below reach c =
    // 6.
    const int L = std::clamp(static_cast<int>(0.005f * m), 1, 8);
    const int c = std::clamp(static_cast<int>(0.01f * m), 2, 16);
    const std::size_t profileCount = settings_.profiles ? settings_.profiles->Size() : 0;
    const bool simplified = IsSimplified(profileCount, timeOrder_.size(), rect);
    const auto& yScale = *settings_.yScale;
    const ColorRef highlight = GetSysColor(gdi::COLOR_HIGHLIGHT);

    // Draws one profile in time order. The final flag marks the second pass for the current
    // profile, which gets a halo unless the plot is so small that L is 1.
    const auto drawProfile = [&](CurveItem& curve, bool final) {
        const ColorRef colour = settings_.yLabel->CurveColour(curve, -1);
        const RefTable& values = curve.GetValue();
        const Brush oldBrush = dc.SelectBrush(Brush::Solid(colour));
        const Pen oldPen = dc.SelectPen(Pen::Solid(colour));
        const bool halo = final && L > 1;
        bool previous = false;
        int px = 0, py = 0;
        for (std::uint32_t e : timeOrder_) {
            const KElement v = values.At(e);
            if (!v.IsPresent()) {
                // An absent value breaks the line: the points on either side of it are not joined.
                previous = false;
                continue;
            }
            const int x = ToPixelInt(EntryPixel(e));
            const int y = ToPixelInt(yScale.ToPixel(v.value));
            if (previous) {
                if (halo) {
                    dc.SelectPen(Pen::Solid(ColorRef(255, 255, 255), 4));
                    dc.MoveTo(px, py);
                    dc.LineTo(x, y);
                    dc.SelectPen(Pen::Solid(colour, 2));
                } else {
                    dc.SelectPen(Pen::Solid(colour));
                }
                dc.MoveTo(px, py);
                dc.LineTo(x, y);
            }
            // A simplified plot keeps only the lines, so a present value between two absent ones
            // does not show there.
            if (!simplified) {
                dc.SelectPen(Pen::Solid(colour));
                if (v.error != 0 && settings_.errorBars) {
                    // The two directions are converted separately, as the same error need not be
                    // equally long both ways on a scale that is not linear.
                    const int up = ToPixelInt(ErrorPixels(yScale, v.value, v.error, true));
                    const int down = ToPixelInt(ErrorPixels(yScale, v.value, v.error, false));
                    dc.MoveTo(x, y - up);
                    // The ends are written for a LineTo that leaves out its last point: hence the
                    // + 1 here, and with c = 6 the caps run from x - 5 to x + 5.
                    dc.LineTo(x, y + down + 1);
                    dc.MoveTo(x - c + 1, y - up);
                    dc.LineTo(x + c, y - up);
                    dc.MoveTo(x - c + 1, y + down);
                    dc.LineTo(x + c, y + down);
                } else {
                    dc.MoveTo(x, y - c + 1);
                    dc.LineTo(x, y + c);
                }
                const Rect square = Rect{x, y, x + 1, y + 1}.Inflate(L, L);
                const bool selected = selection && selection->IsSelected(e);
                if (static_cast<std::int32_t>(e) == settings_.currentEntry) {
                    // The selection mark below reaches 3 pixels and would hide a highlight of the
                    // same size; with 5 a rim of 2 pixels stays visible.
                    const int grow = selected ? 5 : 3;
                    dc.FillRect(Rect{x, y, x + 1, y + 1}.Inflate(grow, grow), Brush::Solid(highlight));
                }
                if (selected)
                    dc.FillRect(Rect{x, y, x + 1, y + 1}.Inflate(3, 3), Brush::Solid(ColorRef(92, 92, 255)));
                // Drawn after both marks, so that the symbol lies on top of them.
                dc.Ellipse(square.left, square.top, square.right, square.bottom);
            }
            previous = true;
            px = x;
            py = y;
        }
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
    };
    if (settings_.profiles) {
        for (CurveItem& curve : settings_.profiles->Items())
            drawProfile(curve, false);
        // The current profile was already drawn in list order; this second pass puts it above the
        // others.
        if (settings_.currentProfile) drawProfile(*settings_.currentProfile, true);
    }
    dc.SelectClipRgn(nullptr);
}

// Looks at x alone and returns -1 if no entry is nearer than 10 pixels. The signed 64-bit result
// keeps -1 apart from every entry number. Of entries equally near, the first in time order is
// kept.
std::int64_t TimePlot::NearestEntry(int x) const {
    std::int64_t best = -1;
    int bestDistance = kHitDistance;
    for (std::uint32_t e : timeOrder_) {
        const int d = std::abs(ToPixelInt(EntryPixel(e)) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = e;
        }
    }
    return best;
}

// First settles on the nearest entry in x, then compares the profiles at that entry only. The
// limit applies to x and y separately, so 9 pixels off in both still hits, unlike in
// EntriesInRect. On a tie the earlier profile in the list wins.
CurveItem* TimePlot::ProfileAt(int x, int y) {
    const std::int64_t entry = NearestEntry(x);
    if (entry < 0 || !settings_.profiles) return nullptr;
    CurveItem* best = nullptr;
    int bestDistance = kHitDistance;
    for (CurveItem& c : settings_.profiles->Items()) {
        // An absent value still has its stored value, as the line does not show it.
        const KElement m = c.GetValue().At(static_cast<std::size_t>(entry));
        const int d = static_cast<int>(std::fabs(settings_.yScale->ToPixel(m.value) - static_cast<float>(y)));
        if (d < bestDistance) {
            bestDistance = d;
            best = &c;
        }
    }
    return best;
}

// Appends to entries and works in two ways. An empty rectangle is a point and gives at most the
// one nearest entry, with the current profile taking part; a real rectangle gives each entry with
// a point inside, without the current profile.
void TimePlot::EntriesInRect(const Rect& rect, std::vector<std::uint32_t>& entries) {
    if (!settings_.profiles) return;
    const auto& yScale = *settings_.yScale;
    if (rect.IsEmpty()) {
        std::int64_t best = -1;
        int bestDistance = kHitDistance;
        for (CurveItem& c : settings_.profiles->Items()) {
            const RefTable& values = c.GetValue();
            for (std::uint32_t e : timeOrder_) {
                const KElement m = values.At(e);
                if (!m.IsPresent()) continue;
                // The distances in x and y are added: 4 + 5 = 9 hits, 5 + 5 = 10 does not.
                const int d = std::abs(ToPixelInt(EntryPixel(e)) - rect.left) +
                              std::abs(ToPixelInt(yScale.ToPixel(m.value)) - rect.top);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = e;
                }
            }
        }
        if (best >= 0) entries.push_back(static_cast<std::uint32_t>(best));
        return;
    }
    // Remembers where the new entries begin, so that whatever the caller had already collected is
    // neither sorted nor thinned out.
    const std::size_t start = entries.size();
    for (CurveItem& c : settings_.profiles->Items()) {
        // The current profile's points are drawn on top of the others and do not count.
        if (&c == settings_.currentProfile) continue;
        const RefTable& values = c.GetValue();
        for (std::uint32_t e : timeOrder_) {
            const KElement m = values.At(e);
            if (!m.IsPresent()) continue;
            const platform::qt::Point p{ToPixelInt(EntryPixel(e)), ToPixelInt(yScale.ToPixel(m.value))};
            if (rect.Contains(p)) entries.push_back(e);
        }
    }
    // Entries arrive profile by profile and in time order, so the same one can come several times.
    // std::unique removes only neighbours that are equal, which is why the sort has to come first.
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(start), entries.end());
    entries.erase(std::unique(entries.begin() + static_cast<std::ptrdiff_t>(start), entries.end()),
                  entries.end());
}

} // namespace views
