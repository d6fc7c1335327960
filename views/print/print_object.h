// The objects of a page layout: a rectangle in hundredths of a millimetre that draws its part of a data
// window for any clip rectangle and scale, with the sub-items (the information fields of a text object)
// that the preview lets the person show, size and reorder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/qt/dc.h"

namespace views {

class PrintSource;
using platform::qt::Point;
using platform::qt::Rect;

// Rounded to the nearest integer (halves away from zero), held inside the int range.
inline int RoundToInt(double v) {
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::lround(std::clamp(v, lo, hi)));
}
// Truncated toward zero, held inside the int range.
inline int TruncToInt(double v) {
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(v, lo, hi));
}

// Each coordinate rounded(factor x coordinate).
Rect ScaleRect(const Rect& rect, double factor);
bool RectsIntersect(const Rect& a, const Rect& b);

class PrintObjectImpl {
public:
    explicit PrintObjectImpl(PrintSource* view, bool axis = true) : axisFlag(axis), view_(view) {}
    virtual ~PrintObjectImpl() = default;
    PrintObjectImpl(const PrintObjectImpl&) = delete;
    PrintObjectImpl& operator=(const PrintObjectImpl&) = delete;

    // Copies the rectangle; below 50 in either direction the object becomes disabled (and stays so).
    virtual void SetRect(const Rect& r);
    virtual void Scale(float factor);
    virtual unsigned SubItemCount() const { return 0; }
    virtual void SetSubItemRect(unsigned index, const Rect& r) { (void)index, (void)r; }
    virtual Rect SubItemRect(unsigned index) const {
        (void)index;
        return rect;
    }
    virtual void MoveSubItem(unsigned from, unsigned to) { (void)from, (void)to; }
    virtual void ShowSubItem(unsigned index, bool show) { (void)index, (void)show; }
    virtual bool IsSubItemShown(unsigned index) const {
        (void)index;
        return false;
    }
    virtual bool Intersects(const Rect& r) const { return RectsIntersect(r, rect); }
    // Draws what meets `clip` (device coordinates of the DC); the object's device rectangle is
    // rounded(scale x rect) moved by (dx, dy). The DC's origin, pens, brushes and fonts come back as they were.
    virtual void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) = 0;
    // What lies outside the rectangle: axes and titles.
    virtual void DrawPart(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) {
        (void)dc, (void)clip, (void)scale, (void)dx, (void)dy;
    }
    // The scaled rectangle with the current pen and brush.
    virtual void DrawFrame(platform::qt::DC& dc, float scale);
    // Disables the object when its data is missing; answers whether the data is there.
    virtual bool Refresh() { return true; }
    virtual bool CanBeHeader() const { return true; }
    virtual std::string Name() const = 0;
    virtual std::string SubItemName(unsigned index) const {
        (void)index;
        return {};
    }

    // The device rectangle of a Draw call.
    Rect DeviceRect(float scale, int dx, int dy) const { return ScaleRect(rect, scale).Offset(dx, dy); }
    PrintSource* View() const { return view_; }

    Rect rect;
    // 1 for the row axis (the row dendrogram, the row profile legend), 0 for the column axis.
    bool axisFlag = true;
    bool enabled = true;
    // In the main area (true) or in a header.
    bool inMain = true;
    // A header object: left (vertical list) or top header (horizontal list); false: right or bottom.
    bool firstSide = true;

protected:
    PrintSource* view_;
};

using PrintObject = std::shared_ptr<PrintObjectImpl>;

// Fills the object's device rectangle grown by a pixel with RGB(200,255,200) when highlighted, then draws
// it with the offsets of `origin` (layout units).
void DrawPrintObject(PrintObjectImpl& object, platform::qt::DC& dc, const Rect& clip, float scale, Point origin,
                     bool highlight);
// The object's frame, unless it is disabled.
void DrawObjectFrame(PrintObjectImpl& object, platform::qt::DC& dc, float scale);

} // namespace views
