// Drawing the toolkit's bitmaps and TIFF pictures into a device context: at their own size, or stretched
// into a rectangle with whole pixels copied (no smoothing).
#pragma once

#include <QImage>

#include "foundation/dariviri.h"
#include "foundation/tsx_bitmap.h"
#include "platform/qt/dc.h"

namespace quon {

// The bitmap's pixels through its palette; null when the pixels are fewer than its size needs.
QImage ToImage(const TSXbitmap& bitmap);
// The picture's display bitmap; null while it is not ready.
QImage ToImage(const Dariviri& picture);

// In the text mapping mode, the bitmap at its own size with its top-left corner at (x, y).
void DrawAt(platform::qt::DC& dc, const TSXbitmap& bitmap, int x, int y);
// In the text mapping mode, the whole bitmap stretched into the rectangle.
void Draw(platform::qt::DC& dc, const TSXbitmap& bitmap, int x, int y, int width, int height);
// As Draw, in whatever mapping mode the DC is in.
void DrawStretched(platform::qt::DC& dc, const TSXbitmap& bitmap, int x, int y, int width, int height);

// The same for a TIFF picture; a picture whose bitmap is not ready draws nothing.
void DrawAt(platform::qt::DC& dc, const Dariviri& picture, int x, int y);
void Draw(platform::qt::DC& dc, const Dariviri& picture, int x, int y, int width, int height);
void DrawStretched(platform::qt::DC& dc, const Dariviri& picture, int x, int y, int width, int height);

} // namespace quon
