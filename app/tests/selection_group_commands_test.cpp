// The selection commands and selection to group from the frame: each change is one undo step, the
// selection variable keeps one selection program behind its defining one, and the dialog writes the call
// of the chosen action.
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/commands/group_commands.h"
#include "app/workbench/commands/selection_commands.h"
#include "dialogs/entries/sel_to_group_dlg.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/kquery.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"
#include "session/groups.h"
#include "session/selection.h"

using session::Group;
using session::Groups;
using session::KSelection;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Drives the selection commands through a real frame and judges them by what they leave behind:
// the text of the newest program, the programs that write the selection variable, and the depth of
// the undo stack. Tests take the undo depth after their setup and compare it with the depth
// afterwards, so setup programs do not count. Entries are zero-based here, while queries in
// program text count from one, so entries 1 and 3 appear there as SetQuery(2, 4).
class SelectionGroupCommandsTest : public CommandDialogTest {
protected:
    KSelection& Rows() { return *S().GetSelection(true); }
    std::vector<script::KProgram> SelectionPrograms() {
        std::vector<script::KProgram> writers;
        S().CollectWriters(writers, *Rows().GetVariable());
        return writers;
    }
    // Toggle flips an entry, so naming one that is already selected clears it. The refresh at the
    // end turns the hand changes into the selection program, which is why a call with two entries
    // still costs a single undo step.
    void Select(std::initializer_list<std::uint32_t> entries) {
        for (std::uint32_t e : entries)
            Rows().Toggle(e);
        RefreshQuerySelections(*frame_);
    }
    std::size_t Undo() { return S().UndoStack().size(); }
};

TEST_F(SelectionGroupCommandsTest, HandSelectionsBecomeOneProgramBehindTheDefiningOne) {
    const std::size_t before = SelectionPrograms().size();
    const std::size_t undo = Undo();
    Select({1, 3});
    EXPECT_EQ(SelectionPrograms().size(), before + 1);
    // rfind with start 0 can match at the first character alone, so this is a "starts with" test.
    EXPECT_EQ(NewestProgramText().rfind("RowSetSel(", 0), 0u) << NewestProgramText();
    EXPECT_EQ(Undo(), undo + 1);
    Select({4});
    EXPECT_EQ(SelectionPrograms().size(), before + 1) << "the later change replaces the program";
    EXPECT_TRUE(Rows().IsSelected(4));
    // Clearing the row selection (F5) removes the selection program; the defining one stays.
    ASSERT_TRUE(frame_->RunCommand(727));
    EXPECT_EQ(SelectionPrograms().size(), before);
    EXPECT_FALSE(Rows().HasSelected());
    // Three steps: the two Select calls and the clearing command.
    EXPECT_EQ(Undo(), undo + 3);
    // Invert without a query selects every entry.
    ASSERT_TRUE(frame_->RunCommand(32907));
    EXPECT_EQ(Rows().CountSelected(), 6u);
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Rows().HasSelected());
}

TEST_F(SelectionGroupCommandsTest, SelectionToGroupWithoutSelectionSaysSo) {
    ScopedBoxAnswers boxes;
    const std::size_t undo = Undo();
    OnSelectionToGroup(*frame_, true);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Nothing selected.");
    EXPECT_EQ(Undo(), undo);
}

// The two groups are stored before the undo depth is read, so the final count covers the dialog's
// program alone.
TEST_F(SelectionGroupCommandsTest, SelectionToGroupWritesTheChosenActionsCall) {
    Groups& groups = *S().GetCurrentGroups(true);
    const std::string grouping = groups.Name();
    ASSERT_FALSE(grouping.empty());
    Store("GroupAdd(" + grouping + ", \"A\")");
    Store("GroupAdd(" + grouping + ", \"B\")");
    Select({1, 3});
    const std::size_t undo = Undo();
    // The handler has to be armed before the command runs, because the modal dialog keeps control
    // inside OnSelectionToGroup until it is closed.
    OnNextModal fill([&](QWidget* w) {
        // No overlap: replacing is the only action on one group that means something.
        EXPECT_TRUE(FindControl<QRadioButton>(w, 1061)->isChecked());
        EXPECT_FALSE(FindControl<QRadioButton>(w, 1060)->isEnabled());
        EXPECT_FALSE(FindControl<QRadioButton>(w, 1062)->isEnabled());
        auto* list = FindControl<QListWidget>(w, SelToGroupDlg::kListId);
        ASSERT_EQ(list->count(), 2);
        list->setCurrentRow(1);
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    OnSelectionToGroup(*frame_, true);
    ASSERT_TRUE(fill.Seen());
    ASSERT_TRUE(WaitIdle());
    const std::string text = NewestProgramText();
    // Row 1 of the list is "B", and entries 1 and 3 become 2 and 4. The grouping is a variable and
    // stands in single quotes; the group name is a string in double quotes.
    EXPECT_EQ(text, "GroupReplaceBy('" + grouping + "', \"B\", SetQuery(2, 4))");
    EXPECT_EQ(Undo(), undo + 1);
    const Group* b = &groups.GetGroupConst("B");
    EXPECT_TRUE(groups.IsMember(1, b));
    EXPECT_TRUE(groups.IsMember(3, b));
    EXPECT_FALSE(groups.IsMember(2, b));
}

// BuildProgram is called on a dialog that is not shown. With no group chosen, actions 0, 1 and 2
// must refuse, while action 3 writes a call that names no group.
TEST_F(SelectionGroupCommandsTest, RemoveAllGroupsNeedsNoGroupTheOthersDo) {
    Groups& groups = *S().GetCurrentGroups(true);
    Store("GroupAdd(" + groups.Name() + ", \"A\")");
    Select({2});
    const KSelection& selection = Rows();
    SelToGroupDlg dialog(groups, selection);
    dialog.group = nullptr;
    for (int action : {0, 1, 2}) {
        dialog.action = action;
        script::KProgram p = S().NewProgram();
        EXPECT_FALSE(dialog.BuildProgram(p, groups.Name())) << action;
    }
    dialog.action = 3;
    script::KProgram p = S().NewProgram();
    ASSERT_TRUE(dialog.BuildProgram(p, groups.Name()));
    std::ostringstream os;
    p.Print(os);
    EXPECT_EQ(os.str(), "GroupClear('" + groups.Name() + "', SetQuery(3))");
}

// Choices count from one, so 2 is "B". With three groups, 5 lies beyond the last group and is
// refused without adding an undo step; the two accepted choices account for the two steps at the
// end.
TEST_F(SelectionGroupCommandsTest, GroupMenuChoiceAddsToTheGroupOrClearsAll) {
    Groups& groups = *S().GetCurrentGroups(true);
    const std::string g = groups.Name();
    for (const char* n : {"A", "B", "C"})
        Store("GroupAdd(" + g + ", \"" + n + "\")");
    Select({1, 3});
    const std::size_t undo = Undo();
    ASSERT_TRUE(ApplyGroupMenuChoice(*frame_, true, 2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(NewestProgramText(), "GroupAddTo('" + g + "', \"B\", SetQuery(2, 4))");
    EXPECT_TRUE(groups.IsMember(3, &groups.GetGroupConst("B")));
    EXPECT_FALSE(ApplyGroupMenuChoice(*frame_, true, 5)) << "between the groups and None: no id";
    ASSERT_TRUE(ApplyGroupMenuChoice(*frame_, true, 23));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(NewestProgramText(), "GroupClear('" + g + "', SetQuery(2, 4))");
    EXPECT_TRUE(groups.GroupsOf(3).empty());
    EXPECT_EQ(Undo(), undo + 2);
}

TEST_F(SelectionGroupCommandsTest, GroupMenuNumbersGroupsFromOneAndNoneAfterTwenty) {
    Groups& groups = *S().GetCurrentGroups(true);
    for (const char* n : {"A", "B", "C"})
        Store("GroupAdd(" + groups.Name() + ", \"" + n + "\")");
    GroupMenu menu;
    menu.Build(groups);
    std::vector<int> ids;
    for (QAction* a : menu.actions())
        ids.push_back(GroupMenu::IdOf(a));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 23}));
    EXPECT_EQ(menu.actions().back()->text(), "None");
}

} // namespace
} // namespace frame

namespace frame {
namespace {

class SelectionToggleTest : public CommandDialogTest {
protected:
    KSelection& Rows() { return *S().GetSelection(true); }
    // Returns the selected entries in ascending order, so a test can compare them with a literal
    // list.
    std::vector<std::uint32_t> Selected() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t e = 0; e < Rows().Size(); ++e)
            if (Rows().IsSelected(e)) out.push_back(e);
        return out;
    }
};

// Entry 2 alone makes the set {1, 2, 3} partly selected, so the first call selects all three and
// returns true. The second call finds them all selected, clears them and returns false.
TEST_F(SelectionToggleTest, ToggledSetsSelectAllWhenPartlySelectedAndClearWhenAll) {
    ToggleEntry(*frame_, true, 2);
    const std::uint32_t set[] = {1, 2, 3};
    EXPECT_TRUE(ToggleEntries(*frame_, true, set));
    EXPECT_EQ(Selected(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_FALSE(ToggleEntries(*frame_, true, set));
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(Rows().IsDirty()) << "hand changes wait for the commit";
    // Read while the hand changes are still uncommitted. The two ToggleAll calls below must each
    // add a step of their own, giving undo + 2.
    const std::size_t undo = S().UndoStack().size();
    ToggleAll(*frame_, true);
    EXPECT_EQ(Selected().size(), 6u);
    ToggleAll(*frame_, true);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(S().UndoStack().size(), undo + 2);
}

TEST_F(SelectionToggleTest, AppliedQueriesCombineByModeAndAreOneStep) {
    // Runs the text as a program and returns the resulting query by value, so it outlives the
    // program that is local to the lambda.
    const auto query = [&](const std::string& text) {
        script::KProgram p = S().NewProgram();
        EXPECT_TRUE(p.SetSource(text));
        EXPECT_TRUE(S().RunProgram(p));
        return *static_cast<const KQuery*>(p.GetResultValue()->value);
    };
    const KQuery a = query("SetQuery(1, 2, 3)"), b = query("SetQuery(3, 4)");
    const std::size_t undo = S().UndoStack().size();
    // Mode 0 replaces the selection: SetQuery(1, 2, 3) gives entries 0, 1, 2. Mode 1 intersects
    // that with {2, 3} and leaves {2}. Mode 3 is exclusive or: {2} against {0, 1, 2} leaves {0,
    // 1}.
    ApplyQueries(*frame_, a.Get(), nullptr, 0);
    EXPECT_EQ(Selected(), (std::vector<std::uint32_t>{0, 1, 2}));
    ApplyQueries(*frame_, b.Get(), nullptr, 1);
    EXPECT_EQ(Selected(), (std::vector<std::uint32_t>{2})) << "and";
    ApplyQueries(*frame_, a.Get(), nullptr, 3);
    EXPECT_EQ(Selected(), (std::vector<std::uint32_t>{0, 1})) << "xor";
    EXPECT_EQ(S().UndoStack().size(), undo + 3);
    ApplyQueries(*frame_, nullptr, nullptr, 0);
    EXPECT_EQ(S().UndoStack().size(), undo + 3) << "no query, nothing";
}

// A window that waits for its queries in the background, as the frame's query host.
class QueueHost : public QueryProgressHost, public session::CalcGuiElement {
public:
    // The host is its own progress element, so one object serves both interfaces.
    session::CalcGuiElement& ProgressElement() override { return *this; }
    void HoldCalculation(std::unique_ptr<session::CalculationInterface> c) override { held = std::move(c); }
    platform::MessageTarget* GetWindow() override { return &window; }
    void EndNotice() override {}
    void ClearSteps() override {}
    void AddStep(const thread::Calculation*, const std::string&) override {}
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    void PostToOwner(platform::Message) override {}
    void DestroyWindow() override {}

    // Declared before the calculation and therefore destroyed after it, so the queue that receives
    // the worker's messages outlives the calculation.
    platform::RecordingMessageQueue window;
    std::unique_ptr<session::CalculationInterface> held;
};

// The background path has three stages: the worker evaluates the queries and posts its finish
// message, Finish puts the result into the selection, and AdaptRowSelections turns it into an undo
// step. The undo depth is checked between the last two to show that Finish alone records nothing.
TEST_F(SelectionToggleTest, QueriesAppliedInTheBackgroundSelectOnTheWorkerAndTheHostAdaptsThem) {
    script::KProgram p = S().NewProgram();
    ASSERT_TRUE(p.SetSource("SetQuery(1, 4)"));
    ASSERT_TRUE(S().RunProgram(p));
    const KQuery rows = *static_cast<const KQuery*>(p.GetResultValue()->value);
    const std::size_t undo = S().UndoStack().size();

    QueueHost host;
    ASSERT_TRUE(ApplyQueries(*frame_, rows.Get(), nullptr, 0, host));
    ASSERT_NE(host.held, nullptr) << "the host keeps the calculation";
    ASSERT_TRUE(host.window.WaitFor(calc_message::kFinished, std::chrono::seconds(20)));
    host.held->Finish();
    EXPECT_EQ(Selected(), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(S().UndoStack().size(), undo) << "until the host adapts the selections";
    AdaptRowSelections(*frame_);
    EXPECT_EQ(S().UndoStack().size(), undo + 1);

    QueueHost idle;
    EXPECT_FALSE(ApplyQueries(*frame_, nullptr, nullptr, 0, idle)) << "no query, nothing started";
    EXPECT_EQ(idle.held, nullptr);
}

} // namespace
} // namespace frame
