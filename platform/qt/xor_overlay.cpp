// Shapes toggled by not-xor drawing, shown over a widget's content.
#include "platform/qt/xor_overlay.h"

#include <algorithm>

namespace platform::qt {

void XorOverlay::Toggle(Shape shape) {
    const auto it = std::find(shapes_.begin(), shapes_.end(), shape);
    QRect area;
    for (Point p : shape.points)
        area |= QRect(p.x, p.y, 1, 1);
    // Only the shape's own pixels need painting again, with room for a wide pen.
    const int margin = std::max(2, shape.pen.width + 1);
    if (it == shapes_.end())
        shapes_.push_back(std::move(shape));
    else
        shapes_.erase(it);
    if (widget_) widget_->update(area.adjusted(-margin, -margin, margin, margin));
}

void XorOverlay::ToggleLine(Point from, Point to, const Pen& pen) {
    Toggle({{from, to}, false, pen});
}

void XorOverlay::TogglePolyline(std::vector<Point> points, const Pen& pen) {
    if (points.size() >= 2) Toggle({std::move(points), false, pen});
}

void XorOverlay::ToggleRect(const Rect& r, const Pen& pen) {
    // The outline of the rectangle, its right and bottom edges outside as everywhere.
    Toggle({{{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}},
            true,
            pen});
}

void XorOverlay::Clear() {
    shapes_.clear();
    if (widget_) widget_->update();
}

void XorOverlay::Paint(DC& dc) const {
    if (shapes_.empty()) return;
    const int rop = dc.SetROP2(gdi::R2_NOTXORPEN);
    const Pen pen = dc.CurrentPen();
    for (const Shape& s : shapes_) {
        dc.SelectPen(s.pen);
        std::vector<Point> path = s.points;
        if (s.closed) path.push_back(path.front());
        dc.Polyline(path);
    }
    dc.SelectPen(pen);
    dc.SetROP2(rop);
}

} // namespace platform::qt
