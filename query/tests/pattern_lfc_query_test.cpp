// Pattern and fold-change queries: the band test, the intensity bins, the fit and their stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/pattern_query.h"
#include "query/tests/query_test_support.h"

using namespace testing_support;

namespace {

RefTable Vector(std::initializer_list<KElement> elements) {
    RefTable v;
    std::size_t i = 0;
    for (const KElement& e : elements)
        v.Element(i++) = e;
    return v;
}

// Two rows over three columns, and a subset of all of them.
class PatternFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const KElement cells[2][3] = {
            {{1.0f, 0.0f}, {5.0f, -1.0f}, {3.0f, 0.0f}}, // its middle value is missing
            {{1.0f, 0.0f}, {2.0f, 0.0f}, {9.0f, 0.0f}},
        };
        session.DeclareLayer("Data", 2, 3, [&](auto r, auto c) { return cells[r][c]; });
        session.DeclareSubset("All", {0, 1}, {0, 1, 2});
    }
    PatternQuery Rows(const RefTable& upper, const RefTable& lower, int mis) {
        return PatternQuery(session.FindVariable("All"), session.FindVariable("Data"), true, upper, lower,
                            mis);
    }
    TestSession session;
};

TEST_F(PatternFixture, BandTestWithSkipsOnlyForRows) {
    // Centre 1, 2, 3 with +-0.5: row 1's 9 lies above the band.
    const RefTable upper = Vector({{1, 0.5f}, {2, 0.5f}, {3, 0.5f}});
    const RefTable lower = Vector({{0, 0.5f}, {0, 0.5f}, {0, 0.5f}});
    struct Case {
        int mis;
        std::vector<int> expected;
    };
    for (const Case& c : {Case{0, {1, 0}}, Case{1, {1, 1}}, Case{-1, {0, 0}}}) {
        SCOPED_TRACE(c.mis);
        PatternQuery q = Rows(upper, lower, c.mis);
        EXPECT_EQ(Answers(q, 2), c.expected);
    }
    // A position the pattern does not cover (negative tolerance) is left out for rows.
    PatternQuery uncovered = Rows(Vector({{1, 0.5f}, {2, 0.5f}, {3, -1}}), lower, 0);
    EXPECT_EQ(Answers(uncovered, 2), (std::vector<int>{1, 1}));
    // Columns count every measurement, missing or not: column 1 holds 5 (missing) and 2.
    PatternQuery columns(session.FindVariable("All"), session.FindVariable("Data"), false,
                         Vector({{2, 0.5f}}), Vector({{0, 0.5f}}), 0);
    EXPECT_EQ(Answers(columns, 3), (std::vector<int>{0, 0, 0}));
    PatternQuery columnsLoose(session.FindVariable("All"), session.FindVariable("Data"), false,
                              Vector({{2, 3.5f}}), Vector({{0, 0.5f}}), 0);
    EXPECT_EQ(Answers(columnsLoose, 3), (std::vector<int>{0, 1, 0}));
}

TEST_F(PatternFixture, OneElementPatternCoversEveryPosition) {
    // 1 .. 9 lies within 5 +- 4.5.
    PatternQuery q = Rows(Vector({{5, 4.5f}}), Vector({{0, 4.5f}}), 0);
    EXPECT_EQ(Answers(q, 2), (std::vector<int>{1, 1}));
    // A tolerance below stops the 1s.
    PatternQuery tight = Rows(Vector({{5, 4.5f}}), Vector({{0, 3.5f}}), 0);
    EXPECT_EQ(Answers(tight, 2), (std::vector<int>{0, 0}));
}

TEST_F(PatternFixture, DefaultRejectsAndRangesAreChecked) {
    PatternQuery fresh;
    fresh.subset = session.FindVariable("All");
    fresh.layer = session.FindVariable("Data");
    EXPECT_EQ(Answers(fresh, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(ErrorOf([&] { fresh.Evaluate(2); }), "Pattern query out of range.\n");
    PatternQuery columns(session.FindVariable("All"), session.FindVariable("Data"), false, RefTable(),
                         RefTable(), 0);
    EXPECT_EQ(ErrorOf([&] { columns.Evaluate(3); }), "Value query out of range.\n");
    PatternQuery unset;
    EXPECT_EQ(ErrorOf([&] { unset.Evaluate(0); }), "Accessing undefined reference!\n");
}

TEST_F(PatternFixture, ProgramsGiveThePatternAfterRefresh) {
    auto& up = *static_cast<RefTable*>(
        session.variables.DeclareVariable(script::GetType<RefTable>(), "up")->Value());
    auto& lo = *static_cast<RefTable*>(
        session.variables.DeclareVariable(script::GetType<RefTable>(), "lo")->Value());
    up = Vector({{5, 4.5f}});
    lo = Vector({{0, 4.5f}});
    PatternQuery q(session.FindVariable("All"), session.FindVariable("Data"), true, session.Compile("up"),
                   session.Compile("lo"), 0);
    ASSERT_TRUE(q.UsesPrograms());
    q.Refresh();
    EXPECT_EQ(Answers(q, 2), (std::vector<int>{1, 1}));
    EXPECT_EQ(Plain(q), "RowPatternQuery('All','Data','lo','up',0)");
    script::VariableList deps;
    q.CollectDependencies(deps);
    ASSERT_EQ(deps.size(), 4u);
    EXPECT_EQ(deps[2].variable, session.FindVariable("up"));
    EXPECT_EQ(deps[3].variable, session.FindVariable("lo"));
    // Stored with both programs, compiled again in the session that reads them.
    const std::string doc = Document(&q);
    EXPECT_NE(doc.find("Dirty=\"1\""), std::string::npos);
    std::string error;
    auto back = ReadBack(doc, session, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(Plain(*back), Plain(q));
    back->Refresh();
    EXPECT_EQ(Answers(*back, 2), (std::vector<int>{1, 1}));
    // A program of another type is a clear error.
    PatternQuery wrong(session.FindVariable("All"), session.FindVariable("Data"), true, session.Compile("1"),
                       session.Compile("2"), 0);
    wrong.Refresh();
    EXPECT_NE(ErrorOf([&] { wrong.Evaluate(0); }).find("does not give a VECTOR but a integer"),
              std::string::npos);
}

TEST_F(PatternFixture, PrintedAndStoredForms) {
    PatternQuery q = Rows(Vector({{1, 0.5f}, {2, 0.25f}}), Vector({{0, 0.5f}, {0, 1}}), 2);
    EXPECT_EQ(Plain(q), "RowPatternQuery('All','Data',MakeVector(0,0.5,0,1),MakeVector(1,0.5,2,0.25),2)");
    EXPECT_EQ(Report(q), "Selects the Genes in the subset All of layer Data whose  values are in the pattern "
                         "[<manually edited vector>,<manually edited vector>], with 2 mismatches allowed.");
    std::string error;
    auto back = ReadBack(Document(&q), session, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Plain(*back), Plain(q));
    EXPECT_EQ(Answers(*back, 2), Answers(q, 2));
}

// Rows whose smallest value is `low` and whose fold change is `ratio`, over two columns.
struct FoldRows {
    std::vector<float> low;
    std::vector<float> ratio;
};

void DeclareFolds(TestSession& session, const FoldRows& rows) {
    const auto n = static_cast<std::uint32_t>(rows.low.size());
    session.DeclareLayer("Data", n, 2, [&](auto r, auto c) {
        return KElement(c == 0 ? rows.low[r] : rows.low[r] * rows.ratio[r], 0.0f);
    });
    std::vector<std::uint32_t> all(n);
    for (std::uint32_t i = 0; i < n; ++i)
        all[i] = i;
    session.DeclareSubset("All", all, {0, 1});
}

class LfcFixture : public ::testing::Test {
protected:
    void Declare(const FoldRows& rows) { DeclareFolds(session, rows); }
    LimitFoldChangeQuery Query(float limit, bool fitted) {
        return LimitFoldChangeQuery(session.FindVariable("All"), session.FindVariable("Data"), true, limit,
                                    fitted);
    }
    TestSession session;
};

// Entries in order of intensity with a ratio cycling with the bin size, so that the selection shows which
// bins were formed.
FoldRows Cycling(int n, int period) {
    FoldRows rows;
    for (int e = 0; e < n; ++e) {
        rows.low.push_back(static_cast<float>(e + 1));
        rows.ratio.push_back(static_cast<float>(e % period + 2));
    }
    return rows;
}

TEST(LfcBins, BinSizesFollowTheEntryCount) {
    struct Case {
        int n, period;
        float limit;
        std::vector<int> expected;
    };
    std::vector<Case> cases;
    // 7 entries: one bin of 7; the quantile at 3 leaves the three highest (two bins of 5 and 2 would leave 3,
    // 4).
    cases.push_back({7, 7, 0.5f, {4, 5, 6}});
    // 120 entries: ten bins of 12, the top one of each.
    {
        std::vector<int> top;
        for (int e = 11; e < 120; e += 12)
            top.push_back(e);
        cases.push_back({120, 12, 0.1f, top});
    }
    // 1000 entries: twenty bins of 50; (1 - 0.1f) * 50 falls just short of 45, so q = start + 44 leaves
    // five per bin.
    {
        std::vector<int> top;
        for (int e = 0; e < 1000; ++e)
            if (e % 50 >= 45) top.push_back(e);
        cases.push_back({1000, 50, 0.1f, top});
    }
    // The float 0.1 lies just above a tenth: in bins of 10 the quantile is the 9th, so only the largest.
    {
        std::vector<int> top;
        for (int e = 9; e < 100; e += 10)
            top.push_back(e);
        cases.push_back({100, 10, 0.1f, top});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        TestSession session;
        DeclareFolds(session, Cycling(c.n, c.period));
        LimitFoldChangeQuery q(session.FindVariable("All"), session.FindVariable("Data"), true, c.limit,
                               false);
        EXPECT_EQ(Selected(q, c.n), c.expected);
    }
}

TEST_F(LfcFixture, FittedCurveThroughTwoBins) {
    // Bins 1..5 and 6..10 give the points (1/3, 5) and (1/8, 3.5): y = 2.6 + 7.2 x, so entry e is kept when
    // its ratio exceeds 2.6 + 7.2 / low.
    FoldRows rows;
    rows.low = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rows.ratio = {2, 3, 4, 5, 6, 2, 2.5f, 3, 3.5f, 4};
    Declare(rows);
    // (1 - 0.3f) * 5 = 3.5: the quantile is the fourth ratio of each bin.
    LimitFoldChangeQuery q = Query(0.3f, true);
    EXPECT_EQ(Selected(q, 10), (std::vector<int>{3, 4, 8, 9}));
    LimitFoldChangeQuery perBin = Query(0.3f, false);
    EXPECT_EQ(Selected(perBin, 10), (std::vector<int>{4, 9}));
}

TEST_F(LfcFixture, IntensityNearZeroIsAnError) {
    FoldRows rows;
    for (int e = 0; e < 10; ++e) {
        rows.low.push_back(e < 5 ? 1e-5f : 100.0f);
        rows.ratio.push_back(2.0f);
    }
    Declare(rows);
    LimitFoldChangeQuery q = Query(0.1f, false);
    EXPECT_EQ(ErrorOf([&] { q.Refresh(); }), std::string(kLfcUndefinedText) + "\n");
}

TEST_F(LfcFixture, FlagsAreComputedOnceAndRangeChecked) {
    Declare(Cycling(7, 7));
    LimitFoldChangeQuery q = Query(0.5f, false);
    EXPECT_TRUE(q.Evaluate(6));
    EXPECT_EQ(q.Flags().size(), 7u);
    EXPECT_EQ(ErrorOf([&] { q.Evaluate(7); }), "Value query out of range.\n");
    // Without entries in the subset nothing is selected and nothing fails.
    session.DeclareSubset("Empty", {}, {0, 1});
    LimitFoldChangeQuery empty(session.FindVariable("Empty"), session.FindVariable("Data"), true, 0.1f, true);
    EXPECT_EQ(Selected(empty, 7), (std::vector<int>{}));
}

TEST_F(LfcFixture, StoredLimitAndFlagsAndPrintedUnits) {
    Declare(Cycling(7, 7));
    LimitFoldChangeQuery q = Query(0.25f, false);
    q.Refresh();
    EXPECT_EQ(Plain(q), "RowLfcQuery('All','Data',25)");
    LimitFoldChangeQuery columns(session.FindVariable("All"), session.FindVariable("Data"), false, 0.25f,
                                 true);
    EXPECT_EQ(Plain(columns), "ColLfcQuery('All','Data',0.25)");
    EXPECT_EQ(Report(q),
              "Selects the Genes in the subset All of layer Data that conform a  Fold Change limit to "
              "the top 25.");
    const std::string doc = Document(&q);
    EXPECT_NE(doc.find("Limit=\"0.25\""), std::string::npos) << doc;
    std::string error;
    auto back = ReadBack(doc, session, &error);
    ASSERT_TRUE(back) << error;
    auto& read = static_cast<LimitFoldChangeQuery&>(*back);
    EXPECT_EQ(read.limit, 0.25f);
    EXPECT_FALSE(read.fitted);
    EXPECT_EQ(read.Flags(), q.Flags());
    // Files written before the limit was stored read as 0.1.
    std::string old = doc;
    old.erase(old.find(" Limit=\"0.25\""), std::string(" Limit=\"0.25\"").size());
    auto legacy = ReadBack(old, session, &error);
    ASSERT_TRUE(legacy) << error;
    EXPECT_EQ(static_cast<LimitFoldChangeQuery&>(*legacy).limit, 0.1f);
    EXPECT_EQ(Selected(*legacy, 7), Selected(q, 7));
}

} // namespace
