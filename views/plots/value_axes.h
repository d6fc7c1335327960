// The two value axes of the plots whose x axis shows values (scatter, MA, histogram): the plot area, both
// scale mappings, the axis bands and the grids.
#pragma once

#include "platform/qt/dc.h"
#include "views/plots/plot_settings.h"

namespace views {

// Lays out a y band of `band` pixels on the left and an x band at the bottom, maps both scales onto the
// plot area, draws the axes with font height `fontHeight` and the grids that are switched on; `rect`
// becomes the area inside the bands.
void DrawValueAxes(platform::qt::DC& dc, PlotSettings& settings, platform::qt::Rect& rect, int band,
                   int fontHeight);

} // namespace views
