// Slot p spans x0 + (p - first) * step to the next edge, truncated per slot; labels read upwards from
// the bottom of the label band, and narrow slots get none but the current entry's.
#include "views/plots/char_plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/ui/scoped_font.h"
#include "platform/qt/font_map.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/ui/drawing_utilities.h"
#include "views/matrix/view_stack.h"

using platform::qt::Brush;
using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Pen;
using platform::qt::Rect;
using platform::qt::Region;
using session::CurveItem;
namespace gdi = platform::qt::gdi;

namespace views {

// Draws plots with one slot per x entry and answers which entry or profile lies under a pixel.
// SlotGeometry turns zoom and offset into slot edges; drawing and hit tests both build one, so its
// formulas must serve both. CharPlot::Draw takes captions, y axis and label band off the rect,
// stores the plot area and hands back the inside of the frame, in which BarPlot::Draw then places
// its bars. The hit tests read the stored area through AreaSlots, so they follow the last layout
// kept there.
SlotGeometry::SlotGeometry(float l, float right, std::size_t count, float off, float zoom)
    : left(l), n(count), offset(off) {
    // With left 0, right 100, ten entries, offset 0.25 and zoom 0.5, a step is 100 / (0.5 * 10) =
    // 20, first is floor(2.5) = 2, end is ceil(7.5) = 8 and x0 is -10: slot 2 starts half outside
    // on the left.
    const float nf = static_cast<float>(count);
    step = count ? (right - l) / (zoom * nf) : 0.0f;
    first = static_cast<int>(std::floor(nf * off));
    end = std::min(static_cast<int>(count), static_cast<int>(std::ceil((zoom + off) * nf)));
    x0 = l - (nf * off - static_cast<float>(first)) * step;
}

namespace {

// Measures with the font selected in dc at the time of the call, so the label font must be
// selected first; text is changed in place.
void FitLabel(DC& dc, std::string& text, int width) {
    const QFontMetrics metrics(platform::qt::ToQFont(dc.CurrentFont(), dc.Painter().device()));
    views::FitTextToWidth(text, width, metrics);
}

} // namespace

std::vector<CurveItem*> CharPlot::Profiles() const {
    std::vector<CurveItem*> out;
    if (settings_.profiles)
        for (CurveItem& c : settings_.profiles->Items())
            out.push_back(&c);
    return out;
}

SlotGeometry CharPlot::AreaSlots() const {
    const Rect& a = settings_.plotArea;
    // The slots run to the frame's inner edge, one pixel beyond the plot area's right, as they are drawn.
    return SlotGeometry(static_cast<float>(a.left), static_cast<float>(a.right + 1), XEntries().size(),
                        settings_.xOffset, settings_.xZoom);
}

void CharPlot::Draw(DC& dc, Rect& rect) {
    if (settings_.xZoom < 0) return;
    if (!settings_.xScale->IsValidRange(settings_.xMin, settings_.xMax)) return;
    const Region clip(rect);
    dc.SelectClipRgn(&clip);
    const std::vector<std::uint32_t>& entries = XEntries();
    const std::size_t n = entries.size();
    const session::KSelection* selection = session_.GetSelectionConst(!settings_.rows);

    const int S = SymbolSize(dc, rect);
    const int fs = std::max(S, 15);
    const int band = 3 * fs;
    const float firstStep =
        n ? static_cast<float>(rect.Width()) / (settings_.xZoom * static_cast<float>(n)) : 0.0f;

    if (settings_.caption && 21 * fs < rect.Width() && 21 * fs < rect.Height()) {
        const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
        const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
        {
            ScopedFont font;
            font.CreateArial(S, 90);
            font.SelectInto(dc);
            const std::string y = settings_.yCaption.empty() ? "Expression Values" : settings_.yCaption;
            dc.TextOut(rect.left, (rect.top + rect.bottom) / 2, y);
        }
        {
            const std::string title = settings_.xLabel ? settings_.xLabel->AxisTitle() : std::string();
            const std::string x = settings_.xCaption.empty() ? title : settings_.xCaption;
            // The height shares the width among the characters; an empty text keeps S.
            const int chars = static_cast<int>(x.size());
            const int height = chars > 0 ? std::min(S, (3 * rect.Width() / 2) / chars) : S;
            ScopedFont font;
            font.CreateArial(height, 0);
            font.SelectInto(dc);
            dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BOTTOM);
            dc.TextOut((rect.left + rect.right) / 2, rect.bottom, x);
        }
        dc.SetTextAlign(oldAlign);
        dc.SetBkMode(oldMode);
        rect.left += band;
        rect.bottom -= band;
    }

    ScopedFont labelFont;
    labelFont.CreateArial(std::min(S, static_cast<int>(0.85f * firstStep)), 90);
    labelFont.SelectInto(dc);

    // Only first and end are used here. They depend on the entry count, offset and zoom alone, so
    // it does not matter that the y axis has yet to come off the left side.
    const SlotGeometry before(static_cast<float>(rect.left), static_cast<float>(rect.right), n,
                              settings_.xOffset, settings_.xZoom);
    int widest = 0;
    if (settings_.xLabel)
        for (int p = std::max(0, before.first); p < before.end; ++p)
            widest = std::max(widest, dc.GetTextExtent(settings_.xLabel->EntryText(static_cast<int>(
                                                           entries[static_cast<std::size_t>(p)])))
                                          .cx);
    // The band fits the widest visible label plus 5, but at most a quarter of the height: 130 wide
    // in a rect 400 high gives 100, not 135. The inner max keeps the upper bound from falling
    // below 20, which std::clamp does not allow.
    const int labelBand = std::clamp(widest + 5, 20, std::max(20, rect.Height() / 4));

    const int F = std::max(20, 5 * S / 4);
    // AreaSlots reads this area, so a change to the layout here has to keep its left and right + 1
    // equal to the edges that geo gets below.
    settings_.plotArea = Rect{rect.left + F + 1, rect.top + 1, rect.right - 1, rect.bottom - (labelBand + 1)};
    settings_.yScale->SetMapping(settings_.yMin, settings_.yMax, settings_.YPixelStart(),
                                 settings_.YPixelLength());
    settings_.yScale->DrawYAxis(dc, Rect{rect.left, rect.top, rect.left + F + 1, rect.bottom - labelBand},
                                std::min(S, rect.Height() / 20));
    labelFont.SelectInto(dc);
    rect.left += F + 1;

    const SlotGeometry geo(static_cast<float>(rect.left), static_cast<float>(rect.right), n,
                           settings_.xOffset, settings_.xZoom);
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW);
    const ColorRef shade = ScaleColor(window, 0.95);
    const int bandTop = rect.bottom - labelBand;
    Region clipNow(rect);
    bool clipChanged = false;
    for (int p = std::max(0, geo.first); p < geo.end; ++p) {
        const std::uint32_t entry = entries[static_cast<std::size_t>(p)];
        int sl = ToPixelInt(geo.Edge(p));
        const int sr = ToPixelInt(geo.Edge(p + 1));
        ColorRef background = window;
        if (geo.step >= 9 && (p % 2) == 1 && sr - sl > 3) {
            background = shade;
            FillRectColour(dc, Rect{sl, rect.top, sr, rect.bottom}, shade);
        }
        dc.SetBkColor(background);
        std::string text =
            settings_.xLabel ? settings_.xLabel->EntryText(static_cast<int>(entry)) : std::string();
        if (static_cast<std::int32_t>(entry) == settings_.currentEntry) {
            // A slot that truncates to zero pixels is widened by one, or the current entry would
            // vanish.
            if (sr - sl < 1) sl -= 1;
            FillRectColour(dc, Rect{sl, rect.top, sr, rect.bottom}, GetSysColor(gdi::COLOR_HIGHLIGHT));
            dc.SetBkColor(GetSysColor(gdi::COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
            FitLabel(dc, text, labelBand);
            Rect labelRect{sl, bandTop, sr, rect.bottom};
            if (sr - sl > 7) {
                dc.ExtTextOut(sl - 1, rect.bottom, gdi::ETO_CLIPPED, &labelRect, text);
            } else {
                ScopedFont small;
                small.CreateArial(S / 2, 90);
                small.SelectInto(dc);
                // For S = 12 the label gets 10 pixels: a slot from 100 to 102 has grow = 4, and
                // its label rect runs from 96 to 106.
                const int want = S / 2 + 4;
                const int grow = (want - labelRect.Width()) / 2;
                labelRect.left -= grow;
                labelRect.right = labelRect.left + want;
                dc.ExtTextOut(labelRect.left, rect.bottom, gdi::ETO_CLIPPED, &labelRect, text);
                small.Deselect();
                // The widened label stays readable over the neighbours drawn later.
                const Region cut(labelRect);
                clipNow.Combine(clipNow, cut, gdi::RGN_DIFF);
                clipChanged = true;
            }
            dc.SetTextColor(GetSysColor(gdi::COLOR_WINDOWTEXT));
        } else if (geo.step >= 9) {
            FitLabel(dc, text, labelBand);
            Rect labelRect{sl, bandTop, sr, rect.bottom};
            dc.ExtTextOut(sl - 1, rect.bottom, gdi::ETO_CLIPPED, &labelRect, text);
        }
        // Drawn after highlight and label so that neither covers the mark, three pixels high at
        // the top of the label band.
        if (selection && selection->IsSelected(entry))
            FillRectColour(dc, Rect{sl, bandTop + 1, sr, bandTop + 4}, ColorRef(92, 92, 255));
        // The narrower clip takes effect only now, since the selection mark just drawn lies inside
        // the area cut out.
        if (clipChanged) {
            dc.SelectClipRgn(&clipNow);
            clipChanged = false;
        }
    }
    labelFont.Deselect();

    // What is left is the frame; the inset by one pixel below then gives BarPlot::Draw a rect that
    // excludes the border.
    rect.bottom -= labelBand;
    if (settings_.yGrid) settings_.yScale->DrawYGrid(dc, rect);
    const Brush oldBrush = dc.SelectBrush(Brush::Null());
    const Pen oldPen = dc.SelectPen(Pen::Solid(GetSysColor(gdi::COLOR_WINDOWTEXT)));
    dc.Rectangle(rect);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    rect = rect.Inflate(-1, -1);
    dc.SelectClipRgn(nullptr);
}

// yMin and yMax are widened, not set, so the caller must pass in start values; without profiles
// they become 0. The x range is 0 to 0, as slots are placed by zoom and offset alone.
void CharPlot::GetRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    xMin = xMax = 0;
    if (!settings_.profiles || settings_.profiles->Empty()) {
        yMin = yMax = 0;
        return;
    }
    const std::vector<std::uint32_t>& entries = XEntries();
    for (CurveItem& c : settings_.profiles->Items()) {
        // The item gives its own range; the plot's is the union.
        float low = 0, high = 0;
        c.GetRange(low, high, entries, false);
        yMin = std::min(yMin, low);
        yMax = std::max(yMax, high);
        c.MarkUpToDate();
    }
}

void CharPlot::EntriesInRect(const Rect& rect, std::vector<std::uint32_t>& out) {
    if (settings_.xMax < settings_.xMin) return;
    const std::vector<std::uint32_t>& entries = XEntries();
    const int n = static_cast<int>(entries.size());
    if (n == 0) return;
    const SlotGeometry g = AreaSlots();
    if (!(g.step > 0)) return;
    // An empty rect counts as a point at its left edge and yields exactly one entry; beyond either
    // end it yields the first or last of the list.
    if (rect.IsEmpty()) {
        const int p = std::clamp(
            static_cast<int>(std::floor((static_cast<float>(rect.left) - g.x0) / g.step)) + g.first, 0,
            n - 1);
        out.push_back(entries[static_cast<std::size_t>(p)]);
        return;
    }
    // Every slot touched by the rect counts. With x0 = -10, step 20 and first 2, a rect from 35 to
    // 75 gives floor(2.25) + 2 = 4 and ceil(4.25) + 2 = 7, so positions 4, 5 and 6.
    const int start =
        std::max(0, static_cast<int>(std::floor((static_cast<float>(rect.left) - g.x0) / g.step)) + g.first);
    const int end =
        std::min(n, static_cast<int>(std::ceil((static_cast<float>(rect.right) - g.x0) / g.step)) + g.first);
    for (int p = start; p < end; ++p)
        out.push_back(entries[static_cast<std::size_t>(p)]);
}

// The result is the centre pixel of the entry's first occurrence, possibly outside the plot area
// when scrolled away; an absent entry gives the smallest int.
int CharPlot::PositionOfEntry(std::uint32_t entry) {
    const std::vector<std::uint32_t>& entries = XEntries();
    const auto it = std::find(entries.begin(), entries.end(), entry);
    if (it == entries.end()) return std::numeric_limits<int>::min();
    return ToPixelInt(AreaSlots().Centre(static_cast<int>(it - entries.begin())));
}

// ---------------------------------------------------------------- bars

void BarPlot::Draw(DC& dc, Rect& rect) {
    // The base goes first: it reduces rect to the frame's inside and paints the backgrounds that
    // the bars must cover.
    CharPlot::Draw(dc, rect);
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax)) return;
    const Region clip(rect);
    dc.SelectClipRgn(&clip);
    const std::vector<CurveItem*> profiles = Profiles();
    const std::vector<std::uint32_t>& entries = XEntries();
    const float p = static_cast<float>(profiles.size());
    const SlotGeometry geo(static_cast<float>(rect.left), static_cast<float>(rect.right), entries.size(),
                           settings_.xOffset, settings_.xZoom);
    const int baseline = ToPixelInt(settings_.yScale->ToPixel(settings_.yScale->BaseValue()));
    // Slots wider than 20 pixels keep 5% free on each side: at step 40 with two profiles the bars
    // start 2 pixels in and are 40 * 0.9 / 2 = 18 wide.
    const float D = geo.step > 20 ? 0.05f : 0.0f;
    const float width = profiles.empty() ? 0.0f : geo.step * (1 - 2 * D) / p;
    const ColorRef mark = GetSysColor(gdi::COLOR_HIGHLIGHTTEXT);
    for (int pos = std::max(0, geo.first); pos < geo.end; ++pos) {
        const std::uint32_t entry = entries[static_cast<std::size_t>(pos)];
        float x = geo.Edge(pos) + D * geo.step;
        for (CurveItem* c : profiles) {
            const int left = ToPixelInt(x);
            x += width;
            const int right = ToPixelInt(x);
            const KElement m = c->GetValue().At(entry);
            // x has already moved on, so an absent value leaves its place in the slot empty and
            // later bars stay put.
            if (right <= left || !m.IsPresent()) continue;
            const int y = ToPixelInt(settings_.yScale->ToPixel(m.value));
            int top = std::min(y, baseline);
            int bottom = std::max(y, baseline);
            // A small value that lands on the baseline's pixel still gets one pixel; an exact zero
            // gets no bar.
            if (y == baseline) {
                if (m.value == 0) continue;
                top = baseline;
                bottom = baseline + 1;
            }
            FillRectColour(dc, Rect{left, top, right, bottom},
                           settings_.yLabel->CurveColour(*c, static_cast<int>(entry)));
            if (static_cast<std::int32_t>(entry) == settings_.currentEntry) {
                const bool rises = y < baseline;
                // The current entry's bar gets a one-pixel line just beyond its tip, above a
                // rising bar and below any other.
                const int at = rises ? top - 1 : bottom;
                FillRectColour(dc, Rect{left, at, right, at + 1}, mark);
            }
        }
    }
    dc.SelectClipRgn(nullptr);
}

CurveItem* BarPlot::ProfileAt(int x, int) {
    const std::vector<CurveItem*> profiles = Profiles();
    const std::size_t n = XEntries().size();
    if (profiles.empty() || n == 0) return nullptr;
    const SlotGeometry g = AreaSlots();
    if (!(g.step > 0)) return nullptr;
    // w is the place in slots from the first entry: x = 45 from left 0 at step 20, with ten
    // entries and offset 0.25, gives 2.25 + 2.5 = 4.75, so slot 4 and, of two profiles, index 1.5
    // cut to 1.
    const float w = (static_cast<float>(x) - g.left) / g.step + static_cast<float>(n) * settings_.xOffset;
    const float position = std::floor(std::clamp(w, 0.0f, static_cast<float>(n - 1)));
    const float f = w - position;
    const int index = static_cast<int>(
        std::clamp(f * static_cast<float>(profiles.size()), 0.0f, static_cast<float>(profiles.size() - 1)));
    return profiles[static_cast<std::size_t>(index)];
}

} // namespace views
