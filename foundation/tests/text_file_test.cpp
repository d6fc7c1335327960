// Text-mode files: CR LF to "\n" on reading (block edges included), "\n" to CR LF on writing.
#include "foundation/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// Checks the conversion of line ends in both directions, and how a file that cannot be opened or
// created is reported. ReadAll goes through istreambuf_iterator, which skips no white space, so
// every CR and newline reaches the comparison.
std::string ReadAll(std::istream& is) {
    return std::string(std::istreambuf_iterator<char>(is), {});
}
} // namespace

TEST(TextFile, ReadingTurnsCrLfIntoNewline) {
    // The reader takes 65536 bytes at a time: put a CR LF pair and a lone CR across that edge.
    const std::size_t block = 1 << 16;
    // Only a CR directly before a line feed is dropped: "d\r\r\n" becomes "d\r\n" and keeps its
    // first CR.
    struct Case {
        const char* name;
        std::string stored;
        std::string text;
    } cases[] = {
        {"plain", "a\r\nb\nc\rd\r\r\n", "a\nb\nc\rd\r\n"},
        {"CR LF across the block edge", std::string(block - 1, 'x') + "\r\nz",
         std::string(block - 1, 'x') + "\nz"},
        {"lone CR at the block edge", std::string(block - 1, 'x') + "\ry",
         std::string(block - 1, 'x') + "\ry"},
        {"CR at the very end", "end\r", "end\r"},
        {"empty", "", ""},
    };
    // After 65535 x's the CR is the last byte of the first block, so its fate depends on the first
    // byte of the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = TextFileInput::FromBytes(c.stored);
        EXPECT_EQ(ReadAll(in->Stream()), c.text);
    }
}

TEST(TextFile, WritesCrLfAndReadsItBack) {
    const auto dir = std::filesystem::temp_directory_path() / "tarvex_text_file";
    std::filesystem::create_directories(dir);
    const auto path = dir / "t.txt";
    // "two\r\n" is stored as "two\r\r\n", since the newline gains a CR whatever stands before it;
    // reading removes one again.
    const std::string text = "one\ntwo\r\n" + std::string(100000, 'w') + "\n";
    {
        TextFileOutput out(path);
        out.Stream() << text;
        ASSERT_TRUE(out.Commit());
    }
    // Opened in binary mode to see the stored bytes without any conversion.
    std::ifstream raw(path, std::ios::binary);
    EXPECT_EQ(ReadAll(raw), "one\r\ntwo\r\r\n" + std::string(100000, 'w') + "\r\n");
    TextFileInput in(path);
    ASSERT_TRUE(in.IsOpen());
    EXPECT_EQ(ReadAll(in.Stream()), text);

    TextFileInput missing(dir / "missing.txt");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.Stream().fail());
    TextFileOutput nowhere(dir / "no_such_dir" / "x.txt");
    std::string error;
    // The failed creation is reported here, by the return value and the message.
    EXPECT_FALSE(nowhere.Commit(&error));
    EXPECT_NE(error.find("Unable to create"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}
