// Bins are counted by flooring, so each bar stands over exactly the values it counts; every profile's bar
// is drawn in the profile's colour, whatever entry the bin number happens to match. Equal values make one
// bin, drawn over the middle half of the axis range.
#include "views/plots/histogram_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/arg_string.h"
#include "foundation/ui/scoped_font.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/ui/drawing_utilities.h"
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

// Counts each profile's values into equal bins and draws the counts as bars side by side. GetRange
// does the counting as well as the ranges and keeps limits, bin width and counts in members; Draw
// only reads them, so GetRange has to run first, and again when the profiles or entries change.
// HistogramBinCount and HistogramBin hold the binning rules, and Draw places the bars with the
// same lowest value and bin count that the counting used.
int HistogramBinCount(std::size_t entries) {
    if (entries == 0) return 0;
    // 100 entries give 10 bins, 10 give 3, and from 2500 entries on the count stays at 50.
    const double b = std::min(50.0, std::sqrt(static_cast<double>(entries)));
    return std::max(1, static_cast<int>(b));
}

// bins must be at least 1, or the clamp's upper bound falls below its lower one. With lowest 0,
// width 2.5 and 4 bins, 2.5 goes to bin 1, and 10, whose floor is 4, to bin 3.
int HistogramBin(float value, float lowest, float width, int bins) {
    if (!(width > 0)) return 0;
    const double k = std::floor((static_cast<double>(value) - lowest) / width);
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(bins - 1)));
}

void HistoPlot::GetRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    float low = kLargest, high = -kLargest;
    const std::vector<std::uint32_t>& entries = XEntries();
    std::vector<CurveItem*> profiles;
    if (settings_.profiles)
        for (CurveItem& c : settings_.profiles->Items()) {
            profiles.push_back(&c);
            c.GetRange(low, high, entries, false);
            c.MarkUpToDate();
        }
    const bool any = low <= high;
    if (any) {
        xMin = std::min(xMin, low);
        xMax = std::max(xMax, high);
    }
    lowest_ = any ? low : 0.0f;
    highest_ = any ? high : 0.0f;
    int bins = HistogramBinCount(entries.size());
    // Equal lowest and highest values leave nothing to divide, so one bin of width 0 takes them
    // all.
    if (lowest_ == highest_) bins = std::min(bins, 1);
    binWidth_ = bins > 0 ? (highest_ - lowest_) / static_cast<float>(bins) : 0.0f;
    // There is a row per profile even with no bins; counts_ is empty only without profiles, which
    // Draw tests before it uses front().
    counts_.assign(profiles.size(), std::vector<int>(static_cast<std::size_t>(bins), 0));
    int largest = 0;
    for (std::size_t j = 0; j < profiles.size() && bins > 0; ++j) {
        const RefTable& values = profiles[j]->GetValue();
        std::vector<int>& counts = counts_[j];
        for (std::uint32_t e : entries) {
            const KElement m = values.At(e);
            if (!m.IsPresent()) continue;
            int& c = counts[static_cast<std::size_t>(HistogramBin(m.value, lowest_, binWidth_, bins))];
            // The tallest single bar over all profiles sets the y range, since the bars stand side
            // by side and are not stacked.
            largest = std::max(largest, ++c);
        }
    }
    yMin = 0;
    yMax = static_cast<float>(largest);
}

void HistoPlot::Draw(DC& dc, Rect& rect) {
    if (!settings_.yScale->IsValidRange(settings_.yMin, settings_.yMax) ||
        !settings_.xScale->IsValidRange(settings_.xMin, settings_.xMax) || counts_.empty())
        return;
    const Region clip(rect);
    dc.SelectClipRgn(&clip);
    const int S = SymbolSize(dc, rect);
    const int fs = std::max(S, 15);
    const int band = 3 * fs;
    const int F = std::max(20, 5 * S / 4);
    if (settings_.caption && 9 * fs < rect.Width() && 9 * fs < rect.Height()) {
        const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
        const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
        {
            ScopedFont font;
            font.CreateArial(S, 90);
            font.SelectInto(dc);
            dc.TextOut(rect.left, (rect.top + rect.bottom) / 2,
                       settings_.yCaption.empty() ? "Frequencies" : settings_.yCaption);
        }
        {
            ScopedFont font;
            font.CreateArial(S, 0);
            font.SelectInto(dc);
            dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BOTTOM);
            dc.TextOut((rect.left + rect.right) / 2, rect.bottom,
                       settings_.xCaption.empty() ? "Values" : settings_.xCaption);
        }
        dc.SetTextAlign(oldAlign);
        dc.SetBkMode(oldMode);
        rect.left += band;
        rect.bottom -= band;
    }
    DrawValueAxes(dc, settings_, rect, F, S);
    {
        const Pen oldPen = dc.SelectPen(Pen::Solid(GetSysColor(gdi::COLOR_WINDOWTEXT)));
        const Brush oldBrush = dc.SelectBrush(Brush::Null());
        dc.Rectangle(rect);
        dc.SelectBrush(oldBrush);
        dc.SelectPen(oldPen);
    }
    rect = rect.Inflate(-1, -1);
    const Region inner(rect);
    dc.SelectClipRgn(&inner);

    const int b = static_cast<int>(counts_.front().size());
    const std::size_t p = counts_.size();
    float low = lowest_, high = highest_;
    if (b == 1 && low == high) {
        // Values all equal to 8 give a bar from 6 to 10; at 0, where a quarter would be nothing,
        // it runs from -0.125 to 0.125.
        const float quarter = low != 0 ? std::fabs(low) / 4 : 0.125f;
        low -= quarter;
        high += quarter;
    }
    const int baseline = ToPixelInt(settings_.yScale->ToPixel(settings_.yScale->BaseValue()));
    const float x0 = static_cast<float>(ToPixelInt(settings_.xScale->ToPixel(low)));
    const float width = static_cast<float>(ToPixelInt(settings_.xScale->ToPixel(high))) - x0;
    const float w = b > 0 ? width / static_cast<float>(b) : 0.0f;
    // Below one pixel per bar a text replaces the bars: 200 pixels, 50 bins and 5 profiles give 4
    // / 5 = 0.8. Past this test w is at least 1, so the divisions by it are defined.
    if (b > 0 && w / static_cast<float>(p) < 1) {
        const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
        dc.TextOut((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, LoadResString(210));
        dc.SetTextAlign(oldAlign);
    } else if (b > 0) {
        const int first = std::max(0, static_cast<int>(std::floor((static_cast<float>(rect.left) - x0) / w)));
        const int end = std::min(b, static_cast<int>(std::ceil((static_cast<float>(rect.right) - x0) / w)));
        std::vector<ColorRef> colours;
        for (CurveItem& c : settings_.profiles->Items())
            colours.push_back(settings_.yLabel->CurveColour(c, -1));
        for (int k = first; k < end; ++k) {
            const float x = x0 + static_cast<float>(k) * w;
            int left = ToPixelInt(x);
            // The counts date from the last GetRange and the colours from the list as it is now,
            // so the loop stops at the shorter of the two.
            for (std::size_t j = 0; j < p && j < colours.size(); ++j) {
                // Worked out from the bin's start each time, so rounding does not add up: w = 20
                // from x = 0 with three profiles gives edges at 6, 13 and 20.
                const int right = ToPixelInt(x + static_cast<float>(j + 1) * w / static_cast<float>(p));
                const int count = counts_[j][static_cast<std::size_t>(k)];
                if (right > left && count > 0) {
                    const int y = ToPixelInt(settings_.yScale->ToPixel(static_cast<float>(count)));
                    int top = std::min(y, baseline), bottom = std::max(y, baseline);
                    // A count too small for the scale still shows as one pixel above the baseline.
                    if (top == bottom) {
                        top = baseline - 1;
                        bottom = baseline;
                    }
                    FillRectColour(dc, Rect{left, top, right, bottom}, colours[j]);
                }
                left = right;
            }
        }
    }
    dc.SelectClipRgn(nullptr);
}

} // namespace views
