// Element-tree XML: writing a tree as one string, attribute look-up, and parsing back with its error.
#include "foundation/xml_block.h"

#include <gtest/gtest.h>

// Builds element trees, writes each as one string and parses strings back into trees. Attributes,
// text and child blocks go in through the Add methods; ToString appends to its argument, so
// "prefix:" survives, and escapes quotes, ampersands and angle brackets. Parse fills an empty
// block and reports failure through its result and an error text. A child with empty text is
// written as a single closed tag.
TEST(TXMLblock, WritesTreeWithoutLineBreaks) {
    TXMLblock a("A");
    a.AddAttribute("n", 3);
    a.AddAttribute("q", std::string("say \"x\" & <y>"));
    a.AddChild("B", "1 < 2");
    a.AddChild("Empty", "");
    // The parent takes ownership and returns the child for further calls. The 25 decimals asked
    // for are limited to 20.
    a.AddBlock(std::make_unique<TXMLblock>("C"))->AddAttribute("v", 2.5, 25);
    std::string out = "prefix:";
    a.ToString(out);
    EXPECT_EQ(out, "prefix:<A n=\"3\" q=\"say &quot;x&quot; &amp; &lt;y&gt;\"><B>1 &lt; 2</B><Empty/>"
                   "<C v=\"2.50000000000000000000\"/></A>");
}

// Both values are compared whole, so a cut or a lost byte at any growth step would show.
TEST(TXMLblock, LongValuesGrowTheBuffer) {
    TXMLblock a("A");
    const std::string big(20000, 'v');
    a.AddAttribute("big", big);
    a.AddChild("T", std::string(12000, 't'));
    std::string out;
    a.ToString(out);
    EXPECT_EQ(out, "<A big=\"" + big + "\"><T>" + std::string(12000, 't') + "</T></A>");
}

TEST(TXMLblock, AttributesByNameAndIndex) {
    TXMLblock a("A");
    a.AddAttribute("Width", 7);
    a.AddAttribute("pi", 3.14159, 2);
    a.AddAttribute("neg", 1.0, -4);
    std::string v;
    // Look-up by name ignores case, while AttributeName returns the spelling that was added. A
    // miss empties the target, so the earlier "7" cannot be taken for a result.
    EXPECT_TRUE(a.GetAttribute("WIDTH", v));
    EXPECT_EQ(v, "7");
    EXPECT_FALSE(a.GetAttribute("missing", v));
    EXPECT_EQ(v, "");
    EXPECT_EQ(a.AttributeValue(1), "3.14");
    // A negative number of decimals counts as none, so 1.0 becomes "1".
    EXPECT_EQ(a.AttributeValue(2), "1");
    EXPECT_EQ(a.AttributeName(0), "Width");
    EXPECT_EQ(a.AttributeName(-1), "");
    EXPECT_EQ(a.AttributeValue(3), "");
    EXPECT_FALSE(a.GetText(v));
}

TEST(TXMLblock, ParsesItsOwnOutputBack) {
    TXMLblock a("Root");
    a.AddAttribute("title", std::string("two words & more"));
    a.AddChild("Item", "x<y");
    a.AddBlock(std::make_unique<TXMLblock>("Group"))->AddChild("Inner", "deep");
    std::string text;
    a.ToString(text);

    TXMLblock b;
    std::string error;
    ASSERT_TRUE(b.Parse(text, error)) << error;
    std::string again;
    b.ToString(again);
    // Equal strings alone would not show that escapes were decoded, so the attribute and the
    // child's text are checked by value too.
    EXPECT_EQ(again, text);
    std::string v;
    ASSERT_TRUE(b.GetAttribute("title", v));
    EXPECT_EQ(v, "two words & more");
    ASSERT_EQ(b.Children().size(), 2u);
    EXPECT_TRUE(b.Children()[0]->GetText(v));
    EXPECT_EQ(v, "x<y");
}

TEST(TXMLblock, LayoutBlanksBetweenChildrenAreNotText) {
    TXMLblock b;
    std::string error;
    ASSERT_TRUE(b.Parse("<A>\n  <B>t</B>\n  <C/>\n</A>", error)) << error;
    // Had the line breaks and indents counted as text, the block would not be a plain container.
    EXPECT_EQ(b.GetKind(), TXMLblock::kContainer);
    EXPECT_EQ(b.Children().size(), 2u);
}

// The error names the innermost element still open, not the tag that arrived: in the second case
// </A> comes while B is open, so B is reported.
TEST(TXMLblock, UnbalancedTags) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"<A>text</B>", "XML: Unbalanced tags for 'A'"},
        {"<A><B>x</A>", "XML: Unbalanced tags for 'B'"},
        {"<A><B/>", "XML: Unbalanced tags for 'A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TXMLblock b;
        std::string error;
        EXPECT_FALSE(b.Parse(c.text, error));
        EXPECT_EQ(error, c.error);
    }
    // With 5000 levels and no closing tag, only the refusal is checked, not its message.
    TXMLblock deep;
    std::string nested, error;
    for (int i = 0; i < 5000; ++i)
        nested += "<N>";
    EXPECT_FALSE(deep.Parse(nested, error));
}
