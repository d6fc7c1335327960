// TIFF pictures: uncompressed baseline grey (8 or 16 bits) and 8-bit RGB read into planes and a
// 24-bit bottom-up display bitmap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tsx_drawer.h"

namespace quon {

// The fields of the standard 40-byte bitmap-information header of the display bitmap.
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    // Positive: rows are stored bottom-up.
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 10000;
    std::int32_t yPelsPerMeter = 10000;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

// Reads the picture in the constructor and never throws; callers test Loaded() and ErrorText(). Every
// size and offset in the file is checked against the file's size before anything is allocated or read.
class Dariviri : public TSXdrawer {
public:
    enum Kind { kNone = 0, kGrey8 = 1, kGrey16 = 2, kRgb = 3 };
    // Neither side may exceed this many pixels.
    static constexpr int kMaxSide = 10000;

    explicit Dariviri(const std::filesystem::path& name);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Loaded() const { return loaded_; }
    // Empty, or the reason the picture could not be read.
    const std::string& ErrorText() const { return error_; }
    int Kind() const { return kind_; }
    bool LittleEndian() const { return littleEndian_; }
    const std::string& FileName() const { return fileName_; }

    // Rows top-down, width x height each: the RGB planes, the 8-bit grey bytes, the 16-bit grey samples.
    const std::vector<std::uint8_t>& Red() const { return red_; }
    const std::vector<std::uint8_t>& Green() const { return green_; }
    const std::vector<std::uint8_t>& Blue() const { return blue_; }
    const std::vector<std::uint8_t>& GreyBytes() const { return grey8_; }
    const std::vector<std::uint16_t>& GreySamples() const { return grey16_; }

    // The display bitmap: 24 bits per pixel as blue, green, red; rows bottom-up, each RowStride() bytes.
    bool BitmapReady() const { return bitmapReady_; }
    const BitmapInfoHeader& BitmapHeader() const { return header_; }
    const std::vector<std::uint8_t>& BitmapPixels() const { return pixels_; }
    int RowStride() const { return rowStride_; }

    // RGB pictures only: pixels within the tolerance of `from` move towards `to`, the nearer the more.
    void ReplaceColour(int fromRed, int fromGreen, int fromBlue, int toRed, int toGreen, int toBlue,
                       int tolerance);
    void BuildBitmap();

private:
    void Read();

    bool littleEndian_ = true;
    std::string fileName_;
    bool loaded_ = false;
    std::string error_;
    int width_ = 0;
    int height_ = 0;
    int kind_ = kNone;
    std::vector<std::uint8_t> blue_, green_, red_;
    std::vector<std::uint8_t> grey8_;
    std::vector<std::uint16_t> grey16_;
    int rowStride_ = 0;
    bool bitmapReady_ = false;
    BitmapInfoHeader header_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace quon
