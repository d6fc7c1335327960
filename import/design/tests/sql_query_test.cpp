// Tests of the SQL conditions: condition text, compounds, their XML through the registry, and the dialog.
#include "import/design/sql_query.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/design/sql_composite_query.h"
#include "import/design/sql_query_dlg.h"
#include "query/query_registry.h"
#include "query/query_session.h"

namespace {

// Checks SQL conditions by their printed text, their XML and what the dialog does to them. Leaf
// sets up single conditions by hand, while the SqlRegistryTest fixture makes nodes from a registry
// with the columns "Name" and "Age" and sends them through Write and Read. Text is the common
// yardstick: trees are compared by what they print. ScriptedEditor takes the user's place in the
// dialog tests, recording what it is shown and giving a prepared answer.
std::string Text(const quon::GraphicComposable& node) {
    std::ostringstream os;
    node.Print(os);
    return os.str();
}

// Bypasses the registry, so the column list stays empty, and any code can be set, even one the
// kind does not offer.
std::unique_ptr<SqlQuery> Leaf(bool isString, std::string column, int compare, std::string value) {
    std::unique_ptr<SqlQuery> q;
    if (isString)
        q = std::make_unique<SqlStringQuery>();
    else
        q = std::make_unique<SqlValueQuery>();
    q->column = std::move(column);
    q->compare = compare;
    q->value = std::move(value);
    return q;
}

// The cases cover both ways of writing a value. A value query leaves "-1.5e3" bare but quotes
// "1e", whose exponent has no digits; a string query quotes even "12". Inner quotes are doubled,
// so a value holding SQL text stays one literal.
TEST(SqlQueryTest, LeafConditionText) {
    const struct {
        bool isString;
        const char* column;
        // A plain int rather than the enum, as the cases also hold 9 and -1, which name no
        // operator and print the column alone.
        int compare;
        const char* value;
        const char* text;
    } cases[] = {
        {true, "Name", kSqlContains, "a'b", "\"Name\" LIKE '%a''b%'"},
        {false, "c", kSqlEqual, "2.5", "\"c\"=2.5"},
        {false, "c", kSqlEqual, "3x", "\"c\"='3x'"},
        {false, "c", kSqlGreaterEqual, "-1.5e3", "\"c\">=-1.5e3"},
        {false, "c", kSqlLess, "1e", "\"c\"<'1e'"},
        {false, "c", kSqlLessEqual, "x' OR '1'='1", "\"c\"<='x'' OR ''1''=''1'"},
        {true, "c", kSqlNotEqual, "O'Brien", "\"c\"<>'O''Brien'"},
        {true, "c", kSqlGreater, "12", "\"c\">'12'"},
        {true, "c", kSqlIsNull, "ignored", "\"c\" IS NULL "},
        {false, "c", kSqlIsNull, "1", "\"c\" IS NULL "},
        // A value query offers no "Contains": the stored code leaves the column alone.
        {false, "c", kSqlContains, "x", "\"c\""},
        {true, "c", 9, "x", "\"c\""},
        {true, "c", -1, "x", "\"c\""},
        {true, "we\"ird", kSqlEqual, "x", "\"we\"\"ird\"='x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary leaf lives until the end of the full expression, long enough for Text to
        // read it.
        EXPECT_EQ(Text(*Leaf(c.isString, c.column, c.compare, c.value)), c.text);
    }
}

// The refused texts fail at different points: ".5" and "-" lack leading digits, "1e+" lacks
// exponent digits, and "1.2.3", "1 " and "0x10" leave characters over after a valid start.
TEST(SqlQueryTest, DecimalNumbers) {
    const struct {
        const char* text;
        bool number;
    } cases[] = {{"0", true},      {"-12", true}, {"+3.25", true}, {"4.", true},  {"1e10", true},
                 {"2.5E-3", true}, {"", false},   {".5", false},   {"1e", false}, {"1.2.3", false},
                 {" 1", false},    {"1 ", false}, {"0x10", false}, {"-", false},  {"1e+", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsSqlDecimalNumber(c.text), c.number);
    }
}

class SqlRegistryTest : public ::testing::Test {
protected:
    // The name "unset" is only a placeholder: registration must replace it with "Sql", which
    // PrototypesOfTheRegistry checks.
    SqlRegistryTest() : registry("unset") { RegisterSqlQueryPrototypes(registry, {"Name", "Age"}); }

    std::unique_ptr<quon::GraphicComposable> Make(const char* kind) {
        auto node = registry.Instantiate(kind);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void;
        // callers that go on to use the node must check it themselves.
        EXPECT_TRUE(node) << kind;
        return node;
    }

    std::string Write(const quon::GraphicComposable& node) {
        std::ostringstream os;
        XmlWriter writer(os);
        registry.WriteQuery(&node, writer);
        // Elements still open have to be closed before the text is taken from the stream.
        writer.CloseAll();
        return os.str();
    }

    // The pointer handed out through keep is borrowed: the fixture owns the reader, and the next
    // Read replaces it.
    std::unique_ptr<quon::GraphicComposable> Read(const std::string& xml, XmlReader** keep = nullptr) {
        stream.str(xml);
        reader = std::make_unique<XmlReader>(stream);
        if (keep) *keep = reader.get();
        return registry.ReadQuery(*reader, EmptyQuerySession());
    }

    QueryRegistry registry;
    std::istringstream stream;
    // Declared after the stream it reads from, so it is destroyed first.
    std::unique_ptr<XmlReader> reader;
};

TEST_F(SqlRegistryTest, PrototypesOfTheRegistry) {
    EXPECT_EQ(registry.ElementName(), "Sql");
    const struct {
        const char* kind;
        int min, max, icon;
        const char* description;
    } cases[] = {{"Value Query", 0, 0, 0, "Queries columns of a value type."},
                 {"String Query", 0, 0, 0, "Queries columns of string type."},
                 {"AND", 2, -1, 24501, ""},
                 {"OR", 2, -1, 24502, ""},
                 {"XOR", 2, -1, 24504, ""},
                 {"NOT", 1, 1, 24503, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto node = Make(c.kind);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->KindName(), c.kind);
        EXPECT_EQ(node->MinOperands(), c.min);
        EXPECT_EQ(node->MaxOperands(), c.max);
        EXPECT_EQ(node->IconId(), c.icon);
        EXPECT_EQ(node->Description(), c.description);
        // A nonzero icon marks the compounds here; the two leaf kinds have icon 0 and the wider
        // box.
        EXPECT_EQ(node->Width(), c.icon ? 55 : 150);
    }
    // New leaves carry the table's columns and nothing typed yet.
    auto leaf = Make("String Query");
    auto& sql = static_cast<SqlQuery&>(*leaf);
    EXPECT_EQ(sql.columns, (std::vector<std::string>{"Name", "Age"}));
    EXPECT_EQ(sql.column, "");
    EXPECT_EQ(sql.compare, kSqlEqual);
}

TEST_F(SqlRegistryTest, CompoundText) {
    auto no = Make("NOT");
    no->AddChild(Leaf(false, "a", kSqlEqual, "1"));
    EXPECT_EQ(Text(*no), "NOT (\"a\"=1)");

    auto all = Make("AND");
    // Printing does not enforce the minimum of two operands: an empty compound gives empty text.
    EXPECT_EQ(Text(*all), "");
    all->AddChild(Leaf(false, "a", kSqlEqual, "1"));
    all->AddChild(Leaf(true, "b", kSqlEqual, "x"));
    // The child is moved in, so no is null from here on. Its own single-operand brackets remain
    // inside the outer pair.
    all->AddChild(std::move(no));
    EXPECT_EQ(Text(*all), "(\"a\"=1 AND \"b\"='x' AND NOT (\"a\"=1))");

    // The copy must reach down the tree: equal text needs each leaf's column, code and value, not
    // just the compounds.
    auto copy = all->Clone();
    EXPECT_EQ(Text(*copy), Text(*all));
}

TEST_F(SqlRegistryTest, LeafXmlAsStored) {
    auto leaf = Leaf(true, "Na<me", kSqlContains, "a&b");
    // Set to show that the offered columns are not stored: the expected XML has only the chosen
    // column.
    leaf->columns = {"Na<me"};
    // Pins the stored form down to its line breaks. Compare="7" is the bare number of
    // kSqlContains, so renumbering the codes would change the meaning of stored conditions.
    EXPECT_EQ(Write(*leaf), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                            "<Sql Name=\"String Query\">\n<Parameters Compare=\"7\">\n"
                            "<Column>\nNa&lt;me</Column>\n<Value>\na&amp;b</Value>\n</Parameters>\n</Sql>\n");
}

TEST_F(SqlRegistryTest, CompoundsReadBackWithOrderAndKinds) {
    auto either = Make("OR");
    either->AddChild(Leaf(true, "Name", kSqlContains, "o'k"));
    auto no = Make("NOT");
    no->AddChild(Leaf(false, "Age", kSqlIsNull, ""));
    either->AddChild(std::move(no));
    auto both = Make("XOR");
    both->AddChild(Leaf(false, "Age", kSqlGreater, "3"));
    both->AddChild(Leaf(true, "Name", kSqlEqual, ""));
    either->AddChild(std::move(both));

    XmlReader* r = nullptr;
    auto back = Read(Write(*either), &r);
    ASSERT_TRUE(back);
    EXPECT_TRUE(r->Ok()) << r->ErrorText();
    // One comparison covers order, kinds, codes and values, including the quote in "o'k" and the
    // empty text; the kind checks below add what the text cannot tell apart.
    EXPECT_EQ(Text(*back), Text(*either));
    ASSERT_EQ(back->ChildCount(), 3u);
    EXPECT_EQ(back->GetChild(0)->KindName(), "String Query");
    EXPECT_EQ(back->GetChild(1)->KindName(), "NOT");
    EXPECT_EQ(back->GetChild(2)->KindName(), "XOR");
    // Read operands are made from the registry's prototypes, so they offer the table's columns.
    EXPECT_EQ(static_cast<SqlQuery*>(back->GetChild(0))->columns.size(), 2u);
}

// Three operands drop out for different reasons: no name, an empty name and the unknown "Fuzzy".
// The valid one after them must still be read, so skipping has to pass over an unknown operand's
// children too.
TEST_F(SqlRegistryTest, UnknownOperandsAreLeftOut) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<Sql Name=\"AND\"><Composed>"
        "<Sql><Parameters Compare=\"0\"><Column>a</Column><Value>1</Value></Parameters></Sql>"
        "<Sql Name=\"\"/>"
        "<Sql Name=\"Fuzzy\"><Parameters Compare=\"0\"/></Sql>"
        "<Sql Name=\"Value Query\"><Parameters Compare=\"4\"><Column>b</Column>"
        "<Value>2</Value></Parameters></Sql>"
        "</Composed></Sql>";
    XmlReader* r = nullptr;
    auto back = Read(xml, &r);
    ASSERT_TRUE(back);
    EXPECT_TRUE(r->Ok()) << r->ErrorText();
    // One operand is left although "AND" asks for two: reading does not enforce the minimum.
    ASSERT_EQ(back->ChildCount(), 1u);
    EXPECT_EQ(Text(*back->GetChild(0)), "\"b\">2");
}

TEST_F(SqlRegistryTest, DamagedXmlStopsCleanly) {
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"wrong element", "<Sql Name=\"Value Query\"><Condition Compare=\"0\"/></Sql>"},
        {"missing value",
         "<Sql Name=\"Value Query\"><Parameters Compare=\"0\"><Column>a</Column></Parameters></Sql>"},
        {"cut", "<Sql Name=\"AND\"><Composed><Sql Name=\"NOT\"><Composed>"},
        {"deep",
         [] {
             std::string s;
             // 400 levels exceed the 256 of kMaxSqlQueryDepth, and none of them is closed.
             for (int i = 0; i < 400; ++i)
                 s += "<Sql Name=\"NOT\"><Composed>";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlReader* r = nullptr;
        // The returned tree is ignored; only the reader's state is judged.
        Read(c.xml, &r);
        EXPECT_FALSE(r->Ok() && r->StreamOk());
    }
}

struct ScriptedEditor : SqlQueryEditor {
    bool EditSqlQuery(SqlQueryChoice& choice) override {
        // Recorded before the answer overwrites it, and also when the dialog is cancelled.
        shown = choice;
        if (!confirm) return false;
        // Replaces the whole choice, lists included, but Ok takes only the column, the value and
        // the selected position from it.
        choice = answer;
        return true;
    }
    bool confirm = true;
    SqlQueryChoice shown;
    SqlQueryChoice answer;
};

TEST(SqlQueryDlgTest, ShowsTheKindsOperatorsAndTakesBackTheChoice) {
    auto text = Leaf(true, "Name", kSqlContains, "x");
    text->columns = {"Name", "Age"};
    ScriptedEditor editor;
    editor.answer.column = "Typed";
    editor.answer.value = "v";
    // Position 3 is "<=", hence kSqlLessEqual below.
    editor.answer.selected = 3;
    EXPECT_TRUE(SqlQueryDlg(*text).Run(editor));
    EXPECT_EQ(editor.shown.columns, text->columns);
    EXPECT_EQ(editor.shown.column, "Name");
    EXPECT_EQ(editor.shown.operators.size(), 8u);
    EXPECT_EQ(editor.shown.operators.back(), "Contains");
    EXPECT_EQ(editor.shown.selected, kSqlContains);
    EXPECT_EQ(text->column, "Typed");
    EXPECT_EQ(text->value, "v");
    EXPECT_EQ(text->compare, kSqlLessEqual);

    // A value query stored with "Contains" shows no operator; OK without one stores -1.
    auto number = Leaf(false, "Age", kSqlContains, "1");
    // Answering with the dialog's own start imitates OK without any change. Code 7 is outside the
    // 7 operators of a value query, so the start already selects -1.
    editor.answer = SqlQueryDlg(*number).Start();
    EXPECT_EQ(editor.answer.operators.size(), 7u);
    EXPECT_EQ(editor.answer.selected, -1);
    EXPECT_TRUE(SqlQueryDlg(*number).Run(editor));
    EXPECT_EQ(number->compare, -1);

    // Cancel leaves the condition as it was.
    editor.confirm = false;
    editor.answer.column = "Other";
    // Run returns before Ok, so "Other" never reaches the condition.
    EXPECT_FALSE(SqlQueryDlg(*number).Run(editor));
    EXPECT_EQ(number->column, "Age");
}

} // namespace
