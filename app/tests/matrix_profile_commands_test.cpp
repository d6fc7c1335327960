// The data-matrix window's profile commands that reach the main frame, driven through their ids: the
// profile-set editor, a profile sent to a plot window, a query made of a profile, and the profile list's
// context menu. Each change is one undo step; a refused one leaves none.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "app/tests/workbench_fixture.h"
#include "dialogs/entries/testing/profile_dialog_answers.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/curve_list_box.h"
#include "dialogs/entries/arrange_sheet.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/progress_link.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/ui/profile_to_query_dlg.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/ide/easy_edit.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/side_panes.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_view.h"

using session::ActionImpl;
using session::ActionList;
using session::ActionPtr;
using session::CurveItem;
using session::CurveList;
using session::KResultPart;
using session::KSelection;
using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {
namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Column 1 of "expr" over the six genes is -2, -1, 3, 1, 2, 2.5.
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
)";

// The same text serves as the answer typed into the dialogs and as the expected result of Printed,
// so it has to be spelled exactly as a program prints itself, double quotes and spacing included.
const char* kFirstColumn = "Column(LayerByName(\"expr\"), 1)";

// Printing a program closes it with a command end. That is stripped here so that the result can be
// compared with an expression as it was typed.
std::string Printed(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

// The button is looked up by control id below the given widget. Id 1 is the button these tests
// press to accept a dialog or sheet.
void Press(QWidget* w, int id) {
    QTest::mouseClick(FindControl<QPushButton>(w, id), Qt::LeftButton);
}

// Each test starts with a new session of six genes by four arrays and a data-matrix window open on
// its complete set. The helpers add a profile through the real command and its dialog, then read
// the result back from the subset's curve lists, the session's programs or its selection. Most
// commands under test work on the profile selected in the window, so a test adds and selects one
// first.
class MatrixProfileCommandsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        // A fatal assertion in the base set-up returns only from that function, so the failure is
        // tested for here before frame_ is used.
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        Session& s = frame_->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = s.NewProgram();
        program.SetSource(kSetUp);
        // The script creates the subset and the layer that the lines below look up by name, so it
        // has to run before them.
        program.Run(ProgressLink());
        for (const KSubsetAccess& subset : s.Subsets())
            if (subset.GetName() == "Complete set") complete_ = subset;
        // The view has to be open before the window is fetched, because ActiveMatrixWindow looks
        // for the one that is active in the frame.
        ASSERT_TRUE(OpenView(*frame_, Dendrogram::kTypeId, complete_, s.FindVariable("expr"), true));
        window_ = ActiveMatrixWindow(*frame_);
        ASSERT_NE(window_, nullptr);
    }
    Session& S() { return frame_->GetSession(); }
    // True stands for the row axis in these calls: a row profile holds one value per gene, six
    // here, and a column profile one per array, four here.
    CurveList& RowProfiles() { return complete_.GetCurves(true); }
    CurveList& ColumnProfiles() { return complete_.GetCurves(false); }
    // A row profile (one value per gene) through Add New _CHAR_ Profile, selected in its list.
    CurveItem* AddRowProfile(const std::string& source) {
        // The command runs its dialog before it returns, so the answer has to be in place first.
        // Assigning replaces whatever answers an earlier call left.
        answers_ = {source};
        EXPECT_TRUE(frame_->RunCommand(436));
        // The new profile is taken to be the last in the list. The pointer leads into the list
        // itself, so it must not be used once the profile has been removed.
        CurveItem* item = &RowProfiles().Items().back();
        window_->SelectProfile(item, true);
        return item;
    }
    // Programs are compared by value, so a copy taken earlier still finds its match after the
    // profile it came from is gone.
    bool InSession(const script::KProgram& program) {
        std::vector<script::KProgram> all;
        S().GetAllPrograms(all);
        for (const script::KProgram& p : all)
            if (p == program) return true;
        return false;
    }
    // Entries count from 0 whereas the script counts from 1: gene 3 of the script is entry 2 here.
    // The result is in rising order, so it can be compared directly with an expected list.
    std::vector<std::uint32_t> SelectedRows() {
        std::vector<std::uint32_t> out;
        const KSelection* rows = S().GetSelectionConst(true);
        for (std::uint32_t e = 0; e < 6; ++e)
            if (rows->IsSelected(e)) out.push_back(e);
        return out;
    }

    KSubsetAccess complete_;
    // Not owned: the window belongs to the frame, and the pointer is set once the view is open.
    views::KDendrFrame* window_ = nullptr;
    // The profile dialogs, answered in turn as a person would.
    testing_support::ProfileDialogAnswers dialogs_;
    // A reference to the vector inside dialogs_, so assigning to it changes what the dialogs will
    // be given. It is declared after dialogs_ because members are initialised in order of
    // declaration.
    std::vector<std::string>& answers_ = dialogs_.answers;
};

// ---- Edit Profile Set ----

TEST_F(MatrixProfileCommandsTest, TheProfileSetEditorChangesTheWindowsListsAsOneStep) {
    CurveItem* first = AddRowProfile(kFirstColumn);
    // A copy, because the editor deletes this profile below and its program is still needed to
    // check the session before and after the undo.
    const script::KProgram firstProgram = first->GetProgram();
    const std::size_t steps = S().UndoStack().size();
    script::KProgram added;
    // The handler has to be set before the command runs: RunCommand does not return until the
    // dialog has closed, so nothing after it could answer the dialog.
    OnNextModal act([&](QWidget* w) {
        auto* d = qobject_cast<EditCurveDlg*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(FindControl<QPushButton>(w, EditCurveDlg::kAddId)->isVisible());
        EXPECT_EQ(d->List()->count(), 0) << "the column-profile list comes first";
        // The second list holds the row profiles, which is why the count goes from 0 to the one
        // profile added above.
        FindControl<QRadioButton>(w, EditCurveDlg::kSecondListId)->click();
        ASSERT_EQ(d->List()->count(), 1);
        // "Add new..." runs the vector sheet for row profiles; its function page gives the program.
        OnNextModal sheet([](QWidget* s) {
            auto* vs = qobject_cast<VectorSheet*>(s);
            ASSERT_NE(vs, nullptr);
            vs->SetActivePage(1);
            FindControl<QPlainTextEdit>(vs->PageAt(1), ArrangePage3::kTextId)
                ->setPlainText("Column(LayerByName(\"expr\"), 2)");
            Press(s, 1);
        });
        // This opens a second modal sheet while the editor is still up. The inner handler is
        // therefore set from within the outer one, just before the call.
        d->OnAddProfile();
        EXPECT_TRUE(sheet.Seen());
        ASSERT_EQ(d->List()->count(), 2);
        // The new profile was appended, so row 0 is still the old one. Deleting it leaves a list
        // of the same length with different content, which a check of the count alone would not
        // notice.
        d->List()->setCurrentRow(0);
        d->OnDeleteProfile();
        EXPECT_EQ(d->List()->count(), 1);
        Press(w, 1);
    });
    ASSERT_TRUE(frame_->RunCommand(455));
    ASSERT_TRUE(act.Seen());
    ASSERT_EQ(RowProfiles().Size(), 1u);
    EXPECT_EQ(ColumnProfiles().Size(), 0u);
    added = RowProfiles().Items().front().GetProgram();
    EXPECT_EQ(Printed(added), "Column(LayerByName(\"expr\"), 2)");
    // Column 2 of "expr" begins with -1 for gene 1, where column 1 has -2, so the value shows
    // which of the two profiles was kept.
    EXPECT_FLOAT_EQ(RowProfiles().Items().front().GetValue().At(0).value, -1.0f);
    EXPECT_EQ(window_->Side().rowList->count(), 1) << "the window's list follows";
    EXPECT_TRUE(InSession(added)) << "the added profile's program is the session's";
    EXPECT_FALSE(InSession(firstProgram));
    // One addition and one deletion were made in the dialog, yet the stack grows by a single step,
    // so the one Undo below has to reverse both.
    EXPECT_EQ(S().UndoStack().size(), steps + 1);

    S().Undo();
    ASSERT_EQ(RowProfiles().Size(), 1u);
    EXPECT_EQ(Printed(RowProfiles().Items().front().GetProgram()), kFirstColumn);
    EXPECT_TRUE(InSession(firstProgram));
    EXPECT_FALSE(InSession(added));
}

TEST_F(MatrixProfileCommandsTest, AScriptOnTheCalculationThreadAddsAProfileToTheDataMatrixWindow) {
    const std::size_t before = window_->ProfileList(true)->Size();
    ScopedBoxAnswers boxes;
    ASSERT_TRUE(frame_->Calculations().RunCommand("AddMainProfile('Complete set', true, \"Column('expr', 1)\")"));
    // RunCommand only hands the script over to the calculation thread. The window's list may be
    // read only after this wait.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    // The text after << is evaluated only when the assertion fails, so Asked()[0] is not read
    // while the list of boxes is empty.
    ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
    ASSERT_EQ(window_->ProfileList(true)->Size(), before + 1);
    const session::CurveItem& added = window_->ProfileList(true)->Items().back();
    EXPECT_NE(added.Colour(), 0) << "a colour is picked for a profile without one";
    EXPECT_NE(Printed(added.GetProgram()).find("Column"), std::string::npos) << Printed(added.GetProgram());
}

TEST_F(MatrixProfileCommandsTest, AProfileSetLeftAloneRecordsNothing) {
    AddRowProfile(kFirstColumn);
    const std::size_t steps = S().UndoStack().size();
    // The editor is accepted, not cancelled: with no change made, the command still has to return
    // false and record no step.
    OnNextModal act([](QWidget* w) { Press(w, 1); });
    EXPECT_FALSE(frame_->RunCommand(455));
    EXPECT_TRUE(act.Seen());
    EXPECT_EQ(S().UndoStack().size(), steps);
    EXPECT_EQ(RowProfiles().Size(), 1u);
}

// ---- Plot View ----

class TestPlot : public QWidget, public Updateable, public PlotFrame {
public:
    // The constructor keeps the subset but does not register the window with it. The test below
    // expects the command that opened the plot to have added it to the subset's views.
    explicit TestPlot(KSubsetAccess subset) : subset_(std::move(subset)) {}
    // The subset's views are plain pointers, so the window takes itself out before it dies. Close
    // does the same, which means the removal can be asked for twice.
    ~TestPlot() override { subset_.RemoveView(this); }
    Updateable& View() override { return *this; }
    // The profile's text is noted at once, and a Step is appended to the caller's list. The
    // command is expected to turn that list into one undo step.
    void AddProfile(const CurveItem& profile, ActionList& actions) override {
        received.push_back(Printed(profile.GetProgram()));
        actions.push_back(std::make_shared<Step>(*this));
    }
    void AxisNotice(int, bool) override {}
    CurveItem* AddProfile(const CurveItem&, bool) override { return nullptr; }
    void RemoveProfile(const CurveItem&, bool) override {}
    void Activate() override { ++activated; }
    void ProfilesChanged() override {}
    void ResultChanged(const KResultPart*) override {}
    void MainColumnResultChanged(const KResultPart*) override {}
    void Close() override { subset_.RemoveView(this); }
    bool IsValid() const override { return true; }

    std::vector<std::string> received;
    int activated = 0;
    int undone = 0;

private:
    // Apply has nothing left to do because AddProfile already noted the profile. Perform counts
    // the undo and returns null, so it hands back no action that would reverse it. The step keeps
    // a reference to the plot, which must therefore still exist when the step is undone.
    struct Step : ActionImpl {
        explicit Step(TestPlot& p) : plot(p) {}
        void Apply() override {}
        ActionPtr Perform() override {
            ++plot.undone;
            return nullptr;
        }
        void Describe(std::ostream& os) const override { os << "Add Profile"; }
        TestPlot& plot;
    };
    KSubsetAccess subset_;
};

TEST_F(MatrixProfileCommandsTest, APlotWindowThatCannotOpenIsToldAndRecordsNothing) {
    AddRowProfile(kFirstColumn);
    const std::size_t steps = S().UndoStack().size();
    // The workbench registers its plot windows at start; this case is the frame without them.
    const PlotWindowFactory registered = SetPlotWindowFactory({});
    // Both command ids have to fail in the same way. SCOPED_TRACE adds the id to a failure's
    // message, since the checks themselves do not tell which one was running.
    for (int id : {556, 10028}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(frame_->RunCommand(id));
        EXPECT_TRUE(frame_->PaneText(0).contains("could not be opened"))
            << frame_->PaneText(0).toStdString();
        EXPECT_EQ(S().UndoStack().size(), steps);
    }
    // The factory is set by a free function and is not part of the fixture, so it has to be put
    // back by hand for later tests. The loop above uses only EXPECT checks, which do not leave the
    // test before this line is reached.
    SetPlotWindowFactory(registered);
}

TEST_F(MatrixProfileCommandsTest, PlotViewOpensAPlotWindowWithTheProfileAsOneUndoStep) {
    AddRowProfile(kFirstColumn);
    const std::size_t steps = S().UndoStack().size();
    const int children = static_cast<int>(frame_->MdiClient()->subWindowList().size());
    ASSERT_TRUE(frame_->RunCommand(10028));
    const QList<QMdiSubWindow*> windows = frame_->MdiClient()->subWindowList();
    ASSERT_EQ(static_cast<int>(windows.size()), children + 1);
    views::PlotFrame* plot = nullptr;
    // The list also holds the data-matrix window, for which PlotInSubWindow is expected to give
    // null, so only the new plot window sets the pointer.
    for (QMdiSubWindow* w : windows)
        if (auto* p = frame::PlotInSubWindow(w)) plot = p;
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->windowTitle().toStdString(), "Plot Window - Complete set");
    ASSERT_EQ(plot->Profiles().Size(), 1u);
    EXPECT_EQ(Printed(plot->Profiles().Items().front().GetProgram()), kFirstColumn);
    EXPECT_FALSE(plot->IsRows()) << "one value per gene: drawn over the genes";
    EXPECT_EQ(plot->CurrentRenderer()->XEntries().size(), 6u);
    const auto& views = complete_.GetViews();
    EXPECT_NE(std::find(views.begin(), views.end(), static_cast<Updateable*>(plot)), views.end());
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    // The window draws its profile once it is the active one.
    plot->resize(500, 360);
    // Runs the event loop for a moment so that the pending resize, activation and paint events are
    // handled before the settings are read.
    QTest::qWait(50);
    EXPECT_LT(plot->Settings().yMin, plot->Settings().yMax);
    // Control and a click on an entry toggles it in the row selection: the x entries of column profiles.
    plot->View().repaint();
    // The area is read after the repaint because drawing is what fills it in. Without a drawn plot
    // the click position below would mean nothing, hence the assertion on the width.
    const platform::qt::Rect area = plot->Settings().plotArea;
    ASSERT_GT(area.Width(), 0) << "the active plot window has drawn";
    // Entry 2 is the third gene. The horizontal position comes from the renderer, and the vertical
    // one is just the middle of the plot area, as the entry is chosen by x.
    const QPoint onThird(plot->CurrentRenderer()->PositionOfEntry(2), (area.top + area.bottom) / 2);
    QTest::mouseClick(&plot->View(), Qt::LeftButton, Qt::ControlModifier, onThird);
    EXPECT_TRUE(S().GetSelectionConst(true)->IsSelected(2));
    EXPECT_FALSE(S().GetSelectionConst(true)->IsSelected(1));
    EXPECT_FALSE(S().GetSelectionConst(false)->IsSelected(2));
    // The first undo takes back the selection made by the click, and the second takes back the
    // profile added to the plot. The single Redo further down therefore restores only the profile.
    S().Undo();
    S().Undo();
    EXPECT_EQ(plot->Profiles().Size(), 0u) << "undo takes the profile out of the plot";
    EXPECT_EQ(RowProfiles().Size(), 1u) << "the data-matrix window keeps its profile";
    EXPECT_TRUE(InSession(RowProfiles().Items().front().GetProgram()));
    S().Redo();
    EXPECT_EQ(plot->Profiles().Size(), 1u);
}

TEST_F(MatrixProfileCommandsTest, ARegisteredPlotWindowReceivesTheProfileAsOneStep) {
    CurveItem* profile = AddRowProfile(kFirstColumn);
    (void)profile;
    // The test owns the plot and the factory hands out the bare pointer. The plot has to stay
    // alive to the end because the undo below reaches it through its Step.
    std::unique_ptr<TestPlot> plot;
    bool askedRows = false;
    const PlotWindowFactory previous =
        SetPlotWindowFactory([&](CMainFrame&, const KSubsetAccess& subset, bool rows) -> PlotFrame* {
            askedRows = rows;
            plot = std::make_unique<TestPlot>(subset);
            return plot.get();
        });
    const std::size_t steps = S().UndoStack().size();
    EXPECT_TRUE(frame_->RunCommand(10028));
    // The lambda holds references to this test's local variables, so it must not stay registered
    // after they go out of scope.
    SetPlotWindowFactory(previous);
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(askedRows) << "a profile over the rows goes to the plot whose x entries are the rows";
    EXPECT_EQ(plot->received, std::vector<std::string>{kFirstColumn});
    EXPECT_EQ(plot->activated, 1);
    const auto& views = complete_.GetViews();
    EXPECT_NE(std::find(views.begin(), views.end(), static_cast<Updateable*>(plot.get())), views.end())
        << "the plot window is among the subset's views";
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    // Undo reaches the plot through the Step it supplied, which raises the counter. The
    // data-matrix window's own list is not part of that step.
    S().Undo();
    EXPECT_EQ(plot->undone, 1);
    EXPECT_EQ(RowProfiles().Size(), 1u) << "the window's own profile stays";
}

// ---- Query from Profile ----

struct QueryCase {
    const char* name;
    const char* comparison;
    const char* value;
    // The expected entries, counted from 0 and in rising order as SelectedRows gives them; empty
    // where the query is refused.
    std::vector<std::uint32_t> selected;
    const char* message; // the start of the warning, or null for none
};

TEST_F(MatrixProfileCommandsTest, AQueryFromTheProfileSelectsItsRowsOrSaysWhyNot) {
    // Column 1 is -2, -1, 3, 1, 2, 2.5, so "> 1" selects entries 2, 4 and 5, while entry 3 is
    // exactly 1 and stays out. "+ 1" is a valid expression but yields a vector instead of a query.
    // "<=" with no value after it cannot be compiled.
    const QueryCase cases[] = {
        {"comparison", ">", "1", {2, 4, 5}, nullptr},
        {"a vector", "+", "1", {}, "The expression: \n"},
        {"no value", "<=", "", {}, ""},
    };
    AddRowProfile(kFirstColumn);
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the rows chosen by the first case would still be selected in the refused
        // cases, which expect none. The steps are counted after the clearing, so it cannot affect
        // the comparison.
        if (KSelection* rows = S().GetSelection(true)) rows->Clear();
        const std::size_t steps = S().UndoStack().size();
        // Made anew for each case, so the count of boxes starts from zero every time.
        ScopedBoxAnswers boxes;
        std::string shown;
        OnNextModal act([&](QWidget* w) {
            ASSERT_NE(qobject_cast<ProfileToQueryDlg*>(w), nullptr);
            shown = FindControl<QLineEdit>(w, ProfileToQueryDlg::kExpressionId)->text().toStdString();
            // The operator is typed into the box, not picked from its list, which lets a case use
            // one that makes no comparison, such as "+".
            FindControl<QComboBox>(w, ProfileToQueryDlg::kComparisonId)->setEditText(c.comparison);
            FindControl<QLineEdit>(w, ProfileToQueryDlg::kValueId)->setText(c.value);
            Press(w, 1);
        });
        const bool made = frame_->RunCommand(33522);
        ASSERT_TRUE(act.Seen());
        EXPECT_EQ(shown, kFirstColumn);
        EXPECT_EQ(SelectedRows(), c.selected);
        if (!c.message) {
            EXPECT_TRUE(made);
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(S().UndoStack().size(), steps + 1);
            continue;
        }
        EXPECT_FALSE(made);
        EXPECT_EQ(S().UndoStack().size(), steps);
        ASSERT_EQ(boxes.Count(), 1u);
        const std::string text = boxes.Asked()[0].text;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. An empty message matches any text, and the last branch then asks only that the
        // warning is not empty.
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        if (*c.message) {
            // The dialog joins the profile, the operator and the value with single spaces, and the
            // warning quotes that whole expression.
            EXPECT_NE(text.find(std::string(kFirstColumn) + " + 1"), std::string::npos) << text;
            EXPECT_NE(text.find(" does not have the expected return-type:QUERY"), std::string::npos) << text;
        } else {
            EXPECT_FALSE(text.empty()) << "the compiler's message is shown";
        }
    }
}

TEST_F(MatrixProfileCommandsTest, AQueryFromAColumnProfileSelectsColumns) {
    // A row of the layer has one value per array, so it is added by the column-profile command and
    // selected with false for the column axis.
    answers_ = {"Row(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(frame_->RunCommand(739));
    window_->SelectProfile(&ColumnProfiles().Items().front(), false);
    OnNextModal act([](QWidget* w) {
        FindControl<QComboBox>(w, ProfileToQueryDlg::kComparisonId)->setEditText(">=");
        FindControl<QLineEdit>(w, ProfileToQueryDlg::kValueId)->setText("0");
        Press(w, 1);
    });
    ASSERT_TRUE(frame_->RunCommand(33522));
    const KSelection* columns = S().GetSelectionConst(false);
    std::vector<std::uint32_t> chosen;
    for (std::uint32_t e = 0; e < 4; ++e)
        if (columns->IsSelected(e)) chosen.push_back(e);
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{2, 3})) << "gene 1 is -2, -1, 0, 1 over the arrays";
    // The query has to act on the axis of its profile and leave the gene selection empty.
    EXPECT_TRUE(SelectedRows().empty());
}

// ---- the statistics wizard ----

// Chooses the statistic of that name, goes to its parameters and finishes; `set` adjusts the pages first.
void FinishWizard(QWidget* w, const std::string& statistic, const std::function<void(StatWizardSheet&)>& set = {}) {
    // Any other dialog is left untouched, so nothing is pressed in a window that is not the
    // wizard.
    auto* wizard = qobject_cast<StatWizardSheet*>(w);
    if (!wizard) return;
    wizard->next();
    EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, statistic)) << statistic;
    wizard->next();
    if (set) set(*wizard);
    Press(w, StatWizardSheet::kFinishId);
    // If the wizard refuses to finish it stays open and its modal loop would keep the test
    // waiting. Rejecting it lets the command return, so the test fails in its checks and does not
    // hang.
    if (wizard->isVisible()) wizard->reject();
}

TEST_F(MatrixProfileCommandsTest, TheStatisticsWizardsCallBecomesAProfileOfItsAxis) {
    const std::size_t steps = S().UndoStack().size();
    ScopedBoxAnswers boxes;
    OnNextModal act([](QWidget* w) { FinishWizard(w, "Mean"); });
    ASSERT_TRUE(frame_->RunCommand(846));
    // The command returns once the wizard has closed, while the profile is added only when the
    // calculation is done, so the list is read after this wait.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_)) << "the statistic is computed in the background";
    ASSERT_EQ(RowProfiles().Size(), 1u) << "a value per gene: a row profile";
    const CurveItem& profile = RowProfiles().Items().front();
    EXPECT_EQ(Printed(profile.GetProgram()), "RowMean('expr', 'Complete set')");
    // Gene 1 is -2, -1, 0, 1, with sum -2 and mean -0.5. Gene 6 is 2.5, 1.5, 1, -2.5, with sum 2.5
    // and mean 0.625.
    EXPECT_FLOAT_EQ(profile.GetValue().At(0).value, -0.5f);
    EXPECT_FLOAT_EQ(profile.GetValue().At(5).value, 0.625f);
    EXPECT_TRUE(InSession(profile.GetProgram()));
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    EXPECT_EQ(boxes.Count(), 0u);
    S().Undo();
    EXPECT_EQ(RowProfiles().Size(), 0u);

    // A statistic of each array is a profile of the column list.
    OnNextModal columns([](QWidget* w) {
        // The orientation is chosen on the population page, which comes first, so it is set before
        // FinishWizard moves on to the statistics.
        FindControl<QRadioButton>(qobject_cast<StatWizardSheet*>(w)->PopulationPage(), StatWiz1::kColumnsId)->setChecked(true);
        FinishWizard(w, "Maximum Value");
    });
    ASSERT_TRUE(frame_->RunCommand(846));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_EQ(ColumnProfiles().Size(), 1u);
    EXPECT_EQ(Printed(ColumnProfiles().Items().front().GetProgram()), "ColMaxVal('expr', 'Complete set')");
    // The largest of -2, -1, 3, 1, 2, 2.5 in the first array is 3.
    EXPECT_FLOAT_EQ(ColumnProfiles().Items().front().GetValue().At(0).value, 3.0f);

    // Cancel adds nothing.
    OnNextModal cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(frame_->RunCommand(846));
    EXPECT_EQ(RowProfiles().Size(), 0u);
    EXPECT_EQ(ColumnProfiles().Size(), 1u);
}

TEST_F(MatrixProfileCommandsTest, AnInterruptedStatisticLeavesNoProfileAndNoMessage) {
    // The t-test compares two groups of arrays, so arrays 0 and 1 become group A and 2 and 3 group
    // B. This is done before the steps are counted, so that only the statistic can change the
    // number.
    script::KProgram groups = S().NewProgram();
    ASSERT_TRUE(groups.SetSource("ColGroupAdd(\"A\"); ColGroupAdd(\"B\"); ColGroupSetIdx(0, \"A\"); "
                                 "ColGroupSetIdx(1, \"A\"); ColGroupSetIdx(2, \"B\"); ColGroupSetIdx(3, \"B\")"));
    ASSERT_TRUE(S().RunProgram(groups));
    const std::size_t steps = S().UndoStack().size();
    ScopedBoxAnswers boxes;
    // Far more permutations than a test waits for: the run is stopped from the progress window.
    OnNextModal act([](QWidget* w) {
        auto* wizard = qobject_cast<StatWizardSheet*>(w);
        if (!wizard) return;
        // A test between groups of arrays, whatever orientation an earlier run left in the settings.
        FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kRowsId)->setChecked(true);
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Independent Welch t-test"));
        wizard->next();
        wizard->next();
        FindControl<QListWidget>(wizard->MultipleTestingPage(), StatWizMultiple::kProcedureListId)->setCurrentRow(6);
        FindControl<QCheckBox>(wizard->MultipleTestingPage(), StatWizMultiple::kPermutationId)->setChecked(true);
        FindControl<QSpinBox>(wizard->MultipleTestingPage(), StatWizMultiple::kPermutationCountId)->setValue(100000000);
        Press(w, StatWizardSheet::kFinishId);
        if (wizard->isVisible()) wizard->reject();
    });
    // True here means that the calculation was started, not that it produced a profile; the
    // interruption comes afterwards.
    ASSERT_TRUE(frame_->RunCommand(846));
    KCalcDlg* progress = frame_->Calculations().Dialog();
    ASSERT_NE(progress, nullptr) << "the calculation shows its progress";
    EXPECT_TRUE(progress->isVisible());
    // Gives the calculation time to get under way and the progress window time to handle its
    // events before the button is clicked.
    QTest::qWait(50);
    QTest::mouseClick(progress->InterruptButton(), Qt::LeftButton);
    // The interrupt is only a request to the running calculation, so the test still waits for it
    // to end before looking at the lists.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(RowProfiles().Size(), 0u);
    EXPECT_EQ(S().UndoStack().size(), steps);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
}

TEST_F(MatrixProfileCommandsTest, TheArrangeSheetsStatisticsBuilderFillsItsFunctionPage) {
    // The sheet is built directly and not run as a dialog, so its pages can be read while the
    // wizard is open and after it has closed. Its function page is page 2, whereas the vector
    // sheet above has it at page 1.
    Arrangesheet sheet(true, -1, S(), complete_, "expr", "Arrange Rows", frame_, 2);
    auto* text = FindControl<QPlainTextEdit>(sheet.PageAt(2), ArrangePage3::kTextId);
    ASSERT_NE(text, nullptr);
    auto* builder = FindControl<QPushButton>(sheet.PageAt(2), ArrangePage3::kStatisticsBuilderId);
    ASSERT_NE(builder, nullptr);
    EXPECT_TRUE(builder->isEnabled());
    OnNextModal act([](QWidget* w) {
        // Arranging rows takes a statistic of each row: the other orientation is not offered.
        EXPECT_FALSE(FindControl<QRadioButton>(qobject_cast<StatWizardSheet*>(w)->PopulationPage(), StatWiz1::kColumnsId)->isEnabled());
        FinishWizard(w, "Mean");
    });
    builder->click();
    ASSERT_TRUE(act.Seen());
    // The builder's text is placed on the page as it is and not printed from a program, which is
    // why there is no space after the comma as there is in a profile's printed form.
    EXPECT_EQ(text->toPlainText().toStdString(), "RowMean('expr','Complete set')");
}

TEST_F(MatrixProfileCommandsTest, TheArrangeSheetsExpressionBuilderEditsItsFunctionPage) {
    Arrangesheet sheet(true, -1, S(), complete_, "expr", "Arrange Rows", frame_, 2);
    auto* text = FindControl<QPlainTextEdit>(sheet.PageAt(2), ArrangePage3::kTextId);
    auto* builder = FindControl<QPushButton>(sheet.PageAt(2), ArrangePage3::kExpressionBuilderId);
    ASSERT_TRUE(text && builder);
    EXPECT_TRUE(builder->isEnabled());
    // An unfinished expression on purpose: the builder has to open with whatever the page holds,
    // even if it would not compile.
    text->setPlainText("Row(");
    std::string shown;
    OnNextModal act([&](QWidget* w) {
        auto* edit = FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId);
        ASSERT_NE(edit, nullptr);
        shown = edit->toPlainText().toStdString();
        edit->setPlainText("Row('expr', 1)");
        qobject_cast<QDialog*>(w)->accept();
    });
    // The click returns only after the builder has closed, so its handler is set beforehand and
    // the page can be checked straight away.
    builder->click();
    ASSERT_TRUE(act.Seen());
    EXPECT_EQ(shown, "Row(");
    EXPECT_EQ(text->toPlainText().toStdString(), "Row('expr', 1)");
}

// ---- the profile list's menu ----

TEST_F(MatrixProfileCommandsTest, TheProfileListMenuOffersEveryCommandForTheProfileUnderThePointer) {
    AddRowProfile(kFirstColumn);
    answers_ = {"Row(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(frame_->RunCommand(739));
    CurveListBox* columns = window_->Side().colList;
    ASSERT_EQ(columns->count(), 1);
    // Adding the column profile has not moved the selection from the row profile. This is checked
    // first so that the change of axis at the end can come only from opening the menu.
    ASSERT_TRUE(window_->SelectedProfileOnRowAxis());
    const QRect first = columns->visualItemRect(columns->item(0));
    // The list has a single item, so a point 40 pixels below it lies over no profile.
    EXPECT_EQ(window_->BuildProfileListMenu(false, QPoint(first.center().x(), first.bottom() + 40)), nullptr)
        << "beside the items there is no menu";
    // The menu is built but not shown, so no modal loop starts and its actions can be examined
    // here. The position is in the coordinates of the column list.
    std::unique_ptr<QMenu> menu = window_->BuildProfileListMenu(false, first.center());
    ASSERT_NE(menu, nullptr);
    std::vector<int> ids;
    for (QAction* a : menu->actions()) {
        // Separators are entered as 0, so the comparison below checks the grouping and the order
        // of the commands as well as their ids.
        ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        if (!a->isSeparator()) {
            EXPECT_TRUE(a->isEnabled()) << a->data().toInt();
        }
    }
    EXPECT_EQ(ids,
              (std::vector<int>{10013, 10026, 0, 10029, 33522, 10027, 10028, views::kSaveProfileValuesId}));
    EXPECT_FALSE(window_->SelectedProfileOnRowAxis()) << "the menu acts on the profile it was opened on";
    EXPECT_EQ(window_->GetSelectedProfile(), &ColumnProfiles().Items().front());
}

} // namespace
} // namespace frame
