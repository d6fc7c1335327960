// XML reader: reading what the writer wrote, skipping, the exact error texts, and damaged input.
#include "foundation/xml_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "foundation/binary_stream.h"
#include "foundation/byte_sink.h"
#include "foundation/latin1_text.h"
#include "foundation/testing/document_compare.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/testing/xml_check.h"
#include "foundation/text_file.h"
#include "foundation/xml_writer.h"

namespace {

struct ReadResult {
    bool ok;
    std::string errors;
};

ReadResult Read(const std::string& doc, const std::function<void(XmlReader&)>& body) {
    std::istringstream is(doc);
    XmlReader r(is);
    body(r);
    return {r.Ok(), r.ErrorText()};
}

std::string Write(const std::function<void(XmlWriter&)>& body) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        body(w);
    }
    return os.str();
}

} // namespace

TEST(XmlReader, ReadsBackWhatTheWriterWrote) {
    const std::string source = "  indented first line\n\tsecond <tag> & \"quoted\"\n";
    const std::string doc = Write([&](XmlWriter& w) {
        XmlWriteNode root(w, "Session");
        root.Attribute("Name", "caf\xC3\xA9 \xE2\x82\xAC &#65; <x>")
            .Attribute("Count", 12)
            .Attribute("Scale", 0.25);
        root.Attribute("On", true);
        {
            XmlWriteNode p(w, "Program");
            p.WriteText(source);
        }
        { XmlWriteNode e(w, "Empty"); }
        XmlWriteNode l(w, "Layer");
        l.WriteAttribute("Id", -7);
    });
    std::istringstream is(doc);
    XmlReader r(is);
    {
        XmlReadNode root(r, "Session");
        EXPECT_TRUE(root.Found());
        std::string name;
        int count = 0;
        double scale = 0;
        bool on = false;
        r.ReadAttribute("Name", name);
        root.ReadAttribute("Count", count);
        root.ReadAttribute("Scale", scale);
        root.ReadAttribute("On", on);
        EXPECT_EQ(name, "caf\xC3\xA9 \xE2\x82\xAC &#65; <x>");
        EXPECT_EQ(count, 12);
        EXPECT_EQ(scale, 0.25);
        EXPECT_TRUE(on);
        std::vector<std::string> seen;
        for (XmlNodeIterator it(r); it.More(); it.Next()) {
            const std::string child(r.PendingName());
            seen.push_back(child);
            XmlReadNode n(r, child);
            if (child == "Program") {
                EXPECT_EQ(n.ReadText(), source);
            } else if (child == "Layer") {
                int id = 0;
                n.ReadAttribute("Id", id);
                EXPECT_EQ(id, -7);
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"Program", "Empty", "Layer"}));
    }
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
}

// Texts of every kind: characters of every plane, control characters and zero bytes, bytes that are no
// UTF-8 (as a script builds them from byte values or reads them from a binary file), the characters XML
// forbids and those of the range that escapes bytes, line ends and blanks at either end, and texts that look
// like the references they are stored as.
const std::vector<std::string>& EveryKindOfText() {
    using namespace std::string_literals;
    static const std::vector<std::string> texts = {
        "caf\xC3\xA9 5 \xC2\xB5g \xE2\x82\xAC \xF0\x9F\x98\x80",
        "caf\xE9",
        "\xC3",
        "\xB5\xFF\x80 and \xED\xB3\xA9",
        "\x01\x02\x7F\x1F tab\tbell\x1B[0m",
        "nul\0in"s,
        "line\r\nend\rcr\nlf",
        "\r",
        "\rcr first, lf last\n",
        "\n\nline ends first",
        "  blanks at both ends \t ",
        "\xEF\xBF\xBE and \xEF\xBF\xBF",
        "\xF4\x8F\xB8\x81 \xF4\x8F\xBB\xBF",
        "&#xDCE9; &#56553; &#38;# &#233; &amp; &#x10FE01; &#1;",
        "",
    };
    return texts;
}

// Writes every kind of text as an attribute and as element text into a file in text mode.
void WriteEveryKindOfText(const std::filesystem::path& file) {
    TextFileOutput out(file);
    XmlWriter w(out.Stream());
    XmlWriteNode root(w, "Texts");
    for (const std::string& text : EveryKindOfText()) {
        XmlWriteNode t(w, "T");
        t.WriteAttribute("a", text);
        t.WriteText(text);
    }
    w.CloseAll();
    ASSERT_TRUE(out.Commit());
}

// Whatever a text holds comes back with the same bytes from both stored forms, an attribute and element
// text of a document written in text mode to a file, and a string of a binary payload.
TEST(XmlReader, EveryTextComesBackWithItsBytes) {
    const std::vector<std::string>& texts = EveryKindOfText();
    const std::filesystem::path file = testing_support::TestTempDir() / "texts.xml";
    WriteEveryKindOfText(file);
    TextFileInput in(file);
    XmlReader r(in.Stream());
    {
        XmlReadNode root(r, "Texts");
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            XmlReadNode t(r, "T");
            EXPECT_EQ(r.ReadAttribute("a"), text);
            EXPECT_EQ(t.ReadText(), text);
        }
    }
    EXPECT_TRUE(r.Ok()) << r.ErrorText();

    std::ostringstream payload;
    BinaryWriter bw(payload);
    for (const std::string& text : texts)
        bw.WriteString(text);
    std::istringstream back(payload.str());
    BinaryReader br(back);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string read;
        ASSERT_TRUE(br.ReadString(read));
        EXPECT_EQ(read, text);
    }
    std::filesystem::remove_all(file.parent_path());
}

// The written document is well-formed XML 1.0 to a standard parser, whatever its texts hold, and the parser
// reads every text that XML can hold as it was written: CR, tab and LF in an attribute and CR in element
// text included, whose raw forms parsers change. (Element text begins with the line end the writer puts
// behind its start tag.)
TEST(XmlReader, EveryDocumentIsWellFormedAndOtherParsersReadItsTextsAsWritten) {
    const std::filesystem::path file = testing_support::TestTempDir() / "texts.xml";
    WriteEveryKindOfText(file);
    const testing_support::StandardXmlReading parsed =
        testing_support::ReadWithStandardParser(testing_support::FileBytes(file));
    std::filesystem::remove_all(file.parent_path());
    ASSERT_EQ(parsed.error, "");
    const auto xmlCanHold = [](const std::string& text) {
        for (std::size_t pos = 0; pos < text.size();) {
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            bool loneByte = false;
            const std::uint32_t cp = NextCodePoint(text, pos, loneByte);
            if (loneByte || cp == 0xFFFE || cp == 0xFFFF || IsXmlByteEscape(cp)) return false;
        }
        return true;
    };
    // A text XML cannot hold, and one of the characters that stand for escaped bytes, is there in a form of
    // its own, which only this program reads back.
    std::vector<std::pair<std::string, std::optional<std::string>>> expected = {{"Texts", "\n"}};
    for (const std::string& text : EveryKindOfText()) {
        const bool held = xmlCanHold(text);
        expected.emplace_back("T.a", held ? std::optional(text) : std::nullopt);
        expected.emplace_back("T", held ? std::optional("\n" + text) : std::nullopt);
    }
    ASSERT_EQ(parsed.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed.values[i].first, expected[i].first);
        if (expected[i].second) {
            EXPECT_EQ(parsed.values[i].second, *expected[i].second);
        }
    }
}

// A document another program wrote in UTF-8, and says so in its declaration, reads as its characters; a
// byte in it that is no UTF-8 is the ISO-8859-1 character. Any other declaration reads as ISO-8859-1.
TEST(XmlReader, TheDeclaredEncodingDecidesHowBytesBeyondAsciiRead) {
    const struct {
        const char* declaration;
        const char* attribute;
        const char* text;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "caf\xC3\xA9 \xE2\x82\xAC", "\xC2\xB5g \xC3\xA9"},
        {"<?xml version='1.0' encoding = 'UTF-8' ?>", "caf\xC3\xA9 \xE2\x82\xAC", "\xC2\xB5g \xC3\xA9"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "caf\xC3\x83\xC2\xA9 \xE2\x82\xAC",
         "\xC3\x82\xC2\xB5g \xC3\xA9"},
        {"<?xml version=\"1.0\"?>", "caf\xC3\x83\xC2\xA9 \xE2\x82\xAC", "\xC3\x82\xC2\xB5g \xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        std::string attribute, text;
        const auto res =
            Read(std::string(c.declaration) + "\n<T a=\"caf\xC3\xA9 &#8364;\">\n\xC2\xB5g \xE9</T>\n",
                 [&](XmlReader& r) {
                     XmlReadNode t(r, "T");
                     attribute = r.ReadAttribute("a");
                     text = t.ReadText();
                 });
        EXPECT_TRUE(res.ok) << res.errors;
        EXPECT_EQ(attribute, c.attribute);
        EXPECT_EQ(text, c.text);
    }
}

// A document saved again by a text editor begins with a byte-order mark: in UTF-8, its ISO-8859-1 characters
// turned into UTF-8 and the declaration left as it was, or in UTF-16 or UTF-32. It reads as it was written,
// from a file in text mode with CR LF line ends as from a plain stream.
TEST(XmlReader, ADocumentWithAByteOrderMarkReadsAsWritten) {
    const std::string name = "Milz \xC2\xB5 caf\xC3\xA9 \xE2\x82\xAC", code = "a = 1;\nb = \"\xC3\xA9\";";
    const std::string stored = Write([&](XmlWriter& w) {
        XmlWriteNode root(w, "Design");
        root.WriteAttribute("Name", name);
        XmlWriteNode c(w, "Code");
        c.WriteText(code);
    });
    struct Encoding {
        const char* name;
        std::string mark;
        int width;
        bool little;
    } encodings[] = {
        {"UTF-8", "\xEF\xBB\xBF", 0, false},
        {"UTF-16LE", "\xFF\xFE", 2, true},
        {"UTF-16BE", "\xFE\xFF", 2, false},
        {"UTF-32LE", std::string("\xFF\xFE\0\0", 4), 4, true},
        {"UTF-32BE", std::string("\0\0\xFE\xFF", 4), 4, false},
    };
    const std::filesystem::path file = testing_support::TestTempDir() / "design.xps";
    for (const Encoding& e : encodings) {
        for (const char* eol : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(e.name) + (eol[1] ? " CR LF" : " LF"));
            std::string bytes = e.mark;
            for (const char c : stored) {
                // Every stored byte is the ISO-8859-1 character of its value.
                for (const char ch : c == '\n' ? std::string(eol) : std::string(1, c)) {
                    const auto cp = static_cast<std::uint32_t>(static_cast<unsigned char>(ch));
                    if (e.width == 0) {
                        std::string utf8;
                        AppendUtf8(utf8, cp);
                        bytes += utf8;
                        continue;
                    }
                    for (int k = 0; k < e.width; ++k) {
                        const int shift = 8 * (e.little ? k : e.width - 1 - k);
                        bytes.push_back(static_cast<char>((cp >> shift) & 0xFF));
                    }
                }
            }
            std::ofstream(file, std::ios::binary) << bytes;
            TextFileInput fromFile(file);
            std::istringstream plain(bytes);
            // A plain stream keeps CR LF in UTF-8 as it does without a mark; the decoder turns it into LF.
            const bool plainKeepsCr = eol[1] && e.width == 0;
            for (std::istream* in : {&fromFile.Stream(), static_cast<std::istream*>(&plain)}) {
                XmlReader r(*in);
                {
                    XmlReadNode root(r, "Design");
                    EXPECT_TRUE(root.Found());
                    EXPECT_EQ(r.ReadAttribute("Name"), name);
                    XmlNodeIterator it(r);
                    XmlReadNode c(r, "Code");
                    if (in == &plain && plainKeepsCr)
                        EXPECT_EQ(c.ReadText(), "a = 1;\r\nb = \"\xC3\xA9\";");
                    else
                        EXPECT_EQ(c.ReadText(), code);
                }
                EXPECT_TRUE(r.Ok()) << r.ErrorText();
            }
        }
    }
    std::filesystem::remove_all(file.parent_path());
}

TEST(XmlReader, CrLfAndLfOnlyFilesReadAlike) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        std::string doc = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + eol + "<A>" + eol +
                          "<Code>" + eol + "a" + eol + "b</Code>" + eol + "</A>" + eol;
        auto in = TextFileInput::FromBytes(doc);
        XmlReader r(in->Stream());
        {
            XmlReadNode a(r, "A");
            XmlNodeIterator it(r);
            ASSERT_TRUE(it.More());
            XmlReadNode code(r, "Code");
            EXPECT_EQ(code.ReadText(), "a\nb");
        }
        EXPECT_TRUE(r.Ok()) << r.ErrorText();
    }
}

TEST(XmlReader, SkipsWhatTheCallerDoesNotAsk) {
    const std::string doc = "<R>\n<Unknown a=\"1\">\n<Deep>\n<Deeper/>\ntext</Deep>\n</Unknown>\n"
                            "<Known v=\"2\"/>\n<Self x=\"1\"/>\n<Code/>\n<After/>\n</R>\n";
    const auto res = Read(doc, [](XmlReader& r) {
        XmlReadNode root(r, "R");
        XmlNodeIterator it(r);
        ASSERT_EQ(r.PendingName(), "Unknown");
        r.SkipElement();
        it.Next();
        {
            XmlReadNode known(r, "Known");
            int v = 0;
            known.ReadAttribute("v", v);
            EXPECT_EQ(v, 2);
        }
        it.Next();
        {
            // A self-closing element with attributes has them, and no children.
            XmlReadNode self(r, "Self");
            EXPECT_TRUE(r.HasAttribute("x"));
            XmlNodeIterator none(r);
            EXPECT_FALSE(none.More());
        }
        it.Next();
        {
            // Text of a self-closed element is empty and reading it takes nothing from what follows.
            XmlReadNode code(r, "Code");
            EXPECT_EQ(code.ReadText(1000), "");
        }
        it.Next();
        { XmlReadNode after(r, "After"); }
        it.Next();
        EXPECT_FALSE(it.More());
    });
    EXPECT_TRUE(res.ok) << res.errors;
}

TEST(XmlReader, ChildNeverOpenedIsSkippedWithTheParent) {
    const auto res = Read("<A>\n<B>\n<C/>\n</B>\n</A>\n<Next/>\n", [](XmlReader& r) {
        { XmlReadNode a(r, "A"); }
        XmlReadNode next(r, "Next");
        EXPECT_TRUE(next.Found());
    });
    EXPECT_TRUE(res.ok) << res.errors;
}

TEST(XmlReader, SkippedElementHoldingOneOfItsOwnNameEndsAtItsOwnEndTag) {
    const auto res = Read("<R>\n<Q>\n<Q>\n<Q/>\n</Q>\n<C/>\n</Q>\n<After/>\n</R>\n", [](XmlReader& r) {
        XmlReadNode root(r, "R");
        XmlNodeIterator it(r);
        ASSERT_EQ(r.PendingName(), "Q");
        r.SkipElement();
        it.Next();
        XmlReadNode after(r, "After");
        EXPECT_TRUE(after.Found());
    });
    EXPECT_TRUE(res.ok) << res.errors;
}

TEST(XmlReader, TextEntitiesAndLeadingBlanks) {
    struct Case {
        const char* stored;
        const char* text;
    } cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&lt;", "<"},
        {"&#233;&#x20AC;", "\xC3\xA9\xE2\x82\xAC"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"a & b &bogus; &#;", "a & b &bogus; &#;"},
        {"   three blanks", "   three blanks"},
        {"\nblank line first", "\nblank line first"},
        {"trailing  \n", "trailing  \n"},
        // The escapes of bytes, as earlier documents and this program's store them, and a control
        // character another program gave as a reference.
        {"&#xDCE9;&#x10FEE9;&#x10FE1B;&#1;", "\xE9\xE9\x1B\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string got;
        const auto res = Read(std::string("<T>\n") + c.stored + "</T>\n", [&](XmlReader& r) {
            XmlReadNode t(r, "T");
            got = t.ReadText();
        });
        EXPECT_TRUE(res.ok) << res.errors;
        EXPECT_EQ(got, c.text);
    }
    std::string s = "&amp;lt; &lt;";
    XmlUnescape(s);
    EXPECT_EQ(s, "&lt; <");
}

TEST(XmlReader, OversizedSizeHintStopsAtTheEndTag) {
    const auto res = Read("<P>\n<Code>\nabc</Code>\n<Next/>\n</P>\n", [](XmlReader& r) {
        XmlReadNode p(r, "P");
        XmlNodeIterator it(r);
        {
            XmlReadNode code(r, "Code");
            EXPECT_EQ(code.ReadText(1u << 30), "abc");
        }
        it.Next();
        XmlReadNode next(r, "Next");
        EXPECT_TRUE(next.Found());
    });
    EXPECT_TRUE(res.ok) << res.errors;
}

TEST(XmlReader, ErrorTexts) {
    struct Case {
        const char* name;
        const char* doc;
        std::function<void(XmlReader&)> body;
        const char* errors;
    } cases[] = {
        {"node expected", "<B>\n<X/>\n</B>\n<After/>\n",
         [](XmlReader& r) {
             {
                 XmlReadNode a(r, "A");
                 EXPECT_FALSE(a.Found());
             }
         },
         "Error : Node \"A\" expected, while \"B\" was found.\n occured at:B.\n"},
        {"no attributes on a self-closing tag", "<A/>\n<B/>\n",
         [](XmlReader& r) {
             XmlReadNode a(r, "A");
             r.ReadAttribute("x");
         },
         "Error : Attribute \"x\" not found.\n occured at:A.\n"},
        {"attribute of a plain start tag", "<A>\n</A>\n",
         [](XmlReader& r) {
             XmlReadNode a(r, "A");
             r.ReadAttribute("x");
         },
         "Error : Attributes are within a node.\n occured at:A.\nError : Attribute \"x\" not found.\n "
         "occured "
         "at:A.\n"},
        {"missing closing quote", "<A x=\"1>\n</A>\n", [](XmlReader& r) { XmlReadNode a(r, "A"); },
         "Error : Attribute \"x\" not well formed.\n occured at:\n"},
        {"path innermost first", "<Session>\n<Layers>\n<Layer/>\n</Layers>\n</Session>\n",
         [](XmlReader& r) {
             XmlReadNode s(r, "Session");
             XmlNodeIterator it(r);
             XmlReadNode ls(r, "Layers");
             XmlNodeIterator it2(r);
             XmlReadNode l(r, "Layer");
             r.ReadAttribute("Rows");
         },
         "Error : Attribute \"Rows\" not found.\n occured at:Layer -> Layers -> Session.\n"},
        {"empty document", "", [](XmlReader& r) { XmlReadNode a(r, "A"); },
         "Error : Error attempting to open node.\n occured at:\n"},
        {"wrong end tag", "<A>\n<C/>\n</B>\n",
         [](XmlReader& r) {
             XmlReadNode a(r, "A");
             for (XmlNodeIterator it(r); it.More(); it.Next())
                 XmlReadNode c(r, "C");
         },
         "Error : End of node \"A\" expected.\n occured at:A.\n"},
    };
    // The first message names the cause; a failing reader may add more while the scopes unwind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = Read(c.doc, c.body);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.errors.substr(0, std::string(c.errors).size()), c.errors) << res.errors;
    }
}

TEST(XmlReader, BlanksBeforeTheDeclarationFailAtTheRoot) {
    const auto res = Read(" <?xml version=\"1.0\"?>\n<A/>\n", [](XmlReader& r) { XmlReadNode a(r, "A"); });
    EXPECT_FALSE(res.ok);
    EXPECT_NE(res.errors.find("Node \"A\" expected, while \"?xml\" was found."), std::string::npos)
        << res.errors;
}

TEST(XmlReader, DocumentWithoutDeclaration) {
    const auto res = Read("<A v=\"1\"/>", [](XmlReader& r) {
        XmlReadNode a(r, "A");
        EXPECT_EQ(r.ReadAttribute("v"), "1");
    });
    EXPECT_TRUE(res.ok) << res.errors;
}

TEST(XmlReader, TypedAttributes) {
    const auto res = Read("<A i=\" 12abc\" n=\"x\" b1=\"1\" b0=\"0\" b2=\"2\" f=\"1.5e3\" u=\"4000000000\" "
                          "neg=\"-3\" d=\"1.23457e+006\"/>",
                          [](XmlReader& r) {
                              XmlReadNode a(r, "A");
                              int i = -1, n = -1;
                              bool b1 = false, b0 = true, b2 = true;
                              float f = 0;
                              unsigned u = 0, neg = 7;
                              double d = 0;
                              EXPECT_TRUE(a.ReadAttribute("i", i));
                              EXPECT_FALSE(a.ReadAttribute("n", n));
                              EXPECT_TRUE(a.ReadAttribute("b1", b1));
                              EXPECT_TRUE(a.ReadAttribute("b0", b0));
                              EXPECT_FALSE(a.ReadAttribute("b2", b2));
                              EXPECT_TRUE(a.ReadAttribute("f", f));
                              EXPECT_TRUE(a.ReadAttribute("u", u));
                              EXPECT_FALSE(a.ReadAttribute("neg", neg));
                              EXPECT_TRUE(a.ReadAttribute("d", d));
                              EXPECT_EQ(i, 12);
                              EXPECT_EQ(n, 0);
                              EXPECT_TRUE(b1);
                              EXPECT_FALSE(b0);
                              EXPECT_FALSE(b2);
                              EXPECT_EQ(f, 1500.0f);
                              EXPECT_EQ(u, 4000000000u);
                              EXPECT_EQ(neg, 0u);
                              EXPECT_EQ(d, 1234570.0);
                          });
    // Text that does not convert is no error.
    EXPECT_TRUE(res.ok) << res.errors;
}

// A name given twice has its last value, in a short tag and in the 1 MB tag of a hostile document.
TEST(XmlReader, ARepeatedAttributeHasItsLastValueInTagsOfAnyLength) {
    for (const int count : {3, 100000}) {
        SCOPED_TRACE(count);
        std::string tag = "<A";
        for (int i = 0; i < count; ++i)
            tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        tag += " a1=\"again\" a0=\"last\" a1=\"end\"/>";
        const auto res = Read(tag, [count](XmlReader& r) {
            XmlReadNode a(r, "A");
            EXPECT_EQ(r.ReadAttribute("a0"), "last");
            EXPECT_EQ(r.ReadAttribute("a1"), "end");
            EXPECT_EQ(r.ReadAttribute("a2"), "2");
            EXPECT_EQ(r.ReadAttribute("a" + std::to_string(count - 1)), std::to_string(count - 1));
        });
        EXPECT_TRUE(res.ok) << res.errors;
    }
}

TEST(XmlReader, FailingReaderRunsToTheEndAndRecovers) {
    std::istringstream is("<A>\n<B>\n<C x=\"1\"/>\n</B>\n<D/>\n</A>\n<Tail/>\n");
    XmlReader r(is);
    {
        XmlReadNode a(r, "Wrong");
        XmlNodeIterator it(r);
        EXPECT_FALSE(it.More());
        XmlReadNode b(r, "B");
        EXPECT_FALSE(b.Found());
        EXPECT_EQ(b.ReadText(), "");
        EXPECT_EQ(r.ReadAttribute("x"), "");
    }
    EXPECT_FALSE(r.Ok());
    const std::string first = "Error : Node \"Wrong\" expected, while \"A\" was found.\n occured at:A.\n";
    EXPECT_EQ(r.ErrorText().substr(0, first.size()), first);
    r.Recover("Optional part skipped.");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.ErrorText(), "Optional part skipped.\n");
    // Each recovery keeps its message and the damage it passed over, told once.
    r.Error("Another part is damaged.");
    r.Recover("Another part skipped.");
    EXPECT_EQ(r.ErrorText(), "Another part skipped.\n");
    EXPECT_EQ(r.Damage().substr(0, std::string("Optional part skipped.\n").size() + first.size()),
              "Optional part skipped.\n" + first);
    EXPECT_NE(r.Damage().find("Another part skipped.\nError : Another part is damaged.\n"), std::string::npos)
        << r.Damage();
    EXPECT_EQ(r.Damage().find("Optional part skipped.", 1), std::string::npos) << r.Damage();
}

TEST(XmlReader, NextChildWalksSiblingsAfterClosedAndSelfClosedChildren) {
    const std::string doc = "<A>\n<B>\nx</B>\n<C/>\n<D>\ny</D>\n</A>\n";
    std::vector<std::string> seen;
    const auto r = Read(doc, [&](XmlReader& reader) {
        XmlReadNode a(reader, "A");
        while (reader.NextChild()) {
            const std::string name(reader.PendingName());
            seen.push_back(name);
            XmlReadNode child(reader, name);
        }
    });
    EXPECT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "C", "D"}));
}
