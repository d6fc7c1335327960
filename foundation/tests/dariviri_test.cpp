// TIFF pictures: decoding of grey and RGB files in both byte orders, the display bitmap, colour replacement,
// and every refusal with its text, including files whose sizes and offsets do not fit.
#include "foundation/dariviri.h"

#include <gtest/gtest.h>

#include "foundation/testing/temp_dir.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a TIFF file: header, one directory right after it, then the data blobs in order.
class TiffBuilder {
public:
    // The flag picks both the II or MM mark and the byte order of each number written by Put16 and
    // Put32.
    explicit TiffBuilder(bool little) : little_(little) {}

    // The -1 marks a literal value. With type 3 Bytes() stores just the low 16 bits of it, so
    // larger values need type 4.
    void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        entries_.push_back({tag, type, count, value, -1});
    }
    // An entry whose value is the file position of blob `blob`.
    void EntryAt(std::uint16_t tag, std::uint16_t type, std::uint32_t count, int blob) {
        // The position cannot be known yet, because each further entry pushes the blobs back by 12
        // bytes. The blob index is kept and Bytes() turns it into a position.
        entries_.push_back({tag, type, count, 0, blob});
    }
    // Returns the index to pass to EntryAt. Blobs are laid out in the order of these calls, which
    // GreyPicture relies on when it computes strip positions itself.
    int Blob(std::vector<std::uint8_t> bytes) {
        blobs_.push_back(std::move(bytes));
        return static_cast<int>(blobs_.size()) - 1;
    }
    // Takes a 32-bit value but writes its low 16 bits, the less significant byte first for II and
    // last for MM.
    void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) const {
        const std::uint8_t lo = static_cast<std::uint8_t>(v), hi = static_cast<std::uint8_t>(v >> 8);
        if (little_)
            b.insert(b.end(), {lo, hi});
        else
            b.insert(b.end(), {hi, lo});
    }
    // Little-endian shifts by 0, 8, 16, 24 and big-endian by 24, 16, 8, 0.
    void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) const {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * (little_ ? i : 3 - i))));
    }
    // Works in two passes: first the position of each blob is computed from the number of entries,
    // then header, directory and blobs are written in that same order. Being const, it can be
    // called again after more entries are added.
    std::vector<std::uint8_t> Bytes(bool zeroDirectory = false) const {
        std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(little_ ? 'I' : 'M'),
                                       static_cast<std::uint8_t>(little_ ? 'I' : 'M')};
        Put16(b, 42);
        // The directory starts right behind the 8-byte header; 0 in its place means that the file
        // has no directory.
        Put32(b, zeroDirectory ? 0 : 8);
        std::vector<std::uint32_t> at;
        // The first blob follows the 8-byte header, the 2-byte entry count, 12 bytes per entry and
        // the 4-byte link to a next directory. With 8 entries that is 8 + 2 + 96 + 4 = 110.
        std::uint32_t pos = 8 + 2 + 12 * static_cast<std::uint32_t>(entries_.size()) + 4;
        for (const auto& blob : blobs_) {
            at.push_back(pos);
            pos += static_cast<std::uint32_t>(blob.size());
        }
        Put16(b, static_cast<std::uint32_t>(entries_.size()));
        for (const auto& e : entries_) {
            Put16(b, e.tag);
            Put16(b, e.type);
            Put32(b, e.count);
            const std::uint32_t v = e.blob >= 0 ? at[static_cast<std::size_t>(e.blob)] : e.value;
            // A 16-bit value sits in the first two bytes of the 4-byte field in both byte orders.
            // Writing it with Put32 would put it into the last two bytes of an MM file.
            if (e.type == 3) {
                Put16(b, v);
                Put16(b, 0);
            } else {
                Put32(b, v);
            }
        }
        // A zero link ends the chain of directories.
        Put32(b, 0);
        for (const auto& blob : blobs_)
            b.insert(b.end(), blob.begin(), blob.end());
        return b;
    }
    bool little_;

private:
    // One directory entry; when blob is 0 or more, the position of that blob replaces value on
    // writing.
    struct E {
        std::uint16_t tag, type;
        std::uint32_t count, value;
        int blob;
    };
    std::vector<E> entries_;
    std::vector<std::vector<std::uint8_t>> blobs_;
};

// Gives each test a directory for its picture file and removes it with its contents afterwards.
class DariviriTest : public ::testing::Test {
protected:
    // Each call overwrites the same picture.tif, so one test can load many files in turn. The
    // stream is closed on return, which puts the bytes on disk before the caller's Dariviri opens
    // the file.
    std::filesystem::path Write(const std::vector<std::uint8_t>& bytes) {
        const auto p = dir_ / "picture.tif";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    void SetUp() override { dir_ = testing_support::TestTempDir(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// A w x h 8-bit grey picture of `rows` rows per strip with pixel (x, y) = 10 y + x.
TiffBuilder GreyPicture(bool little, int w, int h, int rows) {
    TiffBuilder t(little);
    t.Entry(256, 3, 1, static_cast<std::uint32_t>(w));
    t.Entry(257, 4, 1, static_cast<std::uint32_t>(h));
    t.Entry(258, 3, 1, 8);
    t.Entry(259, 3, 1, 1);
    t.Entry(262, 3, 1, 1);
    t.Entry(277, 3, 1, 1);
    t.Entry(278, 4, 1, static_cast<std::uint32_t>(rows));
    // Rounds up so that a partial last strip counts: 7 rows at 3 per strip give (7 + 2) / 3 = 3
    // strips.
    const int strips = (h + rows - 1) / rows;
    std::vector<int> blobs;
    for (int s = 0; s < strips; ++s) {
        std::vector<std::uint8_t> data;
        // The last strip stops at the picture's height; with 7 rows at 3 per strip it holds row 6
        // alone.
        for (int y = s * rows; y < std::min(h, (s + 1) * rows); ++y)
            for (int x = 0; x < w; ++x)
                data.push_back(static_cast<std::uint8_t>(10 * y + x));
        blobs.push_back(t.Blob(data));
    }
    // A single offset fits into the entry's own value field, so it points straight at the strip.
    // Several offsets need a table, and the entry then points at that table.
    if (strips == 1) {
        t.EntryAt(273, 4, 1, blobs[0]);
    } else {
        // The offsets array comes after the strips; its positions are worked out from the strip blobs.
        const std::uint32_t first = 8 + 2 + 12 * 8 + 4;
        // The 8 entries counted above are the seven already added and the strip offsets entry
        // still to come. For 5 x 7 with 3 rows per strip the strips start at 110, 125 and 140, and
        // the table follows at 145. These positions are fixed numbers, so adding another entry to
        // a multi-strip picture would make them wrong.
        std::vector<std::uint8_t> table;
        std::uint32_t pos = first;
        for (int s = 0; s < strips; ++s) {
            t.Put32(table, pos);
            pos += static_cast<std::uint32_t>(w * std::min(rows, h - s * rows));
        }
        // The table must be added after the strips; placed before them it would shift the
        // positions it contains.
        t.EntryAt(273, 4, static_cast<std::uint32_t>(strips), t.Blob(table));
    }
    return t;
}

} // namespace

TEST_F(DariviriTest, GreyStripsDecodeAlikeInBothByteOrders) {
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            expected.push_back(static_cast<std::uint8_t>(10 * y + x));
    // The pixel bytes are the same in both files; just the header, the directory and the offsets
    // table change their byte order. Three strips, the last of one row, also check that strips are
    // joined without gaps.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        quon::Dariviri d(Write(GreyPicture(little, 5, 7, 3).Bytes()));
        ASSERT_TRUE(d.Loaded()) << d.ErrorText();
        EXPECT_EQ(d.ErrorText(), "");
        EXPECT_EQ(d.LittleEndian(), little);
        EXPECT_EQ(d.Kind(), quon::Dariviri::kGrey8);
        EXPECT_EQ(d.Width(), 5);
        EXPECT_EQ(d.Height(), 7);
        EXPECT_EQ(d.GreyBytes(), expected);
    }
}

TEST_F(DariviriTest, DisplayBitmapIsBottomUpBgrWithPaddedRows) {
    // RowsPerStrip far above the height still describes one strip, here of 2 rows.
    quon::Dariviri d(Write(GreyPicture(true, 5, 2, 999999).Bytes()));
    ASSERT_TRUE(d.Loaded()) << d.ErrorText();
    ASSERT_TRUE(d.BitmapReady());
    // Five pixels take 15 bytes, and rows are padded to a multiple of 4, giving 16.
    EXPECT_EQ(d.RowStride(), 16);
    const auto& h = d.BitmapHeader();
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.bitCount, 24);
    EXPECT_EQ(h.xPelsPerMeter, 10000);
    const auto& px = d.BitmapPixels();
    ASSERT_EQ(px.size(), 32u);
    // Display row 0 is picture row 1 (values 10..14), each grey value three times.
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[2], 10);
    // Pixel 4 of the first display row starts at 4 * 3 = 12; byte 15 is the padding and must be
    // zero.
    EXPECT_EQ(px[12], 14);
    EXPECT_EQ(px[15], 0);
    // The second display row starts at byte 16 and is picture row 0, whose pixel 1 has the value
    // 1.
    EXPECT_EQ(px[16 + 3], 1);
}

TEST_F(DariviriTest, SixteenBitGreyAndRgb) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        TiffBuilder t(little);
        t.Entry(256, 3, 1, 2);
        t.Entry(257, 3, 1, 1);
        // Size, depth and strip offset are enough for a grey picture; the remaining tags are left
        // to their defaults.
        t.Entry(258, 3, 1, 16);
        std::vector<std::uint8_t> data;
        t.Put16(data, 0x1234);
        // The low byte 01 differs clearly from the high byte FF, so a swapped byte order or a
        // display by the wrong byte shows up.
        t.Put16(data, 0xFF01);
        t.EntryAt(273, 4, 1, t.Blob(data));
        quon::Dariviri d(Write(t.Bytes()));
        ASSERT_TRUE(d.Loaded()) << d.ErrorText();
        EXPECT_EQ(d.Kind(), quon::Dariviri::kGrey16);
        EXPECT_EQ(d.GreySamples(), (std::vector<std::uint16_t>{0x1234, 0xFF01}));
        // Shown by the most significant byte.
        EXPECT_EQ(d.BitmapPixels()[0], 0x12);
        EXPECT_EQ(d.BitmapPixels()[3], 0xFF);
    }
    // No BitsPerSample entry is given, and the samples must still be read as 8 bits. Value 1 in
    // tag 284 means that the three samples of a pixel lie next to each other.
    TiffBuilder t(true);
    t.Entry(256, 3, 1, 2);
    t.Entry(257, 3, 1, 2);
    t.Entry(277, 3, 1, 3);
    t.Entry(284, 3, 1, 1);
    t.EntryAt(273, 4, 1, t.Blob({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    quon::Dariviri d(Write(t.Bytes()));
    ASSERT_TRUE(d.Loaded()) << d.ErrorText();
    EXPECT_EQ(d.Kind(), quon::Dariviri::kRgb);
    // The interleaved samples are split into one array per colour, top row first, unlike the
    // bottom-up bitmap.
    EXPECT_EQ(d.Red(), (std::vector<std::uint8_t>{1, 4, 7, 10}));
    EXPECT_EQ(d.Green(), (std::vector<std::uint8_t>{2, 5, 8, 11}));
    EXPECT_EQ(d.Blue(), (std::vector<std::uint8_t>{3, 6, 9, 12}));
    // Bottom-up: the first display row is picture row 1, written blue, green, red.
    const auto& px = d.BitmapPixels();
    // A row of two pixels uses 6 bytes before its padding. Picture row 1 is (7, 8, 9), (10, 11,
    // 12), so it is stored as 9, 8, 7, 12, 11, 10.
    EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 6),
              (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10}));
}

TEST_F(DariviriTest, ReplaceColourScalesByDistance) {
    TiffBuilder t(true);
    t.Entry(256, 3, 1, 3);
    t.Entry(257, 3, 1, 1);
    t.Entry(277, 3, 1, 3);
    // Distances from (100, 100, 100): 9, 10 and 0.
    t.EntryAt(273, 4, 1, t.Blob({109, 100, 100, 100, 95, 105, 100, 100, 100}));
    quon::Dariviri d(Write(t.Bytes()));
    ASSERT_TRUE(d.Loaded()) << d.ErrorText();
    // The distance adds up the absolute differences of the channels, so the second pixel is 0 + 5
    // + 5 = 10 away. The share moved is (10 - distance) / 10: at distance 9 red becomes 109 + 0.1
    // * 100 = 119 and green 100 - 0.1 * 100 = 90.
    d.ReplaceColour(100, 100, 100, 200, 0, 100, 10);
    // Distance 9 moves by a tenth of (100, -100, 0); distance 10 stays; distance 0 moves all the way.
    EXPECT_EQ(d.Red(), (std::vector<std::uint8_t>{119, 100, 200}));
    EXPECT_EQ(d.Green(), (std::vector<std::uint8_t>{90, 95, 0}));
    EXPECT_EQ(d.Blue(), (std::vector<std::uint8_t>{100, 105, 100}));
    // The display bitmap must follow the replacement; byte 2 is the red of the first pixel.
    EXPECT_EQ(d.BitmapPixels()[2], 119);
    // Clamped to 0..255.
    d.ReplaceColour(200, 0, 100, 255 + 200, -300, 100, 1);
    // The third pixel is exactly (200, 0, 100) by now and moves all the way, to red 455 and green
    // -300, before clamping. Targets outside the byte range are therefore allowed.
    EXPECT_EQ(d.Red()[2], 255);
    EXPECT_EQ(d.Green()[2], 0);
}

// Each row holds a tag value that needs special treatment, and the same six pixels must come out.
// RowsPerStrip is the delicate one: 0 cannot be divided by, and rounding up with 2^32-1 in 32 bits
// wraps, as 2 + 4294967295 - 1 gives 0.
TEST_F(DariviriTest, UnusualTagValues) {
    struct Case {
        const char* name;
        std::uint16_t tag, type;
        std::uint32_t value;
    } cases[] = {
        {"BitsPerSample 0 reads as 8", 258, 3, 0},
        {"RowsPerStrip 0 reads as one strip", 278, 4, 0},
        {"RowsPerStrip 2^32-1 is one strip", 278, 4, 0xFFFFFFFFu},
        {"Compression 0 counts as none", 259, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder t(true);
        t.Entry(256, 3, 1, 3);
        t.Entry(257, 3, 1, 2);
        // Left out when the case sets this tag itself, so that the file does not carry it twice.
        if (c.tag != 258) t.Entry(258, 3, 1, 8);
        t.Entry(c.tag, c.type, 1, c.value);
        t.EntryAt(273, 4, 1, t.Blob({1, 2, 3, 4, 5, 6}));
        quon::Dariviri d(Write(t.Bytes()));
        ASSERT_TRUE(d.Loaded()) << d.ErrorText();
        EXPECT_EQ(d.GreyBytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(DariviriTest, RefusalsCarryTheirTexts) {
    // Gives width and height alone; each case adds the entries that lead to its refusal. Type 4 is
    // used for both sides.
    auto base = [](std::uint32_t w, std::uint32_t h) {
        TiffBuilder t(true);
        t.Entry(256, 4, 1, w);
        t.Entry(257, 4, 1, h);
        return t;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"empty file", {}, "This file is not a valid TIFF file"},
        {"I then M", {'I', 'M', 42, 0, 8, 0, 0, 0}, "This file is not a valid TIFF file"},
        {"no directory", GreyPicture(true, 2, 2, 2).Bytes(true), "Invalid TIFF file"},
        {"header cut short", {'I', 'I', 42, 0, 8}, "Invalid TIFF file"},
        {"directory beyond the file", {'I', 'I', 42, 0, 100, 0, 0, 0}, "Invalid TIFF file"},
        {"entries beyond the file", {'I', 'I', 42, 0, 8, 0, 0, 0, 50, 0}, "Invalid TIFF file"},
        {"compressed",
         [] {
             // GreyPicture has already written tag 259 with value 1. The expected refusal shows
             // that the later entry counts when a tag is repeated.
             TiffBuilder t = GreyPicture(true, 2, 2, 2);
             t.Entry(259, 3, 1, 5);
             return t.Bytes();
         }(),
         "Compressed TIFF files are not supported"},
        {"no width",
         [] {
             TiffBuilder t(true);
             t.Entry(257, 3, 1, 1);
             t.EntryAt(273, 4, 1, t.Blob({0}));
             return t.Bytes();
         }(),
         "Invalid TIFF file"},
        {"no strip offsets", base(1, 1).Bytes(), "Invalid TIFF file"},
        {"width above 10000",
         [&] {
             // Offset 8 lies inside the file, but 10001 pixels do not fit behind it. The expected
             // text shows that the size limit is reported ahead of the missing data.
             TiffBuilder t = base(10001, 1);
             t.Entry(273, 4, 1, 8);
             return t.Bytes();
         }(),
         "TIFF image resolution is too large"},
        {"height above 10000",
         [&] {
             TiffBuilder t = base(1, 10001);
             t.Entry(273, 4, 1, 8);
             return t.Bytes();
         }(),
         "TIFF image resolution is too large"},
        {"bilevel",
         [] {
             TiffBuilder t = GreyPicture(true, 2, 2, 2);
             // Replaces the 8 bits per sample set by GreyPicture, again by a later entry with the
             // same tag.
             t.Entry(258, 3, 1, 1);
             return t.Bytes();
         }(),
         "Unsupported TIFF file format"},
        {"planar RGB",
         [&] {
             TiffBuilder t = base(1, 1);
             t.Entry(277, 3, 1, 3);
             // Value 2 stores each colour in a plane of its own, which is refused although the
             // three bytes are present.
             t.Entry(284, 3, 1, 2);
             t.EntryAt(273, 4, 1, t.Blob({1, 2, 3}));
             return t.Bytes();
         }(),
         "Unsupported TIFF file format"},
        {"four samples",
         [&] {
             TiffBuilder t = base(1, 1);
             t.Entry(277, 3, 1, 4);
             t.EntryAt(273, 4, 1, t.Blob({1, 2, 3, 4}));
             return t.Bytes();
         }(),
         "Unsupported TIFF file format"},
        {"strip beyond the file",
         [&] {
             TiffBuilder t = base(4, 4);
             t.Entry(258, 3, 1, 8);
             // A 4 x 4 picture needs 16 bytes and the blob has 15. As the last blob it ends the
             // file, so the strip runs exactly one byte over.
             t.EntryAt(273, 4, 1, t.Blob({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
             return t.Bytes();
         }(),
         "Invalid TIFF file"},
        {"strip table beyond the file",
         [&] {
             TiffBuilder t = base(1, 10000);
             t.Entry(258, 3, 1, 8);
             t.Entry(278, 3, 1, 1);
             // One row per strip makes 10000 strips, whose offsets need 40000 bytes; the file has
             // 4 at that place.
             t.EntryAt(273, 4, 10000, t.Blob({0, 0, 0, 0}));
             return t.Bytes();
         }(),
         "Invalid TIFF file"},
        {"huge claimed picture with no data",
         [&] {
             // Both sides are within the limit, so the size check lets it pass, yet the pixels
             // would need 10000 * 10000 * 3 = 300000000 bytes.
             TiffBuilder t = base(10000, 10000);
             t.Entry(277, 3, 1, 3);
             t.Entry(273, 4, 1, 8);
             return t.Bytes();
         }(),
         "Invalid TIFF file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quon::Dariviri d(Write(c.bytes));
        // A refusal leaves an object that can still be queried: not loaded, with its text set and
        // with no bitmap.
        EXPECT_FALSE(d.Loaded());
        EXPECT_EQ(d.ErrorText(), c.text);
        EXPECT_FALSE(d.BitmapReady());
        EXPECT_TRUE(d.BitmapPixels().empty());
    }
    // A file that cannot be opened has a text of its own, apart from those for bad contents.
    quon::Dariviri missing(testing_support::TestTempDir() / "no_such_picture.tif");
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.ErrorText(), "Unable to open the TIFF file");
}

// The limit is inclusive: 10000 loads, while the refusal cases above reject 10001.
TEST_F(DariviriTest, SideOfTenThousandIsAccepted) {
    TiffBuilder t(true);
    t.Entry(256, 4, 1, 10000);
    t.Entry(257, 3, 1, 1);
    t.Entry(258, 3, 1, 8);
    t.EntryAt(273, 4, 1, t.Blob(std::vector<std::uint8_t>(10000, 7)));
    quon::Dariviri d(Write(t.Bytes()));
    ASSERT_TRUE(d.Loaded()) << d.ErrorText();
    EXPECT_EQ(d.Width(), 10000);
    EXPECT_EQ(d.GreyBytes().size(), 10000u);
    // 10000 * 3 is already a multiple of 4, so no padding is added.
    EXPECT_EQ(d.RowStride(), 30000);
}
