// The device context over QPainter. Drawing is aliased and in whole pixels like the GDI it stands in for;
// text keeps Qt's smoothing.
#include "platform/qt/dc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygon>

#include "platform/qt/font_map.h"
#include "platform/qt/symbol_font.h"

namespace platform::qt {

namespace {

QColor ToQColor(ColorRef c) {
    return QColor(c.Red(), c.Green(), c.Blue());
}
ColorRef FromQColor(const QColor& c) {
    return ColorRef(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                    static_cast<std::uint8_t>(c.blue()));
}
QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
Rect FromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPolygon ToQPolygon(std::span<const Point> points) {
    QPolygon p;
    p.reserve(static_cast<qsizetype>(points.size()));
    for (Point q : points)
        p.append(QPoint(q.x, q.y));
    return p;
}

// The dash patterns of the one-pixel pens, in pixels on and off.
QList<qreal> DashPattern(PenStyle style) {
    switch (style) {
    case PenStyle::Dash:
        return {18, 6};
    case PenStyle::Dot:
        return {3, 3};
    case PenStyle::DashDot:
        return {9, 6, 3, 6};
    case PenStyle::DashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

} // namespace

// ---- system colours

ColorRef GetSysColor(int index) {
    using namespace gdi;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPalette p = QGuiApplication::palette();
        switch (index) {
        case COLOR_WINDOW:
            return FromQColor(p.color(QPalette::Base));
        case COLOR_WINDOWTEXT:
            return FromQColor(p.color(QPalette::Text));
        case COLOR_HIGHLIGHT:
            return FromQColor(p.color(QPalette::Highlight));
        case COLOR_HIGHLIGHTTEXT:
            return FromQColor(p.color(QPalette::HighlightedText));
        case COLOR_BTNFACE:
            return FromQColor(p.color(QPalette::Button));
        case COLOR_BTNSHADOW:
            return FromQColor(p.color(QPalette::Dark));
        case COLOR_GRAYTEXT:
            return FromQColor(p.color(QPalette::Disabled, QPalette::Text));
        case COLOR_BTNTEXT:
            return FromQColor(p.color(QPalette::ButtonText));
        case COLOR_BTNHIGHLIGHT:
            return FromQColor(p.color(QPalette::Light));
        case COLOR_3DDKSHADOW:
            return FromQColor(p.color(QPalette::Shadow));
        case COLOR_3DLIGHT:
            return FromQColor(p.color(QPalette::Midlight));
        case COLOR_INFOTEXT:
            return FromQColor(p.color(QPalette::ToolTipText));
        case COLOR_INFOBK:
            return FromQColor(p.color(QPalette::ToolTipBase));
        default:
            break;
        }
    }
    switch (index) {
    case COLOR_WINDOW:
        return {255, 255, 255};
    case COLOR_HIGHLIGHT:
        return {0, 120, 215};
    case COLOR_HIGHLIGHTTEXT:
        return {255, 255, 255};
    case COLOR_BTNFACE:
        return {240, 240, 240};
    case COLOR_BTNSHADOW:
        return {160, 160, 160};
    case COLOR_GRAYTEXT:
        return {109, 109, 109};
    case COLOR_BTNHIGHLIGHT:
        return {255, 255, 255};
    case COLOR_3DDKSHADOW:
        return {105, 105, 105};
    case COLOR_3DLIGHT:
        return {227, 227, 227};
    case COLOR_INFOBK:
        return {255, 255, 225};
    default:
        return {0, 0, 0};
    }
}

// ---- regions

Region::Region(const Rect& r) : region_(ToQRect(r)) {}

Region Region::Polygon(std::span<const Point> points) {
    return Region(QRegion(ToQPolygon(points), Qt::OddEvenFill));
}

int Region::Combine(const Region& a, const Region& b, int mode) {
    switch (mode) {
    case gdi::RGN_AND:
        region_ = a.region_.intersected(b.region_);
        break;
    case gdi::RGN_OR:
        region_ = a.region_.united(b.region_);
        break;
    case gdi::RGN_XOR:
        region_ = a.region_.xored(b.region_);
        break;
    case gdi::RGN_DIFF:
        region_ = a.region_.subtracted(b.region_);
        break;
    case gdi::RGN_COPY:
        region_ = a.region_;
        break;
    default:
        return gdi::RGN_ERROR;
    }
    return Kind();
}

bool Region::Contains(Point p) const {
    return region_.contains(QPoint(p.x, p.y));
}
Rect Region::Box() const {
    return FromQRect(region_.boundingRect());
}
int Region::Kind() const {
    if (region_.isEmpty()) return gdi::NULLREGION;
    return region_.rectCount() == 1 ? gdi::SIMPLEREGION : gdi::COMPLEXREGION;
}

// ---- bitmaps

QImage ImageFromDib(const DibFormat& f, std::span<const std::uint8_t> pixels) {
    if (f.width <= 0 || f.height <= 0 || (f.bitsPerPixel != 8 && f.bitsPerPixel != 24)) return {};
    const std::size_t rowBytes = (static_cast<std::size_t>(f.width) * (f.bitsPerPixel / 8) + 3) / 4 * 4;
    if (pixels.size() < rowBytes * static_cast<std::size_t>(f.height)) return {};
    QImage image(f.width, f.height, QImage::Format_RGB32);
    // A size the memory cannot hold gives a null image rather than rows to write into.
    if (image.isNull()) return {};
    std::vector<QRgb> table(256, qRgb(0, 0, 0));
    for (std::size_t i = 0; i < std::min<std::size_t>(256, f.palette.size()); ++i)
        table[i] = qRgb(f.palette[i].Red(), f.palette[i].Green(), f.palette[i].Blue());
    for (int y = 0; y < f.height; ++y) {
        const int sourceRow = f.topDown ? y : f.height - 1 - y;
        const std::uint8_t* src = pixels.data() + rowBytes * static_cast<std::size_t>(sourceRow);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (f.bitsPerPixel == 8) {
            for (int x = 0; x < f.width; ++x)
                dst[x] = table[src[x]];
        } else {
            for (int x = 0; x < f.width; ++x)
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        }
    }
    return image;
}

// ---- the device context

DC::DC(QPaintDevice* device) : ownPainter_(std::make_unique<QPainter>(device)), device_(device) {
    painter_ = ownPainter_.get();
    Begin();
}

DC::DC(QPainter& painter) : painter_(&painter), device_(painter.device()) {
    painter_->save();
    // What the painter had set up stays underneath: its transform is the DC's device space, its clip
    // bounds every clip of the DC.
    base_ = painter.worldTransform();
    if (painter.hasClipping()) baseClip_ = painter.clipRegion();
    Begin();
}

DC::~DC() {
    if (ownPainter_) {
        if (ownPainter_->isActive()) ownPainter_->end();
    } else {
        painter_->restore();
    }
}

void DC::Begin() {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    printing_ = device_ && device_->devType() == QInternal::Printer;
    ApplyTransform();
}

int DC::GetDeviceCaps(int index) const {
    if (!device_) return 0;
    switch (index) {
    case gdi::HORZRES:
        return device_->width();
    case gdi::VERTRES:
        return device_->height();
    case gdi::HORZSIZE:
        return device_->widthMM();
    case gdi::VERTSIZE:
        return device_->heightMM();
    case gdi::LOGPIXELSX:
        return device_->logicalDpiX();
    case gdi::LOGPIXELSY:
        return device_->logicalDpiY();
    default:
        return 0;
    }
}

Size DC::DeviceSize() const {
    return device_ ? Size{device_->width(), device_->height()} : Size{};
}

Pen DC::SelectPen(const Pen& pen) {
    return std::exchange(state_.pen, pen);
}
Brush DC::SelectBrush(const Brush& brush) {
    return std::exchange(state_.brush, brush);
}
LogFont DC::SelectFont(const LogFont& font) {
    return std::exchange(state_.font, font);
}
ColorRef DC::SetTextColor(ColorRef c) {
    return std::exchange(state_.textColour, c);
}
ColorRef DC::SetBkColor(ColorRef c) {
    return std::exchange(state_.bkColour, c);
}
int DC::SetBkMode(int mode) {
    return std::exchange(state_.bkMode, mode);
}
unsigned DC::SetTextAlign(unsigned align) {
    return std::exchange(state_.textAlign, align);
}
int DC::SetROP2(int mode) {
    return std::exchange(state_.rop2, mode);
}

int DC::SetMapMode(int mode) {
    const int old = std::exchange(state_.mapMode, mode);
    ApplyTransform();
    return old;
}
Point DC::SetWindowOrg(int x, int y) {
    const Point old = std::exchange(state_.windowOrg, Point{x, y});
    ApplyTransform();
    return old;
}
Point DC::SetViewportOrg(int x, int y) {
    const Point old = std::exchange(state_.viewportOrg, Point{x, y});
    ApplyTransform();
    return old;
}
Size DC::SetWindowExt(int cx, int cy) {
    const Size old = state_.windowExt;
    if (cx != 0 && cy != 0) state_.windowExt = {cx, cy};
    ApplyTransform();
    return old;
}
Size DC::SetViewportExt(int cx, int cy) {
    const Size old = state_.viewportExt;
    if (cx != 0 && cy != 0) state_.viewportExt = {cx, cy};
    ApplyTransform();
    return old;
}

void DC::ApplyTransform() {
    QTransform t;
    t.translate(state_.viewportOrg.x, state_.viewportOrg.y);
    if (state_.mapMode == gdi::MM_ANISOTROPIC)
        t.scale(static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx,
                static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy);
    t.translate(-state_.windowOrg.x, -state_.windowOrg.y);
    own_ = t;
    painter_->setWorldTransform(own_ * base_);
    ApplyClip();
}

Point DC::LPtoDP(Point p) const {
    const QPoint q = own_.map(QPoint(p.x, p.y));
    return {q.x(), q.y()};
}
Point DC::DPtoLP(Point p) const {
    const QPoint q = own_.inverted().map(QPoint(p.x, p.y));
    return {q.x(), q.y()};
}

void DC::ApplyClip() {
    const auto region = EffectiveClip();
    if (!region) {
        painter_->setClipping(false);
        return;
    }
    // The region is kept in device pixels, so it is set while only the painter's own transform is in force.
    painter_->setWorldTransform(base_);
    painter_->setClipRegion(*region);
    painter_->setWorldTransform(own_ * base_);
}

void DC::ApplyPen() {
    if (state_.pen.style == PenStyle::Null) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(state_.pen.colour));
    if (state_.pen.width <= 1) {
        pen.setWidth(0);
        pen.setCosmetic(true);
    } else {
        pen.setWidth(state_.pen.width);
    }
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const auto dashes = DashPattern(state_.pen.style);
    if (!dashes.isEmpty()) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(dashes);
    }
    painter_->setPen(pen);
}

void DC::ApplyBrush() {
    if (state_.brush.style == BrushStyle::Null)
        painter_->setBrush(Qt::NoBrush);
    else
        painter_->setBrush(ToQColor(state_.brush.colour));
}

void DC::ApplyRop() {
    // Mixing needs a raster device; pictures, printers and SVG draw plainly.
    const bool raster =
        painter_->paintEngine() && painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    switch (raster ? state_.rop2 : gdi::R2_COPYPEN) {
    case gdi::R2_NOTXORPEN:
        painter_->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    case gdi::R2_XORPEN:
        painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case gdi::R2_NOT:
        painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    default:
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    if (state_.rop2 == gdi::R2_BLACK || state_.rop2 == gdi::R2_WHITE) {
        QPen p = painter_->pen();
        if (p.style() != Qt::NoPen) {
            p.setColor(state_.rop2 == gdi::R2_BLACK ? Qt::black : Qt::white);
            painter_->setPen(p);
        }
    }
}

Point DC::MoveTo(int x, int y) {
    return std::exchange(state_.position, Point{x, y});
}

void DC::LineTo(int x, int y) {
    const Point from = state_.position;
    state_.position = {x, y};
    if (state_.pen.style == PenStyle::Null) return;
    ApplyPen();
    ApplyRop();
    if (state_.pen.width > 1) {
        painter_->drawLine(from.x, from.y, x, y);
        return;
    }
    // A thin line stops one step before its end point, so that joined segments and XOR lines do not
    // paint the joints twice.
    const int dx = x - from.x, dy = y - from.y;
    const int n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0) return;
    if (n == 1) {
        painter_->drawPoint(from.x, from.y);
        return;
    }
    const auto step = [n](int d) {
        const double v = static_cast<double>(d) * (n - 1) / n;
        return static_cast<int>(std::lround(v));
    };
    painter_->drawLine(from.x, from.y, from.x + step(dx), from.y + step(dy));
}

void DC::Polyline(std::span<const Point> points) {
    if (points.empty()) return;
    const Point keep = state_.position;
    MoveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        LineTo(points[i].x, points[i].y);
    state_.position = keep;
}

namespace {

// Thin solid polylines written straight into a 32-bit image: the painter would stroke each segment
// with its general machinery, which costs many times more for the thousands of segments of a profile
// view. Only for an unclipped image under a plain translation; the end point of each run is left out
// as a thin line leaves out its end point.
bool DrawThinRunsIntoImage(QPainter& painter, QPaintDevice* device, std::span<const Point> points,
                           std::span<const int> counts, QRgb colour) {
    if (!device || device->devType() != QInternal::Image || painter.hasClipping()) return false;
    if (painter.deviceTransform().type() > QTransform::TxTranslate) return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int ox = static_cast<int>(painter.deviceTransform().dx());
    const int oy = static_cast<int>(painter.deviceTransform().dy());
    const int w = image->width(), h = image->height();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const QRgb pixel = colour | 0xFF000000u;
    auto plot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) reinterpret_cast<QRgb*>(bits + y * stride)[x] = pixel;
    };
    std::size_t at = 0;
    for (int c : counts) {
        if (c <= 0) continue;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c), points.size() - at);
        for (std::size_t i = 1; i < n; ++i) {
            int x0 = points[at + i - 1].x + ox, y0 = points[at + i - 1].y + oy;
            const int x1 = points[at + i].x + ox, y1 = points[at + i].y + oy;
            // A segment wholly outside the image costs nothing.
            if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= w && x1 >= w) || (y0 >= h && y1 >= h)) continue;
            const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
            const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
            int err = dx + dy;
            // Every pixel from the start up to, not including, the end point; joints are drawn once.
            while (x0 != x1 || y0 != y1) {
                plot(x0, y0);
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x0 += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y0 += sy;
                }
            }
        }
        at += n;
        if (at >= points.size()) break;
    }
    return true;
}

} // namespace

void DC::PolyPolyline(std::span<const Point> points, std::span<const int> counts) {
    if (state_.pen.style == PenStyle::Null || points.empty()) return;
    if (state_.pen.width <= 1 && state_.pen.style == PenStyle::Solid && state_.rop2 == gdi::R2_COPYPEN &&
        DrawThinRunsIntoImage(*painter_, device_, points, counts, ToQColor(state_.pen.colour).rgb()))
        return;
    // The pen and the raster operation are set once for all polylines.
    ApplyPen();
    ApplyRop();
    const bool thin = state_.pen.width <= 1;
    if (thin) {
        // A flat cap leaves out the last pixel of a thin polyline, as the end point of a line is left out.
        QPen pen = painter_->pen();
        pen.setCapStyle(Qt::FlatCap);
        painter_->setPen(pen);
    }
    std::vector<QPoint> run;
    std::size_t at = 0;
    for (int c : counts) {
        if (c <= 0) continue;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c), points.size() - at);
        run.clear();
        for (std::size_t i = 0; i < n; ++i)
            run.emplace_back(points[at + i].x, points[at + i].y);
        if (n >= 2) painter_->drawPolyline(run.data(), static_cast<int>(n));
        at += n;
        if (at >= points.size()) break;
    }
}

void DC::Polygon(std::span<const Point> points) {
    if (points.size() < 2) return;
    ApplyPen();
    ApplyBrush();
    ApplyRop();
    painter_->drawPolygon(ToQPolygon(points), Qt::OddEvenFill);
}

std::optional<QRect> DC::PrepareShape(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return std::nullopt;
    ApplyPen();
    ApplyBrush();
    ApplyRop();
    // With a pen the outline runs on the last column and row inside; without one the filled part is a
    // pixel smaller on the right and at the bottom, as the drawing code expects.
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

void DC::Rectangle(int left, int top, int right, int bottom) {
    if (const auto box = PrepareShape(left, top, right, bottom)) painter_->drawRect(*box);
}

void DC::Ellipse(int left, int top, int right, int bottom) {
    if (const auto box = PrepareShape(left, top, right, bottom)) painter_->drawEllipse(*box);
}

namespace {

// The angles of the two radials in sixteenths of a degree, counter-clockwise as the screen shows it.
std::pair<int, int> ArcAngles(const Rect& box, Point start, Point end) {
    const double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
    const double rx = std::max(1.0, (box.right - box.left - 1) / 2.0);
    const double ry = std::max(1.0, (box.bottom - box.top - 1) / 2.0);
    const auto angle = [&](Point p) {
        double a = std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx) * 180.0 / std::numbers::pi;
        if (a < 0) a += 360.0;
        return a;
    };
    const double a0 = angle(start), a1 = angle(end);
    double span = a1 - a0;
    if (span <= 0) span += 360.0;
    return {static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround(span * 16))};
}

} // namespace

void DC::Arc(const Rect& box, Point start, Point end) {
    if (state_.pen.style == PenStyle::Null) return;
    const auto [a, span] = ArcAngles(box, start, end);
    ApplyPen();
    ApplyRop();
    painter_->drawArc(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1), a, span);
}

void DC::Pie(const Rect& box, Point start, Point end) {
    const auto [a, span] = ArcAngles(box, start, end);
    ApplyPen();
    ApplyBrush();
    ApplyRop();
    painter_->drawPie(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1), a, span);
}

void DC::Fill(const Rect& r, ColorRef c) {
    if (r.IsEmpty()) return;
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(ToQRect(r), ToQColor(c));
}

void DC::FillSolidRect(const Rect& r, ColorRef c) {
    // The solid fill leaves its colour as the background colour; drawing code that needs its own puts it
    // back afterwards.
    state_.bkColour = c;
    Fill(r, c);
}

void DC::FillRect(const Rect& r, const Brush& brush) {
    if (r.IsEmpty() || brush.style == BrushStyle::Null) return;
    Fill(r, brush.colour);
}

void DC::FrameRect(const Rect& r, const Brush& brush) {
    if (r.IsEmpty() || brush.style == BrushStyle::Null) return;
    Fill({r.left, r.top, r.right, r.top + 1}, brush.colour);
    Fill({r.left, r.bottom - 1, r.right, r.bottom}, brush.colour);
    Fill({r.left, r.top, r.left + 1, r.bottom}, brush.colour);
    Fill({r.right - 1, r.top, r.right, r.bottom}, brush.colour);
}

void DC::Draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
    if (r.IsEmpty()) return;
    FillSolidRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolidRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void DC::DrawEdge(const Rect& r, unsigned edge, unsigned flags) {
    using namespace gdi;
    const ColorRef light = GetSysColor(COLOR_BTNHIGHLIGHT), face = GetSysColor(COLOR_3DLIGHT);
    const ColorRef shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
    Rect q = r;
    const auto ring = [&](ColorRef tl, ColorRef br) {
        if (flags & BF_TOP) Fill({q.left, q.top, q.right, q.top + 1}, tl);
        if (flags & BF_LEFT) Fill({q.left, q.top, q.left + 1, q.bottom}, tl);
        if (flags & BF_BOTTOM) Fill({q.left, q.bottom - 1, q.right, q.bottom}, br);
        if (flags & BF_RIGHT) Fill({q.right - 1, q.top, q.right, q.bottom}, br);
        q = q.Inflate(-1, -1);
    };
    if (edge & BDR_RAISEDOUTER)
        ring(face, dark);
    else if (edge & BDR_SUNKENOUTER)
        ring(shadow, light);
    if (edge & BDR_RAISEDINNER)
        ring(light, shadow);
    else if (edge & BDR_SUNKENINNER)
        ring(dark, face);
}

void DC::DrawFocusRect(const Rect& r) {
    if (r.IsEmpty()) return;
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DotLine);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    const bool raster =
        painter_->paintEngine() && painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    painter_->setCompositionMode(raster ? QPainter::RasterOp_NotSourceXorDestination
                                        : QPainter::CompositionMode_SourceOver);
    painter_->drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DC::SetPixel(int x, int y, ColorRef c) {
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(QRect(x, y, 1, 1), ToQColor(c));
}

QImage* DC::TargetImage() const {
    if (!device_ || device_->devType() != QInternal::Image) return nullptr;
    return static_cast<QImage*>(device_);
}

std::optional<ColorRef> DC::GetPixel(int x, int y) const {
    const QImage* image = TargetImage();
    if (!image) return std::nullopt;
    const Point d = LPtoDP({x, y});
    if (!image->rect().contains(d.x, d.y)) return std::nullopt;
    return FromQColor(image->pixelColor(d.x, d.y));
}

// ---- text

const QFont& DC::CurrentQFont() const {
    // Views draw many labels in one font; matching a face is the costly part of a text call.
    if (!fontCache_ || !(fontCache_->first == state_.font))
        fontCache_.emplace(state_.font, ToQFont(state_.font, device_));
    return fontCache_->second;
}

void DC::DrawTextAt(int x, int y, std::string_view text, const Rect* opaqueRect, const Rect* clipRect) {
    const bool updateCp = (state_.textAlign & gdi::TA_UPDATECP) != 0;
    if (updateCp) {
        x = state_.position.x;
        y = state_.position.y;
    }
    // The symbol font's codes are pictures drawn in squares of the font's size, not characters.
    const bool symbols = IsSymbolFace(state_.font.face);
    const QString s = symbols ? QString() : ToQString(text);
    const QFont& font = CurrentQFont();
    const QFontMetrics m(font, device_);
    const int em = std::max(1, font.pixelSize());
    const int w = symbols ? em * static_cast<int>(text.size()) : m.horizontalAdvance(s);
    const int ascent = m.ascent(), descent = m.descent();

    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (opaqueRect) painter_->fillRect(ToQRect(*opaqueRect), ToQColor(state_.bkColour));
    if (clipRect) painter_->setClipRect(ToQRect(*clipRect), Qt::IntersectClip);

    int dx = 0;
    switch (state_.textAlign & gdi::TA_CENTER) {
    case gdi::TA_CENTER:
        dx = -w / 2;
        break;
    case gdi::TA_RIGHT:
        dx = -w;
        break;
    default:
        break;
    }
    int baseline = ascent;
    switch (state_.textAlign & gdi::TA_BASELINE) {
    case gdi::TA_BASELINE:
        baseline = 0;
        break;
    case gdi::TA_BOTTOM:
        baseline = -descent;
        break;
    default:
        break;
    }
    painter_->translate(x, y);
    if (state_.font.escapement != 0) painter_->rotate(-state_.font.escapement / 10.0);
    if (state_.bkMode == gdi::OPAQUE && !opaqueRect)
        painter_->fillRect(QRect(dx, baseline - ascent, w, ascent + descent), ToQColor(state_.bkColour));
    if (symbols) {
        PaintSymbols(*painter_, dx, baseline - ascent + (ascent + descent - em) / 2.0, em, text,
                     ToQColor(state_.textColour));
    } else {
        painter_->setFont(font);
        painter_->setPen(ToQColor(state_.textColour));
        painter_->drawText(QPoint(dx, baseline), s);
    }
    painter_->restore();

    if (updateCp && (state_.textAlign & gdi::TA_CENTER) == gdi::TA_LEFT) {
        const double a = state_.font.escapement / 10.0 * std::numbers::pi / 180.0;
        state_.position.x += static_cast<int>(std::lround(w * std::cos(a)));
        state_.position.y -= static_cast<int>(std::lround(w * std::sin(a)));
    }
}

void DC::TextOut(int x, int y, std::string_view text) {
    DrawTextAt(x, y, text, nullptr, nullptr);
}

void DC::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text) {
    const Rect* opaque = (rect && (options & gdi::ETO_OPAQUE)) ? rect : nullptr;
    const Rect* clip = (rect && (options & gdi::ETO_CLIPPED)) ? rect : nullptr;
    if (text.empty()) {
        if (opaque) Fill(*opaque, state_.bkColour);
        return;
    }
    DrawTextAt(x, y, text, opaque, clip);
}

int DC::DrawText(std::string_view text, Rect& rect, unsigned format) {
    using namespace gdi;
    const QFont& font = CurrentQFont();
    const QFontMetrics m(font, device_);
    if (IsSymbolFace(state_.font.face)) return DrawSymbolText(text, rect, format);
    QString s = ToQString(text);
    int flags = 0;
    flags |= (format & DT_RIGHT) ? Qt::AlignRight : (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_BOTTOM)    ? Qt::AlignBottom
                 : (format & DT_VCENTER) ? Qt::AlignVCenter
                                         : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
    }
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if ((format & DT_END_ELLIPSIS) && !(format & DT_WORDBREAK))
        s = m.elidedText(s, Qt::ElideRight, rect.Width(), flags);

    const QRect box = ToQRect(rect);
    const QRect need =
        m.boundingRect(QRect(box.left(), box.top(), (format & DT_WORDBREAK) ? box.width() : 1 << 20, 1 << 20),
                       (flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight)) |
                           Qt::AlignTop | Qt::AlignLeft,
                       s);
    if (format & DT_CALCRECT) {
        rect.right = rect.left + need.width();
        rect.bottom = rect.top + need.height();
        return need.height();
    }
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(format & DT_NOCLIP)) painter_->setClipRect(box, Qt::IntersectClip);
    painter_->setFont(font);
    QRect drawn;
    if (state_.bkMode == OPAQUE) {
        const QRect where = painter_->boundingRect(box, flags, s);
        painter_->fillRect(where, ToQColor(state_.bkColour));
    }
    painter_->setPen(ToQColor(state_.textColour));
    painter_->drawText(box, flags, s, &drawn);
    painter_->restore();
    return need.height();
}

Size DC::GetTextExtent(std::string_view text) const {
    const QFontMetrics m(CurrentQFont(), device_);
    if (IsSymbolFace(state_.font.face))
        return {std::max(1, CurrentQFont().pixelSize()) * static_cast<int>(text.size()),
                m.ascent() + m.descent()};
    return {m.horizontalAdvance(ToQString(text)), m.ascent() + m.descent()};
}

int DC::DrawSymbolText(std::string_view text, Rect& rect, unsigned format) {
    using namespace gdi;
    const QFont& font = CurrentQFont();
    const QFontMetrics m(font, device_);
    const int em = std::max(1, font.pixelSize());
    const int w = em * static_cast<int>(text.size()), h = m.ascent() + m.descent();
    if (format & DT_CALCRECT) {
        rect.right = rect.left + w;
        rect.bottom = rect.top + h;
        return h;
    }
    const QRect box = ToQRect(rect);
    int x = box.left(), y = box.top();
    if (format & DT_RIGHT)
        x = box.right() + 1 - w;
    else if (format & DT_CENTER)
        x = box.left() + (box.width() - w) / 2;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = box.bottom() + 1 - h;
        else if (format & DT_VCENTER)
            y = box.top() + (box.height() - h) / 2;
    }
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(format & DT_NOCLIP)) painter_->setClipRect(box, Qt::IntersectClip);
    if (state_.bkMode == OPAQUE) painter_->fillRect(QRect(x, y, w, h), ToQColor(state_.bkColour));
    PaintSymbols(*painter_, x, y + (h - em) / 2.0, em, text, ToQColor(state_.textColour));
    painter_->restore();
    return h;
}

TextMetric DC::GetTextMetrics() const {
    const QFont& f = CurrentQFont();
    const QFontMetrics m(f, device_);
    TextMetric t;
    t.ascent = m.ascent();
    t.descent = m.descent();
    t.height = t.ascent + t.descent;
    t.internalLeading = std::max(0, t.height - f.pixelSize());
    t.externalLeading = std::max(0, m.leading());
    t.aveCharWidth = m.averageCharWidth();
    t.maxCharWidth = m.maxWidth();
    return t;
}

// ---- clipping

int DC::SelectClipRgn(const Region* region, int mode) {
    if (!region) {
        if (mode != gdi::RGN_COPY) return gdi::RGN_ERROR;
        state_.clip.reset();
        ApplyClip();
        return gdi::SIMPLEREGION;
    }
    const QRegion whole(QRect(0, 0, DeviceSize().cx, DeviceSize().cy));
    const QRegion current = state_.clip.value_or(whole);
    Region result;
    // Copying selects the region given; the other modes combine it with the present clip.
    const int kind = mode == gdi::RGN_COPY ? result.Combine(*region, *region, mode)
                                           : result.Combine(Region(current), *region, mode);
    if (kind == gdi::RGN_ERROR) return kind;
    state_.clip = result.Get();
    ApplyClip();
    return kind;
}

int DC::CombineClipRect(int left, int top, int right, int bottom, int mode) {
    const QRect device = own_.mapRect(QRect(left, top, right - left, bottom - top));
    const Region r{QRegion(device)};
    return SelectClipRgn(&r, mode);
}

int DC::IntersectClipRect(int left, int top, int right, int bottom) {
    return CombineClipRect(left, top, right, bottom, gdi::RGN_AND);
}

int DC::ExcludeClipRect(int left, int top, int right, int bottom) {
    return CombineClipRect(left, top, right, bottom, gdi::RGN_DIFF);
}

int DC::OffsetClipRgn(int dx, int dy) {
    if (!state_.clip) return gdi::SIMPLEREGION;
    state_.clip->translate(dx, dy);
    ApplyClip();
    return Region(*state_.clip).Kind();
}

std::optional<QRegion> DC::EffectiveClip() const {
    if (state_.clip && baseClip_) return state_.clip->intersected(*baseClip_);
    if (state_.clip) return state_.clip;
    return baseClip_;
}

Rect DC::GetClipBox() const {
    const QRect whole(0, 0, DeviceSize().cx, DeviceSize().cy);
    const auto clip = EffectiveClip();
    const QRect box = clip ? clip->boundingRect() : whole;
    return FromQRect(own_.inverted().mapRect(box));
}

bool DC::PtVisible(int x, int y) const {
    const Point d = LPtoDP({x, y});
    if (const auto clip = EffectiveClip()) return clip->contains(QPoint(d.x, d.y));
    return d.x >= 0 && d.y >= 0 && d.x < DeviceSize().cx && d.y < DeviceSize().cy;
}

// ---- bitmaps

void DC::DrawImage(const Rect& dest, const QImage& image, const Rect* source) {
    if (image.isNull() || dest.IsEmpty()) return;
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->drawImage(ToQRect(dest), image, source ? ToQRect(*source) : image.rect());
}

void DC::StretchDIBits(const Rect& dest, const Rect& source, const DibFormat& format,
                       std::span<const std::uint8_t> pixels) {
    const QImage image = ImageFromDib(format, pixels);
    DrawImage(dest, image, &source);
}

void DC::BitBlt(int x, int y, int w, int h, const DC& source, int sx, int sy) {
    const QImage* image = source.TargetImage();
    if (!image || w <= 0 || h <= 0) return;
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(QRect(x, y, w, h), *image, QRect(sx, sy, w, h));
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- saved states

int DC::SaveDC() {
    saved_.push_back(state_);
    return static_cast<int>(saved_.size());
}

bool DC::RestoreDC(int level) {
    const int count = static_cast<int>(saved_.size());
    const int target = level < 0 ? count + level + 1 : level;
    if (target < 1 || target > count) return false;
    state_ = saved_[static_cast<std::size_t>(target - 1)];
    saved_.resize(static_cast<std::size_t>(target - 1));
    ApplyTransform();
    return true;
}

// ---- the memory device

ImageDC::ImageDC(int width, int height, ColorRef background)
    : ImageDC(std::make_unique<Holder>(
                  Holder{QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32)}),
              background) {}

ImageDC::ImageDC(std::unique_ptr<Holder> holder, ColorRef background)
    : DC((holder->image.fill(ToQColor(background)), &holder->image)), holder_(std::move(holder)) {}

ImageDC::~ImageDC() {
    // The painter must end before the image it paints on goes.
    if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
}

const QImage& ImageDC::Image() {
    return holder_->image;
}

} // namespace platform::qt
