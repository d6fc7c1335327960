// Drawing services shared by the views, dialogs and print objects.
#include "session/ui/drawing_utilities.h"

#include <algorithm>
#include <map>

#include <QImageWriter>
#include <QMimeDatabase>

#include "foundation/axis_ticks.h"
#include "foundation/ui/scoped_font.h"

namespace pq = platform::qt;
using pq::gdi::COLOR_3DDKSHADOW;
using pq::gdi::COLOR_BTNFACE;
using pq::gdi::COLOR_WINDOWTEXT;

const pq::Brush& BlueBrush() {
    static const pq::Brush b = pq::Brush::Solid(ColorRef(0, 0, 255));
    return b;
}
const pq::Pen& WindowTextPen() {
    // The system colour is read on the first call and kept, so a later change of the colour scheme
    // does not reach this pen. The same goes for the button-face pen.
    static const pq::Pen p = pq::Pen::Solid(pq::GetSysColor(COLOR_WINDOWTEXT));
    return p;
}
const pq::Pen& ButtonFacePen() {
    static const pq::Pen p = pq::Pen::Solid(pq::GetSysColor(COLOR_BTNFACE));
    return p;
}
const pq::Pen& BluePen() {
    static const pq::Pen p = pq::Pen::Solid(ColorRef(0, 0, 255));
    return p;
}

void FillRectColour(pq::DC& dc, const pq::Rect& rect, ColorRef colour) {
    dc.FillRect(rect, pq::Brush::Solid(colour));
}

void FillRectColourXYWH(pq::DC& dc, int x, int y, int width, int height, ColorRef colour) {
    FillRectColour(dc, pq::Rect::XYWH(x, y, width, height), colour);
}

void DrawArrowMarker(int x, int y, pq::DC& dc, bool highlight) {
    // FillSolidRect changes the DC's background colour, so the caller's is put back at the end.
    const ColorRef background = dc.GetBkColor();
    const ColorRef face = highlight ? pq::GetSysColor(COLOR_BTNFACE) : ColorRef(92, 92, 255);
    dc.FillSolidRect(pq::Rect::XYWH(x, y + 3, 8, 5), face);
    // Five columns, each one pixel lower and two shorter than the last: heights 9, 7, 5, 3 and 1.
    // They start at x + 6 and so overlap the last two columns of the bar.
    for (int i = 0; i < 5; ++i)
        dc.FillSolidRect(pq::Rect::XYWH(x + 6 + i, y + 1 + i, 1, 9 - 2 * i), face);
    const ColorRef shadow = pq::GetSysColor(COLOR_3DDKSHADOW);
    dc.FillSolidRect(pq::Rect::XYWH(x + 1, y + 8, 5, 1), shadow);
    // Column i of the triangle ends at y + 9 - i, so its shadow pixel lies directly below, at y +
    // 10 - i.
    for (int i = 0; i < 5; ++i)
        dc.FillSolidRect(pq::Rect::XYWH(x + 6 + i, y + 10 - i, 1, 1), shadow);
    dc.SetBkColor(background);
}

namespace {

// The edge that the ticks start from. It differs from the words in the public names:
// DrawVerticalAxis uses Right, DrawVerticalAxisRight uses Left, and DrawHorizontalAxisAbove uses
// Bottom.
enum class Side { Left, Right, Top, Bottom };

// Draws the four kinds of axis with one loop. The side decides only where a tick and its label go;
// `along` and `across` are the rectangle's measures relative to the axis.
void DrawAxis(const pq::Rect& r, pq::DC& dc, double minimum, double maximum, ColorRef colour, int g,
              Side side) {
    const bool vertical = side == Side::Left || side == Side::Right;
    const int along = vertical ? r.Height() : r.Width();
    const int across = vertical ? r.Width() : r.Height();
    // Leaves before the DC is touched, so nothing needs restoring.
    if (along < 10 || across < 15) return;
    const bool fitted = g == 9;
    // A fitted size grows with the length but leaves 5 pixels across. For 1000 by 40 it is min(35,
    // max(9, 20)) = 20; for 200 by 30 it is min(25, max(9, 4)) = 9. As `across` is at least 15
    // here, the result is not below 9.
    if (fitted) g = std::min(across - 5, std::max(9, along / 50));
    int thickness = 1;
    switch (side) {
    case Side::Left:
    case Side::Right:
        thickness = std::max(1, across / 500);
        break;
    case Side::Top:
        thickness = g / 25 == 0 ? 1 : g / 25;
        break;
    case Side::Bottom:
        thickness = std::max(1, along / 500);
        break;
    }
    // Fitted axes have ticks one pixel thick, whatever the switch chose; its result counts for
    // explicit sizes only.
    if (fitted) thickness = 1;

    ScopedFont font;
    font.CreateArial(g, vertical ? 90.0f : 0.0f);
    font.SelectInto(dc);
    const int oldMode = dc.SetBkMode(pq::gdi::TRANSPARENT);
    const ColorRef oldColour = dc.SetTextColor(colour);
    // A label's point is the middle of its top edge. For the vertical axes the text is turned by
    // 90 degrees, so that edge faces left and the point gives the label's left side at the height
    // of the tick.
    const unsigned oldAlign = dc.SetTextAlign(pq::gdi::TA_CENTER | pq::gdi::TA_TOP);

    AxisTicks ticks(minimum, maximum);
    ticks.SetTickCount(along < 100 ? 3 : 5);
    while (ticks.Next()) {
        // Kind 2 is the long tick with a label. At size 9 it is 4 pixels long and the others are
        // 2.
        const bool major = ticks.Kind() == 2;
        const int length = major ? g / 2 : g / 4;
        // Position is a fraction of the axis, and the cast drops the remainder: 199.98 becomes
        // 199.
        const int offset = static_cast<int>(along * ticks.Position());
        pq::Rect bar;
        pq::Point label;
        switch (side) {
        case Side::Left: {
            // Pixel rows count downwards, so subtracting the offset puts the minimum at the
            // bottom.
            const int y = r.bottom - offset;
            bar = {r.left, y, r.left + length, y + thickness};
            // 5 * g / 9 clears the long tick of g / 2: at size 9 the label starts at 5 and the
            // tick covers 0 to 3.
            label = {r.left + 5 * g / 9, y};
            break;
        }
        case Side::Right: {
            const int y = r.bottom - offset;
            bar = {r.right - length, y, r.right, y + thickness};
            // The label is placed by its left side, so it needs room for its own height and the
            // tick: 13 pixels at size 9.
            label = {r.right - 3 * g / 2, y};
            break;
        }
        case Side::Top: {
            const int x = r.left + offset;
            bar = {x, r.top, x + thickness, r.top + length};
            label = {x, r.top + 5 * g / 9};
            break;
        }
        case Side::Bottom: {
            const int x = r.left + offset;
            bar = {x, r.bottom - length, x + thickness, r.bottom};
            label = {x, r.bottom - 3 * g / 2};
            break;
        }
        }
        FillRectColour(dc, bar, colour);
        if (major) dc.TextOut(label.x, label.y, ticks.Label());
    }

    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

} // namespace

void DrawVerticalAxis(const pq::Rect& r, pq::DC& dc, double minimum, double maximum, ColorRef colour,
                      int size) {
    DrawAxis(r, dc, minimum, maximum, colour, size, Side::Right);
}
void DrawVerticalAxisRight(const pq::Rect& r, pq::DC& dc, double minimum, double maximum, ColorRef colour,
                           int size) {
    DrawAxis(r, dc, minimum, maximum, colour, size, Side::Left);
}
void DrawHorizontalAxis(const pq::Rect& r, pq::DC& dc, double minimum, double maximum, ColorRef colour,
                        int size) {
    DrawAxis(r, dc, minimum, maximum, colour, size, Side::Top);
}
void DrawHorizontalAxisAbove(const pq::Rect& r, pq::DC& dc, double minimum, double maximum, ColorRef colour,
                             int size) {
    DrawAxis(r, dc, minimum, maximum, colour, size, Side::Bottom);
}

void ImageFormatFilter(std::string& filter) {
    // The formats a scientist expects first, in this order; the other writable ones follow.
    static const char* const first[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
    const QList<QByteArray> writable = QImageWriter::supportedMimeTypes();
    // The familiar types go first, as far as they can be written; the second loop adds the rest
    // without repeating any.
    QList<QByteArray> order;
    for (const char* m : first)
        if (writable.contains(m)) order << m;
    for (const QByteArray& m : writable)
        if (!order.contains(m)) order << m;

    const QMimeDatabase db;
    for (const QByteArray& mime : order) {
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mime);
        if (formats.isEmpty()) continue;
        // The longest of the format's names ("JPEG" rather than "JPG") describes it.
        QByteArray name = formats.front();
        for (const QByteArray& f : formats)
            if (f.size() > name.size()) name = f;
        // The file patterns come from the MIME database. A type it has no patterns for gets one
        // made from each format name, so no entry is left without a pattern.
        QStringList patterns = db.mimeTypeForName(QString::fromLatin1(mime)).globPatterns();
        if (patterns.isEmpty())
            for (const QByteArray& f : formats)
                patterns << "*." + QString::fromLatin1(f);
        const std::string extensions = patterns.join(';').toUpper().toStdString();
        // With the patterns *.bmp and *.dib this appends "BMP(*.BMP;*.DIB)|*.BMP;*.DIB|".
        filter += name.toUpper().toStdString() + "(" + extensions + ")|" + extensions + "|";
    }
    filter += "All (*.*)|*.*|";
    // The extra bar closes the list, which therefore ends in "||".
    filter += "|";
}
