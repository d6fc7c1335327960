// The drawing vocabulary the views speak: points, rectangles, pens, brushes, logical fonts and the GDI flag
// values, so that drawing code reads as its description and keeps the stored numbers.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/color_ref.h"

namespace platform::qt {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(Size a, Size b) { return a.cx == b.cx && a.cy == b.cy; }
};

// Right and bottom are outside the rectangle, as everywhere in the drawing code.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect XYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Null, InsideFrame };

// A width of 0 or 1 is the one-pixel pen whatever the scaling.
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    ColorRef colour;

    static Pen Solid(ColorRef c, int w = 1) { return {PenStyle::Solid, w, c}; }
    static Pen Null() { return {PenStyle::Null, 0, {}}; }
    friend bool operator==(const Pen& a, const Pen& b) {
        return a.style == b.style && a.width == b.width && a.colour == b.colour;
    }
};

enum class BrushStyle { Solid, Null };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColorRef colour{255, 255, 255};

    static Brush Solid(ColorRef c) { return {BrushStyle::Solid, c}; }
    static Brush Null() { return {BrushStyle::Null, {}}; }
    friend bool operator==(const Brush& a, const Brush& b) {
        return a.style == b.style && (a.style == BrushStyle::Null || a.colour == b.colour);
    }
};

// A font as drawing code asks for it. A negative height is the character height in pixels, a positive
// one the cell height (character plus internal leading), 0 the default size. Escapement is in tenths of a
// degree, counter-clockwise.
struct LogFont {
    std::string face = "arial";
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    friend bool operator==(const LogFont& a, const LogFont& b) {
        return a.face == b.face && a.height == b.height && a.width == b.width &&
               a.escapement == b.escapement && a.orientation == b.orientation && a.weight == b.weight &&
               a.italic == b.italic && a.underline == b.underline && a.strikeOut == b.strikeOut;
    }
};

struct TextMetric {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// Flag values as the drawing descriptions give them.
namespace gdi {
// Text alignment: one horizontal and one vertical choice, plus the current-position flag.
enum : unsigned {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Mixing of the pen with what is there.
enum : int {
    R2_BLACK = 1,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTXORPEN = 10,
    R2_COPYPEN = 13,
    R2_WHITE = 16,
};
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Results of the clipping calls.
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
enum : unsigned {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};
enum : unsigned { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4 };
enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
// 3-D edges.
enum : unsigned {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = 0x5,
    EDGE_SUNKEN = 0xA,
    EDGE_ETCHED = 0x6,
    EDGE_BUMP = 0x9,
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = 0xF,
};
// System colour indices.
enum : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
};
// Device capabilities.
enum : int { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
} // namespace gdi

// The desktop's colour for a system colour index, taken from the application's palette; a fixed classic
// colour when there is no application.
ColorRef GetSysColor(int index);

} // namespace platform::qt
