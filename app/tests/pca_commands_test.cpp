// Principal Components Analysis... at the desktop: the menu item opens the calculation dialog on the
// current subset and layer, OK calculates in the background and the PCA window shows the scores the script
// call gives; the discriminant form names its grouping; the window comes back with the session.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_calc_dlg.h"
#include "analysis/multivariate/ui/pca_component_dlg.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "app/workbench/commands/selection_commands.h"
#include "analysis/multivariate/ui/pca_3d_wnd.h"
#include "analysis/multivariate/ui/pca_entry_wnd.h"
#include "analysis/statistics/ui/stat_arg_reader.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "dialogs/entries/profile_dialogs.h"
#include "app/tests/held_calculation.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/files/session_file_commands.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using platform::qt::FindControl;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace pca_commands_test {

namespace fs = std::filesystem;

// 24 genes of three families over six arrays in "expr"; an empty layer "blank" made first, so a dialog
// that takes the first layer instead of the current one shows.
class PcaCommandsTest : public testing_support::WorkbenchTest {
protected:
    // Leaves the frame with a filled "expr" layer, a complete set and both chosen as current,
    // which is the state the calculation dialog reads when it opens. A fatal failure in the base
    // SetUp returns only from that function, so it is asked for here before frame_ is used.
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        frame_->show();
        frame_->FileCommands().NewSession();
        // Command waits for each program to finish, so each text can build on the ones before it.
        for (const char* text : {"CreateSession(24, 6, \"Gene\", \"Array\")",
                                 "MakeCompleteSet('Complete set', 'Tarvex Session')", "CreateLayer(\"blank\")",
                                 "CreateLayer(\"expr\")"})
            Command(text);
        session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
        for (std::uint32_t r = 0; r < 24; ++r)
            for (std::uint32_t c = 0; c < 6; ++c) {
                // The family is r % 3, and it picks the curve over the columns: c * c for family
                // 0, c for family 1 and 2c - c * c for family 2. The sine keeps rows of one family
                // from being equal. Row 4, column 2 is family 1: 2 - 4 * 0 + 0.3 * sin(30), about
                // 1.70.
                const float family = static_cast<float>(r % 3);
                data.At(r, c) = KElement(family * static_cast<float>(c) -
                                             static_cast<float>(c * c) * (family - 1.0f) +
                                             0.3f * std::sin(static_cast<float>(r * 7 + c)),
                                         0.0f);
            }
        const auto& subset = *static_cast<KSubsetAccess*>(S().FindVariable("Complete set")->Value());
        // The values above were written straight into the layer's data and not by a command, so
        // the histogram of this subset and layer pair is counted again by hand.
        auto* pairing = dynamic_cast<session::SubsetLayer*>(subset.GetSubset().FindPairing(S().FindVariable("expr")));
        ASSERT_NE(pairing, nullptr);
        testing_support::RecountHistogram(*pairing);
        // The dialog is expected to open on the current subset and layer. The command state is
        // refreshed after both are set, because CalculateFromMenu requires the menu item to be
        // enabled.
        S().SetCurrentSubset(S().FindVariable("Complete set"));
        S().SetCurrentLayer(S().FindVariable("expr"));
        frame_->UpdateCommandUI();
    }
    // Boxes that come up while the base class tears down are answered with No, as the answers stay
    // in force to the end of this function. The folder goes last; remove_all does nothing when a
    // test never made it.
    void TearDown() override {
        frame::SessionFileCommands::SetDialogAnswer({});
        ScopedBoxAnswers no({}, message_box::IdNo);
        WorkbenchTest::TearDown();
        fs::remove_all(platform::ConfigFolder() / "pca sessions");
    }
    Session& S() { return frame_->GetSession(); }
    // Runs the text the way the frame runs a command and returns when its calculation is done. A
    // failed ASSERT leaves only this helper, so the calling test goes on.
    void Command(const std::string& text) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, p)) << text;
        testing_support::WaitForCalculations(*frame_);
    }
    // What a script call prints, run on the session as it stands.
    std::string Run(const std::string& text) {
        // The program runs directly on the calling thread and not through the frame, so the result
        // is there on return. A text that does not compile and an exception both come back as
        // words, which makes a failed comparison show the cause.
        script::KProgram p = S().NewProgram();
        if (!p.SetSource(text)) return "does not compile";
        try {
            p.Run(ProgressLink());
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        std::ostringstream os;
        // A program without a result, or with one that has no type, gives the empty string.
        if (script::KObject* r = p.GetResultValue(); r && r->type) r->Print(os);
        return os.str();
    }
    // Gives the stored program's text without the semicolons and line ends that printing puts
    // after it, so that it can be compared by its beginning or handed to Run again. An unknown id
    // gives the empty string.
    std::string ProgramText(int id) {
        std::optional<script::KProgram> p = S().FindProgramById(id);
        if (!p) return {};
        std::ostringstream os;
        p->Print(os);
        std::string s = os.str();
        while (!s.empty() && (s.back() == '\n' || s.back() == ';')) s.pop_back();
        return s;
    }
    // The scores of every component, as the window's part holds them.
    static std::vector<std::vector<float>> Scores(const Pca& part) {
        // The part holds scores by entry and then component; the copy is turned round to component
        // and then entry. Being a copy, it can be compared after the part has been undone,
        // recalculated or destroyed.
        std::vector<std::vector<float>> out(part.K);
        for (std::uint32_t k = 0; k < part.K; ++k)
            for (std::size_t i = 0; i < part.entryIndices.size(); ++i)
                out[k].push_back(part.entryScores[i][k].value);
        return out;
    }
    // Gives the first PCA window in the list of child windows, or null when there is none, which
    // is how the tests check that no window was opened.
    PCAFrame* PcaWindow() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (PCAFrame* p = frame::PcaInSubWindow(w)) return p;
        return nullptr;
    }
    // The menu is matched by its text with the "&" mark in it, and the item by its command number
    // held as the object name. Only direct items of the menu are searched, not those of submenus.
    QAction* MenuItem(const char* menu, const char* id) {
        for (QAction* top : frame_->menuBar()->actions())
            if (top->menu() && top->text() == menu)
                for (QAction* a : top->menu()->actions())
                    if (a->objectName() == id) return a;
        return nullptr;
    }
    // Opens the dialog from the menu, lets `act` set it up, and presses OK.
    void CalculateFromMenu(std::function<void(QWidget*)> act, std::string* subset = nullptr,
                           std::string* layer = nullptr) {
        QAction* item = MenuItem("&Analysis", "421");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << item->statusTip().toStdString();
        // The handler has to be in place before the item is triggered, because the dialog takes
        // over the event loop until it is closed.
        OnNextModal ok([&](QWidget* d) {
            EXPECT_EQ(d->objectName(), "416");
            // Both boxes are read before `act` runs, so the caller gets what the dialog chose by
            // itself and not what the test set.
            if (subset) *subset = FindControl<QComboBox>(d, PcaCalcDlg::kSubsetId)->currentText().toStdString();
            if (layer) *layer = FindControl<QComboBox>(d, PcaCalcDlg::kLayerId)->currentText().toStdString();
            if (act) act(d);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        item->trigger();
        EXPECT_TRUE(ok.Seen());
        // OK only starts the calculation in the background; the window and its result are looked
        // at after this wait.
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
};

// A check or radio button takes clicks on its mark.
void ClickMark(QWidget* d, int id) {
    // The click lands 7 pixels from the left edge at half height. The middle of a wide button can
    // lie beyond its label, where Qt does not take a click as a press.
    auto* b = FindControl<QAbstractButton>(d, id);
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, b->height() / 2));
}

// Takes the scores from the dialog's calculation, undoes it, runs the very call the dialog stored
// as a script and expects equal scores, both in the part and as GetRowPCA prints them.
TEST_F(PcaCommandsTest, TheMenuItemsDialogOpensTheWindowWithTheScoresTheScriptCallGives) {
    std::string subset, layer;
    const std::size_t steps = S().UndoStack().size();
    CalculateFromMenu(nullptr, &subset, &layer);
    EXPECT_EQ(subset, "Complete set");
    EXPECT_EQ(layer, "expr");
    EXPECT_EQ(S().UndoStack().size(), steps + 1);

    PCAFrame* window = PcaWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Rows());
    EXPECT_EQ(window->LayerVariable(), S().FindVariable("expr"));
    ASSERT_TRUE(window->HasValidResult());
    // The reference is used beyond the undo below: undoing makes the result of this same object
    // invalid, and running the call fills it again.
    const Pca& part = *window->Result();
    ASSERT_GE(part.K, 2u);
    EXPECT_EQ(part.entryIndices.size(), 24u);
    const std::string call = ProgramText(part.LastProgram());
    // rfind with start 0 tests for a beginning only. The arguments after the layer are left open
    // here, since the dialog chooses them.
    EXPECT_EQ(call.rfind("CalculatePca('Complete set', 'expr', ", 0), 0u) << call;
    const std::vector<std::vector<float>> fromDialog = Scores(part);
    std::vector<std::string> printed;
    // GetRowPCA counts components from 1, while Scores counts from 0, so printed[0] belongs to
    // component 1. The texts are collected now because the undo below takes the result away.
    for (std::uint32_t k = 1; k <= part.K; ++k)
        printed.push_back(Run("GetRowPCA('Complete set', LayerByName(\"expr\"), " + std::to_string(k) + ")"));

    // One undo step takes the analysis back; the same call as a script gives the same scores.
    frame_->RunCommand(frame::ID_UNDO);
    // The result is tested for being gone before the call is run, so the scores compared
    // afterwards must come from the script.
    testing_support::WaitForCalculations(*frame_);
    EXPECT_FALSE(part.IsValid());
    EXPECT_EQ(Run(call), "0");
    ASSERT_TRUE(part.IsValid());
    // The floats are compared for equality without a tolerance: both ways have to do the same
    // arithmetic on the same input.
    EXPECT_EQ(Scores(part), fromDialog);
    for (std::uint32_t k = 1; k <= part.K; ++k)
        EXPECT_EQ(Run("GetRowPCA('Complete set', LayerByName(\"expr\"), " + std::to_string(k) + ")"),
                  printed[k - 1])
            << k;
}

TEST_F(PcaCommandsTest, TheColumnsChoiceOpensTheWindowOfTheTransposedAnalysis) {
    std::string layer;
    CalculateFromMenu([](QWidget* d) { ClickMark(d, PcaCalcDlg::kColumnsId); }, nullptr, &layer);
    EXPECT_EQ(layer, "expr");
    PCAFrame* window = PcaWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Rows());
    ASSERT_TRUE(window->HasValidResult());
    EXPECT_EQ(ProgramText(window->Result()->LastProgram()).rfind("CalculateTransPca('Complete set', 'expr', ", 0),
              0u);
    // In the transposed analysis the entries are the 6 arrays, where the rows analysis has the 24
    // genes.
    EXPECT_EQ(window->Result()->entryIndices.size(), 6u);
}

TEST_F(PcaCommandsTest, CancelLeavesTheSessionAsItWas) {
    // The stored programs are counted as well as the undo steps, so a program that the dialog left
    // behind on Cancel would show even if it made no undo step.
    std::vector<script::KProgram> before;
    S().GetAllPrograms(before);
    const std::size_t steps = S().UndoStack().size();
    {
        // Control 2 is the Cancel button, as control 1 is OK in the other tests.
        OnNextModal cancel([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 2), Qt::LeftButton); });
        ASSERT_TRUE(frame_->RunCommand(421));
        EXPECT_TRUE(cancel.Seen());
    }
    EXPECT_TRUE(testing_support::WaitForCalculations(*frame_));
    std::vector<script::KProgram> after;
    S().GetAllPrograms(after);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(S().UndoStack().size(), steps);
    EXPECT_EQ(PcaWindow(), nullptr);
}

TEST_F(PcaCommandsTest, TheDiscriminantFormNamesTheCurrentGroupingAndGivesTheScriptsScores) {
    Command("GroupAdd(\"f0\")");
    Command("GroupAdd(\"f1\")");
    Command("GroupAdd(\"f2\")");
    // Gene r goes into group r % 3, the same split SetUp used for the curves, so each group holds
    // 8 genes of one shape. Gene 5, for example, is put in "f2".
    for (int r = 0; r < 24; ++r)
        Command("GroupSetIdx(" + std::to_string(r) + ", \"f" + std::to_string(r % 3) + "\")");
    std::string grouping;
    // The discriminant mark is clicked first, and only then is the grouping box expected to be
    // enabled and its text read.
    CalculateFromMenu([&](QWidget* d) {
        ClickMark(d, PcaCalcDlg::kDiscriminantId);
        auto* groupings = FindControl<QComboBox>(d, PcaCalcDlg::kGroupingId);
        EXPECT_TRUE(groupings->isEnabled());
        grouping = groupings->currentText().toStdString();
    });
    PCAFrame* window = PcaWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->HasValidResult());
    const Pca& part = *window->Result();
    EXPECT_TRUE(part.settings.discriminant);
    const std::string call = ProgramText(part.LastProgram());
    EXPECT_EQ(call.rfind("CalculateDiscrAna('Complete set', 'expr', ", 0), 0u) << call;
    // The current grouping is checked for null before its name is read in the next line.
    ASSERT_NE(S().GetTableInfoConst(true)->CurrentGroupsVariable(), nullptr);
    EXPECT_EQ(grouping, S().GetTableInfoConst(true)->CurrentGroupsVariable()->name);
    EXPECT_NE(call.find(grouping), std::string::npos) << call << " / " << grouping;
    // Three groups part at most two discriminant axes.
    EXPECT_LE(part.K, 2u);
    const std::vector<std::vector<float>> fromDialog = Scores(part);
    // The undo comes before the script run, so that equal scores are the script's own and not
    // those left from the dialog.
    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    EXPECT_EQ(Run(call), "0");
    EXPECT_EQ(Scores(part), fromDialog);
}

// The session's own grouping starts without a group: a discriminant analysis on it has nothing to tell
// apart and is refused with the calculation's words, before a window opens on a result that is not there.
TEST_F(PcaCommandsTest, ADiscriminantAnalysisOnAGroupingWithoutGroupsIsRefused) {
    // The refusal rests on this starting state: a grouping exists, so the dialog has one to name,
    // but it holds no group. A change of the default would fail here and not further down with a
    // less clear message.
    ASSERT_NE(S().GetCurrentGroupsConst(true), nullptr);
    ASSERT_EQ(S().GetCurrentGroupsConst(true)->GetCount(), 0u);
    std::vector<script::KProgram> before;
    S().GetAllPrograms(before);
    const std::size_t steps = S().UndoStack().size();
    ScopedBoxAnswers boxes;
    // Starts as false, so the check below also fails when the handler never reaches the dialog.
    bool stayedOpen = false;
    std::string grouping;
    OnNextModal refuse([&](QWidget* d) {
        ClickMark(d, PcaCalcDlg::kDiscriminantId);
        grouping = FindControl<QComboBox>(d, PcaCalcDlg::kGroupingId)->currentText().toStdString();
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        // Visibility is read between the two clicks: after OK was refused and before Cancel closes
        // the dialog. Without the Cancel click the dialog would keep the event loop and the test
        // would not go on.
        stayedOpen = d->isVisible();
        QTest::mouseClick(FindControl<QPushButton>(d, 2), Qt::LeftButton);
    });
    frame_->RunCommand(421);
    ASSERT_TRUE(refuse.Seen());
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_FALSE(grouping.empty());
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.Count(), 1u);
    // The words are compared in full, down to the blank at the end.
    EXPECT_EQ(boxes.Asked().front().text, "PCA (Complete set, expr) : Insufficient number of groups ");
    EXPECT_EQ(PcaWindow(), nullptr);
    std::vector<script::KProgram> after;
    S().GetAllPrograms(after);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(S().UndoStack().size(), steps);
}

// Window > Close View takes the window away; the shared bars then show no window, and clicking and painting
// them, or opening the next window, touches nothing of the closed one.
TEST_F(PcaCommandsTest, CloseViewLeavesTheBarsOnNoWindow) {
    // Follows the two shared bars through three states: filled by a window, empty after it is
    // closed, and taken over by the next window. The same two bar pointers are used all the way.
    CalculateFromMenu(nullptr);
    ASSERT_NE(PcaWindow(), nullptr);
    ComponentDlg* components = frame::PcaComponents();
    PcaHistogram* histogram = frame::PcaHistogramBar();
    ASSERT_NE(components, nullptr);
    ASSERT_NE(histogram, nullptr);
    // Bins must be there first, or the count of 0 after closing would prove nothing.
    ASSERT_GT(histogram->BinCount(), 0);
    QAction* close = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu() && top->text() == "&Window")
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == 999) close = a;
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isEnabled());
    close->trigger();
    // Runs the event loop for a moment, so that work queued by the closing is done before the bars
    // are examined.
    QTest::qWait(50);
    EXPECT_EQ(PcaWindow(), nullptr);
    EXPECT_EQ(components->Frame(), nullptr);
    EXPECT_EQ(histogram->BinCount(), 0);
    EXPECT_TRUE(components->List()->Model().Text(0, 0).isEmpty());
    // grab paints the widget at once, so a bar that still reached for the closed window would do
    // so here and not at some later paint.
    components->grab();
    histogram->grab();
    QTest::mouseClick(components->List()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    // The next window takes the bars over.
    CalculateFromMenu(nullptr);
    ASSERT_NE(PcaWindow(), nullptr);
    // The component list follows the new window and numbers its rows from 1, so the first cell is
    // filled again.
    EXPECT_EQ(components->Frame(), PcaWindow());
    EXPECT_EQ(components->List()->Model().Text(0, 0), "1");
}

// Window > Views > PCA View brings the PCA window up from the data-matrix window.
TEST_F(PcaCommandsTest, TheViewsMenuBringsThePcaWindowUp) {
    CalculateFromMenu(nullptr);
    PCAFrame* pca = PcaWindow();
    ASSERT_NE(pca, nullptr);
    QMdiSubWindow* matrix = nullptr;
    QMdiSubWindow* pcaChild = nullptr;
    // Sorts the child windows into the PCA window and the other one. A later window of the same
    // sort replaces an earlier one, so this counts on one of each.
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        (frame::PcaInSubWindow(w) ? pcaChild : matrix) = w;
    ASSERT_NE(matrix, nullptr);
    frame_->MdiClient()->setActiveSubWindow(matrix);
    QTest::qWait(5);
    // The data-matrix window must really be in front before the command runs; otherwise finding
    // the PCA window active afterwards would say nothing.
    ASSERT_EQ(frame_->MdiClient()->activeSubWindow(), matrix);
    frame_->UpdateCommandUI();
    // The command number of a view is ID_VIEWS_FIRST plus its view kind, and the menu item
    // searched for below carries the same sum as its data.
    EXPECT_TRUE(frame_->RunCommand(frame::ID_VIEWS_FIRST + PCAFrame::kViewKind));
    QTest::qWait(5);
    EXPECT_EQ(frame_->MdiClient()->activeSubWindow(), pcaChild);
    // The same through the item a person clicks in the data-matrix window's menu.
    frame_->MdiClient()->setActiveSubWindow(matrix);
    // The data-matrix window goes in front again, as the command above left the PCA window active.
    QTest::qWait(5);
    ASSERT_EQ(frame_->MdiClient()->activeSubWindow(), matrix);
    frame_->UpdateCommandUI();
    // The item lies two menus deep, under Window and then its submenu Views. Should no item carry
    // the number, the pointer stays null and the assertion after the loops names the path.
    QAction* item = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (QMenu* window = top->menu(); window && window->title() == "&Window")
            for (QAction* a : window->actions())
                if (QMenu* views = a->menu(); views && views->title() == "Views")
                    for (QAction* v : views->actions())
                        if (v->data().toInt() == frame::ID_VIEWS_FIRST + PCAFrame::kViewKind) item = v;
    ASSERT_NE(item, nullptr) << "Window > Views > PCA View";
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QTest::qWait(5);
    EXPECT_EQ(frame_->MdiClient()->activeSubWindow(), pcaChild);
}

// Selection links both ways: a Ctrl-click on a score selects that gene in the session every view draws, and a
// gene selected by hand in another view is marked in the PCA window's 3-D scene.
TEST_F(PcaCommandsTest, SelectionLinksThePcaWindowAndTheOtherViewsBothWays) {
    // Two kinds of number are in use here: IsSelected takes the index of a gene in the table,
    // while Positions and IsMarked take the place in the analysis. entryIndices leads from the
    // second to the first.
    CalculateFromMenu(nullptr);
    PCAFrame* pca = PcaWindow();
    ASSERT_NE(pca, nullptr);
    ASSERT_TRUE(pca->HasValidResult());
    const Pca& part = *pca->Result();
    ASSERT_GE(part.entryIndices.size(), 4u);
    const auto* rows = S().GetSelectionConst(true);
    ASSERT_NE(rows, nullptr);
    PcaEntryWnd& scores = *pca->FirstWindow();
    // The positions are laid out before they are read, so the click does not depend on a paint
    // having happened.
    scores.LayOutItems();
    const platform::qt::Point at = scores.Positions()[1];
    // Press and release are at the same point, which makes a click and not a drag.
    QTest::mousePress(&scores, Qt::LeftButton, Qt::ControlModifier, QPoint(at.x, at.y));
    QTest::mouseRelease(&scores, Qt::LeftButton, Qt::ControlModifier, QPoint(at.x, at.y));
    QTest::qWait(5);
    EXPECT_TRUE(S().GetSelectionConst(true)->IsSelected(part.entryIndices[1]));
    EXPECT_FALSE(S().GetSelectionConst(true)->IsSelected(part.entryIndices[2]));
    // The other way: the 3-D view, then a hand change as a click in the data-matrix window makes it.
    pca->OnCommand(560);
    ASSERT_NE(pca->ThreeDWindow(), nullptr);
    // The 3-D view was opened after the click, so it has to take over the selection as it stands
    // and not only later changes.
    EXPECT_TRUE(pca->ThreeDWindow()->Scene().IsMarked(1));
    EXPECT_FALSE(pca->ThreeDWindow()->Scene().IsMarked(3));
    // Toggling turns an unselected gene into a selected one; the check above has just shown that
    // place 3 is not marked. The refresh after it is what carries the change to the views,
    // followed by a turn of the event loop.
    ASSERT_TRUE(frame::ToggleEntry(*frame_, true, part.entryIndices[3]));
    frame::RefreshQuerySelections(*frame_);
    QTest::qWait(5);
    EXPECT_TRUE(pca->ThreeDWindow()->Scene().IsMarked(3));
    // Clear Gene Selection from the frame clears the marks too.
    EXPECT_TRUE(frame_->RunCommand(32903));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    QTest::qWait(5);
    // Both genes lose their marks, the one clicked in the PCA window and the one toggled by hand,
    // so clearing does not depend on where a selection came from.
    EXPECT_FALSE(S().GetSelectionConst(true)->IsSelected(part.entryIndices[1]));
    EXPECT_FALSE(pca->ThreeDWindow()->Scene().IsMarked(1));
    EXPECT_FALSE(pca->ThreeDWindow()->Scene().IsMarked(3));
}

// The Profiles menu's Statistics Wizard... and Stored Profiles > Show... add their profiles to the window,
// projected on the components, as one undo step each.
TEST_F(PcaCommandsTest, TheStatisticsWizardAndTheStoredProfilesAddProfilesToTheWindow) {
    CalculateFromMenu(nullptr);
    PCAFrame* pca = PcaWindow();
    ASSERT_NE(pca, nullptr);
    ASSERT_TRUE(pca->HasValidResult());
    // The count is raised along the way and read anew before the second half, so each addition is
    // measured against the state just before it.
    std::size_t steps = S().UndoStack().size();
    {
        ScopedBoxAnswers boxes;
        // Walks the wizard's pages: on past the first, choose Mean, on again, set the layer and
        // finish. A modal window of another type is left alone.
        OnNextModal drive([](QWidget* w) {
            auto* wizard = qobject_cast<StatWizardSheet*>(w);
            if (!wizard) return;
            wizard->next();
            EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
            wizard->next();
            auto* layer = FindControl<QComboBox>(wizard->currentPage(), StatArgReader::kLayerId);
            layer->setCurrentIndex(layer->findText("expr"));
            QTest::mouseClick(testing_support::WizardButton(*wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
            // If Finish did not close the wizard, it is closed here, so the test goes on to its
            // checks and fails there instead of waiting in the dialog.
            if (wizard->isVisible()) wizard->reject();
        });
        frame_->UpdateCommandUI();
        ASSERT_TRUE(frame_->RunCommand(846));
        ASSERT_TRUE(drive.Seen());
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    ASSERT_EQ(pca->Profiles().Size(), 1u);
    std::ostringstream text;
    pca->Profiles().Items().back().GetProgram().Print(text);
    // One value per array: the profile lies in the space the genes' components span.
    EXPECT_EQ(text.str(), "ColMean('expr', 'Complete set');\n");
    ASSERT_EQ(pca->Projections().size(), 1u);
    // A projected profile has one coordinate for each component, so its length is K whatever the
    // number of arrays.
    EXPECT_EQ(pca->Projections().front().values.size(), pca->Result()->K);
    EXPECT_TRUE(pca->Projections().front().values.front().IsPresent());
    EXPECT_EQ(S().UndoStack().size(), ++steps);

    // Stored, then shown again from the pool.
    script::KProgram stored = S().NewProgram();
    ASSERT_TRUE(stored.SetSource("ColMean('expr', 'Complete set')"));
    // The program is run before the curve is built from it. The curve is then put in the pool
    // under a name; the same false given to InstallCurve and NamedCurves makes both speak of the
    // same pool.
    ASSERT_TRUE(S().RunProfileProgram(stored));
    session::CurveItem means(stored, 0x0000ff, false);
    S().InstallCurve("means", means, false);
    ASSERT_FALSE(S().NamedCurves(false).Empty());
    // Taken again because storing the profile lies between the two halves and is not part of what
    // is measured.
    steps = S().UndoStack().size();
    {
        OnNextModal choose([](QWidget* d) {
            auto* list = FindControl<QListWidget>(d, ShowBothPoolCurves::kListId);
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->count(), 0);
            list->item(0)->setSelected(true);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        frame_->UpdateCommandUI();
        ASSERT_TRUE(frame_->RunCommand(33071));
        ASSERT_TRUE(choose.Seen());
    }
    ASSERT_EQ(pca->Profiles().Size(), 2u);
    // IsStored tells the profile shown from the pool apart from the one the wizard made, although
    // both come from the same expression. The newest profile is at the back.
    EXPECT_TRUE(pca->Profiles().Items().back().IsStored());
    EXPECT_EQ(pca->Projections().size(), 2u);
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
}

TEST_F(PcaCommandsTest, ThePcaWindowComesBackWithTheSession) {
    CalculateFromMenu(nullptr);
    PCAFrame* window = PcaWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->HasValidResult());
    // SetComponents counts from 0, so using component 2 needs at least three of them.
    ASSERT_GE(window->Result()->K, 3u);
    // Three different numbers in an unusual order, so that axes mixed up or set back to a default
    // on loading would show.
    window->SetComponents(2, 0, 1);
    // The scores are copied now, because the window and its result are gone once the new session
    // is made.
    const std::vector<std::vector<float>> scores = Scores(*window->Result());

    const fs::path folder = platform::ConfigFolder() / "pca sessions";
    fs::create_directories(folder);
    const fs::path file = folder / "projected.tvs";
    // One answer serves both the save and the load, so the file written is the file read. The path
    // is captured by value, as the function is kept after this statement; TearDown takes it out
    // again.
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
    // With no PCA window left at this point, the one found after loading can only have been made
    // by the load.
    EXPECT_EQ(PcaWindow(), nullptr);
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    testing_support::WaitForCalculations(*frame_);
    PCAFrame* back = PcaWindow();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Rows());
    EXPECT_EQ(back->LayerVariable(), S().FindVariable("expr"));
    EXPECT_EQ(back->SubsetName(), "Complete set");
    EXPECT_EQ(back->X(), 2);
    EXPECT_EQ(back->Y(), 0);
    EXPECT_EQ(back->Z(), 1);
    ASSERT_TRUE(back->HasValidResult());
    EXPECT_EQ(Scores(*back->Result()), scores);
}

// A new calculation runs on the worker while the window paints: until it is complete the window shows the
// old result, whole, and the script readers read it.
TEST_F(PcaCommandsTest, WhileAPcaIsRecalculatedTheWindowPaintsTheOldResultWhole) {
    CalculateFromMenu(nullptr);
    PCAFrame* window = PcaWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->HasValidResult());
    Pca& part = *window->Result();
    const QImage before = window->FirstWindow()->grab().toImage();
    const std::vector<std::vector<float>> scores = Scores(part);
    const std::string first = Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 1)");
    // The setting is changed so that the new result differs from the old one; the last check of
    // the test confirms it. Without a difference, equal pictures would not tell which result was
    // painted.
    part.settings.entryStdDev = true;
    // The calculation is stopped at the progress text given here. WaitUntilHeld returns when the
    // worker has got that far, so the grabs and reads fall in the middle of the calculation.
    testing_support::HeldCalculation held("Calculating Principal Components Analysis.");
    std::thread worker([&] { part.Calculate(ProgressLink(&held)); });
    held.WaitUntilHeld();
    const QImage during = window->FirstWindow()->grab().toImage();
    const std::string read = Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 1)");
    const std::vector<std::vector<float>> duringScores = Scores(part);
    // The worker has to be released before join, which would otherwise wait for ever. The
    // comparisons stand after join, since leaving the test with a thread not yet joined would end
    // the whole program.
    held.Release();
    worker.join();
    EXPECT_TRUE(during == before);
    EXPECT_EQ(read, first);
    EXPECT_EQ(duringScores, scores);
    ASSERT_TRUE(part.IsValid());
    EXPECT_NE(Scores(part), scores);
}

// A result calculated anew is in place before its window hears of it: the window's next paint is laid out
// for the new result, as the notice would lay it out.
TEST_F(PcaCommandsTest, AResultInPlaceBeforeTheNoticeIsPaintedInItsOwnRanges) {
    CalculateFromMenu(nullptr);
    PCAFrame* window = PcaWindow();
    ASSERT_NE(window, nullptr);
    PcaEntryWnd& entries = *window->FirstWindow();
    // The extents of the first layout are kept, to show below that the second result needs another
    // one.
    const double width = entries.FullWidth(), height = entries.FullHeight();
    ASSERT_EQ(Run("CalculatePca('Complete set', 'expr', pcaQuantFunc_1, pcaMeanRowFunc_1, pcaStddevRowFunc_1, "
                  "pcaMeanColFunc_1, pcaStddevColFunc_1)"),
              "0");
    // grab makes the window paint now, and the new extents are read after it because that paint
    // does the layout.
    const QImage after = entries.grab().toImage();
    const double newWidth = entries.FullWidth(), newHeight = entries.FullHeight();
    // It is enough that one of the two extents changed; the check fails only when both are the
    // same as before.
    EXPECT_FALSE(newWidth == width && newHeight == height);
    // Refresh stands for the notice. As the paint has already laid the window out for the new
    // result, neither the extents nor the picture may change.
    window->Refresh();
    EXPECT_EQ(entries.FullWidth(), newWidth);
    EXPECT_EQ(entries.FullHeight(), newHeight);
    EXPECT_TRUE(entries.grab().toImage() == after);
}

// A calculation asked for while another calculation holds the pairing runs once the pairing is free,
// instead of doing nothing.
TEST_F(PcaCommandsTest, ACalculationAskedForWhileThePairingIsBusyRunsOnceItIsFree) {
    const auto& subset = *static_cast<KSubsetAccess*>(S().FindVariable("Complete set")->Value());
    auto* pairing = dynamic_cast<session::SubsetLayer*>(subset.GetSubset().FindPairing(S().FindVariable("expr")));
    ASSERT_NE(pairing, nullptr);
    // The part can be found before anything was calculated and is then not valid. That is asserted
    // here, so a valid result at the end must come from this one program.
    Pca* part = Pca::Find(*pairing, true);
    ASSERT_TRUE(part && !part->IsValid());
    script::KProgram program = S().NewProgram();
    ASSERT_TRUE(program.SetSource("CalculatePca('Complete set', 'expr', pcaQuantFunc_1, pcaMeanRowFunc_0, "
                                  "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0)"));
    // The program is started with the given link while the pairing is held by something else. The
    // checks follow when the helper has returned, and a calculation that gave up on the busy
    // pairing would leave the part invalid.
    testing_support::RunWhilePairingBusy(*pairing, [&](const ProgressLink& link) { program.Run(link); });
    EXPECT_TRUE(part->IsValid());
    EXPECT_EQ(part->entryIndices.size(), 24u);
}

} // namespace pca_commands_test
