// Drawing the toolkit's bitmaps and TIFF pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <QTemporaryDir>

#include "foundation/testing/tiff_bytes.h"
#include "foundation/ui/picture_drawing.h"

namespace {

using platform::qt::ImageDC;
namespace gdi = platform::qt::gdi;

// GetPixel's result is dereferenced unchecked, so pass only points inside the DC. The value has
// red in its low byte: 0x0000FF is red and 0xFF0000 is blue.
std::uint32_t Rgb(ImageDC& dc, int x, int y) {
    return dc.GetPixel(x, y)->Value();
}

TEST(BitmapDrawing, PaletteBitmapAtItsSizeAndStretched) {
    // 2 x 2 indices, rows padded to four bytes, top-down.
    const std::vector<std::uint8_t> pixels = {0, 1, 0, 0, 2, 3, 0, 0};
    quon::TSXbitmap b;
    b.SetFormat(2, 2, pixels);
    b.SetPaletteColour(0, 0x0000FF);
    b.SetPaletteColour(1, 0x00FF00);
    b.SetPaletteColour(2, 0xFF0000);
    b.SetPaletteColour(3, 0xFFFFFF);

    ImageDC dc(20, 20, ColorRef(0, 0, 0));
    quon::DrawAt(dc, b, 1, 1);
    EXPECT_EQ(Rgb(dc, 1, 1), 0x0000FFu);
    EXPECT_EQ(Rgb(dc, 2, 1), 0x00FF00u);
    EXPECT_EQ(Rgb(dc, 1, 2), 0xFF0000u);
    // Drawn at (1, 1), the 2 x 2 bitmap covers 1 .. 2 on both axes, so (3, 3) keeps the black
    // background.
    EXPECT_EQ(Rgb(dc, 3, 3), 0u);

    quon::Draw(dc, b, 10, 10, 10, 10);
    // Whole pixels, no smoothing: each source pixel becomes a 5 x 5 block.
    EXPECT_EQ(Rgb(dc, 10, 10), 0x0000FFu);
    EXPECT_EQ(Rgb(dc, 14, 14), 0x0000FFu);
    // The second column starts at 10 + 5 = 15, while y = 14 is still in the first row: index 1,
    // green.
    EXPECT_EQ(Rgb(dc, 15, 14), 0x00FF00u);
    EXPECT_EQ(Rgb(dc, 19, 19), 0xFFFFFFu);

    // ToImage gives Qt pixels, whose low byte is blue, so 0x0000FF below means blue where from Rgb
    // it means red.
    b.SetTopDown(false);
    // Stored bottom-up, the second row is the top one: palette entry 2, blue.
    EXPECT_EQ(quon::ToImage(b).pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(BitmapDrawing, TooFewPixelsDrawNothing) {
    // With rows padded to four bytes, 2 x 2 needs eight bytes; two are given.
    const std::vector<std::uint8_t> pixels = {0, 1};
    quon::TSXbitmap b;
    b.SetFormat(2, 2, pixels);
    EXPECT_TRUE(quon::ToImage(b).isNull());
    ImageDC dc(4, 4);
    quon::DrawAt(dc, b, 0, 0);
    EXPECT_EQ(Rgb(dc, 0, 0), 0xFFFFFFu);
}

TEST(BitmapDrawing, DrawSetsTheTextModeAndDrawStretchedKeepsTheScaling) {
    const std::vector<std::uint8_t> pixels = {0, 0, 0, 0};
    quon::TSXbitmap b;
    b.SetFormat(1, 1, pixels);
    b.SetPaletteColour(0, 0x0000FF);

    ImageDC scaled(40, 40);
    scaled.SetMapMode(gdi::MM_ANISOTROPIC);
    scaled.SetWindowExt(10, 10);
    // Ten logical units over forty pixels make one unit four pixels wide, so the 2 x 2 drawing
    // below covers device pixels 0 .. 7.
    scaled.SetViewportExt(40, 40);
    quon::DrawStretched(scaled, b, 0, 0, 2, 2);
    // Read back in logical units too: (1, 1) is device (4, 4), (3, 3) device (12, 12).
    EXPECT_EQ(Rgb(scaled, 1, 1), 0x0000FFu);
    EXPECT_EQ(Rgb(scaled, 3, 3), 0xFFFFFFu);
    EXPECT_EQ(scaled.Image().pixel(7, 7) & 0xFFFFFF, 0xFF0000u);
    // These are device pixels: under the scaling, 20 would be device 80, outside the 40 x 40
    // image.
    quon::Draw(scaled, b, 20, 20, 2, 2);
    EXPECT_EQ(Rgb(scaled, 21, 21), 0x0000FFu);
    EXPECT_EQ(Rgb(scaled, 23, 23), 0xFFFFFFu);
}

using testing_support::RgbTiff;

TEST(PictureDrawing, TiffPictureStandsUprightAtItsPlace) {
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/p.tif";
    const auto bytes = RgbTiff(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
    // The temporary stream closes the file at the end of this statement, so the bytes are on disk
    // before the picture is loaded.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const quon::Dariviri picture(name);
    ASSERT_TRUE(picture.Loaded()) << picture.ErrorText();
    ImageDC dc(10, 10);
    quon::DrawAt(dc, picture, 3, 4);
    EXPECT_EQ(Rgb(dc, 3, 4), 0x0000FFu); // red, as a colour value with red in the low byte
    EXPECT_EQ(Rgb(dc, 4, 4), 0x00FF00u);
    EXPECT_EQ(Rgb(dc, 3, 5), 0xFF0000u);
    EXPECT_EQ(Rgb(dc, 4, 5), 0x00FFFFu);
    // Squeezed into one pixel, the picture gives its top left colour unmixed.
    quon::Draw(dc, picture, 0, 0, 1, 1);
    EXPECT_EQ(Rgb(dc, 0, 0), 0x0000FFu);

    // No such file was written: loading fails, and both drawing calls must leave the DC white.
    const quon::Dariviri missing(dir.path().toStdString() + "/none.tif");
    ImageDC empty(4, 4);
    quon::DrawAt(empty, missing, 0, 0);
    quon::DrawStretched(empty, missing, 0, 0, 4, 4);
    EXPECT_EQ(Rgb(empty, 1, 1), 0xFFFFFFu);
}

} // namespace
