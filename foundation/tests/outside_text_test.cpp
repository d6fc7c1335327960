// Text files of other programs: the one decision per file, in memory and streamed from disk alike.
#include "foundation/outside_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/testing/temp_dir.h"
#include "foundation/text_file.h"

namespace {

std::string Utf16(std::string_view ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}

std::string Lines(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

} // namespace

// Every case is read three ways that must agree: decoded in memory, and streamed from a file (and from bytes)
// in text mode, where CR LF becomes a line feed. The blocks of 64 KiB that a file is read in are crossed by
// a character and by a byte that decides the whole file.
TEST(OutsideText, OneDecisionPerFileInMemoryAndFromDisk) {
    const std::string block(65535, 'a');
    std::string wideCut = "\xFF\xFE";
    for (int i = 0; i < 32766; ++i)
        wideCut += std::string("a\0", 2);
    // U+1F600 as a surrogate pair whose halves lie in two blocks.
    wideCut += std::string("\x3D\xD8\x00\xDE", 4);
    const struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        TextEncoding encoding;
    } cases[] = {
        {"ISO-8859-1", "caf\xE9 5 \xB5g\r\n", "caf\xC3\xA9 5 \xC2\xB5g\r\n", TextEncoding::latin1},
        {"UTF-8", "caf\xC3\xA9 5 \xC2\xB5g\r\n", "caf\xC3\xA9 5 \xC2\xB5g\r\n", TextEncoding::utf8},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n",
         "caf\xC3\xA9\r\n", TextEncoding::utf8},
        // Per file, not per sequence: in a file that is no UTF-8, a pair that looks like it is two
        // characters.
        {"ISO-8859-1 with a pair that looks like UTF-8", "\xC3\xA9 caf\xE9", "\xC3\x83\xC2\xA9 caf\xC3\xA9",
         TextEncoding::latin1},
        {"UTF-8 marked, with a stray byte", "\xEF\xBB\xBF\xC3\xA9 \xB5", "\xC3\xA9 \xC2\xB5",
         TextEncoding::utf8},
        {"UTF-16 little-endian", Utf16("caf\xE9\r\n", true), "caf\xC3\xA9\r\n", TextEncoding::utf16le},
        {"UTF-16 big-endian", Utf16("\xB5g", false), "\xC2\xB5g", TextEncoding::utf16be},
        {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0\xE9\0\x01\xF6\x00", 12),
         "\xC3\xA9\xF0\x9F\x98\x80", TextEncoding::utf32be},
        {"empty", "", "", TextEncoding::utf8},
        {"a UTF-8 character across two blocks", block + "\xC3\xA9", block + "\xC3\xA9", TextEncoding::utf8},
        {"an ISO-8859-1 byte in the second block", block + "x\xC3\xA9\xE9",
         block + "x\xC3\x83\xC2\xA9\xC3\xA9", TextEncoding::latin1},
        {"a UTF-16 pair across two blocks", wideCut, std::string(32766, 'a') + "\xF0\x9F\x98\x80",
         TextEncoding::utf16le},
    };
    const std::filesystem::path file = testing_support::TestTempDir() / "outside.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string decoded = c.bytes;
        EXPECT_EQ(DecodeOutsideText(decoded), c.encoding);
        // Compared whole, so that a failure does not print the long cases.
        EXPECT_TRUE(decoded == c.text);

        std::ofstream(file, std::ios::binary) << c.bytes;
        TextFileInput disk(file, TextOrigin::outside);
        ASSERT_TRUE(disk.IsOpen());
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(disk.Stream()), {}) == Lines(c.text));
        const auto memory = TextFileInput::FromBytes(c.bytes, TextOrigin::outside);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(memory->Stream()), {}) == Lines(c.text));
    }
    // A document this program stores is read as it is, for its own reader to decode.
    std::ofstream(file, std::ios::binary) << "caf\xE9\r\n";
    TextFileInput stored(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored.Stream()), {}), "caf\xE9\n");
    std::filesystem::remove_all(file.parent_path());
}
