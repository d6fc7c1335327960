// The leaf kinds ALL, Selection, Value, Error, String and Custom: evaluation, errors and both text forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "query/advanced_query.h"
#include "query/index_set_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/tests/query_test_support.h"
#include "query/trivial_query.h"

using session::KSubsetAccess;

using namespace testing_support;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Three rows over three columns; the subset reads columns 2 and 0, in that order.
class RangeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const KElement cells[3][3] = {
            {{1.0f, 0.5f}, {9.0f, 0.0f}, {10.0f, 0.2f}},  // 10 sits on the upper bound
            {{5.0f, 0.1f}, {-3.0f, 0.0f}, {kNaN, 0.0f}},  // a NaN value
            {{2.0f, -1.0f}, {0.0f, 0.0f}, {4.0f, -1.0f}}, // both read positions missing
        };
        session.DeclareLayer("Data", 3, 3, [&](auto r, auto c) { return cells[r][c]; });
        session.DeclareSubset("All", {0, 1, 2}, {2, 0});
        session.DeclareSubset("Empty", {}, {});
    }
    KValueQuery Value(float min, float max, std::uint32_t mis, const char* subset = "All") {
        return KValueQuery(session.FindVariable(subset), session.FindVariable("Data"), true, min, max, mis);
    }
    TestSession session;
};

TEST_F(RangeFixture, BoundsAreStrictAndNaNIsAMismatch) {
    struct Case {
        float min, max;
        std::uint32_t mis;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 10, 0, {0, 0, 1}}, // row 0: 10 is no longer inside; row 1: NaN; row 2: stored values 4 and 2
        {0, 10, 1, {1, 1, 1}},          {0, 10.5f, 0, {1, 0, 1}},
        {1, 10.5f, 0, {0, 0, 1}}, // 1 equals the lower bound
        {3, 10.5f, 0, {0, 0, 0}},       {3, 10.5f, 1, {1, 1, 1}},
        {0, 1, 4294967295u, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " mis " << c.mis);
        KValueQuery q = Value(c.min, c.max, c.mis);
        EXPECT_EQ(Answers(q, 3), c.expected);
    }
}

TEST_F(RangeFixture, ErrorQueryTestsErrorsIncludingMissingOnes) {
    KErrorQuery q(session.FindVariable("All"), session.FindVariable("Data"), true, -2.0f, 0.0f, 0u);
    // Only row 2 has errors strictly between -2 and 0 (its missing pairs carry -1).
    EXPECT_EQ(Answers(q, 3), (std::vector<int>{0, 0, 1}));
    KErrorQuery columns(session.FindVariable("All"), session.FindVariable("Data"), false, -0.5f, 0.05f, 0u);
    // Column 1 holds errors 0, 0, 0 over the subset's rows.
    EXPECT_EQ(Answers(columns, 3), (std::vector<int>{0, 1, 0}));
}

TEST_F(RangeFixture, EmptySubsetAcceptsEveryRowOfTheLayerAndNoMore) {
    KValueQuery q = Value(0, 1, 0, "Empty");
    EXPECT_EQ(Answers(q, 3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(ErrorOf([&] { q.Evaluate(3); }), "Value query out of range.\n");
    EXPECT_EQ(ErrorOf([&] { q.Evaluate(-1); }), "Value query out of range.\n");
}

TEST_F(RangeFixture, MissingVariablesAreUndefinedReferences) {
    KValueQuery noLayer(session.FindVariable("All"), nullptr, true, 0, 1, 0);
    EXPECT_EQ(ErrorOf([&] { noLayer.Evaluate(0); }), "Accessing undefined reference!\n");
    session.variables.DeclareVariable(script::GetType<KSubsetAccess>(), "Fresh");
    KValueQuery fresh(session.FindVariable("Fresh"), session.FindVariable("Data"), true, 0, 1, 0);
    EXPECT_EQ(ErrorOf([&] { fresh.Evaluate(0); }), "You are using an uninitialized subset!\n");
    // A stored name of a variable of another type leaves the reference unset.
    std::string error;
    auto read =
        ReadBack("<Query Name=\"Value\"><RangeQuery Min=\"0\" Max=\"1\" MisMatch=\"0\" Subset=\"Data\" "
                 "Layer=\"All\" Row=\"1\"/></Query>",
                 session, &error);
    ASSERT_TRUE(read) << error;
    auto& range = static_cast<KRangeQuery&>(*read);
    EXPECT_EQ(range.subset, nullptr);
    EXPECT_EQ(range.layer, nullptr);
}

TEST_F(RangeFixture, PrintedFormsAndStoredElement) {
    KValueQuery q = Value(0.5f, 2.0f, 1);
    EXPECT_EQ(Plain(q), "RowValueQuery('All','Data',0.5,2,1)");
    EXPECT_EQ(Report(q), "Selects the Genes in the subset All of layer Data whose  values are in the range "
                         "[0.5,2], with 1 mismatches allowed.");
    KErrorQuery e(session.FindVariable("All"), session.FindVariable("Data"), false, -1.0f, 3.0f, 0u);
    EXPECT_EQ(Plain(e), "ColumnErrorQuery('All','Data',-1,3,0)");
    EXPECT_EQ(Report(e), "Selects the Arrays in the subset All of layer Data whose  errors are in the range "
                         "[-1,3], with 0 mismatches allowed.");
    EXPECT_EQ(Stored(&q),
              "<Query Name=\"Value\">\n<RangeQuery Min=\"0.5\" Max=\"2\" MisMatch=\"1\" Subset=\"All\" "
              "Layer=\"Data\" Row=\"1\"/>\n</Query>");
    script::VariableList deps;
    q.CollectDependencies(deps);
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].variable, session.FindVariable("All"));
    EXPECT_EQ(deps[1].variable, session.FindVariable("Data"));
}

class StringFixture : public ::testing::Test {
protected:
    void SetUp() override {
        genes = &session.DeclareTable("Genes", 4, {{"abc", "ABC", "xabc", "xabcx"}, {"", "", "", "abc"}});
        session.DeclareTable("Bare", 2, {});
    }
    KStringQuery Make(std::string pattern, int field, bool caseSensitive, bool regex,
                      const char* table = "Genes") {
        return KStringQuery(session.FindVariable(table), std::move(pattern), field, caseSensitive, regex);
    }
    TestSession session;
    const session::KTableInfo* genes = nullptr;
};

TEST_F(StringFixture, WholeTextMatchFoldsAsciiAndRegexSearches) {
    struct Case {
        const char* pattern;
        int field;
        bool caseSensitive, regex;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"abc", 0, false, false, {1, 1, 0, 0}},
        {"abc", 0, true, false, {1, 0, 0, 0}},
        {"abc", 0, false, true, {1, 1, 1, 1}},
        {"abc", 0, true, true, {1, 0, 1, 1}},
        {"^x.*x$", 0, false, true, {0, 0, 0, 1}},
        {"abc", -1, true, false, {1, 0, 0, 1}}, // every field: entry 3 matches in its second field
        {"abc", 5, true, false, {0, 0, 0, 0}},  // a field the table does not have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " field " << c.field << " case " << c.caseSensitive
                                        << " regex " << c.regex);
        KStringQuery q = Make(c.pattern, c.field, c.caseSensitive, c.regex);
        EXPECT_EQ(Answers(q, 4), c.expected);
    }
    // Only ASCII letters fold.
    session.DeclareTable("Accents", 1, {{"\xC3\xA9t\xC3\xA9"}});
    KStringQuery accents = Make("\xC3\x89T\xC3\x89", 0, false, false, "Accents");
    EXPECT_FALSE(accents.Evaluate(0));
}

// What the Field page tells a person whose text selects nothing: the entries that hold it only as a part.
TEST_F(StringFixture, WholeAndPartOnlyMatchesAreCountedOverTheFieldsSearched) {
    struct Case {
        const char* pattern;
        int field;
        bool caseSensitive;
        std::int64_t whole, partOnly;
    };
    const Case cases[] = {
        {"abc", 0, false, 2, 2},  // ABC folds; xabc and xabcx only hold it
        {"abc", 0, true, 1, 2},   // ABC neither equals nor holds it
        {"ab", 0, false, 0, 4},   // a part of every id
        {"ab", 1, true, 0, 1},    // the second field: only entry 4 holds it
        {"abc", -1, true, 2, 1},  // entry 4 is whole in its second field, so it counts once, as whole
        {"zz", -1, false, 0, 0},
        {"abc", 5, true, 0, 0},   // a field the table does not have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " field " << c.field << " case " << c.caseSensitive);
        const StringMatchCounts counts = CountStringMatches(*genes, c.field, c.pattern, c.caseSensitive);
        EXPECT_EQ(counts.whole, c.whole);
        EXPECT_EQ(counts.partOnly, c.partOnly);
        // The whole count is what the query selects.
        KStringQuery q = Make(c.pattern, c.field, c.caseSensitive, false);
        const std::vector<int> answers = Answers(q, 4);
        EXPECT_EQ(std::count(answers.begin(), answers.end(), 1), c.whole);
    }
}

TEST_F(StringFixture, RangeAndEmptyTables) {
    KStringQuery all = Make("abc", -1, false, false, "Bare");
    EXPECT_EQ(Answers(all, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(ErrorOf([&] { all.Evaluate(2); }), "Index out range in String Query\n");
    KStringQuery unset(nullptr, "abc", -1, false, false);
    EXPECT_EQ(ErrorOf([&] { unset.Evaluate(0); }), "Accessing undefined reference!\n");
}

TEST_F(StringFixture, BadExpressionIsAnErrorNamingIt) {
    const std::string made = ErrorOf([&] { Make("ab(c", 0, false, true); });
    EXPECT_NE(made.find("The regular expression \"ab(c\" is not valid"), std::string::npos) << made;
    std::string error;
    auto read = ReadBack("<Query Name=\"String\"><StringQuery TableNumber=\"0\" CaseSensitive=\"0\" "
                         "UseRegularExpr=\"1\" TableName=\"Genes\">[z-a]</StringQuery></Query>",
                         session, &error);
    EXPECT_NE(error.find("The regular expression \"[z-a]\" is not valid"), std::string::npos) << error;
}

TEST_F(StringFixture, PrintedPatternIsEscapedAndStoredAsText) {
    KStringQuery q = Make("say \"hi\" ~now", 0, true, false);
    // "~n" would read back as a line end, so the tilde is doubled.
    EXPECT_EQ(Plain(q), "StringQuery('Genes',1,\"say ~\"hi~\" ~~now\",1)");
    KStringQuery r = Make("a.b", -1, false, true);
    EXPECT_EQ(Plain(r), "StringRegularQuery('Genes',0,\"a.b\",0)");
    EXPECT_EQ(Report(r),
              "Selects the items in the texttable Genes whose entries in field 0 match the regular "
              "expression \"a.b\"; case-sensitive: 0.");
    // The plain form compares the whole text, and its report says so.
    EXPECT_EQ(Report(Make("ab", 0, true, false)),
              "Selects the items in the texttable Genes whose entries in field 1 match the whole text "
              "\"ab\"; case-sensitive: 1.");
    EXPECT_EQ(Stored(&r), "<Query Name=\"String\">\n<StringQuery TableNumber=\"-1\" CaseSensitive=\"0\" "
                          "UseRegularExpr=\"1\" TableName=\"Genes\">\na.b</StringQuery>\n</Query>");
    std::string error;
    auto back = ReadBack(Document(&r), session, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(Answers(*back, 4), Answers(r, 4));
}

TEST(SelectionQuery, SortedWithDuplicatesAndBothForms) {
    TestSession session;
    KQuery q = session.Build("SetQuery(5, 2, 5)");
    auto& set = static_cast<KIndexSetQuery&>(*q.Get());
    EXPECT_EQ(set.Indices(), (std::vector<std::int32_t>{1, 4, 4}));
    EXPECT_EQ(Plain(q), "SetQuery(2,5,5)");
    EXPECT_EQ(Report(set), "Manual selection of 3 entries(1,4)");
    EXPECT_EQ(Report(KIndexSetQuery()), "Manual selection of 0 entries");
    EXPECT_EQ(Selected(set, 6), (std::vector<int>{1, 4}));
    // A stored block that is not sorted is sorted on reading.
    const std::string doc = Document(&set);
    std::string error;
    auto back = ReadBack(doc, session, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(Plain(*back), "SetQuery(2,5,5)");
    EXPECT_EQ(ReadBack("<Query Name=\"Selection\"><IndexQuery Encryption=\"BASE64\">AwAAAAUAAAAB</IndexQuery>"
                       "</Query>",
                       session, &error)
                  ->KindName(),
              "Selection");
    EXPECT_NE(error.find("Unable to read vector."), std::string::npos) << error;
}

TEST(TrivialQuery, EveryEntryAndItsForms) {
    KTrivialQuery all;
    EXPECT_TRUE(all.Evaluate(-5));
    EXPECT_TRUE(all.Evaluate(std::int64_t{1} << 40));
    EXPECT_EQ(Plain(all), "TrivialQuery");
    EXPECT_EQ(Report(all), "Select All");
    EXPECT_EQ(Stored(&all), "<Query Name=\"ALL\"/>");
    EXPECT_FALSE(all.InPalette());
}

TEST(CustomQuery, AnswersFromTheLastRunUntilRefreshed) {
    TestSession session;
    KQuery& picked = session.DeclareQuery("picked");
    session.Compile("picked = SetQuery(1)").Run(ProgressLink());
    KAdvancedQuery q(session.Compile("picked;\n"));
    EXPECT_EQ(ErrorOf([&] { q.Evaluate(0); }), "Accessing undefined reference!\n");
    q.Refresh();
    EXPECT_EQ(Selected(q, 3), (std::vector<int>{0}));
    session.Compile("picked = SetQuery(3)").Run(ProgressLink());
    EXPECT_EQ(Selected(q, 3), (std::vector<int>{0}));
    q.Refresh();
    EXPECT_EQ(Selected(q, 3), (std::vector<int>{2}));
    EXPECT_EQ(Plain(q), "'picked'");
    script::VariableList deps;
    q.CollectDependencies(deps);
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0].variable, session.FindVariable("picked"));
    // A clone shares the program.
    auto copy = q.CloneQuery();
    EXPECT_TRUE(static_cast<KAdvancedQuery&>(*copy).Program() == q.Program());
    (void)picked;
    // A program of another type is a clear error, not a misread value.
    KAdvancedQuery number(session.Compile("1 + 2"));
    EXPECT_NE(ErrorOf([&] { number.Refresh(); }).find("does not give a QUERY but a integer"),
              std::string::npos);
    EXPECT_EQ(ErrorOf([&] { number.Evaluate(0); }), "Accessing undefined reference!\n");
}

TEST(CustomQuery, StoredWithItsResultOrRunOnReading) {
    TestSession session;
    session.DeclareQuery("picked");
    session.Compile("picked = SetQuery(2, 4)").Run(ProgressLink());
    KAdvancedQuery ran(session.Compile("picked"));
    ran.Refresh();
    const std::string doc = Document(&ran);
    EXPECT_NE(doc.find("<Result>"), std::string::npos);
    session.Compile("picked = SetQuery(1)").Run(ProgressLink());
    std::string error;
    auto back = ReadBack(doc, session, &error);
    ASSERT_TRUE(back) << error;
    // The stored result, not the variable's new value.
    EXPECT_EQ(Selected(*back, 5), (std::vector<int>{1, 3}));
    EXPECT_EQ(Plain(*back), "'picked'");
    // Never run: stored without result, and run once on reading.
    KAdvancedQuery fresh(session.Compile("picked"));
    const std::string freshDoc = Document(&fresh);
    EXPECT_EQ(freshDoc.find("<Result>"), std::string::npos);
    auto run = ReadBack(freshDoc, session, &error);
    ASSERT_TRUE(run) << error;
    EXPECT_EQ(Selected(*run, 5), (std::vector<int>{0}));
    // A stored program that no longer compiles is damage the reader reports.
    std::string broken = freshDoc;
    const std::size_t end = broken.find("</Program>");
    const std::size_t start = broken.rfind('>', end) + 1;
    broken.replace(start, end - start, "SetQuery(");
    ReadBack(broken, session, &error);
    EXPECT_NE(error, "");
}

} // namespace
