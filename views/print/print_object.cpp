// The base behaviour of the print objects and the two helpers every list drawing uses.
#include "views/print/print_object.h"

namespace views {

// Turns layout rectangles into device rectangles and draws print objects through their virtual
// Draw and DrawFrame. Each edge is rounded by itself, not the size, so two objects that share an
// edge in the layout share it at any scale.
Rect ScaleRect(const Rect& rect, double factor) {
    return {RoundToInt(factor * rect.left), RoundToInt(factor * rect.top), RoundToInt(factor * rect.right),
            RoundToInt(factor * rect.bottom)};
}

// The comparisons are strict, so rectangles that only touch, or an empty one, do not intersect.
bool RectsIntersect(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

void PrintObjectImpl::SetRect(const Rect& r) {
    rect = r;
    if (r.Height() < 50 || r.Width() < 50) enabled = false;
}

void PrintObjectImpl::Scale(float factor) {
    rect = ScaleRect(rect, factor);
}

void PrintObjectImpl::DrawFrame(platform::qt::DC& dc, float scale) {
    dc.Rectangle(ScaleRect(rect, scale));
}

void DrawPrintObject(PrintObjectImpl& object, platform::qt::DC& dc, const Rect& clip, float scale, Point origin,
                     bool highlight) {
    // Negated so that the layout point `origin` lands on device 0: at scale 0.5 an origin.x of
    // 1000 gives dx -500.
    const int dx = RoundToInt(-static_cast<double>(scale) * origin.x);
    const int dy = RoundToInt(-static_cast<double>(scale) * origin.y);
    if (highlight) dc.FillSolidRect(object.DeviceRect(scale, dx, dy).Inflate(1, 1), ColorRef(200, 255, 200));
    object.Draw(dc, clip, scale, dx, dy);
}

void DrawObjectFrame(PrintObjectImpl& object, platform::qt::DC& dc, float scale) {
    if (!object.enabled) return;
    object.DrawFrame(dc, scale);
}

} // namespace views
