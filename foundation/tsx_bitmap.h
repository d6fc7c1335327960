// An 8-bit device-independent bitmap with a 256-colour palette over pixels the caller owns, and the colour
// scale from white over blue, green and yellow to red and black. The workbench draws it (foundation/ui).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/dariviri.h"

namespace quon {

// One palette entry as the bitmap stores it.
struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

class TSXbitmap {
public:
    // Rows of the caller's pixels are padded to four bytes, as device-independent bitmaps require.
    static int RowStride(int width) { return (width + 3) / 4 * 4; }

    // Stores the size and the pixels (not copied: they must live while the bitmap is drawn) and fills the
    // header; the palette becomes the grey ramp (i, i, i).
    void SetFormat(int width, int height, std::span<const std::uint8_t> pixels);
    // Size, row order and palette of `other`, with the width and height swapped for orientation 1.
    void CopyFormat(const TSXbitmap& other, std::span<const std::uint8_t> pixels, int orientation);
    // The colour value has red in its low byte; indices outside 0..255 are ignored (give 0).
    void SetPaletteColour(int index, std::uint32_t colour);
    std::uint32_t GetPaletteColour(int index) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool TopDown() const { return topDown_; }
    void SetTopDown(bool topDown) { topDown_ = topDown; }
    const BitmapInfoHeader& Header() const { return header_; }
    const std::array<RgbQuad, 256>& Palette() const { return palette_; }
    std::span<const std::uint8_t> Pixels() const { return pixels_; }

private:
    void FillHeader();

    int width_ = -1;
    int height_ = -1;
    std::span<const std::uint8_t> pixels_;
    BitmapInfoHeader header_;
    std::array<RgbQuad, 256> palette_{};
    bool topDown_ = true;
};

// The colour of a value in 0..1 from white over (0, 63, 255), (0, 191, 0) and yellow to red and black;
// a negative value leaves the outputs as they are.
void RampColour(double value, int& red, int& green, int& blue);

} // namespace quon
