// Result notices at the desktop: a clustering run opens the data-matrix window once and refreshes it
// afterwards; notices for a pairing that is gone are dropped; kinds without a window report only.
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/dendrogram/dendrogram_calculations.h"
#include "analysis/clustering/dendrogram/dendro_program_maker.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/time_analysis.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "script/core/view_kind_registry.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/progress_link.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/qt/testing/gui_testing.h"
#include "foundation/message_box.h"
#include "foundation/string_stream.h"
#include "session/action_manager.h"
#include "session/session_actions.h"
#include "script/core/program.h"
#include "session/calc_gui_element.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "views/matrix/dendr_frame.h"

using session::CalculationInterface;
using session::DoCalcAction;
using session::EditScriptAction;
using session::ImplicitAction;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::NewScriptAction;
using session::Session;
using session::Subset;
using session::SubsetLayer;
using session::Updateable;

namespace frame {
namespace {

// Follows results from a calculation to the windows that show them, using a workbench frame and a
// small session of five genes and four arrays. The fixture runs the script below, then keeps
// handles to the subset, the layer and their pairing. Tests either run a real clustering, whose
// end announces its part, or post a hand-made notice; both need the event loop to turn before the
// effect can be checked. Later tests come in through OpenView, the view commands and RunAnalysis,
// where stored programs and undo steps are checked along with the windows.
const char* kSetUp = R"(CreateSession(5, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, -1); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 3, 2); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 1, 1); SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
)";

// Builds the session anew for each test. The raw pointers it keeps refer to objects of the frame's
// session and are of use only while that session lives.
class ResultMessagesTest : public testing_support::WorkbenchTest {
protected:
    // The order matters: the frame must exist before its session is filled, and the script must
    // have run before the subset, layer and pairing can be looked up.
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // test the code would go on with a frame that was not set up.
        if (HasFatalFailure()) return;
        Session& s = frame_->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = s.NewProgram();
        program.SetSource(Script());
        program.Run(ProgressLink());
        if (!withLayer_) {
            ASSERT_TRUE(s.Layers().empty());
        }
        // The subset is found by name in the session's list. Both forms are kept: the access for
        // opening views, the plain pointer for reaching the pairing.
        for (const KSubsetAccess& subset : s.Subsets())
            if (subset.GetName() == "Complete set") {
                complete_ = &subset.GetSubset();
                access_ = subset;
            }
        ASSERT_NE(complete_, nullptr);
        // Without a layer there is no pairing to find, so layer_ and pairing_ stay null for such
        // tests.
        if (!withLayer_) return;
        layer_ = s.FindVariable("expr");
        ASSERT_NE(layer_, nullptr);
        // The cast gives null both when there is no pairing and when it is of another type; the
        // assertion after it catches either.
        pairing_ = dynamic_cast<SubsetLayer*>(complete_->FindPairing(layer_));
        ASSERT_NE(pairing_, nullptr);
    }
    void TearDown() override {
        WorkbenchTest::TearDown();
    }

    // The clustering command as the analysis commands run it: on the worker, announcing its part.
    void Cluster(int linkage) {
        Session& s = frame_->GetSession();
        // The part can be fetched before anything was calculated; whether it holds a result is a
        // separate question, answered by IsValid. It is handed to the calculation so that the
        // notice can say which part is ready.
        KResultPart* part = pairing_->GetResult(Dendrogram::kTypeId, true);
        ASSERT_NE(part, nullptr);
        script::KProgram program = s.NewProgram();
        // Cluster(1), for example, runs CalculateDendro('Complete set', LayerByName("expr"),
        // clustAlgoFunc_1, clustMetricFunc_0);
        program.SetSource("CalculateDendro('Complete set', LayerByName(\"expr\"), clustAlgoFunc_" +
                          std::to_string(linkage) + ", clustMetricFunc_0);");
        auto calc = std::make_unique<CalculationInterface>(&s);
        // The calculation gets a plain pointer to the interface that holds it. Moving the
        // unique_ptr in the next call leaves the object at its address, so that pointer stays
        // good.
        calc->AddCalculation(std::make_unique<thread::NotifyResultCalculation>(calc.get(), program, part, &s));
        ASSERT_TRUE(frame_->Calculations().StartCalculation(std::move(calc)));
        QElapsedTimer t;
        t.start();
        // Waits for the calculation to end and for its progress element to go, for at most 20
        // seconds. qWait keeps events flowing; a plain sleep would hold up the notice that this
        // thread has to handle.
        while ((frame_->Calculations().IsBusy() || frame_->Calculations().ProgressElementNow()) && t.elapsed() < 20000)
            QTest::qWait(10);
        // The notice may still be queued when the calculation counts as finished; these 50 ms let
        // it be delivered and its window open.
        QTest::qWait(50);
        // Turns a timeout of the loop above into a failure. Being fatal, it ends only this helper,
        // not the test that called it.
        ASSERT_FALSE(frame_->Calculations().IsBusy());
    }
    void WaitIdle() { testing_support::WaitForCalculations(*frame_, 20000, 50); }
    // Collected afresh at each call, because tests delete these windows and an older list would
    // then hold dangling pointers. Children that are no matrix window give null and are passed
    // over.
    std::vector<views::KDendrFrame*> MatrixWindows() const {
        std::vector<views::KDendrFrame*> out;
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (views::KDendrFrame* d = frame::MatrixInSubWindow(w)) out.push_back(d);
        return out;
    }
    // Post only queues the message, so the wait is what lets the frame handle it before the caller
    // checks. The message is taken by value because its payload is moved along.
    void Deliver(platform::Message m) {
        frame_->Messages()->Post(std::move(m));
        QTest::qWait(30);
    }

    std::string Script() const {
        if (withLayer_) return kSetUp;
        return "CreateSession(5, 4, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');";
    }

    // Read by SetUp, so a derived fixture has to change it before calling the base version.
    bool withLayer_ = true;
    KSubsetAccess access_;
    Subset* complete_ = nullptr;
    script::VariableRecord* layer_ = nullptr;
    SubsetLayer* pairing_ = nullptr;
};

TEST_F(ResultMessagesTest, ClusteringOpensTheMatrixWindowOnceAndRefreshesItOnTheNextRun) {
    ASSERT_TRUE(MatrixWindows().empty());
    Cluster(0);
    std::vector<views::KDendrFrame*> windows = MatrixWindows();
    ASSERT_EQ(windows.size(), 1u);
    // Kept to show by address that the second run reuses this very window.
    views::KDendrFrame* window = windows[0];
    EXPECT_EQ(window->LayerVariable(), layer_);
    ASSERT_NE(window->RowDendrogram(), nullptr);
    EXPECT_TRUE(window->TreeUpToDate(true));

    // The next run refreshes the same window rather than opening another.
    const int refreshes = window->RefreshCount();
    Cluster(1);
    windows = MatrixWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], window);
    EXPECT_TRUE(window->TreeUpToDate(true));
    // Only growth is required, since one run may refresh the window more than once.
    EXPECT_GT(window->RefreshCount(), refreshes);
    EXPECT_EQ(frame::MatrixInSubWindow(frame_->MdiClient()->activeSubWindow()), window);
}

TEST_F(ResultMessagesTest, NoticesForAGoneOrUnknownPairingAreDroppedAndChangeNothing) {
    Session& s = frame_->GetSession();
    // Both current variables are noted first, because a notice that is accepted would switch them
    // to its own pairing.
    script::VariableRecord* subsetBefore = s.CurrentSubsetVariable();
    script::VariableRecord* layerBefore = s.CurrentLayerVariable();
    struct Case {
        std::uint32_t id;
        std::string subset, layer;
    };
    // The first two cases each have one good name and one unknown one, so finding half of a
    // pairing must not be enough to act on.
    const Case cases[] = {
        {calc_message::kRowDendrogramReady, "Complete set", "no such layer"},
        {calc_message::kColumnDendrogramReady, "no such subset", "expr"},
        {calc_message::kBootstrapReady, "Complete set", "Complete set"}, // a subset's name is no layer
        {calc_message::kDistanceReady, "", ""},
    };
    for (const Case& c : cases) {
        platform::Message m = platform::MakeMessage(c.id);
        // The notice carries names, not pointers, so the receiver has to look them up when the
        // message arrives, and by then they may no longer exist.
        m.payload = std::make_unique<clustering::PairingNotice>(c.subset, c.layer);
        Deliver(std::move(m));
        EXPECT_EQ(s.CurrentSubsetVariable(), subsetBefore) << c.id;
        EXPECT_EQ(s.CurrentLayerVariable(), layerBefore) << c.id;
    }
    // A program notice whose part the session does not hold is never followed.
    int stray = 0;
    // The address of a local int is not null, yet no KResultPart lives there. The handler may only
    // compare it with the parts the session holds; using it as a part would be undefined
    // behaviour.
    Deliver(platform::MakeMessage(calc_message::kProgramResultReady, &stray));
    Deliver(platform::MakeMessage(calc_message::kProgramResultReady, nullptr));
    EXPECT_TRUE(MatrixWindows().empty());
}

TEST_F(ResultMessagesTest, DendrogramNoticeMakesItsPairingCurrentAndAProgramNoticeOpensItsKindsWindow) {
    Session& s = frame_->GetSession();
    // Cleared so that the layer found current afterwards can only have been set by the notice.
    s.SetCurrentLayer(nullptr);
    platform::Message m = platform::MakeMessage(calc_message::kRowDendrogramReady);
    m.payload = std::make_unique<clustering::PairingNotice>("Complete set", "expr");
    Deliver(std::move(m));
    EXPECT_EQ(s.CurrentLayerVariable(), layer_);
    EXPECT_EQ(s.CurrentSubsetVariable(), complete_->GetVariable());
    // The data-matrix window was not open: the row notice opens none.
    EXPECT_TRUE(MatrixWindows().empty());

    // A program's result opens its kind's window: here the time courses', and no data-matrix window.
    KResultPart* part = pairing_->GetResult(TimeAnalysis::kTypeId, true);
    ASSERT_NE(part, nullptr);
    {
        // The part was never calculated: the window opens without profiles and without a word.
        testing_support::ScopedBoxAnswers boxes;
        // This kind of notice carries the part itself rather than a pair of names.
        Deliver(platform::MakeMessage(calc_message::kProgramResultReady, part));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    // The view is registered with the subset's access under its kind, which is how it is found
    // here without searching the child windows.
    EXPECT_NE(access_.FindAnalysisView(TimeAnalysis::kTypeId, true), nullptr);
    EXPECT_TRUE(MatrixWindows().empty());
}

TEST_F(ResultMessagesTest, OpeningAViewTwiceActivatesTheFirstWindow) {
    Updateable* first = OpenView(*frame_, Dendrogram::kTypeId, access_, layer_, true);
    ASSERT_NE(first, nullptr);
    // A plain child in front; the second opening brings the matrix window back instead of another.
    frame_->AddChild(new QWidget)->show();
    // The last argument differs from that of the first call, yet the same view must come back: the
    // matrix window is not opened a second time for it.
    EXPECT_EQ(OpenView(*frame_, Dendrogram::kTypeId, access_, layer_, false), first);
    EXPECT_EQ(MatrixWindows().size(), 1u);
    EXPECT_EQ(frame::MatrixInSubWindow(frame_->MdiClient()->activeSubWindow()), dynamic_cast<views::KDendrFrame*>(first));
}

TEST_F(ResultMessagesTest, NewWindowsOpenMaximizedLikeTheActiveChildOrAlwaysAsTabs) {
    struct Case {
        bool tabbed, activeMaximized, expected;
    };
    // Outside tabbed mode the new window copies the active child: maximized gives maximized,
    // normal gives normal. In tabbed mode it is maximized although the child in front was shown
    // normal.
    for (const Case c : {Case{false, true, true}, Case{false, false, false}, Case{true, false, true}}) {
        // Clears what the previous case left. The matrix windows go first; the list in the next
        // loop is fetched after that, so it holds no pointer to a child that went with them.
        for (views::KDendrFrame* w : MatrixWindows()) delete w;
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList()) delete w;
        if (c.tabbed) frame_->EnterTabbedMode();
        else frame_->LeaveTabbedMode();
        QMdiSubWindow* plain = frame_->AddChild(new QWidget);
        if (c.activeMaximized) plain->showMaximized();
        else plain->showNormal();
        // Made active explicitly, because the state of the active child is what the new window is
        // measured against.
        frame_->MdiClient()->setActiveSubWindow(plain);
        Updateable* view = OpenView(*frame_, Dendrogram::kTypeId, access_, layer_, true);
        ASSERT_NE(view, nullptr);
        QMdiSubWindow* child = frame::SubWindowOf(dynamic_cast<QWidget*>(view));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->isMaximized(), c.expected) << c.tabbed << c.activeMaximized;
    }
}

TEST_F(ResultMessagesTest, ViewsMenuShowsAKindOnlyWhenSomeLayerHoldsItsResult) {
    Session& s = frame_->GetSession();
    s.SetCurrentSubset(complete_->GetVariable());
    s.SetCurrentLayer(layer_);
    // Main View before any clustering: the data matrix needs no tree, it opens on the current layer.
    ASSERT_TRUE(frame_->RunCommand(ID_VIEWS_FIRST));
    ASSERT_EQ(MatrixWindows().size(), 1u);
    EXPECT_EQ(MatrixWindows()[0]->LayerVariable(), layer_);
    // Closed so that the next window counted can only come from the clustering. The short wait
    // after it lets events caused by the deletion run before the count.
    for (views::KDendrFrame* w : MatrixWindows()) delete w;
    QTest::qWait(10);
    ASSERT_TRUE(MatrixWindows().empty());
    Cluster(0);
    ASSERT_EQ(MatrixWindows().size(), 1u);
    // The clustering opened this window itself; it has to go before the command can show that it
    // opens one of its own.
    for (views::KDendrFrame* w : MatrixWindows()) delete w;
    QTest::qWait(10);
    ASSERT_TRUE(MatrixWindows().empty());
    // With no current layer the first layer holding the tree is taken.
    s.SetCurrentLayer(nullptr);
    ASSERT_TRUE(frame_->RunCommand(ID_VIEWS_FIRST));
    ASSERT_EQ(MatrixWindows().size(), 1u);
    EXPECT_EQ(MatrixWindows()[0]->LayerVariable(), layer_);
    // Transposed Partitioning View: no partitioning result, nothing more opens.
    const int kinds = ViewKindRegistry::Instance().Count();
    frame_->RunCommand(ID_VIEWS_FIRST + 1 + kinds + Partitioning::kTypeId);
    EXPECT_EQ(MatrixWindows().size(), 1u);
    // The command that found no result must not have moved the focus either.
    EXPECT_EQ(frame::MatrixInSubWindow(frame_->MdiClient()->activeSubWindow()), MatrixWindows()[0]);
}

TEST_F(ResultMessagesTest, OpenResultViewsOpensTheWindowsOfTheResultsTheCompleteSetHolds) {
    Session& s = frame_->GetSession();
    s.SetCurrentLayer(layer_);
    // The pairing hands out its parts even before any calculation, so a part that merely exists
    // must not count as a result.
    OpenResultViews(*frame_);
    EXPECT_TRUE(MatrixWindows().empty()); // no result yet, no window
    Cluster(0);
    // Removes the window that the run opened, leaving the stored tree as the only reason for a new
    // one.
    for (views::KDendrFrame* w : MatrixWindows()) delete w;
    QTest::qWait(10);
    // A partitioning result without a window of its own opens nothing; the tree opens the matrix window.
    ASSERT_NE(pairing_->GetResult(Partitioning::kTypeId, true), nullptr);
    OpenResultViews(*frame_);
    ASSERT_EQ(MatrixWindows().size(), 1u);
    EXPECT_EQ(MatrixWindows()[0]->LayerVariable(), layer_);
}

// The same fixture on a session that has its complete set but no layer; layer_ and pairing_ stay
// null, so tests here must not use them.
class NoLayerTest : public ResultMessagesTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which picks the script and decides on its early return
        // by this flag.
        withLayer_ = false;
        ResultMessagesTest::SetUp();
    }
};

TEST_F(NoLayerTest, OpeningAViewWithoutLayersCreatesNothing) {
    EXPECT_EQ(OpenView(*frame_, Dendrogram::kTypeId, access_, frame_->GetSession().FindVariable("expr"), true), nullptr);
    EXPECT_TRUE(MatrixWindows().empty());
    // Stricter than the check before it: not even an empty child window may be left behind by the
    // refused opening.
    EXPECT_TRUE(frame_->MdiClient()->subWindowList().empty());
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// Gives a program's text as a string of its own, so a copy taken before a command can be compared
// with the text after it.
std::string TextOf(const script::KProgram& p) {
    stringstr text;
    p.Print(text);
    return text.Text();
}

// The cluster dialog's maker on the complete set and the layer, as the dialog leaves it on OK.
struct ClusterChoice {
    // Built with true, so the result lands in the part that the tests read back with
    // GetResult(Dendrogram::kTypeId, true).
    DendroProgramMaker maker{true};
    ClusterChoice(Session& s, std::int32_t linkage) {
        maker.subsetChoice = s.FindVariable("Complete set");
        maker.layerChoice = s.FindVariable("expr");
        // The number shows up again in the program text: linkage 3 is written as clustAlgoFunc_3.
        maker.linkage = linkage;
    }
};

TEST_F(ResultMessagesTest, AnAnalysisRunsItsProgramAnnouncesItsResultAndIsOneUndoStep) {
    Session& s = frame_->GetSession();
    // Later checks are relative to these counts, since the session may already hold programs and
    // steps from its set-up.
    const std::size_t programs = s.ProgramCount(), steps = s.UndoStack().size();
    ClusterChoice upgma(s, 0);
    // Returns true once the calculation is under way; the result is there only after WaitIdle.
    ASSERT_TRUE(RunAnalysis(*frame_, upgma.maker));
    // The dialog lists the analysis's program as its step.
    KCalcDlg* dialog = frame_->Calculations().Dialog();
    ASSERT_NE(dialog, nullptr);
    QStringList lines;
    // Visits the items at every depth of the tree, so the step is found wherever it is nested.
    for (QTreeWidgetItemIterator it(dialog->Tree()); *it; ++it)
        lines << (*it)->text(0);
    EXPECT_TRUE(lines.join("|").contains("CalculateDendro")) << lines.join("|").toStdString();
    WaitIdle();
    // This pointer serves to the end of the test: later runs and the undo write into the same
    // part, and only its contents change.
    auto* tree = dynamic_cast<Dendrogram*>(pairing_->GetResult(Dendrogram::kTypeId, true));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->HasTree());
    EXPECT_EQ(tree->Linkage(), 0);
    // The announced part opened its window, with the tree.
    ASSERT_EQ(MatrixWindows().size(), 1u);
    EXPECT_NE(MatrixWindows()[0]->RowDendrogram(), nullptr);
    ASSERT_EQ(s.ProgramCount(), programs + 1);
    // The part remembers the id of the program that made it, and that link is what lets a second
    // run find the program to edit.
    std::optional<script::KProgram> made = s.FindProgramById(tree->LastProgram());
    ASSERT_TRUE(made);
    EXPECT_EQ(TextOf(*made).rfind("CalculateDendro(", 0), 0u) << TextOf(*made);
    ASSERT_EQ(s.UndoStack().size(), steps + 1);
    auto* step = dynamic_cast<ImplicitAction*>(s.UndoStack().back().get());
    ASSERT_NE(step, nullptr);
    // One undo step groups the calculation and the new program, in that order, so that a single
    // undo takes back both.
    ASSERT_EQ(step->Children().size(), 2u);
    EXPECT_NE(dynamic_cast<DoCalcAction*>(step->Children()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<NewScriptAction*>(step->Children()[1].get()), nullptr);

    // With dynamic results a second run edits the program that made the first result.
    s.EndInitialisationPhase();
    // The checks that follow hold only for dynamic results, so the mode is confirmed first.
    ASSERT_NE(s.ResultsMode(), 2);
    const int first = tree->LastProgram();
    ClusterChoice complete(s, 3);
    ASSERT_TRUE(RunAnalysis(*frame_, complete.maker));
    WaitIdle();
    EXPECT_EQ(tree->Linkage(), 3);
    // Same id and same program count, but new text: the program was edited in place and none was
    // added.
    EXPECT_EQ(tree->LastProgram(), first);
    EXPECT_EQ(s.ProgramCount(), programs + 1);
    EXPECT_NE(TextOf(*s.FindProgramById(first)).find("clustAlgoFunc_3"), std::string::npos);
    // Fetched again, as the second run pushed an action of its own. Its second child now records
    // an edit where the first run recorded a new script.
    step = dynamic_cast<ImplicitAction*>(s.UndoStack().back().get());
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->Children().size(), 2u);
    EXPECT_NE(dynamic_cast<EditScriptAction*>(step->Children()[1].get()), nullptr);
    EXPECT_EQ(MatrixWindows().size(), 1u);

    // A call the maker cannot write leaves the result's program as it was, and records nothing.
    const std::string kept = TextOf(*s.FindProgramById(first));
    const std::size_t stepsNow = s.UndoStack().size();
    ClusterChoice custom(s, 0);
    // Together with a function name that is defined nowhere, this gives the maker a call that it
    // cannot write.
    custom.maker.coefficient = 7;
    custom.maker.customFunction = "NoSuchSimilarity";
    {
        testing_support::ScopedBoxAnswers boxes;
        EXPECT_FALSE(RunAnalysis(*frame_, custom.maker));
        // The user is told exactly once.
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(TextOf(*s.FindProgramById(first)), kept);
    EXPECT_TRUE(s.FindProgramById(first)->IsDefined());
    EXPECT_EQ(s.UndoStack().size(), stepsNow);
    // Nor does a maker that leaves the program without an expression.
    struct Clearing : DendroProgramMaker {
        // Stands in for a maker that reports no error but leaves nothing to run, a different way
        // to fail from the one above.
        Clearing() : DendroProgramMaker(true) {}
        void MakeProgram(script::KProgram& program) override { program.ClearExpression(); }
    } clearing;
    clearing.subsetChoice = s.FindVariable("Complete set");
    clearing.layerChoice = s.FindVariable("expr");
    EXPECT_FALSE(RunAnalysis(*frame_, clearing));
    // The maker cleared the program it was given, yet the session's program is still defined and
    // still has linkage 3. A failed command must not let such changes reach the stored program.
    ASSERT_TRUE(s.FindProgramById(first)->IsDefined());
    EXPECT_NE(TextOf(*s.FindProgramById(first)).find("clustAlgoFunc_3"), std::string::npos);
    EXPECT_EQ(s.UndoStack().size(), stepsNow);

    // Undo gives the first tree and the first text back.
    frame_->RunCommand(ID_UNDO);
    // The two failed commands recorded nothing, so the newest step is still the run with linkage
    // 3, and one undo leads back to linkage 0. Undoing may calculate again, hence the wait before
    // the checks.
    WaitIdle();
    EXPECT_EQ(tree->Linkage(), 0);
    EXPECT_NE(TextOf(*s.FindProgramById(first)).find("clustAlgoFunc_0"), std::string::npos);
}

TEST_F(ResultMessagesTest, AnAnalysisThatIsRefusedOrNotWantedChangesNothing) {
    Session& s = frame_->GetSession();
    const std::size_t programs = s.ProgramCount(), steps = s.UndoStack().size();
    // A missing value, as the histogram last counted it: No ends the command.
    script::KProgram missing = s.NewProgram();
    // Marks the value of gene 2 in array 2 as missing. The program is run directly and not stored,
    // so the counts taken above stay valid.
    ASSERT_TRUE(missing.SetSource("SetDataErr(LayerByName(\"expr\"), 2, 2, -1);"));
    missing.Run(ProgressLink());
    // The question rests on the histogram's count, so the new missing value goes unnoticed until
    // this recount.
    pairing_->RecalculateHistogram(ProgressLink());
    {
        testing_support::ScopedBoxAnswers no({message_box::IdNo});
        ClusterChoice choice(s, 0);
        EXPECT_FALSE(RunAnalysis(*frame_, choice.maker));
        // Fatal, because the next line reads the first question and there must be one.
        ASSERT_EQ(no.Count(), 1u);
        EXPECT_EQ(no.Asked()[0].text, kMissingValuesQuestion);
    }
    // A choice without a value.
    ClusterChoice none(s, 0);
    // A variable that exists but is a subset, not a layer, so the choice has no layer to work on.
    none.maker.layerChoice = s.FindVariable("Complete set");
    EXPECT_FALSE(RunAnalysis(*frame_, none.maker));
    // While a calculation runs: refused before anything is recorded.
    s.CalculationRunningFlag().store(true);
    {
        // Yes is held ready so that the question about missing values cannot be what stops the
        // command; the refusal has to come from the running flag.
        testing_support::ScopedBoxAnswers yes({message_box::IdYes});
        ClusterChoice choice(s, 0);
        EXPECT_FALSE(RunAnalysis(*frame_, choice.maker));
    }
    // Has to be reset, or the last run below would be refused too.
    s.CalculationRunningFlag().store(false);
    EXPECT_EQ(s.ProgramCount(), programs);
    EXPECT_EQ(s.UndoStack().size(), steps);
    // The part exists all along, so it is its validity that shows nothing was calculated.
    EXPECT_FALSE(pairing_->GetResult(Dendrogram::kTypeId, true)->IsValid());
    EXPECT_TRUE(MatrixWindows().empty());

    // Yes goes on with the missing value.
    testing_support::ScopedBoxAnswers yes({message_box::IdYes});
    ClusterChoice choice(s, 0);
    ASSERT_TRUE(RunAnalysis(*frame_, choice.maker));
    WaitIdle();
    EXPECT_TRUE(pairing_->GetResult(Dendrogram::kTypeId, true)->IsValid());
}

} // namespace
} // namespace frame
