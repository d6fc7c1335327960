// The stored form of subsets: index sets with order counters, queries, the tree, and the checks of the
// reader against the session.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "session/subset.h"
#include "session/subset_type.h"
#include "session_test_support.h"

using session::KSubsetAccess;
using session::Subset;

using namespace testing_support;

namespace {

// Writes subsets to XML and reads them back, checking the exact text, the restored entries, order
// programs and tree links, and the refusal of damaged input. One object serves as both the
// variable environment and the session that the reader asks for entry counts, variables and
// programs. Tests declare subsets in it, write one to text, often replace a piece of that text,
// and read it into a subset. Names and order counters in the text are resolved against this
// session at reading time, so whatever they refer to must be declared before the read.
struct Document : LayerEnvironment, SessionLookup {
    std::map<int, script::KProgram> programs;
    std::uint32_t rows = 10;
    std::uint32_t columns = 4;

    std::uint32_t EntryCount(bool r) const override { return r ? rows : columns; }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return variables.FindVariable(name);
    }
    // Leaves the program untouched when the counter is unknown, and the false result tells the
    // reader that there is no such order.
    bool FindProgram(int counter, script::KProgram& program) const override {
        const auto found = programs.find(counter);
        if (found == programs.end()) return false;
        program = found->second;
        return true;
    }
    Subset& Declare(const std::string& name) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<KSubsetAccess>(), name);
        Subset& s = static_cast<KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
        // The subset must know its own variable, because tree links are stored by variable name
        // and the reader compares a parent with the subset's own variable.
        s.SetVariable(v);
        return s;
    }
    script::KProgram OrderProgram(int number) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<RefTable>(), "keys");
        static_cast<RefTable*>(v->Value())->Set(0, 1, 0);
        script::KProgram p = script::KProgram::Create(&variables, number, nullptr, "test", "");
        // Compile receives raw pointers into the text. Each string sits in its own heap
        // allocation, so those pointers stay valid when the list of sources grows.
        sources.push_back(std::make_unique<std::string>("keys"));
        p.Compile(sources.back()->data(), sources.back()->data() + sources.back()->size());
        // Registered under its number, which is the counter written to XML, so that FindProgram
        // can give it back.
        programs[number] = p;
        return p;
    }
};

std::string Written(const Subset& s) {
    std::ostringstream os;
    {
        // The inner scope destroys the writer before the text is taken, so anything it still puts
        // out on destruction is included.
        XmlWriter w(os);
        s.WriteXml(w);
    }
    return os.str();
}

// Gives the reader's error text, or an empty string when the read succeeded.
std::string ReadInto(Subset& s, const std::string& text, const SessionLookup& session) {
    std::istringstream is(text);
    XmlReader r(is);
    s.ReadXml(r, session);
    return r.Ok() ? std::string() : r.ErrorText();
}

// Replaces the first occurrence. A missing piece fails the test, because the case would otherwise
// run on undamaged text; the check is an EXPECT since ASSERT cannot be used in a function that
// returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(SubsetXml, ExactIndexSetAndEmptyQueryForms) {
    Document doc;
    Subset& s = doc.Declare("s");
    // Deliberately unsorted: the order of the entries is part of the subset and must appear as it
    // is.
    s.Rows().Entries() = {2, 0};
    const std::string text = Written(s);
    // Count 2, then 2 and 0 as 32-bit little-endian integers; no order program.
    EXPECT_NE(
        text.find(
            "<Row>\n<Entries Size=\"2\" Encryption=\"BASE64\">\nAgAAAAIAAAAAAAAA<Order Counter=\"-1\"/>\n"
            "</Entries>\n<Query Name=\"\"/>\n</Row>"),
        std::string::npos)
        << text;
    // Without a parent or children the tree is still written, with an empty parent name and an
    // empty list.
    EXPECT_NE(text.find("<Tree>\n<Parent Name=\"\"/>\n<Children/>\n</Tree>"), std::string::npos) << text;
}

TEST(SubsetXml, RoundTripWithOrderProgramsAndTree) {
    Document doc;
    Subset& root = doc.Declare("Complete set");
    Subset& s = doc.Declare("s");
    Subset& child = doc.Declare("child");
    s.SetParent(&root);
    child.SetParent(&s);
    s.Rows().Entries() = {9, 3, 4};
    s.Columns().Entries() = {1};
    // The columns alone get an order, so the rows show that a stored counter of -1 reads back as
    // undefined.
    s.Columns().SetOrder(doc.OrderProgram(7));
    const std::string text = Written(s);
    EXPECT_NE(text.find("<Order Counter=\"7\"/>"), std::string::npos);

    // Declared after the text was written, under another name, so everything found in it must come
    // from the text.
    Subset& back = doc.Declare("back");
    ASSERT_EQ(ReadInto(back, text, doc), "");
    EXPECT_EQ(back.Rows().Entries(), (std::vector<std::uint32_t>{9, 3, 4}));
    EXPECT_EQ(back.Columns().Entries(), (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(back.Columns().OrderProgram() == doc.programs[7]);
    EXPECT_FALSE(back.Rows().OrderProgram().IsDefined());
    EXPECT_EQ(back.ParentVariable(), doc.variables.FindVariable("Complete set"));
    // Children are restored by name as well, although the child itself was attached to s and not
    // to this subset.
    EXPECT_EQ(back.Children(), (std::vector<script::VariableRecord*>{doc.variables.FindVariable("child")}));
    EXPECT_EQ(back.RowQuery(), nullptr);
}

TEST(SubsetXml, OrderCountersThatNameNoProgramLeaveNoOrder) {
    Document doc;
    Subset& s = doc.Declare("s");
    s.Rows().Entries() = {1};
    s.Rows().SetOrder(doc.OrderProgram(7));
    const std::string text = Written(s);
    // In turn: the value for no order, a number without a program, text that is no number, and a
    // number too large for a 32-bit integer. Each of them reads without an error and keeps the
    // entries.
    for (const char* counter : {"-1", "12", "abc", "99999999999"}) {
        SCOPED_TRACE(counter);
        // A separate subset for each counter, so that no order can be left over from the case
        // before.
        Subset& back = doc.Declare(std::string("back") + counter);
        ASSERT_EQ(
            ReadInto(back, Replaced(text, "Counter=\"7\"", std::string("Counter=\"") + counter + "\""), doc),
            "");
        EXPECT_FALSE(back.Rows().OrderProgram().IsDefined());
        EXPECT_EQ(back.Rows().Entries(), (std::vector<std::uint32_t>{1}));
    }
}

TEST(SubsetXml, DamagedSubsetsAreRefused) {
    Document doc;
    // A variable that exists but has another type, which tests the type check apart from the
    // lookup of an unknown name.
    doc.DeclareLayer("NotASubset", 1, 1);
    Subset& s = doc.Declare("s");
    Subset& other = doc.Declare("other");
    s.Rows().Entries() = {2, 0};
    s.Columns().Entries() = {3};
    // Gives the text a parent name that the cases below can replace.
    s.SetParent(&other);
    const std::string text = Written(s);
    // Entries 2, 0 as stored; 2, 2 and 10, 0 in their place.
    const std::string twice = "AgAAAAIAAAACAAAA";
    // Index 10 equals the row count of 10, so it is the smallest index that must be refused; the
    // column case does the same with 4 of 4 columns.
    const std::string beyond = "AgAAAAoAAAAAAAAA";
    struct Case {
        const char* name;
        std::string document;
        std::string error;
    } cases[] = {
        {"entry twice", Replaced(text, "AgAAAAIAAAAAAAAA", twice), "The subset lists the entry 2 twice."},
        {"entry beyond the rows", Replaced(text, "AgAAAAIAAAAAAAAA", beyond),
         "The subset entry 10 lies beyond the 10 entries of the session."},
        {"column beyond the columns", Replaced(text, "AQAAAAMAAAA=", "AQAAAAQAAAA="),
         "The subset entry 4 lies beyond the 4 entries of the session."},
        {"parent that is a layer", Replaced(text, "Parent Name=\"other\"", "Parent Name=\"NotASubset\""),
         "\"NotASubset\" is not a subset of this session."},
        {"unknown parent", Replaced(text, "Parent Name=\"other\"", "Parent Name=\"nobody\""),
         "\"nobody\" is not a subset of this session."},
        {"own parent", Replaced(text, "Parent Name=\"other\"", "Parent Name=\"s\""),
         "s was defined to be it's own parent!"},
        {"payload cut", Replaced(text, "AgAAAAIAAAAAAAAA", "AgAAAAIA"), "Unable to read vector."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read into s itself, so the "own parent" case names its own variable.
        const std::vector<std::uint32_t> before = s.Rows().Entries();
        // All cases read into the same subset, so a refused document that changed its rows or
        // parent would also disturb the cases after it.
        const std::string error = ReadInto(s, c.document, doc);
        // A search and not a comparison, because the reader's error text may hold more than the
        // message.
        EXPECT_NE(error.find("Error : " + c.error), std::string::npos) << error;
        EXPECT_EQ(s.Rows().Entries(), before);
        EXPECT_EQ(s.ParentVariable(), doc.variables.FindVariable("other"));
    }
}

TEST(SubsetXml, TheValueTypeReadsThroughTheCurrentSession) {
    Document doc;
    Subset& s = doc.Declare("s");
    s.Rows().Entries() = {4};
    const script::KType* type = script::GetType<KSubsetAccess>();
    std::ostringstream os;
    {
        // Goes through the registered type, which knows the value just as an untyped pointer, and
        // not through the subset's own method.
        XmlWriter w(os);
        type->WriteValueXml(doc.variables.FindVariable("s")->Value(), w);
    }
    script::OwnedObject back(type);
    {
        // ReadValueXml has no session parameter, so the lookup is made current for this block. It
        // ends with the block, which leaves the second read without a session.
        ScopedSessionLookup scope(doc);
        std::istringstream is(os.str());
        XmlReader r(is);
        type->ReadValueXml(back.value, r, false);
        ASSERT_TRUE(r.Ok()) << r.ErrorText();
    }
    EXPECT_EQ(static_cast<KSubsetAccess*>(back.value)->GetSubsetUnchecked().Rows().Entries(),
              (std::vector<std::uint32_t>{4}));
    // Without a session the element is passed over.
    script::OwnedObject skipped(type);
    // The extra element gives the reader something that follows the subset it passes over.
    std::istringstream is(os.str() + "<Next/>");
    XmlReader r(is);
    type->ReadValueXml(skipped.value, r, false);
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    // The text holds entry 4, so an empty set shows that nothing was taken from it.
    EXPECT_EQ(static_cast<KSubsetAccess*>(skipped.value)->GetSubsetUnchecked().Rows().Size(), 0u);
}
