// The undoable actions of a session: their labels, replaced programs, arrangements, selections, profiles in
// lists and views (closed views skipped, a missing analysis view replaced by the subset's list) and result
// parts edited in place or calculated anew.
#include "session/session_actions.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "script/core/error.h"
#include "session/histogram.h"
#include "session/result_part.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "session_script_support.h"

using session::ActionPtr;
using session::AddAnaViewCurveAction;
using session::AddCurveAction;
using session::AddCurveProgramAction;
using session::AddScriptAction;
using session::AddViewCurveAction;
using session::ArrangeAction;
using session::BackupSelectAction;
using session::ChangeCalcAction;
using session::ChangeVarNameAction;
using session::CurveItem;
using session::CurveList;
using session::DeleteAnaViewCurveAction;
using session::DeleteCurveAction;
using session::DeleteCurveProgramAction;
using session::DeleteScriptAction;
using session::DeleteVarAction;
using session::DeleteViewCurveAction;
using session::DoCalcAction;
using session::EditScriptAction;
using session::EditVarAction;
using session::FindSubsetLayer;
using session::KResultPart;
using session::KSelection;
using session::KSubsetAccess;
using session::LockVarAction;
using session::NewScriptAction;
using session::NewVarAction;
using session::RemoveVarAction;
using session::ReplaceScriptAction;
using session::Session;
using session::SessionActionFrame;
using session::SetKeyAction;
using session::Subset;
using session::SubsetLayer;
using session::UnChangeCalcAction;
using session::UndoSelectAction;
using session::UnRemoveVarAction;

using namespace session_script;

namespace {

// A result part holding one number; valid once it holds one.
class NumberPart : public KResultPart {
public:
    NumberPart(bool rows, SubsetLayer* owner) : KResultPart(rows, owner) {}
    // A part of another class is refused with false and leaves this one unchanged. Presence is
    // copied with the number, so copying a cleared part clears this one.
    bool CopyFrom(const KResultPart& other) override {
        const auto* o = dynamic_cast<const NumberPart*>(&other);
        if (!o) return false;
        value = o->value;
        present_ = o->IsPresent();
        return true;
    }
    // The clone carries the presence flag too, so a saved copy still tells whether the part was
    // valid at that moment.
    std::unique_ptr<KResultPart> Clone() const override {
        auto c = std::make_unique<NumberPart>(*this);
        c->value = value;
        c->present_ = present_;
        return c;
    }
    // Calculating does nothing, so a number that returns in the tests below can only have come
    // from a saved copy.
    void Calculate(const ProgressLink&) override {}
    // The action labels begin with this name, as in "Number(sub,l)".
    const char* TypeName() const override { return "Number"; }
    bool IsValid() const override { return present_; }
    void Clear() override {
        present_ = false;
        value = 0;
    }
    void WriteXml(XmlWriter&) const override {}
    void ReadXml(XmlReader&) override {}
    // The analysis view in the edited-part test is registered under this same number, which is how
    // a part finds the view that shows it.
    int TypeId() const override { return 9; }
    void Set(int v) {
        value = v;
        present_ = true;
    }
    int value = 0;
};

// Joins all programs in the order the session gives them, so comparing two texts checks their
// content and their positions at once.
std::string ProgramSet(const Session& s) {
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    std::string out;
    for (const script::KProgram& p : programs) {
        std::ostringstream os;
        p.Print(os);
        out += os.str() + ";";
    }
    return out;
}

} // namespace

TEST(SessionActions, LabelsNameTheChange) {
    Built b;
    Session& s = b.s;
    SessionActionFrame frame(s);
    script::VariableRecord& l = b.Layer("l");
    script::VariableRecord& sub = b.SubsetVariable("sub");
    script::VariableRecord* gone = s.CreateVariable(script::GetType<int>(), "gone");
    s.HideVariable("gone");
    script::KProgram p = Compiled(s, "FillLayer(l, 1.0)");
    CurveItem curve(Compiled(s, "Profile(1.0, 2.0)"), 3, false);
    // AddCurveAction refers to the item inside a list, so its label needs a real list entry and
    // not the loose `curve`.
    CurveList list;
    CurveItem* listed = list.Add(curve);
    ASSERT_NE(listed, nullptr);
    // The pairing of `sub` with `l` owns the part; the part's labels name both.
    SubsetLayer* pairing = FindSubsetLayer(static_cast<KSubsetAccess*>(sub.Value())->GetSubset(), &l);
    ASSERT_NE(pairing, nullptr);
    NumberPart part(true, pairing);

    const std::vector<ActionPtr> newVar = {std::make_shared<NewVarAction>(s, l)};
    // The flag of ArrangeAction chooses between row and column in the label. NewScriptAction
    // appends the printed programs, so an empty list leaves the bare "Add :". Steps that are
    // opposites may share a label, as the three calculation steps do.
    const struct {
        ActionPtr action;
        std::string label;
    } cases[] = {
        {std::make_shared<LockVarAction>(s, l, true), "Lock variable l"},
        {std::make_shared<NewVarAction>(s, l), "Initialize variable l"},
        {std::make_shared<DeleteVarAction>(s, *gone), "Delete variable gone"},
        {std::make_shared<SetKeyAction>(frame, 1, 2), "Change Selection"},
        {std::make_shared<ArrangeAction>(s, sub, true, false), "Arrange row entries of sub"},
        {std::make_shared<ArrangeAction>(s, sub, false, true), "Arrange column entries of sub"},
        {std::make_shared<EditScriptAction>(s, p, "FillLayer(l, 2.0)"), "Edit Command"},
        {std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{p}),
         "Add :FillLayer('l', 1.0);\n"},
        {std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{}), "Add :"},
        {std::make_shared<DeleteScriptAction>(s, std::vector<script::KProgram>{p}), "Remove script"},
        {std::make_shared<AddCurveProgramAction>(s, std::vector<script::KProgram>{p}), "Add Profile"},
        {std::make_shared<DeleteCurveProgramAction>(s, std::vector<script::KProgram>{p}), "Remove Profile"},
        {std::make_shared<AddCurveAction>(*listed, list), "Add Profile"},
        {std::make_shared<DeleteCurveAction>(curve, list, false), "Delete Profile"},
        {std::make_shared<AddViewCurveAction>(curve, true, nullptr, &sub), "Add Profile"},
        {std::make_shared<AddAnaViewCurveAction>(curve, true, nullptr, &sub, 4), "Add Profile"},
        {std::make_shared<DeleteViewCurveAction>(curve, true, nullptr, &sub), "Delete Profile"},
        {std::make_shared<DeleteAnaViewCurveAction>(curve, true, nullptr, &sub, 4), "Delete Profile"},
        {std::make_shared<BackupSelectAction>(*s.GetSelection(true)), "Selection"},
        {std::make_shared<ChangeCalcAction>(s, part, p), "Number(sub,l)"},
        {std::make_shared<DoCalcAction>(s, part, p, 3), "Number(sub,l)"},
        {std::make_shared<UnChangeCalcAction>(s, part, p), "Number(sub,l)"},
        {std::make_shared<AddScriptAction>(newVar), "Add Script(s)"},
        {std::make_shared<EditVarAction>(newVar), "Edit Variables"},
        {std::make_shared<UndoSelectAction>(newVar), "Replace Selection(s)"},
        {std::make_shared<ReplaceScriptAction>(s, std::vector<script::KProgram>{p},
                                               std::vector<script::KProgram>{}),
         "Replace commands"},
        {std::make_shared<RemoveVarAction>(s, std::vector<script::KProgram>{}, std::vector{&l}),
         "Delete variable(s)"},
        {std::make_shared<UnRemoveVarAction>(s, l, script::KProgram()), "Initialize variable l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.action->Label(), c.label);
    }
    const std::string rename = ChangeVarNameAction(frame, l, "m", "l").Label();
    // The rename label is checked in pieces: its beginning, its end and the variable's name
    // between them. Neither "Change " nor " name" contains an l, so the letter searched for must
    // come from the middle.
    EXPECT_EQ(rename.rfind("Change ", 0), 0u) << rename;
    EXPECT_EQ(rename.substr(rename.size() - 5), " name") << rename;
    EXPECT_NE(rename.find('l'), std::string::npos) << rename;
}

TEST(SessionActions, LockingOnlyAlternatesItsFlag) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& l = b.Layer("l");
    // Perform carries out a step and returns the one that reverses it; undo and redo are built
    // from this exchange.
    ActionPtr inverse = LockVarAction(s, l, true).Perform();
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(inverse->Label(), "Lock variable l");
    // Performing the step leaves the variable itself unlocked; what changes hands is the flag
    // inside the action.
    EXPECT_FALSE(s.GetVarInfo(&l)->locked);
    // The inverse can be performed in turn and again yields a step, so the pair can alternate
    // without end.
    EXPECT_NE(inverse->Perform(), nullptr);
}

TEST(SessionActions, ReplacedProgramsComeBackInTheirPlace) {
    Built b;
    Session& s = b.s;
    b.Layer("l");
    script::KProgram old = Command(s, "FillLayer(l, 1.0)");
    // Taken before the exchange, as the reference that Undo has to reach.
    const std::string before = ProgramSet(s);
    script::KProgram replacement = Compiled(s, "FillLayer(l, 2.0)");
    // The exchange is made by hand first. RecordAction does not perform anything; it only stores
    // the step that can take the change back.
    s.RemoveProgram(old);
    ASSERT_TRUE(s.AddProgram(replacement));
    // The first list names the programs now in the session, the second those that Undo puts back
    // in their stead.
    s.RecordAction(std::make_shared<ReplaceScriptAction>(s, std::vector<script::KProgram>{replacement},
                                                         std::vector<script::KProgram>{old}));
    const std::string after = ProgramSet(s);
    // If both texts were equal, the comparisons after Undo and Redo would prove nothing.
    ASSERT_NE(after, before);
    s.Undo();
    EXPECT_EQ(ProgramSet(s), before);
    // Undo puts the inverse step on the redo stack, and it keeps the same label.
    EXPECT_EQ(s.RedoStack().back()->Label(), "Replace commands");
    s.Redo();
    EXPECT_EQ(ProgramSet(s), after);
}

TEST(SessionActions, ArrangingUndoesToAscendingOrder) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& complete = *s.FindVariable("Complete set");
    Subset& subset = static_cast<KSubsetAccess*>(complete.Value())->GetSubset();
    ASSERT_EQ(subset.Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // Drops steps recorded so far, so that the count of one below means the arrangement alone.
    s.ActionManager::Clear();
    // Descending by the vector's values; positions without a value go last.
    script::KProgram order = Compiled(s, "Profile(1.0, 2.0)");
    // InstallProfileProgram records its own step, so unlike the other tests there is no
    // RecordAction here.
    ASSERT_TRUE(s.InstallProfileProgram(complete, order, true, false));
    const std::vector<std::uint32_t> arranged = subset.Rows().Entries();
    // The new order must differ from the ascending one, or Undo would have nothing visible to
    // restore.
    ASSERT_NE(arranged, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(s.UndoStack().size(), 1u);
    EXPECT_EQ(s.UndoStack().back()->Label(), "Arrange row entries of Complete set");

    s.Undo();
    EXPECT_EQ(subset.Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // Undo removes the ordering program together with the order; otherwise the subset would still
    // claim to be arranged by it.
    EXPECT_FALSE(subset.Rows().OrderProgram().IsDefined());
    s.Redo();
    EXPECT_EQ(subset.Rows().Entries(), arranged);
    // Redo restores both, the positions and the program that produced them.
    EXPECT_TRUE(subset.Rows().OrderProgram().IsDefined());
}

TEST(SessionActions, ASelectionStepGivesBackTheEarlierFlagsAndQuery) {
    Built b;
    Session& s = b.s;
    KSelection& selection = *s.GetSelection(true);
    selection.Select(testing_support::Entries({1}), KSelection::kReplace);
    // The order matters: Backup must come before the new Select, because the recorded step takes
    // its earlier state from what was saved here.
    selection.Backup();
    selection.Select(testing_support::Entries({2, 3}), KSelection::kReplace);
    // The step is recorded after the change, when the selection holds both the new state and the
    // saved one.
    s.RecordAction(std::make_shared<BackupSelectAction>(selection));

    s.Undo();
    EXPECT_EQ(selection.SelectedFlags(), (std::vector<std::uint8_t>{0, 1, 0, 0, 0}));
    std::ostringstream query;
    // Printing below goes through this pointer, so a missing query has to stop the test.
    ASSERT_NE(selection.Query(), nullptr);
    selection.Query()->Print(query);
    // Entry 1 prints as 2, because printed queries count from 1.
    EXPECT_EQ(query.str(), "SetQuery(2)");
    s.Redo();
    // Undo saved the state it replaced, and Redo brings back entries 2 and 3 from it.
    EXPECT_EQ(selection.SelectedFlags(), (std::vector<std::uint8_t>{0, 0, 1, 1, 0}));
}

TEST(SessionActions, ProfilesLeaveAndReturnToTheirList) {
    Built b;
    Session& s = b.s;
    CurveItem curve(Compiled(s, "Profile(1.0, 2.0)"), 3, true);
    CurveList& list = s.NamedCurves(true);
    CurveItem* item = list.Add(curve);
    ASSERT_NE(item, nullptr);
    // The step is given the item inside the list, not the local `curve`, since it is that entry it
    // has to find and remove.
    s.RecordAction(std::make_shared<AddCurveAction>(*item, list));
    s.Undo();
    // The item is destroyed here, so `item` must not be used from now on; the checks after Redo go
    // through the list instead.
    EXPECT_TRUE(list.Items().empty());
    s.Redo();
    ASSERT_EQ(list.Items().size(), 1u);
    // The profile that returns is a new list entry, so its stored mark and colour are compared to
    // show that they were kept.
    EXPECT_TRUE(list.Items().front().IsStored());
    EXPECT_EQ(list.Items().front().Colour(), 3);
    // An item that left the list otherwise is no longer undone.
    list.Items().clear();
    // The step checks whether its item is still in the list; a step that is not valid gets passed
    // over by Undo.
    EXPECT_FALSE(s.UndoStack().back()->IsValid());
}

TEST(SessionActions, ViewProfilesFollowTheirViewAndClosedViewsAreSkipped) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& sub = b.SubsetVariable("sub");
    const KSubsetAccess& access = *static_cast<KSubsetAccess*>(sub.Value());
    CurveItem curve(Compiled(s, "Profile(1.0, 2.0)"), 3, false);
    // Keeps a log of the calls it receives, so the order of calls can be compared as well as their
    // number.
    RecordingView view(access);
    s.RecordAction(std::make_shared<AddViewCurveAction>(curve, true, &view, &sub));
    s.Undo();
    s.Redo();
    // The first two calls come from Undo and the last two from Redo. Recording the step caused
    // none, because the profile was taken to be in the view already.
    EXPECT_EQ(view.log, (std::vector<std::string>{"activate", "remove", "add", "activate"}));

    // After the view closed, its steps are dropped and the older one is undone.
    SessionActionFrame frame(s);
    // The older step, holding -1 for both current entries; it lies below the one of the view that
    // closes.
    s.RecordAction(std::make_shared<SetKeyAction>(frame, -1, -1));
    RecordingView closing(access);
    s.RecordAction(std::make_shared<AddViewCurveAction>(curve, true, &closing, &sub));
    closing.Close();
    // Moves away from -1 so that the check after Undo can tell whether the older step was really
    // performed.
    s.SetCurrentEntries(2, 1);
    // One call is enough: it drops the step of the closed view and goes on to the next valid one.
    s.Undo();
    // Nothing follows "close", so the step of the closed view did not reach it.
    EXPECT_EQ(closing.log, (std::vector<std::string>{"close"}));
    EXPECT_EQ(s.CurrentRow(), -1);

    // A subset that is gone is an undefined reference.
    AddViewCurveAction orphan(curve, true, &view, s.FindVariable("_row"));
    // The variable given here is not a subset. That is reported as an error, unlike a closed view,
    // which merely makes a step invalid.
    EXPECT_THROW(orphan.IsValid(), KError);
}

TEST(SessionActions, WithoutItsAnalysisViewAProfileGoesToTheSubsetsList) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& sub = b.SubsetVariable("sub");
    const KSubsetAccess& access = *static_cast<KSubsetAccess*>(sub.Value());
    CurveItem curve(Compiled(s, "Profile(1.0, 2.0)"), 3, false);
    // The step stands for a deletion that has happened, so performing it puts the profile back.
    // The null view means that no analysis view was open, and 4 is the kind of view it belonged
    // to.
    DeleteAnaViewCurveAction lost(curve, false, nullptr, &sub, 4);
    ASSERT_TRUE(lost.IsValid());
    ActionPtr inverse = lost.Perform();
    ASSERT_NE(inverse, nullptr);
    // The false passed to the action picks the column list; the row list below has to stay empty.
    EXPECT_EQ(access.GetCurves(false).Items().size(), 1u);
    EXPECT_TRUE(access.GetCurves(true).Items().empty());
    // The inverse finds the profile in the subset's list and removes it from there again.
    inverse->Perform();
    EXPECT_TRUE(access.GetCurves(false).Items().empty());

    // With the view registered for its kind, the view gets the profile.
    RecordingView analysis(access);
    // Registered under the same kind and axis as the step, which are the two values it is looked
    // up by.
    access.AddAnalysisView(4, false, &analysis);
    DeleteAnaViewCurveAction shown(curve, false, &analysis, &sub, 4);
    ASSERT_NE(shown.Perform(), nullptr);
    EXPECT_EQ(analysis.log, (std::vector<std::string>{"add", "activate"}));
    // The profile went to the view, so it must not appear in the subset's list as well.
    EXPECT_TRUE(access.GetCurves(false).Items().empty());
    // A recorded view that is no longer the one of its kind makes the step invalid.
    RecordingView other(access);
    // `other` was not registered, so it does not match the view now listed for kind 4. A null
    // view, as in the first case, remains valid.
    EXPECT_FALSE(DeleteAnaViewCurveAction(curve, false, &other, &sub, 4).IsValid());
}

TEST(SessionActions, AnEditedResultPartComesBackFromItsCopy) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& l = b.Layer("l");
    script::VariableRecord& sub = b.SubsetVariable("sub");
    SubsetLayer* pairing = FindSubsetLayer(static_cast<KSubsetAccess*>(sub.Value())->GetSubset(), &l);
    ASSERT_NE(pairing, nullptr);
    // The pairing takes over the part, and the returned pointer refers to the part it keeps. The
    // cast is sound because a NumberPart was just put in.
    auto* part = static_cast<NumberPart*>(pairing->InsertResult(std::make_unique<NumberPart>(true, pairing)));
    ASSERT_NE(part, nullptr);
    part->Set(5);
    RecordingView analysis(*static_cast<KSubsetAccess*>(sub.Value()));
    // Kind 9 and the row axis match the part's TypeId and its own axis, so the step can tell this
    // view about the change.
    static_cast<KSubsetAccess*>(sub.Value())->AddAnalysisView(9, true, &analysis);
    script::KProgram program = Command(s, "FillLayer(l, 1.0)");

    // The action copies the part as it is now, holding 5, so it must be created before the edit to
    // 8.
    s.RecordAction(std::make_shared<ChangeCalcAction>(s, *part, program));
    part->Set(8);
    s.Undo();
    EXPECT_EQ(part->value, 5);
    // The saved copy was valid, so the program that belongs to the restored part counts as up to
    // date.
    EXPECT_TRUE(program.Info().UpToDate);
    // The view is told of the new result once for the one Undo.
    EXPECT_EQ(analysis.log, (std::vector<std::string>{"result"}));
    s.Redo();
    // Undo copied the part before restoring it, which is where the 8 comes from.
    EXPECT_EQ(part->value, 8);

    // A part that was not valid when saved is cleared, and its program is left out of date.
    part->Clear();
    // The copy is taken from a cleared part, so there is no result to return to.
    s.RecordAction(std::make_shared<ChangeCalcAction>(s, *part, program));
    part->Set(11);
    s.Undo();
    // The 11 entered after the recording is gone, and the part is empty rather than holding an
    // older number such as 8.
    EXPECT_FALSE(part->IsValid());
    EXPECT_FALSE(program.Info().UpToDate);
}

TEST(SessionActions, ANewCalculationUndoesWithItsStamp) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& l = b.Layer("l");
    script::VariableRecord& sub = b.SubsetVariable("sub");
    SubsetLayer* pairing = FindSubsetLayer(static_cast<KSubsetAccess*>(sub.Value())->GetSubset(), &l);
    auto* part = static_cast<NumberPart*>(pairing->InsertResult(std::make_unique<NumberPart>(true, pairing)));
    part->Set(1);
    // The stamp tells which program last calculated the part. It is kept apart from the number, so
    // the test gives both distinct values: 1 with 4, then 2 with 6.
    part->SetLastProgram(4);
    // The old stamp is handed over separately and must be read before SetLastProgram changes it.
    // An empty program will do, as nothing is calculated here.
    s.RecordAction(std::make_shared<DoCalcAction>(s, *part, script::KProgram(), part->LastProgram()));
    part->Set(2);
    part->SetLastProgram(6);
    s.Undo();
    EXPECT_EQ(part->value, 1);
    // Restoring the number without its stamp would credit the old result to the newer program.
    EXPECT_EQ(part->LastProgram(), 4);
    s.Redo();
    EXPECT_EQ(part->value, 2);
    // Undo noted the stamp 6 before going back to 4, so Redo can restore the pair.
    EXPECT_EQ(part->LastProgram(), 6);

    // Once the layer is gone, the step is an undefined reference.
    s.RecordAction(std::make_shared<DoCalcAction>(s, *part, script::KProgram(), part->LastProgram()));
    s.ReleaseLayer(l);
    // The step is not silently dropped like that of a closed view: without its layer the part
    // cannot be found, and Undo passes the error on.
    EXPECT_THROW(s.Undo(), KError);
}
