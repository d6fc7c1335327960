// Import mapping: the stored element, its read rules, and the presence criteria grammar.
#include "import/mapping.h"

#include <gtest/gtest.h>

#include <sstream>

#include "import/criterion.h"

namespace {

using import::CompiledCriterion;
using import::Mapping;

// The text is taken after the inner block has ended the writer, so output completed on its
// destruction is included.
std::string Xml(const XmlStreamable& object) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        object.WriteXml(w);
    }
    return os.str();
}

// Reads into the caller's mapping, which may already hold data; one test relies on that to see old
// lists emptied. The error text is handed over on success too, if asked for. True needs both the
// reader and its stream to be in good order.
bool Read(const std::string& doc, Mapping& m, std::string* error = nullptr) {
    std::istringstream is(doc);
    XmlReader reader(is);
    m.ReadXml(reader);
    if (error) *error = reader.ErrorText();
    return reader.Ok() && reader.StreamOk();
}

// One layer has an error column and a presence test, the other has neither, so both filled and
// empty parts are written and read. The criterion contains a greater-than sign, which has to be
// escaped in the element.
Mapping Sample() {
    Mapping m;
    m.Format = "GenePix";
    m.Name = "Two colour";
    m.Description = "d";
    m.TextColumns.push_back({});
    m.TextColumns[0].Column = "Name";
    m.TextColumns[0].Title = "Gene name";
    m.ValueColumns.resize(2);
    m.ValueColumns[0].Name = "Target";
    m.ValueColumns[0].ValueColumn = "F635 Median";
    m.ValueColumns[0].ErrorColumn = "F635 SD";
    m.ValueColumns[0].Presences.resize(1);
    m.ValueColumns[0].Presences[0].Column = "Flags";
    m.ValueColumns[0].Presences[0].Criterium = ">=0";
    m.ValueColumns[1].Name = "Reference";
    m.ValueColumns[1].ValueColumn = "F532 Median";
    return m;
}

} // namespace

TEST(ImportMapping, WritesTheStoredElementInItsOrder) {
    // An empty text such as the second layer's ErrorColumn still has an opening and a closing tag
    // with a line end between them, while an empty list such as its Presences collapses into a
    // single tag.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<Mapping>\n"
        "<Format>\nGenePix</Format>\n<Name>\nTwo colour</Name>\n<Description>\nd</Description>\n"
        "<TextColumns>\n<TextField>\n<Column>\nName</Column>\n<Title>\nGene name</Title>\n"
        "</TextField>\n</TextColumns>\n"
        "<ValueColumns>\n"
        "<Layer>\n<Name>\nTarget</Name>\n<ValueColumn>\nF635 Median</ValueColumn>\n"
        "<ErrorColumn>\nF635 SD</ErrorColumn>\n<Presences>\n<Presence>\n<Column>\nFlags</Column>\n"
        "<Criterium>\n&gt;=0</Criterium>\n</Presence>\n</Presences>\n</Layer>\n"
        "<Layer>\n<Name>\nReference</Name>\n<ValueColumn>\nF532 Median</ValueColumn>\n"
        "<ErrorColumn>\n</ErrorColumn>\n<Presences/>\n</Layer>\n"
        "</ValueColumns>\n"
        "</Mapping>\n";
    EXPECT_EQ(Xml(Sample()), expected);
}

TEST(ImportMapping, ReadsBackEveryFieldButCustom) {
    Mapping m = Sample();
    m.Custom = false;
    Mapping back;
    std::string error;
    ASSERT_TRUE(Read(Xml(m), back, &error)) << error;
    // The element does not hold Custom, so the false set before writing is lost and the fresh
    // mapping keeps its default of true. Setting it by hand afterwards lets one comparison cover
    // all the other fields.
    EXPECT_TRUE(back.Custom);
    back.Custom = false;
    EXPECT_EQ(back, m);

    // Reading empties the lists first; an empty list is an empty element.
    Mapping none;
    none.Name = "empty";
    EXPECT_NE(Xml(none).find("<TextColumns/>\n<ValueColumns/>\n"), std::string::npos);
    // Reads into the mapping that still holds the sample's columns. If reading only appended, the
    // two checks for emptiness would fail.
    ASSERT_TRUE(Read(Xml(none), back, &error)) << error;
    EXPECT_TRUE(back.TextColumns.empty());
    EXPECT_TRUE(back.ValueColumns.empty());
}

// Removes one element at a time and expects the reader to complain that it found something else in
// its place.
TEST(ImportMapping, EveryElementIsRequired) {
    const std::string good = Xml(Sample());
    for (const char* element : {"<Description>\nd</Description>\n", "<TextColumns>", "<Presences/>\n"}) {
        SCOPED_TRACE(element);
        std::string doc = good;
        std::string cut = element;
        // This entry is only a marker: the element has content, so the part to cut is worked out
        // as everything from its opening tag up to the start of ValueColumns.
        if (cut == "<TextColumns>")
            cut = good.substr(good.find("<TextColumns>"),
                              good.find("<ValueColumns>") - good.find("<TextColumns>"));
        // Removes the first match. The empty Presences element belongs to the second layer, as the
        // first layer has a filled one.
        doc.erase(doc.find(cut), cut.size());
        Mapping back;
        std::string error;
        EXPECT_FALSE(Read(doc, back, &error));
        EXPECT_NE(error.find("expected, while"), std::string::npos) << error;
    }
}

TEST(ImportCriterion, OperatorsValuesAndFields) {
    struct Case {
        const char* criterium;
        const char* field;
        bool passes;
    };
    // The operand decides how a test is made. A number such as 0 compares as numbers, so "<>0"
    // fails on "0.0". Anything else compares as text, case-sensitive and by character code, so "a"
    // is greater than "B". A number too large to represent counts as no number, so even "<1e30"
    // fails on it.
    const Case cases[] = {
        {">=100", "250", true},
        {">=100", "99.5", false},
        {">=100", "100", true},
        {">100", "100", false},
        {"<=5", "5", true},
        {"<5", "5", false},
        {"<5", "-3e2", true},
        {"<>0", "1", true},
        {"<>0", "0", false},
        {"<>0", "0.0", false},
        {"!=0", "0.0", false},
        {"==P", "P", true},
        {"==P", "p", false},
        {"=P", "P", true},
        {"=P", "PP", false},
        {"==12ab", "12ab", true},
        {"==12ab", "12", false},
        {">B", "a", true},
        {"<B", "a", false},
        {"==", "", true},
        {"> 3", "4", true},
        // A numeric test on a field that is no number fails.
        {">0", "n/a", false},
        {"<>0", "", false},
        // A field that only starts with a number is no number; blanks around one are no matter.
        {"==7", "7 spots", false},
        {">=1", "1,5", false},
        {"==7", " 7 ", true},
        {"<1e30", "1e999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.criterium << " on \"" << c.field << "\"");
        CompiledCriterion cc;
        ASSERT_TRUE(import::ParseCriterium(c.criterium, cc));
        EXPECT_EQ(cc.Passes(c.field), c.passes);
    }
}

// Checks the parsed parts, not the outcome. Two-character operators must be tried before their
// one-character beginnings: otherwise "<=1" would become Less with the text "=1". After "<=" is
// taken from "<==", the remaining "=" is the operand.
TEST(ImportCriterion, PrefixOrderAndNumericReading) {
    struct Case {
        const char* criterium;
        import::CompareOp op;
        const char* text;
        bool numeric;
    };
    const Case cases[] = {
        {"<>1", import::CompareOp::NotEqual, "1", true},
        {"!=x", import::CompareOp::NotEqual, "x", false},
        {"<=1", import::CompareOp::AtMost, "1", true},
        {"<1", import::CompareOp::Less, "1", true},
        {">=1", import::CompareOp::AtLeast, "1", true},
        {">1", import::CompareOp::Greater, "1", true},
        {"==1", import::CompareOp::Equal, "1", true},
        {"=1", import::CompareOp::Equal, "1", true},
        {"<==", import::CompareOp::AtMost, "=", false},
        {">= 2.5", import::CompareOp::AtLeast, " 2.5", true},
        {"==12ab", import::CompareOp::Equal, "12ab", false},
        {">=2.5 ", import::CompareOp::AtLeast, "2.5 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criterium);
        CompiledCriterion cc;
        ASSERT_TRUE(import::ParseCriterium(c.criterium, cc));
        EXPECT_EQ(cc.op, c.op);
        // The operand is kept as written, blanks included. A leading blank does not stop it from
        // being numeric, but a trailing one does: "2.5 " is compared as text.
        EXPECT_EQ(cc.text, c.text);
        EXPECT_EQ(cc.numeric, c.numeric);
    }
    CompiledCriterion cc;
    // A criterion must start with an operator. A bare word or an empty text is refused, and the
    // caller learns it from the return value.
    EXPECT_FALSE(import::ParseCriterium("P", cc));
    EXPECT_FALSE(import::ParseCriterium("", cc));
}

TEST(ImportCriterion, CompiledAgainstAColumnMap) {
    import::ColumnMap columns{{ "Flags", 2 }};
    import::Presence present;
    present.Column = "Flags";
    present.Criterium = ">=0";
    CompiledCriterion cc;
    ASSERT_TRUE(import::CompileCriterion(columns, present, cc));
    // The column's name is resolved to its index once, so testing a row needs no further lookup.
    EXPECT_EQ(cc.column, 2);
    const std::vector<std::string_view> row{"a", "b", "5"};
    EXPECT_TRUE(cc.PassesRow(row));
    // A row too short to hold the tested column fails.
    const std::vector<std::string_view> shortRow{"a", "b"};
    EXPECT_FALSE(cc.PassesRow(shortRow));

    present.Column = "Missing";
    // An unknown column is no failure to compile: the criterion is well formed, gets index -1 and
    // then passes for no row.
    ASSERT_TRUE(import::CompileCriterion(columns, present, cc));
    EXPECT_EQ(cc.column, -1);
    EXPECT_FALSE(cc.PassesRow(row));
}
