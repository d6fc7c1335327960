// The session object: its reserved variables and their programs, numbering and pairing of layers and
// subsets, release and reset, resizing, the SESSION type, profiles taken over as variables, and the
// program operations that record or refuse.
#include "session/groups.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "query/query_type.h"
#include "script/core/error.h"
#include "session/group_type.h"
#include "session/histogram.h"
#include "session/session_actions.h"
#include "session/session_type.h"
#include "session/subset_layer.h"
#include "session/updateable.h"
#include "session_script_support.h"

using session::ActionCancelled;
using session::ActionList;
using session::CurveItem;
using session::FindSubsetLayer;
using session::Groups;
using session::HiddenPrefixLength;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Session;
using session::SetSessionFunctionRegistration;
using session::SubsetLayer;

using namespace session_script;

namespace {

// Reduces the session's programs to their bare function names, in the order GetAllPrograms
// delivers them, so that a test can compare a whole recording with a plain list of words.
std::vector<std::string> ProgramTexts(const Session& s) {
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    std::vector<std::string> texts;
    for (const script::KProgram& p : programs) {
        std::ostringstream os;
        p.Print(os);
        std::string t = os.str();
        // The text is cut at the first bracket, so arguments never enter the comparison. If a text
        // has no bracket, find returns npos and substr keeps all of it.
        t = t.substr(0, t.find('('));
        texts.push_back(t);
    }
    return texts;
}

} // namespace

// Creation runs with and without recording. The flag decides only whether the two leading programs
// appear; the reserved variables and their six initialising programs must be there both times.
TEST(Session, CreationRecordsItsProgramsInTheInitialisationPhase) {
    for (bool record : {true, false}) {
        SCOPED_TRACE(record);
        Session s;
        AddTestFunctions(s);
        s.RecordCreation("Tarvex Session", 100, 20, "Gene", "Array", record);
        // Order matters here: fields, group and selection for the rows, then the same three for
        // the columns. That is why InitializeFields stands in the list twice.
        std::vector<std::string> expected = {"InitializeFields",       "InitializeRowGroup",
                                             "InitializeRowSelection", "InitializeFields",
                                             "InitializeColGroup",     "InitializeColSelection"};
        if (record) expected.insert(expected.begin(), {"CreateSession", "MakeCompleteSet"});
        EXPECT_EQ(ProgramTexts(s), expected);
        std::vector<script::KProgram> programs;
        s.GetAllPrograms(programs);
        for (const script::KProgram& p : programs)
            EXPECT_TRUE(p.Info().UpToDate) << p.Counter();
        EXPECT_TRUE(s.IsInitialisationPhase());
        // The programs of the creation itself do not count as coming after the mark, although the
        // session already holds six or eight of them.
        EXPECT_FALSE(s.HasProgramsAfterMark());
        // The 100 and 20 handed to RecordCreation do not become table sizes: both tables stay
        // empty until they are resized.
        EXPECT_EQ(s.RowCount(), 0);
        EXPECT_EQ(s.ColumnCount(), 0);
        EXPECT_EQ(s.GetTableInfo(true)->PopupTemplate(), "Key: <:J:Internal Entry:>");
        EXPECT_EQ(s.GetTableInfo(true)->EntryWord(), "Gene");
        EXPECT_TRUE(s.GetTableInfo(false)->HasTimes());
        EXPECT_FALSE(s.GetTableInfo(true)->HasTimes());
        // Six of these names are put together from the entry words passed in, so "Gene" gives
        // "Gene_fields" and "Array" gives "Array_group". All eight must be marked undeletable.
        for (const char* name : {"Tarvex Session", "Complete set", "Gene_fields", "Gene_group",
                                 "Gene_selection", "Array_fields", "Array_group", "Array_selection"}) {
            SCOPED_TRACE(name);
            script::VariableRecord* v = s.FindVariable(name);
            ASSERT_NE(v, nullptr);
            EXPECT_TRUE(s.GetVarInfo(v)->undeletable);
        }
        // These checks compare addresses. The reserved variables refer to the session and to its
        // own tables, groups and selections, not to copies, so a change through either side is
        // seen by the other.
        EXPECT_EQ(s.FindVariable("Tarvex Session")->content.value, &s);
        EXPECT_EQ(s.FindVariable("Gene_fields")->content.value, s.GetTableInfo(true));
        EXPECT_EQ(s.FindVariable("Gene_group")->content.value, s.GetCurrentGroups(true));
        EXPECT_EQ(s.FindVariable("Array_selection")->content.value, s.GetSelection(false));
        // The link also runs backwards: the groups know the variable that owns them.
        EXPECT_EQ(s.GetCurrentGroups(true)->owner, s.FindVariable("Gene_group"));
        EXPECT_TRUE(s.GetCurrentGroups(true)->isRow);
        EXPECT_FALSE(s.GetCurrentGroups(false)->isRow);
        EXPECT_EQ(s.FindVariable("Complete set")->comment, "Contains all Genes and Arrays");
        ASSERT_NE(s.FindVariable("_row"), nullptr);
        EXPECT_NE(s.FindVariable("_col"), nullptr);
    }
}

// The complete set has number 0, so further subsets count from 1; layers count from 1 as well.
// Each subset is paired with each layer, whichever of the two was created first.
TEST(Session, LayersAndSubsetsAreNumberedAndPaired) {
    Built b;
    Session& s = b.s;
    EXPECT_EQ(s.CompleteSet()->SubsetNumber(), 0);
    script::VariableRecord& s1 = b.SubsetVariable("s1");
    script::VariableRecord& s2 = b.SubsetVariable("s2");
    EXPECT_EQ(static_cast<KSubsetAccess*>(s1.Value())->SubsetNumber(), 1);
    script::VariableRecord& l1 = b.Layer("l1");
    EXPECT_EQ(static_cast<KLayerAccess*>(l1.Value())->LayerNumber(), 1u);
    const LayerData& data = static_cast<KLayerAccess*>(l1.Value())->GetData();
    EXPECT_EQ(data.Rows(), 5u);
    EXPECT_EQ(data.Columns(), 3u);
    // A cell that has not been filled yet is recognised by its error of -1.
    EXPECT_EQ(data.At(4, 2).error, -1.0f);
    // Three subsets, so three pairings; then the new subset pairs with both layers.
    for (const KSubsetAccess& sub : s.Subsets())
        EXPECT_EQ(sub.GetSubsetUnchecked().PairingCount(), 1u);
    script::VariableRecord& l2 = b.Layer("l2");
    script::VariableRecord& s3 = b.SubsetVariable("s3");
    // Here the pairings arise from creating the subset, while the loop above checked those that
    // arise from creating a layer. Both paths have to keep the pairing complete.
    EXPECT_EQ(static_cast<KSubsetAccess*>(s3.Value())->GetSubsetUnchecked().PairingCount(), 2u);
    EXPECT_EQ(static_cast<KLayerAccess*>(l2.Value())->LayerNumber(), 2u);
    // The pairing follows the change counters of both variables.
    SubsetLayer* pairing = FindSubsetLayer(static_cast<KSubsetAccess*>(s2.Value())->GetSubset(), &l1);
    ASSERT_NE(pairing, nullptr);
    // Only the difference is checked, so it does not matter how often the setup has already
    // changed the layer's variable.
    const int before = pairing->LayerCounter();
    ++s.GetVarInfo(&l1)->version;
    EXPECT_EQ(pairing->LayerCounter(), before + 1);

    std::ostringstream printed;
    script::GetType<Session>()->PrintValue(printed, &s);
    // The fourth subset is the complete set, which is counted along with s1, s2 and s3.
    EXPECT_EQ(printed.str(), "Session: 5x3, Number of Layers : 2, Number of Subsets : 4");
}

// A released layer is not destroyed. Its record stays under a hidden name with number 0 and
// without data, which is what lets RestoreHiddenVariable bring it back through the same reference.
TEST(Session, ReleasingALayerLeavesAnEmptyHiddenLayerAndNoResults) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& l = b.Layer("l");
    script::VariableRecord& sub = b.SubsetVariable("sub");
    SubsetLayer* pairing = FindSubsetLayer(static_cast<KSubsetAccess*>(sub.Value())->GetSubset(), &l);
    ASSERT_NE(pairing, nullptr);
    // The histogram belongs to the pairing of this layer with the subset, so a stored result that
    // refers to it has to leave the results together with the layer.
    s.GetProgramResults().Add(7, pairing->GetHistogram());
    s.ReleaseLayer(l);
    EXPECT_TRUE(s.GetProgramResults().Empty());
    EXPECT_TRUE(s.Layers().empty());
    for (const KSubsetAccess& subset : s.Subsets())
        EXPECT_EQ(subset.GetSubsetUnchecked().PairingCount(), 0u);
    // The hidden name is a prefix followed by the old name, so the old name can be recovered by
    // skipping the prefix. The next check proves that the prefix is not empty.
    EXPECT_EQ(l.name.substr(HiddenPrefixLength(l.name)), "l");
    EXPECT_NE(l.name, "l");
    const KLayerAccess& hidden = *static_cast<KLayerAccess*>(l.Value());
    EXPECT_EQ(hidden.LayerNumber(), 0u);
    EXPECT_EQ(hidden.GetData().PairCount(), 0u);
    // Brought back (an undo), the layer takes its old number, and so its old place, while a new one still
    // gets the next number: the counter only grows.
    ASSERT_TRUE(s.RestoreHiddenVariable(l));
    EXPECT_EQ(static_cast<KLayerAccess*>(l.Value())->LayerNumber(), 1u);
    EXPECT_EQ(s.Layers().size(), 1u);
    EXPECT_EQ(static_cast<KLayerAccess*>(b.Layer("m").Value())->LayerNumber(), 2u);
}

// Releasing a subset reaches the open views as well: the view must be told exactly once, and the
// subset then loses its variable and its pairings.
TEST(Session, ReleasingASubsetClosesItsViewsFirst) {
    Built b;
    Session& s = b.s;
    b.Layer("l");
    script::VariableRecord& sub = b.SubsetVariable("sub");
    RecordingView view(*static_cast<KSubsetAccess*>(sub.Value()));
    s.ReleaseSubset(sub);
    EXPECT_EQ(view.log, std::vector<std::string>{"close"});
    EXPECT_EQ(s.Subsets().size(), 1u);
    EXPECT_TRUE(static_cast<KSubsetAccess*>(sub.Value())->GetSubsetUnchecked().GetVariable() == nullptr);
    // The view still holds its access to the subset after the close, which makes it possible to
    // see here that the pairing with layer "l" is gone too.
    EXPECT_EQ(view.subset.GetSubsetUnchecked().PairingCount(), 0u);
}

// Reset takes away even the reserved variables, so CompleteSet and SessionVariable return null
// until RecordCreation has run again. Code that holds a session across a reset must not use them
// in between.
TEST(Session, ResetLeavesANewSession) {
    Built b;
    Session& s = b.s;
    b.Layer("l");
    b.SubsetVariable("sub");
    // The fill and the current entries give the session some state to lose; without them the
    // checks for programs, undo and current row would prove less.
    Command(s, "FillLayer(l, 2.0)");
    s.SetCurrentEntries(1, 1);
    s.Reset();
    EXPECT_TRUE(s.Layers().empty());
    EXPECT_TRUE(s.Subsets().empty());
    EXPECT_EQ(s.ProgramCount(), 0u);
    EXPECT_FALSE(s.CanUndo());
    EXPECT_EQ(s.RowCount(), 0);
    EXPECT_EQ(s.CompleteSet(), nullptr);
    EXPECT_EQ(s.SessionVariable(), nullptr);
    EXPECT_TRUE(s.IsInitialisationPhase());
    EXPECT_EQ(s.FindVariable("Gene_fields"), nullptr);
    EXPECT_EQ(s.CurrentRow(), -1);
    // A reset session is built again as a new one.
    s.RecordCreation("again", 0, 0, "Row", "Column", false);
    EXPECT_NE(s.FindVariable("Row_group"), nullptr);
    EXPECT_EQ(s.CompleteSet()->SubsetNumber(), 0);
    // Its groupings start without entries, as its tables do: the entries it gets are its own alone.
    for (bool rows : {true, false})
        EXPECT_EQ(s.GetCurrentGroups(rows)->EntryCount(), 0u);
    s.ResizeColumns(2);
    // Two entries and not five: the three column entries the session had before the reset must not
    // show up again in the new grouping.
    EXPECT_EQ(s.GetCurrentGroups(false)->EntryCount(), 2u);
}

// "RowKeys(subset s)": the VECTOR of the subset's row count, taking the subset by value as the tree
// and partition functions do.
class RowKeysFunction : public script::KFunction {
public:
    RowKeysFunction() : KFunction("RowKeys", "", 0) {
        SetReturnType<RefTable>();
        AddParameter<KSubsetAccess>("s");
        // The signature is built last, after the return type and the parameter it is made from
        // have been declared.
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList& a) override {
        RefTable& r = *script::CheckedRef<RefTable>::Get(result);
        // The result table may still hold the values of an earlier run, so it is emptied before
        // the single entry is written.
        r.Clear();
        // Entry 0 receives the row count with an error of 0; a subset of five rows gives 5.0.
        r.Set(0, static_cast<float>(Ref<KSubsetAccess>(a, 0).GetSubsetUnchecked().Rows().Size()), 0.0f);
    }
};

// An order program or a profile kept in a subset that names the subset holds it by value: neither a
// reset nor the end of the session may leave the subset alive through that cycle.
TEST(Session, ProgramsKeptInASubsetThatNameItDoNotKeepItAlive) {
    // The cycle has to be broken on two paths, by Reset and by the destructor, and each pass takes
    // one of them.
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "destroyed");
        // Weak pointers watch the subsets without keeping them alive. They stand outside the block
        // so that they can still be asked once the session is gone.
        std::weak_ptr<session::SubsetAccessImpl> kept, deleted;
        {
            Built b;
            Session& s = b.s;
            s.AddFunction(std::make_shared<RowKeysFunction>(), false);
            for (const char* name : {"sub", "gone"}) {
                KSubsetAccess& access = *static_cast<KSubsetAccess*>(b.SubsetVariable(name).Value());
                (std::string(name) == "sub" ? kept : deleted) = access.Shared();
                // Both programs are locals of the loop, so after each pass only what the subset
                // and the session keep can hold the subset alive.
                script::KProgram order = Compiled(s, std::string("RowKeys(") + name + ")");
                script::KProgram profile = Compiled(s, std::string("RowKeys(") + name + ")");
                // The order program is run first, so SetOrder receives it with its vector
                // computed; the profile is stored without having run.
                order.Run(ProgressLink());
                access.GetSubsetUnchecked().Rows().SetOrder(order);
                ASSERT_NE(access.GetCurves(true).Add(CurveItem(profile, 1, false)), nullptr);
            }
            // A subset that left the session before: its variable lets it go, nobody else holds it.
            s.ReleaseSubset(*s.FindVariable("gone"));
            if (reset) {
                // The session still exists at this point, so the subsets can only have expired
                // through Reset itself and not through the destructor.
                s.Reset();
                EXPECT_TRUE(kept.expired());
                EXPECT_TRUE(deleted.expired());
            }
        }
        EXPECT_TRUE(kept.expired());
        EXPECT_TRUE(deleted.expired());
    }
}

TEST(Session, ResizingGrowsTheTableAndEveryLayer) {
    Built b(4, 2);
    Session& s = b.s;
    script::VariableRecord& l1 = b.Layer("l1");
    script::VariableRecord& l2 = b.Layer("l2");
    Command(s, "FillLayer(l1, 0.0)");
    // Asking for the size the table already has must leave the layers as they are.
    s.ResizeColumns(2);
    EXPECT_EQ(static_cast<KLayerAccess*>(l1.Value())->GetData().Columns(), 2u);
    s.ResizeColumns(4);
    for (script::VariableRecord* v : {&l1, &l2})
        EXPECT_EQ(static_cast<KLayerAccess*>(v->Value())->GetData().Columns(), 4u);
    const LayerData& d = static_cast<KLayerAccess*>(l1.Value())->GetData();
    // Cell (3, 1) was there before the columns grew from 2 to 4 and keeps its content. Cell (3, 3)
    // lies in a new column and therefore starts with an error of -1.
    EXPECT_EQ(d.At(3, 1), KElement(31, 0.5f));
    EXPECT_EQ(d.At(3, 3).error, -1.0f);
    // In mode 2 (the initialisation phase) the complete set follows at once.
    EXPECT_EQ(s.CompleteSet()->GetSubsetUnchecked().Columns().Size(), 4u);
    s.ResizeRows(6);
    // The reference taken before the rows grew is still good and shows the new size: the layer's
    // data object is resized in place, not replaced.
    EXPECT_EQ(d.Rows(), 6u);
    EXPECT_EQ(s.CompleteSet()->GetSubsetUnchecked().Rows().Size(), 6u);
    EXPECT_EQ(s.GetSelection(true)->Size(), 6u);
    EXPECT_EQ(s.GetCurrentGroups(true)->EntryCount(), 6u);
}

TEST(Session, SmallOperations) {
    Built b;
    Session& s = b.s;
    EXPECT_TRUE(s.AddScriptCode("x", "first"));
    // The first code stored under a name wins. A second one is refused with false and does not
    // overwrite it.
    EXPECT_FALSE(s.AddScriptCode("x", "second"));
    EXPECT_EQ(s.ScriptCodes().at("x"), "first");
    script::VariableRecord& l = b.Layer("l");
    s.SetVariableLocked(l, true);
    // The request to lock has no effect on a layer variable.
    EXPECT_FALSE(s.GetVarInfo(&l)->locked);
    // With five rows the valid indices are 0 to 4. The range is checked before anything is stored,
    // so the failed call leaves the current row at -1.
    EXPECT_THROW(s.SetCurrentEntries(5, 0), std::out_of_range);
    EXPECT_EQ(s.CurrentRow(), -1);
    s.SetCurrentEntries(4, 2);
    EXPECT_EQ(s.CurrentColumn(), 2);
    s.SetCurrentLayer(&l);
    EXPECT_EQ(s.CurrentLayer(), l.Value());
    EXPECT_EQ(s.ResultsMode(), 2);
    // Nothing has been stored as a program result for this histogram, so there is nothing to
    // invalidate and the call reports false.
    EXPECT_FALSE(s.InvalidateResult(*FindSubsetLayer(s.CompleteSet()->GetSubset(), &l)->GetHistogram()));

    // The kind is not a unique key for a type: int and the query type share kind 2.
    const struct {
        const script::KType* type;
        int kind;
    } kinds[] = {{script::GetType<KLayerAccess>(), 0}, {script::GetType<KSubsetAccess>(), 1},
                 {script::GetType<int>(), 2},          {script::GetType<Session>(), 3},
                 {script::GetType<KTableInfo>(), 4},   {script::GetType<RefTable>(), 5},
                 {script::GetType<Groups>(), 6},       {QueryType(), 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type->TypeName());
        EXPECT_EQ(Session::VariableKind(k.type), k.kind);
    }
}

TEST(Session, SessionValuesCopyTheTablesAndStoreTheirFlags) {
    Built b(4, 2);
    const script::KType* type = script::GetType<Session>();
    Session other;
    void* cell = &other;
    // The size returned for 4 rows and 2 columns is 6, so it counts the entries of both tables and
    // not the 8 cells between them.
    EXPECT_EQ(type->CopySized(&b.s, &cell), 6u);
    EXPECT_EQ(other.RowCount(), 4);
    EXPECT_EQ(other.ColumnCount(), 2);
    std::ostringstream os;
    {
        // The writer lives in a block of its own, so it is finished before the text is taken from
        // the stream.
        XmlWriter w(os);
        type->WriteValueXml(&b.s, w);
    }
    EXPECT_NE(os.str().find("<Session>\n<Row Encryption=\"BASE64\">"), std::string::npos) << os.str();
    Session read;
    std::istringstream in(os.str());
    XmlReader r(in);
    type->ReadValueXml(&read, r, false);
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(read.RowCount(), 4);
    EXPECT_EQ(read.ColumnCount(), 2);

    // Every cut of the stored form ends in a reader error or a whole read, never in a crash.
    const std::string stored = os.str();
    for (std::size_t n = 0; n < stored.size(); ++n) {
        SCOPED_TRACE(n);
        Session cut;
        std::istringstream part(stored.substr(0, n));
        XmlReader reader(part);
        type->ReadValueXml(&cut, reader, false);
        // A table is read whole or not at all. Rows and columns are checked separately because a
        // cut between them may leave the rows complete and the columns empty.
        EXPECT_TRUE(cut.RowCount() == 0 || cut.RowCount() == 4) << cut.RowCount();
        EXPECT_TRUE(cut.ColumnCount() == 0 || cut.ColumnCount() == 2) << cut.ColumnCount();
    }
}

TEST(Session, DeletingNeverReleasesTheSessionsOwnVariables) {
    Built b;
    Session& s = b.s;
    std::vector<std::string> names = {"Complete set", "Gene_fields", "Gene_group", "Gene_selection",
                                      "Tarvex Session"};
    ActionList actions;
    s.DeleteVariables(names, actions);
    // The list is also an output: DeleteVariables leaves in it the names it really deleted. All
    // five are refused here, so it comes back empty; the next test gets both of its names back.
    EXPECT_TRUE(names.empty());
    for (const char* name : {"Complete set", "Gene_fields", "Gene_group", "Gene_selection", "Tarvex Session"})
        EXPECT_NE(s.FindVariable(name), nullptr) << name;
    EXPECT_EQ(s.ProgramCount(), 10u);
}

TEST(Session, DeletingSeveralVariablesTakesEachOnesPrograms) {
    Built b;
    Session& s = b.s;
    b.Layer("a");
    b.Layer("z");
    Command(s, "FillLayer(a, 1.0)");
    Command(s, "FillLayer(z, 2.0)");
    const std::size_t programs = s.ProgramCount();
    std::vector<std::string> names = {"a", "z"};
    ActionList actions;
    s.DeleteVariables(names, actions);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
    // One program goes with each layer, the fill that wrote to it.
    EXPECT_EQ(s.ProgramCount(), programs - 2);
    EXPECT_EQ(s.FindVariable("a"), nullptr);
    // Both deletions share one action, so performing it once brings back both variables and both
    // programs.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->Label(), "Delete variable(s)");
    actions[0]->Perform();
    EXPECT_EQ(s.ProgramCount(), programs);
    EXPECT_NE(s.FindVariable("z"), nullptr);
}

TEST(Session, RedoingADeletionAsksForAFreeNameAndCancelStopsCleanly) {
    // Collects the questions the session asks. While no answers are queued, a prompt counts as
    // cancelled.
    testing_support::RecordingQuestions questions;
    Built b;
    Session& s = b.s;
    ActionList created;
    script::VariableRecord& x = Declare(s, script::GetType<int>(), "x", created);
    s.RecordAction(created.front());
    const std::string step = created.front()->Label();
    s.Undo();
    const std::string hidden = x.name;
    // Listed as the step it brings back.
    EXPECT_EQ(s.RedoStack().back()->Label(), step);
    // Undo has hidden the first variable, which frees its name, so a second "x" can take it and
    // force the conflict.
    s.CreateVariable(script::GetType<int>(), "x");

    // Cancelled: the variable stays hidden and the step waits on the redo stack.
    EXPECT_THROW(s.Redo(), ActionCancelled);
    EXPECT_EQ(x.name, hidden);
    EXPECT_EQ(s.RedoStack().size(), 1u);
    ASSERT_EQ(questions.prompted.size(), 1u);
    EXPECT_EQ(questions.prompted[0].first, "Duplicate name");
    EXPECT_EQ(questions.prompted[0].second, "A variable with name \"x\" already exists.");

    // Asked again while the answer is taken too, then the free name is used.
    questions.answers = {"x", "", "x2"};
    // The three answers are used up in turn: "x" is taken, the empty name is not accepted, "x2" is
    // free. With the cancelled prompt before, that makes four questions.
    s.Redo();
    EXPECT_EQ(x.name, "x2");
    EXPECT_EQ(questions.prompted.size(), 4u);
    EXPECT_FALSE(s.CanRedo());
    // The label follows the variable's present name and not the one it had when the step was
    // recorded.
    EXPECT_EQ(s.UndoStack().back()->Label(), "Initialize variable x2");
}

TEST(Session, ProfileProgramsMustNotAssign) {
    testing_support::RecordingQuestions questions;
    Built b;
    Session& s = b.s;
    b.Layer("l");
    script::KProgram assigning = Compiled(s, "FillLayer(l, 1.0)");
    // FillLayer writes to a layer, so the program is refused with a message; the query below
    // changes no variable and runs exactly once.
    EXPECT_FALSE(s.RunTransientProgram(assigning));
    EXPECT_EQ(questions.AllAsked(), "You should enter a program which does not affect any variables.");
    script::KProgram plain = Compiled(s, "SetQuery(1)");
    EXPECT_TRUE(s.RunTransientProgram(plain));
    EXPECT_EQ(plain.Info().ExecutionCounter, 1u);
}

TEST(Session, AFailingRunIsReportedAndLeavesAnEmptyProgram) {
    testing_support::RecordingQuestions questions;
    Built b;
    Session& s = b.s;
    b.SubsetVariable("sub");
    // "sub" has no parent, so MakeSubset of the uninitialised "other" fails.
    script::VariableRecord* other = s.CreateVariable(script::GetType<KSubsetAccess>(), "other");
    ASSERT_NE(other, nullptr);
    script::KProgram p = Compiled(s, "MakeSubset(other, sub, SetQuery(1), SetQuery(1))");
    // The failure does not reach the caller as an exception. It comes back as false, with the
    // message shown and the caller's own program emptied.
    EXPECT_FALSE(s.RunProgram(p));
    EXPECT_FALSE(p.IsDefined());
    EXPECT_EQ(questions.AllAsked(), "You are using an uninitialized subset!\n");
    // The running state must be taken back on the failing path too; -1 means that no program is
    // running.
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(s.RunningProgram(), -1);
}

TEST(Session, ArrangingNeedsAVector) {
    testing_support::RecordingQuestions questions;
    Built b;
    Session& s = b.s;
    script::KProgram p = Compiled(s, "SetQuery(1)");
    EXPECT_FALSE(s.InstallProfileProgram(*s.FindVariable("Complete set"), p, true, false));
    EXPECT_EQ(questions.AllAsked(),
              "A subset must be sorted according to a VECTOR.\n An object of type QUERY was "
              "returned by SetQuery(1).");
    // The refusal comes before anything is recorded, so there is no step to undo.
    EXPECT_FALSE(s.CanUndo());
}

TEST(Session, NothingSelectedGivesNoProfileProgram) {
    testing_support::RecordingQuestions questions;
    Built b;
    Session& s = b.s;
    script::VariableRecord& l = b.Layer("l");
    script::KProgram p;
    s.RunForSelectedEntries(p, l, *s.FindVariable("Complete set"), true);
    EXPECT_FALSE(p.IsDefined());
    std::vector<script::KProgram> programs;
    s.RunForEachSelectedEntry(programs, l, *s.FindVariable("Complete set"), false);
    EXPECT_TRUE(programs.empty());
    // The message stands here twice because each of the two calls reports once and AllAsked joins
    // the texts.
    EXPECT_EQ(questions.AllAsked(), "Nothing selected.Nothing selected.");
}

TEST(Session, CurveProgramsOfStoredCurvesStay) {
    Built b;
    Session& s = b.s;
    CurveItem stored(Compiled(s, "SetQuery(1)"), 3, true);
    CurveItem loose(Compiled(s, "SetQuery(2)"), 4, false);
    ActionList actions;
    // A stored curve keeps its program: the call is accepted but yields no action.
    s.DeleteCurvePrograms({&stored}, actions);
    EXPECT_TRUE(actions.empty());
    s.AddCurvePrograms({&stored}, actions);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->Label(), "Add Profile");
    const std::size_t before = s.ProgramCount();
    s.AddCurveProgram(loose, actions);
    EXPECT_EQ(s.ProgramCount(), before + 1);
    EXPECT_TRUE(loose.GetProgram().Info().UpToDate);
    s.DeleteCurveProgram(loose, actions);
    EXPECT_EQ(s.ProgramCount(), before);
    // The three actions are the adding of the stored curve, the adding of the loose one and its
    // removal, so index 2 is the removal.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[2]->Label(), "Remove Profile");
    // Undoing the removal gives the program back.
    actions[2]->Perform();
    EXPECT_EQ(s.ProgramCount(), before + 1);
}

TEST(Session, LoadSelectionReadsQueriesAndSubsets) {
    Built b;
    Session& s = b.s;
    script::VariableRecord* q = s.CreateVariable(QueryType(), "q");
    std::istringstream in(
        "<Query Name=\"Selection\"><IndexQuery Encryption=\"BASE64\">\nAQAAAAIAAAA=</IndexQuery></Query>");
    XmlReader r(in);
    s.LoadSelection(r, *q);
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_TRUE(static_cast<KQuery*>(q->Value())->Matches(2));
    EXPECT_FALSE(static_cast<KQuery*>(q->Value())->Matches(1));
    // An int variable can take neither a query nor a subset; the call must still leave the reader
    // without an error.
    script::VariableRecord* n = s.CreateVariable(script::GetType<int>(), "n");
    std::istringstream other("<Query Name=\"\"/>");
    XmlReader r2(other);
    s.LoadSelection(r2, *n);
    EXPECT_TRUE(r2.Ok());
}

TEST(Session, ADisplayedProfileBecomesANamedVectorInOneUndoableStep) {
    Built b;
    Session& s = b.s;
    const std::size_t programs = s.ProgramCount();
    script::KProgram shown = Compiled(s, "Profile(1.5, 2.5)");
    // The run computes the vector of 1.5 and 2.5 that the new variable has to hold further down.
    ASSERT_TRUE(s.RunProfileProgram(shown));
    CurveItem curve(shown, 7, false);

    // Everything after the first bar, the second one too, is the comment.
    CurveItem* record = s.InstallCurve("top|first|second", curve, true);
    ASSERT_NE(record, nullptr);
    script::VariableRecord* v = s.FindVariable("top");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->comment, "first|second");
    ASSERT_TRUE(v->Type()->IsSameType(script::GetType<RefTable>()));
    const RefTable& value = *static_cast<const RefTable*>(v->Value());
    ASSERT_EQ(value.Count(), 2u);
    EXPECT_EQ(value.At(1).value, 2.5f);
    EXPECT_EQ(record->Name(), "top");
    // The curve was passed in as not stored; the record that comes back is a stored one carrying
    // the variable's name.
    EXPECT_TRUE(record->IsStored());
    EXPECT_EQ(s.NamedCurves(true).Items().size(), 1u);
    EXPECT_TRUE(s.NamedCurves(false).Items().empty());
    // The variable's own program and the profile's, which now reads the variable.
    EXPECT_EQ(s.ProgramCount(), programs + 2);
    std::ostringstream profileText;
    record->GetProgram().Print(profileText);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // profile's program now begins with the quoted variable name.
    EXPECT_EQ(profileText.str().rfind("'top'", 0), 0u) << profileText.str();
    // The variable, its program and the named curve all belong to this single step, so one Undo
    // removes them together and one Redo brings them back.
    ASSERT_EQ(s.UndoStack().size(), 1u);

    s.Undo();
    EXPECT_EQ(s.FindVariable("top"), nullptr);
    EXPECT_EQ(s.ProgramCount(), programs);
    EXPECT_TRUE(s.NamedCurves(true).Items().empty());
    s.Redo();
    EXPECT_NE(s.FindVariable("top"), nullptr);
    EXPECT_EQ(s.ProgramCount(), programs + 2);
    EXPECT_EQ(s.NamedCurves(true).Items().size(), 1u);
}

namespace {

// Puts a single function into the built-in scope, so that a session filled by it can be told apart
// from one with the core set.
void RegisterOnlyProfile(Session& s) {
    s.BuiltinScope().Add(std::make_shared<ProfileFunction>());
}

} // namespace

TEST(Session, AnInstalledRegistrationFillsEveryNewSession) {
    // The registration is shared by all sessions and is used while a session is constructed, so it
    // has to be set before "installed" is declared.
    SetSessionFunctionRegistration(&RegisterOnlyProfile);
    Session installed;
    // Taken back at once, so that "core" and the sessions of other tests get the core set again.
    // The first session keeps what it was filled with.
    SetSessionFunctionRegistration(nullptr);
    Session core;
    script::KProgram p = installed.NewProgram();
    // Setting the source is enough to look up the function name; the programs are never run.
    EXPECT_NO_THROW(p.SetSource("Profile(1.0, 2.0)"));
    // The core set is left out while a registration is installed.
    script::KProgram q = installed.NewProgram();
    EXPECT_ANY_THROW(q.SetSource("SetQuery(1)"));
    script::KProgram r = core.NewProgram();
    EXPECT_NO_THROW(r.SetSource("SetQuery(1)"));
}
