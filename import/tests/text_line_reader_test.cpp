// Text sources: line ends, byte-order mark, repeated opens served from memory, and the field splitters.
#include "import/text_line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scratch_folder.h"

namespace {

using import::TextLineReader;

// A reader stands on its first line as soon as it is opened, so that line is taken before the
// first move. An empty text therefore gives one empty line, not an empty list.
std::vector<std::string> AllLines(TextLineReader& r) {
    std::vector<std::string> lines{r.Line()};
    while (r.NextLine())
        lines.push_back(r.Line());
    return lines;
}

// The text as a spreadsheet's "Unicode text" saves it: the byte-order mark, then UTF-16 units (a pair for
// a character beyond the first plane) or UTF-32 units, in the order of bytes asked for.
std::string Encoded(const std::u32string& text, int unitBytes, bool little) {
    std::string out;
    const auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            // Byte i holds the bits from 8 * i upwards with the little end first, and is counted
            // from the other end otherwise. The mark 0xFEFF in two bytes becomes FF FE or FE FF.
            const int shift = 8 * (little ? i : unitBytes - 1 - i);
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    put(0xFEFF);
    for (char32_t c : text) {
        // Characters above 0xFFFF need two UTF-16 units. For U+1F600 the rest is 0xF600: its upper
        // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00. UTF-32 writes each
        // character as one unit.
        if (unitBytes == 2 && c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// Copies the fields into strings of their own, as the reader ends with this function.
std::vector<std::string> Split(const std::string& line, char separator) {
    TextLineReader r;
    r.OpenText(line);
    r.SplitLine(separator);
    return {r.Fields().begin(), r.Fields().end()};
}

} // namespace

TEST(TextLineReader, LineEndsAndByteOrderMark) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not start another, so a final one adds no empty line. In
    // "a\r\r\nb" the first CR stands alone and the next two characters form one line end, which
    // gives one empty line. In the last case, the explicit length of 5 keeps the zero bytes: the
    // lone surrogate becomes the replacement character, "b" survives and the odd last byte is
    // dropped.
    const Case cases[] = {
        {"CR LF", "a\tb\r\nc\r\n", {"a\tb", "c"}},
        {"LF only", "a\tb\nc\n", {"a\tb", "c"}},
        {"no final line end", "a\nc", {"a", "c"}},
        {"byte-order mark", "\xEF\xBB\xBFID\tName\r\nx\ty", {"ID\tName", "x\ty"}},
        {"blank lines stay", "a\r\n\r\n\nb", {"a", "", "", "b"}},
        {"a lone CR ends a line", "a\rb\n", {"a", "b"}},
        {"CR only", "a\tb\rc\r", {"a\tb", "c"}},
        {"mixed in one file", "a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty", "", {""}},
        {"UTF-16, little end first",
         Encoded(U"ID\tName\r\ng\u00e8ne\t\U0001F600\r\n", 2, true),
         {"ID\tName", "g\xC3\xA8ne\t\xF0\x9F\x98\x80"}},
        {"UTF-16, big end first",
         Encoded(U"ID\tName\r\ng\u00e8ne\r\n", 2, false),
         {"ID\tName", "g\xC3\xA8ne"}},
        {"UTF-32", Encoded(U"ID\r\ng\u00e8ne", 4, true), {"ID", "g\xC3\xA8ne"}},
        {"UTF-16 with a lone surrogate and half a unit",
         Encoded(U"a\r\n", 2, true) + std::string("\x00\xD8\x62\x00\x63", 5),
         {"a", "\xEF\xBF\xBD\x62"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLineReader r;
        r.OpenText(c.content);
        EXPECT_EQ(AllLines(r), c.lines);
        // Past the end the reader stays there: a further move fails again and the current line is
        // empty.
        EXPECT_FALSE(r.HasMore());
        EXPECT_FALSE(r.NextLine());
        EXPECT_EQ(r.Line(), "");
    }
}

TEST(TextLineReader, OpensFilesOnceAndRestartsFromMemory) {
    testing_support::ScratchFolder scratch;
    const auto path = scratch / "array1.txt";
    testing_support::WriteBytes(path, "ID\tValue\r\ng1\t1.5\r\n");
    TextLineReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.Path(), path);
    EXPECT_TRUE(r.HasMore());
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(r.Line(), "g1\t1.5");

    // The same path restarts at the first line from what was read, without reading the file again.
    testing_support::WriteBytes(path, "changed\n");
    // The file now says something else, so getting the old header proves that the text came from
    // memory. It also shows that opening again goes back from the second line to the first.
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.Line(), "ID\tValue");

    // Each failed open must also forget the earlier text, or HasMore could still report lines of
    // the previous file.
    EXPECT_FALSE(r.Open(""));
    EXPECT_FALSE(r.HasMore());
    EXPECT_FALSE(r.Open(scratch / "missing.txt"));
    EXPECT_FALSE(r.HasMore());
    // A folder exists as a path but is no text source, so opening it fails like a missing file.
    EXPECT_FALSE(r.Open(scratch.Path()));
    // A device that never ends is refused at once, not read until memory runs out.
    EXPECT_FALSE(r.Open("/dev/zero"));
    EXPECT_FALSE(r.HasMore());
    // After a failure the file is read afresh.
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.Line(), "changed");
}

TEST(TextLineReader, SplitLine) {
    struct Case {
        const char* line;
        char separator;
        std::vector<std::string> fields;
    };
    // An empty line has no fields and a separator at the very end adds none, but empty fields
    // before that are kept. Quotes go only when they enclose a field, and a separator between them
    // is then plain text. Doubled quotes inside stay doubled, and a quote that is never closed is
    // an ordinary character.
    const Case cases[] = {
        {"a\tb\tc", '\t', {"a", "b", "c"}},
        {"", '\t', {}},
        {"a\t\tb", '\t', {"a", "", "b"}},
        {"a\tb\t", '\t', {"a", "b"}},
        {"\ta", '\t', {"", "a"}},
        {"\"q\"\t\"\"\t\"", '\t', {"q", "", "\""}},
        {"\"a\"b\"\tc", '\t', {"a\"b", "c"}},
        {"x,\"1,5\",y", ',', {"x", "1,5", "y"}},
        {"\"say \"\"hi\"\", ok\",z", ',', {"say \"\"hi\"\", ok", "z"}},
        {"\"open,x", ',', {"\"open", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Split(c.line, c.separator), c.fields);
    }
}

TEST(TextLineReader, SplitFieldsKeepsEveryFieldAndReusesTheVector) {
    struct Case {
        const char* line;
        std::vector<std::string> plain;
        std::vector<std::string> quoted;
    };
    // Unlike SplitLine, these functions keep the empty field after a final separator, and an empty
    // line gives one empty field. The second list is the plain split, where quotes mean nothing;
    // the third honours them.
    const Case cases[] = {
        {"a,,b,", {"a", "", "b", ""}, {"a", "", "b", ""}},
        {"", {""}, {""}},
        {"\"a\",\"b\"", {"\"a\"", "\"b\""}, {"a", "b"}},
        {"\"a,b\",c", {"\"a,b\"", "c"}, {"a,b", "c"}},
        // The whole line loses enclosing quotes first when it holds no other quote.
        {"\"a,b\"", {"\"a,b\""}, {"a", "b"}},
        {"\"x\"y\",z", {"\"x\"y\"", "z"}, {"\"x\"y\"", "z"}},
    };
    // Starts with more entries than any case needs, and the same vector serves all calls, so
    // leftovers from an earlier, longer result would show up.
    std::vector<std::string> fields(7, "stale");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        import::SplitFields(c.line, fields, ',');
        EXPECT_EQ(fields, c.plain);
        import::SplitQuotedFields(c.line, fields, ',');
        EXPECT_EQ(fields, c.quoted);
    }
}

TEST(TextLineReader, StripQuotes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Quotes are removed only as a pair around the text with no further quote inside. A single
    // quote character is not its own partner and stays.
    const Case cases[] = {{"\"word\"", "word"}, {"\"a\"b\"", "\"a\"b\""}, {"\"\"", ""},   {"\"", "\""},
                          {"x", "x"},           {"\"x", "\"x"},           {"'x'", "'x'"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        import::StripQuotes(s, '"');
        EXPECT_EQ(s, c.out);
    }
    // The quote character is the caller's choice: the apostrophes that stayed above are removed
    // when they are asked for.
    std::string single = "'x'";
    import::StripQuotes(single, '\'');
    EXPECT_EQ(single, "x");
}
