// The shared drawing services: rectangles, the arrow marker, the value axes, the picture-format filter and
// the variable-kind pictures.
#include <gtest/gtest.h>

#include "platform/qt/dialogs.h"
#include "session/ui/drawing_utilities.h"
#include "session/ui/variable_kind_icons.h"

namespace {

namespace pq = platform::qt;
using pq::ImageDC;

const ColorRef kWhite{255, 255, 255};

// Whatever is not pure white counts, including the pale edge pixels of smoothed text. The point
// must lie inside the picture, since the result of GetPixel is dereferenced unchecked.
bool Inked(ImageDC& dc, int x, int y) {
    return !(*dc.GetPixel(x, y) == kWhite);
}

// The smallest rectangle around all pixels that are not white, with right and bottom exclusive: a
// lone pixel at (3, 4) gives {3, 4, 4, 5}. It starts inside out, so a blank picture leaves right
// below left and counts as empty. The mask drops the alpha byte.
pq::Rect InkBox(const QImage& image) {
    pq::Rect r{image.width(), image.height(), -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST(SharedDrawing, PensAndBrushesAreMadeOnceInTheirColours) {
    // Comparing addresses shows that both calls return the same object and not two equal ones.
    EXPECT_EQ(&BlueBrush(), &BlueBrush());
    EXPECT_EQ(BlueBrush().colour, ColorRef(0, 0, 255));
    EXPECT_EQ(BluePen().colour, ColorRef(0, 0, 255));
    EXPECT_EQ(WindowTextPen().colour, pq::GetSysColor(pq::gdi::COLOR_WINDOWTEXT));
    EXPECT_EQ(ButtonFacePen().colour, pq::GetSysColor(pq::gdi::COLOR_BTNFACE));
    EXPECT_EQ(ButtonFacePen().width, 1);
}

TEST(SharedDrawing, FillRectColourCoversTheRectangle) {
    ImageDC dc(20, 20);
    // The four numbers are left, top, right and bottom, the last two exclusive: columns 2 to 5 and
    // rows 3 to 4 are filled. The second call gives width and height, so it fills columns 10 to 12
    // and rows 10 to 11.
    FillRectColour(dc, {2, 3, 6, 5}, ColorRef(10, 20, 30));
    FillRectColourXYWH(dc, 10, 10, 3, 2, ColorRef(40, 50, 60));
    EXPECT_EQ(*dc.GetPixel(2, 3), ColorRef(10, 20, 30));
    EXPECT_EQ(*dc.GetPixel(5, 4), ColorRef(10, 20, 30));
    EXPECT_FALSE(Inked(dc, 6, 4));
    EXPECT_FALSE(Inked(dc, 5, 5));
    EXPECT_EQ(*dc.GetPixel(12, 11), ColorRef(40, 50, 60));
    EXPECT_FALSE(Inked(dc, 13, 11));
}

TEST(ArrowMarker, BarTriangleAndShadowAtTheirPixels) {
    for (bool highlight : {false, true}) {
        SCOPED_TRACE(highlight);
        ImageDC dc(20, 20);
        // An unusual background colour, so that the check at the end notices if the marker leaves
        // its own behind.
        dc.SetBkColor(ColorRef(1, 2, 3));
        DrawArrowMarker(2, 2, dc, highlight);
        const ColorRef face = highlight ? pq::GetSysColor(pq::gdi::COLOR_BTNFACE) : ColorRef(92, 92, 255);
        const ColorRef shadow = pq::GetSysColor(pq::gdi::COLOR_3DDKSHADOW);
        // The bar: 8 x 5 from (x, y + 3).
        EXPECT_EQ(*dc.GetPixel(2, 5), face);
        // The bar's last pixel: 2 + 7 across and 2 + 3 + 4 down.
        EXPECT_EQ(*dc.GetPixel(9, 9), face);
        EXPECT_FALSE(Inked(dc, 2, 4));
        // The triangle's first column runs from y + 1 for 9 pixels, its tip is one pixel at x + 10.
        EXPECT_EQ(*dc.GetPixel(8, 3), face);
        EXPECT_EQ(*dc.GetPixel(8, 11), face);
        EXPECT_EQ(*dc.GetPixel(12, 7), face);
        // The pixels above and to the right of the tip stay white, so the tip really is a single
        // pixel.
        EXPECT_FALSE(Inked(dc, 12, 6));
        EXPECT_FALSE(Inked(dc, 13, 7));
        // The shadow under the bar and along the lower edge of the triangle.
        EXPECT_EQ(*dc.GetPixel(3, 10), shadow);
        // The shadow under the bar is 5 wide from x + 1, which makes this its last pixel, next to
        // where the triangle's shadow begins.
        EXPECT_EQ(*dc.GetPixel(7, 10), shadow);
        EXPECT_EQ(*dc.GetPixel(8, 12), shadow);
        EXPECT_EQ(*dc.GetPixel(12, 8), shadow);
        EXPECT_EQ(dc.GetBkColor(), ColorRef(1, 2, 3));
    }
}

// Each rectangle misses one limit by a single pixel, 9 along the axis or 14 across it, while its
// other side is ample. A blank picture can thus be put down to that one limit.
TEST(ValueAxes, TooSmallRectanglesDrawNothing) {
    struct Case {
        const char* name;
        void (*draw)(const pq::Rect&, pq::DC&, double, double, ColorRef, int);
        pq::Rect rect;
    } cases[] = {
        {"horizontal 14 high", DrawHorizontalAxis, {0, 0, 200, 14}},
        {"horizontal 9 wide", DrawHorizontalAxis, {0, 0, 9, 40}},
        {"above 14 high", DrawHorizontalAxisAbove, {0, 0, 200, 14}},
        {"vertical 14 across", DrawVerticalAxis, {0, 0, 14, 200}},
        {"vertical 9 along", DrawVerticalAxisRight, {0, 0, 40, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDC dc(220, 220);
        c.draw(c.rect, dc, 0, 10, ColorRef(0, 0, 0), 9);
        EXPECT_TRUE(InkBox(dc.Image()).IsEmpty());
    }
}

TEST(ValueAxes, HorizontalTicksHangFromTheTopWithLabelsBelow) {
    ImageDC dc(220, 40);
    // Size 9 fits to min(30 - 5, max(9, 200 / 50)) = 9: majors 4 pixels long, minors 2, all 1 wide.
    DrawHorizontalAxis({0, 0, 200, 30}, dc, 0, 10, ColorRef(0, 0, 0), 9);
    // Majors every 2, minors every 0.5, at 200 x the position in the slightly widened range.
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(Inked(dc, 0, y)) << y;
    // The minor tick at 0.5 lies at 200 * 0.501 / 10.002 = 10.02, so in column 10. It covers rows
    // 0 and 1 and is one pixel wide.
    EXPECT_TRUE(Inked(dc, 10, 0));
    EXPECT_TRUE(Inked(dc, 10, 1));
    EXPECT_FALSE(Inked(dc, 10, 2));
    EXPECT_FALSE(Inked(dc, 11, 0));
    // The range is widened by 0.001 at both ends, to -0.001 up to 10.001. The value 4 is therefore
    // 4.001 into a span of 10.002, which gives column 80.
    const int four = static_cast<int>(200 * (4 + 0.001) / 10.002);
    EXPECT_TRUE(Inked(dc, four, 3));
    // The labels lie below the ticks, inside the strip.
    const pq::Rect all = InkBox(dc.Image());
    EXPECT_EQ(all.top, 0);
    EXPECT_LE(all.bottom, 30);
    ImageDC labelsOnly(220, 40);
    DrawHorizontalAxis({0, 0, 200, 30}, labelsOnly, 0, 10, ColorRef(0, 0, 0), 9);
    // Painting rows 0 to 4 white removes the ticks, which reach row 3, so the ink that is left
    // belongs to the labels. These are placed at 5 * 9 / 9 = 5.
    labelsOnly.FillSolidRect({0, 0, 220, 5}, kWhite);
    EXPECT_GE(InkBox(labelsOnly.Image()).top, 5);
}

TEST(ValueAxes, AboveStandsOnTheBottomEdge) {
    ImageDC dc(220, 40);
    DrawHorizontalAxisAbove({0, 0, 200, 30}, dc, 0, 10, ColorRef(0, 0, 0), 9);
    // The bottom edge 30 is exclusive, so a major tick of 4 pixels fills rows 26 to 29 and a minor
    // one of 2 fills rows 28 and 29.
    EXPECT_TRUE(Inked(dc, 0, 29));
    EXPECT_TRUE(Inked(dc, 0, 26));
    EXPECT_FALSE(Inked(dc, 0, 30));
    EXPECT_TRUE(Inked(dc, 10, 28));
    EXPECT_FALSE(Inked(dc, 10, 27));
}

TEST(ValueAxes, VerticalAxesRunFromTheBottomWithUprightLabels) {
    ImageDC right(60, 220), left(60, 220);
    DrawVerticalAxis({0, 0, 40, 200}, right, 0, 10, ColorRef(0, 0, 0), 9);
    // The names say where the axis stands relative to a plot: this one draws at the left edge of
    // its rectangle, the one before at the right edge.
    DrawVerticalAxisRight({0, 0, 40, 200}, left, 0, 10, ColorRef(0, 0, 0), 9);
    // The top major (10) lies at 200 - 199 = 1 from the top; the right axis has it at the right edge.
    for (int x = 36; x < 40; ++x)
        EXPECT_TRUE(Inked(right, x, 1)) << x;
    EXPECT_FALSE(Inked(right, 40, 1));
    for (int x = 0; x < 4; ++x)
        EXPECT_TRUE(Inked(left, x, 1)) << x;
    // Each label reads upwards: its ink is taller than wide.
    right.FillSolidRect({30, 0, 60, 220}, kWhite);
    const pq::Rect labels = InkBox(right.Image());
    ASSERT_FALSE(labels.IsEmpty());
    EXPECT_GT(labels.Height(), labels.Width());
    // The labels are placed at 40 - 13 = 27, the division dropping the half; the bound allows one
    // pixel more to the left.
    EXPECT_GE(labels.left, 40 - 3 * 9 / 2 - 1);
}

TEST(ValueAxes, ExplicitSizeSetsTheTickThickness) {
    ImageDC dc(420, 60);
    // Size 50 on the top side: ticks 50 / 25 = 2 wide, majors 25 long.
    DrawHorizontalAxis({0, 0, 400, 60}, dc, 0, 10, ColorRef(0, 0, 0), 50);
    // A major tick of 50 / 2 = 25 pixels ends in row 24. Columns 0 and 1 are inked and column 2 is
    // not, which gives the thickness of 2.
    EXPECT_TRUE(Inked(dc, 0, 24));
    EXPECT_TRUE(Inked(dc, 1, 0));
    EXPECT_FALSE(Inked(dc, 2, 0));
}

TEST(ImageFormats, FilterNamesEveryWritableFormatAndEndsWithAll) {
    // Starts with an entry of its own to show that the function appends and does not replace.
    std::string filter = "X|*.x|";
    ImageFormatFilter(filter);
    EXPECT_EQ(filter.rfind("X|*.x|BMP(*.BMP;*.DIB)|*.BMP;*.DIB|", 0), 0u) << filter;
    EXPECT_NE(filter.find("|JPEG(*.JPG;*.JPEG;*.JPE)|*.JPG;*.JPEG;*.JPE|"), std::string::npos) << filter;
    EXPECT_NE(filter.find("|PNG(*.PNG)|*.PNG|"), std::string::npos);
    EXPECT_TRUE(filter.ends_with("|All (*.*)|*.*||"));
    const auto entries = pq::ParseFileFilters(filter);
    // Only a lower bound, because the formats that can be written depend on the Qt image plugins
    // present.
    ASSERT_GE(entries.size(), 5u);
    // The last entry is "All", so the closing bar does not produce an empty entry when the filter
    // is parsed.
    EXPECT_EQ(entries.back().description, "All (*.*)");
    for (const auto& e : entries)
        EXPECT_FALSE(e.patterns.empty()) << e.description;
}

TEST(VariableKindIcons, OnePictureForEachKindInOrder) {
    pq::ImageList list;
    FillVariableKindIcons(list);
    ASSERT_EQ(list.Count(), 8);
    EXPECT_EQ(list.ImageSize(), QSize(16, 16));
    std::vector<QImage> pictures;
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_FALSE(list.Icon(kind).isNull());
        ImageDC dc(16, 16);
        list.Draw(dc, kind, 0, 0);
        EXPECT_FALSE(InkBox(dc.Image()).IsEmpty());
        // A deep copy, so the picture remains after its DC goes at the end of this round.
        pictures.push_back(dc.Image().copy());
    }
    // Compares each pair once; two equal pictures would mean that two kinds cannot be told apart
    // in a tree.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
    // The kinds run from 0 to 7; the index just past them gives a null icon and no failure.
    EXPECT_TRUE(list.Icon(8).isNull());
}

// The services on one sheet, written to $TARVEX_RENDER_DIR/drawing_utilities.png for a person to look at.
TEST(SharedDrawing, SheetForAPerson) {
    ImageDC dc(360, 240, pq::GetSysColor(pq::gdi::COLOR_BTNFACE));
    // The white area stands for a plot. It leaves strips of 17 pixels at the left and top, just
    // enough for axes that need at least 15 across.
    dc.FillSolidRect({17, 17, 340, 200}, kWhite);
    DrawVerticalAxisRight({0, 17, 17, 200}, dc, -2.5, 2.5, ColorRef(0, 0, 0), 9);
    DrawTopAxis({17, 0, 340, 17}, dc, 0, 1000, ColorRef(0, 0, 0), 9);
    DrawVerticalAxis({300, 17, 340, 200}, dc, 0, 1, ColorRef(0, 0, 160), 12);
    DrawHorizontalAxis({17, 200, 340, 240}, dc, 1e-3, 5e-3, ColorRef(160, 0, 0), 12);
    DrawArrowMarker(30, 30, dc, false);
    DrawArrowMarker(30, 50, dc, true);
    pq::ImageList list;
    FillVariableKindIcons(list);
    for (int k = 0; k < list.Count(); ++k)
        list.Draw(dc, k, 60 + 24 * k, 40);
    // The same icons go through a list of 32 x 32 as well, so the sheet shows how they look at
    // twice the size.
    pq::ImageList big;
    big.Create(32, 32);
    for (int k = 0; k < list.Count(); ++k)
        big.Add(list.Icon(k));
    for (int k = 0; k < big.Count(); ++k)
        big.Draw(dc, k, 40 + 34 * k, 80);
    // The first pixel of the plain arrow's bar, at y + 3. Apart from saving the picture, this is
    // the test's one check; the rest is for the eye.
    EXPECT_TRUE(Inked(dc, 30, 33));
    // Without the variable the sheet is still drawn, but no file is written.
    if (const QByteArray dir = qgetenv("TARVEX_RENDER_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(dc.Image().save(QString::fromLocal8Bit(dir) + "/drawing_utilities.png"));
    }
}

} // namespace
