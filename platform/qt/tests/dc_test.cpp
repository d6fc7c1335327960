// The device context: what each call paints, read back from an image.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/qt/dc.h"
#include "platform/qt/picture.h"

namespace platform::qt {
namespace {

// Draws through the device context and compares what comes out, mostly pixel by pixel, with
// results worked out by hand. Most tests paint on a small white ImageDC and read it back through
// three helpers: one pixel, the box around the ink, and the count of a colour. Later tests put the
// same calls on a recorded picture, a widget, a caller's painter, a printer and an SVG generator.
// Rectangles here leave out their right and bottom edges, and the expected numbers depend on that.
const ColorRef kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// The point must lie inside the image: outside it GetPixel returns an empty optional, which must
// not be dereferenced.
ColorRef At(ImageDC& dc, int x, int y) {
    return *dc.GetPixel(x, y);
}

// The box around every pixel that is not the background.
Rect Inked(const QImage& image, ColorRef background = kWhite) {
    // Starts inside out, so the first inked pixel sets all four sides: a single one at (3, 4)
    // gives {3, 4, 4, 5}. Without ink it stays inside out, which the text tests read as empty.
    Rect r{image.width(), image.height(), -1, -1};
    // The mask 0xFFFFFF in the comparison drops the alpha byte, so that only red, green and blue
    // count.
    const QRgb bg = qRgb(background.Red(), background.Green(), background.Blue());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF)) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

// Counts exact matches only; blended pixels at a smoothed edge are left out.
int CountColour(const QImage& image, ColorRef c) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (qRgb(c.Red(), c.Green(), c.Blue()) & 0xFFFFFF)) ++n;
    return n;
}

TEST(DcLines, ThinLinesLeaveOutTheirEndPoint) {
    struct Case {
        const char* name;
        Point from, to;
        // The longer of the two distances, since the start is painted and the end is not: (1, 1)
        // to (8, 8) gives 7.
        int pixels;
    } cases[] = {
        {"horizontal", {2, 5}, {12, 5}, 10}, {"vertical", {5, 2}, {5, 9}, 7},
        {"diagonal", {1, 1}, {8, 8}, 7},     {"backwards", {12, 3}, {2, 3}, 10},
        {"one step", {4, 4}, {5, 4}, 1},     {"no length", {4, 4}, {4, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDC dc(20, 20);
        dc.SelectPen(Pen::Solid(kBlack));
        dc.MoveTo(c.from.x, c.from.y);
        dc.LineTo(c.to.x, c.to.y);
        EXPECT_EQ(CountColour(dc.Image(), kBlack), c.pixels);
        // A line of no length paints nothing, so its start is white as well.
        if (c.pixels > 0) {
            EXPECT_EQ(At(dc, c.from.x, c.from.y), kBlack);
        }
        EXPECT_EQ(At(dc, c.to.x, c.to.y), kWhite);
        // The position moves to the end although that pixel is blank; a further LineTo from there
        // paints it as its own start.
        EXPECT_EQ(dc.GetCurrentPosition(), c.to);
    }
}

TEST(DcLines, PolyPolylineDrawsEachRunAndLeavesOutItsLastPoint) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Solid(kBlack));
    dc.MoveTo(1, 1);
    // An L of 10 + 5 pixels, then a separate run of 4; a run of one point draws nothing.
    const Point points[] = {{2, 5}, {12, 5}, {12, 10}, {2, 15}, {6, 15}, {18, 18}};
    // One count per run, adding up to the six points: 3 + 2 + 1.
    const int counts[] = {3, 2, 1};
    dc.PolyPolyline(points, counts);
    // The L paints x 2 to 11 in row 5, then y 5 to 9 in column 12; the second run paints x 2 to 5
    // in row 15.
    EXPECT_EQ(CountColour(dc.Image(), kBlack), 10 + 5 + 4);
    // The corner is left out by the first stretch but painted as the start of the second.
    EXPECT_EQ(At(dc, 12, 5), kBlack);
    EXPECT_EQ(At(dc, 12, 10), kWhite);
    EXPECT_EQ(At(dc, 6, 15), kWhite);
    EXPECT_EQ(At(dc, 18, 18), kWhite);
    // Unlike LineTo, the call leaves the current position where MoveTo put it.
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{1, 1}));
}

TEST(DcLines, NullPenDrawsNothingButMoves) {
    ImageDC dc(10, 10);
    dc.SelectPen(Pen::Null());
    dc.MoveTo(0, 0);
    dc.LineTo(9, 0);
    EXPECT_EQ(CountColour(dc.Image(), kBlack), 0);
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{9, 0}));
}

TEST(DcShapes, RectangleOutlinesInsideAndFillsWithTheBrush) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Solid(kBlack));
    dc.SelectBrush(Brush::Solid(kRed));
    dc.Rectangle(2, 3, 10, 8);
    EXPECT_EQ(Inked(dc.Image()), (Rect{2, 3, 10, 8}));
    EXPECT_EQ(At(dc, 2, 3), kBlack);
    EXPECT_EQ(At(dc, 9, 7), kBlack);
    EXPECT_EQ(At(dc, 5, 5), kRed);
    // The box is 8 x 5 pixels; a one-pixel outline on each side leaves 6 x 3 for the brush.
    EXPECT_EQ(CountColour(dc.Image(), kRed), 6 * 3);
}

TEST(DcShapes, RectangleWithoutPenIsOnePixelSmaller) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Solid(kRed));
    dc.Rectangle(2, 3, 10, 8);
    // With no outline the last column and row stay blank: 7 x 4 pixels instead of 8 x 5.
    EXPECT_EQ(Inked(dc.Image()), (Rect{2, 3, 9, 7}));
}

TEST(DcShapes, FillSolidRectCoversExactlyTheRectangle) {
    ImageDC dc(20, 20);
    dc.FillSolidRect({3, 4, 7, 9}, kBlue);
    EXPECT_EQ(Inked(dc.Image()), (Rect{3, 4, 7, 9}));
    EXPECT_EQ(CountColour(dc.Image(), kBlue), 4 * 5);
    // Left equals right, so nothing is painted, yet the background colour still changes, as the
    // next check shows.
    dc.FillSolidRect({5, 5, 5, 9}, kRed);
    EXPECT_EQ(CountColour(dc.Image(), kRed), 0);
    // The solid fill leaves its colour as the background colour; the brush fill does not.
    EXPECT_EQ(dc.GetBkColor(), kRed);
    dc.FillRect({0, 0, 1, 1}, Brush::Solid(kBlue));
    EXPECT_EQ(dc.GetBkColor(), kRed);
}

TEST(DcShapes, PixelsAndPolygon) {
    ImageDC dc(20, 20);
    dc.SetPixel(3, 4, kRed);
    EXPECT_EQ(At(dc, 3, 4), kRed);
    // Column 20 is one past the last of a 20-pixel image: the answer is empty, not a colour.
    EXPECT_FALSE(dc.GetPixel(20, 0));
    const Point tri[] = {{10, 2}, {18, 18}, {2, 18}};
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Solid(kBlue));
    dc.Polygon(tri);
    // In row 12 the triangle reaches from about x = 5 to x = 15, so x = 10 is well inside; in row
    // 4 it spans only about 9 to 11, which leaves x = 2 blank.
    EXPECT_EQ(At(dc, 10, 12), kBlue);
    EXPECT_EQ(At(dc, 2, 4), kWhite);
}

TEST(DcShapes, PieFillsTheQuarterBetweenItsRadials) {
    // An odd size puts the centre on a pixel, (20, 20).
    ImageDC dc(41, 41);
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Solid(kRed));
    // From the radial to the right, counter-clockwise to the one upwards: the top right quarter.
    dc.Pie({0, 0, 41, 41}, {40, 20}, {20, 0});
    // Each sample lies 10 pixels from the centre on both axes, about 14 away and so inside the
    // radius of 20; only the quarter it lies in decides its colour.
    EXPECT_EQ(At(dc, 30, 10), kRed);
    EXPECT_EQ(At(dc, 10, 10), kWhite);
    EXPECT_EQ(At(dc, 30, 30), kWhite);
}

TEST(DcClip, ExcludedAndIntersectedRectanglesAreNotPainted) {
    ImageDC dc(20, 20);
    dc.ExcludeClipRect(5, 5, 10, 10);
    dc.FillSolidRect({0, 0, 20, 20}, kRed);
    EXPECT_EQ(At(dc, 7, 7), kWhite);
    EXPECT_EQ(At(dc, 4, 4), kRed);
    // The hole is 5 x 5 pixels, from 5 up to but not including 10 on both axes.
    EXPECT_EQ(CountColour(dc.Image(), kWhite), 25);

    ImageDC dc2(20, 20);
    EXPECT_EQ(dc2.IntersectClipRect(2, 2, 6, 6), gdi::SIMPLEREGION);
    EXPECT_EQ(dc2.GetClipBox(), (Rect{2, 2, 6, 6}));
    dc2.FillSolidRect({0, 0, 20, 20}, kBlue);
    EXPECT_EQ(Inked(dc2.Image()), (Rect{2, 2, 6, 6}));
    EXPECT_TRUE(dc2.PtVisible(3, 3));
    EXPECT_FALSE(dc2.PtVisible(7, 3));
    // A null region lifts the clip; the square filled next lies wholly outside the old one.
    dc2.SelectClipRgn(nullptr);
    dc2.FillSolidRect({10, 10, 12, 12}, kBlue);
    EXPECT_EQ(At(dc2, 11, 11), kBlue);
}

TEST(DcClip, RegionsCombineTheGdiWay) {
    Region a(Rect{0, 0, 10, 10}), b(Rect{5, 0, 15, 10}), r;
    EXPECT_EQ(r.Combine(a, b, gdi::RGN_AND), gdi::SIMPLEREGION);
    EXPECT_EQ(r.Box(), (Rect{5, 0, 10, 10}));
    EXPECT_EQ(r.Combine(a, b, gdi::RGN_DIFF), gdi::SIMPLEREGION);
    EXPECT_EQ(r.Box(), (Rect{0, 0, 5, 10}));
    // What only one of the two covers is a strip from 0 to 5 and another from 10 to 15. Two pieces
    // make a complex region, and (7, 5) lies in the gap.
    EXPECT_EQ(r.Combine(a, b, gdi::RGN_XOR), gdi::COMPLEXREGION);
    EXPECT_FALSE(r.Contains({7, 5}));
    // A region minus itself leaves nothing, which is reported as an empty region and not as an
    // error.
    EXPECT_EQ(r.Combine(a, a, gdi::RGN_DIFF), gdi::NULLREGION);
    EXPECT_EQ(r.Combine(a, b, 99), gdi::RGN_ERROR);
}

TEST(DcClip, ClipRegionIsInDeviceUnitsAndSurvivesAnOriginChange) {
    ImageDC dc(20, 20);
    Region r(Rect{0, 0, 5, 5});
    dc.SelectClipRgn(&r);
    // Set after the clip on purpose: the region stays at device 0 to 5, while the drawing now
    // starts at logical 10.
    dc.SetWindowOrg(10, 10);
    dc.FillSolidRect({10, 10, 30, 30}, kRed);
    EXPECT_EQ(Inked(dc.Image()), (Rect{0, 0, 5, 5}));
    // The box comes back in logical units: device 0 to 5 plus the origin of 10.
    EXPECT_EQ(dc.GetClipBox(), (Rect{10, 10, 15, 15}));
}

TEST(DcXor, NotXorLineDrawnTwiceLeavesThePictureAsItWas) {
    ImageDC dc(30, 30);
    dc.FillSolidRect({0, 0, 15, 30}, kRed);
    // A deep copy, so that the lines drawn afterwards cannot change it.
    const QImage before = dc.Image().copy();
    // Each pixel becomes the inverse of (pen xor pixel). Applied a second time with the same pen,
    // this gives the old pixel back: with black, white turns to black and then to white again.
    dc.SetROP2(gdi::R2_NOTXORPEN);
    dc.SelectPen(Pen::Solid(kBlack));
    for (int pass = 0; pass < 2; ++pass) {
        dc.MoveTo(2, 10);
        // Crosses both halves, so the red and the white ground are tested by one line.
        dc.LineTo(28, 10);
        if (pass == 0) {
            // Black not-xor white is black, not-xor red is red's inverse.
            EXPECT_EQ(At(dc, 20, 10), kBlack);
            EXPECT_EQ(At(dc, 5, 10), (ColorRef{0, 255, 255}));
        }
    }
    EXPECT_EQ(dc.Image(), before);
}

TEST(DcCoordinates, OriginsMoveTheDrawing) {
    ImageDC dc(20, 20);
    dc.SetWindowOrg(5, 5);
    dc.FillSolidRect({5, 5, 7, 7}, kRed);
    EXPECT_EQ(Inked(dc.Image()), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(dc.LPtoDP({5, 5}), (Point{0, 0}));
    dc.SetViewportOrg(10, 0);
    // Device is logical minus window origin plus viewport origin: x is 5 - 5 + 10 = 10 and y is 5
    // - 5 + 0 = 0.
    EXPECT_EQ(dc.LPtoDP({5, 5}), (Point{10, 0}));
    EXPECT_EQ(dc.DPtoLP({10, 0}), (Point{5, 5}));

    ImageDC scaled(20, 20);
    scaled.SetMapMode(gdi::MM_ANISOTROPIC);
    scaled.SetWindowExt(100, 100);
    scaled.SetViewportExt(20, 20);
    // Each axis is scaled by viewport extent over window extent, here 20 / 100: 50 becomes 10 and
    // 100 becomes 20.
    EXPECT_EQ(scaled.LPtoDP({50, 100}), (Point{10, 20}));
}

TEST(DcState, SaveAndRestoreBringBackPenOriginAndClip) {
    ImageDC dc(20, 20);
    dc.SelectPen(Pen::Solid(kRed));
    const int level = dc.SaveDC();
    EXPECT_EQ(level, 1);
    dc.SelectPen(Pen::Solid(kBlue, 3));
    dc.SetWindowOrg(4, 4);
    // Under the origin (4, 4) this square lies outside the image, so the full clip box found later
    // can only come from the restore.
    dc.IntersectClipRect(0, 0, 1, 1);
    // Minus one goes back to the latest saved state, here the only one.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.CurrentPen(), Pen::Solid(kRed));
    EXPECT_EQ(dc.LPtoDP({0, 0}), (Point{0, 0}));
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 20, 20}));
    // Level 1 was used up by the restore above, so there is nothing left to go back to.
    EXPECT_FALSE(dc.RestoreDC(1));
}

TEST(DcText, AlignmentPlacesTheReferencePoint) {
    LogFont font;
    font.height = -14;
    struct Case {
        const char* name;
        unsigned align;
        // Where the ink must lie against the reference point (50, 30).
        bool leftOf, rightOf, above, below;
    } cases[] = {
        {"left top", gdi::TA_LEFT | gdi::TA_TOP, false, true, false, true},
        {"right bottom", gdi::TA_RIGHT | gdi::TA_BOTTOM, true, false, true, false},
        {"centre baseline", gdi::TA_CENTER | gdi::TA_BASELINE, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDC dc(100, 60);
        dc.SelectFont(font);
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetTextAlign(c.align);
        dc.TextOut(50, 30, "Wide");
        const Rect ink = Inked(dc.Image());
        ASSERT_FALSE(ink.IsEmpty());
        // The limits stand 2 pixels off the reference point, so that a stroke touching the point
        // or just passing it does not count as lying on that side.
        EXPECT_EQ(ink.left < 48, c.leftOf) << ink.left;
        EXPECT_EQ(ink.right > 52, c.rightOf) << ink.right;
        EXPECT_EQ(ink.top < 28, c.above) << ink.top;
        EXPECT_EQ(ink.bottom > 32, c.below) << ink.bottom;
    }
}

TEST(DcText, ExtentMatchesWhatIsDrawnAndOpaqueModeFillsTheCell) {
    ImageDC dc(200, 60);
    LogFont font;
    font.height = -16;
    dc.SelectFont(font);
    const Size extent = dc.GetTextExtent("Expression");
    EXPECT_GT(extent.cx, 40);
    EXPECT_GE(extent.cy, 16);
    dc.SetBkMode(gdi::OPAQUE);
    dc.SetBkColor(kBlue);
    dc.TextOut(10, 10, "Expression");
    // Opaque mode paints the whole text cell blue, so the box around the ink must be the measured
    // extent, moved to (10, 10), to the pixel.
    EXPECT_EQ(Inked(dc.Image()), (Rect{10, 10, 10 + extent.cx, 10 + extent.cy}));
}

TEST(DcText, EscapementTurnsTheTextCounterClockwise) {
    LogFont font;
    font.height = -14;
    // In tenths of a degree: 900 is a quarter turn.
    font.escapement = 900;
    ImageDC dc(60, 120);
    dc.SelectFont(font);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.TextOut(30, 100, "Upwards text");
    const Rect ink = Inked(dc.Image());
    // Reading upwards from the reference point: the ink is tall, narrow and above it.
    EXPECT_GT(ink.Height(), 3 * ink.Width());
    // The reference point is (30, 100); this check and the next leave a little room for edges that
    // spill past it.
    EXPECT_LE(ink.bottom, 101);
    EXPECT_GE(ink.left, 28);
}

TEST(DcText, PositiveHeightAsksForTheCellHeight) {
    ImageDC dc(10, 10);
    LogFont cell;
    cell.height = 20;
    dc.SelectFont(cell);
    // A positive height is that of the whole line cell, with ascent and descent; one pixel is
    // allowed for rounding.
    EXPECT_NEAR(dc.GetTextMetrics().height, 20, 1);
    LogFont character;
    character.height = -20;
    dc.SelectFont(character);
    // A negative height sizes the characters alone, so the cell around them comes out taller than
    // 20.
    EXPECT_GT(dc.GetTextMetrics().height, 20);
}

TEST(DcText, DrawTextCalculatesAndClipsToItsRectangle) {
    ImageDC dc(200, 100);
    LogFont font;
    font.height = -12;
    dc.SelectFont(font);
    // Only the width of 60 is a limit; the height of 0 is a start value for a call that measures.
    Rect calc{0, 0, 60, 0};
    // With DT_CALCRECT the text is measured and the rectangle adjusted, but nothing is drawn, as
    // the blank image below proves. A result above one line's height shows that the words were
    // wrapped.
    const int h = dc.DrawText("one two three four five six", calc, gdi::DT_WORDBREAK | gdi::DT_CALCRECT);
    EXPECT_GT(h, dc.GetTextMetrics().height);
    EXPECT_LE(calc.Width(), 60);
    EXPECT_EQ(Inked(dc.Image()).IsEmpty(), true);

    Rect box{10, 10, 50, 30};
    dc.SetBkMode(gdi::TRANSPARENT);
    // Far too long for 40 pixels on one line: what would stick out must be cut off at both sides
    // of the box.
    dc.DrawText("a rather long line that does not fit", box, gdi::DT_SINGLELINE | gdi::DT_VCENTER);
    const Rect ink = Inked(dc.Image());
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 50);
}

TEST(DcText, SymbolFaceShowsPictures) {
    ImageDC dc(40, 40);
    LogFont font;
    // Written in small letters here and with a capital in the next test: the face has to be found
    // either way.
    font.face = "wingdings";
    font.height = -20;
    dc.SelectFont(font);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.TextOut(5, 5, "n");
    // The black square fills most of its box.
    const Rect ink = Inked(dc.Image());
    // Asks for more than half of the box in pure black, which a letter "n" drawn in an ordinary
    // face would not reach.
    EXPECT_GT(CountColour(dc.Image(), kBlack), ink.Width() * ink.Height() / 2);
}

// The first symbols a grouping hands out, each drawn as its shape: filled in its middle, and for the
// round and pointed ones, blank at the corners of its square. Codes beyond ASCII arrive as the byte itself.
TEST(DcText, TheSymbolsOfGroupsAreDrawnAsTheirShapesWhateverFontsThereAre) {
    struct Case {
        unsigned char code;
        const char* shape;
        bool cornersBlank;
    };
    const Case cases[] = {{0x6C, "filled circle", true},     {0x6E, "filled square", false},
                          {0x75, "filled diamond", true},    {0xAC, "six-pointed star", true},
                          {0xAB, "five-pointed star", true}, {0x74, "lozenge", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        ImageDC dc(60, 60);
        LogFont font;
        font.face = "Wingdings";
        font.height = -40;
        dc.SelectFont(font);
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetTextColor(kBlack);
        // One raw byte, not UTF-8: the cast keeps the bits of codes above 0x7F where char is
        // signed.
        const std::string text(1, static_cast<char>(c.code));
        const Size extent = dc.GetTextExtent(text);
        EXPECT_EQ(extent.cx, 40) << "one square of the font's size per symbol";
        dc.TextOut(10, 10, text);
        const QImage& image = dc.Image();
        const Rect ink = Inked(image);
        // Stops the test here when little or nothing was drawn: without ink the box is inside out,
        // and the pixels read below would lie outside the image.
        ASSERT_GT(ink.Width(), 20);
        ASSERT_GT(ink.Height(), 20);
        EXPECT_LE(ink.right, 10 + extent.cx);
        const QPoint middle((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
        EXPECT_EQ(image.pixel(middle) & 0xFFFFFF, 0u);
        // Two opposite corners of the ink's box stand for all four. The right and bottom sides are
        // exclusive, hence the minus one.
        const bool blank = (image.pixel(ink.left, ink.top) & 0xFFFFFF) == 0xFFFFFF &&
                           (image.pixel(ink.right - 1, ink.bottom - 1) & 0xFFFFFF) == 0xFFFFFF;
        // Compared with the expected value both ways, so a square with blank corners fails just as
        // a circle with filled ones does.
        EXPECT_EQ(blank, c.cornersBlank);
    }
    // Two codes side by side take two squares; the shadowed circle differs from the filled one.
    ImageDC two(100, 60), filled(60, 60), shadowed(60, 60);
    for (ImageDC* d : {&two, &filled, &shadowed}) {
        LogFont font;
        font.face = "wingdings";
        font.height = -40;
        d->SelectFont(font);
        d->SetBkMode(gdi::TRANSPARENT);
    }
    // Two symbols of 40 pixels each.
    EXPECT_EQ(two.GetTextExtent("lm").cx, 80);
    filled.TextOut(10, 10, "l");
    shadowed.TextOut(10, 10, "m");
    // Less than half the black of the filled circle, so the two cannot be the same drawing.
    EXPECT_LT(CountColour(shadowed.Image(), kBlack), CountColour(filled.Image(), kBlack) / 2);
}

TEST(DcBitmaps, DibsComeOutUprightWhateverTheirRowOrder) {
    // 2 x 2 pixels, rows padded to 8 bytes; stored bottom-up: the first row is the bottom one.
    const std::vector<std::uint8_t> bgr = {
        0,   0, 255, 0, 255, 0, 0, 0, // bottom: red, green
        255, 0, 0,   0, 0,   0, 0, 0, // top: blue, black
    };
    // The false says that the first stored row is the bottom one; the format `g` below passes true
    // for rows stored from the top.
    DibFormat f{2, 2, 24, false, {}};
    QImage image = ImageFromDib(f, bgr);
    ASSERT_FALSE(image.isNull());
    // The top left pixel comes from the second stored row, whose bytes 255, 0, 0 are blue, green,
    // red and so make blue.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);

    const ColorRef palette[256] = {kBlack, kRed, kBlue};
    // One byte per pixel, an index into the palette, with two bytes of padding per row: red, blue
    // above blue, red.
    const std::vector<std::uint8_t> indexed = {1, 2, 0, 0, 2, 1, 0, 0};
    DibFormat g{2, 2, 8, true, palette};
    ImageDC dc(8, 8);
    // Each source pixel grows to a 4 x 4 block, so (1, 1), (6, 1) and (6, 6) show the top left,
    // top right and bottom right ones.
    dc.StretchDIBits({0, 0, 8, 8}, {0, 0, 2, 2}, g, indexed);
    EXPECT_EQ(At(dc, 1, 1), kRed);
    EXPECT_EQ(At(dc, 6, 1), kBlue);
    EXPECT_EQ(At(dc, 6, 6), kRed);

    // Ten bytes where two rows of eight are needed: the result is a null image, with nothing read
    // past the end. A width of zero gives a null image too.
    EXPECT_TRUE(ImageFromDib(f, std::span(bgr).first(10)).isNull());
    EXPECT_TRUE(ImageFromDib({0, 2, 24, false, {}}, bgr).isNull());
}

TEST(DcBitmaps, BitBltCopiesFromAMemoryDevice) {
    ImageDC memory(10, 10);
    memory.FillSolidRect({2, 2, 4, 4}, kRed);
    ImageDC screen(20, 20);
    screen.BitBlt(10, 10, 5, 5, memory, 1, 1);
    // The source is read from (1, 1), so its square at 2 lands at 10 + 2 - 1 = 11 and ends before
    // 13.
    EXPECT_EQ(Inked(screen.Image()), (Rect{11, 11, 13, 13}));
}

TEST(DcPicture, RecordedPicturePlaysIntoSvgAndImages) {
    PictureRecorder picture({100, 50}, "test picture");
    picture.Dc().FillSolidRect({0, 0, 50, 50}, kRed);
    picture.Dc().SelectPen(Pen::Solid(kBlue));
    picture.Dc().MoveTo(60, 25);
    picture.Dc().LineTo(90, 25);
    // Ends the recording before the picture is played into the images and the SVG below.
    picture.Finish();

    const QImage image = picture.ToImage();
    EXPECT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(70, 25) & 0xFFFFFF, 0x0000FFu);
    const QImage doubled = picture.ToImage({200, 100});
    // At twice the size this pixel stands for (45, 45) of the recording, still inside the red
    // square that ends at 50.
    EXPECT_EQ(doubled.pixel(90, 90) & 0xFFFFFF, 0xFF0000u);

    const QByteArray svg = picture.ToSvg();
    EXPECT_TRUE(svg.contains("<svg"));
    // The SVG is drawn again by Qt's own renderer, so the check is on what it shows and not on how
    // its text is written.
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage back(100, 50, QImage::Format_RGB32);
    back.fill(Qt::white);
    QPainter p(&back);
    renderer.render(&p);
    // Ends the painting before the image's pixels are read.
    p.end();
    EXPECT_EQ(back.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
} // namespace platform::qt

namespace platform::qt {
namespace {

// A widget that paints through the DC, as every view does.
class PaintedWidget : public QWidget {
protected:
    // The DC is made inside the paint event because Qt lets a painter work on a widget only there.
    void paintEvent(QPaintEvent*) override {
        DC dc(this);
        dc.FillSolidRect({0, 0, width(), height()}, kWhite);
        dc.SelectPen(Pen::Solid(kRed));
        dc.SelectBrush(Brush::Solid(kBlue));
        dc.Rectangle(10, 10, 30, 20);
        // Black mixed this way over the white ground gives black; the test looks for it at (25,
        // 40).
        dc.SetROP2(gdi::R2_NOTXORPEN);
        dc.SelectPen(Pen::Solid(kBlack));
        dc.MoveTo(0, 40);
        dc.LineTo(50, 40);
    }
};

TEST(DcDevices, WidgetPaintEventDrawsThroughTheDc) {
    PaintedWidget w;
    w.resize(50, 50);
    // Renders the widget into a pixmap through its paint event, without a window being shown.
    const QImage image = w.grab().toImage();
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(20, 15) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(25, 40) & 0xFFFFFF, 0x000000u);
}

TEST(DcDevices, PainterOfTheCallerKeepsItsTransformAndClip) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(10, 10);
    // Set after the translation, so the clip covers 10 to 30 in the image's own pixels.
    painter.setClipRect(QRect(0, 0, 20, 20));
    {
        DC dc(painter);
        // The painter's clip bounds everything, the DC's own clips included.
        EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 20, 20}));
        // Reaches past the painter's clip on every side; only image pixels 10 to 29 may turn red.
        dc.FillSolidRect({-5, -5, 30, 30}, kRed);
        dc.ExcludeClipRect(0, 0, 5, 5);
        // The excluded corner is image pixels 10 to 14, so blue covers only what is left of 10 to
        // 19: (16, 16) turns blue and (12, 12) stays red.
        dc.FillSolidRect({0, 0, 10, 10}, kBlue);
    }
    // The painter is as the caller left it.
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(10, 10));
    EXPECT_TRUE(painter.hasClipping());
    painter.end();
    // (9, 9) and (30, 30) are the nearest diagonal neighbours outside the clip, (10, 10) and (29,
    // 29) its first and last pixels.
    EXPECT_EQ(image.pixel(9, 9) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(29, 29) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(30, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(16, 16) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(12, 12) & 0xFFFFFF, 0xFF0000u);
}

TEST(DcDevices, PrinterDcKnowsItPrintsAndWritesThePage) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/page.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    {
        // The block ends the DC, and with it the painting, before the PDF is opened for reading.
        DC dc(&printer);
        EXPECT_TRUE(dc.IsPrinting());
        // The page is measured in device pixels at the printer's resolution.
        EXPECT_EQ(dc.GetDeviceCaps(gdi::LOGPIXELSX), printer.resolution());
        EXPECT_GT(dc.GetDeviceCaps(gdi::HORZRES), 1000);
        // HORZSIZE is in millimetres, whereas HORZRES above is in pixels.
        EXPECT_GT(dc.GetDeviceCaps(gdi::HORZSIZE), 100);
        dc.FillSolidRect({100, 100, 1000, 600}, kRed);
        dc.TextOut(100, 700, "Printed page");
    }
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    ImageDC screen(4, 4);
    EXPECT_FALSE(screen.IsPrinting());
}

TEST(DcDevices, SvgGeneratorReceivesTheDrawing) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(40, 40));
    {
        DC dc(&svg);
        // Mixing modes are not there on vector devices: the line is drawn plainly.
        dc.SetROP2(gdi::R2_NOTXORPEN);
        dc.SelectPen(Pen::Solid(kRed, 3));
        dc.MoveTo(0, 20);
        dc.LineTo(40, 20);
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.TextOut(2, 2, "SVG");
    }
    // The pen's red as the SVG text spells it: a mixed colour here would mean the mixing mode had
    // not been ignored.
    EXPECT_TRUE(bytes.contains("#ff0000"));
    EXPECT_TRUE(bytes.contains("SVG"));
}

} // namespace
} // namespace platform::qt

namespace platform::qt {
namespace {

// One sheet with every kind of call, written to $TARVEX_RENDER_DIR/dc_sheet.png for a person to look at.
TEST(DcSheet, EveryCallOnOneSheet) {
    ImageDC dc(320, 200);
    dc.SelectPen(Pen::Solid(kBlack));
    dc.SelectBrush(Brush::Solid(ColorRef(255, 230, 150)));
    dc.Rectangle(10, 10, 90, 60);
    dc.Ellipse(100, 10, 180, 60);
    dc.Pie({190, 10, 250, 70}, {250, 40}, {220, 10});
    // The five points are joined in an order that makes the edges cross, as in a star drawn
    // without lifting the pen.
    const Point star[] = {{270, 10}, {290, 60}, {250, 28}, {300, 28}, {260, 60}};
    dc.Polygon(star);
    dc.SelectPen(Pen{PenStyle::Dash, 1, kBlue});
    dc.MoveTo(10, 80);
    dc.LineTo(300, 80);
    dc.SelectPen(Pen::Solid(kRed, 3));
    dc.MoveTo(10, 90);
    dc.LineTo(300, 110);
    LogFont font;
    font.height = -14;
    dc.SelectFont(font);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_BASELINE);
    dc.TextOut(10, 140, "Gene expression 1.5e-3");
    font.escapement = 900;
    dc.SelectFont(font);
    dc.TextOut(300, 190, "Upwards");
    // The font is reused, so the quarter turn has to be taken back before the level text.
    font.escapement = 0;
    font.weight = 700;
    font.italic = true;
    dc.SelectFont(font);
    dc.SetBkMode(gdi::OPAQUE);
    dc.SetBkColor(ColorRef(200, 230, 255));
    dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
    dc.TextOut(150, 160, "Centred, bold, opaque");
    dc.Draw3dRect({10, 170, 60, 190}, GetSysColor(gdi::COLOR_BTNHIGHLIGHT),
                  GetSysColor(gdi::COLOR_3DDKSHADOW));
    dc.DrawEdge({70, 170, 120, 190}, gdi::EDGE_SUNKEN, gdi::BF_RECT);
    const QImage& image = dc.Image();
    // The middle of the first rectangle: the brush's 255, 230, 150 in hexadecimal. It is the one
    // pixel checked on the sheet; the rest is judged by eye.
    EXPECT_EQ(image.pixel(50, 35) & 0xFFFFFF, 0xFFE696u);
    // With the variable unset or empty no file is written, and the test still runs all the calls.
    if (const QByteArray dir = qgetenv("TARVEX_RENDER_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(dir) + "/dc_sheet.png"));
    }
}

} // namespace
} // namespace platform::qt
