// Linear: p0 + (v - m) / s * L. Logarithmic: p0 + L * log10(v / m) / log10(M / m); both truncate to pixels
// where they draw. Ticks come from the axis-tick generators, 3 of them on short axes instead of 5.
#include "views/plots/plot_scales.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/axis_ticks.h"
#include "foundation/ui/scoped_font.h"
#include "session/ui/drawing_utilities.h"

using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace views {

ColorRef MinorGridColour() {
    // The static is filled on the first call and then kept, so a window colour that changes while
    // the program runs does not reach the grid.
    static const ColorRef colour = ScaleColor(GetSysColor(gdi::COLOR_WINDOW), 0.8);
    return colour;
}

ColorRef MajorGridColour() {
    static const ColorRef colour = ScaleColor(GetSysColor(gdi::COLOR_WINDOW), 0.65);
    return colour;
}

namespace {

// Converts a pixel position without the undefined cast of an out-of-range float to int. Plus
// infinity becomes 2^30, minus infinity and NaN become -2^30 because NaN > 0 is false, and finite
// values stop at 1e9 on either side.
int Trunc(float v) {
    if (!std::isfinite(v)) return v > 0 ? 1 << 30 : -(1 << 30);
    return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

// Kind 2, the kind LogScale puts labels on, gets the major colour; any other kind falls back to
// the minor one.
ColorRef GridColour(int kind) {
    return kind == 2 ? MajorGridColour() : MinorGridColour();
}

} // namespace

// ---------------------------------------------------------------- linear

float LineairScale::ToPixel(float value) const {
    // With minimum 0, span 10, start 100 and length 200, value 5 lands on 100 + 5 / 10 * 200 =
    // 200. A negative length, as YPixelLength gives, makes larger values move up. The span must
    // not be 0.
    return pixelStart_ + (value - minimum_) / span_ * pixelLength_;
}

float LineairScale::PixelLength(float distance) const {
    // The absolute value keeps the result positive when the axis length is negative, as it is for
    // y.
    return std::fabs(pixelLength_ / span_ * distance);
}

float LineairScale::FromPixel(float pixel) const {
    // Inverse of ToPixel, so pixelLength_ must not be 0. The axis and grid methods use it to learn
    // which values lie at the edges they draw between.
    return minimum_ + (pixel - pixelStart_) / pixelLength_ * span_;
}

void LineairScale::DrawXAxis(DC& dc, const Rect& band, int size) const {
    // Under zoom the mapping reaches beyond the plot area, so the visible values are read back
    // from the band's edges instead of taken from minimum_ and maximum_.
    DrawHorizontalAxis(band, dc, FromPixel(static_cast<float>(band.left)),
                       FromPixel(static_cast<float>(band.right)), GetSysColor(gdi::COLOR_WINDOWTEXT), size);
}

void LineairScale::DrawYAxis(DC& dc, const Rect& band, int size) const {
    // The bottom edge goes first because it holds the smaller value when pixels run downwards and
    // values upwards.
    DrawVerticalAxis(band, dc, FromPixel(static_cast<float>(band.bottom)),
                     FromPixel(static_cast<float>(band.top)), GetSysColor(gdi::COLOR_WINDOWTEXT), size);
}

void LineairScale::DrawXGrid(DC& dc, const Rect& area) const {
    if (area.Width() < 10 || area.Height() < 15) return;
    AxisTicks ticks(FromPixel(static_cast<float>(area.left)), FromPixel(static_cast<float>(area.right)));
    if (area.Width() < 100) ticks.SetTickCount(3);
    double position = 0;
    int kind = 0;
    std::string label;
    while (ticks.NextTick(position, kind, label)) {
        // NextTick reports the position as a fraction of the width: with left 50 and width 400,
        // 0.25 is drawn at x = 150. The label it also fills is not needed for a grid.
        const int x = area.left + static_cast<int>(area.Width() * position);
        FillRectColourXYWH(dc, x, area.top, 1, area.Height(), GridColour(kind));
    }
}

void LineairScale::DrawYGrid(DC& dc, const Rect& area) const {
    if (area.Width() < 15 || area.Height() < 10) return;
    AxisTicks ticks(FromPixel(static_cast<float>(area.bottom)), FromPixel(static_cast<float>(area.top)));
    if (area.Height() < 100) ticks.SetTickCount(3);
    double position = 0;
    int kind = 0;
    std::string label;
    while (ticks.NextTick(position, kind, label)) {
        // The ticks start at the value of the bottom edge, so the fraction is subtracted from
        // there.
        const int y = area.bottom - static_cast<int>(area.Height() * position);
        FillRectColourXYWH(dc, area.left, y, area.Width(), 1, GridColour(kind));
    }
}

// ---------------------------------------------------------------- logarithmic

bool LogScale::IsValidRange(float minimum, float maximum) const {
    // ErrorPixels recognises this scale by asking for (-1, 1) and getting false, so a negative
    // minimum must stay refused.
    return minimum > 0 || (minimum == 0 && maximum == 0);
}

float LogScale::ToPixel(float value) const {
    // With a range of 1 to 1000, start 0 and length 300, value 10 lands on 300 * 1 / 3 = 100.
    // Value 0 gives an infinity and a negative value NaN, so callers that need an int go through
    // Trunc.
    return pixelStart_ + pixelLength_ * std::log10(value / minimum_) / std::log10(maximum_ / minimum_);
}

float LogScale::PixelLength(float distance) const {
    if (distance == 0) return 0;
    const float decades = std::log10(maximum_ / minimum_);
    // The first test catches equal bounds, whose ratio has logarithm 0; the second catches the
    // infinity or NaN that a zero or negative bound produces.
    if (!(decades != 0) || !std::isfinite(decades)) return 0;
    // On 1 to 1000 over 300 pixels a factor of 10 spans 100 pixels, and so does 0.1, because the
    // sign is dropped.
    return std::fabs(pixelLength_ / decades * std::log10(distance));
}

float LogScale::FromPixel(float pixel) const {
    // Raises the whole ratio to the fraction of the axis: on 1 to 1000 over 300 pixels, pixel 200
    // gives 1000^(2/3) = 100.
    return minimum_ * std::pow(maximum_ / minimum_, (pixel - pixelStart_) / pixelLength_);
}

void LogScale::DrawXAxis(DC& dc, const Rect& band, int size) const {
    if (band.Width() < 10 || band.Height() < 15) return;
    const ColorRef text = GetSysColor(gdi::COLOR_WINDOWTEXT);
    ScopedFont font;
    font.CreateArial(std::min(band.Height() / 50, size), 0);
    font.SelectInto(dc);
    // The three previous text settings are kept and put back at the end, since the caller goes on
    // using the same device context.
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const ColorRef oldColour = dc.SetTextColor(text);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
    LogAxisTicks ticks(FromPixel(static_cast<float>(band.left)), FromPixel(static_cast<float>(band.right)));
    if (band.Width() < 100) ticks.SetTickCount(3);
    while (ticks.Next()) {
        // Unlike the linear grid, the generator gives values here and not fractions, so each one
        // passes through ToPixel.
        const int x = Trunc(ToPixel(static_cast<float>(ticks.Value())));
        if (ticks.Kind() == 1) {
            FillRectColourXYWH(dc, x, band.top + 1, 1, size / 4, text);
        } else if (ticks.Kind() == 2) {
            // With size 12 a labelled tick is 6 pixels long, an unlabelled one 3, and the label
            // starts at top + 7, just below the tick.
            FillRectColourXYWH(dc, x, band.top + 1, 1, size / 2, text);
            dc.TextOut(x, band.top + size / 2 + 1, ticks.Label());
        }
    }
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void LogScale::DrawYAxis(DC& dc, const Rect& band, int size) const {
    if (band.Width() < 15 || band.Height() < 10) return;
    const ColorRef text = GetSysColor(gdi::COLOR_WINDOWTEXT);
    ScopedFont font;
    font.CreateArial(size, 90);
    font.SelectInto(dc);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const ColorRef oldColour = dc.SetTextColor(text);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
    LogAxisTicks ticks(FromPixel(static_cast<float>(band.top)), FromPixel(static_cast<float>(band.bottom)));
    if (band.Height() < 100) ticks.SetTickCount(3);
    while (ticks.Next()) {
        const int y = Trunc(ToPixel(static_cast<float>(ticks.Value())));
        if (ticks.Kind() == 1) {
            FillRectColourXYWH(dc, band.right - size / 4 - 1, y, size / 4, 1, text);
        } else if (ticks.Kind() == 2) {
            // The ticks grow leftwards from the band's right edge: with size 12 this one starts at
            // right - 7, and its label is anchored at right - 18.
            FillRectColourXYWH(dc, band.right - size / 2 - 1, y, size / 2, 1, text);
            dc.TextOut(band.right - size * 3 / 2, y, ticks.Label());
        }
    }
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void LogScale::DrawXGrid(DC& dc, const Rect& area) const {
    if (area.Width() < 10 || area.Height() < 15) return;
    LogAxisTicks ticks(FromPixel(static_cast<float>(area.left)), FromPixel(static_cast<float>(area.right)));
    if (area.Width() < 100) ticks.SetTickCount(3);
    while (ticks.Next()) {
        const int x = Trunc(ToPixel(static_cast<float>(ticks.Value())));
        FillRectColourXYWH(dc, x, area.top, 1, area.Height(), GridColour(ticks.Kind()));
    }
}

void LogScale::DrawYGrid(DC& dc, const Rect& area) const {
    if (area.Width() < 15 || area.Height() < 10) return;
    LogAxisTicks ticks(FromPixel(static_cast<float>(area.top)), FromPixel(static_cast<float>(area.bottom)));
    if (area.Height() < 100) ticks.SetTickCount(3);
    while (ticks.Next()) {
        const int y = Trunc(ToPixel(static_cast<float>(ticks.Value())));
        FillRectColourXYWH(dc, area.left, y, area.Width(), 1, GridColour(ticks.Kind()));
    }
}

float ErrorPixels(const PlotSettings::ScaleTypeBase& scale, float value, float error, bool up) {
    // On a log scale of 1 to 1000 over 300 pixels from 0, value 10 with error 10 downwards ends at
    // 0; the end is put at the start, so the result is 100.
    const float at = scale.ToPixel(value);
    float end = value + (up ? error : -error);
    float pixel = 0;
    // Only a scale that refuses negative ranges (the log scale) has no pixel for an end at or below 0.
    if (!up && !(end > 0) && !scale.IsValidRange(-1.0f, 1.0f))
        pixel = scale.PixelStart();
    else
        pixel = scale.ToPixel(end);
    const float d = std::fabs(pixel - at);
    // A value that is itself at or below 0 has no finite pixel on the log scale, and its bar
    // shrinks to nothing.
    return std::isfinite(d) ? d : 0.0f;
}

} // namespace views
