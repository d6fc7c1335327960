// The 8-bit bitmap's header and palette, and the five-segment colour scale.
#include "foundation/tsx_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace quon {
namespace {

// Follows TSXbitmap from SetFormat, which fills the header and a grey palette, through palette
// access to CopyFormat, and then checks RampColour by itself. Rows are padded to a multiple of
// four bytes, so 5 pixels take 8 and the 3 rows need 24. Before the first SetFormat the width is
// -1.
TEST(TSXbitmap, FormatFillsTheHeaderAndAGreyPalette) {
    const std::vector<std::uint8_t> pixels(TSXbitmap::RowStride(5) * 3);
    TSXbitmap b;
    EXPECT_EQ(b.Width(), -1);
    b.SetFormat(5, 3, pixels);
    EXPECT_EQ(b.Header().size, 40u);
    EXPECT_EQ(b.Header().width, 5);
    // Top-down rows are told by a negative height.
    EXPECT_EQ(b.Header().height, -3);
    EXPECT_EQ(b.Header().bitCount, 8);
    EXPECT_EQ(b.Header().xPelsPerMeter, 10000);
    EXPECT_EQ(b.GetPaletteColour(128), 0x808080u);
    EXPECT_EQ(TSXbitmap::RowStride(5), 8);
}

TEST(TSXbitmap, PaletteIndicesOutsideTheTableAreIgnored) {
    TSXbitmap b;
    b.SetFormat(1, 1, {});
    // Colours are packed with red in the lowest byte, so 0x332211 has red 0x11 and blue 0x33.
    b.SetPaletteColour(3, 0x00332211);
    EXPECT_EQ(b.Palette()[3].red, 0x11);
    EXPECT_EQ(b.Palette()[3].blue, 0x33);
    EXPECT_EQ(b.GetPaletteColour(3), 0x332211u);
    b.SetPaletteColour(256, 0xFFFFFF);
    b.SetPaletteColour(-1, 0xFFFFFF);
    EXPECT_EQ(b.GetPaletteColour(-1), 0u);
    EXPECT_EQ(b.GetPaletteColour(256), 0u);
    // The last entry still has its grey-scale white; the writes to 256 and -1 changed no
    // neighbour.
    EXPECT_EQ(b.GetPaletteColour(255), 0xFFFFFFu);
}

TEST(TSXbitmap, CopyFormatSwapsTheSidesForOrientationOne) {
    TSXbitmap a;
    a.SetFormat(4, 2, {});
    a.SetTopDown(false);
    a.SetPaletteColour(7, 0x0000FF);
    TSXbitmap b;
    // Orientation 1 turns 4 x 2 into 2 x 4. The row direction and the palette come along, so the
    // height stays positive.
    b.CopyFormat(a, {}, 1);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_FALSE(b.TopDown());
    EXPECT_EQ(b.Header().height, 4);
    EXPECT_EQ(b.GetPaletteColour(7), 0x0000FFu);
    TSXbitmap c;
    c.CopyFormat(a, {}, 0);
    EXPECT_EQ(c.Width(), 4);
}

// The value 0.5 lies halfway between 0.4 and 0.6, so red has reached half of 255, cut to 127.
TEST(RampColour, SegmentsFromWhiteToBlack) {
    struct Case {
        double v;
        int r, g, b;
    } cases[] = {{0, 255, 255, 255}, {0.5, 127, 223, 0}, {1, 0, 0, 0},
                 {0.2, 0, 63, 255},  {0.6, 255, 255, 0}, {0.8, 255, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        int r = -1, g = -1, b = -1;
        RampColour(c.v, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
    int r = 7, g = 8, b = 9;
    RampColour(-0.1, r, g, b);
    // Outside the range the outputs stay as they were: 7 + 8 + 9 = 24.
    EXPECT_EQ(r + g + b, 24);
}

} // namespace
} // namespace quon
