// Rubber bands, lassos and drag frames drawn with the not-xor pen while the mouse moves, outside any paint
// event. Drawing a shape a second time erases it, as with the not-xor pen; the widget draws the shapes
// that are shown over its content at the end of each paint.
#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/qt/dc.h"

namespace platform::qt {

class XorOverlay {
public:
    explicit XorOverlay(QWidget* widget) : widget_(widget) {}

    // Each call shows the shape, or takes it away when the same shape is shown.
    void ToggleLine(Point from, Point to, const Pen& pen = Pen::Solid(ColorRef(0, 0, 0)));
    void TogglePolyline(std::vector<Point> points, const Pen& pen = Pen::Solid(ColorRef(0, 0, 0)));
    void ToggleRect(const Rect& rect, const Pen& pen = Pen::Solid(ColorRef(0, 0, 0)));
    void Clear();
    bool IsEmpty() const { return shapes_.empty(); }
    std::size_t Count() const { return shapes_.size(); }

    // Draws the shown shapes; the last call of the widget's paint event, in the widget's own coordinates.
    void Paint(DC& dc) const;

private:
    struct Shape {
        std::vector<Point> points;
        bool closed = false;
        Pen pen;
        friend bool operator==(const Shape& a, const Shape& b) {
            return a.points == b.points && a.closed == b.closed && a.pen == b.pen;
        }
    };
    void Toggle(Shape shape);

    QPointer<QWidget> widget_;
    std::vector<Shape> shapes_;
};

} // namespace platform::qt
