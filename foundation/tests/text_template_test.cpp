// Text templates: parsing into elements, printing back, writing with formats and arguments, report holders.
#include "foundation/text_template.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/debug_stream.h"
#include "foundation/format_stream.h"
#include "foundation/row_column_words.h"

using namespace format_stream;

namespace {

// Checks a small template language of bracketed codes. Parse turns text into a list of elements,
// PrintSource turns the list back into text, and WriteWithArguments writes it with arguments and a
// format. KReportable joins several such parts with placeholders between them. Words, debug sink
// and error thrower are program-wide, so the tests that change them set them back at the end.
std::string Source(const Template& t) {
    std::ostringstream os;
    PrintSource(t, os);
    return os.str();
}

// Arguments printed as "x<index>".
ArgumentList Args(std::size_t n) {
    // The callback prints the index it is asked for, so the output shows which arguments were
    // chosen.
    return {n, [](std::ostream& os, std::size_t i) { os << 'x' << i; }};
}

} // namespace

TEST(TextTemplate, ParsesTheBuiltInFormIntoElevenElements) {
    const std::string text = "[b][c;green]maximum[b][c;] of : [p0;, ].";
    Template t;
    ASSERT_TRUE(Parse(t, text));
    ASSERT_EQ(t.size(), 11u);
    // Literals and codes take turns, with an empty literal at the start and where two codes touch:
    // five codes and six literals make eleven.
    const char* codes[] = {"", "b", "", "c", "", "b", "", "c", "", "p", ""};
    const char* texts[] = {"", "", "", "", "maximum", "", "", "", " of : ", ", ", "."};
    // The 2 is green, and the closing [c;] has 0. For the p code the number is the first argument,
    // and its text is the separator.
    const int numbers[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i]->Code(), codes[i]);
        EXPECT_EQ(t[i]->Text(), texts[i]);
        EXPECT_EQ(t[i]->Number(), numbers[i]);
    }
    EXPECT_EQ(Source(t), text);
}

TEST(TextTemplate, PrintsBack) {
    struct Case {
        const char* text;
        const char* source;
    } cases[] = {
        {"[f12]", "[f12]"},
        {"[s10]x", "[s10]x"},
        {"[a5]", "[a5]"},
        {"[h+]", "[h+]"},
        {"[h] and [v+]", "[h-] and [v+]"},
        {"[[b]", "[[b]"},
        {"[c;r][c;b][c;q]", "[c;red][c;blue][c;]"},
        {"plain", "plain"},
        {"[fx]", "[f0]"},
        {"[i][n]", "[i][n]"},
    };
    // What comes back is a normal form, not always the input: [h] gains its minus, colour letters
    // become full names, an unknown colour becomes empty and a number that cannot be read becomes
    // 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Template t;
        ASSERT_TRUE(Parse(t, c.text));
        EXPECT_EQ(Source(t), c.source);
    }
    Template t;
    Parse(t, "[[b]");
    ASSERT_GE(t.size(), 2u);
    // The first of two opening brackets is plain text, and the second opens the code.
    EXPECT_EQ(t[0]->Text(), "[");
    EXPECT_EQ(t[1]->Code(), "b");
}

TEST(TextTemplate, ErrorsLeaveTheTemplateAsItWas) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[x]", "Unkown identifier in popup-text Code[x\n"},
        {"ok [b", "Popup-text code not closed.\n"},
        {"[c]", "Error in, colour\n"},
        {"[p3]", "Error in repeated argument.\n"},
    };
    std::vector<std::string> debugLines;
    DebugSink previous = SetDebugSink([&](std::string_view s) { debugLines.emplace_back(s); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Template t;
        // Gives t known content. "ok [b" has a valid literal before its error, so a Parse that
        // changed t as it went along would be caught below.
        Parse(t, "kept[b]");
        try {
            Parse(t, c.text);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(Source(t), "kept[b]");
    }
    SetDebugSink(std::move(previous));
    // Only the unknown code and the unclosed one write a debug line. It holds the offset just
    // behind the bracket and then the rest of the text: in "ok [b" that is 4, followed by "b".
    ASSERT_EQ(debugLines.size(), 2u);
    EXPECT_EQ(debugLines[0], "[x]  POSITION 1x]\n");
    EXPECT_EQ(debugLines[1], "ok [b  POSITION 4b\n");
}

TEST(TextTemplate, WritesWordsArgumentsAndFormats) {
    RowColumnWords saved = GetRowColumnWords();
    SetRowColumnWords({});
    // An argument number past the end falls back to the last one, so [a5] with three arguments
    // gives x2, and with no arguments nothing is written. The first [b] switches bold on and the
    // next one off.
    struct Case {
        const char* text;
        std::size_t args;
        const TextFormat* format;
        std::string out;
    } cases[] = {
        {"[h+] by [h], [v] by [v+]", 0, nullptr, "Genes by Gene, Array by Arrays"},
        {"third: [a5]", 3, nullptr, "third: x2"},
        {"none: [a0][p0;,]", 0, nullptr, "none: "},
        {"[p1;, ]", 4, nullptr, "x1, x2, x3"},
        {"[b][c;green]maximum[b][c;] of : [p0;, ].", 2, &RtfFormat(),
         "\\b \\cf2 maximum\\b0 \\cf0  of : x0, x1."},
        {"[b]max[b] [i]of[i][n][f2][s12]", 1, &HtmlFormat(),
         "<B>max</B> <I>of</I></p><p><FONT FACE=\"arial, geneva\"></FONT><FONT size=\"3\">"},
        {"[b]plain[c;red]", 0, &PlainFormat(), "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Template t;
        ASSERT_TRUE(Parse(t, c.text));
        std::ostringstream os;
        // The format travels with the stream and is no parameter of WriteWithArguments, so it must
        // be set before writing.
        if (c.format) os << UseFormat{c.format};
        WriteWithArguments(t, os, Args(c.args));
        EXPECT_EQ(os.str(), c.out);
    }
    // A repeat stops after 100 arguments: of 150, x0 to x99 are written and then the mark for
    // more.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += (i ? ", x" : "x") + std::to_string(i);
    Template t;
    Parse(t, "[p0;, ]");
    std::ostringstream os;
    WriteWithArguments(t, os, Args(150));
    EXPECT_EQ(os.str(), many + ", ...<more>");
    std::ostringstream part;
    // WritePart is given no arguments, so the repeat has nothing to write.
    WritePart(part, t);
    EXPECT_EQ(part.str(), "");
    SetRowColumnWords(saved);
}

TEST(KReportable, PartsAndPlaceholdersPrintBack) {
    KReportable r;
    EXPECT_FALSE(r.HasTemplate());
    ASSERT_TRUE(r.SetTemplate("[b]mean[b] of "));
    r.AddPlaceholder(0);
    r.AppendElement(std::make_shared<string_element>(" weighted by "));
    // A negative placeholder starts a repeat, here from argument 1. The part after it, "; ",
    // becomes the separator inside [p1;; ], and the third placeholder prints no code of its own.
    r.AddPlaceholder(-2);
    r.AppendElement(std::make_shared<string_element>("; "));
    r.AddPlaceholder(0);
    r.AppendElement(std::make_shared<string_element>("."));
    EXPECT_EQ(r.PlaceholderCount(), 3u);
    std::ostringstream os;
    r.PrintSource(os);
    EXPECT_EQ(os.str(), "[b]mean[b] of [a0] weighted by [p1;; ].");

    // A failing template keeps part 0 and the flag, and drops the placeholders.
    EXPECT_THROW(r.SetTemplate("[q]"), std::exception);
    EXPECT_TRUE(r.HasTemplate());
    EXPECT_EQ(r.PlaceholderCount(), 0u);
    std::ostringstream after;
    r.PrintSource(after);
    EXPECT_EQ(after.str(), "[b]mean[b] of ");

    // New placeholders refer to argument 0.
    r.SetPlaceholderCount(2);
    EXPECT_EQ(r.PlaceholderArgument(1), 0);
    Template last;
    Parse(last, "!");
    // Part 2 follows the second placeholder. Part 1 was not set and prints as nothing, so the two
    // [a0] stand side by side.
    r.SetPart(2, last);
    std::ostringstream grown;
    r.PrintSource(grown);
    EXPECT_EQ(grown.str(), "[b]mean[b] of [a0][a0]!");
}

namespace {
// Not derived from TemplateError, so the test can tell which thrower ran.
struct CustomError : std::exception {};
[[noreturn]] void ThrowCustom(const std::string&) {
    throw CustomError();
}
} // namespace

TEST(TextTemplate, InstalledThrowerRaisesItsOwnError) {
    SetTemplateErrorThrower(&ThrowCustom);
    Template t;
    EXPECT_THROW(Parse(t, "[c]"), CustomError);
    // Null brings back the built-in thrower, which raises TemplateError.
    SetTemplateErrorThrower(nullptr);
    EXPECT_THROW(Parse(t, "[c]"), TemplateError);
}
