// Tagged binary files: item layouts, block heads, truncated and oversized input, and the in-place tokenizer.
#include "foundation/tsx_binfile.h"
#include "foundation/ttoken.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Pins the byte layout of tagged binary files from both sides: what TSXbinfile writes is compared
// with hand-built bytes, and hand-built bytes, often damaged, are fed to its readers. Each test
// works in a directory of its own, made in SetUp and removed in TearDown, mostly on the single
// file path_. Writers sit in an inner scope so that they are gone before the bytes are read back.
// The separate Ttoken test covers a tokenizer that cuts a caller's buffer in place.
class BinfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in different
        // processes out of each other's directory.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("binfile_" + std::to_string(::getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "f.bin";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void WriteBytes(const std::vector<unsigned char>& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<unsigned char> ReadBytes() {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Spells the integer out lowest byte first, whatever the host's byte order, so the expected
    // bytes do not depend on the code under test. The cast to unsigned keeps the shift well
    // defined for negative values.
    static void AppendInt(std::vector<unsigned char>& b, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }

    std::filesystem::path dir_, path_;
};

// A value is stored as a mantissa with six decimals and a power of ten: 1234.5678 is 1.2345678e3,
// which gives 1234567 and 3. The seventh decimal is cut, not rounded. Reading computes mantissa *
// 10^(exponent - 6), here 1234.567. Zero has no power of ten of its own and is written as (0, 1).
TEST_F(BinfileTest, ScaledValuesKeepSixDigits) {
    struct Case {
        double value;
        std::int32_t mantissa, exponent;
        double readBack;
    } cases[] = {
        {1234.5678, 1234567, 3, 1234.567},
        {-2.5, -2500000, 0, -2.5},
        {0.0, 0, 1, 0.0},
        {0.00012345678, 1234567, -4, 0.0001234567},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        {
            TSXbinfile f;
            ASSERT_EQ(f.OpenWrite(path_), 1);
            EXPECT_EQ(f.WriteScaledValue(c.value), 1);
        }
        std::vector<unsigned char> expected;
        AppendInt(expected, c.mantissa);
        AppendInt(expected, c.exponent);
        EXPECT_EQ(ReadBytes(), expected);
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path_), 1);
        double v = 99;
        EXPECT_EQ(f.ReadScaledValue(v), 1);
        // The tolerance is relative above 1 and absolute below it, because scaling by powers of
        // ten is not exact in binary.
        EXPECT_NEAR(v, c.readBack, 1e-12 * std::max(1.0, std::fabs(c.readBack)));
    }

    // (1, 0) reads as zero; a value cut short reads as a failure with the target zeroed.
    std::vector<unsigned char> b;
    // By the usual formula (1, 0) would be 0.000001, but it is a special pair. The lone 5 behind
    // it is a mantissa whose exponent is missing.
    AppendInt(b, 1);
    AppendInt(b, 0);
    AppendInt(b, 5);
    WriteBytes(b);
    TSXbinfile f;
    ASSERT_EQ(f.OpenRead(path_), 1);
    double v = 99;
    EXPECT_EQ(f.ReadScaledValue(v), 1);
    EXPECT_EQ(v, 0.0);
    // Set again to a value no read gives here, so that the zero below must come from the failed
    // read.
    v = 99;
    EXPECT_EQ(f.ReadScaledValue(v), 0);
    EXPECT_EQ(v, 0.0);

    TSXbinfile w;
    ASSERT_EQ(w.OpenWrite(dir_ / "inf.bin"), 1);
    // Neither infinity nor NaN has a mantissa and exponent, so the write is refused.
    EXPECT_EQ(w.WriteScaledValue(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(w.WriteScaledValue(std::numeric_limits<double>::quiet_NaN()), 0);
}

// A head takes 9 bytes: "TG", three tag characters and a 4-byte end, which is an absolute file
// position and not a length. The first block ends at 9 + 4 + 8 = 21, the second at 21 + 9 + 4 =
// 34.
TEST_F(BinfileTest, BlocksCarryTheirEndAndCanBeSkipped) {
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenWrite(path_), 1);
        EXPECT_EQ(f.BeginTag("ABC"), 1);
        EXPECT_EQ(f.WriteInt(7), 1);
        EXPECT_EQ(f.WriteDouble(0.5), 1);
        EXPECT_EQ(f.EndTag(), 1);
        EXPECT_EQ(f.BlockEnd(), 21);
        // The end is known only when EndTag runs, yet it stands in the head. Writing must go on
        // behind the block afterwards, or the next BeginTag would overwrite it.
        EXPECT_EQ(f.Tell(), 21);
        EXPECT_EQ(f.BeginTag("XY"), 1);
        EXPECT_EQ(f.WriteInt(-3), 1);
        EXPECT_EQ(f.EndTag(), 1);
    }
    const auto bytes = ReadBytes();
    ASSERT_EQ(bytes.size(), 34u);
    const std::vector<unsigned char> head(bytes.begin(), bytes.begin() + 9);
    EXPECT_EQ(head, (std::vector<unsigned char>{'T', 'G', 'A', 'B', 'C', 21, 0, 0, 0}));

    TSXbinfile f;
    ASSERT_EQ(f.OpenRead(path_), 1);
    // Three tag characters and the terminator; the shorter "XY" comes back without its filler.
    char tag[4];
    ASSERT_EQ(f.ReadTag(tag), 1);
    EXPECT_STREQ(tag, "ABC");
    EXPECT_EQ(f.BlockEnd(), 21);
    std::int32_t i = 0;
    double d = 0;
    EXPECT_EQ(f.ReadInt(i), 1);
    EXPECT_EQ(f.ReadDouble(d), 1);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 0.5);
    ASSERT_EQ(f.ReadTag(tag), 1);
    EXPECT_EQ(std::string(tag), std::string("XY"));
    // The integer in this block was never read, so only the stored end can bring the reader to the
    // next head, or here to the end of the file.
    EXPECT_EQ(f.SkipBlock(), 1);
    EXPECT_EQ(f.ReadTag(tag), 0);
    EXPECT_TRUE(f.IsEof());
}

TEST_F(BinfileTest, BrokenBlockHeadsAreErrorsNotTheEnd) {
    std::vector<unsigned char> good = {'T', 'G', 'A', 'B', 'C'};
    AppendInt(good, 13);
    AppendInt(good, 42);
    // Every cut inside the 9-byte head is an error; only the cut before it is the normal end.
    for (std::size_t cut = 0; cut <= 9; ++cut) {
        SCOPED_TRACE(cut);
        WriteBytes(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(cut)));
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path_), 1);
        char tag[4];
        // At cut 9 the head is whole, but its end of 13 lies beyond the 9 bytes present, so that
        // is an error as well.
        EXPECT_EQ(f.ReadTag(tag), cut == 0 ? 0 : -1);
    }
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"not TG", {'T', 'X', 'A', 'B', 'C', 9, 0, 0, 0}},
        {"end before the head's end", {'T', 'G', 'A', 'B', 'C', 8, 0, 0, 0}},
        {"end beyond the file", {'T', 'G', 'A', 'B', 'C', 10, 0, 0, 0}},
        {"negative end", {'T', 'G', 'A', 'B', 'C', 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.bytes);
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path_), 1);
        char tag[4];
        EXPECT_EQ(f.ReadTag(tag), -1);
    }
    // An end of 9 is the smallest valid one: a block with a head and no content. It reads as a
    // block, and the next call reports the normal end.
    WriteBytes({'T', 'G', 'A', 'B', 'C', 9, 0, 0, 0});
    TSXbinfile f;
    ASSERT_EQ(f.OpenRead(path_), 1);
    char tag[4];
    EXPECT_EQ(f.ReadTag(tag), 1);
    EXPECT_EQ(f.ReadTag(tag), 0);
}

// A plain string is its length and its bytes, without a terminator. A fixed string stores length,
// field size and then the larger of the two in bytes: "abc" in 6 is padded with three zeros, while
// "abcdef" in 4 keeps all six bytes.
TEST_F(BinfileTest, StringsRoundTripAndLongOnesAreCut) {
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenWrite(path_), 1);
        EXPECT_EQ(f.WriteString("hello"), 1);
        EXPECT_EQ(f.WriteString(""), 1);
        EXPECT_EQ(f.WriteString("abcdefgh"), 1);
        EXPECT_EQ(f.WriteFixedString("abc", 6), 1);
        EXPECT_EQ(f.WriteFixedString("abcdef", 4), 1);
        EXPECT_EQ(f.WriteInt(77), 1);
    }
    std::vector<unsigned char> expected;
    AppendInt(expected, 5);
    expected.insert(expected.end(), {'h', 'e', 'l', 'l', 'o'});
    AppendInt(expected, 0);
    AppendInt(expected, 8);
    expected.insert(expected.end(), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    AppendInt(expected, 3);
    AppendInt(expected, 6);
    expected.insert(expected.end(), {'a', 'b', 'c', 0, 0, 0});
    AppendInt(expected, 6);
    AppendInt(expected, 4);
    expected.insert(expected.end(), {'a', 'b', 'c', 'd', 'e', 'f'});
    AppendInt(expected, 77);
    EXPECT_EQ(ReadBytes(), expected);

    TSXbinfile f;
    ASSERT_EQ(f.OpenRead(path_), 1);
    std::string s = "old";
    EXPECT_EQ(f.ReadString(s), 1);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(f.ReadString(s), 1);
    EXPECT_EQ(s, "");
    char buf[5];
    // Only four characters and the terminator fit, but the reader must still pass all eight stored
    // bytes, or the next item would start in the middle of this one. The 77 at the end proves that
    // each cut read stayed aligned.
    EXPECT_EQ(f.ReadCString(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(f.ReadFixedString(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "abc");
    char small[3];
    EXPECT_EQ(f.ReadFixedString(small, sizeof small), 1);
    EXPECT_STREQ(small, "ab");
    std::int32_t tail = 0;
    EXPECT_EQ(f.ReadInt(tail), 1);
    EXPECT_EQ(tail, 77);
}

TEST_F(BinfileTest, LengthsBeyondTheDataFailWithTheirTexts) {
    // A length of 2^31-1 with three bytes behind it must fail at once, not allocate 2 GB.
    std::vector<unsigned char> b;
    AppendInt(b, 0x7FFFFFFF);
    b.insert(b.end(), {'a', 'b', 'c'});
    WriteBytes(b);
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path_), 1);
        std::string s = "old";
        EXPECT_EQ(f.ReadString(s), 0);
        // On failure the target receives the error text in place of its old content, so the return
        // value must be checked before the string is used. The last figure is the length that was
        // asked for. ReadCString puts a blank before the bracket and ReadString does not.
        EXPECT_EQ(s, "TSXbinfile: could not read string from " + path_.string() + "(1 0 2147483647)");
    }
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path_), 1);
        char buf[200];
        EXPECT_EQ(f.ReadCString(buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf),
                  "TSXbinfile: could not read string from " + path_.string() + " (1 0 2147483647)");
        char tiny[8];
        // The failed read has already consumed the length, so the second try starts over. Its
        // message is cut to seven characters and the terminator.
        ASSERT_EQ(f.Seek(0), 0);
        EXPECT_EQ(f.ReadCString(tiny, sizeof tiny), 0);
        EXPECT_STREQ(tiny, "TSXbinf");
    }
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path_), 1);
        char buf[10];
        EXPECT_EQ(f.ReadFixedString(buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "???");
    }
    // The length itself missing.
    WriteBytes({3, 0});
    TSXbinfile f;
    ASSERT_EQ(f.OpenRead(path_), 1);
    std::string s;
    EXPECT_EQ(f.ReadString(s), 0);
    // Only the start is compared, which leaves the figures after the path open.
    EXPECT_EQ(s.rfind("TSXbinfile: could not read string from ", 0), 0u);
}

// One object goes through its whole life here: unopened, a failed open, reading, closed, then
// updating. A failed open (0) leaves it usable, whereas opening it while a file is open gives -1,
// touches no file and keeps the current one.
TEST_F(BinfileTest, OpenCloseAndSeekRules) {
    WriteBytes({1, 2, 3, 4, 5, 6});
    TSXbinfile f;
    EXPECT_EQ(f.FileName(), "???");
    std::int32_t v = 0;
    EXPECT_EQ(f.ReadInt(v), 0);
    EXPECT_EQ(f.WriteInt(1), 0);
    EXPECT_EQ(f.OpenRead(dir_ / "missing.bin"), 0);
    ASSERT_EQ(f.OpenRead(path_), 1);
    EXPECT_EQ(f.OpenRead(dir_ / "other.bin"), -1);
    EXPECT_EQ(f.OpenWrite(dir_ / "other.bin"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other.bin"));
    EXPECT_EQ(f.FileName(), path_.string());
    EXPECT_EQ(f.WriteInt(1), 0);
    // A negative position means the end of the file, here 6. Seek returns 0 on success, unlike the
    // calls that return 1.
    EXPECT_EQ(f.Seek(-1), 0);
    EXPECT_EQ(f.Tell(), 6);
    EXPECT_EQ(f.Seek(2), 0);
    EXPECT_EQ(f.BytesLeft(), 4);
    EXPECT_EQ(f.ReadInt(v), 1);
    // Bytes 3, 4, 5, 6 from position 2, lowest first.
    EXPECT_EQ(v, 0x06050403);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.ReadInt(v), 0);

    // Update mode rewrites in place.
    ASSERT_EQ(f.OpenUpdate(path_), 1);
    EXPECT_EQ(f.Seek(1), 0);
    EXPECT_EQ(f.BlockWrite("\x09", 1), 1);
    f.Close();
    EXPECT_EQ(ReadBytes(), (std::vector<unsigned char>{1, 9, 3, 4, 5, 6}));
    // Update mode needs an existing file and does not create one.
    EXPECT_EQ(f.OpenUpdate(dir_ / "missing.bin"), 0);
}

// Two separators in a row, or one at the start, yield an empty token, but an empty text yields
// none at all. An empty result from Next is therefore no sign of the end; the loop has to ask
// AtEnd.
TEST(Ttoken, CutsInPlaceAndYieldsEmptyTokensAtTheEnd) {
    struct Case {
        const char* text;
        char sep;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,,b", ',', {"a", "", "b"}},    {"", ',', {}},         {",x", ',', {"", "x"}},
        {"one two", ' ', {"one", "two"}}, {"abc", ',', {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Next writes terminators into the text, so a literal cannot be passed directly. The extra
        // byte copies the literal's own terminator, which stops the scan.
        std::vector<char> buf(c.text, c.text + std::strlen(c.text) + 1);
        Ttoken t(buf.data(), c.sep);
        std::vector<std::string> got;
        while (!t.AtEnd())
            got.emplace_back(t.Next());
        EXPECT_EQ(got, c.tokens);
        EXPECT_STREQ(t.Next(), "");
        EXPECT_STREQ(t.Next(), "");
        EXPECT_TRUE(t.AtEnd());
        t.Skip();
        EXPECT_TRUE(t.AtEnd());
    }
    char text[] = "a,b";
    Ttoken t(text, ',');
    t.Next();
    // The separator was overwritten in the caller's buffer.
    EXPECT_EQ(text[1], '\0');
}

} // namespace
