// Property editing of the leaf kinds through the builder: what the editors are preset with and what the
// queries take over on OK and on cancel.
#include <gtest/gtest.h>

#include "query/advanced_query.h"
#include "query/builder_context.h"
#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/pattern_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/tests/query_test_support.h"
#include "query/trivial_query.h"

using namespace testing_support;

namespace {

// A builder whose editors record their preset and answer with a prepared choice.
class FakeBuilder : public quon::BuilderContext {
public:
    script::VariableRecord* CurrentLayer() const override { return layer; }
    script::VariableRecord* CurrentSubset() const override { return subset; }
    bool RowAxis() const override { return rows; }
    script::VariableRecord* TableVariable(bool r) const override { return r ? rowTable : columnTable; }
    script::VariableRecord* CompleteSet() const override { return complete; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    // Copies the choice before overwriting it, so the test sees what the query preset. On cancel
    // the choice goes back untouched; the other editors follow the same pattern.
    bool EditRange(bool errors, RangeChoice& choice) override {
        usedErrors = errors;
        rangeSeen = choice;
        if (accept) choice = rangeAnswer;
        return accept;
    }
    bool EditString(StringChoice& choice) override {
        stringSeen = choice;
        if (accept) choice = stringAnswer;
        return accept;
    }
    bool EditCustom(script::KProgram& program) override {
        customSeen = program;
        if (accept) program = customAnswer;
        return accept;
    }
    bool EditPattern(PatternChoice& choice) override {
        patternSeen = choice;
        if (accept) choice = patternAnswer;
        return accept;
    }
    bool EditFoldChange(FoldChangeChoice& choice) override {
        foldSeen = choice;
        if (accept) choice = foldAnswer;
        return accept;
    }

    // Null until a test or fixture sets them; the records belong to the session, not to the
    // builder.
    script::VariableRecord *layer = nullptr, *subset = nullptr, *rowTable = nullptr, *columnTable = nullptr,
                           *complete = nullptr;
    bool rows = true;
    // Stands for the person's button: true is OK, false is cancel. It applies to every editor
    // until a test changes it.
    bool accept = true;
    bool usedErrors = false;
    std::vector<std::string> messages;
    RangeChoice rangeSeen, rangeAnswer;
    StringChoice stringSeen, stringAnswer;
    script::KProgram customSeen, customAnswer;
    PatternChoice patternSeen, patternAnswer;
    FoldChangeChoice foldSeen, foldAnswer;
};

// Gives each test a session with two layers, two subsets and two tables, and a builder whose
// current variables point into it. The builder comes after the session, so it is destroyed first.
class EditFixture : public ::testing::Test {
protected:
    void SetUp() override {
        session.DeclareLayer("Data", 2, 2);
        session.DeclareLayer("Other", 2, 2);
        session.DeclareSubset("All", {0, 1}, {0, 1});
        // The current subset differs from the complete set "All", so a test can tell which of the
        // two a query was preset with.
        session.DeclareSubset("Part", {1}, {0});
        session.DeclareTable("Genes", 2, {{"a", "b"}});
        session.DeclareTable("Arrays", 2, {{"c", "d"}});
        builder.layer = V("Data");
        builder.subset = V("Part");
        builder.rowTable = V("Genes");
        builder.columnTable = V("Arrays");
        builder.complete = V("All");
    }
    // Expectations compare the record pointers themselves, so two lookups of one name have to give
    // the same record.
    script::VariableRecord* V(const char* name) { return session.FindVariable(name); }
    TestSession session;
    FakeBuilder builder;
};

// The query starts with no variables. The current layer and subset are assigned even though the
// dialog is cancelled, while the result still says false.
TEST_F(EditFixture, RangeTakesTheCurrentVariablesEvenOnCancel) {
    KErrorQuery q;
    builder.accept = false;
    EXPECT_FALSE(q.EditProperties(builder));
    // The error query shares the range editor with the value query; this flag is what tells the
    // editor which of the two is being edited.
    EXPECT_TRUE(builder.usedErrors);
    EXPECT_EQ(q.layer, V("Data"));
    EXPECT_EQ(q.subset, V("Part"));
    builder.accept = true;
    builder.rows = false;
    // The answer lists the layer before the subset, but the printed call puts the subset first:
    // 'All','Other'.
    builder.rangeAnswer = {-1.0f, 4.0f, 2u, V("Other"), V("All")};
    EXPECT_TRUE(q.EditProperties(builder));
    // The second edit is preset with "Part", taken over during the cancelled one. Turning rows off
    // makes the printed name start with "Column".
    EXPECT_EQ(builder.rangeSeen.subset, V("Part"));
    EXPECT_EQ(Plain(q), "ColumnErrorQuery('All','Other',-1,4,2)");
}

// With rows off, the preset must be the column table "Arrays", whose entries are "c" and "d".
TEST_F(EditFixture, StringUsesTheAxisTableAndRefusesABadExpression) {
    KStringQuery q;
    builder.rows = false;
    builder.stringAnswer = {V("Arrays"), 0, "^d$", false, true};
    EXPECT_TRUE(q.EditProperties(builder));
    EXPECT_EQ(builder.stringSeen.table, V("Arrays"));
    // The expression "^d$" misses "c" and finds "d", hence 0 and 1.
    EXPECT_EQ(Answers(q, 2), (std::vector<int>{0, 1}));
    // An unclosed group is no valid expression, so taking the answer over throws. The table
    // changes as well, to show whether a part of the refused answer sticks.
    builder.stringAnswer = {V("Genes"), 0, "(", false, true};
    EXPECT_NE(ErrorOf([&] { q.EditProperties(builder); }).find("\"(\" is not valid"), std::string::npos);
    // After the error the query is still the former one as a whole. Field 0 prints as 1, because
    // the call counts fields from one.
    EXPECT_EQ(Plain(q), "StringRegularQuery('Arrays',1,\"^d$\",0)");
}

// Runs three edits on one query, each starting from the state the last one left, so their order
// matters.
TEST_F(EditFixture, PatternPresetsAndTakesHandEditedOrProgrammedPatterns) {
    PatternQuery q;
    builder.patternAnswer.defined = true;
    builder.patternAnswer.manual = true;
    // Sets value 5 with error 1 at index 0. The printed call gives the lower vector before the
    // upper: MakeVector(0,1), then MakeVector(5,1).
    builder.patternAnswer.upperVector.Set(0, 5.0f, 1.0f);
    builder.patternAnswer.lowerVector.Set(0, 0.0f, 1.0f);
    builder.patternAnswer.subset = V("Part");
    builder.patternAnswer.layer = V("Other");
    builder.patternAnswer.mismatches = 1;
    EXPECT_TRUE(q.EditProperties(builder));
    // Unset references start from the complete set and the current layer.
    EXPECT_EQ(builder.patternSeen.subset, V("All"));
    EXPECT_EQ(builder.patternSeen.layer, V("Data"));
    EXPECT_FALSE(builder.patternSeen.manual);
    EXPECT_EQ(Plain(q), "RowPatternQuery('Part','Other',MakeVector(0,1),MakeVector(5,1),1)");
    // The hand-edited pattern is offered again; a pattern from programs replaces it.
    builder.patternAnswer.manual = false;
    // The blank after the comma shows up again in the expected text below, unlike in the
    // hand-edited vectors, which print without it.
    builder.patternAnswer.upperProgram = session.Compile("MakeVector(3, 2)");
    builder.patternAnswer.lowerProgram = session.Compile("MakeVector(0, 2)");
    EXPECT_TRUE(q.EditProperties(builder));
    // What the editor saw is still the hand-edited state of the first edit; only after this OK
    // does the query use programs.
    EXPECT_TRUE(builder.patternSeen.manual);
    EXPECT_EQ(builder.patternSeen.upperVector.At(0), KElement(5.0f, 1.0f));
    EXPECT_TRUE(q.UsesPrograms());
    EXPECT_EQ(Plain(q), "RowPatternQuery('Part','Other',MakeVector(0, 2),MakeVector(3, 2),1)");
    // Without a pattern the user is told so and nothing changes.
    builder.patternAnswer.defined = false;
    // Accept is still true here, so the refusal comes from the undefined pattern alone. The 7
    // would show up in the query if the answer were taken over in part.
    builder.patternAnswer.mismatches = 7;
    EXPECT_FALSE(q.EditProperties(builder));
    EXPECT_EQ(builder.messages, (std::vector<std::string>{"No pattern defined!"}));
    EXPECT_EQ(q.mismatches, 1);
}

// The query holds a fraction and the editor shows a percentage: 0.1 is offered as 10, and the
// answer 25 is stored as 0.25.
TEST_F(EditFixture, FoldChangeEditsAPercentage) {
    LimitFoldChangeQuery q(V("All"), V("Data"), true, 0.1f, false);
    builder.foldAnswer = {true, 25.0f, V("Other"), V("Part"), true};
    EXPECT_TRUE(q.EditProperties(builder));
    EXPECT_EQ(builder.foldSeen.percentage, 10.0f);
    EXPECT_EQ(builder.foldSeen.subset, V("All"));
    EXPECT_EQ(q.limit, 0.25f);
    EXPECT_TRUE(q.fitted);
    EXPECT_EQ(q.layer, V("Other"));
    builder.accept = false;
    // Cancel returns false and leaves the limit at the 0.25 of the accepted edit.
    EXPECT_FALSE(q.EditProperties(builder));
    EXPECT_EQ(q.limit, 0.25f);
}

TEST_F(EditFixture, CustomTakesTheDialogsProgram) {
    KAdvancedQuery q(session.Compile("SetQuery(1)"));
    // Runs the old program first, so that the query holds a result which the edit has to discard.
    q.Refresh();
    builder.customAnswer = session.Compile("SetQuery(2)");
    EXPECT_TRUE(q.EditProperties(builder));
    EXPECT_EQ(Plain(q), "SetQuery(2)");
    // The result of the old program is not kept for the new one.
    EXPECT_EQ(ErrorOf([&] { q.Evaluate(0); }), "Accessing undefined reference!\n");
    // Only a new run makes the query usable again. SetQuery counts from one, so SetQuery(2)
    // selects index 1.
    q.Refresh();
    EXPECT_EQ(Selected(q, 3), (std::vector<int>{1}));
}

TEST_F(EditFixture, KindsWithoutEditorAcceptAtOnce) {
    // An editor that was opened would now answer with cancel, so a true result means that these
    // kinds do not depend on one.
    builder.accept = false;
    KTrivialQuery all;
    KIndexSetQuery selection;
    quon::Tquery_and op;
    EXPECT_TRUE(all.EditProperties(builder));
    EXPECT_TRUE(selection.EditProperties(builder));
    EXPECT_TRUE(op.EditProperties(builder));
}

} // namespace
