// XML writer: exact bytes of documents, escaping and encoding, and saving through a failing sink.
#include "foundation/xml_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/testing/failing_sink.h"
#include "foundation/text_file.h"

namespace {

// Pins the XML writer's output byte for byte, first in memory and then through files. Write runs a
// body against a fresh writer over a string stream, and ExactBytes compares the result with the
// expected bytes of each case. The two file tests put the writer over a TextFileOutput, let it
// end, commit, and read the file back in binary.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

std::string Write(const std::function<void(XmlWriter&)>& body) {
    std::ostringstream os;
    {
        // The inner block ends the writer before the string is read, so the end tags of elements
        // left open are in the result.
        XmlWriter w(os);
        body(w);
    }
    return os.str();
}

std::string ReadFileBytes(const std::filesystem::path& p) {
    // Binary mode keeps CR LF as two bytes on platforms whose text mode would join them.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(XmlWriter, ExactBytes) {
    struct Case {
        const char* name;
        std::function<void(XmlWriter&)> body;
        std::string expected;
    } cases[] = {
        {"declaration only", [](XmlWriter&) {}, ""},
        {"attribute, no content",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "A");
             a.WriteAttribute("n", 3);
         },
         "<A n=\"3\"/>\n"},
        {"nested",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "A");
             XmlWriteNode b(w, "B");
         },
         "<A>\n<B/>\n</A>\n"},
        {"text",
         [](XmlWriter& w) {
             XmlWriteNode c(w, "Code");
             c.WriteText("x=1");
         },
         "<Code>\nx=1</Code>\n"},
        {"empty text counts as content",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "A");
             a.WriteText("");
         },
         "<A>\n</A>\n"},
        {"late attributes dropped",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "A");
             a.WriteAttribute("early", 1);
             { XmlWriteNode b(w, "B"); }
             // A already has a child here, so its start tag is finished and the attribute is
             // expected to vanish.
             a.WriteAttribute("late", 2);
             XmlWriteNode c(w, "C");
             c.WriteText("t");
             c.WriteAttribute("late", 3);
         },
         "<A early=\"1\">\n<B/>\n<C>\nt</C>\n</A>\n"},
        {"escaping, entity escaped again",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "A");
             a.WriteAttribute("v", "<&\"'>");
             a.WriteAttribute("e", std::string("&lt;"));
             a.WriteText("a<b & c>d");
         },
         "<A v=\"&lt;&amp;&quot;&apos;&gt;\" e=\"&amp;lt;\">\na&lt;b &amp; c&gt;d</A>\n"},
        {"numbers",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "N");
             // Floating values have six significant digits, the stream default: 1234567.0 becomes
             // 1.23457e+06.
             a.Attribute("b", true).Attribute("f", false).Attribute("h", 0.5).Attribute("big", 1234567.0);
             a.Attribute("i", -42).Attribute("u", 4000000000u).Attribute("fl", 0.1f).Attribute("e", 1e-5);
         },
         "<N b=\"1\" f=\"0\" h=\"0.5\" big=\"1.23457e+06\" i=\"-42\" u=\"4000000000\" fl=\"0.1\" "
         "e=\"1e-05\"/>\n"},
        {"UTF-8 becomes ISO-8859-1 and references",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "T");
             // C3 A9 is U+00E9, the single byte E9 in ISO-8859-1; the euro sign, U+20AC, has no
             // place in that set and becomes the decimal reference 8364.
             a.WriteAttribute("n", "caf\xC3\xA9");
             a.WriteText("\xE2\x82\xAC 5 \xF0\x9F\x98\x80");
         },
         "<T n=\"caf\xE9\">\n&#8364; 5 &#128512;</T>\n"},
        {"what XML cannot hold as itself",
         [](XmlWriter& w) {
             XmlWriteNode a(w, "T");
             // XML parsers turn raw tabs and line ends in an attribute into spaces, so these need
             // references here; in element text only the CR does. A byte XML cannot hold is
             // expected as 10FE00 plus its value: 01 gives 10FE01.
             a.WriteAttribute("v", "a\x01\tb\r\nc");
             a.WriteText("x\x1B\ty\r\nz\xFF \xEF\xBF\xBE");
         },
         "<T v=\"a&#x10FE01;&#9;b&#13;&#10;c\">\nx&#x10FE1B;\ty&#13;\nz&#x10FEFF; "
         "&#x10FEEF;&#x10FEBF;&#x10FEBE;</T>\n"},
        {"close all ends open elements",
         [](XmlWriter& w) {
             w.OpenElement("A");
             w.OpenElement("B");
             w.WriteText("x");
         },
         "<A>\n<B>\nx</B>\n</A>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(c.body), kDecl + c.expected);
    }
}

TEST(XmlWriter, ReplaceAllAndEscape) {
    std::string s = "aXbXX";
    // The replacement contains the pattern, so inserted text must not be searched again; each X is
    // doubled once.
    ReplaceAll(s, "X", "XX");
    EXPECT_EQ(s, "aXXbXXXX");
    std::string empty;
    ReplaceAll(empty, "X", "Y");
    EXPECT_EQ(empty, "");
    std::string e = "&<>'\"&amp;";
    XmlEscape(e);
    EXPECT_EQ(e, "&amp;&lt;&gt;&apos;&quot;&amp;amp;");
}

TEST(XmlWriter, TextFileHasCrLfLineEnds) {
    const auto dir = std::filesystem::temp_directory_path() / "tarvex_xml_writer_crlf";
    std::filesystem::create_directories(dir);
    const auto path = dir / "doc.xml";
    {
        TextFileOutput out(path);
        {
            // The nodes and the writer must end before Commit, or the end tags would miss the
            // flush.
            XmlWriter w(out.Stream());
            XmlWriteNode a(w, "A");
            XmlWriteNode code(w, "Code");
            code.WriteText("x=1\ny=2");
        }
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFileBytes(path),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<A>\r\n<Code>\r\nx=1\r\ny=2"
              "</Code>\r\n</A>\r\n");
    std::filesystem::remove_all(dir);
}

TEST(XmlWriter, FailedWriteLeavesTheOldFile) {
    const auto dir = std::filesystem::temp_directory_path() / "tarvex_xml_writer_fail";
    // The last check counts directory entries, so leftovers of an aborted run must go first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "session.xml";
    {
        std::ofstream old(path, std::ios::binary);
        old << "old contents";
    }
    // Large enough for several buffer hand-overs.
    const std::string longText(300000, 'q');
    bool succeeded = false;
    // Raises the failure number until a run gets through, so the early failures and the final
    // success are both checked; the limit ends the loop if none succeeds.
    for (int failAt = 1; failAt < 100 && !succeeded; ++failAt) {
        SCOPED_TRACE(failAt);
        auto sink = std::make_unique<testing_support::FailingSink>(
            failAt, std::make_unique<FileByteSink>(path), "injected failure");
        // The sink moves into the output below, which keeps this pointer valid for as long as out
        // lives.
        testing_support::FailingSink* probe = sink.get();
        TextFileOutput out(std::move(sink));
        {
            XmlWriter w(out.Stream());
            XmlWriteNode a(w, "Session");
            a.WriteText(longText);
        }
        std::string error;
        succeeded = out.Commit(&error);
        if (!succeeded) {
            EXPECT_LE(failAt, probe->Writes());
            EXPECT_EQ(error, "injected failure");
            EXPECT_EQ(ReadFileBytes(path), "old contents");
        }
    }
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(ReadFileBytes(path),
              kDecl.substr(0, kDecl.size() - 1) + "\r\n<Session>\r\n" + longText + "</Session>\r\n");
    // No temporary file is left behind by the failed runs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}
