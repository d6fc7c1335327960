// The device context: GDI-like drawing calls over a QPainter on a widget, an image, a printer, an SVG
// generator or a recorded picture, so one drawing routine serves screen, print, preview and clipboard.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QTransform>

#include "platform/qt/gdi.h"

class QPainter;
class QPaintDevice;

namespace platform::qt {

// A set of pixels in device coordinates, combined the GDI way.
class Region {
public:
    Region() = default;
    explicit Region(const Rect& r);
    explicit Region(const QRegion& r) : region_(r) {}
    static Region Polygon(std::span<const Point> points);

    // this = a op b (gdi::RGN_*); gives the kind of the result (gdi::NULLREGION, ...).
    int Combine(const Region& a, const Region& b, int mode);
    void Offset(int dx, int dy) { region_.translate(dx, dy); }
    bool Contains(Point p) const;
    bool IsEmpty() const { return region_.isEmpty(); }
    Rect Box() const;
    int Kind() const;
    const QRegion& Get() const { return region_; }

private:
    QRegion region_;
};

// The pixel layout of a device-independent bitmap: 8 bits through a 256-entry palette, or 24 bits as blue,
// green, red; rows padded to four bytes, stored top-down or bottom-up.
struct DibFormat {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    bool topDown = false;
    // 8-bit bitmaps: colour values (red low byte), 256 entries.
    std::span<const ColorRef> palette;
};

// The bitmap as an image, pixels copied; null when the sizes do not fit the buffer.
QImage ImageFromDib(const DibFormat& format, std::span<const std::uint8_t> pixels);

class DC {
public:
    // Paints on `device` until the DC is destroyed (a widget only inside its paint event).
    explicit DC(QPaintDevice* device);
    // Draws through a painter that someone else began; the painter's state is restored at the end.
    explicit DC(QPainter& painter);
    virtual ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    QPainter& Painter() { return *painter_; }
    bool IsPrinting() const { return printing_; }
    void SetPrinting(bool printing) { printing_ = printing; }
    int GetDeviceCaps(int index) const;

    // Selection gives back what was selected before, for the caller to put back.
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    LogFont SelectFont(const LogFont& font);
    const Pen& CurrentPen() const { return state_.pen; }
    const Brush& CurrentBrush() const { return state_.brush; }
    const LogFont& CurrentFont() const { return state_.font; }

    ColorRef SetTextColor(ColorRef c);
    ColorRef GetTextColor() const { return state_.textColour; }
    ColorRef SetBkColor(ColorRef c);
    ColorRef GetBkColor() const { return state_.bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return state_.bkMode; }
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return state_.textAlign; }
    int SetROP2(int mode);
    int GetROP2() const { return state_.rop2; }

    // Coordinates: device = (logical - window origin) * viewport extent / window extent + viewport origin;
    // the extents count only in the anisotropic mode.
    int SetMapMode(int mode);
    Point SetWindowOrg(int x, int y);
    Point SetViewportOrg(int x, int y);
    Size SetWindowExt(int cx, int cy);
    Size SetViewportExt(int cx, int cy);
    Point LPtoDP(Point p) const;
    Point DPtoLP(Point p) const;

    // Lines leave out their end point, as the next segment starts there.
    Point MoveTo(int x, int y);
    void LineTo(int x, int y);
    Point GetCurrentPosition() const { return state_.position; }
    void Polyline(std::span<const Point> points);
    // Several polylines in one call: counts[i] points each, taken in turn from `points`; the current
    // position stays.
    void PolyPolyline(std::span<const Point> points, std::span<const int> counts);
    void Polygon(std::span<const Point> points);
    // Outline with the pen, inside with the brush; right and bottom outside.
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const Rect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    // Counter-clockwise from the radial through (x3, y3) to the one through (x4, y4).
    void Arc(const Rect& box, Point start, Point end);
    void Pie(const Rect& box, Point start, Point end);
    // Sets the background colour to `c`, as the solid fill always has.
    void FillSolidRect(const Rect& r, ColorRef c);
    void FillRect(const Rect& r, const Brush& brush);
    void FrameRect(const Rect& r, const Brush& brush);
    // Top and left in the first colour, bottom and right in the second.
    void Draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight);
    void DrawEdge(const Rect& r, unsigned edge, unsigned flags);
    void DrawFocusRect(const Rect& r);
    void SetPixel(int x, int y, ColorRef c);
    // The colour at a point of an image device; nothing on any other device or outside it.
    std::optional<ColorRef> GetPixel(int x, int y) const;

    // Text at a reference point placed by the text alignment, turned by the font's escapement.
    void TextOut(int x, int y, std::string_view text);
    // As TextOut; ETO_OPAQUE fills the rectangle with the background colour, ETO_CLIPPED clips to it.
    void ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text);
    // Text laid out in a rectangle (gdi::DT_*); gives the height of the text. DT_CALCRECT sets the
    // rectangle's size and draws nothing.
    int DrawText(std::string_view text, Rect& rect, unsigned format);
    Size GetTextExtent(std::string_view text) const;
    TextMetric GetTextMetrics() const;

    // Clipping, kept as a device region; none means the whole device.
    int SelectClipRgn(const Region* region, int mode = gdi::RGN_COPY);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int OffsetClipRgn(int dx, int dy);
    // The bounds of what may be drawn, in logical coordinates.
    Rect GetClipBox() const;
    bool PtVisible(int x, int y) const;

    // An image copied into the destination, stretched without smoothing when the sizes differ.
    void DrawImage(const Rect& dest, const QImage& image, const Rect* source = nullptr);
    void StretchDIBits(const Rect& dest, const Rect& source, const DibFormat& format,
                       std::span<const std::uint8_t> pixels);
    // Copies from an image device (the memory DC of a cached picture).
    void BitBlt(int x, int y, int w, int h, const DC& source, int sx, int sy);

    int SaveDC();
    // A negative level counts back from the last save.
    bool RestoreDC(int level);

    // The device size in pixels.
    Size DeviceSize() const;

protected:
    struct State {
        Pen pen;
        Brush brush;
        LogFont font;
        ColorRef textColour{0, 0, 0};
        ColorRef bkColour{255, 255, 255};
        int bkMode = gdi::OPAQUE;
        unsigned textAlign = 0;
        int rop2 = gdi::R2_COPYPEN;
        Point position;
        int mapMode = gdi::MM_TEXT;
        Point windowOrg, viewportOrg;
        Size windowExt{1, 1}, viewportExt{1, 1};
        std::optional<QRegion> clip;
    };

    void Begin();
    void ApplyTransform();
    void ApplyClip();
    void ApplyPen();
    void ApplyBrush();
    void ApplyRop();
    void DrawTextAt(int x, int y, std::string_view text, const Rect* opaqueRect, const Rect* clipRect);
    // DrawText for the symbol font: one picture per code, a square of the font's size each.
    int DrawSymbolText(std::string_view text, Rect& rect, unsigned format);
    // A solid fill that leaves the background colour alone.
    void Fill(const Rect& r, ColorRef c);
    // The box of a rectangle or ellipse with pen, brush and mixing applied; nothing when it is empty.
    std::optional<QRect> PrepareShape(int left, int top, int right, int bottom);
    // Combines the clip with a rectangle in logical coordinates.
    int CombineClipRect(int left, int top, int right, int bottom, int mode);
    QImage* TargetImage() const;
    const QFont& CurrentQFont() const;
    // The state's clip within the painter's own; nothing when neither limits the drawing.
    std::optional<QRegion> EffectiveClip() const;

    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    QPaintDevice* device_ = nullptr;
    bool printing_ = false;
    State state_;
    std::vector<State> saved_;
    // The DC's own mapping, and the painter's transform and clip found at the start.
    QTransform own_;
    QTransform base_;
    std::optional<QRegion> baseClip_;
    mutable std::optional<std::pair<LogFont, QFont>> fontCache_;
};

// A memory device: an image of its own with a white background.
class ImageDC : public DC {
public:
    ImageDC(int width, int height, ColorRef background = {255, 255, 255});
    ~ImageDC() override;
    // The image drawn so far; the painter is flushed first.
    const QImage& Image();

private:
    struct Holder {
        QImage image;
    };
    // The image must exist before the DC begins painting on it.
    ImageDC(std::unique_ptr<Holder> holder, ColorRef background);
    std::unique_ptr<Holder> holder_;
};

} // namespace platform::qt
