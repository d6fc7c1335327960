// The query script functions: what they build, their registration, the rebuilding printed forms and
// operators that follow their operands on every evaluation.
#include <gtest/gtest.h>

#include "query/index_set_query.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/pattern_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/tests/query_test_support.h"

using namespace testing_support;

namespace {

class FunctionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows hold 0 1, 2 3, 4 5 and 6 7, and the second member of each element is 0. The
        // expected selections below follow from these values.
        session.DeclareLayer("Data", 4, 2, [](auto r, auto c) { return KElement(float(r * 2 + c), 0.0f); });
        session.DeclareSubset("All", {0, 1, 2, 3}, {0, 1});
        // Two text fields over three entries, one fewer than the layer has rows, which limits how
        // many entries a string query can be asked about.
        session.DeclareTable("Genes", 3, {{"a", "b", "c"}, {"x", "a", "y"}});
    }
    // The text must give a bool, since the result is cast without a check. It is returned by value
    // because the result belongs to the local program.
    bool Run(const std::string& text) {
        auto p = session.Compile(text);
        p.Run(ProgressLink());
        return *static_cast<bool*>(p.GetResultValue()->value);
    }
    TestSession session;
};

TEST_F(FunctionFixture, RegisteredOnceEachWithSignatureAndCategories) {
    const auto functions = session.builtins.Functions();
    std::vector<std::string> signatures;
    // EvaluateQuery is named separately because it returns a bool and would slip through a test on
    // the return type.
    for (const auto& f : functions)
        if (f->ReturnType() == QueryType() || f->GetName() == "EvaluateQuery")
            signatures.push_back(f->GetSignature());
    // Overloads count one by one, such as the two forms of SetQuery, so a function registered
    // twice changes the total.
    EXPECT_EQ(signatures.size(), 18u);
    for (const char* s :
         {"query RowValueQuery(subset 's',layer 'l',float 'min',float 'max',integer 'mis')",
          "query SetQuery(integer rownr, ...)", "query SetQuery(integer rows[])", "query and query",
          "not(query)", "bool EvaluateQuery(query 'q',entry 'n')",
          "query StringRegularQuery(textfields 't',integer 'table',string 'expr',bool 'case')"})
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), s), signatures.end()) << s;
    const script::KFunction& row = script::QueryFunctionPrototype("RowLfcQuery");
    const auto categories = row.GetCategories();
    // The order matters: the general query category comes first, then the one for rows or columns.
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].id, script::kCategoryQuery);
    EXPECT_EQ(categories[1].id, script::kCategoryRow);
    EXPECT_EQ(script::QueryFunctionPrototype("ColPatternQuery").GetCategories()[1].id,
              script::kCategoryColumn);
}

TEST_F(FunctionFixture, BuildersSetTheQueryFields) {
    KQuery v = session.Build("RowValueQuery(All, Data, 0.5, 2, -1)");
    auto& range = static_cast<KRangeQuery&>(*v.Get());
    EXPECT_EQ(range.KindName(), "Value");
    // The field is unsigned, so the -1 of the script wraps to the largest 32-bit value and works
    // as no limit. Rows 2 and 3 have both values outside 0.5 to 2 and still pass.
    EXPECT_EQ(range.mismatches, 4294967295u);
    EXPECT_EQ(range.subset, session.FindVariable("All"));
    EXPECT_EQ(range.layer, session.FindVariable("Data"));
    // Every row of the layer passes with every mismatch allowed.
    EXPECT_EQ(Answers(range, 4), (std::vector<int>{1, 1, 1, 1}));
    // Value and error queries share one class; the kind name and isRow tell them apart.
    KQuery e = session.Build("ColumnErrorQuery(All, Data, -1, 1, 0)");
    EXPECT_EQ(e.Get()->KindName(), "Error");
    EXPECT_FALSE(static_cast<KRangeQuery&>(*e.Get()).isRow);
    // Percent for rows, fraction for columns: both keep the top tenth.
    for (const char* text : {"RowLfcQuery(All, Data, 10)", "ColLfcQuery(All, Data, 0.1)"}) {
        SCOPED_TRACE(text);
        KQuery q = session.Build(text);
        auto& lfc = static_cast<LimitFoldChangeQuery&>(*q.Get());
        // The row form divides its argument by 100, so 10 gives 0.1, while the column form takes
        // 0.1 as it is.
        EXPECT_EQ(lfc.limit, 0.1f);
        EXPECT_TRUE(lfc.fitted);
    }
    KQuery s = session.Build("StringQuery(Genes, 0, \"a\", 1)");
    auto& text = static_cast<KStringQuery&>(*s.Get());
    // Table numbers count from one in scripts and from zero in the query, so 0 becomes -1, which
    // searches all the fields. Entry 0 has its "a" in the first field and entry 1 in the second;
    // entry 2 has none.
    EXPECT_EQ(text.fieldNumber, -1);
    EXPECT_EQ(text.table, session.FindVariable("Genes"));
    EXPECT_EQ(Answers(text, 3), (std::vector<int>{1, 1, 0}));
    // Table 2 is the field x, a, y. The anchored expression matches the last two entries.
    KQuery second = session.Build("StringRegularQuery(Genes, 2, \"^[ay]$\", 0)");
    EXPECT_EQ(Answers(*second.Get(), 3), (std::vector<int>{0, 1, 1}));
    // The bad expression is reported while the query is built, before any entry is evaluated.
    EXPECT_NE(ErrorOf([&] {
                  session.Build("StringRegularQuery(Genes, 1, \"(\", 0)");
              }).find("The regular expression \"(\" is not valid"),
              std::string::npos);
}

TEST_F(FunctionFixture, SetQueriesCountFromOneAndEvaluateQueryFromZero) {
    KQuery q = session.Build("SetQuery(3, 1, 3)");
    // The numbers are stored sorted and one lower. The repeated 3 is kept as two entries of 2.
    EXPECT_EQ(static_cast<KIndexSetQuery&>(*q.Get()).Indices(), (std::vector<std::int32_t>{0, 2, 2}));
    // The entry argument counts from zero, so entry 2 is the one that SetQuery calls 3, and entry
    // 3 lies outside the set.
    EXPECT_TRUE(Run("EvaluateQuery(SetQuery(3, 1, 3), 2)"));
    EXPECT_FALSE(Run("EvaluateQuery(SetQuery(3, 1, 3), 3)"));
    session.DeclareQuery("nothing");
    // A declared variable that holds no query yet selects nothing here, whereas an operator fails
    // on such an operand.
    EXPECT_FALSE(Run("EvaluateQuery(nothing, 0)"));
    auto* rows = session.variables.DeclareVariable(
        script::TypeRegistry::Root().EntryOf(script::GetType<int>())->TypeOfDimension(1), "picks");
    (void)rows;
    // Given out of order on purpose: 4 and 2 must come back as 1 and 3.
    session.Compile("picks[1] = 4; picks[2] = 2").Run(ProgressLink());
    KQuery fromArray = session.Build("SetQuery(picks)");
    EXPECT_EQ(static_cast<KIndexSetQuery&>(*fromArray.Get()).Indices(), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(FunctionFixture, OperatorsCombineCopiesAndFollowTheirOperands) {
    KQuery& a = session.DeclareQuery("a");
    KQuery& b = session.DeclareQuery("b");
    session.Compile("a = SetQuery(1, 2); b = SetQuery(2, 3)").Run(ProgressLink());
    struct Case {
        const char* text;
        std::vector<int> selected;
        const char* printed;
    };
    // With a holding entries 0 and 1 and b holding 1 and 2, the four operators give different
    // selections. Entry 3 is in neither set, so only not(a) selects it.
    for (const Case& c : {Case{"a and b", {1}, "(SetQuery(1,2) AND SetQuery(2,3))"},
                          Case{"a or b", {0, 1, 2}, "(SetQuery(1,2) OR SetQuery(2,3))"},
                          Case{"a xor b", {0, 2}, "(SetQuery(1,2) XOR SetQuery(2,3))"},
                          Case{"not(a)", {2, 3}, "not(SetQuery(1,2))"}}) {
        SCOPED_TRACE(c.text);
        KQuery q = session.Build(c.text);
        EXPECT_EQ(Selected(*q.Get(), 4), c.selected);
        EXPECT_EQ(Plain(q), c.printed);
    }
    // The same program run again after an operand changed gives the new combination.
    auto program = session.Compile("a and b");
    program.Run(ProgressLink());
    session.Compile("b = SetQuery(1)").Run(ProgressLink());
    program.Run(ProgressLink());
    EXPECT_EQ(Plain(*static_cast<KQuery*>(program.GetResultValue()->value)),
              "(SetQuery(1,2) AND SetQuery(1))");
    // A result cell kept from an earlier call is replaced, not extended.
    script::KQueryAnd andFunction;
    // Compute is called directly so that the same result cell serves several calls, which a
    // freshly compiled program would not show.
    script::OwnedObject result(QueryType());
    script::ArgumentList arguments;
    arguments.emplace_back(QueryType());
    arguments.emplace_back(QueryType());
    *static_cast<KQuery*>(arguments[0].value) = a;
    *static_cast<KQuery*>(arguments[1].value) = b;
    andFunction.Compute(result, arguments);
    *static_cast<KQuery*>(arguments[1].value) = session.Build("SetQuery(4)");
    // Operands appended to the old combination would print SetQuery(1,2) twice. The exact text
    // below shows that the cell was rebuilt.
    andFunction.Compute(result, arguments);
    EXPECT_EQ(Plain(*static_cast<KQuery*>(result.value)), "(SetQuery(1,2) AND SetQuery(4))");
    // A missing operand fails and leaves the result as it was.
    static_cast<KQuery*>(arguments[1].value)->Reset();
    // The operand is empty after Reset. The error has to come before the result is changed, so the
    // combination from the previous call is still there.
    EXPECT_EQ(ErrorOf([&] { andFunction.Compute(result, arguments); }), "Accessing undefined reference!\n");
    EXPECT_EQ(Plain(*static_cast<KQuery*>(result.value)), "(SetQuery(1,2) AND SetQuery(4))");
}

// The printed plain form of every kind, compiled again, prints the same and selects the same.
TEST_F(FunctionFixture, PrintedFormRebuildsTheSameQuery) {
    struct Case {
        const char* text;
        // How many entries to ask about: 4 for rows, 2 for columns, and 3 wherever the Genes table
        // takes part, even when combined with a row query.
        int entries;
    };
    // One string holds a quote, tildes and backslashes, so printing must write them in a form the
    // compiler reads back. The last case checks that brackets keep the grouping of nested
    // operators.
    const Case cases[] = {
        {"TrivialQuery", 4},
        {"SetQuery(4,1,2)", 4},
        {"RowValueQuery(All, Data, 0.5, 5, 1)", 4},
        {"ColumnValueQuery(All, Data, -1, 3, 0)", 2},
        {"RowErrorQuery(All, Data, -0.5, 0.5, 0)", 4},
        {"ColumnErrorQuery(All, Data, -0.5, 0.5, 2)", 2},
        {"RowPatternQuery(All, Data, MakeVector(0,1,0,1), MakeVector(2,3,4,3), 1)", 4},
        {"ColPatternQuery(All, Data, MakeVector(0,2), MakeVector(3,4), 0)", 2},
        {"RowLfcQuery(All, Data, 25)", 4},
        {"ColLfcQuery(All, Data, 0.25)", 2},
        {"StringQuery(Genes, 1, \"quote~\" tilde~~n \\\\ end\", 0)", 3},
        {"StringRegularQuery(Genes, 0, \"^[a-c]\", 1)", 3},
        {"(SetQuery(1) or not(RowValueQuery(All, Data, 0, 3, 0))) and StringQuery(Genes, 2, \"a\", 1)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KQuery first = session.Build(c.text);
        const std::string printed = Plain(first);
        KQuery second = session.Build(printed);
        // The second print is compared with the first, not with the source text, because printing
        // has its own style, such as quotes around the variable names.
        EXPECT_EQ(Plain(second), printed);
        // Both are refreshed before they are asked, so that a query which prepares data from its
        // layer does so on either side.
        first.Get()->Refresh();
        second.Get()->Refresh();
        EXPECT_EQ(Answers(*second.Get(), c.entries), Answers(*first.Get(), c.entries));
    }
}

} // namespace
