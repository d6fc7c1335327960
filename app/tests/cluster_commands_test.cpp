// Cluster analysis and partitioning at the desktop: the dialog opened from the Analysis menu, the
// Calculation Bar and the dendrogram strip's menu gives the trees the script call gives, in one undo step;
// Partitioning... opens the partition window, whose automatic split is undone in one step; the window
// comes back with the session, and its toolbar set has its default arrangement.
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/tests/tree_text.h"
#include "analysis/clustering/ui/dendro_calc_dlg.h"
#include "analysis/clustering/ui/part_view.h"
#include "analysis/clustering/ui/partition_frame.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/partition_window.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/strip_input.h"

using platform::qt::FindControl;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace cluster_commands_test {

namespace fs = std::filesystem;

// Builds a small session through the real main frame, with one subset, one layer and known values,
// and gives the tests helpers to run commands, answer dialogs and read back results. Most checks
// follow one path: a command opens a modal dialog, a handler set beforehand clicks through it, the
// calculation is waited for, and the tree or partition is compared as text or by size. The dialog
// handler has to exist before the command runs, because the modal dialog holds up the call that
// opened it.
class ClusterCommandsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would use a frame that may not have been made.
        if (HasFatalFailure()) return;
        frame_->show();
        frame_->FileCommands().NewSession();
        for (const char* text : {"CreateSession(24, 6, \"Gene\", \"Array\")",
                                 "MakeCompleteSet('Complete set', 'Tarvex Session')", "CreateLayer(\"expr\")"})
            Command(text);
        // Values go straight into the layer's storage, not through a command, so filling them adds
        // nothing to the undo steps the tests count.
        session::LayerData& data =
            static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
        for (std::uint32_t r = 0; r < 24; ++r)
            for (std::uint32_t c = 0; c < 6; ++c) {
                // Rows fall into three families by r % 3, and the profile is c*c for family 0, c
                // for family 1 and 2c - c*c for family 2. In the last column, c = 5, that gives
                // 25, 5 and -15. The sine term moves a value by 0.2 at most, so rows within a
                // family differ slightly while the families stay far apart.
                const float family = static_cast<float>(r % 3);
                data.At(r, c) = KElement(family * static_cast<float>(c) - static_cast<float>(c * c) * (family - 1.0f) +
                                             0.2f * std::sin(static_cast<float>(r * 5 + c)),
                                         0.0f);
            }
        // The histogram has to be recounted by hand, since the layer was filled without a command.
        testing_support::RecountHistogram(Pairing());
        S().SetCurrentSubset(S().FindVariable("Complete set"));
        S().SetCurrentLayer(S().FindVariable("expr"));
        // Runs after the current subset and layer are set, so that the command states reflect
        // them; the menu test requires its item to be enabled.
        frame_->UpdateCommandUI();
    }
    void TearDown() override {
        // The answer is set through a static function and would otherwise carry over into the next
        // test.
        frame::SessionFileCommands::SetDialogAnswer({});
        // Stays in force while the base class closes the frame, so a box asking about the changed
        // session gets No and does not hold up the run.
        ScopedBoxAnswers no({}, message_box::IdNo);
        WorkbenchTest::TearDown();
        fs::remove_all(platform::ConfigFolder() / "cluster sessions");
    }
    Session& S() { return frame_->GetSession(); }
    // Runs one script line as a command of the frame and waits for its calculations. A failed
    // assertion here ends this helper but not the test that called it.
    void Command(const std::string& text) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, p)) << text;
        testing_support::WaitForCalculations(*frame_);
    }
    // A typed command calculates its result only while the session recalculates by itself.
    void CommandCalculatingResults(const std::string& text) {
        // Both settings come before the command because they decide whether it calculates. Nothing
        // here sets them back, so they hold for the rest of the test.
        S().EndInitialisationPhase();
        S().SetRecalcMode(0);
        Command(text);
    }
    // Finds the pairing of the complete set with the layer afresh on each call, so it also works
    // after a test has replaced the session. Both variables must already exist under these names.
    session::SubsetLayer& Pairing() {
        const auto& subset = *static_cast<KSubsetAccess*>(S().FindVariable("Complete set")->Value());
        return *dynamic_cast<session::SubsetLayer*>(subset.GetSubset().FindPairing(S().FindVariable("expr")));
    }
    // Gives the tree as text, so that it can be compared after the tree itself has been undone or
    // replaced. A missing result and a result without a tree both read as "none"; use FindResult
    // where the difference matters.
    std::string TreeOf(bool rows) {
        auto* d = dynamic_cast<Dendrogram*>(Pairing().FindResult(Dendrogram::kTypeId, rows));
        return d && d->HasTree() ? TreeText(d->Root()) : "none";
    }
    // Prints a program without its trailing semicolons and newlines, so it can be compared with a
    // call as typed. An unknown id gives an empty string.
    std::string ProgramText(int id) {
        std::optional<script::KProgram> p = S().FindProgramById(id);
        if (!p) return {};
        std::ostringstream os;
        p->Print(os);
        std::string s = os.str();
        while (!s.empty() && (s.back() == '\n' || s.back() == ';')) s.pop_back();
        return s;
    }
    // Answers the cluster dialog with a linkage and OK.
    std::unique_ptr<OnNextModal> AnswerCluster(int linkage, bool* sawColumns = nullptr) {
        return std::make_unique<OnNextModal>([linkage, sawColumns](QWidget* d) {
            // Read before any click, so it records the axis the dialog opened with.
            if (sawColumns) *sawColumns = FindControl<QRadioButton>(d, 1032)->isChecked();
            QRadioButton* b = FindControl<QRadioButton>(d, linkage);
            // On its mark: a stretched radio button takes no clicks beyond its text.
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
    }
    // The trees the dialog's call made, then the same call as a script on the session as it was.
    void ExpectScriptGivesTheSameTree(bool rows, const std::string& call) {
        const std::string fromDialog = TreeOf(rows);
        ASSERT_NE(fromDialog, "none");
        auto* d = dynamic_cast<Dendrogram*>(Pairing().FindResult(Dendrogram::kTypeId, rows));
        EXPECT_EQ(ProgramText(d->LastProgram()), call);
        // One undo step takes the analysis back.
        frame_->RunCommand(frame::ID_UNDO);
        testing_support::WaitForCalculations(*frame_);
        EXPECT_EQ(TreeOf(rows), "none");
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(call));
        // Runs the program directly instead of through the frame, and the tree is compared as soon
        // as Run returns.
        p.Run(ProgressLink());
        EXPECT_EQ(TreeOf(rows), fromDialog);
    }
    // Returns the first partition window in the list, or null if there is none; a test with two
    // such windows cannot tell them apart by this.
    frame::PartitionToolbarFrame* PartitionWindow() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (auto* p = dynamic_cast<frame::PartitionToolbarFrame*>(w->widget())) return p;
        return nullptr;
    }
    int PartitionWindowCount() {
        int n = 0;
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (dynamic_cast<frame::PartitionToolbarFrame*>(w->widget())) ++n;
        return n;
    }
};

TEST_F(ClusterCommandsTest, TheMenuItemsDialogClustersAsTheScriptCallDoesInOneUndoStep) {
    QAction* item = nullptr;
    // The item is looked up by its object name, the command number as text; other tests run the
    // same command with RunCommand(390).
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu() && top->text() == "&Analysis")
            for (QAction* a : top->menu()->actions())
                if (a->objectName() == "390") item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    // Taken before the dialog opens, so the difference afterwards counts what the dialog's one
    // command added.
    const std::size_t steps = S().UndoStack().size();
    {
        auto ok = AnswerCluster(102);
        item->trigger();
        EXPECT_TRUE(ok->Seen());
    }
    // The dialog closes before the trees are ready, so the undo stack and the windows are looked
    // at after the wait.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    // The trees stand beside the heat map of the subset's window.
    views::KDendrFrame* window = nullptr;
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        if (views::KDendrFrame* m = frame::MatrixInSubWindow(w)) window = m;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->RowDendrogram(), nullptr);
    EXPECT_TRUE(window->RowDendrogram()->HasTree());
    ExpectScriptGivesTheSameTree(true, "CalculateDendro('Complete set', 'expr', clustAlgoFunc_1, clustMetricFunc_0)");
}

// A set too large to keep its cells beside the matrix clusters in two phases: the similarities and the
// agglomeration in the matrix's block. The calculation dialog's Interrupt in each phase is honoured and
// leaves the session as it was: the earlier tree with its codes, the commands and the undo steps; a run
// to its end afterwards gives its own tree, whose cells the similarity view makes when it shows them.
TEST_F(ClusterCommandsTest, AClusteringInterruptedInEachOfItsPhasesLeavesTheSessionAsItWas) {
    // The same sizes stand as text in the CreateSession call below; the check on Rows() catches a
    // change made to one but not the other for the genes.
    constexpr std::uint32_t kGenes = 17000, kArrays = 100;
    {
        // The small session goes unsaved.
        OnNextModal no([](QWidget* box) { testing_support::ClickBoxButton(box, message_box::IdNo); });
        frame_->FileCommands().NewSession();
        ASSERT_TRUE(no.Seen());
    }
    for (const std::string text : {"CreateSession(17000, 100, \"Gene\", \"Array\")",
                                   "MakeCompleteSet('Complete set', 'Tarvex Session')", "CreateLayer(\"expr\")"})
        Command(text);
    session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
    ASSERT_EQ(data.Rows(), kGenes);
    // The first term repeats every 40 rows: rows 0 and 40 both get sin(0.07 * (c + 1)). The second
    // term, at most 0.3, depends on r itself and keeps such rows from being equal, so the tree has
    // tight clusters without being made of identical profiles.
    for (std::uint32_t r = 0; r < kGenes; ++r)
        for (std::uint32_t c = 0; c < kArrays; ++c)
            data.At(r, c) = KElement(std::sin(0.07f * static_cast<float>((r % 40 + 1) * (c + 1))) +
                                         0.3f * std::sin(static_cast<float>(r * 131 + c * 17)),
                                     0.0f);
    testing_support::RecountHistogram(Pairing());
    S().SetCurrentSubset(S().FindVariable("Complete set"));
    S().SetCurrentLayer(S().FindVariable("expr"));
    frame_->UpdateCommandUI();

    // Analysis > Cluster Analysis... with a linkage, and Yes to the question about the memory it takes.
    auto cluster = [&](int linkage) {
        testing_support::Walk walk;
        walk.Then(
                "the cluster dialog", [](QWidget* w) { return dynamic_cast<DendroCalcDlg*>(w) != nullptr; },
                [linkage](QWidget* d) {
                    QRadioButton* b = FindControl<QRadioButton>(d, linkage);
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
                    QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
                })
            .Then(
                "the question about the memory", [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                [](QWidget* box) { testing_support::ClickBoxButton(box, message_box::IdYes); });
        walk.Start();
        ASSERT_TRUE(frame_->RunCommand(390));
        QElapsedTimer t;
        t.start();
        // Waiting in short slices keeps the event loop running, which the second box needs to
        // appear and be answered. The lambda returns once both are answered, with the calculation
        // possibly still going on.
        while (!walk.Done() && t.elapsed() < 30000)
            QTest::qWait(5);
        ASSERT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
    };
    // The result object may or may not exist before the first clustering, so it is looked up again
    // below if this gives null. The same pointer is then used through the interrupted runs and the
    // final one.
    auto* tree = dynamic_cast<Dendrogram*>(Pairing().FindResult(Dendrogram::kTypeId, true));
    cluster(104);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 120000));
    if (!tree) tree = dynamic_cast<Dendrogram*>(Pairing().FindResult(Dendrogram::kTypeId, true));
    ASSERT_NE(tree, nullptr);
    const std::string before = TreeOf(true);
    ASSERT_NE(before, "none");
    // Linkage() counts from 0 while the buttons start at 101, so button 104 reads back as 3 and
    // button 101, used below, as 0.
    ASSERT_EQ(tree->Linkage(), 3);
    std::vector<script::KProgram> programs;
    S().GetAllPrograms(programs);
    // The redo stack is compared as well, because a command that is started and then taken back
    // could disturb it without changing the undo count.
    const std::size_t steps = S().UndoStack().size(), redo = S().RedoStack().size();

    // On one thread each phase lasts long enough for the dialog to show it before the stop.
    tree->SetThreadCount(1);
    struct Phase {
        const char* name;
        // Whether the dialog's status line shows the phase; `agglomerated` once it showed the agglomeration.
        bool (*shows)(const QString& line, bool agglomerated);
    };
    // The similarities count only while no agglomeration line has been seen, so a late return to
    // that text is not taken for the first phase.
    const Phase phases[] = {
        {"the similarities",
         [](const QString& line, bool agglomerated) {
             return !agglomerated && line.startsWith("Calculating similarity values");
         }},
        {"the agglomeration",
         [](const QString& line, bool) { return line.startsWith("Calculating dendrogram"); }}};
    // Both rounds compare with the same values taken before the loop, so the second also shows
    // that the first interrupt left nothing behind.
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        // Linkage 0 differs from the 3 of the standing tree, so a half-finished run that wrote its
        // settings or its tree would show in the checks below.
        cluster(101);
        frame::CalculationControl& calculations = frame_->Calculations();
        frame::KCalcDlg* dialog = calculations.Dialog();
        ASSERT_NE(dialog, nullptr);
        bool agglomerated = false;
        QStringList seen;
        QElapsedTimer t;
        t.start();
        while (calculations.IsBusy() && t.elapsed() < 120000) {
            const QString line = dialog->StatusLine();
            // Collects each change of the status line, so that a failure can tell which phases
            // went by.
            if (seen.empty() || seen.back() != line) seen << line;
            // Set before the phase is tested, so an agglomeration line counts from the very poll
            // that reads it.
            if (line.startsWith("Calculating dendrogram")) agglomerated = true;
            if (phase.shows(line, agglomerated)) break;
            QTest::qWait(1);
        }
        // If the run is over there is nothing left to interrupt, and the message lists the lines
        // seen together with the last failure.
        ASSERT_TRUE(calculations.IsBusy()) << "the run ended before the phase: " << seen.join(" | ").toStdString() << calculations.LastFailure();
        QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 20000));
        // An interrupt is the user's choice and must not be reported as a failure.
        EXPECT_TRUE(calculations.LastFailure().empty()) << calculations.LastFailure();
        EXPECT_EQ(TreeOf(true), before);
        EXPECT_EQ(tree->Linkage(), 3);
        std::vector<script::KProgram> now;
        S().GetAllPrograms(now);
        EXPECT_EQ(now.size(), programs.size());
        EXPECT_EQ(S().UndoStack().size(), steps);
        EXPECT_EQ(S().RedoStack().size(), redo);
    }
    // The single thread was meant for catching the phases; the run to the end goes without that
    // setting.
    tree->SetThreadCount(0);
    cluster(101);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 120000));
    EXPECT_EQ(tree->Linkage(), 0);
    EXPECT_NE(TreeOf(true), "none");
    // The earlier tree came from another linkage, so equal text would mean that the new run had
    // not replaced it.
    EXPECT_NE(TreeOf(true), before);
    // One step more than before the loop: the completed run adds its own, and the two interrupted
    // ones have added none.
    EXPECT_EQ(S().UndoStack().size(), steps + 1);

    // View > Similarity shows the cells of the new tree, which the window left to be made until then.
    views::KDendrFrame* window = frame::ActiveMatrixWindow(*frame_);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(tree->HasCells());
    EXPECT_TRUE(tree->CellsToMake());
    // The indices count from 1, as 17000 is the last gene, and each pair has the larger one first.
    // The pairs take the first neighbours, the two ends and two neighbours from the middle.
    const std::pair<int, int> pairs[] = {{2, 1}, {17000, 1}, {9000, 8999}};
    std::vector<float> percents;
    // Read while the cells are still to be made, so these values come from a different path than
    // the matrix they are compared with below.
    for (const auto& [i, j] : pairs) percents.push_back(tree->SimilarityPercent(i, j));
    frame_->UpdateCommandUI();
    ASSERT_TRUE(frame_->RunCommand(views::ID_VIEW_SIMILARITY));
    ASSERT_TRUE(window->IsSymmetric());
    EXPECT_FALSE(tree->CellsToMake());
    // Paints at once instead of queueing an update, so the similarity view is really drawn within
    // the test.
    window->MatrixPane()->repaint();
    const SimilarityMatrix* shown = window->Similarity().matrix;
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Size(), static_cast<std::int32_t>(kGenes));
    // A cell holds a distance in steps of 0.0000625: a cell of 0 gives 100 percent, and 8000 gives
    // a distance of 0.5 and so 50 percent. The floats are compared exactly, so both paths have to
    // round in the same way.
    for (std::size_t k = 0; k < std::size(pairs); ++k)
        EXPECT_EQ(percents[k], static_cast<float>((1.0 - shown->Cell(pairs[k].first, pairs[k].second) * 0.0000625) * 100.0));
}

TEST_F(ClusterCommandsTest, CancelInTheClusterDialogLeavesTheSessionAsItWas) {
    std::vector<script::KProgram> before;
    S().GetAllPrograms(before);
    const std::size_t steps = S().UndoStack().size();
    {
        OnNextModal cancel([](QWidget* d) {
            // A linkage is chosen before Cancel so that the last check has something to find: had
            // the dialog stored the choice, the result would report linkage 3.
            QRadioButton* b = FindControl<QRadioButton>(d, 104);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QTest::mouseClick(FindControl<QPushButton>(d, 2), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(390));
        EXPECT_TRUE(cancel.Seen());
    }
    EXPECT_TRUE(testing_support::WaitForCalculations(*frame_));
    std::vector<script::KProgram> after;
    S().GetAllPrograms(after);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(S().UndoStack().size(), steps);
    EXPECT_EQ(TreeOf(true), "none");
    auto* d = dynamic_cast<Dendrogram*>(Pairing().FindResult(Dendrogram::kTypeId, true));
    // A result object may exist without a tree, which is why "none" above does not settle this,
    // and it may also be missing altogether.
    if (d) EXPECT_NE(d->Linkage(), 3);
}

TEST_F(ClusterCommandsTest, TheCalculationBarsColumnButtonClustersTheColumns) {
    QToolButton* button = nullptr;
    // More than one button can carry this object name; the one wanted sits directly on a toolbar.
    for (QToolButton* b : frame_->findChildren<QToolButton*>("391"))
        if (qobject_cast<QToolBar*>(b->parentWidget())) button = b;
    ASSERT_NE(button, nullptr);
    bool columns = false;
    {
        auto ok = AnswerCluster(104, &columns);
        button->defaultAction()->trigger();
        EXPECT_TRUE(ok->Seen());
    }
    // The user has not touched the axis, so the button itself must have made the dialog open on
    // columns.
    EXPECT_TRUE(columns);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ExpectScriptGivesTheSameTree(false,
                                 "CalculateColDendro('Complete set', 'expr', clustAlgoFunc_3, clustMetricFunc_0)");
}

TEST_F(ClusterCommandsTest, TheDendrogramStripsMenuOpensTheDialogForItsAxis) {
    KSubsetAccess subset = *static_cast<KSubsetAccess*>(S().FindVariable("Complete set")->Value());
    auto* window = dynamic_cast<views::KDendrFrame*>(
        frame::OpenView(*frame_, 0, subset, S().FindVariable("expr"), true));
    ASSERT_NE(window, nullptr);
    // The menu is built directly and not popped up, since a shown menu would wait for input. With
    // false its item clusters the rows, as the expected CalculateDendro call shows.
    QMenu* menu = views::BuildStripMenu(*window, false, window);
    QAction* cluster = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Cluster Analysis...") cluster = a;
    ASSERT_NE(cluster, nullptr);
    {
        auto ok = AnswerCluster(101);
        cluster->trigger();
        EXPECT_TRUE(ok->Seen());
    }
    // Deleted after the trigger, because the action belongs to the menu.
    delete menu;
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ExpectScriptGivesTheSameTree(true, "CalculateDendro('Complete set', 'expr', clustAlgoFunc_0, clustMetricFunc_0)");
}

TEST_F(ClusterCommandsTest, PartitioningOpensTheWindowWhoseAutomaticSplitIsUndoneInOneStep) {
    {
        OnNextModal ok([](QWidget* d) {
            EXPECT_EQ(d->objectName(), "583");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(584));
        EXPECT_TRUE(ok.Seen());
    }
    frame::PartitionToolbarFrame* window = PartitionWindow();
    ASSERT_NE(window, nullptr);
    PartitionFrame& partition = window->Partition();
    EXPECT_EQ(partition.Title(), "Part Complete set: expr");
    Partitioning* part = partition.Result();
    ASSERT_NE(part, nullptr);
    // Opening the window splits nothing: the root stands alone until the automatic split is run.
    ASSERT_EQ(part->GetRoot()->ChildCount(), 0);

    // Partitioning... again shows the same window.
    {
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        frame_->RunCommand(584);
    }
    EXPECT_EQ(PartitionWindowCount(), 1);

    // The split command is run with the partition window in front, as a person would have it.
    frame_->MdiClient()->setActiveSubWindow(window->SubWindow());
    // Counted after the window is open, so opening it does not enter into the one step expected of
    // the split.
    const std::size_t steps = S().UndoStack().size();
    {
        OnNextModal ok([](QWidget* d) {
            EXPECT_EQ(d->objectName(), "590");
            // The two fields become the first two numbers of the recorded call, 3 and 2; the 0.8
            // and 0.05 after them are what the dialog holds when left alone.
            FindControl<QLineEdit>(d, 1129)->setText("3");
            FindControl<QLineEdit>(d, 1130)->setText("2");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(593));
        EXPECT_TRUE(ok.Seen());
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_GE(part->GetRoot()->ChildCount(), 2);
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    EXPECT_EQ(ProgramText(part->LastProgram()), "CalculatePart('Complete set', 'expr', 3, 2, 0.8, 0.05)");
    partition.View().viewport()->repaint();
    EXPECT_GT(part->Groups().size(), 1u);

    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    // The same result object is still there after the undo; its root has lost the children again.
    EXPECT_EQ(part->GetRoot()->ChildCount(), 0);
}

TEST_F(ClusterCommandsTest, CellsBecomeGroupsAndSubsetsThroughUndoableCommands) {
    // The partition is calculated before any window exists, so the window opened next has to show
    // a result that is already there.
    CommandCalculatingResults("CalculatePart('Complete set', 'expr', 3, 2, 0.8, 0.05)");
    {
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        frame_->RunCommand(584);
    }
    frame::PartitionToolbarFrame* window = PartitionWindow();
    ASSERT_NE(window, nullptr);
    Partitioning* part = window->Partition().Result();
    ASSERT_GE(part->GetRoot()->ChildCount(), 2);
    // Clears every selection first, so that the commands below work on exactly one cell.
    for (PartitioningGroup* g : part->Groups()) g->selected = false;
    PartitioningGroup* cell = part->GetRoot()->GetChild(0);
    cell->selected = true;
    // A copy, because the groups are checked after commands and an undo have run and should not
    // depend on the cell staying as it is.
    const std::vector<std::int32_t> members = cell->members;
    frame_->MdiClient()->setActiveSubWindow(window->SubWindow());

    const session::Groups* groups = S().GetCurrentGroupsConst(true);
    ASSERT_NE(groups, nullptr);
    const std::size_t before = groups->GetCount();
    ASSERT_TRUE(frame_->RunCommand(433));
    testing_support::WaitForCalculations(*frame_);
    EXPECT_EQ(window->Partition().LastMessage(), "");
    // Fetched again after the command instead of reusing the earlier pointer, which may no longer
    // describe the current groups.
    groups = S().GetCurrentGroupsConst(true);
    ASSERT_EQ(groups->GetCount(), before + 1);
    const session::Group* added = groups->order.back();
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(added->name.rfind("PartGroup", 0), 0u);
    for (std::int32_t m : members) EXPECT_TRUE(groups->IsMember(static_cast<std::size_t>(m), added));
    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    EXPECT_EQ(S().GetCurrentGroupsConst(true)->GetCount(), before);

    // The cell is reached from the root again and reselected, so nothing depends on the pointer or
    // the selection from before the command and its undo.
    part->GetRoot()->GetChild(0)->selected = true;
    // The subset's matrix window has come forward meanwhile; the person clicks the partition window again.
    frame_->MdiClient()->setActiveSubWindow(window->SubWindow());
    ASSERT_TRUE(frame_->RunCommand(432));
    testing_support::WaitForCalculations(*frame_);
    EXPECT_EQ(window->Partition().LastMessage(), "");
    script::VariableRecord* made = S().FindVariable("PartSubset_0");
    ASSERT_NE(made, nullptr);
    const auto& subset = *static_cast<KSubsetAccess*>(made->Value());
    // Compares the number of rows, not which rows they are; the group check above looks at each
    // member.
    EXPECT_EQ(subset.GetSubset().Rows().Size(), members.size());
}

TEST_F(ClusterCommandsTest, ThePartitionWindowComesBackWithTheSession) {
    {
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        frame_->RunCommand(584);
    }
    frame::PartitionToolbarFrame* window = PartitionWindow();
    ASSERT_NE(window, nullptr);
    frame_->MdiClient()->setActiveSubWindow(window->SubWindow());
    {
        OnNextModal ok([](QWidget* d) {
            FindControl<QLineEdit>(d, 1129)->setText("3");
            FindControl<QLineEdit>(d, 1130)->setText("2");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(593));
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    // The setter takes a command number while ViewMode() gives a small index: 33045 here is read
    // back as 1 after loading.
    window->Partition().SetViewMode(33045);
    const std::size_t cells = window->Partition().Result()->Groups().size();
    ASSERT_GT(cells, 1u);

    const fs::path folder = platform::ConfigFolder() / "cluster sessions";
    fs::create_directories(folder);
    const fs::path file = folder / "partitioned.tvs";
    // One answer serves both saving and loading, so both use the same file. The path is captured
    // by value because the answer stays set until TearDown, when this local variable is gone.
    frame::SessionFileCommands::SetDialogAnswer(
        [file](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return file.string(); });
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_SAVE));
    }
    {
        ScopedBoxAnswers boxes;
        frame_->RunCommand(frame::ID_NEW_SESSION);
    }
    // The new session must close the window; otherwise the one found after loading could be the
    // old one.
    EXPECT_EQ(PartitionWindow(), nullptr);
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        // Loading should ask nothing; if a box did come up, its text is shown with the failure.
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    // Lets pending events run before the window is looked for.
    QTest::qWait(10);
    frame::PartitionToolbarFrame* back = PartitionWindow();
    ASSERT_NE(back, nullptr);
    // The variable is looked up in the loaded session, so the window must be bound to the new
    // object and not merely to one of the same name.
    EXPECT_EQ(back->Partition().LayerVariable(), S().FindVariable("expr"));
    EXPECT_EQ(back->Partition().ViewMode(), 1);
    ASSERT_NE(back->Partition().Result(), nullptr);
    EXPECT_EQ(back->Partition().Result()->Groups().size(), cells);
}

TEST_F(ClusterCommandsTest, ThePartitionBarsTakeTheirDefaultPlaces) {
    {
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        frame_->RunCommand(584);
    }
    ASSERT_NE(PartitionWindow(), nullptr);
    frame_->MdiClient()->setActiveSubWindow(PartitionWindow()->SubWindow());
    const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(frame::kPartitionToolBarKind);
    ASSERT_NE(kind, nullptr);
    frame::KToolBarSet& set = *kind->set;
    // Puts the set in its default arrangement, so the checks do not depend on what was there
    // before.
    frame_->RunCommand(frame::ID_TOOLBARS_RESET);
    ASSERT_EQ(set.Entries().size(), 14u);
    std::vector<std::string> shown;
    // Names are collected in the order of the bands, so the comparison checks the order of the
    // visible bars as well as which ones they are.
    for (const frame::MyRebar::Band& band : set.Rebar().Bands())
        if (set.IsBarVisible(band.bar)) shown.push_back(set.Entries()[static_cast<std::size_t>(band.bar)].name);
    EXPECT_EQ(shown, (std::vector<std::string>{"ToolBar", "Undo Bar", "Profile Edit Bar", "Partitioning Bar"}));
    // These entries are dock widgets and not bands of the rebar, so their place is asked of the
    // main window.
    for (int bar : {4, 5, 6, 12}) {
        SCOPED_TRACE(bar);
        auto* dock = qobject_cast<QDockWidget*>(set.Entries()[static_cast<std::size_t>(bar)].bar.data());
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(frame_->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    }
    // The chooser lists the layer partitioned for the subset.
    QComboBox* chooser = frame::PartitionLayerChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->count(), 1);
    EXPECT_EQ(chooser->itemText(0), "expr");
    // A second window does not reset the set that is defined.
    set.HideBar(2);
    {
        OnNextModal ok([](QWidget* d) {
            // A different radio button is chosen than the one the dialog opened with the first
            // time. Repeating the first choice would bring the existing window forward, and the
            // set would never meet a second one.
            QRadioButton* b = FindControl<QRadioButton>(d, 1032);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        frame_->RunCommand(584);
    }
    EXPECT_EQ(PartitionWindowCount(), 2);
    // The bar hidden just before stays hidden, which a reset on opening the second window would
    // have undone.
    EXPECT_FALSE(set.IsBarVisible(2));
}

} // namespace cluster_commands_test
