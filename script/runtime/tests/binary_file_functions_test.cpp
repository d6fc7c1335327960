// Tests of the binary-file type BINFILE and of binary strings, against byte patterns worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "library_test_support.h"
#include "script/runtime/binary_file_functions.h"

namespace {

using testing_support::Quoted;
using testing_support::ReadBytes;
using testing_support::RuntimeEnvironment;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

// Runs script calls on BINFILE values and binary strings and compares the outcome with byte lists
// written by hand. Expected data comes from Bytes, which keeps zero bytes; Written collects what
// write calls leave in a file, and OpenWith feeds chosen bytes to read calls. Script variables
// live in the fixture's environment, so open files, read positions and recorded errors carry over
// from one Run to the next within a test, and the order of the lines matters.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

class BinaryFileTest : public ::testing::Test {
protected:
    // Runs `calls` on a file opened for writing, closes it and gives its bytes.
    std::string Written(const std::string& calls) {
        // Each call reuses out.bin, so the expected bytes also depend on opening for writing
        // dropping the old content: a case of four bytes follows one of eight. The close comes
        // first so that a finished file is read.
        const fs::path file = dir / "out.bin";
        env.Run("BinFileOpenWrite(w, " + Quoted(file) + "); " + calls + "; BinFileClose(w)");
        return ReadBytes(file);
    }
    // Opens a file of these bytes as r.
    void OpenWith(const std::string& bytes) {
        const fs::path file = dir / "in.bin";
        WriteBytes(file, bytes);
        // r may still be open from an earlier call, and opening an open value fails and keeps the
        // old file, so it is closed first.
        env.Run("BinFileClose(r); BinFileOpenRead(r, " + Quoted(file) + ")");
    }
    BinaryFileTest() { env.Declare("BINFILE r; BINFILE w; string s; string t; integer n; BINFILE b; BINFILE c"); }
    fs::path dir = testing_support::TestTempDir();
    RuntimeEnvironment env;
};

TEST_F(BinaryFileTest, IntegersAndFloatsInBothByteOrders) {
    // 258 is 0x0102, so the low byte 2 comes first unless the last argument asks for big-endian.
    // 511 is 0x1FF and keeps only its low byte 0xFF. As a float 1.5 is 0x3FC00000, as a double
    // 0x3FF8 followed by zeros.
    struct Case {
        const char* calls;
        std::string bytes;
    } cases[] = {
        {"BinFileWriteInt(w, 258, 2, true)", Bytes({2, 1})},
        {"BinFileWriteInt(w, 258, 2, true, false)", Bytes({2, 1})},
        {"BinFileWriteInt(w, 258, 2, true, true)", Bytes({1, 2})},
        {"BinFileWriteInt(w, -2, 4, true, true)", Bytes({0xFF, 0xFF, 0xFF, 0xFE})},
        {"BinFileWriteInt(w, 511, 1, false)", Bytes({0xFF})},
        {"BinFileWriteFloat(w, 1.5, 4, true)", Bytes({0x3F, 0xC0, 0, 0})},
        {"BinFileWriteFloat(w, 1.5, 8, true)", Bytes({0x3F, 0xF8, 0, 0, 0, 0, 0, 0})},
        {"BinFileWriteFloat(w, 1.5, 4)", Bytes({0, 0, 0xC0, 0x3F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        EXPECT_EQ(Written(c.calls), c.bytes);
    }
    // The reads share one position and must stay in this order: 2 + 8 + 1 + 1 + 2 bytes make the
    // 14 checked at the end. The trailing 0xFF bytes show the sign flag, giving -1 or 255 for the
    // same byte.
    OpenWith(Bytes({1, 2, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(env.Run("BinFileReadInt(r, 2, true, true)"), "258");
    EXPECT_EQ(env.Run("BinFileReadFloat(r, 8, true)"), "1.5");
    EXPECT_EQ(env.Run("BinFileReadInt(r, 1, true)"), "-1");
    EXPECT_EQ(env.Run("BinFileReadInt(r, 1, false)"), "255");
    EXPECT_EQ(env.Run("BinFileReadInt(r, 2, false)"), "65535");
    EXPECT_EQ(env.Run("BinFilePos(r)"), "14");
    OpenWith(Bytes({0xFF, 0xFF}));
    EXPECT_EQ(env.Run("BinFileReadInt(r, 2, true)"), "-1");
}

TEST_F(BinaryFileTest, BadByteCountsRaiseBeforeAnythingMoves) {
    OpenWith("abcdefgh");
    EXPECT_EQ(env.Error("BinFileReadInt(r, 3, true)"), "Integers have 1, 2 or 4 bytes.\n");
    EXPECT_EQ(env.Error("BinFileReadFloat(r, 2, true)"), "Floats have 4 or 8 bytes.\n");
    EXPECT_EQ(env.Run("BinFilePos(r)"), "0");
    EXPECT_EQ(env.Error("BinWriteInt(s, 1, 8, true, false)"), "Integers have 1, 2 or 4 bytes.\n");
    EXPECT_EQ(env.Error("BinWriteFloat(s, 1.0, 5, false)"), "Floats have 4 or 8 bytes.\n");
}

TEST_F(BinaryFileTest, BinaryStringsHoldExactlyTheBytesWritten) {
    // The ten old characters must vanish: a write to a binary string replaces its content instead
    // of appending or overwriting in place.
    env.Run("s = \"0123456789\"; BinWriteInt(s, 258, 2, true, true)");
    EXPECT_EQ(env.Value<std::string>("s"), Bytes({1, 2}));
    EXPECT_EQ(env.Run("BinReadInt(s, 2, true, true)"), "258");
    env.Run("BinWriteFloat(s, -2.0, 8, false)");
    EXPECT_EQ(env.Value<std::string>("s"), Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0}));
    EXPECT_EQ(env.Run("BinReadFloat(s, 8, false)"), "-2");
    // The count 3 is in two-byte units, so "ab" is padded with a zero unit. Below, "abc" does not
    // fit a count of 1 and t keeps its earlier bytes.
    env.Run("t = \"xy\"; BinStringWrite(t, \"ab\", 3, false)");
    EXPECT_EQ(env.Value<std::string>("t"), Bytes({0, 'a', 0, 'b', 0, 0}));
    env.Run("BinStringWrite(t, \"abc\", 1, false)");
    EXPECT_EQ(env.Value<std::string>("t"), Bytes({0, 'a', 0, 'b', 0, 0}));
    EXPECT_EQ(env.Run("BinReadVarString(t, true)"), "\"ab\"");
}

TEST_F(BinaryFileTest, WideStringsCarryACountAndBigEndianUnits) {
    // The four-byte count is followed by that many units: padded for "ab" in 3, cut for "abc" in
    // 2. A count of -1 writes only the count.
    EXPECT_EQ(Written("BinFileWideWrite(w, \"ab\", 3, false)"), Bytes({0, 0, 0, 3, 0, 'a', 0, 'b', 0, 0}));
    EXPECT_EQ(Written("BinFileWideWrite(w, \"abc\", 2, true)"), Bytes({0, 0, 0, 2, 0, 'a', 0, 'b'}));
    EXPECT_EQ(Written("BinFileWideWrite(w, \"abc\", -1, true)"), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    // Outside the basic plane a character is two units; reading turns them back into the same text.
    const std::string text = "G\xC3\xA9n \xF0\x9F\xA7\xAC";
    // The count 6 is in units, not characters: four single units and the pair 0xD83E 0xDDEC for
    // the last character, U+1F9EC.
    const std::string written = Written("BinFileWideWrite(w, \"" + text + "\", 6, false)");
    EXPECT_EQ(written, Bytes({0, 0, 0, 6, 0, 'G', 0, 0xE9, 0, 'n', 0, ' ', 0xD8, 0x3E, 0xDD, 0xEC}));
    OpenWith(written);
    EXPECT_EQ(env.Run("BinFileReadVarWString(r, true)"), "\"" + text + "\"");
    OpenWith(Bytes({2, 0, 0, 0, 'h', 0, 'i', 0}));
    EXPECT_EQ(env.Run("BinFileReadVarWString(r, false)"), "\"hi\"");
}

TEST_F(BinaryFileTest, LengthPrefixesAreCheckedAgainstTheRestOfTheFile) {
    OpenWith(Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 2, 'd', 'e'}));
    EXPECT_EQ(env.Run("BinFileReadVarString(r)"), "\"abc\"");
    EXPECT_EQ(env.Run("BinFileReadVarString(r, true)"), "\"de\"");
    // A prefix of 4 GB less one must not become an allocation.
    OpenWith(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'x'}));
    EXPECT_EQ(env.Error("BinFileReadVarString(r)"),
              "The length 4294967295 read from \"" + (dir / "in.bin").string() +
                  "\" at byte 0 is larger than the 1 bytes left in the file.\n");
    // The count 2 means two units, thus four bytes; compared as plain bytes it would wrongly fit
    // the two that are left.
    OpenWith(Bytes({0, 0, 0, 2, 0, 'x'}));
    EXPECT_NE(env.Error("BinFileReadVarWString(r, true)").find("larger than the 2 bytes left"),
              std::string::npos);
}

TEST_F(BinaryFileTest, ReadCountsSizesAndPositions) {
    OpenWith(std::string(5000, 'z'));
    EXPECT_EQ(env.Run("BinFileRead(r, 0)"), "\"\"");
    EXPECT_EQ(env.Run("BinFileSize(r)"), "5000");
    // A negative count reads up to 3000 bytes, which leaves 2000 of the 5000 for the next read.
    env.Run("s = BinFileRead(r, -5)");
    EXPECT_EQ(env.Value<std::string>("s").size(), 3000u);
    // A count past the end gives what is there, without making room for the count.
    env.Run("s = BinFileRead(r, 2000000000)");
    EXPECT_EQ(env.Value<std::string>("s").size(), 2000u);
    env.Run("BinFileSeek(r, 4998)");
    EXPECT_EQ(env.Run("BinFileRead(r, 10)"), "\"zz\"");
    // The expected string needs its explicit length, since a plain literal would end at the first
    // zero byte. The size of a file open for writing is given as 0.
    EXPECT_EQ(Written("BinFileWrite(w, \"a\" + int2bin(0, 1) + \"b\"); n = BinFileSize(w)"),
              std::string("a\0\0b", 4));
    EXPECT_EQ(env.Value<int>("n"), 0);
}

TEST_F(BinaryFileTest, FailuresAreRecordedInTheValue) {
    // b was never opened. The call answers 0 and the script goes on; the reason shows only when
    // the value is printed, and each later failure replaces it.
    EXPECT_EQ(env.Run("BinFileReadInt(b, 4, true)"), "0");
    EXPECT_EQ(env.Run("b"), "\"\" ERROR: File is not open for reading");
    EXPECT_EQ(env.Run("BinFileWriteInt(b, 1, 4, true)"), "1");
    EXPECT_EQ(env.Run("b"), "\"\" ERROR: File is not opened for writing");
    EXPECT_EQ(env.Run("BinFileOpenRead(b, " + Quoted(dir / "none.bin") + ")"), "0");
    EXPECT_EQ(env.Run("b"), "\"\" ERROR: Could not open file for reading");
    EXPECT_EQ(env.Run("BinFileOpenAppend(b, \"\")"), "0");
    EXPECT_EQ(env.Run("b"), "\"\" ERROR: Could not open file for appending");
    OpenWith("x");
    EXPECT_EQ(env.Run("BinFileOpenRead(r, " + Quoted(dir / "in.bin") + ")"), "0");
    EXPECT_EQ(env.Run("r"), "\"" + (dir / "in.bin").string() + "\" (R) ERROR: File is already opened");
    // A refusal is raised, not recorded in the value, and comes before the file is created.
    env.refuse = true;
    EXPECT_NE(env.Error("BinFileOpenWrite(c, " + Quoted(dir / "no.bin") + ")").find("refused"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "no.bin"));
}

} // namespace
