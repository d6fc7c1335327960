// Tests of the XML document library on its C calls: reading, walking, building, writing and closing.
#include "platform/xml/tarvex_xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include <string>

#include "foundation/testing/temp_dir.h"

namespace {

// The buffer is one byte longer than the reported length, because the reader fills at most size -
// 1 bytes and then writes a zero. For "r" that is a length of 1 and a size of 2. The final
// pop_back drops the zero so that comparisons see only the name.
std::string Name(int32_t node) {
    std::string s(static_cast<std::size_t>(GetNodeNameLen(node)) + 1, '\0');
    GetNodeName(node, s.data(), static_cast<int32_t>(s.size()));
    s.pop_back();
    return s;
}

// Sized like Name: without the extra byte, the last byte of the value would be lost to the
// terminating zero.
std::string Value(int32_t node) {
    std::string s(static_cast<std::size_t>(GetNodeValueLen(node)) + 1, '\0');
    GetNodeValue(node, s.data(), static_cast<int32_t>(s.size()));
    s.pop_back();
    return s;
}

// The writer delivers its text in pieces, so the callback appends to the string that travels as
// the context pointer. The lambda captures nothing, which is what lets it convert to a plain C
// function pointer. The status is checked with EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::string Markup(int32_t node) {
    std::string out;
    EXPECT_EQ(WriteDocument(
                  node, [](void* c, const char* t, int32_t n) { static_cast<std::string*>(c)->append(t, n); },
                  &out),
              1);
    return out;
}

TEST(TarvexXmlTest, ReadsAndWalksADocumentLikeADom) {
    const int32_t doc = ReadDocumentFromString("<r a=\"1\" b=\"x&amp;y\"><c>t</c>\n<!--n--><d/></r>");
    ASSERT_NE(doc, 0) << GetError();
    EXPECT_EQ(GetNodeType(doc), 9);
    EXPECT_EQ(Name(doc), "#document");
    const int32_t root = GetDocumentElement(doc);
    EXPECT_EQ(Name(root), "r");
    EXPECT_EQ(GetNrOfChildren(root), 4);
    // The line break between c and the comment counts as a text node of its own, so the children
    // are element, text, comment, element.
    const int32_t kinds[] = {1, 3, 8, 1};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(GetNodeType(GetChild(root, i)), kinds[i]) << i;
    EXPECT_EQ(GetChild(root, 4), 0);
    EXPECT_EQ(GetChild(root, -1), 0);
    EXPECT_EQ(Value(GetChild(root, 1)), "\n");
    EXPECT_EQ(Value(GetChild(root, 2)), "n");
    EXPECT_EQ(Value(GetChild(GetElementByName(root, "c"), 0)), "t");
    EXPECT_EQ(GetElementByName(root, "zz"), 0);
    EXPECT_EQ(GetNrOfAttributes(root), 2);
    // The value reads back as x&y: the reference in the source is resolved on reading and has to
    // be written again on output.
    EXPECT_EQ(Name(GetAttribute(root, 1)) + "=" + Value(GetAttribute(root, 1)), "b=x&y");
    EXPECT_EQ(GetAttributeByName(root, "q"), 0);
    // The same node keeps its handle.
    EXPECT_EQ(GetChild(root, 0), GetElementByName(root, "c"));
    EXPECT_EQ(CloseDocument(doc), 1);
}

TEST(TarvexXmlTest, RejectedTextGivesNoDocumentAndAReason) {
    EXPECT_EQ(ReadDocumentFromString("<r><c></r>"), 0);
    // Only the position is checked, so the rest of the parser's message may change freely.
    EXPECT_NE(std::string(GetError()).find("Line 1"), std::string::npos) << GetError();
    EXPECT_EQ(ReadDocumentFromFile(""), 0);
    EXPECT_EQ(ReadDocumentFromFile("/no/such/file.xml"), 0);
    EXPECT_NE(std::string(GetError()).find("/no/such/file.xml"), std::string::npos);
}

TEST(TarvexXmlTest, ExternalEntitiesAndDtdsAreNeverLoaded) {
    const std::filesystem::path secret = testing_support::TestTempDir() / "secret.txt";
    std::ofstream(secret) << "SECRET";
    // The entity points at a file that does exist, so a reader that followed it would really bring
    // the marker text into the document.
    const std::string text = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r>&x;</r>";
    const int32_t doc = ReadDocumentFromString(text.c_str());
    // Both outcomes pass: the text may be refused, or read with the reference left unresolved.
    // What counts is that the file's content never shows up in the markup.
    if (doc) {
        EXPECT_EQ(Markup(doc).find("SECRET"), std::string::npos);
        CloseDocument(doc);
    }
}

TEST(TarvexXmlTest, ClosingADocumentInvalidatesEveryHandleOfIt) {
    const int32_t doc = ReadDocumentFromString("<r><c x=\"1\">t</c></r>");
    const int32_t root = GetDocumentElement(doc);
    const int32_t child = GetChild(root, 0);
    const int32_t attribute = GetAttribute(child, 0);
    const int32_t text = GetChild(child, 0);
    // A second document stays open over the close, to show that closing one leaves the handles of
    // another alone.
    const int32_t other = CreateDocument("o");
    ASSERT_EQ(CloseDocument(doc), 1);
    // One handle of each sort is tried: the document, elements at two depths, an attribute and a
    // text node. Calls on a dead handle must answer 0.
    for (int32_t h : {doc, root, child, attribute, text}) {
        EXPECT_EQ(Exists(h), 0);
        EXPECT_EQ(GetNodeType(h), 0);
        EXPECT_EQ(GetNrOfChildren(h), 0);
    }
    // A document closes once; the second call finds a handle that names nothing and reports 0.
    EXPECT_EQ(CloseDocument(doc), 0);
    EXPECT_EQ(Exists(other), 1);
    CloseDocument(other);
}

TEST(TarvexXmlTest, BuildsDocumentsAndRefusesTreesThatCannotBe) {
    const int32_t doc = CreateDocument("genes");
    ASSERT_NE(doc, 0);
    const int32_t root = GetDocumentElement(doc);
    const int32_t gene = AddNewNode(root, 1, "gene", "");
    const int32_t t1 = AddNewNode(gene, 3, "", "a<b");
    // A second text node stays a node of its own, so both handles keep naming nodes.
    const int32_t t2 = AddNewNode(gene, 3, "", "\xC3\xA9");
    EXPECT_EQ(Exists(t1) + Exists(t2), 2);
    EXPECT_EQ(GetNrOfChildren(gene), 2);
    EXPECT_EQ(AddAttribute(gene, "id", "1\"2"), 1);
    // Setting a name again replaces the value instead of adding a second attribute, so the markup
    // below shows id="3" alone.
    EXPECT_EQ(AddAttribute(gene, "id", "3"), 1);
    AddNewNode(root, 8, "", "note");
    // The text nodes stay separate in the tree but run together in markup. The bytes C3 A9 are the
    // character 233, hence &#233;, and the < given as plain text comes out as a reference.
    EXPECT_EQ(Markup(doc), "<genes><gene id=\"3\">a&lt;b&#233;</gene><!--note--></genes>");
    EXPECT_EQ(Markup(gene), "<gene id=\"3\">a&lt;b&#233;</gene>");

    EXPECT_EQ(AddNewNode(root, 1, "a b", ""), 0);
    EXPECT_EQ(AddNewNode(root, 2, "id", "1"), 0);
    // Taken literally, this name would smuggle a whole extra attribute into the tag, so it has to
    // be refused as no XML name.
    EXPECT_EQ(AddAttribute(gene, "x=\"1\" y", "2"), 0);
    // The root is an ancestor of gene, so moving it there would make a cycle, as would putting a
    // node into itself.
    EXPECT_EQ(AddNode(gene, root), 0);
    EXPECT_EQ(AddNode(gene, gene), 0);
    // A document holds one root element, so the move is refused. The inner call has already
    // succeeded, though: "second" stays under the root and turns up in the markup checked below.
    // The same goes for "e" two lines on, where an element cannot take an attribute's place.
    EXPECT_EQ(AddNode(doc, AddNewNode(root, 1, "second", "")), 0);
    EXPECT_EQ(CreateDocument("<x>"), 0);
    EXPECT_EQ(ReplaceNode(GetAttribute(gene, 0), AddNewNode(root, 1, "e", "")), 0);
    EXPECT_EQ(ReplaceNode(doc, root), 0);

    // Moving a node of another document, and replacing one: the old node is freed with its document.
    const int32_t other = ReadDocumentFromString("<o><moved/></o>");
    const int32_t moved = GetChild(GetDocumentElement(other), 0);
    // Adding a node of another document moves it: its handle stays the same and survives the
    // closing of the document it came from.
    EXPECT_EQ(AddNode(root, moved), 1);
    EXPECT_EQ(CloseDocument(other), 1);
    EXPECT_EQ(Exists(moved), 1);
    const int32_t fresh = AddNewNode(root, 1, "fresh", "v");
    // The new node leaves its place at the end and takes that of gene, so fresh comes before the
    // comment in the markup. Its value "v" has become a text child.
    EXPECT_EQ(ReplaceNode(gene, fresh), 1);
    EXPECT_EQ(Markup(root), "<genes><fresh>v</fresh><!--note--><second/><e/><moved/></genes>");
    EXPECT_EQ(CloseDocument(doc), 1);
    // The replaced gene and the text below it lived on outside the tree until now, and moved had
    // come to belong to this document. Closing ends all three.
    EXPECT_EQ(Exists(gene) + Exists(t1) + Exists(moved), 0);
}

TEST(TarvexXmlTest, WritesFilesInLatin1AndKeepsTheOldFileOnFailure) {
    const std::filesystem::path file = testing_support::TestTempDir() / "out.xml";
    const int32_t doc = CreateDocument("r");
    AddNewNode(GetDocumentElement(doc), 3, "", "\xC3\xA9\xE2\x82\xAC");
    ASSERT_EQ(WriteDocumentToFile(doc, file.c_str()), 1) << GetError();
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Latin-1 has a byte for the first character, E9, but none for the euro sign, 20AC in
    // hexadecimal, which is therefore written as the reference &#8364;.
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xE9&#8364;</r>\n");
    const int32_t back = ReadDocumentFromFile(file.c_str());
    ASSERT_NE(back, 0) << GetError();
    // Read from a file, the declared encoding does count: the single byte E9 comes back as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(Value(GetChild(GetDocumentElement(back), 0)), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(WriteDocumentToFile(doc, (file.parent_path() / "missing" / "x.xml").c_str()), 0);
    // A pipe of the name, or a link to one, is no file to replace: refused, and it stays.
    const std::filesystem::path pipe = file.parent_path() / "pipe.xml",
                                link = file.parent_path() / "link.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // The relative target is resolved against the link's own folder, so the link leads to the pipe
    // beside it.
    std::filesystem::create_symlink("pipe.xml", link);
    for (const std::filesystem::path& target : {pipe, link}) {
        EXPECT_EQ(WriteDocumentToFile(doc, target.c_str()), 0);
        EXPECT_EQ(std::string(GetError()),
                  "The file " + target.string() + " cannot be written: it is not a regular file.");
    }
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    CloseDocument(back);
    CloseDocument(doc);
    // The three entries are out.xml, the pipe and the link, so the refused writes left no
    // temporary file behind. The count relies on a directory that holds nothing from other tests.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 3);
}

} // namespace

// A replaced node that is put back and replaced again is still owned once: closing frees it once.
TEST(TarvexXmlTest, ANodeReplacedTwiceIsFreedOnce) {
    const int32_t doc = ReadDocumentFromString("<r><a/><b/></r>");
    const int32_t root = GetDocumentElement(doc);
    const int32_t a = GetChild(root, 0);
    const int32_t b = GetChild(root, 1);
    // The tree goes from a, b to just b; a is now outside the tree but still belongs to the
    // document.
    ASSERT_EQ(ReplaceNode(a, b), 1);
    ASSERT_EQ(AddNode(root, a), 1);
    // Putting a back gave b, a; the new c is first appended last and then takes a's place, leaving
    // b, c. This is the second time a is detached, and it must not be recorded for release twice.
    ASSERT_EQ(ReplaceNode(a, AddNewNode(root, 1, "c", "")), 1);
    // A replaced node that takes in another replaced node owns it from then on.
    const int32_t d = AddNewNode(root, 1, "d", "");
    ASSERT_EQ(ReplaceNode(d, AddNewNode(root, 1, "e", "")), 1);
    // Here a is itself detached, so d hangs below a node that is outside the tree. Closing must
    // release d through a and not a second time on its own.
    ASSERT_EQ(AddNode(a, d), 1);
    EXPECT_EQ(Markup(root), "<r><b/><c/><e/></r>");
    EXPECT_EQ(CloseDocument(doc), 1);
    EXPECT_EQ(Exists(a) + Exists(d), 0);
}

// Random edits over several documents, with stale handles used throughout: under the checked build any
// node freed twice or read after its document closed ends the test.
TEST(TarvexXmlTest, RandomEditsAcrossDocumentsNeverFreeANodeTwice) {
    // The fixed seed makes a run repeatable for one build. Another compiler or standard library
    // may give other edits, since neither the results of the distributions nor the order in which
    // arguments are evaluated is fixed by the language.
    std::mt19937 random(20261216);
    std::vector<int32_t> documents;
    std::vector<int32_t> nodes;
    auto any = [&](const std::vector<int32_t>& from) {
        // The empty case is handled first, because size() - 1 would wrap around to a huge bound.
        return from.empty() ? 0 : from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // Mostly live nodes, now and then a stale handle.
    auto pick = [&](const std::vector<int32_t>& from) {
        int32_t h = any(from);
        // Up to eight redraws follow the first draw, and the last one is returned even if it is
        // dead. With half the handles stale, all nine miss about once in 512 picks.
        for (int tries = 0; tries < 8 && !Exists(h); ++tries)
            h = any(from);
        return h;
    };
    for (int step = 0; step < 20000; ++step) {
        // Cases with two labels come up twice as often, so making, moving and replacing nodes
        // outweigh the rest.
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0:
            if (documents.size() < 4) {
                const int32_t doc = CreateDocument("root");
                documents.push_back(doc);
                nodes.push_back(GetDocumentElement(doc));
            }
            break;
        case 1:
        case 2:
            // Two in three new nodes are elements and the others text. A refused creation gives 0,
            // which is not kept.
            if (const int32_t n = AddNewNode(pick(nodes), std::uniform_int_distribution<int>(0, 2)(random) ? 1 : 3,
                                             "n", "v"))
                nodes.push_back(n);
            break;
        case 3:
        case 4:
            // The two picks may be the same node, ancestor and descendant, or from different
            // documents. A refusal is as good as a success here, so the status is ignored.
            AddNode(pick(nodes), pick(nodes));
            break;
        case 5:
        case 6:
            ReplaceNode(pick(nodes), pick(nodes));
            break;
        case 7:
            AddAttribute(pick(nodes), "a", "1");
            GetAttribute(pick(nodes), 0);
            break;
        case 8: {
            const int32_t n = pick(nodes);
            GetNodeType(n);
            GetNrOfChildren(n);
            GetChild(n, 1);
            std::string out;
            WriteDocument(
                n, [](void* c, const char* t, int32_t len) { static_cast<std::string*>(c)->append(t, len); }, &out);
            break;
        }
        case 9:
            // One document always stays open. With more than one open, a step closes one with a
            // chance of 1 in 10 times 1 in 41, about 1 in 410, so trees have time to grow between
            // closings.
            if (documents.size() > 1 && std::uniform_int_distribution<int>(0, 40)(random) == 0) {
                const int32_t doc = any(documents);
                EXPECT_EQ(CloseDocument(doc), 1);
                // Taken off the list, so that the final loop does not expect a second close to
                // succeed.
                std::erase(documents, doc);
            }
            break;
        }
        // Keeps the list short enough for live nodes to be found: at 401 handles the oldest 200 go
        // and 201 stay. The nodes themselves remain in their documents.
        if (nodes.size() > 400) nodes.erase(nodes.begin(), nodes.begin() + 200);
    }
    for (int32_t doc : documents)
        EXPECT_EQ(CloseDocument(doc), 1);
    // With all documents closed, no node may outlive them, wherever it was moved or whether it had
    // been replaced.
    for (int32_t n : nodes)
        EXPECT_EQ(Exists(n), 0);
}

TEST(TarvexXmlTest, AttributesAreListedInOrderAndAHugeTagIsRefused) {
    std::string many = "<r";
    // Each value equals its position, so the loop below can tell a wrong order from a right one.
    for (int i = 0; i < 5000; ++i)
        many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    many += "/>";
    const int32_t doc = ReadDocumentFromString(many.c_str());
    ASSERT_NE(doc, 0) << GetError();
    const int32_t root = GetDocumentElement(doc);
    ASSERT_EQ(GetNrOfAttributes(root), 5000);
    for (int32_t i = 0; i < 5000; i += 1)
        ASSERT_EQ(Value(GetAttribute(root, i)), std::to_string(i));
    EXPECT_EQ(Name(GetAttribute(root, 17)), "a17");
    // 5000 is the first index past the end.
    EXPECT_EQ(GetAttribute(root, 5000), 0);
    CloseDocument(doc);

    std::string huge = "<!-- a=1 a=2 --><r";
    // 10001 attributes are one more than the limit. Each value is a quoted >, so a count that took
    // it for the end of the tag would stop after the first.
    for (int i = 0; i < 10001; ++i)
        huge += " a" + std::to_string(i) + "='>'";
    huge += "/>";
    EXPECT_EQ(ReadDocumentFromString(huge.c_str()), 0);
    EXPECT_NE(std::string(GetError()).find("more than 10000 attributes"), std::string::npos) << GetError();
    // Equals signs in text, comments and quoted values are no attributes.
    std::string text = "<r x='" + std::string(20000, '=') + "'><!--" + std::string(20000, '=') + "-->" +
                       std::string(20000, '=') + "</r>";
    const int32_t plain = ReadDocumentFromString(text.c_str());
    EXPECT_NE(plain, 0) << GetError();
    CloseDocument(plain);
}

// Attributes that the text does not show are counted too: those an entity brings in (also written with
// character references) and those the document type adds by default, however often.
TEST(TarvexXmlTest, AttributesFromEntitiesAndDefaultsAreCountedBeforeTheyAreBuilt) {
    // Builds a list of numbered attributes, either used or declared. With "='" and "'" a count of
    // 2 gives " a0='v' a1='v'"; with " CDATA '" it gives two declarations with the default v.
    const auto attributes = [](int count, const char* open, const char* close) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += std::string(" a") + std::to_string(i) + open + "v" + close;
        return list;
    };
    // 2000 defaults stay below the limit for one element, but 100000 uses of x add up to 200
    // million attributes. This case therefore has to be stopped by a total over the document,
    // which has its own message.
    const std::string defaults = "<!ATTLIST x" + attributes(2000, " CDATA '", "'") + ">";
    std::string uses;
    for (int i = 0; i < 100000; ++i)
        uses += "<x/>";
    // In the second case the tag's opening < is written as &#60;, which becomes a real < only when
    // the entity's value is read. A plain search of the text for tags would miss it.
    const struct {
        const char* name;
        std::string text;
        const char* refusal;
    } hostile[] = {
        {"entity", "<!DOCTYPE r [<!ENTITY e \"<x" + attributes(100000, "='", "'") + "/>\">]><r>&e;</r>",
         "more than 10000 attributes"},
        {"entity by references",
         "<!DOCTYPE r [<!ENTITY e \"&#60;x" + attributes(100000, "='", "'") + "/>\">]><r>&e;</r>",
         "more than 10000 attributes"},
        {"defaults", "<!DOCTYPE r [<!ATTLIST r" + attributes(100000, " CDATA '", "'") + ">]><r/>",
         "more than 10000 attributes"},
        {"defaults used often", "<!DOCTYPE r [" + defaults + "]><r>" + uses + "</r>",
         "too many attributes to be read"},
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadDocumentFromString(c.text.c_str()), 0);
        EXPECT_NE(std::string(GetError()).find(c.refusal), std::string::npos) << GetError();
    }

    // Entities and defaults of an ordinary size read as before.
    const std::string fine = "<!DOCTYPE r [<!ENTITY e \"<x a='1' b='2'/>\"><!ATTLIST y c CDATA 'd'>]>"
                             "<r>&e;&e;<y/></r>";
    const int32_t doc = ReadDocumentFromString(fine.c_str());
    ASSERT_NE(doc, 0) << GetError();
    const int32_t root = GetDocumentElement(doc);
    EXPECT_EQ(Name(root), "r");
    // Each of the two uses of the entity gives one child, and y is the third.
    EXPECT_EQ(GetNrOfChildren(root), 3);
    EXPECT_EQ(Name(GetChild(root, 2)), "y");
    CloseDocument(doc);
}

TEST(TarvexXmlTest, ADeviceIsNoDocument) {
    // This device never reaches an end, so it has to be refused for what it is, not by reading it.
    EXPECT_EQ(ReadDocumentFromFile("/dev/zero"), 0);
    EXPECT_NE(std::string(GetError()).find("no regular file"), std::string::npos) << GetError();
}
