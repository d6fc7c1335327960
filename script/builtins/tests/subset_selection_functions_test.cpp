// Tests of the subset and selection functions on a session of 5 rows and 3 columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/query_type.h"
#include "session/selection.h"
#include "session_fixture.h"

using session::KSelection;
using session::KSubsetAccess;

namespace {

using testing_support::SessionFixture;

// Tests subset building and row or column selection by running scripts on a session of 5 rows and
// 3 columns, then checking subsets, selections and their queries in C++. The fixture declares the
// subset variables c, s1 and s2 and an empty query that the scripts pass as none. Every test gets
// a new session, but scripts within a test act on the same one and see each other's subsets and
// selections. Row and column numbers in scripts count from 1, while query entries count from 0.
class SubsetSelectionTest : public ::testing::Test {
protected:
    // The query variable stays unset on purpose: as an argument of MakeSubset it means no
    // restriction, and for ColSetSel it means nothing selected.
    SubsetSelectionTest() : f(5, 3) {
        f.Declare(script::GetType<KSubsetAccess>(), "c");
        f.Declare(script::GetType<KSubsetAccess>(), "s1");
        f.Declare(script::GetType<KSubsetAccess>(), "s2");
        f.Declare(QueryType(), "none");
    }
    KSelection& Rows() { return *f.s.GetSelection(true); }
    KSelection& Columns() { return *f.s.GetSelection(false); }
    // The entries (from 0) of a selection's query; {-1} when it has none.
    static std::vector<std::int32_t> QueryEntries(const KSelection& selection) {
        // The cast is harmless when there is no query, since dynamic_cast of a null pointer gives
        // null. A query of another kind yields {-2}; real entries are never negative, so neither
        // marker can be mistaken for one.
        const auto* set = dynamic_cast<const KIndexSetQuery*>(selection.Query());
        if (!selection.Query()) return {-1};
        return set ? set->Indices() : std::vector<std::int32_t>{-2};
    }
    SessionFixture f;
};

TEST_F(SubsetSelectionTest, CompleteSetAndSubsetsFromQueries) {
    // Two results share one number: 53 is 5 rows and 3 columns. A subset of a subset keeps what
    // both allow: rows 2 and 4, then 4 and 5, leave one row, number 4, printed as 14. Indexes 0
    // and one past the end are both refused.
    struct Case {
        const char* script;
        std::string printed;
    } cases[] = {
        {"MakeCompleteSet(c, S); RowGetCount(c) * 10 + ColGetCount(c)", "53"},
        {"MakeCompleteSet(c, S); GetSubsetRow(c, 1) * 10 + GetSubsetRow(c, 5)", "15"},
        {"MakeSubset(s1, 'Complete set', none, none); RowGetCount(s1) * 10 + ColGetCount(s1)", "53"},
        {"MakeSubset(s1, 'Complete set', SetQuery(2, 4), none); RowGetCount(s1)", "2"},
        {"MakeSubset(s1, 'Complete set', SetQuery(2, 4), none); GetSubsetRow(s1, 1) * 10 + GetSubsetRow(s1, "
         "2)",
         "24"},
        {"MakeSubset(s1, 'Complete set', none, SetQuery(3)); GetSubsetCol(s1, 1)", "3"},
        {"MakeSubset(s1, 'Complete set', SetQuery(2, 4), none); MakeSubset(s2, s1, SetQuery(4, 5), none); "
         "RowGetCount(s2) * 10 + GetSubsetRow(s2, 1)",
         "14"},
        {"MakeSubset(s1, s1, none, none)", "error: s1 was defined to be it's own parent!"},
        {"MakeCompleteSet(c, S); GetSubsetRow(c, 6)",
         "error: Overflow error: you tried to access beyond  the last row number 5.\n"},
        {"MakeCompleteSet(c, S); GetSubsetCol(c, 0)",
         "error: Overflow error: you tried to access beyond  the last column number 3.\n"},
        {"SUBSET *r; GetSubsetRow(r, 1)", "error: Accessing undefined reference!\n"},
        {"SUBSET loose; RowGetCount(loose)", "error: You are using an uninitialized subset!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(f.Run(c.script), c.printed);
    }
}

TEST_F(SubsetSelectionTest, SubsetQueriesAndReparenting) {
    f.Run("MakeSubset(s1, 'Complete set', SetQuery(2, 4), none)");
    f.Run("MakeSubset(s2, s1, none, SetQuery(1))");
    // Making s2 from s1 registers the variable s2 itself as a child of s1.
    EXPECT_EQ(f.SubsetOf("s1").Children(), std::vector<script::VariableRecord*>{f.s.FindVariable("s2")});
    // SetQuery counts from 1 and EvaluateQuery from 0: rows 2 and 4 are entries 1 and 3, so 3 is
    // true and 2 is false.
    EXPECT_EQ(f.Run("EvaluateQuery(RowGetQuery(s1), 3)"), "true");
    EXPECT_EQ(f.Run("EvaluateQuery(RowGetQuery(s1), 2)"), "false");
    EXPECT_EQ(f.Run("EvaluateQuery(ColGetQuery(s2), 0)"), "true");
    EXPECT_EQ(f.Run("EvaluateQuery(RowGetQuery(s2), 0)"), "false");
    // Another parent takes s2 out of the children of s1.
    f.Run("MakeSubset(s2, 'Complete set', none, none)");
    EXPECT_TRUE(f.SubsetOf("s1").Children().empty());
    // All 5 rows are back, because the limit to rows 2 and 4 came from the old parent.
    EXPECT_EQ(f.SubsetOf("s2").Rows().Size(), 5u);
}

TEST_F(SubsetSelectionTest, SettingSelectionEntries) {
    EXPECT_EQ(f.Run("RowSetSel(3, 1)"), "0");
    EXPECT_EQ(f.Run("RowGetSel(3)"), "true");
    // Row 3 in the script is entry 2 in the query.
    EXPECT_EQ(QueryEntries(Rows()), std::vector<std::int32_t>{2});
    f.Run("RowSetSel(3, 1)");
    EXPECT_EQ(f.Run("RowGetSel(3)"), "true");
    // Setting the same state again neither toggles the row nor adds a second entry.
    EXPECT_EQ(QueryEntries(Rows()), std::vector<std::int32_t>{2});
    f.Run("RowSetSel(3, 0)");
    EXPECT_EQ(f.Run("RowGetSel(3)"), "false");
    // Clearing the last selected row leaves no query at all, not an empty one, hence the -1.
    EXPECT_EQ(QueryEntries(Rows()), std::vector<std::int32_t>{-1});
    // A state of 2 differs from both flags: every call toggles.
    f.Run("RowSetSel(1, 2)");
    EXPECT_EQ(f.Run("RowGetSel(1)"), "true");
    f.Run("RowSetSel(1, 2)");
    EXPECT_EQ(f.Run("RowGetSel(1)"), "false");
    // A true bool is 1.
    f.Run("ColSetSel(2, 1 == 1)");
    EXPECT_EQ(f.Run("ColGetSel(2)"), "true");
    EXPECT_EQ(f.Run("RowGetSel(6)"),
              "error: Overflow error: you tried to access beyond  the last row number 5.\n");
    EXPECT_EQ(f.Run("ColSetSel(0, 1)"),
              "error: Overflow error: you tried to access beyond  the last column number 3.\n");
}

// With a single argument RowSetSel and ColSetSel take a query that describes the selection.
// SetQuery(1, 4) selects rows 1 and 4, which are entries 0 and 3 when evaluated.
TEST_F(SubsetSelectionTest, SelectingByQueryAndClearing) {
    f.Run("RowSetSel(SetQuery(1, 4))");
    EXPECT_EQ(f.Run("RowGetSel(1)"), "true");
    EXPECT_EQ(f.Run("RowGetSel(2)"), "false");
    EXPECT_EQ(f.Run("EvaluateQuery(RowGetSelQuery(), 3)"), "true");
    f.Run("ColSetSel(SetQuery(2))");
    EXPECT_EQ(f.Run("EvaluateQuery(ColGetSelQuery(), 1)"), "true");
    EXPECT_EQ(f.Run("EvaluateQuery(ColGetSelQuery(), 3)"), "false");
    // An empty query clears the column selection only.
    f.Run("ColSetSel(none)");
    EXPECT_EQ(f.Run("ColGetSel(2)"), "false");
    EXPECT_EQ(Columns().Query(), nullptr);
    EXPECT_EQ(f.Run("RowGetSel(4)"), "true");
    // The script can still evaluate the selection query after clearing, although the selection
    // holds a null one; the answer is false and not an error.
    EXPECT_EQ(f.Run("EvaluateQuery(ColGetSelQuery(), 1)"), "false");
    // Initialising the row selection leaves nothing selected and no query.
    f.Run("RowSetSel(2, 1)");
    EXPECT_EQ(f.Run("InitializeRowSelection(S)"), "0");
    EXPECT_FALSE(Rows().HasSelected());
    EXPECT_EQ(Rows().Query(), nullptr);
}

TEST_F(SubsetSelectionTest, SelectionVariablesInDependencies) {
    // Entries that have no variable are skipped, so only named dependencies are compared, in order
    // and with repeats.
    auto names = [](const script::VariableList& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            if (e.variable) out.push_back(e.variable->name);
        return out;
    };
    // This none is an empty list of names; the "none" in quotes below is the script's query
    // variable.
    const std::vector<std::string> rows{"Gene_selection"}, columns{"Array_selection"}, none;
    // Changing one selection entry both uses and assigns the selection variable. MakeSubset lists
    // s1 as used as well as assigned, and names the query variable twice, once for each argument.
    struct Case {
        const char* script;
        std::vector<std::string> assigned, used;
    } cases[] = {
        {"RowSetSel(1, 1)", rows, rows},
        {"ColSetSel(none)", columns, {"Array_selection", "none"}},
        {"RowGetSel(1)", none, rows},
        {"ColGetSelQuery()", none, none},
        {"InitializeColSelection(S)", columns, {"Array_selection", "S"}},
        {"MakeSubset(s1, s2, none, none)", {"s1"}, {"s1", "s2", "none", "none"}},
        {"MakeCompleteSet(c, S)", {"c"}, {"S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new program for each case keeps the lists apart, and the test never runs it.
        script::KProgram p = f.s.NewProgram();
        p.SetSource(c.script);
        script::VariableList assigned, used;
        p.GetAssignedVariables(assigned);
        p.GetUsedVariables(used);
        EXPECT_EQ(names(assigned), c.assigned);
        EXPECT_EQ(names(used), c.used);
    }
}

} // namespace
