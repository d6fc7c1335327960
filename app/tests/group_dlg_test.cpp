// The groups dialog: each button writes its group call, the calls run at once and their undo steps are
// collected; from the Groups menu the collected steps are one undo step.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/commands/group_commands.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/edit_query_dlg.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/group_helper_dialogs.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/index_set_query.h"
#include "query/query_builder_model.h"
#include "query/ui/query_builder_window.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"

using session::AxisBlockLayout;
using session::Groups;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Acts on the next modal widget other than `previous` (a dialog that opens when another closes).
class OnModalAfter {
public:
    // Polls every 10 ms instead of waiting for one event, because the dialog it wants opens only
    // once `previous` has gone. `previous` is only compared, not dereferenced, so it may already
    // be destroyed by then.
    OnModalAfter(QWidget* previous, std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this, previous] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w != previous && w->isVisible()) {
                // Stopped before `act_` runs: the action can spin an event loop of its own, and a
                // further tick there would act on the dialog a second time.
                timer_.stop();
                seen = true;
                act_(w);
            }
        });
        timer_.start(10);
    }
    // Stays false when no other modal came up, so a test checks it before trusting what `act_` was
    // to do.
    bool seen = false;

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
};

// Prints the program and keeps what stands before the first ';', so a test compares one call.
// Without a ';', `find` gives npos and the whole text comes back; a name containing ';' would be
// cut short.
std::string Text(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    std::string t = os.str();
    return t.substr(0, t.find(';'));
}

// Runs the dialog's handlers directly on the fixture's session. The handlers block in modal
// dialogs, so each answer has to be armed before the call that opens the dialog.
class GroupDlgTest : public CommandDialogTest {
protected:
    void SetUp() override {
        CommandDialogTest::SetUp();
        // The calls the dialog writes name their grouping, so the expected texts are built from
        // the current row grouping's name and not from a fixed one.
        grouping = S().GetCurrentGroups(true)->Name();
    }
    // Arms the answer to the next text dialog and returns at once; the handler called afterwards
    // opens that dialog. The pointer itself is captured, so `text` must still be valid then, as a
    // literal is. The answer lives in `typed` until the next call replaces it.
    void Type(const char* text) {
        typed = std::make_unique<OnNextModal>([text](QWidget* w) {
            FindControl<QLineEdit>(w, CTextDialog::kEditId)->setText(text);
            static_cast<QDialog*>(w)->accept();
        });
    }
    // Replaces the selection, so an empty list leaves no row selected. Rows count from 0 and must
    // exist, since `topLevelItem` gives null beyond the end.
    void SelectRows(GroupDlg& d, std::initializer_list<int> rows) {
        auto* list = FindControl<QTreeWidget>(&d, GroupDlg::kListId);
        list->clearSelection();
        for (int r : rows)
            list->topLevelItem(r)->setSelected(true);
    }
    std::string grouping;
    std::unique_ptr<OnNextModal> typed;
};

TEST_F(GroupDlgTest, AddAsksAboutTheSelectionOnlyWhenThereIsOne) {
    GroupDlg d(S(), true);
    // The one Yes is still unused after the first group, as no question came, and answers the
    // question about the second.
    ScopedBoxAnswers boxes({message_box::IdYes});
    Type("A");
    d.OnAddGroup();
    EXPECT_EQ(boxes.Count(), 0u) << "nothing selected: no question";
    // The selection counts entries from 0 and the written query from 1: toggling 1 and 3 gives
    // SetQuery(2,4), and entry 3 is the member checked below.
    S().GetSelection(true)->Toggle(1);
    S().GetSelection(true)->Toggle(3);
    S().GetSelection(true)->Commit();
    Type("B");
    d.OnAddGroup();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Asked()[0].text.find("counts 2 entries and corresponds to query:SetQuery(2,4)."),
              std::string::npos)
        << boxes.Asked()[0].text;
    ASSERT_EQ(d.programs.size(), 2u);
    EXPECT_EQ(Text(d.programs[0]), "GroupAdd('" + grouping + "', \"A\")");
    EXPECT_EQ(Text(d.programs[1]), "GroupAdd('" + grouping + "', \"B\", SetQuery(2, 4))");
    EXPECT_EQ(d.actions.size(), 2u);
    const Groups& g = *d.Shown();
    ASSERT_EQ(g.GetCount(), 2u);
    EXPECT_TRUE(g.IsMember(3, &g.GetGroupConst("B")));
    EXPECT_EQ(FindControl<QTreeWidget>(&d, GroupDlg::kListId)->topLevelItem(1)->text(1), "2") << "members";
}

TEST_F(GroupDlgTest, DeleteAsksOnceAndDeletesInRowOrder) {
    // Stored before the dialog is built, so that its list starts with the rows A, B and C.
    for (const char* n : {"A", "B", "C"})
        Store("GroupAdd(" + grouping + ", \"" + n + "\")");
    GroupDlg d(S(), true);
    ScopedBoxAnswers boxes({message_box::IdYes});
    // Selected last row first, so the expected order A, C can only come from the rows and not from
    // the order of selecting.
    SelectRows(d, {2, 0});
    d.OnDeleteGroups();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Do you want to delete the group 'A, C'?");
    EXPECT_EQ(boxes.Asked()[0].caption, "Confirmation");
    ASSERT_EQ(d.programs.size(), 2u);
    EXPECT_EQ(Text(d.programs[0]), "GroupDelete('" + grouping + "', \"A\")");
    EXPECT_EQ(Text(d.programs[1]), "GroupDelete('" + grouping + "', \"C\")");
    EXPECT_EQ(d.Shown()->GetCount(), 1u);
    // No row selected: nothing happens.
    SelectRows(d, {});
    d.OnDeleteGroups();
    EXPECT_EQ(d.programs.size(), 2u);
}

TEST_F(GroupDlgTest, EditGroupQueryGivesTheGroupTheBuiltQueryAndItsEntriesAlone) {
    // SetQuery counts from 1, so group A starts with the entries of index 4 and 5; index 4 is the
    // one checked to have left.
    Store("GroupAdd(" + grouping + ", \"A\", SetQuery(5, 6))");
    GroupDlg d(S(), true);
    SelectRows(d, {0});
    std::string shown;
    OnNextModal build([&](QWidget* w) {
        auto* dialog = qobject_cast<EditQueryDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Edit Query");
        EXPECT_NE(FindControl<QWidget>(w, EditQueryDlg::kBuilderId), nullptr);
        QueryBuilderModel& model = dialog->Builder()->Model();
        // An ASSERT in this lambda leaves only the lambda, not the test. That `shown` was filled
        // is settled by the comparison after the dialog has closed.
        ASSERT_EQ(model.ComponentCount(), 1u);
        std::ostringstream os;
        model.Component(0).Print(os);
        shown = os.str();
        model.Clear();
        // The indices 0 and 2 count from 0; the list shows the same query as SetQuery(1,3).
        model.AddComponent(std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{0, 2}));
        QTest::mouseClick(FindControl<QAbstractButton>(w, 1), Qt::LeftButton);
    });
    d.OnEditGroupQuery();
    ASSERT_TRUE(build.Seen());
    EXPECT_EQ(shown, "SetQuery(5,6)");
    const Groups& g = *d.Shown();
    const auto* a = &g.GetGroupConst("A");
    EXPECT_TRUE(g.IsMember(0, a));
    EXPECT_TRUE(g.IsMember(2, a));
    EXPECT_FALSE(g.IsMember(4, a)) << "the old members leave";
    EXPECT_EQ(FindControl<QTreeWidget>(&d, GroupDlg::kListId)->topLevelItem(0)->text(2), "SetQuery(1,3)");
    // The edited row is still selected, which the second edit below relies on: it is started
    // without selecting again.
    EXPECT_TRUE(FindControl<QTreeWidget>(&d, GroupDlg::kListId)->topLevelItem(0)->isSelected());
    // Cancel changes nothing.
    OnNextModal cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    d.OnEditGroupQuery();
    ASSERT_TRUE(cancel.Seen());
    EXPECT_TRUE(g.IsMember(0, a));
}

TEST_F(GroupDlgTest, FromFieldWithEveryLimitOffWritesTheEntryCountAndZeros) {
    GroupDlg d(S(), true);
    OnNextModal fill([](QWidget* w) {
        EXPECT_FALSE(FindControl<QCheckBox>(w, GenGroupsField::kMinEntriesCheckId)->isChecked())
            << "six entries do not hold two groups of ten";
        // The box for the smallest group is already off, so this is the limit left to switch off.
        // The call then carries 6, the number of entries, followed by zeros.
        FindControl<QCheckBox>(w, GenGroupsField::kMaxGroupsCheckId)->setChecked(false);
        // Index 1 is the field "Name", as the written call shows. The six entries have six
        // different names, hence the six groups.
        FindControl<QComboBox>(w, GenGroupsField::kFieldId)->setCurrentIndex(1);
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    d.OnCreateFromField();
    ASSERT_TRUE(fill.Seen());
    ASSERT_EQ(d.programs.size(), 1u);
    EXPECT_EQ(Text(d.programs[0]),
              "GroupFromMaxField('" + grouping + "', RowGetFieldNr(\"Name\"), 6, 0, 0, \"\")");
    EXPECT_EQ(d.Shown()->GetCount(), 6u) << "one group per name";
}

TEST_F(GroupDlgTest, OverlapTogglesWithEveryClick) {
    GroupDlg d(S(), true);
    ASSERT_FALSE(d.Shown()->overlap);
    // Two clicks return to the starting state but still write two calls, 1 and then 0; they are
    // not cancelled against each other.
    d.OnOverlap();
    d.OnOverlap();
    ASSERT_EQ(d.programs.size(), 2u);
    EXPECT_EQ(Text(d.programs[0]), "GroupSetOverlap(1)");
    EXPECT_EQ(Text(d.programs[1]), "GroupSetOverlap(0)");
}

TEST_F(GroupDlgTest, DefaultGroupingCannotBeDeleted) {
    GroupDlg d(S(), true);
    // No answer is supplied: the box only informs, and the test needs just its text and count.
    ScopedBoxAnswers boxes;
    d.OnDeleteGrouping();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "You cannot remove the default group.");
    EXPECT_TRUE(d.actions.empty());
}

TEST_F(GroupDlgTest, NewGroupingNamedAfterAFieldGroupsByThatField) {
    GroupDlg d(S(), true);
    // Declared outside the handler that fills it, because it has to live on after that handler
    // returns, until the second dialog has come.
    std::unique_ptr<OnModalAfter> second;
    OnNextModal first([&](QWidget* w) {
        FindControl<QComboBox>(w, NewGrouping::kNameId)->setCurrentText("Name");
        // Armed before the click that closes the name dialog. That dialog is still the active
        // modal for a moment, so it is passed as the one to ignore.
        second = std::make_unique<OnModalAfter>(w, [](QWidget* g) {
            EXPECT_EQ(FindControl<QComboBox>(g, GenGroupsField::kFieldId)->currentText(), "Name");
            // Leaves the field dialog without generating groups: the single program checked below
            // is the one that initialises the grouping.
            QTest::mouseClick(FindControl<QPushButton>(g, 2), Qt::LeftButton);
        });
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    d.OnCreateGrouping();
    ASSERT_TRUE(first.Seen());
    ASSERT_TRUE(second && second->seen);
    EXPECT_EQ(d.ShownName(), "Name");
    EXPECT_EQ(S().GetCurrentGroups(true), d.Shown()) << "the new grouping is current";
    ASSERT_EQ(d.programs.size(), 1u);
    // `rfind` with position 0 tests for a prefix, so the arguments after the name are left open.
    EXPECT_EQ(Text(d.programs[0]).rfind("InitializeRowGroup('Name', ", 0), 0u) << Text(d.programs[0]);
    EXPECT_EQ(d.actions.size(), 2u) << "the variable and its program";
}

// A name that shows nothing is no group's and no grouping's name: Add new... and Rename... are refused with
// the group's text, Create New Grouping... as an empty name is; what does not show around a grouping's name
// is not kept, and the grouping made is the one initialised.
TEST_F(GroupDlgTest, ANameThatShowsNothingMakesNoGroupAndNoGrouping) {
    GroupDlg d(S(), true);
    for (const char* nothing : {"", "\xC2\xA0", "\xE2\x80\x8B\xEF\xBB\xBF"}) {
        SCOPED_TRACE(nothing);
        // Made anew for each name, so that the count of one box holds for every round.
        ScopedBoxAnswers boxes;
        Type(nothing);
        d.OnAddGroup();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "A group needs a name that shows: \"" + std::string(nothing) +
                                             "\" has no visible character.\n");
    }
    EXPECT_EQ(d.Shown()->GetCount(), 0u);
    EXPECT_TRUE(d.actions.empty());
    EXPECT_TRUE(d.programs.empty());
    // Taken after the refused names and before the accepted "A". The count at the end may
    // therefore be higher by exactly one: neither the duplicate nor the refused rename adds a
    // program.
    const std::size_t programs = S().ProgramCount();
    Type("A");
    d.OnAddGroup();
    {
        ScopedBoxAnswers boxes;
        Type("A");
        // The name shows, but it is taken: a duplicate gets another text than a name without a
        // visible character.
        d.OnAddGroup();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "A variable with name \"A\" already exists.\n");
    }
    SelectRows(d, {0});
    {
        ScopedBoxAnswers boxes;
        Type("\xE2\x80\x8B");
        d.OnRenameGroup();
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(d.Shown()->GetName(0), "A");
    EXPECT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(S().ProgramCount(), programs + 1) << "a refused step stays out of the session";

    // Answers one dialog only. A name equal to a field's would open the field dialog as well, as
    // "Name" does in the test above, and nothing here would close it.
    const auto newGrouping = [&](const char* name) {
        OnNextModal named([name](QWidget* w) {
            FindControl<QComboBox>(w, NewGrouping::kNameId)->setCurrentText(QString::fromUtf8(name));
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
        });
        d.OnCreateGrouping();
        EXPECT_TRUE(named.Seen());
    };
    {
        ScopedBoxAnswers boxes;
        newGrouping("\xE2\x80\x8B");
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "A variable with name \"\xE2\x80\x8B\" already exists.\n");
        // The text speaks of an existing variable, yet there is none of that name; the refusal has
        // not created one either.
        EXPECT_EQ(S().FindVariable("\xE2\x80\x8B"), nullptr);
    }
    EXPECT_EQ(d.actions.size(), 1u);
    {
        ScopedBoxAnswers none;
        // What does not show is dropped at both ends, so the grouping and the call that
        // initialises it both carry plain "Tissue".
        newGrouping("\xC2\xA0Tissue\xE2\x80\x8B");
        EXPECT_EQ(none.Count(), 0u);
    }
    EXPECT_EQ(d.ShownName(), "Tissue");
    EXPECT_EQ(S().GetCurrentGroups(true), d.Shown()) << "the new grouping is current";
    // Asserted because `back()` on an empty vector is undefined.
    ASSERT_FALSE(d.programs.empty());
    EXPECT_EQ(Text(d.programs.back()).rfind("InitializeRowGroup('Tissue', ", 0), 0u)
        << Text(d.programs.back());
}

TEST_F(GroupDlgTest, EditGroupsFromTheMenuIsOneUndoStepOrNone) {
    // Both runs are measured against this count: the first must leave it as it is, the second
    // raise it by one.
    const std::size_t undo = S().UndoStack().size();
    OnNextModal closeAtOnce(
        [](QWidget* w) { QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton); });
    ASSERT_TRUE(frame_->RunCommand(32961));
    ASSERT_TRUE(closeAtOnce.Seen());
    EXPECT_EQ(S().UndoStack().size(), undo) << "no change, nothing recorded";
    // Overlap ends as it began, but two calls ran. The undo step therefore depends on steps having
    // been collected, not on a difference in the final state.
    OnNextModal overlapTwice([](QWidget* w) {
        static_cast<GroupDlg*>(w)->OnOverlap();
        static_cast<GroupDlg*>(w)->OnOverlap();
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(32961));
    ASSERT_TRUE(overlapTwice.Seen());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(GroupDlgTest, TheGroupBlocksWidthAndDisplayModeAreKeptInTheGraphicParameters) {
    // The dialog keeps this address and writes through it, so the block is declared before the
    // dialog and outlives it.
    AxisBlockLayout block;
    block.tab = 40;
    block.group = AxisBlockLayout::kGroupColouredCharacter;
    GroupDlg d(S(), true);
    d.SetGroupBlock(&block);
    EXPECT_EQ(d.displayMode, 2);
    EXPECT_EQ(d.blockWidth, 40);
    Type("A");
    d.OnAddGroup();
    // With no overlap yet this is 10 x 0 + 20 = 20, which replaces the 40 set above: adding a
    // group recomputes the width.
    EXPECT_EQ(block.tab, 20) << "10 x the largest overlap (none yet) + 20, written back";
    SelectRows(d, {0});
    OnNextModal names([](QWidget* w) {
        // The mode buttons have consecutive ids, so the offset from the first one picks the mode;
        // offset 3 is read back as `kGroupName`.
        FindControl<QRadioButton>(w, GroupAppearDlg::kFirstModeId + 3)->setChecked(true);
        static_cast<QDialog*>(w)->accept();
    });
    d.OnAppearance();
    ASSERT_TRUE(names.Seen());
    EXPECT_EQ(block.group, AxisBlockLayout::kGroupName);
}

TEST_F(GroupDlgTest, EditGroupsFromTheMenuShowsTheModeOfTheGraphicParameters) {
    // Set before the command runs, and in the row layout, because 32961 edits the groups of the
    // rows.
    frame_->Graphics().rowLayout.group = AxisBlockLayout::kGroupCharacter;
    // A start value that is no mode, so a handler that did not run cannot pass for a match.
    int seen = -1;
    OnNextModal close([&seen](QWidget* w) {
        // Copied while the dialog is open, since the command returns only after it has closed.
        seen = static_cast<GroupDlg*>(w)->displayMode;
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(32961));
    ASSERT_TRUE(close.Seen());
    EXPECT_EQ(seen, AxisBlockLayout::kGroupCharacter);
}

} // namespace
} // namespace frame
