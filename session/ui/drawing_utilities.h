// Drawing services shared by the views, dialogs and print objects: the program's pens and brushes, solid
// rectangles, the selection arrow, value axes along a side of a rectangle, and the picture-format filter.
#pragma once

#include <string>

#include "platform/qt/dc.h"

// Made on first use and kept for the whole program.
const platform::qt::Brush& BlueBrush();
const platform::qt::Pen& WindowTextPen();
const platform::qt::Pen& ButtonFacePen();
const platform::qt::Pen& BluePen();

// Fills with a solid brush of the colour (the way for printers and pictures).
void FillRectColour(platform::qt::DC& dc, const platform::qt::Rect& rect, ColorRef colour);
void FillRectColourXYWH(platform::qt::DC& dc, int x, int y, int width, int height, ColorRef colour);

// The right-pointing selection arrow with its top-left corner at (x, y): button-face coloured when
// highlighted, else (92, 92, 255), with a dark shadow. The DC's background colour is kept.
void DrawArrowMarker(int x, int y, platform::qt::DC& dc, bool highlight);

// A value axis along one side of the rectangle from `minimum` to `maximum`, in `colour`, with labels of
// font size `size` (9 asks for a size fitted to the rectangle). Nothing for a rectangle shorter than 10
// along the axis or narrower than 15 across it.
// Along the right edge, ticks pointing left, labels reading upwards to their left.
void DrawVerticalAxis(const platform::qt::Rect& rect, platform::qt::DC& dc, double minimum, double maximum,
                      ColorRef colour, int size);
// Along the left edge, ticks pointing right, labels to their right.
void DrawVerticalAxisRight(const platform::qt::Rect& rect, platform::qt::DC& dc, double minimum,
                           double maximum, ColorRef colour, int size);
// Along the top edge, ticks hanging down, labels below them.
void DrawHorizontalAxis(const platform::qt::Rect& rect, platform::qt::DC& dc, double minimum, double maximum,
                        ColorRef colour, int size);
// Along the bottom edge, ticks standing up, labels above them (the strip above a plot).
void DrawHorizontalAxisAbove(const platform::qt::Rect& rect, platform::qt::DC& dc, double minimum,
                             double maximum, ColorRef colour, int size);
inline void DrawTopAxis(const platform::qt::Rect& rect, platform::qt::DC& dc, double minimum, double maximum,
                        ColorRef colour, int size) {
    DrawHorizontalAxisAbove(rect, dc, minimum, maximum, colour, size);
}

// Appends one "DESCRIPTION(*.A;*.B)|*.A;*.B|" entry per picture format the program can write, then
// "All (*.*)|*.*|" and "|": the filter of a save dialog for pictures.
void ImageFormatFilter(std::string& filter);
