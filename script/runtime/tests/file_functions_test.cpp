// Tests of the text-file type FILE and its functions, on files the tests write.
#include <gtest/gtest.h>

#include <string>

#include "library_test_support.h"
#include "script/runtime/file_functions.h"

namespace {

using testing_support::Quoted;
using testing_support::ReadBytes;
using testing_support::RuntimeEnvironment;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

// Runs script statements on FILE values over text files with known bytes, then checks the text
// read, the bytes written and how the value prints: name, mode and last error. The variables
// declared here persist between Run calls, so a test's lines build on the stream state left by the
// earlier ones. Failed opens, counted reads and writes are recorded in the value while the script
// goes on; a whole-line read without an open stream and a refused write open raise, and are
// checked through Error.
class TextFileTest : public ::testing::Test {
protected:
    TextFileTest() { env.Declare("FILE f; string s; integer n; FILE g; FILE h; FILE a; FILE b"); }
    fs::path dir = testing_support::TestTempDir();
    RuntimeEnvironment env;
};

TEST_F(TextFileTest, ReadingWithACountStopsTheLineAndFailsTheStreamOnALongerLine) {
    const fs::path file = dir / "letters.txt";
    WriteBytes(file, "abcdefghijklmnop\r\nnext\r\n");
    env.Run("FileOpenRead(f, " + Quoted(file) + ")");
    // A count of 10 gives at most 9 characters. The line is longer, so the stream fails: the next
    // read is empty, and FileIsEnd answers 1 although "next" was not reached, which ends a reading
    // loop.
    EXPECT_EQ(env.Run("FileRead(f, 10)"), "\"abcdefghi\"");
    EXPECT_EQ(env.Run("FileRead(f, 10)"), "\"\"");
    EXPECT_EQ(env.Run("f"), "\"" + file.string() + "\" (R) ERROR: File is not opened for reading");
    EXPECT_EQ(env.Run("FileIsEnd(f)"), "1");
    // Closing and opening again reads from the start.
    EXPECT_EQ(env.Run("FileClose(f); FileOpenRead(f, " + Quoted(file) + "); FileRead(f, 17)"),
              "\"abcdefghijklmnop\"");
    // The count 17 had room for all 16 letters, so the line was used up with its CR LF and the
    // stream still works.
    EXPECT_EQ(env.Run("FileRead(f, 0)"), "\"next\"");
}

// A file saved as ISO-8859-1 or as UTF-8 reads as the same UTF-8 text, and a count is one of characters:
// the fourth character of "café" is read whole, never half of it.
TEST_F(TextFileTest, AFileReadsAsItsCharactersInEitherEncodingAndACountCountsCharacters) {
    const fs::path file = dir / "words.txt";
    // The first literal is split after \xE4 because a hex escape takes every hex digit that
    // follows and would swallow the c; \x63 writes that c for the same reason.
    for (const std::string bytes : {"caf\xE9 5 \xB5g\r\nn\xE4"
                                    "chste\r\n",
                                    "caf\xC3\xA9 5 \xC2\xB5g\r\nn\xC3\xA4\x63hste\r\n"}) {
        SCOPED_TRACE(bytes);
        WriteBytes(file, bytes);
        env.Run("FileOpenRead(f, " + Quoted(file) + ")");
        EXPECT_EQ(env.Run("FileRead(f, 5)"), "\"caf\xC3\xA9\"");
        // The count of 5 stopped inside the line and failed the stream, so the file is opened
        // afresh to read the line whole.
        env.Run("FileClose(f); FileOpenRead(f, " + Quoted(file) + ")");
        EXPECT_EQ(env.Run("FileRead(f, 0)"), "\"caf\xC3\xA9 5 \xC2\xB5g\"");
        env.Run("FileRead(f, s)");
        EXPECT_EQ(env.Value<std::string>("s"), "n\xC3\xA4\x63hste");
        env.Run("FileClose(f)");
    }
}

TEST_F(TextFileTest, CountsBelowOneReadUpTo2999Characters) {
    const fs::path file = dir / "long.txt";
    WriteBytes(file, std::string(5000, 'x') + "\n");
    for (const char* ct : {"0", "-4"}) {
        SCOPED_TRACE(ct);
        env.Run("FileOpenRead(f, " + Quoted(file) + "); s = FileRead(f, " + ct + ")");
        EXPECT_EQ(env.Value<std::string>("s"), std::string(2999, 'x'));
        // f must be closed before the next round, because opening a value that is already open is
        // refused.
        env.Run("FileClose(f)");
    }
}

TEST_F(TextFileTest, TheWholeLineReadKeepsLongLinesAndRaisesWhenNothingIsOpen) {
    const fs::path file = dir / "whole.txt";
    // 25000 characters lie well beyond the 2999 a counted read can give, so only the form that
    // fills a variable can return this line whole.
    const std::string line(25000, 'q');
    WriteBytes(file, line + "\r\nshort");
    env.Run("FileOpenRead(f, " + Quoted(file) + "); FileRead(f, s)");
    EXPECT_EQ(env.Value<std::string>("s"), line);
    env.Run("FileRead(f, s)");
    EXPECT_EQ(env.Value<std::string>("s"), "short");
    // The last line has no line break, so reading it already meets the end of the file. One more
    // read then raises, just as it does for g, which was never opened.
    EXPECT_EQ(env.Run("FileIsEnd(f)"), "1");
    EXPECT_EQ(env.Error("FileRead(f, s)"), "File is not opened for reading\n");
    EXPECT_EQ(env.Error("FileRead(g, s)"), "File is not opened for reading\n");
}

TEST_F(TextFileTest, AFinalLineBreakGivesOneMoreEmptyLineBeforeTheEnd) {
    struct Case {
        const char* bytes;
        int lines;
    } cases[] = {{"a\nb\n", 3}, {"a\r\nb", 2}, {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const fs::path file = dir / "ends.txt";
        WriteBytes(file, c.bytes);
        // n keeps its value between cases and must start again at 0.
        env.Run("n = 0; FileOpenRead(f, " + Quoted(file) +
                "); while FileIsEnd(f) == 0 do { FileRead(f, 100); n = n + 1; }; FileClose(f)");
        EXPECT_EQ(env.Value<int>("n"), c.lines);
    }
}

TEST_F(TextFileTest, WritesLineBreaksAsCrLfAndAppends) {
    const fs::path file = dir / "out.txt";
    // The newline inside the text becomes CR LF too, and FileWriteLine without a text writes only
    // the break that ends "three".
    env.Run("FileOpenWrite(f, " + Quoted(file) +
            "); FileWriteLine(f, \"one\"); FileWrite(f, \"two\" + newline + \"three\"); FileWriteLine(f); "
            "FileClose(f)");
    EXPECT_EQ(ReadBytes(file), "one\r\ntwo\r\nthree\r\n");
    env.Run("FileOpenAppend(f, " + Quoted(file) + "); FileWriteLine(f, \"four\"); FileClose(f)");
    EXPECT_EQ(ReadBytes(file), "one\r\ntwo\r\nthree\r\nfour\r\n");
    // Opening for writing empties the file even when nothing is written.
    env.Run("FileOpenWrite(f, " + Quoted(file) + "); FileClose(f)");
    EXPECT_EQ(ReadBytes(file), "");
}

TEST_F(TextFileTest, FailuresAreRecordedInTheValueAndTheScriptGoesOn) {
    const fs::path file = dir / "present.txt";
    WriteBytes(file, "line\n");
    EXPECT_EQ(env.Run("FileOpenRead(f, \"\")"), "0");
    EXPECT_EQ(env.Run("f"), "\"\" ERROR: Could not open file_class for reading");
    EXPECT_EQ(env.Run("FileOpenRead(f, " + Quoted(dir / "missing.txt") + ")"), "0");
    // The folder "no" does not exist, and opening for writing does not create it.
    EXPECT_EQ(env.Run("FileOpenWrite(f, " + Quoted(dir / "no" / "such.txt") + ")"), "0");
    EXPECT_EQ(env.Run("f"), "\"\" ERROR: Could not open file_class for writing");
    // A second open leaves the first file open and usable.
    EXPECT_EQ(env.Run("FileOpenRead(f, " + Quoted(file) + ")"), "1");
    EXPECT_EQ(env.Run("FileOpenRead(f, " + Quoted(file) + ")"), "0");
    EXPECT_EQ(env.Run("f"), "\"" + file.string() + "\" (R) ERROR: File is already opened");
    EXPECT_EQ(env.Run("FileRead(f, 10)"), "\"line\"");
    EXPECT_EQ(env.Run("FileWriteLine(f, \"x\")"), "0");
    EXPECT_EQ(env.Run("f"), "\"" + file.string() + "\" (R) ERROR: File is not opened for writing");
    EXPECT_EQ(env.Run("FileClose(g)"), "1");
}

TEST_F(TextFileTest, OnlyRegularFilesAreRead) {
    // /dev/zero can be opened but has neither a line break nor an end, so a whole-line read of it
    // would not finish.
    EXPECT_EQ(env.Run("FileOpenRead(f, \"/dev/zero\")"), "0");
    EXPECT_EQ(env.Run("FileOpenRead(f, " + Quoted(dir) + ")"), "0");
}

TEST_F(TextFileTest, WritingAsksTheTrustCheckFirst) {
    const fs::path file = dir / "guarded.txt";
    env.refuse = true;
    EXPECT_NE(env.Error("FileOpenWrite(f, " + Quoted(file) + ")").find("refused"), std::string::npos);
    EXPECT_NE(env.Error("FileOpenAppend(g, " + Quoted(file) + ")").find("refused"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(file));
    // One question per open, and its text names the file. The refusal stays switched on below, so
    // the read of h succeeds without consent.
    ASSERT_EQ(env.actions.size(), 2u);
    EXPECT_NE(env.actions[0].find(file.string()), std::string::npos);
    // Reading needs no consent.
    WriteBytes(file, "x");
    EXPECT_EQ(env.Run("FileOpenRead(h, " + Quoted(file) + ")"), "1");
}

TEST_F(TextFileTest, AFileValueIsNeverCopiedAndResettingClosesIt) {
    const fs::path file = dir / "copy.txt";
    WriteBytes(file, "x\n");
    env.Run("FileOpenRead(a, " + Quoted(file) + ")");
    // The assignment leaves b as an unopened value, while a keeps its name and its open stream.
    env.Run("b = a");
    EXPECT_EQ(env.Run("b"), "\"\" ");
    EXPECT_EQ(env.Run("a"), "\"" + file.string() + "\" (R) ");
    const script::KType* type = script::GetType<file_class>();
    void* cell = env.variables.FindVariable("a")->Value();
    // The reset goes through the script type, on the address of the cell pointer. Afterwards the
    // name is still there but the (R) is gone, which shows that the file was closed.
    type->ResetValue(&cell);
    EXPECT_EQ(env.Run("a"), "\"" + file.string() + "\" ");
}

} // namespace
