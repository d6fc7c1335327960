// The pixel mapping of the plot state.
#include "views/plots/plot_settings.h"

#include <algorithm>

namespace views {

void PlotSettings::ScaleTypeBase::SetMapping(float minimum, float maximum, float pixelStart,
                                             float pixelLength) {
    minimum_ = minimum;
    maximum_ = maximum;
    span_ = maximum - minimum;
    pixelStart_ = pixelStart;
    pixelLength_ = pixelLength;
}

float PlotSettings::XPixelStart() const {
    // With left 100, width 400, zoom 0.5 and offset 0.25 the range starts at 100 - 800 * 0.25 =
    // -100 and is 800 long, so the area shows its middle half.
    return static_cast<float>(plotArea.left) - static_cast<float>(plotArea.Width()) / xZoom * xOffset;
}

float PlotSettings::XPixelLength() const {
    return static_cast<float>(plotArea.Width()) / xZoom;
}

float PlotSettings::YPixelStart() const {
    // yOffset counts from the top while values start at the bottom, so what remains below the
    // visible part pushes the start downwards.
    return static_cast<float>(plotArea.bottom) +
           (1.0f - yOffset - yZoom) / yZoom * static_cast<float>(plotArea.Height());
}

float PlotSettings::YPixelLength() const {
    // Negative, so that larger values lie higher.
    return static_cast<float>(plotArea.top - plotArea.bottom) / yZoom;
}

void PlotSettings::SetXOffset(float offset) {
    // std::clamp needs an upper bound not below the lower one; the inner maximum ensures that for
    // a zoom above 1.
    xOffset = std::clamp(offset, 0.0f, std::max(0.0f, 1.0f - xZoom));
}

void PlotSettings::SetYOffset(float offset) {
    yOffset = std::clamp(offset, 0.0f, std::max(0.0f, 1.0f - yZoom));
}

} // namespace views
