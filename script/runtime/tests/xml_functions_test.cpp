// Tests of the XML script functions on the real XML document library: errors, reading and writing files.
#include <gtest/gtest.h>

#include "script/runtime/tests/library_test_support.h"
#include "script/runtime/xml_functions.h"

namespace {

using namespace testing_support;

// Runs script source in a test environment and checks the values, texts and errors that come back.
// The fixture parses one small document and keeps its outer element in root, whose three children
// cover the cases of interest: one holds an element, blank holds white space and empty holds
// nothing. Run evaluates an expression, Error one that is expected to fail. Every test that runs
// scripts builds its own environment, so changes to the tree do not carry over.
struct XmlEnvironment : RuntimeEnvironment {
    XmlEnvironment() {
        Declare("XMLNODE doc;XMLNODE root;XMLNODE n;XMLNODE fresh;string err");
        Run("doc = XMLNodeReadString(\"<r><one><x/></one><blank>  </blank><empty></empty></r>\", err)");
        Run("root = XMLNodeGetChildByNr(doc, 1)");
    }
};

TEST(XmlFunctionsTest, MisusedNodesRaiseTheirErrors) {
    XmlEnvironment env;
    // Children are numbered from 1 and root has three, so 0 and 4 lie just outside the range at
    // either end.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"XMLNodeGetName(fresh)", "Node not attached!\n"},
        {"XMLNodeGetChildByNr(root, 0)", "Invalid XML child node number\n"},
        {"XMLNodeGetChildByNr(root, 4)", "Invalid XML child node number\n"},
        {"XMLNodeNonEmptyChild(root, 4)", "Invalid XML child node number\n"},
        {"XMLNodeGetChild(XMLNodeGetChildByNr(XMLNodeGetChild(root, \"blank\"), 1), \"x\")",
         "Node contains no child nodes: whitespace is also considered to be a node.\n"},
        {"XMLNodeGetChild(XMLNodeGetChild(root, \"empty\"), \"x\")", "Node contains no child nodes!\n"},
        {"XMLNodeAdd(root, \"a\", \"Attribute\", \"v\")", "Invalid node type Attribute\n"},
        {"XMLNodeAddChild(root, \"not a name\")", "\"not a name\" is no XML name.\n"},
        {"XMLNodeInsert(XMLNodeGetChild(root, \"one\"), root)",
         "a node cannot become a child of itself or of its descendants\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(env.Error(c.call), c.error);
    }
    // A node variable that was declared but not assigned can be asked for its validity without
    // raising an error.
    EXPECT_EQ(env.Run("XMLNodeIsValid(fresh)"), "0");
    // One child of another name: nothing found, no error.
    EXPECT_EQ(env.Run("XMLNodeIsValid(XMLNodeGetChild(XMLNodeGetChild(root, \"one\"), \"y\"))"), "0");
    // The type word is accepted in lower case and reported back capitalised.
    EXPECT_EQ(env.Run("XMLNodeGetType(XMLNodeAdd(root, \"\", \"comment\", \"c\"))"), "\"Comment\"");
    EXPECT_EQ(env.Run("fresh"), "Not attached.");
    EXPECT_EQ(env.Run("XMLNodeGetChild(root, \"one\")"),
              "Attached. \r\nType: Element\r\nName : one\r\nValue : \r\nNr of Children : 1");
}

TEST(XmlFunctionsTest, ReadFailuresFillTheErrorVariable) {
    XmlEnvironment env;
    env.Run("n = XMLNodeReadString(\"<a><b></a>\", err)");
    EXPECT_EQ(env.Run("XMLNodeIsValid(n)"), "0");
    EXPECT_NE(env.Value<std::string>("err").find("Line 1"), std::string::npos);
    // err still holds the parse error from above. The empty file name clears it and yields no
    // node, so an empty err does not prove success: the node itself must be checked.
    env.Run("n = XMLNodeReadFile(\"\", err)");
    EXPECT_EQ(env.Value<std::string>("err"), "");
    EXPECT_EQ(env.Run("XMLNodeIsValid(n)"), "0");
}

TEST(XmlFunctionsTest, DocumentsWriteToFilesAndReadBack) {
    XmlEnvironment env;
    const fs::path file = testing_support::TestTempDir() / "doc.xml";
    // The script text is UTF-8 with two bytes per special letter; the file holds one byte for
    // each, C3 BC becoming FC and C3 9F becoming DF. Reading it back must restore the two-byte
    // form.
    env.Run("XMLNodeAddText(XMLNodeGetChild(root, \"empty\"), \"gr\xC3\xBC\xC3\x9F\")");
    env.Run("XMLNodeToFile(doc, " + Quoted(file) + ")");
    EXPECT_EQ(ReadBytes(file), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<r><one><x/></one><blank>  </blank><empty>gr\xFC\xDF</empty></r>\n");
    env.Run("n = XMLNodeReadFile(" + Quoted(file) + ", err)");
    EXPECT_EQ(env.Run("XMLNodeGetText(XMLNodeGetChild(XMLNodeGetChildByNr(n, 1), \"empty\"))"),
              "\"gr\xC3\xBC\xC3\x9F\"");
    EXPECT_NE(env.actions.back().find(file.string()), std::string::npos);
    EXPECT_NE(env.Error("XMLNodeToFile(doc, " + Quoted(file.parent_path() / "no" / "x.xml") + ")")
                  .find("cannot be written"),
              std::string::npos);
    // The same write succeeded above, so the refusal alone explains the error. It comes last
    // because the earlier steps need file access.
    env.refuse = true;
    EXPECT_NE(env.Error("XMLNodeToFile(doc, " + Quoted(file) + ")").find("refused"), std::string::npos);
}

TEST(XmlFunctionsTest, NonEmptyChildrenFollowChangesOfTheTree) {
    XmlEnvironment env;
    // The children of r are blank, a, blank, b at positions 1 to 4; skipping the blanks makes a
    // the first and b the second.
    env.Run("n = XMLNodeReadString(\"<r> <a/> <b/></r>\", err); n = XMLNodeGetChildByNr(n, 1)");
    EXPECT_EQ(env.Run("XMLNodeGetName(XMLNodeNonEmptyChild(n, 1))"), "\"a\"");
    EXPECT_EQ(env.Run("XMLNodeGetName(XMLNodeNonEmptyChild(n, 2))"), "\"b\"");
    // A blank text before them becomes an element: the second non-empty child is now a.
    env.Run("fresh = XMLNodeAddChild(n, \"c\"); XMLNodeReplace(XMLNodeGetChildByNr(n, 1), fresh)");
    EXPECT_EQ(env.Run("XMLNodeGetName(XMLNodeNonEmptyChild(n, 2))"), "\"a\"");
    // c, a and b: had the replacing node also stayed at its old place at the end, the count would
    // be 4.
    EXPECT_EQ(env.Run("XMLNodeNonEmptyChildCount(n)"), "3");
    EXPECT_EQ(env.Error("XMLNodeNonEmptyChild(n, 4)"), "Invalid XML child node number\n");
}

TEST(XmlFunctionsTest, TrimmingTakesOneWhiteSpaceCharacterAtEachLineEnd) {
    // Three blanks leave one, since one goes at the front and one at the back; around an inner
    // line break both neighbours go and the break stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"\n  abc\n", " abc"}, {"\nabc\n", "abc"}, {"a \n b", "a\nb"}, {"", ""}, {"   ", " "}};
    for (const auto& c : cases)
        EXPECT_EQ(quon::Tvql_internal_xmlnode::Trim(c.in), c.out) << c.in;
}

} // namespace
