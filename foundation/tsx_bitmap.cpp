// An 8-bit device-independent bitmap over the caller's pixels, and the five-segment colour scale.
#include "foundation/tsx_bitmap.h"

#include <algorithm>
#include <cmath>

namespace quon {

// Describes the caller's pixels by a header and a palette, and turns values into scale colours.
// SetFormat and CopyFormat store the size and refill the header through FillHeader, where a
// negative height stands for top-down rows. SetTopDown therefore shows in the header only after
// the next of these calls, and colours set by SetPaletteColour must follow SetFormat, which resets
// the palette to grey.
void TSXbitmap::FillHeader() {
    header_ = BitmapInfoHeader{};
    header_.width = width_;
    header_.height = topDown_ ? -height_ : height_;
    header_.bitCount = 8;
}

void TSXbitmap::SetFormat(int width, int height, std::span<const std::uint8_t> pixels) {
    width_ = width;
    height_ = height;
    pixels_ = pixels;
    FillHeader();
    for (int i = 0; i < 256; ++i) {
        const auto g = static_cast<std::uint8_t>(i);
        palette_[static_cast<std::size_t>(i)] = {g, g, g, 0};
    }
}

void TSXbitmap::CopyFormat(const TSXbitmap& other, std::span<const std::uint8_t> pixels, int orientation) {
    width_ = orientation == 1 ? other.height_ : other.width_;
    height_ = orientation == 1 ? other.width_ : other.height_;
    topDown_ = other.topDown_;
    palette_ = other.palette_;
    pixels_ = pixels;
    FillHeader();
}

void TSXbitmap::SetPaletteColour(int index, std::uint32_t colour) {
    if (index < 0 || index > 255) return;
    // Red sits in the low byte of the colour but third in the entry: 0x00FF8040 is stored as blue
    // 0xFF, green 0x80, red 0x40.
    palette_[static_cast<std::size_t>(index)] = {static_cast<std::uint8_t>(colour >> 16),
                                                 static_cast<std::uint8_t>(colour >> 8),
                                                 static_cast<std::uint8_t>(colour), 0};
}

std::uint32_t TSXbitmap::GetPaletteColour(int index) const {
    if (index < 0 || index > 255) return 0;
    const RgbQuad& q = palette_[static_cast<std::size_t>(index)];
    return q.red | (std::uint32_t{q.green} << 8) | (std::uint32_t{q.blue} << 16);
}

void RampColour(double value, int& red, int& green, int& blue) {
    if (value < 0 || std::isnan(value)) return;
    const double t = 5 * value;
    // Value 1 gives t = 5; the limit keeps it in the last segment with f = 1, which is black.
    // Value 0.5 gives k = 2 and f = 0.5, so (127, 223, 0).
    const int k = std::min(4, static_cast<int>(std::floor(t)));
    const double f = std::clamp(t - k, 0.0, 1.0);
    const double c = 255 * f;
    double r = 0, g = 0, b = 0;
    switch (k) {
    case 0:
        r = 255 - c, g = 255 - 192 * f, b = 255;
        break;
    case 1:
        r = 0, g = 128 * f + 63, b = 255 - c;
        break;
    case 2:
        r = c, g = 63 * f + 192, b = 0;
        break;
    case 3:
        // The power holds green up longer near yellow: at f = 0.25 it is 223, where a straight
        // line would give 191.
        r = 255, g = 255 - 255 * std::pow(f, 1.5), b = 0;
        break;
    default:
        r = 255 - c, g = 0, b = 0;
        break;
    }
    red = static_cast<int>(r);
    green = static_cast<int>(g);
    blue = static_cast<int>(b);
}

} // namespace quon
