// The query registry, the stored "Query" element in both its forms, and the QUERY type.
#include <gtest/gtest.h>

#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/leaves/kquery_subset_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/tests/query_test_support.h"
#include "query/trivial_query.h"
#include "script/core/array_type.h"
#include "script/core/session_lookup.h"

using session::Subset;

using namespace testing_support;

namespace {

// Checks the path from a kind name to a query node, from a node to its stored element and back,
// and the QUERY value that scripts handle. The registry holds one prototype per name and makes new
// nodes from it; stored elements are read through it with a session that resolves variable names.
// Reading reports trouble through the reader's error text, so the tests look at both the returned
// node and that text. The later tests cover KQuery copies, the script type's operations and a
// subset that stores its own row query.
TEST(Registry, ApplicationKindsInNameOrderWithTheirPalette) {
    const QueryRegistry& registry = ApplicationQueryRegistry();
    EXPECT_EQ(registry.ElementName(), "Query");
    const std::vector<std::string> order = {"ALL",   "AND", "Custom",  "Error",     "Limit Fold Change",
                                            "NOT",   "OR",  "Pattern", "Selection", "String",
                                            "Value", "XOR"};
    std::vector<std::string> names, palette;
    // GetAt gives null past the last prototype, which ends the loop.
    for (std::size_t i = 0; const quon::GraphicComposable* p = registry.GetAt(i); ++i) {
        names.push_back(p->KindName());
        if (p->InPalette()) palette.push_back(p->KindName());
    }
    EXPECT_EQ(names, order);
    EXPECT_EQ(registry.GetAt(order.size()), nullptr);
    // "ALL" and "Selection" are registered, so they can be made by name, but they do not appear in
    // the palette.
    EXPECT_EQ(palette, (std::vector<std::string>{"AND", "Custom", "Error", "Limit Fold Change", "NOT", "OR",
                                                 "Pattern", "String", "Value", "XOR"}));
    for (const std::string& name : order) {
        SCOPED_TRACE(name);
        auto made = registry.Instantiate(name);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->KindName(), name);
        // For "ALL", which is first in the order, this shows that Instantiate gives a new node and
        // not the prototype itself.
        EXPECT_NE(made.get(), registry.GetAt(0));
    }
    // Names are matched with their case, so "value" does not find "Value". An unknown or empty
    // name gives null.
    EXPECT_EQ(registry.Instantiate("value"), nullptr);
    EXPECT_EQ(registry.Instantiate(""), nullptr);
}

TEST(Registry, SecondPrototypeOfANameReplacesTheFirst) {
    // A "Value" kind whose new nodes are recognisably the second prototype's.
    class OtherValue : public KValueQuery {
    public:
        // KindName is inherited, so this class registers as "Value" too. The min of 42 marks nodes
        // that came from this prototype.
        std::unique_ptr<quon::GraphicComposable> NewInstance() const override {
            auto q = std::make_unique<OtherValue>();
            q->min = 42.0f;
            return q;
        }
    };
    // A registry of its own keeps the replaced prototype out of the application's registry, which
    // the other tests share.
    QueryRegistry registry("Sql");
    registry.Register(std::make_unique<KValueQuery>());
    registry.Register(std::make_unique<OtherValue>());
    EXPECT_EQ(registry.Size(), 1u);
    auto made = registry.Instantiate("Value");
    EXPECT_EQ(static_cast<KValueQuery&>(*made).min, 42.0f);
}

TEST(Registry, NoQueryIsAnElementWithEmptyNameAndReadsBackAsNone) {
    EXPECT_EQ(Stored(nullptr), "<Query Name=\"\"/>");
    const TestSession session;
    std::string error;
    // Null alone does not mean failure here: the empty error text is what tells "no query" from a
    // damaged document.
    EXPECT_EQ(ReadBack(Document(nullptr), session, &error), nullptr);
    EXPECT_EQ(error, "");
    // An unknown kind is passed over with its content.
    EXPECT_EQ(ReadBack("<Query Name=\"Mystery\"><Inner A=\"1\"/></Query>", session, &error), nullptr);
    EXPECT_EQ(error, "");
}

TEST(Registry, AndOfValueAndStringReadsBackInStoredOrder) {
    TestSession session;
    // The stored queries refer to these variables by name, so All, Data and Genes must exist in
    // the session that reads them back.
    session.DeclareLayer("Data", 2, 2);
    session.DeclareSubset("All", {0, 1}, {0, 1});
    session.DeclareTable("Genes", 2, {{"a", "b"}});
    quon::Tquery_and node;
    node.AddChild(std::make_unique<KValueQuery>(session.FindVariable("All"), session.FindVariable("Data"),
                                                true, 0.5f, 2.0f, 1u));
    node.AddChild(
        std::make_unique<KStringQuery>(session.FindVariable("Genes"), "a<b>&\"c\"", 1, true, false));
    const std::string doc = Document(&node);
    std::string error;
    auto back = ReadBack(doc, session, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(back->ChildCount(), 2u);
    EXPECT_EQ(back->GetChild(0)->KindName(), "Value");
    EXPECT_EQ(back->GetChild(1)->KindName(), "String");
    EXPECT_EQ(Plain(*back), Plain(node));
    EXPECT_EQ(static_cast<KStringQuery&>(*back->GetChild(1)).Pattern(), "a<b>&\"c\"");
}

TEST(Registry, OperatorWithoutComposedFailsTheReader) {
    const TestSession session;
    std::string error;
    auto q = ReadBack("<Query Name=\"AND\"><Other/></Query>", session, &error);
    // The operator node is returned even though its content was wrong. A caller has to check the
    // reader as well as the pointer.
    ASSERT_TRUE(q);
    EXPECT_EQ(q->ChildCount(), 0u);
    EXPECT_NE(error.find("Node \"Composed\" expected"), std::string::npos) << error;
}

TEST(Registry, OperandsThatAreNoQueryAreLeftOut) {
    const TestSession session;
    std::string error;
    auto q = ReadBack("<Query Name=\"OR\"><Composed><Query Name=\"\"/><Query Name=\"ALL\"/>"
                      "<Query Name=\"Nothing\"/></Composed></Query>",
                      session, &error);
    ASSERT_TRUE(q) << error;
    EXPECT_EQ(error, "");
    // Only the middle operand remains: the empty name and the unknown kind are dropped without an
    // error. The "ALL" kind prints as TrivialQuery.
    EXPECT_EQ(Plain(*q), "(TrivialQuery)");
}

TEST(Registry, OlderFormEvaluatesItsScriptText) {
    const TestSession session;
    std::string error;
    auto q = ReadBack("<Query SizeHint=\"12\">SetQuery(3,1) or SetQuery(7)</Query>", session, &error);
    ASSERT_TRUE(q) << error;
    EXPECT_EQ(Plain(*q), "(SetQuery(1,3) OR SetQuery(7))");
    // Script numbers count from 1 and entries from 0, so 1, 3 and 7 select entries 0, 2 and 6. The
    // printed text above also shows the numbers put in ascending order.
    EXPECT_EQ(Selected(*q, 8), (std::vector<int>{0, 2, 6}));
}

TEST(Registry, OlderFormThatGivesNoQueryIsAnErrorAndIsNotRun) {
    TestSession session;
    session.DeclareLayer("Data", 1, 1, [](auto, auto) { return KElement(5, 0); });
    std::string error;
    // This text is a valid script, but its result is an integer, and the error names that type.
    EXPECT_EQ(ReadBack("<Query SizeHint=\"999999999\">3 + 4</Query>", session, &error), nullptr);
    EXPECT_NE(error.find("does not give a QUERY but a integer"), std::string::npos) << error;
    // A script that does not compile also gives null and an error. Its wording is left open here.
    EXPECT_EQ(ReadBack("<Query>SetQuery(</Query>", session, &error), nullptr);
    EXPECT_NE(error, "");
}

TEST(Registry, NestingBeyondTheLimitIsDamage) {
    const TestSession session;
    // A depth of n gives n NOT elements around one ALL, so n + 1 nested Query elements in total.
    auto nested = [](int depth) {
        std::string doc;
        for (int i = 0; i < depth; ++i)
            doc += "<Query Name=\"NOT\"><Composed>";
        doc += "<Query Name=\"ALL\"/>";
        for (int i = 0; i < depth; ++i)
            doc += "</Composed></Query>";
        return doc;
    };
    std::string error;
    // With the ALL inside, this makes exactly kMaxQueryDepth nested elements, the deepest document
    // still accepted.
    auto deepest = ReadBack(nested(kMaxQueryDepth - 1), session, &error);
    ASSERT_TRUE(deepest) << error;
    EXPECT_EQ(error, "");
    // An odd number of negations of ALL.
    EXPECT_EQ(deepest->Evaluate(0), (kMaxQueryDepth - 1) % 2 == 0);
    // Only the reader's error is checked; what the call returns for such a document is left open.
    ReadBack(nested(kMaxQueryDepth + 5), session, &error);
    EXPECT_NE(error.find("nested deeper than 256"), std::string::npos) << error;
}

TEST(KQueryValue, CopiesAreDeepAndSelfAssignmentKeeps) {
    KQuery a(std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{2}));
    KQuery b = a;
    ASSERT_NE(a.Get(), b.Get());
    b.Reset(std::make_unique<KTrivialQuery>());
    // The index set holds entry 2, which prints as 3 because the text counts from 1. Resetting b
    // must leave a as it was.
    EXPECT_EQ(Plain(a), "SetQuery(3)");
    const KQuery* self = &a;
    // Self-assignment must keep the query: an assignment that dropped its old node before cloning
    // the source would leave a empty.
    a = *self;
    EXPECT_EQ(Plain(a), "SetQuery(3)");
    EXPECT_TRUE(a.Matches(2));
    KQuery empty;
    // An empty value is valid to ask and to print: it matches no entry and gives no text.
    EXPECT_FALSE(empty.Matches(0));
    EXPECT_EQ(Plain(empty), "");
    b = empty;
    EXPECT_TRUE(b.IsEmpty());
}

TEST(QueryType, SlotsOfTheType) {
    const script::KType* t = QueryType();
    EXPECT_STREQ(t->TypeName(), "QUERY");
    // The length is 1 even without a value to look at, so it cannot depend on the query held.
    EXPECT_EQ(t->Length(nullptr), 1);
    EXPECT_TRUE(t->HasLength());
    EXPECT_EQ(t->IndexType(), script::GetType<int>());
    EXPECT_EQ(t->ElementType(), script::GetType<bool>());
    EXPECT_EQ(t->Dimension(), 0u);
    EXPECT_FALSE(t->IsReference());
    EXPECT_TRUE(t->IsConvertibleFrom(t));
    EXPECT_FALSE(t->IsConvertibleFrom(script::GetType<bool>()));
    EXPECT_FALSE(t->IsConvertibleFrom(script::GetType<int>()));
    EXPECT_NE(ErrorOf([&] { t->Add(script::KObject(), nullptr); }).find("Type \"QUERY\" does not support"),
              std::string::npos);
    std::ostringstream type;
    {
        // The inner block ends the writer before the stream's text is read.
        XmlWriter w(type);
        t->WriteTypeXml(w);
    }
    EXPECT_NE(type.str().find("<Type Name=\"QUERY\" Ref=\"0\" Dimension=\"0\"/>"), std::string::npos);
}

TEST(QueryType, CopyAssignAndIndex) {
    TestSession session;
    KQuery& q = session.DeclareQuery("q");
    KQuery& empty = session.DeclareQuery("e");
    // Indexing counts from 1: q[1] is entry 0.
    auto program = session.Compile("q = SetQuery(1); q[1]");
    program.Run(ProgressLink());
    EXPECT_TRUE(*static_cast<bool*>(program.GetResultValue()->value));
    auto second = session.Compile("q[2]");
    second.Run(ProgressLink());
    EXPECT_FALSE(*static_cast<bool*>(second.GetResultValue()->value));
    // Indexing an empty QUERY gives false and raises no error.
    auto none = session.Compile("e[1]");
    none.Run(ProgressLink());
    EXPECT_FALSE(*static_cast<bool*>(none.GetResultValue()->value));
    // Assignment is a deep copy; copying an empty value empties the target.
    KQuery& r = session.DeclareQuery("r");
    session.Compile("r = q").Run(ProgressLink());
    // Different node addresses with the same text show that the assignment cloned the query
    // instead of sharing it.
    EXPECT_NE(r.Get(), q.Get());
    EXPECT_EQ(Plain(r), "SetQuery(1)");
    session.Compile("q = q").Run(ProgressLink());
    EXPECT_EQ(Plain(q), "SetQuery(1)");
    session.Compile("r = e").Run(ProgressLink());
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(QueryType, StoredValueReadsBackThroughTheSessionBeingRead) {
    TestSession session;
    session.DeclareLayer("Data", 3, 2);
    session.DeclareSubset("All", {0, 1, 2}, {0, 1});
    const script::KType* t = QueryType();
    KQuery value(std::make_unique<KValueQuery>(session.FindVariable("All"), session.FindVariable("Data"),
                                               false, -1.5f, 2.25f, 3u));
    // The same steps run for a filled value and for an empty one.
    for (const KQuery& stored : {value, KQuery()}) {
        std::ostringstream os;
        {
            XmlWriter w(os);
            t->WriteValueXml(&stored, w);
        }
        // The target starts with a query in it, so reading the empty value has to clear it. A read
        // that left the target alone would fail the IsEmpty check below.
        KQuery read(std::make_unique<KTrivialQuery>());
        std::istringstream in(os.str());
        XmlReader r(in);
        {
            // ReadValueXml takes no session, so this scope supplies the one in which All and Data
            // are looked up. It must be in place during the read.
            const ScopedSessionLookup scope(session);
            t->ReadValueXml(&read, r, false);
        }
        EXPECT_TRUE(r.Ok()) << r.ErrorText();
        EXPECT_EQ(Plain(read), Plain(stored));
        EXPECT_EQ(read.IsEmpty(), stored.IsEmpty());
    }
}

} // namespace

namespace {

TEST(SubsetQueries, SubsetKeepsAndReadsBackItsQuery) {
    TestSession session;
    Subset& part = session.DeclareSubset("Part", {}, {});
    const KQuerySubsetQuery rowQuery(session.Build("SetQuery(2, 4) or TrivialQuery"));
    // Only the rows get a query. The null for the columns must still be null after reading back.
    part.SetQueries(&rowQuery, nullptr);
    std::ostringstream os;
    {
        XmlWriter w(os);
        part.WriteXml(w);
    }
    Subset read;
    std::istringstream in(os.str());
    XmlReader r(in);
    read.ReadXml(r, session);
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    // RowQuery gives a more general type; the cast yields null if no query was read or if it is of
    // another class.
    auto* back = dynamic_cast<KQuerySubsetQuery*>(read.RowQuery());
    ASSERT_TRUE(back);
    EXPECT_EQ(Plain(back->Query()), "(SetQuery(2,4) OR TrivialQuery)");
    // SetQuery(2,4) selects entries 1 and 3, so entry 7 matches only through the TrivialQuery
    // operand.
    EXPECT_TRUE(back->Matches(7));
    EXPECT_EQ(read.ColumnQuery(), nullptr);
    // Copies of the subset's query are deep.
    auto copy = back->Clone();
    EXPECT_NE(&static_cast<KQuerySubsetQuery&>(*copy).Query(), &back->Query());
}

} // namespace
