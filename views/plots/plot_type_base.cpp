// The renderer base: scroll-bar room, the device factor and the automatic data range.
#include "views/plots/plot_type_base.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <limits>

#include "session/curve_list.h"
#include "session/session.h"

using platform::qt::DC;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace views {

namespace {

int ScrollBarExtent() {
    // Without an application object there is no style to ask, and 16 is used. Whichever value the
    // first call finds stays for the whole run.
    static const int extent = qApp ? qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    return extent;
}

// One value is widened to half of itself on each side; 0 and no data to +-0.5. The half width is taken of
// |v|, so that a single negative value keeps its minimum below its maximum.
void WidenDegenerate(float& minimum, float& maximum) {
    // Extremes still at the seeds from AutoRange mean that GetRange met no data. Otherwise a
    // single value -4 becomes -6 to -2.
    constexpr float kLargest = std::numeric_limits<float>::max();
    if (minimum == kLargest && maximum == -kLargest) {
        minimum = -0.5f;
        maximum = 0.5f;
    } else if (maximum == minimum) {
        const float v = minimum;
        if (v != 0) {
            maximum = v + std::fabs(v) * 0.5f;
            minimum = v - std::fabs(v) * 0.5f;
        } else {
            maximum = 0.5f;
            minimum = -0.5f;
        }
    }
}

} // namespace

int HorizontalScrollBarHeight() {
    return ScrollBarExtent();
}

int VerticalScrollBarWidth() {
    return ScrollBarExtent();
}

bool IsLargeOutput(const Rect& rect) {
    return rect.Width() > 2000 || rect.Height() > 2000;
}

bool IsSimplified(std::size_t profiles, std::size_t entries, const Rect& rect) {
    return (profiles > 50 || entries > 500) && !IsLargeOutput(rect);
}

int ToPixelInt(float v) {
    // std::clamp would hand NaN through, and casting NaN to int is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e8f, 1.0e8f));
}

void PlotTypeBase::Paint(DC& dc, Rect rect) {
    // The view places its horizontal bar along the top, so room is taken there and not at the
    // bottom. Both tests match the condition under which the view shows the bars.
    if (settings_.xZoom < 1.0f) rect.top += HorizontalScrollBarHeight();
    if (settings_.yZoom < 1.0f) rect.right -= VerticalScrollBarWidth();
    Draw(dc, rect);
}

float PlotTypeBase::PixelsPerMillimetre(DC& dc, const Rect& rect) {
    const int vSize = std::max(1, dc.GetDeviceCaps(gdi::VERTSIZE));
    const int hSize = std::max(1, dc.GetDeviceCaps(gdi::HORZSIZE));
    // A target larger than the device's own resolution counts with its own size: 3000 pixels high
    // on a device 300 mm high gives 10 pixels per millimetre. The floor of 1 on the sizes avoids a
    // division by zero.
    const float vertical = static_cast<float>(std::max(dc.GetDeviceCaps(gdi::VERTRES), rect.Height())) /
                           static_cast<float>(vSize);
    const float horizontal = static_cast<float>(std::max(dc.GetDeviceCaps(gdi::HORZRES), rect.Width())) /
                             static_cast<float>(hSize);
    return std::max(vertical, horizontal);
}

int PlotTypeBase::SymbolSize(DC& dc, const Rect& rect) const {
    return static_cast<int>(3.5f * PixelsPerMillimetre(dc, rect));
}

void PlotTypeBase::AutoRange(float& xMin, float& xMax, float& yMin, float& yMax) {
    const session::CurveList* list = settings_.profiles;
    if (!list || list->Empty() || list->IsUpToDate()) return;
    constexpr float kLargest = std::numeric_limits<float>::max();
    // The seeds are inverted so that the first value GetRange meets replaces both ends.
    xMin = yMin = kLargest;
    xMax = yMax = -kLargest;
    GetRange(xMin, xMax, yMin, yMax);
    // Widening must come before padding, because a linear scale pads by a share of the span and an
    // empty span would add nothing.
    WidenDegenerate(xMin, xMax);
    WidenDegenerate(yMin, yMax);
    xMin = settings_.xScale->PadMin(xMin, xMax - xMin);
    // The span is taken from the minimum already padded, so on a linear scale 0 to 10 becomes -0.5
    // to 10.525. The log scale ignores the span.
    xMax = settings_.xScale->PadMax(xMax, xMax - xMin);
    yMin = settings_.yScale->PadMin(yMin, yMax - yMin);
    yMax = settings_.yScale->PadMax(yMax, yMax - yMin);
}

const std::vector<std::uint32_t>& PlotTypeBase::XEntries() const {
    // The method returns a reference, so the empty result has to outlive the call.
    static const std::vector<std::uint32_t> none;
    if (subset_.IsEmpty()) return none;
    const session::Subset& s = subset_.GetSubsetUnchecked();
    return settings_.rows ? s.Columns().Entries() : s.Rows().Entries();
}

const session::KTableInfo* PlotTypeBase::XTable() const {
    // The flag is the reverse of rows, so the table goes with the entries that XEntries lists.
    return session_.GetTableInfoConst(!settings_.rows);
}

} // namespace views
