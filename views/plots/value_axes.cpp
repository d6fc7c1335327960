// The plot area keeps a pixel free inside the frame on every side but the bands'.
#include "views/plots/value_axes.h"

using platform::qt::DC;
using platform::qt::Rect;

namespace views {

void DrawValueAxes(DC& dc, PlotSettings& s, Rect& rect, int F, int fontHeight) {
    s.plotArea = Rect{rect.left + F + 1, rect.top + 1, rect.right - 1, rect.bottom - (F + 1)};
    s.yScale->SetMapping(s.yMin, s.yMax, s.YPixelStart(), s.YPixelLength());
    s.yScale->DrawYAxis(dc, Rect{rect.left, rect.top, rect.left + F, rect.bottom - F}, fontHeight);
    rect.left += F;
    s.xScale->SetMapping(s.xMin, s.xMax, s.XPixelStart(), s.XPixelLength());
    s.xScale->DrawXAxis(dc, Rect{rect.left, rect.bottom - F, rect.right, rect.bottom}, fontHeight);
    rect.bottom -= F;
    if (s.yGrid) s.yScale->DrawYGrid(dc, rect);
    if (s.xGrid) s.xScale->DrawXGrid(dc, rect);
}

} // namespace views
