// Drawing the toolkit's bitmaps and TIFF pictures into a device context.
#include "foundation/ui/picture_drawing.h"

#include <vector>

namespace quon {

namespace pq = platform::qt;

QImage ToImage(const TSXbitmap& bitmap) {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return {};
    std::vector<ColorRef> palette;
    palette.reserve(256);
    for (const RgbQuad& q : bitmap.Palette())
        palette.emplace_back(q.red, q.green, q.blue);
    // Each pixel is one byte that indexes the palette built above, and the bitmap itself says
    // whether its rows run from the top down.
    pq::DibFormat f{bitmap.Width(), bitmap.Height(), 8, bitmap.TopDown(), palette};
    return pq::ImageFromDib(f, bitmap.Pixels());
}

QImage ToImage(const Dariviri& picture) {
    if (!picture.BitmapReady()) return {};
    // Pixels of 24 bits carry their own colour, so the palette stays empty; the rows are passed as
    // bottom-up.
    pq::DibFormat f{picture.Width(), picture.Height(), 24, false, {}};
    return pq::ImageFromDib(f, picture.BitmapPixels());
}

namespace {

void Place(pq::DC& dc, const QImage& image, int x, int y, int width, int height, bool textMode) {
    // A null image returns before the mapping mode is touched, so a picture that cannot be drawn
    // leaves the DC as it was.
    if (image.isNull()) return;
    // The mode is not put back here: after DrawAt or Draw the DC stays in MM_TEXT.
    if (textMode) dc.SetMapMode(pq::gdi::MM_TEXT);
    dc.DrawImage(pq::Rect::XYWH(x, y, width, height), image);
}

} // namespace

void DrawAt(pq::DC& dc, const TSXbitmap& b, int x, int y) {
    Place(dc, ToImage(b), x, y, b.Width(), b.Height(), true);
}
void Draw(pq::DC& dc, const TSXbitmap& b, int x, int y, int w, int h) {
    Place(dc, ToImage(b), x, y, w, h, true);
}
void DrawStretched(pq::DC& dc, const TSXbitmap& b, int x, int y, int w, int h) {
    Place(dc, ToImage(b), x, y, w, h, false);
}

void DrawAt(pq::DC& dc, const Dariviri& p, int x, int y) {
    Place(dc, ToImage(p), x, y, p.Width(), p.Height(), true);
}
void Draw(pq::DC& dc, const Dariviri& p, int x, int y, int w, int h) {
    Place(dc, ToImage(p), x, y, w, h, true);
}
void DrawStretched(pq::DC& dc, const Dariviri& p, int x, int y, int w, int h) {
    // With false the rectangle is taken in the units of the DC's current mapping mode.
    Place(dc, ToImage(p), x, y, w, h, false);
}

} // namespace quon
