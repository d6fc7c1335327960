// The frame's follow-up of a changed session: the current layer and subset, the layer and subset trees,
// renames with their undo steps, the update broadcast, the group band, the drop-down lists and menus, plot
// views that cannot be made, and deleting a variable with what depends on it.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/frame/toolbar_dropdowns.h"
#include "app/workbench/frame/undo_dialog.h"
#include "foundation/progress_link.h"
#include "platform/profile.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "script/ide/list_ctrls.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/tests/session_script_support.h"
#include "session/updateable.h"
#include "session/view_registry.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/info_pane.h"
#include "views/matrix/subset_navigator.h"

using session::ActionList;
using session::CurveItem;
using session::Group;
using session::Groups;
using session::KResultPart;
using session::KSubsetAccess;
using session::Updateable;
using session::UpdateMessage;

namespace frame {
namespace {

using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Each test starts from a session of 10 genes by 4 arrays with the subset 'Complete set' and no
// layer. Helpers change the session through scripts or commands, and the tests then check how the
// frame's bars, trees and windows follow. Positions in scripts count from 1, while the C++ side
// counts from 0, so script row 2 is index 1 in the checks.
class FollowUpTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be asked for
        // here before frame_ is used.
        if (HasFatalFailure()) return;
        frame_->SwitchToSessionMenu();
        Session().RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        // No layer is made here. Tests that need matrix windows create one themselves, since a
        // session without a layer shows none.
        Run("CreateSession(10, 4, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');");
    }
    void TearDown() override {
        // The choosers that tests install capture their local variables by reference, so the
        // chooser is cleared before the base class tears down the frame.
        SetPopupChooser({});
        WorkbenchTest::TearDown();
    }
    ::session::Session& Session() { return frame_->GetSession(); }
    // Runs a script to its end on the calling thread. The program is not recorded as an undo step
    // and the frame is not told, so tests call RefreshSessionState or a follow-up function
    // afterwards. A script that does not compile ends only this helper, while the test goes on
    // with a failure noted.
    void Run(const std::string& source) {
        script::KProgram program = Session().NewProgram();
        ASSERT_TRUE(program.SetSource(source)) << source;
        program.Run(ProgressLink());
    }
    // A command as the frame runs it: in the background, one undo step.
    void Command(const std::string& source) {
        // Catches message boxes while the command runs, so that an unexpected one is counted
        // instead of waiting for a user.
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->Calculations().RunCommand(source)) << source;
        // The command runs in the background, so the boxes can be counted only after it has ended.
        Wait();
        // The streamed message is evaluated only when the check fails, so reading entry 0 does no
        // harm with an empty list.
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
    }
    void Wait() { testing_support::WaitForCalculations(*frame_); }
    // A subset variable as the subset commands make it, filled by MakeSubset.
    void MakeSubset(const std::string& name, const std::string& rows, const std::string& columns) {
        // The declaration's actions go into this local list and not onto the undo stack, so tests
        // that count undo steps are not disturbed.
        ActionList actions;
        session_script::Declare(Session(), script::GetType<KSubsetAccess>(), name, actions);
        // The name goes into the script unquoted and must be a plain identifier. 'Complete set'
        // needs its single quotes because of the space. Rows and columns are comma-separated
        // script lists counted from 1.
        Run("MakeSubset(" + name + ", 'Complete set', SetQuery(" + rows + "), SetQuery(" + columns + "));");
    }
    // Looks the name up at each call and gives nullptr when no variable has it, which the tests
    // use to see that a deletion, an undo or a rename took effect.
    script::VariableRecord* Var(const char* name) { return Session().FindVariable(name); }
    // Skips empty handles and those without a variable before it reads the name. Gives nullptr
    // when no subset fits, so callers that dereference the result must have made the subset first.
    const KSubsetAccess* Subset(const char* name) {
        for (const KSubsetAccess& s : Session().Subsets())
            if (!s.IsEmpty() && s.GetVariable() && s.GetName() == name) return &s;
        return nullptr;
    }
    // Sub-windows that hold no matrix, such as plots, are left out. The order is that of
    // subWindowList, which by default is the order of creation.
    std::vector<views::KDendrFrame*> MatrixWindows() const {
        std::vector<views::KDendrFrame*> out;
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (views::KDendrFrame* d = frame::MatrixInSubWindow(w)) out.push_back(d);
        return out;
    }
    // Walks the tree depth first, so a child's text follows its parent's. Nesting cannot be seen
    // in the result, and a test that cares about it checks the top-level count as well.
    QStringList TreeTexts(QTreeWidget* tree) const {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }

};

// The rule checked here: a layer or subset that is new since the last refresh becomes current, and
// when nothing is new the present choice stays. Records are compared by address, so a match means
// the same variable and not just the same name.
TEST_F(FollowUpTest, TheNewestLayerAndSubsetBecomeCurrentAndEachSubsetGetsItsWindow) {
    Run("CreateLayer(\"expr\");");
    frame_->RefreshSessionState();
    EXPECT_EQ(Session().CurrentLayerVariable(), Var("expr"));
    EXPECT_EQ(frame_->Graphics().LayerRecord(), Var("expr"));
    EXPECT_EQ(Session().CurrentSubsetVariable(), Var("Complete set"));
    // The pane gives rows by columns; 10 x 4 are the sizes handed to CreateSession in SetUp.
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Complete set: 10 x 4");
    ASSERT_EQ(MatrixWindows().size(), 1u);

    // A second layer takes over although the first still exists; a new subset likewise, with its window.
    Run("CreateLayer(\"norm\");");
    // Three rows and two columns, which the pane must show as 3 x 2.
    MakeSubset("s1", "1, 2, 3", "1, 2");
    frame_->RefreshSessionState();
    EXPECT_EQ(Session().CurrentLayerVariable(), Var("norm"));
    EXPECT_EQ(Session().CurrentSubsetVariable(), Var("s1"));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: s1: 3 x 2");
    ASSERT_EQ(MatrixWindows().size(), 2u);
    // Both windows must show the new layer, also the one that was opened while expr was current.
    for (views::KDendrFrame* w : MatrixWindows())
        EXPECT_TRUE(w->Title().endsWith(": norm")) << w->Title().toStdString();
    LayerBar* layers = FindLayerBar(*frame_);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(TreeTexts(layers->Tree()), (QStringList{"expr", "norm"}));
    EXPECT_EQ(ItemVariable(layers->Tree()->currentItem()), Var("norm"));
    SubsetNavControlBar* subsets = FindSubsetBar(*frame_);
    ASSERT_NE(subsets, nullptr);
    QTreeWidget* subsetTree = subsets->Navigator().Tree();
    EXPECT_EQ(subsetTree->objectName(), "61217");
    EXPECT_EQ(TreeTexts(subsetTree), (QStringList{"Complete set", "s1"}));
    // The flattened list above would look the same with two top-level items, so the nesting is
    // checked by count.
    EXPECT_EQ(subsetTree->topLevelItemCount(), 1); // s1 sits under its parent

    // Nothing new: the choice stays, even when it is not the newest.
    SelectLayer(*frame_, Var("expr"));
    frame_->RefreshSessionState();
    EXPECT_EQ(Session().CurrentLayerVariable(), Var("expr"));
}

// Keys by session index; the program giving them orders an axis as an arrangement does.
TEST_F(FollowUpTest, TheRefreshOrdersEverySubsetByTheOrderProgramsThatRanSinceTheLast) {
    Run("CreateLayer(\"expr\");");
    MakeSubset("s1", "1, 2, 3, 4", "1, 2");
    frame_->RefreshSessionState();
    ActionList actions;
    // Declares a table variable, fills it with one key per session index and runs a program whose
    // whole source is the variable's name, so that the program's result is the table. The program
    // comes back with the record because the test later changes the keys and runs it again.
    const auto keyProgram = [&](const char* name, const std::vector<float>& keys) {
        script::VariableRecord& v = session_script::Declare(Session(), script::GetType<RefTable>(), name, actions);
        for (std::size_t i = 0; i < keys.size(); ++i)
            static_cast<RefTable*>(v.Value())->Set(i, keys[i], 0);
        script::KProgram p = Session().NewProgram();
        EXPECT_TRUE(p.SetSource(name));
        EXPECT_TRUE(p.IsDefined()) << name;
        p.Run(ProgressLink());
        return std::make_pair(&v, p);
    };
    auto [rowKeys, rowOrder] = keyProgram("rowKeys", {0, 1, 2, 3});
    auto [colKeys, colOrder] = keyProgram("colKeys", {0, 1, 2, 3});
    ::session::Subset& s1 = Subset("s1")->GetSubsetUnchecked();
    ::session::Subset& complete = Subset("Complete set")->GetSubsetUnchecked();
    // The keys start in ascending order, 0 to 3, so setting the order programs leaves the axes as
    // they were and a later change can only come from the new keys.
    s1.Rows().SetOrder(rowOrder);
    complete.Columns().SetOrder(colOrder);
    ASSERT_EQ(s1.Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3}));

    // New keys and a new run: the axes stay as they are until the frame follows the change.
    for (std::size_t i = 0; i < 4; ++i)
        static_cast<RefTable*>(rowKeys->Value())->Set(i, 4.0f - static_cast<float>(i), 0);
    // Column keys become 1, 0, 3, 2. Sorted ascending, they put column 1 first, then 0, 3 and 2.
    // The row keys set above become 4, 3, 2, 1 and so reverse the rows to 3, 2, 1, 0.
    for (const auto& [i, key] : std::vector<std::pair<std::size_t, float>>{{0, 1}, {1, 0}, {2, 3}, {3, 2}})
        static_cast<RefTable*>(colKeys->Value())->Set(i, key, 0);
    // Running the programs renews their results only. The check that follows shows the rows still
    // in their old order until the refresh applies it.
    rowOrder.Run(ProgressLink());
    colOrder.Run(ProgressLink());
    EXPECT_EQ(s1.Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    frame_->RefreshSessionState();
    EXPECT_EQ(s1.Rows().Entries(), (std::vector<std::uint32_t>{3, 2, 1, 0}));
    EXPECT_EQ(complete.Columns().Entries(), (std::vector<std::uint32_t>{1, 0, 3, 2}));
    // Axes without an order program keep theirs.
    EXPECT_EQ(s1.Columns().Entries(), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(complete.Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // An order program that gives no vector leaves its axis alone and the rest of the refresh runs.
    session_script::Declare(Session(), script::GetType<int>(), "count", actions);
    // The source is just the name of an int variable, so the program compiles and runs but its
    // result is a single number that cannot order an axis.
    script::KProgram text = Session().NewProgram();
    ASSERT_TRUE(text.SetSource("count"));
    ASSERT_TRUE(text.IsDefined());
    text.Run(ProgressLink());
    // An order set by hand that differs from the natural 0, 1, so that any reordering by the
    // refresh would show.
    s1.Columns().Entries() = {1, 0};
    // The refusal comes as an exception from SetOrder itself, and the hand-made column order must
    // survive it.
    EXPECT_THROW(s1.Columns().SetOrder(text), std::exception);
    for (std::size_t i = 0; i < 4; ++i)
        static_cast<RefTable*>(rowKeys->Value())->Set(i, static_cast<float>(i), 0);
    // With the keys ascending again, the rows must return to 0, 1, 2, 3, which shows that the
    // refresh still orders the other axis.
    rowOrder.Run(ProgressLink());
    frame_->RefreshSessionState();
    EXPECT_EQ(s1.Columns().Entries(), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(s1.Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: s1: 4 x 2");
}

// A script's report comes in the statistics report window, with its title and link template.
TEST_F(FollowUpTest, AScriptsReportIsShownInTheReportWindow) {
    std::string title, linkTemplate;
    QString shown;
    // Set up before the script runs, because the report is modal and Run returns only after it has
    // been closed. The values are copied into locals while the dialog still exists.
    OnNextModal look([&](QWidget* w) {
        if (auto* report = qobject_cast<Tstatreportdialog*>(w)) {
            title = report->windowTitle().toStdString();
            linkTemplate = report->linkTemplate;
            shown = report->TextControl()->toPlainText();
        }
        // Closes whatever dialog appeared, also one of another kind. Without this the script would
        // wait on and the test would hang.
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    Run("ShowReport(\"Branch\", \"~5Head~1\r\nbody\", \"https://example.org/###\");");
    EXPECT_TRUE(look.Seen());
    EXPECT_EQ(title, "Branch");
    EXPECT_EQ(linkTemplate, "https://example.org/###");
    // The markers ~5 and ~1 do not appear in the plain text, and the CR LF pair comes out as a
    // single line break.
    EXPECT_EQ(shown, "Head\nbody");
}

TEST_F(FollowUpTest, TheInformationBarShowsTheActiveWindowsLayer) {
    Run("CreateLayer(\"expr\"); CreateLayer(\"norm\");");
    MakeSubset("s1", "1, 2, 3", "1, 2");
    // Written straight into the record before the refresh, so the pane finds the comment when it
    // first shows the layer.
    Var("norm")->comment = "scaled per array";
    frame_->RefreshSessionState();
    ContentControlBar* bar = DataMatrixInfoBar();
    ASSERT_NE(bar, nullptr);
    // The bar's content is a general widget; the cast gives nullptr if something other than an
    // information pane is in it.
    auto* pane = dynamic_cast<views::KInfoPane*>(bar->Content());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName(), "infopane");
    EXPECT_EQ(pane->Variable(), "norm");
    EXPECT_EQ(bar->windowTitle(), "Information: norm");
    EXPECT_TRUE(pane->RichEdit()->toPlainText().contains("Comment: scaled per array"))
        << pane->RichEdit()->toPlainText().toStdString();

    // The current layer changes: the bar follows.
    SelectLayer(*frame_, Var("expr"));
    // No refresh runs between the selection and this check: SelectLayer itself has to bring the
    // bar up to date.
    EXPECT_EQ(pane->Variable(), "expr");
    EXPECT_EQ(bar->windowTitle(), "Information: expr");

    // Two windows on different layers: the bar shows the layer of the one made active.
    const std::vector<views::KDendrFrame*> windows = MatrixWindows();
    ASSERT_EQ(windows.size(), 2u);
    windows[0]->SetLayer(Var("norm"));
    windows[1]->SetLayer(Var("expr"));
    // Clears the active window first, so that the first step of the loop is a real change of
    // activation even if windows[0] was in front already.
    frame_->MdiClient()->setActiveSubWindow(nullptr);
    // The steps 0, 1, 0 expect norm, expr, norm, so the change is seen in both directions.
    for (int i : {0, 1, 0}) {
        // Activation needs the enclosing sub-window, which is found by asking each one which
        // matrix it holds.
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (frame::MatrixInSubWindow(w) == windows[static_cast<std::size_t>(i)])
                frame_->MdiClient()->setActiveSubWindow(w);
        // Gives the event loop time to deliver what follows from the activation before the pane is
        // read.
        QTest::qWait(5);
        SCOPED_TRACE(i);
        // The addresses are compared: the bar keeps one pane and changes its variable, and does
        // not build a new pane for each window.
        EXPECT_EQ(bar->Content(), pane) << "one pane for the session";
        EXPECT_EQ(pane->Variable(), i == 0 ? "norm" : "expr");
    }
}

TEST_F(FollowUpTest, TheLayerTreesPicturesFollowTheLockStates) {
    Run("CreateLayer(\"expr\"); CreateLayer(\"norm\");");
    // The qualified call picks Calculator's own version of the function. It is made before the
    // first refresh, so norm is already locked when its tree item is created.
    Session().script::Calculator::SetVariableLocked(*Var("norm"), true);
    frame_->RefreshSessionState();
    LayerBar* layers = FindLayerBar(*frame_);
    ASSERT_NE(layers, nullptr);
    // The item pointers are used again after later refreshes, so a refresh must keep the items of
    // layers that still exist.
    QTreeWidgetItem* expr = layers->ItemOf(Var("expr"));
    QTreeWidgetItem* norm = layers->ItemOf(Var("norm"));
    ASSERT_TRUE(expr && norm);
    // QIcon has no comparison of its own, so the icon is drawn at a fixed size and compared as an
    // image, which goes by content.
    const auto picture = [](const QTreeWidgetItem* item) { return item->icon(0).pixmap(16, 16).toImage(); };
    // Two null images would compare equal, so both pictures must exist before the comparisons
    // below mean anything.
    ASSERT_FALSE(picture(expr).isNull());
    ASSERT_FALSE(picture(norm).isNull());
    // Added locked, the item shows the lock from the start.
    EXPECT_FALSE(LayerBar::ShowsLocked(expr));
    EXPECT_TRUE(LayerBar::ShowsLocked(norm));
    EXPECT_NE(picture(expr), picture(norm));
    // Kept as references for each state; after the locks are swapped, each layer must show the
    // other's former picture.
    const QImage unlocked = picture(expr), locked = picture(norm);

    // Locking and unlocking later change the pictures at the next refresh.
    Session().script::Calculator::SetVariableLocked(*Var("expr"), true);
    Session().script::Calculator::SetVariableLocked(*Var("norm"), false);
    frame_->RefreshSessionState();
    EXPECT_TRUE(LayerBar::ShowsLocked(expr));
    EXPECT_FALSE(LayerBar::ShowsLocked(norm));
    EXPECT_EQ(picture(expr), locked);
    EXPECT_EQ(picture(norm), unlocked);

    // Unlocked from the information pane's list: the tree follows at once.
    Session().CreateVariable(script::GetType<float>(), "k");
    script::KProgram p = Session().NewProgram();
    // The program makes k depend on expr, which gives the pane's list its one entry, expr.
    ASSERT_TRUE(p.SetSource("k = GetDataVal(expr, 1, 1)"));
    ASSERT_TRUE(Session().AddProgram(p));
    ShowInformation(*frame_, "k");
    auto* pane = dynamic_cast<views::KInfoPane*>(DataMatrixInfoBar()->Content());
    ASSERT_NE(pane, nullptr);
    pane->ShowView(1);
    ASSERT_EQ(pane->List()->topLevelItemCount(), 1);
    ASSERT_EQ(pane->List()->topLevelItem(0)->text(0), "expr");
    // Row 0 is expr, which was locked above, so the toggle unlocks it. No refresh follows, and the
    // tree must have changed by the time of the next checks.
    EXPECT_TRUE(pane->ToggleLocked(0));
    EXPECT_FALSE(Session().GetVarInfo(Var("expr"))->locked);
    EXPECT_FALSE(LayerBar::ShowsLocked(expr));
    EXPECT_EQ(picture(expr), unlocked);
}

TEST_F(FollowUpTest, WithoutLayersEveryViewClosesAndTheSessionIsEmpty) {
    Run("CreateLayer(\"expr\");");
    frame_->RefreshSessionState();
    ASSERT_EQ(MatrixWindows().size(), 1u);
    // Dereferencing the temporary pointers gives modifiable arguments that live until the end of
    // this statement. The collected actions are dropped with them, so this deletion is not put on
    // the undo stack here.
    Session().DeleteVariables(*std::make_unique<std::vector<std::string>>(std::vector<std::string>{"expr"}),
                              *std::make_unique<ActionList>());
    ASSERT_TRUE(Session().Layers().empty());
    frame_->RefreshSessionState();
    // Lets the event loop finish closing the windows before they are counted.
    QTest::qWait(20);
    EXPECT_TRUE(MatrixWindows().empty());
    EXPECT_EQ(Session().CurrentLayerVariable(), nullptr);
    // 'Complete set' was not deleted, yet no subset is current: without a layer there is no
    // current subset either.
    EXPECT_EQ(Session().CurrentSubsetVariable(), nullptr);
    EXPECT_EQ(frame_->PaneText(2), "Empty Session");
    EXPECT_EQ(FindLayerBar(*frame_)->Tree()->topLevelItemCount(), 0);
}

TEST_F(FollowUpTest, TheDataMatrixKindOpensNoWindowOnAVariableThatIsNoLayer) {
    // A stored window layout hands the kind's factory the variable it names; only a layer may open a window.
    Run("CreateLayer(\"expr\");");
    // s1 is a real variable of the session, only not a layer, so the factory has to look at its
    // kind and not merely at whether it exists.
    MakeSubset("s1", "1, 2", "1, 2, 3");
    const std::optional<ViewKindRecord> kind = ViewKindRegistry::Instance().Find(Dendrogram::kTypeId);
    ASSERT_TRUE(kind && kind->windowFactory);
    EXPECT_EQ(kind->windowFactory(true, Var("s1"), &Session(), frame_), nullptr);
    // No refresh has run in this test, so no window was opened on the way and the count reflects
    // the factory alone.
    EXPECT_TRUE(MatrixWindows().empty());
    // The same call with a layer does open a window, which shows that the variable was the reason
    // for the nullptr above.
    EXPECT_NE(kind->windowFactory(true, Var("expr"), &Session(), frame_), nullptr);
    EXPECT_EQ(MatrixWindows().size(), 1u);
}

TEST_F(FollowUpTest, SelectingASubsetOpensOrActivatesItsWindowAndNeedsALayer) {
    MakeSubset("s1", "1, 2", "1, 2, 3");
    // No layer: nothing happens.
    SelectSubset(*frame_, *Subset("s1"));
    EXPECT_EQ(Session().CurrentSubsetVariable(), nullptr);
    EXPECT_TRUE(MatrixWindows().empty());

    Run("CreateLayer(\"expr\");");
    // Makes expr current without a refresh. A refresh would open a window for each subset by
    // itself, and the counts below would no longer show what SelectSubset does.
    NoteCurrentLayer(*frame_, Var("expr"));
    SelectSubset(*frame_, *Subset("s1"));
    EXPECT_EQ(Session().CurrentSubsetVariable(), Var("s1"));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: s1: 2 x 3");
    ASSERT_EQ(MatrixWindows().size(), 1u);
    views::KDendrFrame* s1Window = MatrixWindows()[0];
    // Opens a second window in front, so that selecting s1 again has to bring its window forward.
    SelectSubset(*frame_, *Session().CompleteSet());
    ASSERT_EQ(MatrixWindows().size(), 2u);
    // Open already: only brought to the front.
    SelectSubset(*frame_, *Subset("s1"));
    EXPECT_EQ(MatrixWindows().size(), 2u);
    // The address taken earlier shows that the existing window came forward and was not replaced.
    EXPECT_EQ(frame::MatrixInSubWindow(frame_->MdiClient()->activeSubWindow()), s1Window);

    // The tree's selection selects too.
    SubsetNavControlBar* bar = FindSubsetBar(*frame_);
    ASSERT_NE(bar, nullptr);
    views::SubsetNavigateDlg& navigator = bar->Navigator();
    // Filled by hand because no session refresh ran here; s1 is handed over as the subset to be
    // selected.
    navigator.Refresh(Subset("s1"), bar->NavigatorOwner(), true);
    EXPECT_EQ(navigator.Tree()->currentItem(), navigator.ItemOf(Var("s1")));
    // Moves the current item through the tree, and the session must follow from the tree's own
    // signal.
    navigator.Tree()->setCurrentItem(navigator.ItemOf(Var("Complete set")));
    EXPECT_EQ(Session().CurrentSubsetVariable(), Var("Complete set"));
}

TEST_F(FollowUpTest, ARenameInTheTreesIsOneUndoStepAndARefusedNameLeavesNone) {
    Run("CreateLayer(\"expr\"); CreateLayer(\"norm\");");
    MakeSubset("s1", "1", "1");
    frame_->RefreshSessionState();
    const std::size_t steps = Session().UndoStack().size();
    SubsetNavControlBar* subsets = FindSubsetBar(*frame_);
    ASSERT_NE(subsets, nullptr);
    LayerBar* layers = FindLayerBar(*frame_);

    // One table drives the same checks for both trees. The rename functions are those that take a
    // finished label edit, and they return true only when the name was taken over.
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> rename;
        const char* variable;
        const char* refused; // a name another variable has
        QTreeWidget* tree;
    } cases[] = {
        {"subset", [&](const std::string& t) { return OnSubsetTreeEndLabelEdit(*frame_, *Var("s1"), t); }, "s1",
         "Complete set", subsets->Navigator().Tree()},
        {"layer", [&](const std::string& t) { return OnLayerTreeEndLabelEdit(*frame_, *Var("norm"), t); }, "norm",
         "expr", layers->Tree()},
    };
    // A running count, because the step from the subset's rename is still on the stack when the
    // layer's turn comes.
    std::size_t expected = steps;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is held by address because a rename changes its name in place; a lookup by
        // the old name would no longer find it.
        script::VariableRecord* v = Var(c.variable);
        {
            ScopedBoxAnswers boxes;
            // The name belongs to another variable, so the edit is refused with one message that
            // quotes it.
            EXPECT_FALSE(c.rename(c.refused));
            ASSERT_EQ(boxes.Count(), 1u) << "a refusal says why";
            EXPECT_EQ(boxes.Asked()[0].text,
                      "A variable with name \"" + std::string(c.refused) + "\" already exists.");
        }
        EXPECT_EQ(v->name, c.variable);
        EXPECT_EQ(Session().UndoStack().size(), expected); // the mend: nothing recorded for a refusal
        EXPECT_TRUE(TreeTexts(c.tree).contains(c.variable));
        // What shows nothing (blanks, a no-break or a zero-width space) is no name, and a name of '_' is an
        // internal one the document does not keep.
        {
            ScopedBoxAnswers boxes;
            // The first five names contain nothing visible and are turned down silently. Only
            // _hidden brings a box, hence the single box expected for six attempts.
            for (const char* none : {"", " ", "\t", "\xC2\xA0", "\xE2\x80\x8B\xEF\xBB\xBF", "_hidden"}) {
                EXPECT_FALSE(c.rename(none)) << none;
                EXPECT_EQ(v->name, c.variable);
            }
            // An emptied field keeps the old name as Escape does; the internal name is refused in words.
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_NE(boxes.Asked()[0].text.find("starts with an underscore"), std::string::npos);
        }
        EXPECT_EQ(Session().UndoStack().size(), expected);
        // Space around the name is cut off on both sides: a no-break space in front, a tab and a
        // zero-width space behind. The accepted rename must stay the last call in each case, since
        // the lambdas look up the old name each time and would then dereference nullptr.
        EXPECT_TRUE(c.rename("\xC2\xA0renamed_" + std::string(c.what) + "\t\xE2\x80\x8B"));
        EXPECT_EQ(v->name, "renamed_" + std::string(c.what));
        // The macro evaluates its arguments once, so the increment happens once: one accepted
        // rename, one step.
        EXPECT_EQ(Session().UndoStack().size(), ++expected);
        EXPECT_TRUE(TreeTexts(c.tree).contains(QString::fromStdString(v->name)));
    }
    EXPECT_EQ(MatrixWindows().size(), 2u);
    // The windows carry the layer's name at the end of their titles, so the rename has to reach
    // them too.
    for (views::KDendrFrame* w : MatrixWindows())
        EXPECT_TRUE(w->windowTitle().endsWith(": renamed_layer"));
    frame_->Calculations().UndoSteps(1);
    EXPECT_EQ(Var("renamed_layer"), nullptr);
    EXPECT_NE(Var("norm"), nullptr);
    EXPECT_NE(Var("s1"), nullptr);
    EXPECT_TRUE(TreeTexts(layers->Tree()).contains("norm"));
}

TEST_F(FollowUpTest, TheTreesEditorEndsWithTheFramesAnswer) {
    Run("CreateLayer(\"expr\"); CreateLayer(\"norm\");");
    // The test types into a real editor widget, so the frame and the tree are shown first.
    frame_->show();
    frame_->RefreshSessionState();
    QTreeWidget* tree = FindLayerBar(*frame_)->Tree();
    QTreeWidgetItem* item = FindLayerBar(*frame_)->ItemOf(Var("norm"));
    ASSERT_NE(item, nullptr);
    tree->show();
    // Edits the item as a user would: opens the editor, replaces the text and ends with Return to
    // commit or Escape to cancel. A failed assertion inside leaves only the lambda.
    const auto edit = [&](const QString& text, bool commit) {
        tree->editItem(item);
        QTest::qWait(10);
        // The editor is a temporary child of the tree; nullptr means that the item did not go into
        // editing.
        auto* editor = tree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
        // Lets the editor close and the frame's answer arrive, so the next call does not find the
        // old editor.
        QTest::qWait(10);
    };
    {
        ScopedBoxAnswers boxes;
        edit("expr", true); // refused: the tree keeps the old text
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(item->text(0), "norm");
    edit("ratio", false); // cancelled
    EXPECT_EQ(Var("norm")->name, "norm");
    edit("ratio", true);
    EXPECT_NE(Var("ratio"), nullptr);
    // The item found at the start shows the new name, so the tree was updated in place.
    EXPECT_EQ(item->text(0), "ratio");
    // Choosing a layer in the tree makes it current.
    tree->setCurrentItem(FindLayerBar(*frame_)->ItemOf(Var("expr")));
    EXPECT_EQ(Session().CurrentLayerVariable(), Var("expr"));
    // The drawing settings must follow the tree's choice together with the session.
    EXPECT_EQ(frame_->Graphics().LayerRecord(), Var("expr"));
}

TEST_F(FollowUpTest, TheSubsetTreesEditorRenamesThroughTheFrame) {
    Run("CreateLayer(\"expr\");");
    MakeSubset("s1", "1", "1");
    frame_->show();
    frame_->RefreshSessionState();
    SubsetNavControlBar* bar = FindSubsetBar(*frame_);
    ASSERT_NE(bar, nullptr);
    QTreeWidget* tree = bar->Navigator().Tree();
    tree->show();
    QTreeWidgetItem* item = bar->Navigator().ItemOf(Var("s1"));
    ASSERT_NE(item, nullptr);
    // The same steps as in the layer tree's test, now on the subset navigator's tree: Return
    // commits, Escape cancels.
    const auto edit = [&](const QString& text, bool commit) {
        tree->editItem(item);
        QTest::qWait(10);
        auto* editor = tree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
        QTest::qWait(10);
    };
    // Counted after the setup, so only the four edits below can change it.
    const std::size_t steps = Session().UndoStack().size();
    {
        ScopedBoxAnswers boxes;
        edit("Complete set", true); // refused: the tree keeps the old text, no step
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(Var("s1")->name, "s1");
    EXPECT_EQ(item->text(0), "s1");
    EXPECT_EQ(Session().UndoStack().size(), steps);
    edit("ratio", false); // cancelled
    EXPECT_EQ(Var("s1")->name, "s1");
    EXPECT_EQ(Session().UndoStack().size(), steps);
    // Only blanks, a no-break space and a zero-width space. No box answers are in place here, as
    // this refusal comes without a message.
    edit(QString::fromUtf8("  \u00A0\u200B "), true); // no name: refused as an empty one
    EXPECT_EQ(Var("s1")->name, "s1");
    EXPECT_EQ(item->text(0), "s1");
    EXPECT_EQ(Session().UndoStack().size(), steps);
    // The blanks around the name are dropped, and the tree must show the name as the session
    // stored it and not as it was typed.
    edit(" ratio ", true); // the name the session keeps
    ASSERT_NE(Var("ratio"), nullptr);
    EXPECT_EQ(Var("ratio")->name, "ratio");
    EXPECT_EQ(item->text(0), "ratio");
    EXPECT_EQ(TreeTexts(tree), (QStringList{"Complete set", "ratio"}));
    // Of the four edits only the last was accepted, so exactly one step is added.
    EXPECT_EQ(Session().UndoStack().size(), steps + 1);
}

// A window that records what it hears, and may leave the registry when told something.
class RecordingView : public Updateable {
public:
    // Several views share one log by reference, which makes the order between them visible. The
    // log must outlive the views.
    RecordingView(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    // The overrides with empty bodies leave no trace in the log; a test can only see the messages
    // that are pushed to it.
    void AxisNotice(int, bool) override {}
    CurveItem* AddProfile(const CurveItem&, bool) override { return nullptr; }
    void RemoveProfile(const CurveItem&, bool) override {}
    void Activate() override { log_.push_back(name_ + " Activate"); }
    void ProfilesChanged() override { log_.push_back(name_ + " Profiles"); }
    void ResultChanged(const KResultPart*) override {}
    void MainColumnResultChanged(const KResultPart*) override {}
    void Close() override {}
    bool IsValid() const override { return true; }
    void ValuesChanged(bool rows) override {
        log_.push_back(name_ + (rows ? " Values rows" : " Values columns"));
        // Runs after the entry is written, so the message is on record even when the callback
        // takes the view out of its registry. The callback is optional and empty by default.
        if (onValues) onValues();
    }
    void SelectionChanged(bool rows) override {
        log_.push_back(name_ + (rows ? " Selection rows" : " Selection columns"));
    }
    void MatrixFlipped() override { log_.push_back(name_ + " Flipped"); }
    std::function<void()> onValues;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST_F(FollowUpTest, BroadcastReachesEveryWindowOfEverySubsetOnce) {
    MakeSubset("s1", "1", "1");
    std::vector<std::string> log;
    // The views live on the stack, so those still registered at the end have to be taken out
    // before the test returns.
    RecordingView plot("plot", log), pca("pca", log), other("s1-plot", log);
    const KSubsetAccess& complete = *Session().CompleteSet();
    complete.AddView(&plot);
    // An analysis view is filed under the pair 1 and true, and the same pair is needed to remove
    // it below.
    complete.AddAnalysisView(1, true, &pca);
    Subset("s1")->AddView(&other);
    // The first window closes on the message: it leaves its registry, and the rest still hear it.
    plot.onValues = [&] { complete.RemoveView(&plot); };
    // The flag false stands for columns, as the logged texts show.
    Session().BroadcastUpdate(UpdateMessage{UpdateMessage::ValuesChanged, false});
    // The order is fixed: the complete set's plot, its analysis view, then the view of s1. The
    // plot is there although it left during its own message, and pca after it was not skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"plot Values columns", "pca Values columns",
                                             "s1-plot Values columns"}));
    log.clear();
    Session().BroadcastUpdate(UpdateMessage{UpdateMessage::SelectionChanged, true});
    // The plot is gone from this round because it took itself out in the one before.
    EXPECT_EQ(log, (std::vector<std::string>{"pca Selection rows", "s1-plot Selection rows"}));
    log.clear();
    // Flipping the matrix tells every window.
    frame_->FlipMatrix();
    EXPECT_EQ(log, (std::vector<std::string>{"pca Flipped", "s1-plot Flipped"}));
    // The session lives on until TearDown while the views end with this function, so their
    // registrations are removed here.
    complete.RemoveAnalysisView(1, true);
    Subset("s1")->RemoveView(&other);
}

TEST_F(FollowUpTest, TheGroupBandFollowsTheLargestOverlap) {
    std::vector<std::string> log;
    RecordingView view("v", log);
    Session().CompleteSet()->AddView(&view);
    RowGroupsChanged(*frame_);
    // Without any group member the band's tab is 20. Once a row belongs to a group it is 30, as
    // checked below.
    EXPECT_EQ(frame_->Graphics().RowBlock().tab, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"v Values rows"}));
    // Changes the groups of both axes. The next call follows up only the rows, which leaves the
    // column grouping marked as changed for the refresh to deal with.
    Run("GroupAdd(\"A\"); GroupSetIdx(1, \"A\"); ColGroupAdd(\"B\"); ColGroupSetIdx(1, \"B\");");
    RowGroupsChanged(*frame_);
    EXPECT_EQ(frame_->Graphics().RowBlock().tab, 30);
    // The follow-up clears the mark, so the same change is not handled again at the next refresh.
    EXPECT_FALSE(Session().GetCurrentGroups(true)->changed);
    // The refresh runs the follow-up of a changed grouping by itself.
    ASSERT_TRUE(Session().GetCurrentGroups(false)->changed);
    log.clear();
    // The refresh treats a session without a layer as empty, so one is made first.
    Run("CreateLayer(\"expr\");");
    frame_->RefreshSessionState();
    EXPECT_EQ(frame_->Graphics().ColBlock().tab, 30);
    EXPECT_FALSE(Session().GetCurrentGroups(false)->changed);
    // Searched for and not compared as a whole, because the refresh may send the view other
    // messages too.
    EXPECT_NE(std::find(log.begin(), log.end(), "v Values columns"), log.end());
    Session().CompleteSet()->RemoveView(&view);
}

TEST_F(FollowUpTest, TheUndoArrowListsTheStepsAndUndoesDownToTheChosenOne) {
    // An empty stack: the arrow shows nothing.
    {
        OnNextModal none([](QWidget* w) { w->close(); }, 300);
        OnToolbarDropDown(*frame_, ID_UNDO, QPoint(10, 10));
        // Waits longer than the 300 given to the watcher, so a late window would still be noticed
        // before the check.
        QTest::qWait(400);
        EXPECT_FALSE(none.Seen());
    }
    Run("CreateLayer(\"expr\");");
    // The declarations put their actions here and not on the undo stack, so the stack holds just
    // the three commands below.
    ActionList declared;
    for (const char* name : {"a", "b", "c"})
        session_script::Declare(Session(), script::GetType<float>(), name, declared);
    const std::size_t programs = Session().ProgramCount();
    Command("a = 1");
    Command("b = 2");
    Command("c = 3");
    ASSERT_EQ(Session().UndoStack().size(), 3u);
    QStringList lines;
    QString confirm;
    // Has to be in place before the arrow is pressed, because the list opens as a modal dialog.
    OnNextModal pick([&](QWidget* w) {
        auto* dialog = qobject_cast<UndoDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < dialog->List()->count(); ++i)
            lines << dialog->List()->item(i)->text();
        EXPECT_EQ(dialog->Confirm()->text(), "Undo 1 item(s)");
        // The list starts on row 0, which means one step. Choosing row 1 takes that row and the
        // one above it, so the button changes to two steps: c = 3 and b = 2.
        dialog->List()->setCurrentRow(1);
        confirm = dialog->Confirm()->text();
        dialog->Confirm()->click();
    });
    OnToolbarDropDown(*frame_, ID_UNDO, QPoint(10, 10));
    Wait();
    EXPECT_TRUE(pick.Seen());
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(confirm, "Undo 2 item(s)");
    // Three steps less two leave one on the undo stack, and the two undone ones move to the redo
    // stack. Of the programs, only a = 1 remains.
    EXPECT_EQ(Session().UndoStack().size(), 1u);
    EXPECT_EQ(Session().ProgramCount(), programs + 1);
    EXPECT_EQ(Session().RedoStack().size(), 2u);
    // The redo list names its steps the same way.
    OnNextModal redo([&](QWidget* w) {
        auto* dialog = qobject_cast<UndoDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Confirm()->text(), "Redo 1 item(s)");
        // Row 1 again means two steps, so b = 2 and c = 3 return and the count goes back to three
        // programs above the start.
        dialog->List()->setCurrentRow(1);
        EXPECT_EQ(dialog->Confirm()->text(), "Redo 2 item(s)");
        dialog->Confirm()->click();
    });
    OnToolbarDropDown(*frame_, ID_REDO, QPoint(10, 10));
    Wait();
    EXPECT_TRUE(redo.Seen());
    EXPECT_EQ(Session().ProgramCount(), programs + 3);
}

TEST_F(FollowUpTest, TheGroupMenusWriteTheirCalls) {
    Run("CreateLayer(\"expr\"); GroupAdd(\"A\"); GroupAdd(\"B\"); GroupAdd(\"C\");");
    frame_->RefreshSessionState();
    {
        // Nothing selected: said, and no menu.
        ScopedBoxAnswers boxes;
        bool shown = false;
        // Stands in for the user: it receives the menu and returns the chosen entry, or nullptr
        // for none. Here it only notes whether a menu came up.
        SetPopupChooser([&](QMenu&, QPoint) -> QAction* {
            shown = true;
            return nullptr;
        });
        OnToolbarDropDown(*frame_, 33040, QPoint());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Nothing selected.");
        EXPECT_FALSE(shown);
    }
    // Selects script rows 2 and 3, which are indices 1 and 2 in the membership checks below.
    Run("RowSetSel(SetQuery(2, 3));");
    std::vector<int> ids;
    SetPopupChooser([&](QMenu& menu, QPoint) -> QAction* {
        ids.clear();
        for (QAction* a : menu.actions())
            ids.push_back(a->data().toInt());
        // Takes the last entry, which carries the id 23 and, as the printed program shows, clears
        // groups.
        return menu.actions().back();
    });
    const std::size_t programsBefore = Session().ProgramCount();
    OnToolbarDropDown(*frame_, 33040, QPoint());
    Wait();
    // One entry for each of the groups A, B and C, numbered from 1, and then the clearing command.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 23}));
    ASSERT_EQ(Session().ProgramCount(), programsBefore + 1);
    std::vector<script::KProgram> all;
    Session().GetAllPrograms(all);
    std::ostringstream text;
    // The program added last is printed back to source, so the check is on the call the menu wrote
    // and not just on its effect.
    all.back().Print(text);
    EXPECT_NE(text.str().find("GroupClear"), std::string::npos) << text.str();

    // A group chosen: the selected rows join it, one undo step.
    const std::size_t steps = Session().UndoStack().size();
    // Group 2, counted from 1 like the menu ids, is B.
    ASSERT_TRUE(AssignSelectionToGroup(*frame_, true, 2));
    Wait();
    EXPECT_EQ(Session().UndoStack().size(), steps + 1);
    const Groups* groups = Session().GetCurrentGroupsConst(true);
    const Group* b = &groups->GetGroupConst("B");
    EXPECT_TRUE(groups->IsMember(1, b));
    EXPECT_TRUE(groups->IsMember(2, b));
    EXPECT_FALSE(groups->IsMember(0, b));
}

TEST_F(FollowUpTest, ChoosingAGroupingMakesItCurrentWithoutKeepingAProgram) {
    ActionList actions;
    session_script::Declare(Session(), script::GetType<Groups>(), "g2", actions);
    Run("InitializeColGroup(g2, 'Tarvex Session'); CreateLayer(\"expr\");");
    // The flag false asks for the column groupings. At least two are needed, g2 and another, for a
    // choice to mean something.
    const std::vector<script::VariableRecord*> groupings = Groupings(*frame_, false);
    ASSERT_GE(groupings.size(), 2u);
    const std::size_t programs = Session().ProgramCount();
    const std::size_t steps = Session().UndoStack().size();
    // Picks the entry by its text, so the test does not depend on the menu's order. If g2 were not
    // listed, nothing would be chosen.
    SetPopupChooser([](QMenu& menu, QPoint) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == "g2") return a;
        return nullptr;
    });
    OnToolbarDropDown(*frame_, 32962, QPoint());
    EXPECT_EQ(Session().GetCurrentGroupsConst(false)->owner, Var("g2"));
    // Unlike assigning rows to a group, switching the grouping must add neither a program nor an
    // undo step.
    EXPECT_EQ(Session().ProgramCount(), programs);
    EXPECT_EQ(Session().UndoStack().size(), steps);
}

TEST_F(FollowUpTest, PlotViewsOpenAndTheViewsItemsFollowTheResults) {
    Run("CreateLayer(\"expr\");");
    frame_->RefreshSessionState();
    // The refresh has already opened a matrix window, so the plots are counted relative to this
    // number.
    const int children = static_cast<int>(frame_->MdiClient()->subWindowList().size());
    EXPECT_TRUE(frame_->RunCommand(ID_NEW_ROW_PLOT_VIEW));
    EXPECT_EQ(static_cast<int>(frame_->MdiClient()->subWindowList().size()), children + 1);
    EXPECT_NE(OpenPlotView(*frame_, *Session().CompleteSet(), false), nullptr);
    EXPECT_EQ(static_cast<int>(frame_->MdiClient()->subWindowList().size()), children + 2);
    EXPECT_EQ(OpenPlotView(*frame_, KSubsetAccess::Empty(), true), nullptr) << "no plot without a subset";

    // Brings the enabled states of the menu entries up to date before they are read below.
    frame_->UpdateCommandUI();
    QMenu* views = nullptr;
    // The submenu is found by its texts; the ampersand is part of the top entry's text as Qt
    // stores it.
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu() && top->text() == "&Window")
            for (QAction* a : top->menu()->actions())
                if (a->menu() && a->text() == "Views") views = a->menu();
    ASSERT_NE(views, nullptr);
    for (QAction* a : views->actions()) {
        if (a->isSeparator()) continue;
        SCOPED_TRACE(a->text().toStdString());
        // Only the main view is there without results.
        EXPECT_EQ(a->isEnabled(), a->data().toInt() == ID_VIEWS_FIRST || a->data().toInt() == 0);
    }
    // Cascade and tile only outside tabbed mode.
    ASSERT_TRUE(frame_->IsTabbedMode());
    EXPECT_FALSE(frame_->RunCommand(ID_CASCADE));
    frame_->LeaveTabbedMode();
    EXPECT_TRUE(frame_->RunCommand(ID_TILE));
}

TEST_F(FollowUpTest, DeletingAVariableTakesItsDependantsAfterTheWarning) {
    Run("CreateLayer(\"expr\");");
    ActionList declared;
    for (const char* name : {"x", "y", "z"})
        session_script::Declare(Session(), script::GetType<float>(), name, declared);
    // Run as commands, so that the programs stay in the session. They are what makes y depend on
    // x, while z stands alone.
    Command("x = 1");
    Command("y = x + 1");
    Command("z = 5");
    // The list starts with the variable itself, so a lone variable is no reason for a warning;
    // only further names are.
    EXPECT_EQ(DependentsOf(*frame_, "x"), (std::vector<std::string>{"x", "y"}));
    {
        // Nothing depends on z: no warning.
        ScopedBoxAnswers boxes;
        EXPECT_TRUE(DeleteVariableWithDependents(*frame_, "z"));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(Var("z"), nullptr);
    }
    {
        // The answer 2 cancels and 1, used below, agrees. After cancelling, neither variable may
        // be gone.
        ScopedBoxAnswers cancel({2});
        EXPECT_FALSE(DeleteVariableWithDependents(*frame_, "x"));
        EXPECT_EQ(cancel.Count(), 1u);
        EXPECT_NE(Var("x"), nullptr);
        EXPECT_NE(Var("y"), nullptr);
    }
    const std::size_t steps = Session().UndoStack().size();
    {
        ScopedBoxAnswers ok({1});
        EXPECT_TRUE(DeleteVariableWithDependents(*frame_, "x"));
        Wait();
        EXPECT_EQ(ok.Count(), 1u);
        EXPECT_EQ(Var("x"), nullptr);
        EXPECT_EQ(Var("y"), nullptr);
    }
    // Both variables go in a single step, so one undo has to bring both back.
    EXPECT_EQ(Session().UndoStack().size(), steps + 1);
    frame_->Calculations().OnUndo();
    Wait();
    EXPECT_NE(Var("x"), nullptr);
    EXPECT_NE(Var("y"), nullptr);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// The plot-view functions on plots that are not open: no error, nothing done.
TEST_F(FollowUpTest, PlotViewFunctionsActOnClosedPlots) {
    ActionList declared;
    session_script::Declare(Session(), script::GetType<int>(), "n", declared);
    session_script::Declare(Session(), script::GetType<bool>(), "open", declared);
    // Compiles and runs a script and turns the outcome into text: empty for success, the
    // exception's message for a failure at run time. Unlike Run, it catches the exception, so the
    // message can be compared.
    const auto error = [&](const std::string& source) -> std::string {
        script::KProgram program = Session().NewProgram();
        try {
            if (!program.SetSource(source)) return "does not compile";
            program.Run(ProgressLink());
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    };
    // p is declared but never tied to an open plot. Adding a profile to it and counting the
    // subset's plots must both work without an error, and their sum is stored in n.
    EXPECT_EQ(error("PLOTVIEW p; open = PlotIsOpen(p); n = AddProfile(p, \"Row(x, 1)\") + "
                    "CountPlots('Complete set');"),
              "");
    // The value is read through an untyped pointer, so the cast has to match the type the variable
    // was declared with.
    EXPECT_FALSE(*static_cast<bool*>(Var("open")->Value()));
    EXPECT_EQ(*static_cast<int*>(Var("n")->Value()), 0);
    EXPECT_EQ(error("PLOTVIEW p; GetCurrentPlotView(); n = GetXAx(p) + CountProfiles(p);"), "");
    // No plot is open, so number 1 is already out of range. The message ends with a line break,
    // which belongs to the comparison.
    EXPECT_EQ(error("GetPlot('Complete set', 1);"), "GetPlot out of range.\n");
    // The scale is checked even though the plot is closed: 3 is refused, while 2 in the next line
    // is accepted and does nothing.
    EXPECT_EQ(error("PLOTVIEW p; SetYScale(p, 3);"), "SetYScale out of range.\n");
    EXPECT_EQ(error("PLOTVIEW p; SetYScale(p, 2);"), "");
}

} // namespace
} // namespace frame
