// Report formats: the switches on plain, RTF and HTML streams, document begin and end, per-stream state.
#include "foundation/format_stream.h"

#include <gtest/gtest.h>

#include "foundation/testing/html_check.h"

#include <functional>
#include <sstream>

using namespace format_stream;

// Each case writes to a fresh stream with the format merely installed, so no document header or
// footer appears and open HTML elements stay open at the end. Bold and italic are toggles: the
// first switch opens and the second closes. RTF counts font sizes in half points, so size 10
// becomes fs20. A new HTML font element first closes the one before it.
TEST(FormatStream, SwitchesPerFormat) {
    struct Case {
        const char* name;
        const TextFormat* format;
        std::function<void(std::ostream&)> write;
        const char* out;
    } cases[] = {
        {"RTF bold pair", &RtfFormat(), [](std::ostream& os) { os << BoldSwitch << "x" << BoldSwitch; },
         "\\b x\\b0 "},
        {"HTML bold pair", &HtmlFormat(), [](std::ostream& os) { os << BoldSwitch << "x" << BoldSwitch; },
         "<B>x</B>"},
        {"RTF italic and bold interleaved", &RtfFormat(),
         [](std::ostream& os) { os << ItalicSwitch << BoldSwitch << ItalicSwitch << BoldSwitch; },
         "\\i \\b \\i0 \\b0 "},
        {"RTF size 10", &RtfFormat(), [](std::ostream& os) { os << SizeSwitch{10}; }, "\\fs20 "},
        {"RTF font, colour, paragraph", &RtfFormat(),
         [](std::ostream& os) { os << FontSwitch{1} << ColourSwitch{2} << NewLineSwitch; },
         "\\f1 \\cf2 \\par "},
        {"HTML sizes", &HtmlFormat(),
         [](std::ostream& os) { os << SizeSwitch{12} << SizeSwitch{6} << SizeSwitch{2}; },
         "<FONT size=\"3\"></FONT><FONT size=\"0\"></FONT><FONT size=\"0\">"},
        {"HTML font 0 and colour 3", &HtmlFormat(),
         [](std::ostream& os) { os << FontSwitch{0} << ColourSwitch{3}; },
         "<FONT FACE=\"Courier New\"></FONT><FONT color=\"Blue\">"},
        {"HTML unknown face and paragraph", &HtmlFormat(),
         [](std::ostream& os) { os << FontSwitch{7} << NewLineSwitch; },
         "<FONT FACE=\"\"></FONT></p><p><FONT FACE=\"\">"},
        {"plain writes nothing", &PlainFormat(),
         [](std::ostream& os) { os << NewLineSwitch << BoldSwitch << "t" << SizeSwitch{3} << BeginDocument; },
         "t"},
        {"no format writes nothing", nullptr,
         [](std::ostream& os) { os << BoldSwitch << FontSwitch{1} << "t" << EndDocument << BeginDocument; },
         "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream os;
        // A null format leaves the stream without any installed format, and the switches must then
        // write nothing at all.
        if (c.format) os << UseFormat{c.format};
        c.write(os);
        EXPECT_EQ(os.str(), c.out);
    }
}

TEST(FormatStream, DocumentsAndStateBits) {
    std::ostringstream os;
    // The first EndDocument closes the page and removes the format from the stream, so the second
    // one finds none and adds nothing.
    os << UseFormat{&HtmlFormat()} << BeginDocument << "r" << EndDocument << EndDocument;
    EXPECT_EQ(os.str(), "<HTML>\n<HEAD>\n<TITLE>Report</TITLE></HEAD>\n<BODY><p>r</p>\n</BODY>\n</HTML>");
    EXPECT_EQ(InstalledFormat(os), nullptr);
    // The report-mode word outlives the document; NoFormat clears it.
    EXPECT_TRUE(InReportMode(os));
    os << NoFormat;
    EXPECT_FALSE(InReportMode(os));

    std::ostringstream rtf;
    // SwitchFormat writes the document's opening itself, without a BeginDocument; UseFormat just
    // installs the format, as the bare bold code further down shows.
    rtf << SwitchFormat{&RtfFormat()} << BoldSwitch << EndDocument;
    EXPECT_EQ(rtf.str(),
              "{\\rtf1\\ansi\\deflang1033\\deff2{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}{\\f1\\fswiss"
              "\\fprq2\\fcharset0 Microsoft Sans Serif;}{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}}"
              "{\\colortbl;\\red128 \\green0 \\blue0;\\red0 \\green128 \\blue0;\\red0 \\green0 "
              "\\blue128;}\\fs16\\b }");
    // Ending left bold on; installing a format again starts from clear bits.
    EXPECT_EQ(FormatState(rtf), kBoldOn);
    // Emptying the text does not touch the state kept with the stream, so bold is still marked as
    // on. If UseFormat did not clear it, the next switch would write the code for bold off.
    rtf.str("");
    rtf << UseFormat{&RtfFormat()} << BoldSwitch;
    EXPECT_EQ(rtf.str(), "\\b ");

    // Two streams with one format keep their own state.
    std::ostringstream a, b;
    // The calls are interleaved on purpose. With shared state the first switch on b would find
    // bold already on through a, and b would read "</B><B>".
    a << UseFormat{&HtmlFormat()} << BoldSwitch;
    b << UseFormat{&HtmlFormat()} << BoldSwitch << BoldSwitch;
    a << BoldSwitch;
    EXPECT_EQ(a.str(), "<B></B>");
    EXPECT_EQ(b.str(), "<B></B>");
}

// A report's page is well formed whatever its switches: a body with paragraphs, every element closed in the
// reverse order of its opening, also when a paragraph break or a font switch comes while others are open,
// and a style open across a paragraph break goes on after it.
TEST(FormatStream, HtmlDocumentsAreWellFormed) {
    // The body column is what lies between the BODY tags. The expected texts also fix where
    // elements are closed and opened again, which a mere check for matching tags would not.
    struct Case {
        const char* name;
        std::function<void(std::ostream&)> write;
        const char* body;
    } cases[] = {
        {"empty", [](std::ostream&) {}, "<p></p>"},
        {"paragraphs", [](std::ostream& os) { os << "a" << NewLineSwitch << "b" << NewLineSwitch; },
         "<p>a</p><p>b</p><p></p>"},
        {"bold across a paragraph break",
         [](std::ostream& os) { os << BoldSwitch << "a" << NewLineSwitch << "b" << BoldSwitch << "c"; },
         "<p><B>a</B></p><p><B>b</B>c</p>"},
        {"bold ended inside italic",
         [](std::ostream& os) {
             // Bold ends while italic is open inside it. Italic is closed first, then bold, and
             // italic is opened again for "c".
             os << BoldSwitch << "a" << ItalicSwitch << "b" << BoldSwitch << "c" << ItalicSwitch;
         },
         "<p><B>a<I>b</I></B><I>c</I></p>"},
        {"font switched inside bold",
         [](std::ostream& os) {
             // A size switch replaces the font element that is open further out. Bold inside it is
             // closed, the old font closed, the new one opened, and bold opened again. The
             // paragraph break then closes both and opens them again in the same order, without
             // the earlier face.
             os << FontSwitch{0} << "a" << BoldSwitch << "b" << SizeSwitch{8} << "c" << NewLineSwitch << "d";
         },
         "<p><FONT FACE=\"Courier New\">a<B>b</B></FONT><FONT size=\"1\"><B>c</B></FONT></p>"
         "<p><FONT size=\"1\"><B>d</B></FONT></p>"},
        {"styles left open at the end",
         [](std::ostream& os) { os << ColourSwitch{1} << ItalicSwitch << BoldSwitch << "x"; },
         "<p><FONT color=\"Red\"><I><B>x</B></I></FONT></p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream os;
        // BeginDocument opens the first paragraph too, so a report that writes nothing still has
        // an empty one.
        os << UseFormat{&HtmlFormat()} << BeginDocument;
        c.write(os);
        os << EndDocument;
        const std::string page = os.str();
        EXPECT_EQ(page, std::string("<HTML>\n<HEAD>\n<TITLE>Report</TITLE></HEAD>\n<BODY>") + c.body +
                            "\n</BODY>\n</HTML>");
        // HtmlProblems returns an empty text for a well-formed page; otherwise its text and the
        // page are shown.
        EXPECT_EQ(testing_support::HtmlProblems(page), "") << page;
    }
}
