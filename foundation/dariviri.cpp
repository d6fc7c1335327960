// TIFF pictures: the first image directory of an uncompressed baseline file, its strips and the display
// bitmap built from them.
#include "foundation/dariviri.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/tsx_binfile.h"

namespace quon {
namespace {

// Turns the first image directory of a TIFF file into pixel planes and a display bitmap. The
// constructor runs Read, which settles the byte order, gathers the tags, checks sizes and strips
// against the file's length, and then allocates the planes and fills them. An early exit from Read
// leaves one of these texts in error_ and loaded_ false. A full read ends in BuildBitmap, which
// derives the bitmap from the planes, so ReplaceColour edits the planes and then rebuilds it.
constexpr const char* kCannotOpen = "Unable to open the TIFF file";
constexpr const char* kNotTiff = "This file is not a valid TIFF file";
constexpr const char* kCompressed = "Compressed TIFF files are not supported";
constexpr const char* kInvalid = "Invalid TIFF file";
constexpr const char* kTooLarge = "TIFF image resolution is too large";
constexpr const char* kUnsupported = "Unsupported TIFF file format";

// The TIFF field type of 16-bit unsigned values; any other type is decoded below as four bytes.
constexpr std::uint16_t kTypeShort = 3;

// Reads multi-byte values in the file's byte order.
struct Reader {
    TSXbinfile& file;
    bool little;

    // Takes the least significant byte first: bytes 01 02 give 0x0201 in a little-endian file and
    // 0x0102 in a big-endian one. The result has 32 bits, so n may be at most 4.
    std::uint32_t Decode(const std::uint8_t* b, int n) const {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint32_t>(b[little ? i : n - 1 - i]) << (8 * i);
        return v;
    }
    // Reads at the current file position; on a failed read v keeps its old value.
    bool U16(std::uint32_t& v) {
        std::uint8_t b[2];
        if (!file.BlockRead(b, 2)) return false;
        v = Decode(b, 2);
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!file.BlockRead(b, 4)) return false;
        v = Decode(b, 4);
        return true;
    }
};

} // namespace

Dariviri::Dariviri(const std::filesystem::path& name) : fileName_(name.string()) {
    Read();
}

void Dariviri::Read() {
    TSXbinfile file;
    if (file.OpenRead(fileName_) != 1) {
        error_ = kCannotOpen;
        return;
    }
    // Seek(-1) serves as a move to the end, so Tell gives the length that the bounds checks below
    // compare with.
    file.Seek(-1);
    const std::int64_t fileSize = file.Tell();
    file.Seek(0);

    // Zeros match neither byte-order mark, so if the read leaves them in place the file is refused
    // as not a TIFF.
    std::uint8_t order[2] = {0, 0};
    file.BlockRead(order, 2);
    if (order[0] == 'I' && order[1] == 'I')
        littleEndian_ = true;
    else if (order[0] == 'M' && order[1] == 'M')
        littleEndian_ = false;
    else {
        error_ = kNotTiff;
        return;
    }
    // The reader copies the flag, so it can be built only once the byte order is known.
    Reader in{file, littleEndian_};

    // A value of -1 means that the tag has not been seen; the test after the loop refuses the file
    // if width, height or strip offset is still negative.
    std::int32_t width = -1, height = -1;
    // These values hold when a tag is absent. 999999 rows per strip is above kMaxSide, so a
    // picture without that tag is a single strip.
    std::uint32_t bits = 1, compression = 1, rowsPerStrip = 999999, samples = 1;
    std::int64_t planar = -1;
    std::int64_t stripOffsets = -1;
    int offsetSize = 4;

    std::uint32_t directory = 0;
    if (file.Seek(4) != 0 || !in.U32(directory)) {
        error_ = kInvalid;
        return;
    }
    if (directory != 0) {
        std::uint32_t count = 0;
        // The directory is a 2-byte count and 12 bytes per entry: at offset 8 with 10 entries it
        // needs 8 + 2 + 120 = 130 bytes. The sum is made in 64 bits so that a large offset cannot
        // wrap past the test.
        if (file.Seek(directory) != 0 || !in.U16(count) ||
            std::int64_t{directory} + 2 + 12 * std::int64_t{count} > fileSize) {
            error_ = kInvalid;
            return;
        }
        for (std::uint32_t e = 0; e < count; ++e) {
            // An entry is the tag (2 bytes), type (2), number of values (4) and value field (4).
            // If a tag is repeated, the last one wins.
            std::uint8_t entry[12];
            if (!file.BlockRead(entry, sizeof entry)) {
                error_ = kInvalid;
                return;
            }
            const std::uint32_t tag = in.Decode(entry, 2);
            const std::uint32_t type = in.Decode(entry + 2, 2);
            // A SHORT sits in the first half of the value field.
            const std::uint32_t value =
                type == kTypeShort ? in.Decode(entry + 8, 2) : in.Decode(entry + 8, 4);
            switch (tag) {
            case 256:
                // A value above 2^31 - 1 turns negative here and is refused with the missing sizes
                // below.
                width = static_cast<std::int32_t>(value);
                break;
            case 257:
                height = static_cast<std::int32_t>(value);
                break;
            case 258:
                bits = value == 0 ? 8 : value;
                break;
            case 259:
                compression = value;
                break;
            case 273:
                // With one strip this is the offset of the pixels themselves; with more it is the
                // offset of a table of offsets, whose element size follows from the type. Which
                // one applies is known only after the strips are counted.
                stripOffsets = static_cast<std::int32_t>(value);
                offsetSize = type == kTypeShort ? 2 : 4;
                break;
            case 277:
                samples = value;
                break;
            case 278:
                rowsPerStrip = value;
                break;
            case 284:
                planar = value;
                break;
            default:
                // PhotometricInterpretation (262) and StripByteCounts (279) are not needed: one-sample
                // pictures show 0 as black, and the strip sizes follow from the geometry.
                break;
            }
        }
    }
    if (compression > 1) {
        error_ = kCompressed;
        return;
    }
    if (width < 0 || height < 0 || stripOffsets < 0) {
        error_ = kInvalid;
        return;
    }
    if (width > kMaxSide || height > kMaxSide) {
        error_ = kTooLarge;
        return;
    }

    int kind = kNone, bytesPerPixel = 0;
    // The kind fixes the bytes per pixel used in all later size sums. RGB must be interleaved
    // (planar 1 or absent), as the decoding takes three neighbouring bytes for one pixel.
    if (samples == 1 && bits == 8) {
        kind = kGrey8;
        bytesPerPixel = 1;
    } else if (samples == 1 && bits == 16) {
        kind = kGrey16;
        bytesPerPixel = 2;
    } else if (samples == 3 && (planar < 0 || planar == 1)) {
        kind = kRgb;
        bytesPerPixel = 3;
    } else {
        error_ = kUnsupported;
        return;
    }

    // RowsPerStrip 0 would divide by zero; such a picture is read as one strip.
    const std::uint64_t rows =
        rowsPerStrip == 0 ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(height)) : rowsPerStrip;
    // Rounds up: 100 rows at 30 per strip give (100 + 29) / 30 = 4 strips, the last with 10 rows.
    // Height 0 gives no strips, and nothing is read.
    const std::uint64_t strips = (static_cast<std::uint64_t>(height) + rows - 1) / rows;
    std::vector<std::int64_t> offsets;
    if (strips == 1) {
        offsets.push_back(stripOffsets);
    } else if (strips > 1) {
        if (stripOffsets + static_cast<std::int64_t>(strips) * offsetSize > fileSize ||
            file.Seek(stripOffsets) != 0) {
            error_ = kInvalid;
            return;
        }
        for (std::uint64_t s = 0; s < strips; ++s) {
            std::uint32_t v = 0;
            if (!(offsetSize == 2 ? in.U16(v) : in.U32(v))) {
                error_ = kInvalid;
                return;
            }
            offsets.push_back(v);
        }
    }
    const std::int64_t rowBytes = std::int64_t{width} * bytesPerPixel;
    for (std::uint64_t s = 0; s < strips; ++s) {
        const std::uint64_t stripRows =
            std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(height) - s * rows);
        // Done for all strips before the planes are sized, so a declared picture that runs past
        // the end of the file costs no memory.
        if (offsets[s] + rowBytes * static_cast<std::int64_t>(stripRows) > fileSize) {
            error_ = kInvalid;
            return;
        }
    }

    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (kind == kGrey8)
        grey8_.resize(pixelCount);
    else if (kind == kGrey16)
        grey16_.resize(pixelCount);
    else {
        red_.resize(pixelCount);
        green_.resize(pixelCount);
        blue_.resize(pixelCount);
    }
    // Strips are read in chunks of whole pixels, so no strip-sized buffer is needed.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(bytesPerPixel) * 16384);
    // Runs on across strips, so their rows join up in the planes in strip order.
    std::size_t pixel = 0;
    for (std::uint64_t s = 0; s < strips; ++s) {
        const std::uint64_t stripRows =
            std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(height) - s * rows);
        std::size_t left = static_cast<std::size_t>(width) * static_cast<std::size_t>(stripRows);
        if (file.Seek(offsets[s]) != 0) {
            error_ = kInvalid;
            return;
        }
        while (left > 0) {
            // A strip of 40000 pixels is read as 16384, 16384 and 7232.
            const std::size_t n = std::min(left, chunk.size() / static_cast<std::size_t>(bytesPerPixel));
            if (!file.BlockRead(chunk.data(), n * static_cast<std::size_t>(bytesPerPixel))) {
                error_ = kInvalid;
                return;
            }
            for (std::size_t p = 0; p < n; ++p, ++pixel) {
                const std::uint8_t* b = chunk.data() + p * static_cast<std::size_t>(bytesPerPixel);
                if (kind == kGrey8) {
                    grey8_[pixel] = b[0];
                } else if (kind == kGrey16) {
                    grey16_[pixel] = static_cast<std::uint16_t>(in.Decode(b, 2));
                } else {
                    red_[pixel] = b[0];
                    green_[pixel] = b[1];
                    blue_[pixel] = b[2];
                }
            }
            left -= n;
        }
    }
    // Set only after the last strip is decoded, so a failed read keeps size 0 and kNone.
    // BuildBitmap tests loaded_ and must come last.
    width_ = width;
    height_ = height;
    kind_ = kind;
    loaded_ = true;
    BuildBitmap();
}

void Dariviri::BuildBitmap() {
    bitmapReady_ = false;
    pixels_.clear();
    if (!loaded_) return;
    header_ = BitmapInfoHeader{};
    header_.width = width_;
    header_.height = height_;
    // Bitmap rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets (15 + 3) /
    // 4 * 4 = 16. The zero fill below covers the padding.
    rowStride_ = (3 * width_ + 3) / 4 * 4;
    pixels_.assign(static_cast<std::size_t>(rowStride_) * static_cast<std::size_t>(height_), 0);
    for (int k = 0; k < height_; ++k) {
        // Bottom-up: display row k shows picture row height - 1 - k.
        const std::size_t src = static_cast<std::size_t>(height_ - 1 - k) * static_cast<std::size_t>(width_);
        std::uint8_t* dst =
            pixels_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(rowStride_);
        for (int x = 0; x < width_; ++x, dst += 3) {
            const std::size_t i = src + static_cast<std::size_t>(x);
            if (kind_ == kGrey8) {
                dst[0] = dst[1] = dst[2] = grey8_[i];
            } else if (kind_ == kGrey16) {
                // Keeps the high byte, so 0x1234 shows as 0x12; the full sample stays in grey16_.
                dst[0] = dst[1] = dst[2] = static_cast<std::uint8_t>(grey16_[i] >> 8);
            } else {
                dst[0] = blue_[i];
                dst[1] = green_[i];
                dst[2] = red_[i];
            }
        }
    }
    bitmapReady_ = true;
}

void Dariviri::ReplaceColour(int fromRed, int fromGreen, int fromBlue, int toRed, int toGreen, int toBlue,
                             int tolerance) {
    // The other kinds have no colour planes to change.
    if (kind_ != kRgb) return;
    // Adds a share of to - from that shrinks with the distance d. With from 100, to 200, tolerance
    // 50 and d 10, a channel of 95 moves by 100 * 40 / 50 = 80 to 175. At d 0 the whole difference
    // is added.
    auto move = [tolerance](std::uint8_t& channel, int from, int to, int d) {
        const std::int64_t v = channel + std::int64_t{to - from} * (tolerance - d) / tolerance;
        channel = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
    };
    for (std::size_t i = 0; i < red_.size(); ++i) {
        // The distance is the sum of the three channel differences. It is taken before the first
        // move, because the moves change the channels it is made from.
        const int d =
            std::abs(fromRed - red_[i]) + std::abs(fromGreen - green_[i]) + std::abs(fromBlue - blue_[i]);
        // As d is never negative, a tolerance of 0 or less selects no pixel, and move never
        // divides by 0.
        if (d < tolerance) {
            move(red_[i], fromRed, toRed, d);
            move(green_[i], fromGreen, toGreen, d);
            move(blue_[i], fromBlue, toBlue, d);
        }
    }
    BuildBitmap();
}

} // namespace quon
