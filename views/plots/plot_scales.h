// The two axis scales of the plots: linear and logarithmic (base 10) mapping, padding, bands and grids.
#pragma once

#include "views/plots/plot_settings.h"

namespace views {

// The grid colours, made once from the window colour.
ColorRef MinorGridColour();
ColorRef MajorGridColour();

class LineairScale : public PlotSettings::ScaleTypeBase {
public:
    const char* ScaleName() const override { return "Linear scale"; }
    bool IsValidRange(float, float) const override { return true; }
    float BaseValue() const override { return 0.0f; }
    float ToPixel(float value) const override;
    float PixelLength(float distance) const override;
    float FromPixel(float pixel) const override;
    void DrawXAxis(platform::qt::DC& dc, const platform::qt::Rect& band, int size) const override;
    void DrawYAxis(platform::qt::DC& dc, const platform::qt::Rect& band, int size) const override;
    void DrawXGrid(platform::qt::DC& dc, const platform::qt::Rect& area) const override;
    void DrawYGrid(platform::qt::DC& dc, const platform::qt::Rect& area) const override;
    float PadMax(float bound, float span) const override { return bound + 0.05f * span; }
    float PadMin(float bound, float span) const override { return bound - 0.05f * span; }
};

class LogScale : public PlotSettings::ScaleTypeBase {
public:
    const char* ScaleName() const override { return "Logarithmic scale"; }
    // A positive start, or the empty range (0, 0) of a plot without data.
    bool IsValidRange(float minimum, float maximum) const override;
    float BaseValue() const override { return 1.0f; }
    float ToPixel(float value) const override;
    // The pixels that a factor of `distance` spans on this axis.
    float PixelLength(float distance) const override;
    float FromPixel(float pixel) const override;
    void DrawXAxis(platform::qt::DC& dc, const platform::qt::Rect& band, int size) const override;
    void DrawYAxis(platform::qt::DC& dc, const platform::qt::Rect& band, int size) const override;
    void DrawXGrid(platform::qt::DC& dc, const platform::qt::Rect& area) const override;
    void DrawYGrid(platform::qt::DC& dc, const platform::qt::Rect& area) const override;
    float PadMax(float bound, float) const override { return bound * 1.1f; }
    float PadMin(float bound, float) const override { return bound * 0.9f; }
};

// The pixels from value v to v + e (up) or v - e (down), never negative. On a log axis a lower end at or
// below 0 runs to the axis start, so the bar stays finite.
float ErrorPixels(const PlotSettings::ScaleTypeBase& scale, float value, float error, bool up);

} // namespace views
