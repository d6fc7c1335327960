// Selections: hand edits and commits, select-all and invert, query selections in the four modes, the
// undo state, the bool-table type, the constant query node and the stored form.
#include "session/selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>

#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "query/trivial_query.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"
#include "session/selection_type.h"

using session::KSelection;
using session::RegisterSelectionAndGroupTypes;

using testing_support::Entries;

namespace {

using Flags = std::vector<std::uint8_t>;

std::string Text(const quon::Tquery* q) {
    if (!q) return "<none>";
    std::ostringstream os;
    q->Print(os);
    return os.str();
}

// The table starts with all flags cleared, no query and no touched entries; most tests below build
// on this state.
KSelection Sized(std::size_t n) {
    KSelection s;
    s.Resize(n);
    return s;
}

// A query that fails at one entry.
class FailingQuery : public quon::Tquery {
public:
    std::string KindName() const override { return "Failing"; }
    bool Evaluate(std::int64_t entry) override {
        // On a table of four entries the others match, so a failure here must discard an
        // evaluation that had matches to offer.
        if (entry == 2) throw std::runtime_error("entry 2 is broken");
        return true;
    }
    // This text turns up again inside the error message that the failure test compares.
    std::ostream& Print(std::ostream& os) const override { return os << "Failing()"; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override {
        return std::make_unique<FailingQuery>();
    }
    void WriteXml(XmlWriter&) const override {}
    void ReadXml(XmlReader&, const QuerySession&) override {}
};

} // namespace

// Follows single hand edits through Toggle into Commit, which turns the flags into a query and
// forgets which entries were edited.
TEST(Selection, HandEditsStayTouchedUntilCommitted) {
    KSelection s = Sized(4);
    // Toggle returns the new state of the entry: true after the first call, false after the
    // second.
    EXPECT_TRUE(s.Toggle(1));
    EXPECT_FALSE(s.Toggle(1));
    EXPECT_EQ(s.SelectedFlags(), (Flags{0, 0, 0, 0}));
    // Touched means edited since the last commit, not changed in effect. Entry 1 is back at 0
    // after two toggles and still counts, which is why the selection is dirty.
    EXPECT_EQ(s.TouchedFlags(), (Flags{0, 1, 0, 0}));
    EXPECT_TRUE(s.IsDirty());
    // An entry outside the table of four is refused with false, the same answer as a deselection.
    EXPECT_FALSE(s.Toggle(9));
    s.Commit();
    EXPECT_FALSE(s.IsDirty());
    EXPECT_EQ(s.TouchedFlags(), (Flags{0, 0, 0, 0}));
    // Nothing selected: no query at all.
    EXPECT_EQ(s.Query(), nullptr);

    s.Toggle(0);
    s.Toggle(3);
    s.Commit();
    // Entries count from 0 in the flags but from 1 in printed queries, so entries 0 and 3 print as
    // 1 and 4.
    EXPECT_EQ(Text(s.Query()), "SetQuery(1,4)");
    // A commit without edits leaves the query alone.
    s.Select(Entries({2}), KSelection::kReplace);
    s.Commit();
    EXPECT_EQ(Text(s.Query()), "SetQuery(3)");
}

TEST(Selection, ToggleEntriesAndRanges) {
    // `state` is the value ToggleEntries returns, which is also the state it gives the listed
    // entries. One deselected entry in the list is enough to select them all; they are deselected
    // only if all were selected before.
    const struct {
        const char* name;
        Flags before;
        std::vector<std::uint32_t> entries;
        bool state;
        Flags after;
    } cases[] = {
        {"some selected: all selected", {1, 0, 0, 0}, {0, 1}, true, {1, 1, 0, 0}},
        {"all selected: all deselected", {1, 1, 0, 1}, {0, 1, 3}, false, {0, 0, 0, 0}},
        {"empty list: nothing", {1, 0, 0, 0}, {}, false, {1, 0, 0, 0}},
        {"entries beyond the table are passed over", {0, 0, 0, 0}, {2, 7}, true, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KSelection s = Sized(4);
        for (std::size_t i = 0; i < c.before.size(); ++i)
            if (c.before[i]) s.Toggle(i);
        // Committing makes the starting flags a finished selection, so the call under test does
        // not start with pending edits.
        s.Commit();
        EXPECT_EQ(s.ToggleEntries(c.entries), c.state);
        EXPECT_EQ(s.SelectedFlags(), c.after);
    }
    // Positions of the displayed order, inclusive, cut at its end.
    const std::vector<std::uint32_t> order = {3, 1, 0, 2};
    KSelection s = Sized(4);
    // Positions 1 and 2 of the order hold entries 1 and 0, so these two flags are set, not flags 1
    // and 2.
    EXPECT_TRUE(s.ToggleRange(1, 2, order));
    EXPECT_EQ(s.SelectedFlags(), (Flags{1, 1, 0, 0}));
    // Position 10 is cut to the last one, 3. Positions 2 and 3 hold entries 0 and 2, so entry 0
    // loses its flag and entry 1 keeps it.
    s.SetRange(2, 10, order, false);
    EXPECT_EQ(s.SelectedFlags(), (Flags{0, 1, 0, 0}));
    // Entry 2 counts as touched although it was already deselected. Entry 3 stands at position 0,
    // which neither range covered.
    EXPECT_EQ(s.TouchedFlags(), (Flags{1, 1, 1, 0}));
    // LastState reports the state given by the latest edit, here the false passed to SetRange.
    EXPECT_FALSE(s.LastState());
}

TEST(Selection, SelectAllAndInvert) {
    KSelection s = Sized(3);
    s.SelectAll();
    EXPECT_EQ(s.SelectedFlags(), (Flags{1, 1, 1}));
    // The whole table is described by a constant query rather than by a list of all its entries.
    EXPECT_EQ(Text(s.Query()), "TrivialQuery");
    // SelectAll on a fully selected table deselects it, and the query goes with the flags.
    s.SelectAll();
    EXPECT_EQ(s.SelectedFlags(), (Flags{0, 0, 0}));
    EXPECT_EQ(s.Query(), nullptr);
    s.SelectAll();
    EXPECT_EQ(Text(s.Query()), "TrivialQuery");

    KSelection t = Sized(3);
    // Inverting without a query starts from nothing selected, so everything becomes selected.
    t.Invert();
    EXPECT_EQ(t.SelectedFlags(), (Flags{1, 1, 1}));
    t.Select(Entries({0}), KSelection::kReplace);
    t.Invert();
    EXPECT_EQ(t.SelectedFlags(), (Flags{0, 1, 1}));
    // Invert wraps the existing query instead of listing the remaining entries, so the printed
    // form keeps the original set.
    EXPECT_EQ(Text(t.Query()), "not(SetQuery(1))");
    // Reevaluate computes the flags from the query again. Equal flags afterwards show that the
    // inverted flags and the wrapped query agree.
    t.Reevaluate();
    EXPECT_EQ(t.SelectedFlags(), (Flags{0, 1, 1}));
}

TEST(Selection, QueryModesCombineFlagsAndQueries) {
    // Each case combines an old selection 1100 with a new query matching 0110: AND leaves 0100, OR
    // gives 1110 and XOR gives 1010. In the printed form the new query stands before the old one.
    const struct {
        int mode;
        Flags flags;
        const char* query;
    } cases[] = {
        {KSelection::kReplace, {0, 1, 1, 0}, "SetQuery(2,3)"},
        {KSelection::kAnd, {0, 1, 0, 0}, "(SetQuery(2,3) AND SetQuery(1,2))"},
        {KSelection::kOr, {1, 1, 1, 0}, "(SetQuery(2,3) OR SetQuery(1,2))"},
        {KSelection::kXor, {1, 0, 1, 0}, "(SetQuery(2,3) XOR SetQuery(1,2))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        KSelection s = Sized(4);
        // Without a previous query every mode replaces.
        s.Select(Entries({0, 1}), KSelection::kOr);
        EXPECT_EQ(s.SelectedFlags(), (Flags{1, 1, 0, 0}));
        s.Select(Entries({1, 2}), c.mode);
        EXPECT_EQ(s.SelectedFlags(), c.flags);
        EXPECT_EQ(Text(s.Query()), c.query);
        // Flags set by a query are not hand edits, so nothing is left to commit.
        EXPECT_EQ(s.TouchedFlags(), (Flags{0, 0, 0, 0}));
    }
    KSelection s = Sized(2);
    s.Select(Entries({1}), KSelection::kReplace);
    // A null query combined with an existing one changes nothing, whereas with kReplace below it
    // clears both flags and query.
    s.Select(nullptr, KSelection::kAnd);
    EXPECT_EQ(s.SelectedFlags(), (Flags{0, 1}));
    s.Select(nullptr, KSelection::kReplace);
    EXPECT_EQ(s.SelectedFlags(), (Flags{0, 0}));
    EXPECT_EQ(s.Query(), nullptr);
}

TEST(Selection, AFailingQueryLeavesTheSelectionAndIsReported) {
    // Stands ready before the failing Select so that the report can be read back with AllAsked.
    testing_support::RecordingQuestions questions;
    KSelection s = Sized(4);
    s.Select(Entries({3}), KSelection::kReplace);
    // With kOr, matches found before the failure could have been merged into the old flags; the
    // checks below show that none were.
    s.Select(std::make_unique<FailingQuery>(), KSelection::kOr);
    EXPECT_EQ(s.SelectedFlags(), (Flags{0, 0, 0, 1}));
    EXPECT_EQ(Text(s.Query()), "SetQuery(4)");
    EXPECT_EQ(s.TouchedFlags(), (Flags{0, 0, 0, 0}));
    // The report joins the printed query and the text of the exception, so both come from
    // FailingQuery.
    EXPECT_EQ(questions.AllAsked(),
              "Runtime Error : generating selection from the following script failed:\n\n"
              "Failing()\n\ndue to the following error: \n\nentry 2 is broken\n");
}

TEST(Selection, BackupAndSetStateRestoreAnEarlierState) {
    KSelection s = Sized(3);
    s.Select(Entries({0}), KSelection::kReplace);
    // Backup keeps the present flags and query aside; the Select that follows replaces only the
    // current ones.
    s.Backup();
    s.Select(Entries({1, 2}), KSelection::kReplace);
    KSelection saved;
    saved.TakeQueryAndFlags(s);
    EXPECT_EQ(saved.SelectedFlags(), (Flags{0, 1, 1}));

    KSelection previous;
    // The table was empty until now and takes its size from the flags given. Its own missing query
    // is passed as the source, so only the flags matter here.
    previous.SetState(s.SavedFlags(), previous);
    EXPECT_EQ(previous.SelectedFlags(), (Flags{1, 0, 0}));
    // SetState first saves the state it replaces, so 011 and its query become the saved pair.
    // Passing `s` itself as the query source must therefore work while `s` is changing.
    s.SetState(Flags{1, 0, 0}, s);
    EXPECT_EQ(s.SelectedFlags(), (Flags{1, 0, 0}));
    EXPECT_EQ(s.SavedFlags(), (Flags{0, 1, 1}));
    EXPECT_EQ(Text(s.SavedQuery()), "SetQuery(2,3)");
    // Flags come from the first argument and the query from the second selection. They are not
    // checked against each other: 001 is stored beside a query for entries 1 and 2.
    s.SetState(Flags{0, 0, 1}, saved);
    EXPECT_EQ(Text(s.Query()), "SetQuery(2,3)");

    KSelection copy(s);
    EXPECT_EQ(copy.SelectedFlags(), s.SelectedFlags());
    EXPECT_EQ(Text(copy.SavedQuery()), "SetQuery(2,3)");
    // The pointers differ because a copy holds its own query; sharing one would tie the lifetimes
    // of the two selections together.
    EXPECT_NE(copy.Query(), s.Query());
}

TEST(Selection, BoolTableIndexesTheFlags) {
    // The type must be registered before GetType can be asked for it.
    RegisterSelectionAndGroupTypes();
    const script::KType* type = script::GetType<KSelection>();
    EXPECT_STREQ(type->TypeName(), "__INTERNAL_TYPE_bool_table");
    script::OwnedObject value(type);
    // The reference looks into the value held by `value`, so changes made through the type and
    // through `s` are the same changes.
    auto& s = *static_cast<KSelection*>(value.value);
    s.Resize(5);
    EXPECT_EQ(type->Length(value.value), 5);
    script::OwnedObject index(script::GetType<int>());
    *static_cast<int*>(index.value) = 1;
    script::KObject element;
    // ElementAt makes `element` refer to the flag itself instead of a copy, so the assignment
    // below changes the selection. Script indices count from 1, hence index 1 reaches entry 0.
    type->ElementAt(element, index, value.Cell());
    *static_cast<bool*>(element.value) = true;
    EXPECT_EQ(s.SelectedFlags(), (Flags{1, 0, 0, 0, 0}));
    // With five entries these are the nearest invalid indices on either side.
    for (int bad : {0, 6}) {
        SCOPED_TRACE(bad);
        *static_cast<int*>(index.value) = bad;
        EXPECT_THROW(type->ElementAt(element, index, value.Cell()), KError);
    }

    // Copying with its size takes the query and the flags only.
    s.Select(Entries({4}), KSelection::kReplace);
    // Left uncommitted on purpose: the flags now hold entries 0 and 4 while the query still names
    // entry 4 alone.
    s.Toggle(0);
    script::OwnedObject other(type);
    EXPECT_EQ(type->CopySized(value.value, other.Cell()), 5u);
    const auto& o = *static_cast<KSelection*>(other.value);
    EXPECT_EQ(o.SelectedFlags(), (Flags{1, 0, 0, 0, 1}));
    // The edited flag was copied but not its touched mark, so the copy has nothing to commit.
    EXPECT_FALSE(o.IsDirty());
    std::ostringstream printed;
    type->PrintValue(printed, other.value);
    // Printing shows the query, not the flags, so the hand-selected entry 0 does not appear.
    EXPECT_EQ(printed.str(), "SetQuery(5)");
    // A full copy keeps the hand edits.
    type->CopyValue(value.value, other.Cell());
    EXPECT_TRUE(o.IsDirty());
}

TEST(Selection, QueryExpressionIsAConstantQueryValue) {
    RegisterSelectionAndGroupTypes();
    auto query = Entries({0, 2});
    script::QueryExpression node(query.get());
    EXPECT_TRUE(node.IsComplete());
    EXPECT_TRUE(node.IsConstant());
    EXPECT_EQ(node.ResultType(), script::GetType<KQuery>());
    node.Evaluate(ProgressLink());
    EXPECT_TRUE(node.valid);
    // The checks that follow go through `result`, so a null one has to end the test here.
    ASSERT_NE(node.result, nullptr);
    EXPECT_TRUE(static_cast<KQuery*>(node.result->value)->Matches(2));
    std::ostringstream os;
    node.PrintSource(os);
    // The source form puts a space after the comma, unlike the query's own Print.
    EXPECT_EQ(os.str(), "SetQuery(1, 3)");
    // The node holds its own copy.
    query.reset();
    // A null query leaves a valid value that matches nothing, and the result changes without
    // another Evaluate.
    node.SetQuery(nullptr);
    EXPECT_FALSE(static_cast<KQuery*>(node.result->value)->Matches(2));
    script::VariableList used;
    node.CollectUsedVariables(used);
    EXPECT_TRUE(used.empty());
}

namespace {

std::string Written(const KSelection& s) {
    std::ostringstream os;
    {
        // The inner block ends before the text is taken, so the destructors of the node and the
        // writer have run by then.
        XmlWriter w(os);
        XmlWriteNode root(w, "Doc");
        s.WriteXml(w);
    }
    return os.str();
}

// Reads the document's one selection into `s`; gives the reader's error text.
std::string ReadInto(const std::string& text, KSelection& s, const SessionLookup* lookup = nullptr) {
    std::istringstream in(text);
    XmlReader r(in);
    // Without a lookup the session reports 0 entries; otherwise it repeats the row count of the
    // one given.
    testing_support::FixedLookup session(lookup ? lookup->EntryCount(true) : 0, 0);
    // The optional lets the lookup be put in scope only when there is one, yet keeps it there
    // until the function returns.
    std::optional<ScopedSessionLookup> scope;
    if (lookup) scope.emplace(*lookup);
    {
        // The node closes at the end of this block, so the error text also covers leaving the
        // element.
        XmlReadNode root(r, "Doc");
        s.ReadXml(r, session);
    }
    return r.ErrorText();
}

} // namespace

TEST(Selection, StoredFormReadsBack) {
    KSelection s = Sized(5);
    s.Select(Entries({1, 4}), KSelection::kReplace);
    const std::string text = Written(s);
    EXPECT_NE(text.find("<Selection Encryption=\"BASE64\">\n<Query Name=\"Selection\">"), std::string::npos)
        << text;
    KSelection back;
    EXPECT_EQ(ReadInto(text, back), "");
    EXPECT_EQ(back.SelectedFlags(), (Flags{0, 1, 0, 0, 1}));
    EXPECT_EQ(Text(back.Query()), "SetQuery(2,5)");
    // `back` began empty, so reading has to size the touched flags together with the selected
    // ones.
    EXPECT_EQ(back.TouchedFlags().size(), 5u);

    // Without a query the stored form must still carry the number of flags, or the two entries
    // would be lost.
    KSelection none = Sized(2);
    KSelection back2;
    EXPECT_EQ(ReadInto(Written(none), back2), "");
    EXPECT_EQ(back2.SelectedFlags(), (Flags{0, 0}));
    EXPECT_EQ(back2.Query(), nullptr);
}

TEST(Selection, OlderBareBlocksAndDamagedFlags) {
    // "AwAAAAEAAg==": count 3, then the bytes 1, 0, 2.
    const std::string bare = "<Doc>\nAwAAAAEAAg==</Doc>";
    KSelection old;
    EXPECT_EQ(ReadInto(bare, old), "");
    // Any nonzero byte counts as selected, so the stored 2 becomes 1.
    EXPECT_EQ(old.SelectedFlags(), (Flags{1, 0, 1}));
    EXPECT_EQ(old.Query(), nullptr);

    // A selection of the session's rows must have one flag per row.
    testing_support::FixedLookup session(4, 2);
    KSelection rows = Sized(4);
    // Tying the selection to the rows is what brings in the length check: the block holds 3 flags,
    // the session has 4 rows.
    rows.SetAxis(true);
    rows.Select(Entries({0}), KSelection::kReplace);
    const std::string error = ReadInto(bare, rows, &session);
    EXPECT_NE(error.find("The selection holds 3 flags for 4 entries."), std::string::npos) << error;
    // A rejected block leaves the earlier selection as it was.
    EXPECT_EQ(rows.SelectedFlags(), (Flags{1, 0, 0, 0}));
    // A count beyond the largest table is damage whatever the selection belongs to ("/////w==" is
    // 4294967295 and nothing more).
    KSelection any;
    EXPECT_NE(ReadInto("<Doc>\n/////w==</Doc>", any), "");
    EXPECT_EQ(any.Size(), 0u);
    KSelection cut;
    EXPECT_NE(ReadInto("<Doc>\nBQAAAAEB</Doc>", cut), "");
    // Damaged flags are refused as a whole; none of them reach the selection.
    EXPECT_EQ(cut.Size(), 0u);
}
