// The data-matrix window's commands through the main frame: branches to selections, subsets and groups,
// selection clicks as selection programs, and the follow-up analyses in the background, each one undo step.
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/dendrogram_follow_up.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/entries/testing/profile_dialog_answers.h"
#include "dialogs/layer/clip_dlgs.h"
#include "foundation/progress_link.h"
#include "platform/profile.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_info.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"

using session::CurveList;
using session::Groups;
using session::KLayerAccess;
using session::KSelection;
using session::KSubsetAccess;
using session::Session;
using session::Subset;

namespace frame {
namespace {

using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// The script counts rows and columns from 1, while the entry lists the tests read count from 0.
// The six rows and four columns fix the numbers the tests expect, such as 6 selected entries for
// the root of the row tree. Rows 1 and 2 rise from left to right and rows 3, 5 and 6 fall, so the
// clustering has groups to find. The last two calls build the row tree and the column tree the
// tests work on.
const char* kSetUp = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, -1); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 3, 2); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 1, 1); SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
SetDataVal(l, 6, 1, 2.5); SetDataVal(l, 6, 2, 1.5); SetDataVal(l, 6, 3, 1); SetDataVal(l, 6, 4, -2.5);
CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
CalculateColDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
)";

// Each test starts with the small session above, already clustered, and one matrix window open on
// it. The tests put the cursor on a tree node, send a command through the frame, wait for the
// calculations and then read the session again.
class MatrixCommandsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal assertion in the base class ends its own SetUp and not this one, so without this
        // check the code below would go on with a frame that may not exist.
        if (HasFatalFailure()) return;
        Session& s = frame_->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        // The program runs directly on the session and not through the frame's Calculations(), so
        // the lines below can use its results without a wait.
        script::KProgram program = s.NewProgram();
        program.SetSource(kSetUp);
        program.Run(ProgressLink());
        for (const KSubsetAccess& subset : s.Subsets())
            if (subset.GetName() == "Complete set") complete_ = subset;
        // The record is found by the name the script gave the layer; a script that failed early
        // shows up here as a null pointer.
        layer_ = s.FindVariable("expr");
        ASSERT_NE(layer_, nullptr);
        ASSERT_TRUE(OpenView(*frame_, Dendrogram::kTypeId, complete_, layer_, true));
        window_ = ActiveMatrixWindow(*frame_);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(window_->Host(), &MatrixWindowHost(*frame_));
        // InnerRowBranch and CursorOn use the row tree without checking it, so a missing tree has
        // to stop the test here.
        ASSERT_TRUE(window_->RowDendrogram() && window_->RowDendrogram()->HasTree());
    }
    void TearDown() override {
        WorkbenchTest::TearDown();
    }

    Session& S() { return frame_->GetSession(); }
    // Needed after a command or an undo that may leave work in the background. The assertion ends
    // just this helper: after a failed wait the failure is recorded, but the calling test carries
    // on.
    void WaitIdle() {
        testing_support::WaitForCalculations(*frame_, 20000, 50);
        ASSERT_FALSE(frame_->Calculations().IsBusy());
    }
    // With six leaves under the root, its two children cannot both be leaves, so when the first is
    // a leaf the second is an inner node. The tree is looked up on each call; after a command that
    // may rebuild it, call this again instead of keeping the old pointer.
    DendroNode* InnerRowBranch() {
        DendroNode* root = window_->RowDendrogram()->Root();
        return root->first->IsLeaf() ? root->second.get() : root->first.get();
    }
    // The leaves come in the order of the tree. Tests that compare them with a subset's rows sort
    // both sides first; the test of the branch's own tree compares the order as well.
    std::vector<std::int32_t> LeavesOf(const DendroNode* n) {
        std::vector<std::int32_t> leaves;
        n->GetLeaves(leaves);
        return leaves;
    }
    // The branch commands take no argument and work on the node under the strip's cursor, so this
    // has to come before RunCommand.
    void CursorOn(DendroNode* node) { window_->RowStrip()->SetCursor(window_->RowDendrogram(), node, 0); }
    // Counts the programs that write the selection's variable, the defining one included. Tests
    // compare the count before and after a command, so its starting value does not matter.
    std::size_t SelectionPrograms(bool rows) {
        KSelection* selection = S().GetSelection(rows);
        script::VariableInfo* info = S().GetVarInfo(selection->GetVariable());
        return info ? info->writers.size() : 0;
    }
    // Accepts the next dialog with its edits set.
    std::unique_ptr<OnNextModal> Accept(std::map<std::string, std::string> edits = {}) {
        // The edits are captured by value because the handler runs later, when the dialog opens
        // inside RunCommand. Keys are the object names of the line edits, and a name the dialog
        // does not have is passed over. The caller keeps the returned object until the command is
        // back, and can then ask it whether a dialog was seen.
        return std::make_unique<OnNextModal>([edits](QWidget* w) {
            for (const auto& [id, text] : edits)
                if (auto* e = w->findChild<QLineEdit*>(QString::fromStdString(id)))
                    e->setText(QString::fromStdString(text));
            if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
        });
    }

    KSubsetAccess complete_;
    script::VariableRecord* layer_ = nullptr;
    // Not owned here. No test uses it after closing its sub window.
    views::KDendrFrame* window_ = nullptr;
};

TEST_F(MatrixCommandsTest, BranchToSelectionIsOneSelectionProgramAndUndoable) {
    DendroNode* branch = InnerRowBranch();
    CursorOn(branch);
    // Taken before the first command, so that the last check can show that two undo steps bring
    // back the same number of programs.
    const std::size_t programs = SelectionPrograms(true);
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_SELECTION));
    const KSelection* selection = S().GetSelectionConst(true);
    const std::vector<std::int32_t> leaves = LeavesOf(branch);
    EXPECT_EQ(selection->CountSelected(), leaves.size());
    for (std::int32_t e : leaves)
        EXPECT_TRUE(selection->IsSelected(std::size_t(e)));
    // A selection that is not dirty has its state written down in a program, which is what lets
    // undo bring it back.
    EXPECT_FALSE(selection->IsDirty());
    // A selection program stands behind the defining one, and a second change replaces it.
    EXPECT_EQ(SelectionPrograms(true), programs + 1);
    CursorOn(window_->RowDendrogram()->Root());
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_SELECTION));
    EXPECT_EQ(selection->CountSelected(), 6u);
    EXPECT_EQ(SelectionPrograms(true), programs + 1);

    // The selected count goes from 0 to the branch's leaves to 6, and the two undo steps walk it
    // back the same way. The selection is fetched again after each one, so the checks do not
    // depend on undo keeping the same object.
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), leaves.size());
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), 0u);
    EXPECT_EQ(SelectionPrograms(true), programs);
}

TEST_F(MatrixCommandsTest, BranchSelectionsUndoByRecalculationInDynamicMode) {
    // Ending the initialisation phase and setting mode 0 puts the session in the dynamic mode,
    // where undo reaches the earlier selection by recalculating.
    S().EndInitialisationPhase();
    S().SetRecalcMode(0);
    DendroNode* branch = InnerRowBranch();
    // The size is kept as a number before the commands run, so that the check after the undo does
    // not need the branch pointer.
    const std::size_t first = LeavesOf(branch).size();
    CursorOn(branch);
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_SELECTION));
    CursorOn(window_->RowDendrogram()->Root());
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_SELECTION));
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), 6u);
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), first);
    frame_->RunCommand(ID_REDO);
    WaitIdle();
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), 6u);
}

TEST_F(MatrixCommandsTest, ControlClickInTheMatrixIsRecordedAsOneStep) {
    const std::size_t steps = S().UndoStack().size();
    // Rows are 16 pixels high, so y = 8 + 16 = 24 falls in the middle of the second row shown.
    QTest::mouseClick(window_->MatrixPane(), Qt::LeftButton, Qt::ControlModifier, QPoint(8, 8 + 16));
    const KSelection* rows = S().GetSelectionConst(true);
    EXPECT_EQ(rows->CountSelected(), 1u);
    EXPECT_FALSE(rows->IsDirty());
    // The click has to add exactly one step; the single undo below then empties the selection
    // again.
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), 0u);
}

TEST_F(MatrixCommandsTest, BranchToSubsetMakesNumberedSubsetsWithTheBranchAsTree) {
    DendroNode* branch = InnerRowBranch();
    const std::vector<std::int32_t> leaves = LeavesOf(branch);
    CursorOn(branch);
    // The counter holds the last number given out, so with 4 here the next subset is
    // BranchSubset_5 and the one after it BranchSubset_6.
    frame_->SubsetCounter() = 4; // as if Selection to Subset had made four
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_SUBSET));
    script::VariableRecord* made = S().FindVariable("BranchSubset_5");
    ASSERT_NE(made, nullptr);
    const Subset* subset = Subset::OfVariable(made);
    ASSERT_NE(subset, nullptr);
    // Both lists are sorted because this check is about which rows the subset holds, not their
    // order.
    std::vector<std::uint32_t> rows = subset->Rows().Entries();
    std::sort(rows.begin(), rows.end());
    std::vector<std::int32_t> sorted = leaves;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(rows, std::vector<std::uint32_t>(sorted.begin(), sorted.end()));
    EXPECT_EQ(subset->Columns().Entries().size(), 4u);
    KSubsetAccess access = subset->GetAccess();
    // The cast relies on layer_ being a layer variable, which holds since the set-up script made
    // it with CreateLayer.
    Dendrogram* tree = GetDendrogram(access, *static_cast<KLayerAccess*>(layer_->Value()), true);
    ASSERT_TRUE(tree && tree->HasTree());
    // Compared without sorting: the subset's tree must list its leaves in the same order as the
    // branch it came from.
    EXPECT_EQ(LeavesOf(tree->Root()), leaves);

    // A column branch: every row, only the branch's columns; the counter goes on.
    Dendrogram* cols = window_->ColDendrogram();
    ASSERT_TRUE(cols && cols->HasTree());
    window_->ColStrip()->SetCursor(cols, cols->Root()->first.get(), 0);
    // The new subset became current and got a window of its own; go back to the first one.
    frame_->MdiClient()->setActiveSubWindow(frame::SubWindowOf(window_));
    // The command goes to the active matrix window. If the new subset's window were still in
    // front, the column cursor set on window_ would not be the one used.
    ASSERT_EQ(ActiveMatrixWindow(*frame_), window_);
    ASSERT_TRUE(frame_->RunCommand(views::ID_COL_BRANCH_TO_SUBSET));
    const Subset* second = Subset::OfVariable(S().FindVariable("BranchSubset_6"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Rows().Entries().size(), 6u);
    // The expected size is read from the tree, since how the four columns divide at the root
    // depends on the clustering.
    EXPECT_EQ(second->Columns().Entries().size(), std::size_t(cols->Root()->first->LeafCount()));

    // The steps come off in reverse: the first undo takes away BranchSubset_6 and must leave
    // BranchSubset_5 alone.
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().FindVariable("BranchSubset_6"), nullptr);
    EXPECT_NE(S().FindVariable("BranchSubset_5"), nullptr);
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().FindVariable("BranchSubset_5"), nullptr);
}

TEST_F(MatrixCommandsTest, SubsetFromAQueryProgramTakesItsEntriesAndAllOfTheOtherAxis) {
    script::KProgram query = S().NewProgram();
    // The query counts from 1, so entries 1 and 3 are columns 0 and 2 in the subset's list. The
    // rows are not queried and come from complete_, which gives 6.
    query.SetSource("SetQuery(1, 3)");
    ASSERT_NE(MakeSubsetFromQuery(*frame_, false, "Partition_1", query, complete_), nullptr);
    const Subset* subset = Subset::OfVariable(S().FindVariable("Partition_1"));
    ASSERT_NE(subset, nullptr);
    EXPECT_EQ(subset->Rows().Entries().size(), 6u);
    EXPECT_EQ(subset->Columns().Entries(), (std::vector<std::uint32_t>{0, 2}));
    // A name the calculator refuses ends it before anything is added.
    ScopedBoxAnswers boxes;
    // The second call uses a name that is already taken. It has to return null with one message
    // box and leave the undo stack as it was, so the single undo below still removes the first
    // Partition_1.
    const std::size_t steps = S().UndoStack().size();
    EXPECT_EQ(MakeSubsetFromQuery(*frame_, true, "Partition_1", query, complete_), nullptr);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(S().UndoStack().size(), steps);
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(S().FindVariable("Partition_1"), nullptr);
}

TEST_F(MatrixCommandsTest, BranchToProfileShowsTheBranchMeanOverTheColumnsAndUndoRemovesIt) {
    CursorOn(InnerRowBranch());
    // A branch of rows gives one value for each column, so its profile goes to the column list,
    // asked for with false.
    CurveList* columns = window_->ProfileList(false);
    ASSERT_NE(columns, nullptr);
    const std::size_t before = columns->Size();
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_PROFILE));
    ASSERT_EQ(window_->ProfileList(false)->Size(), before + 1);
    std::ostringstream text;
    // The new profile is the last in the list. Its printed program shows that it is the mean of
    // chosen rows of the layer; rfind with position 0 checks that the text starts this way.
    window_->ProfileList(false)->Items().back().GetProgram().Print(text);
    EXPECT_EQ(text.str().rfind("AverageRow('expr', RowIndex(", 0), 0u) << text.str();
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_EQ(window_->ProfileList(false)->Size(), before);
}

TEST_F(MatrixCommandsTest, EditEntryOpensTheEditorForTheWindowsCurrentRow) {
    // With rows 16 pixels high, y = 8 + 2 * 16 = 40 is in the middle of row 2, counted from 0.
    QTest::mouseClick(window_->MatrixPane(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8 + 2 * 16));
    ASSERT_EQ(window_->Source().currentRow, 2);
    // The clicked row is a position in the window, and the tree may have put the rows in another
    // order. rowEntries turns the position into the table's entry, whose internal index the dialog
    // must show.
    const std::uint32_t entry = window_->Source().rowEntries[2];
    const std::string internal = S().GetTableInfoConst(true)->InternalField().values.at(entry);
    std::string shown;
    OnNextModal look([&](QWidget* w) {
        if (auto* label = w->findChild<QLabel*>("1089")) shown = label->text().toStdString();
        // The dialog is modal, so RunCommand does not return until the handler closes it. The
        // command counts as run even though the dialog is cancelled.
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    ASSERT_TRUE(frame_->RunCommand(views::ID_EDIT_ROW_ENTRY));
    EXPECT_TRUE(look.Seen());
    EXPECT_EQ(shown, "Internal index: " + internal);
}

TEST_F(MatrixCommandsTest, TheFramesProfileMenuReachesTheWindowsProfileLists) {
    testing_support::ProfileDialogAnswers dialogs({"Row(LayerByName(\"expr\"), 1)"});
    // The enabled states are worked out in this call, so it has to come before the actions are
    // read, and again after the window is closed.
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(436))
        EXPECT_TRUE(a->isEnabled());
    for (QAction* a : frame_->ActionsOf(736)) // nothing selected to edit
        EXPECT_FALSE(a->isEnabled());
    // Command 436 adds to the row list, asked for with true; the dialog it opens gets its formula
    // from the answers set up above.
    const std::size_t before = window_->ProfileList(true)->Size();
    ASSERT_TRUE(frame_->RunCommand(436));
    EXPECT_EQ(window_->ProfileList(true)->Size(), before + 1);
    frame::SubWindowOf(window_)->close();
    // Lets the event loop finish closing the window before the menu is brought up to date.
    QTest::qWait(20);
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(436))
        EXPECT_FALSE(a->isEnabled());
}

TEST_F(MatrixCommandsTest, ClipDialogsOpenWithTheWindowsHistogramRange) {
    S().SetCurrentLayer(layer_);
    std::string text;
    OnNextModal look([&](QWidget* w) {
        // The button is found by a word in its text. Should there be none, text stays empty and
        // the comparison below fails.
        for (QRadioButton* r : w->findChildren<QRadioButton*>())
            if (r->text().contains("histogram")) text = r->text().toStdString();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    ASSERT_TRUE(frame_->RunCommand(views::ID_CLIP_VALUES));
    EXPECT_TRUE(look.Seen());
    // The window may have no usable range. The expected text is therefore built with the same
    // test, upper > lower, instead of taking a range for granted.
    const float lower = window_->HistogramLower(), upper = window_->HistogramUpper();
    EXPECT_EQ(text, HistogramRangeText(upper > lower, lower, upper).toStdString());
}

TEST_F(MatrixCommandsTest, BranchToStatisticsReportShowsTheReportOfTheBranch) {
    CursorOn(InnerRowBranch());
    QString title, shown;
    OnNextModal look([&](QWidget* w) {
        // Title and text are copied while the dialog is open, because the report window may be
        // gone once RunCommand returns.
        if (auto* report = qobject_cast<Tstatreportdialog*>(w)) {
            title = report->windowTitle();
            shown = report->TextControl()->toPlainText();
        }
        // Any dialog is closed here, also one that is not the report, so that a wrong window fails
        // the checks below instead of blocking the test.
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_REPORT));
    EXPECT_TRUE(look.Seen());
    // The report window shows the report without its style codes.
    EXPECT_EQ(title, "Statistics Information");
    EXPECT_TRUE(shown.startsWith("Statistics report")) << shown.toStdString();
    EXPECT_FALSE(shown.contains('~'));
}

TEST_F(MatrixCommandsTest, BranchToGroupAddsANamedGroupThroughTheCalculator) {
    DendroNode* branch = InnerRowBranch();
    CursorOn(branch);
    Groups* groups = S().GetCurrentGroups(true);
    ASSERT_NE(groups, nullptr);
    // The name is asked for before the command runs; afterwards it would already be taken and the
    // answer would be the next one.
    const std::string name = views::NextBranchGroupName(*groups);
    ASSERT_TRUE(frame_->RunCommand(views::ID_BRANCH_TO_GROUP));
    WaitIdle();
    // Fetched again, because the calculation may have replaced the groups object the earlier
    // pointer was for.
    groups = S().GetCurrentGroups(true);
    // GetNumber gives a position in the list of groups, negative when the name is not there.
    // IsMember wants the value stored in order at that position, not the position itself.
    const int number = groups->GetNumber(name);
    ASSERT_GE(number, 0) << name;
    for (std::int32_t e : LeavesOf(branch))
        EXPECT_TRUE(groups->IsMember(std::size_t(e), groups->order[std::size_t(number)])) << e;
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    EXPECT_LT(S().GetCurrentGroups(true)->GetNumber(name), 0);
}

TEST_F(MatrixCommandsTest, TreeCommandsNeedAMatrixWindowAndWaitForACalculation) {
    CursorOn(InnerRowBranch());
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(views::ID_SWAP_BRANCHES))
        EXPECT_TRUE(a->isEnabled());
    // The menu follows the window's rules: no reroot for an UPGMA tree, the similarity matrix it keeps.
    for (QAction* a : frame_->ActionsOf(views::ID_REROOT))
        EXPECT_FALSE(a->isEnabled());
    for (QAction* a : frame_->ActionsOf(views::ID_VIEW_SIMILARITY))
        EXPECT_TRUE(a->isEnabled());
    // View > Show Profile Error Bars carries its check mark.
    ASSERT_TRUE(frame_->RunCommand(views::ID_SHOW_ERROR_BARS));
    // The check mark is set when the menu is brought up to date, not by the command itself, so
    // this call comes before the checks.
    frame_->UpdateCommandUI();
    // Without this check, an empty list of actions would let the loop below pass without looking
    // at anything.
    ASSERT_FALSE(frame_->ActionsOf(views::ID_SHOW_ERROR_BARS).empty());
    for (QAction* a : frame_->ActionsOf(views::ID_SHOW_ERROR_BARS))
        EXPECT_TRUE(a->isCheckable() && a->isChecked());
    // Switches the error bars off again, so the rest of the test runs with the setting it started
    // with.
    frame_->RunCommand(views::ID_SHOW_ERROR_BARS);
    ASSERT_TRUE(frame_->RunCommand(views::ID_VIEW_SIMILARITY));
    EXPECT_TRUE(window_->IsSymmetric());
    // Goes back from the similarity matrix, so that the refusals below come from the running
    // calculation and not from the view shown.
    window_->ShowView(0);
    // Setting the flag by hand stands in for a running calculation, so there is nothing to wait
    // for. It is cleared again before the window is closed; the last refusal then comes from the
    // missing window alone.
    S().CalculationRunningFlag().store(true);
    EXPECT_FALSE(frame_->RunCommand(views::ID_SWAP_BRANCHES));
    EXPECT_FALSE(frame_->RunCommand(views::ID_EDIT_COL_ENTRY));
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(views::ID_SWAP_BRANCHES))
        EXPECT_FALSE(a->isEnabled());
    S().CalculationRunningFlag().store(false);
    frame::SubWindowOf(window_)->close();
    QTest::qWait(20);
    EXPECT_FALSE(frame_->RunCommand(views::ID_SWAP_BRANCHES));
}

TEST_F(MatrixCommandsTest, BootstrapRunsInTheBackgroundAndUndoTakesItsMarksBack) {
    auto accept = Accept({{"1007", "20"}});
    ASSERT_TRUE(frame_->RunCommand(views::ID_BOOTSTRAP));
    // The dialog is already answered when RunCommand returns; the calculation goes on after that,
    // hence the wait that follows.
    EXPECT_TRUE(accept->Seen());
    WaitIdle();
    const DendroNode* inner = InnerRowBranch();
    EXPECT_GE(inner->bootstrap, 0);
    EXPECT_LE(inner->bootstrap, 100);
    frame_->RunCommand(ID_UNDO);
    WaitIdle();
    // A node without a bootstrap result holds -1, so undo has to bring back -1 and not 0, which is
    // a valid result.
    EXPECT_EQ(InnerRowBranch()->bootstrap, -1);
}

TEST_F(MatrixCommandsTest, ClipCollapsesTightBranchesAndCancelLeavesNoStep) {
    const std::size_t steps = S().UndoStack().size();
    {
        // The handler lives in its own block and is gone before Accept below sets up the next one.
        auto cancel = std::make_unique<OnNextModal>([](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        frame_->RunCommand(views::ID_CLIP_DENDROGRAM);
        EXPECT_TRUE(cancel->Seen());
    }
    EXPECT_EQ(S().UndoStack().size(), steps);
    // Field 1007 is the similarity limit and field 1008 the least number of leaves a branch needs
    // to be collapsed.
    auto accept = Accept({{"1007", "0"}, {"1008", "2"}});
    ASSERT_TRUE(frame_->RunCommand(views::ID_CLIP_DENDROGRAM));
    WaitIdle();
    // At similarity 0 every branch of two or more leaves below the root is a bridge.
    std::vector<DendroNode*> collapsed;
    window_->RowDendrogram()->Root()->CollectCollapsed(collapsed);
    EXPECT_FALSE(collapsed.empty());
    EXPECT_FALSE(window_->Source().strips.empty());
    // The cancelled attempt added nothing and the accepted one adds a single step, so the count is
    // steps + 1.
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
}

// A number field left empty, or below its least value, keeps the dialog open with the range said; the
// direction buttons carry the plural words as they are, also where the tables' entry words are plural.
TEST_F(MatrixCommandsTest, TheFollowUpDialogsRefuseANumberOutsideTheirRangeAndSaySo) {
    S().GetTableInfo(true)->SetEntryWord("Genes");
    S().GetTableInfo(false)->SetEntryWord("Arrays");
    // One refused entry: the command that opens the dialog, the object name of the number field,
    // the text typed into it and the message expected.
    struct Case {
        int command;
        const char* field;
        const char* typed;
        const char* said;
    } const cases[] = {
        {views::ID_BOOTSTRAP, "1007", "", "Please enter an integer between 1 and 1000000."},
        {views::ID_EUCLID, "1007", "0", "Please enter an integer between 1 and 1000000."},
        {views::ID_CLIP_DENDROGRAM, "1007", "", "Please enter an integer between 0 and 100."},
        {views::ID_CLIP_DENDROGRAM, "1008", "0", "Please enter an integer between 1 and 1073741824."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "' in " + std::to_string(c.command));
        const std::size_t steps = S().UndoStack().size();
        std::string said, genes, arrays;
        bool openAfterOk = false;
        // Declared outside the dialog's handler, so that it outlives it and can be asked below
        // whether the message box came up.
        std::unique_ptr<OnNextModal> box;
        auto dialog = std::make_unique<OnNextModal>([&](QWidget* w) {
            if (auto* radio = w->findChild<QRadioButton*>("1060")) genes = radio->text().toStdString();
            if (auto* radio = w->findChild<QRadioButton*>("1032")) arrays = radio->text().toStdString();
            w->findChild<QLineEdit*>(c.field)->setText(c.typed);
            // Has to be in place before the OK button is clicked. That click opens a modal message
            // box and does not return until the box is answered.
            box = std::make_unique<OnNextModal>([&](QWidget* b) {
                if (auto* message = qobject_cast<QMessageBox*>(b)) said = message->text().toStdString();
                for (QPushButton* button : b->findChildren<QPushButton*>()) {
                    button->click();
                    // One click closes the box, so its other buttons must not be clicked as well.
                    break;
                }
            });
            w->findChild<QPushButton*>("1")->click();
            // Read after the message box is gone: a dialog still visible has refused the number.
            // The click on button 2 then cancels it, so that RunCommand can return.
            openAfterOk = w->isVisible();
            w->findChild<QPushButton*>("2")->click();
        });
        frame_->RunCommand(c.command);
        EXPECT_TRUE(dialog->Seen());
        ASSERT_TRUE(box && box->Seen()) << "no word";
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(openAfterOk);
        if (c.command != views::ID_CLIP_DENDROGRAM) {
            EXPECT_EQ(genes, "Genes");
            EXPECT_EQ(arrays, "Arrays");
        }
        WaitIdle();
        // A refused and then cancelled dialog must not leave an undo step behind.
        EXPECT_EQ(S().UndoStack().size(), steps);
    }
}

TEST_F(MatrixCommandsTest, EuclideanAnalysisBuildsItsOwnTree) {
    auto accept = Accept({{"1007", "5"}});
    ASSERT_TRUE(frame_->RunCommand(views::ID_EUCLID));
    WaitIdle();
    ASSERT_TRUE(window_->RowDendrogram() && window_->RowDendrogram()->HasTree());
    // The set-up's clustering gives linkage 0, so 5 shows that the analysis put its own tree in
    // the place of the first one.
    EXPECT_EQ(window_->RowDendrogram()->Linkage(), 5);
}

TEST_F(MatrixCommandsTest, EuclideanAnalysisIsNotUndoneByRecalculatingTheClustering) {
    S().EndInitialisationPhase();
    S().SetRecalcMode(0);
    // The clustering as a command of the session: its program produced the tree.
    ASSERT_TRUE(frame_->Calculations().RunCommand(
        "CalculateDendro('Complete set', LayerByName(\"expr\"), clustAlgoFunc_0, clustMetricFunc_0);"));
    WaitIdle();
    ASSERT_EQ(window_->RowDendrogram()->Linkage(), 0);
    std::vector<script::KProgram> programs;
    S().GetAllPrograms(programs);
    ASSERT_FALSE(programs.empty());
    // A reference into programs, so the vector has to stay unchanged while it is used. The
    // clustering was the last command run, which makes its program the last in the list.
    const script::KProgram& clustering = programs.back();
    // The tree counts as that program's result, as it does for a clustering run from the dialog.
    if (S().GetProgramResults().ProgramsHolding(window_->RowDendrogram()).empty())
        S().GetProgramResults().Add(clustering.Counter(), window_->RowDendrogram());
    auto accept = Accept({{"1007", "5"}});
    ASSERT_TRUE(frame_->RunCommand(views::ID_EUCLID));
    WaitIdle();
    // The second wait catches a recalculation that starts once the analysis has finished. If that
    // ran the clustering program again, the tree would be back at linkage 0 and the last check
    // would fail.
    WaitIdle();
    ASSERT_TRUE(window_->RowDendrogram() && window_->RowDendrogram()->HasTree());
    EXPECT_EQ(window_->RowDendrogram()->Linkage(), 5);
}

} // namespace
} // namespace frame
