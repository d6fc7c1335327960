// Self-organizing maps at the desktop: Analysis > Self-Organizing Map... trains in the background and
// opens the map window, whose cells are those the script functions give; a cell becomes a selection, a
// group or a subset in one undo step; the window comes back with the session; a classifier saved from
// the window classifies.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

#include "analysis/classification/classifier.h"
#include "analysis/classification/ui/classif_compl.h"
#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/som_classifier.h"
#include "analysis/multivariate/ui/som_bars.h"
#include "analysis/multivariate/ui/som_frame.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "app/tests/held_calculation.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/windows/som_window.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/entries/testing/profile_dialog_answers.h"
#include "dialogs/entry_list_ctrl.h"
#include "dialogs/tests/dialog_test_support.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/ref_table.h"
#include "script/core/variable_info.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "session/updateable.h"
#include "views/plots/plot_frame.h"

using platform::qt::FindControl;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace som_commands_test {

namespace fs = std::filesystem;

class SomCommandsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        frame_->show();
        frame_->FileCommands().NewSession();
        for (const char* text : {"CreateSession(30, 6, \"Gene\", \"Array\")",
                                 "MakeCompleteSet('Complete set', 'Tarvex Session')", "CreateLayer(\"expr\")"})
            Command(text);
        session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
        // Three families of courses: rising, falling, peaked.
        for (std::uint32_t r = 0; r < 30; ++r)
            for (std::uint32_t c = 0; c < 6; ++c) {
                const float t = static_cast<float>(c);
                const float v = r % 3 == 0 ? t : r % 3 == 1 ? 5.0f - t : 3.0f - std::fabs(t - 2.5f);
                data.At(r, c) = KElement(v + 0.15f * std::sin(static_cast<float>(r * 7 + c)), 0.0f);
            }
        S().SetCurrentSubset(S().FindVariable("Complete set"));
        S().SetCurrentLayer(S().FindVariable("expr"));
        frame_->UpdateCommandUI();
    }
    void TearDown() override {
        frame::SessionFileCommands::SetDialogAnswer({});
        ScopedBoxAnswers no({}, message_box::IdNo);
        WorkbenchTest::TearDown();
        fs::remove_all(platform::ConfigFolder() / "som sessions");
    }
    Session& S() { return frame_->GetSession(); }
    void Command(const std::string& text) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, p)) << text;
        testing_support::WaitForCalculations(*frame_);
    }
    std::string Evaluate(const std::string& text) {
        script::KProgram p = S().NewProgram();
        if (!p.SetSource(text)) return "compile error";
        try {
            p.Run(ProgressLink());
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        std::ostringstream os;
        if (script::KObject* r = p.GetResultValue(); r && r->type) r->Print(os);
        std::string s = os.str();
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    SOMFrame* ActiveSom() {
        QMdiSubWindow* sub = frame_->MdiClient()->activeSubWindow();
        return frame::SomInSubWindow(sub);
    }
    // Answers the map dialog with a size and a direction, then OK.
    std::unique_ptr<OnNextModal> AnswerSom(const char* x, const char* y, bool columns = false) {
        return std::make_unique<OnNextModal>([=](QWidget* d) {
            if (columns) {
                QRadioButton* b = FindControl<QRadioButton>(d, 1032);
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            }
            auto* ex = FindControl<QLineEdit>(d, 1007);
            auto* ey = FindControl<QLineEdit>(d, 1008);
            ex->selectAll();
            QTest::keyClicks(ex, x);
            ey->selectAll();
            QTest::keyClicks(ey, y);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
    }
    SOMFrame* TrainFromDialog(const char* x = "3", const char* y = "2", bool columns = false) {
        {
            // The values were written behind the session's back, so it still takes them for missing.
            ScopedBoxAnswers yes({}, message_box::IdYes);
            auto answer = AnswerSom(x, y, columns);
            frame_->RunCommand(428);
            EXPECT_TRUE(answer->Seen());
        }
        EXPECT_TRUE(testing_support::WaitForCalculations(*frame_));
        QTest::qWait(20);
        return ActiveSom();
    }
};

TEST_F(SomCommandsTest, TheDialogTrainsInTheBackgroundAndTheWindowShowsTheScriptsCells) {
    SOMFrame* som = TrainFromDialog();
    ASSERT_NE(som, nullptr);
    ASSERT_TRUE(som->HasValidResult());
    EXPECT_EQ(som->Title(), "SOM Complete set: expr");
    EXPECT_EQ(Evaluate("GetRowSomDimX('Complete set', expr)"), "3");
    EXPECT_EQ(Evaluate("GetRowSomDimY('Complete set', expr)"), "2");
    // Every cell of the window holds the members the script functions name, counted from 1 there.
    std::size_t total = 0;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const std::vector<std::uint32_t> cell = som->CellEntries(x, y);
            const std::string where = "'Complete set', expr, " + std::to_string(x + 1) + ", " + std::to_string(y + 1);
            ASSERT_EQ(Evaluate("GetRowSomEntryCount(" + where + ")"), std::to_string(cell.size()));
            for (std::size_t n = 0; n < cell.size(); ++n)
                EXPECT_EQ(Evaluate("GetRowSomEntry(" + where + ", " + std::to_string(n + 1) + ")"),
                          std::to_string(cell[n]));
            total += cell.size();
        }
    EXPECT_EQ(total, 30u);
    // The three families never share a cell.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            const std::vector<std::uint32_t> cell = som->CellEntries(x, y);
            for (std::uint32_t e : cell) EXPECT_EQ(e % 3, cell.front() % 3);
        }
    // One undo step takes the map back.
    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    EXPECT_EQ(Evaluate("GetRowSomIsPresent('Complete set', expr)"), "false");
}

TEST_F(SomCommandsTest, ASizeOutsideOneToFiftyKeepsTheDialogOpen) {
    ScopedBoxAnswers boxes;
    bool stillOpen = false;
    {
        OnNextModal answer([&](QWidget* d) {
            auto* ex = FindControl<QLineEdit>(d, 1007);
            ex->setText("0");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
            stillOpen = d->isVisible();
            ex->setText("51");
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
            stillOpen = stillOpen && d->isVisible();
            QTest::mouseClick(FindControl<QPushButton>(d, 2), Qt::LeftButton);
        });
        frame_->RunCommand(428);
    }
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked()[0].text, "Please enter an integer between 1 and 50.");
    EXPECT_EQ(ActiveSom(), nullptr);
}

TEST_F(SomCommandsTest, ACellBecomesAGroupAndASubsetInOneUndoableStepEach) {
    SOMFrame* som = TrainFromDialog();
    ASSERT_NE(som, nullptr);
    // The first cell with members.
    int cx = -1, cy = -1;
    for (int x = 0; x < 3 && cx < 0; ++x)
        for (int y = 0; y < 2 && cx < 0; ++y)
            if (!som->CellEntries(x, y).empty()) {
                cx = x;
                cy = y;
            }
    ASSERT_GE(cx, 0);
    som->View().MoveCurrent(cx - som->View().CurrentX(), cy - som->View().CurrentY());
    const std::vector<std::uint32_t> members = som->CellEntries(cx, cy);
    const std::string name = "SOMgroup" + std::to_string(cx) + "_" + std::to_string(cy) + "_";
    EXPECT_EQ(som->ProposedGroupName(cx, cy), name);

    ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCellToGroup));
    testing_support::WaitForCalculations(*frame_);
    const session::Groups* groups = S().GetCurrentGroupsConst(true);
    ASSERT_NE(groups, nullptr);
    const session::Group* made = nullptr;
    for (const session::Group* g : groups->order)
        if (g->name == name) made = g;
    ASSERT_NE(made, nullptr);
    std::vector<std::uint32_t> inGroup;
    for (std::uint32_t e = 0; e < 30; ++e)
        for (const session::Group* g : groups->GroupsOf(e))
            if (g == made) inGroup.push_back(e);
    std::vector<std::uint32_t> sorted = members;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(inGroup, sorted);
    // A second group of the same cell takes one more underscore.
    EXPECT_EQ(som->ProposedGroupName(cx, cy), name + "_");
    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    groups = S().GetCurrentGroupsConst(true);
    for (const session::Group* g : groups->order) EXPECT_NE(g->name, name);

    // Cell to Subset: PartSubset_0 holds the cell's rows and every column; the next proposal skips it.
    EXPECT_EQ(som->ProposedSubsetName(), "PartSubset_0");
    ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCellToSubset));
    testing_support::WaitForCalculations(*frame_);
    script::VariableRecord* part = S().FindVariable("PartSubset_0");
    ASSERT_NE(part, nullptr);
    const auto& subset = *static_cast<KSubsetAccess*>(part->Value());
    EXPECT_EQ(subset.GetSubset().Rows().Entries(), sorted);
    EXPECT_EQ(subset.GetSubset().Columns().Entries().size(), 6u);
    EXPECT_EQ(som->ProposedSubsetName(), "PartSubset_1");
    frame_->RunCommand(frame::ID_UNDO);
    testing_support::WaitForCalculations(*frame_);
    script::VariableRecord* gone = S().FindVariable("PartSubset_0");
    EXPECT_TRUE(gone == nullptr || !gone->content.value);
}

TEST_F(SomCommandsTest, ClicksChooseTheCellAndShiftClicksToggleItsSelection) {
    SOMFrame* som = TrainFromDialog("3", "2");
    ASSERT_NE(som, nullptr);
    SOMView& view = som->View();
    view.resize(350, 250);
    // Cells of (350 - 50) / 3 = 100 by (250 - 50) / 2 = 100 pixels from (25, 25).
    int x = -1, y = -1;
    EXPECT_TRUE(view.HitTest(QPoint(25, 25), x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    // The right and bottom edge pixels belong to the neighbours.
    EXPECT_TRUE(view.HitTest(QPoint(125, 124), x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 0));
    EXPECT_TRUE(view.HitTest(QPoint(124, 125), x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 1));
    EXPECT_FALSE(view.HitTest(QPoint(10, 10), x, y));

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(290, 200));
    EXPECT_EQ(view.CurrentX(), 2);
    EXPECT_EQ(view.CurrentY(), 1);
    const std::vector<std::uint32_t> members = som->CellEntries(2, 1);
    ASSERT_FALSE(members.empty());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(290, 200));
    const session::KSelection* selection = S().GetSelectionConst(true);
    for (std::uint32_t e : members) EXPECT_TRUE(selection->IsSelected(e)) << e;
    EXPECT_EQ(som->Result()->selectedCount[2][1], static_cast<int>(members.size()));
    // Again: all were selected, so all become unselected.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(290, 200));
    for (std::uint32_t e : members) EXPECT_FALSE(selection->IsSelected(e)) << e;
}

TEST_F(SomCommandsTest, ZoomStepsFollowTheMapsAspect) {
    SOMFrame* som = TrainFromDialog("10", "5");
    ASSERT_NE(som, nullptr);
    SOMView& view = som->View();
    EXPECT_EQ(view.VisibleX(), 10);
    std::vector<std::pair<int, int>> in;
    for (int i = 0; i < 5; ++i) {
        view.ZoomIn();
        in.emplace_back(view.VisibleX(), view.VisibleY());
    }
    EXPECT_EQ(in, (std::vector<std::pair<int, int>>{{6, 3}, {4, 2}, {2, 1}, {1, 1}, {1, 1}}));
    std::vector<int> out;
    for (int i = 0; i < 7; ++i) {
        view.ZoomOut();
        out.push_back(view.VisibleX());
    }
    EXPECT_EQ(out, (std::vector<int>{2, 3, 4, 6, 9, 10, 10}));
    // Zoomed in on the far corner, the visible window stops at the map's edge.
    view.ZoomIn();
    view.ZoomIn();
    view.MoveCurrent(9, 4);
    EXPECT_EQ(view.FirstX() + view.VisibleX(), 10);
    EXPECT_EQ(view.FirstY() + view.VisibleY(), 5);
    // Arrow keys scroll without moving the current cell.
    const int first = view.FirstX();
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.FirstX(), first - 1);
    EXPECT_EQ(view.CurrentX(), 9);
    // Tab steps through the three drawings.
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(som->DisplayMode(), 1);
}

TEST_F(SomCommandsTest, TheWindowComesBackWithTheSession) {
    SOMFrame* som = TrainFromDialog("4", "3");
    ASSERT_NE(som, nullptr);
    frame_->RunCommand(SOMFrame::kCellProfile);
    EXPECT_EQ(som->DisplayMode(), 2);
    const std::vector<std::uint32_t> cell = som->CellEntries(1, 1);

    const fs::path folder = platform::ConfigFolder() / "som sessions";
    fs::create_directories(folder);
    const fs::path file = folder / "mapped.tvs";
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
    EXPECT_EQ(ActiveSom(), nullptr);
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    testing_support::WaitForCalculations(*frame_);
    SOMFrame* back = nullptr;
    for (QMdiSubWindow* sub : frame_->MdiClient()->subWindowList())
        if (SOMFrame* f = frame::SomInSubWindow(sub)) back = f;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->LayerVariable(), S().FindVariable("expr"));
    EXPECT_EQ(back->DisplayMode(), 2);
    ASSERT_TRUE(back->HasValidResult());
    EXPECT_EQ(back->CellEntries(1, 1), cell);
}

TEST_F(SomCommandsTest, TheBarsFollowTheActiveWindow) {
    SOMFrame* som = TrainFromDialog("3", "2");
    ASSERT_NE(som, nullptr);
    const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(frame::kSomToolBarKind);
    ASSERT_NE(kind, nullptr);
    frame::KToolBarSet& set = *kind->set;
    ASSERT_EQ(set.Entries().size(), 13u);
    auto* cellBar = dynamic_cast<frame::ContentControlBar*>(set.Entries()[3].bar.data());
    ASSERT_NE(cellBar, nullptr);
    auto* overview = dynamic_cast<SomCellOverview*>(cellBar->Content());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->Frame(), som);
    // A click on the overview's last pixel column chooses the last cell column.
    overview->resize(90, 60);
    QTest::mouseClick(overview, Qt::LeftButton, {}, QPoint(89, 1));
    EXPECT_EQ(som->View().CurrentX(), 2);
    EXPECT_EQ(som->View().CurrentY(), 0);
    QTest::mouseClick(overview, Qt::LeftButton, {}, QPoint(0, 59));
    EXPECT_EQ(som->View().CurrentX(), 0);
    EXPECT_EQ(som->View().CurrentY(), 1);
    // The "Components" list holds the current cell's members.
    auto* entryBar = qobject_cast<QDockWidget*>(set.Entries()[5].bar.data());
    ASSERT_NE(entryBar, nullptr);
    auto* list = entryBar->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(list->model()->rowCount()), som->CellEntries(0, 1).size());
}

// The map window's menu item, found as a person finds it, with its update rule applied.
QAction* SomMenuItem(frame::CMainFrame& main, int id) {
    main.UpdateCommandUI();
    const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(frame::kSomToolBarKind);
    if (!kind || !kind->set || !kind->set->Menu()) return nullptr;
    std::vector<QMenu*> open;
    for (QAction* a : kind->set->Menu()->actions())
        if (a->menu()) open.push_back(a->menu());
    while (!open.empty()) {
        QMenu* menu = open.back();
        open.pop_back();
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->menu()) open.push_back(a->menu());
            else if (a->objectName() == QString::number(id)) return a;
        }
    }
    return nullptr;
}

// The program's text without its closing ";" and line end.
std::string SomPrinted(const script::KProgram& program) {
    std::ostringstream os;
    program.Print(os);
    std::string text = os.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == ';')) text.pop_back();
    return text;
}

class SomProfilesTest : public SomCommandsTest {
protected:
    // Triggers the Profiles item, which must be there and enabled.
    void Trigger(int id) {
        QAction* item = SomMenuItem(*frame_, id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->isEnabled()) << id << ": " << item->statusTip().toStdString();
        item->trigger();
    }
    // The window profile's values against a row of the layer (a value per array).
    void ExpectRowProfile(const SOMFrame& som, std::uint32_t row) {
        ASSERT_NE(som.WindowProfile(), nullptr);
        const RefTable& shown = som.WindowProfile()->GetValue();
        const session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
        ASSERT_EQ(shown.Count(), 6u);
        for (std::uint32_t c = 0; c < 6; ++c) EXPECT_FLOAT_EQ(shown.At(c).value, data.At(row, c).value) << c;
    }
    testing_support::ProfileDialogAnswers dialogs_;
};

TEST_F(SomProfilesTest, AddNewProfileAndTheStatisticsWizardReplaceTheWindowProfileInOneStepEach) {
    // The wizard keeps its choices in the settings; they stay this test's.
    testing_support::ScopedProfile settings;
    SOMFrame* som = TrainFromDialog();
    ASSERT_NE(som, nullptr);
    ASSERT_EQ(som->WindowProfile(), nullptr);
    ScopedBoxAnswers boxes;
    const std::size_t steps = S().UndoStack().size();
    dialogs_.answers = {"Row(LayerByName(\"expr\"), 3)"};
    Trigger(SOMFrame::kAddNewProfile);
    EXPECT_EQ(dialogs_.Seen(), 1);
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_EQ(SomPrinted(som->WindowProfile()->GetProgram()), "Row(LayerByName(\"expr\"), 3)");
    ExpectRowProfile(*som, 2);
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    const script::KProgram sheetProgram = som->WindowProfile()->GetProgram();

    // The wizard offers a statistic of each array only, and its call replaces the sheet's profile.
    bool onlyColumns = false;
    OnNextModal drive([&onlyColumns](QWidget* w) {
        auto* wizard = qobject_cast<StatWizardSheet*>(w);
        if (!wizard) return;
        onlyColumns = FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kColumnsId)->isChecked() &&
                      !FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kRowsId)->isEnabled();
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
        wizard->next();
        QTest::mouseClick(testing_support::WizardButton(*wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        if (wizard->isVisible()) wizard->reject();
    });
    Trigger(SOMFrame::kProfileWizard);
    ASSERT_TRUE(drive.Seen());
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_TRUE(onlyColumns);
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_EQ(SomPrinted(som->WindowProfile()->GetProgram()), "ColMean('expr', 'Complete set')");
    const RefTable& means = som->WindowProfile()->GetValue();
    ASSERT_EQ(means.Count(), 6u);
    const session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
    for (std::uint32_t c = 0; c < 6; ++c) {
        double sum = 0;
        for (std::uint32_t r = 0; r < 30; ++r) sum += data.At(r, c).value;
        EXPECT_NEAR(means.At(c).value, sum / 30, 1e-5) << c;
    }
    EXPECT_EQ(S().UndoStack().size(), steps + 2);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;

    // Undo brings the sheet's profile back, with its program in the session again.
    S().Undo();
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_EQ(som->WindowProfile()->GetProgram(), sheetProgram);
    EXPECT_TRUE(S().FindProgramById(sheetProgram.Counter()).has_value());

    // A cancelled sheet changes nothing.
    dialogs_.answers = {""};
    Trigger(SOMFrame::kAddNewProfile);
    EXPECT_EQ(som->WindowProfile()->GetProgram(), sheetProgram);
}

TEST_F(SomProfilesTest, TheChosenComponentAndAStoredProfileBecomeTheWindowProfile) {
    SOMFrame* som = TrainFromDialog();
    ASSERT_NE(som, nullptr);
    ScopedBoxAnswers boxes;
    const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(frame::kSomToolBarKind);
    auto* entryBar = qobject_cast<QDockWidget*>(kind->set->Entries()[5].bar.data());
    ASSERT_NE(entryBar, nullptr);
    auto* list = entryBar->findChild<EntryListCtrl*>();
    ASSERT_NE(list, nullptr);
    // The list shows the current cell's members: a cell with two at least.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            if (list->model()->rowCount() < 2 && som->CellEntries(x, y).size() >= 2)
                som->View().MoveCurrent(x - som->View().CurrentX(), y - som->View().CurrentY());
    ASSERT_GT(list->model()->rowCount(), 1);

    // Nothing chosen in the list: nothing happens.
    list->clearSelection();
    const std::size_t steps = S().UndoStack().size();
    Trigger(SOMFrame::kEntryToProfile);
    EXPECT_EQ(som->WindowProfile(), nullptr);
    EXPECT_EQ(S().UndoStack().size(), steps);

    // A click on the list's second row chooses that member.
    const QModelIndex second = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    const int entry = list->GetSelectedEntry();
    ASSERT_GE(entry, 0);
    EXPECT_EQ(entry, list->Model()->Entries()[1]);
    Trigger(SOMFrame::kEntryToProfile);
    const std::string key = S().GetTableInfoConst(true)->GetKeyField().values[static_cast<std::size_t>(entry)];
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_EQ(SomPrinted(som->WindowProfile()->GetProgram()), "Row('expr', RowIndex(\"" + key + "\"))");
    ExpectRowProfile(*som, static_cast<std::uint32_t>(entry));
    EXPECT_EQ(S().UndoStack().size(), steps + 1);

    // Into the pool as "Kept", then another member's profile, then the pool's one back through Show....
    dialogs_.answers = {"Kept"};
    Trigger(SOMFrame::kStoreProfile);
    EXPECT_EQ(dialogs_.Seen(), 1);
    ASSERT_EQ(S().NamedCurves(false).Size(), 1u);
    // A second time it is refused: the profile is in the pool already.
    dialogs_.answers = {"Twice"};
    Trigger(SOMFrame::kStoreProfile);
    EXPECT_EQ(dialogs_.Seen(), 1);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "The current profile is already in the pool.");
    EXPECT_EQ(S().NamedCurves(false).Size(), 1u);
    dialogs_.answers.clear();
    const QModelIndex first = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    const int other = list->GetSelectedEntry();
    ASSERT_GE(other, 0);
    ASSERT_NE(other, entry);
    Trigger(SOMFrame::kEntryToProfile);
    ExpectRowProfile(*som, static_cast<std::uint32_t>(other));
    EXPECT_EQ(list->GetSelectedEntry(), other) << "the list keeps the chosen member";

    dialogs_.answers = {"first:0"};
    Trigger(SOMFrame::kShowStoredProfile);
    EXPECT_EQ(dialogs_.Seen(), 2);
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_TRUE(som->WindowProfile()->IsStored());
    EXPECT_EQ(SomPrinted(som->WindowProfile()->GetProgram()), "'Kept'");
    ExpectRowProfile(*som, static_cast<std::uint32_t>(entry));
    EXPECT_TRUE(som->ShowProfileFlag());

    // The pool's profile stays in the pool when the window goes.
    const script::KProgram pooled = som->WindowProfile()->GetProgram();
    for (QMdiSubWindow* sub : frame_->MdiClient()->subWindowList())
        if (frame::SomInSubWindow(sub) == som) sub->close();
    QTest::qWait(20);
    EXPECT_EQ(ActiveSom(), nullptr);
    EXPECT_TRUE(S().FindProgramById(pooled.Counter()).has_value());
    ASSERT_EQ(S().NamedCurves(false).Size(), 1u);
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(SomProfilesTest, OnAMapOfArraysTheChosenComponentsProfileIsItsColumn) {
    SOMFrame* som = TrainFromDialog("2", "1", true);
    ASSERT_NE(som, nullptr);
    ASSERT_FALSE(som->Rows());
    const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(frame::kSomToolBarKind);
    auto* list = kind->set->Entries()[5].bar.data()->findChild<EntryListCtrl*>();
    ASSERT_NE(list, nullptr);
    if (list->model()->rowCount() == 0) som->View().MoveCurrent(1, 0);
    ASSERT_GT(list->model()->rowCount(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    const int entry = list->GetSelectedEntry();
    ASSERT_GE(entry, 0);
    ASSERT_LT(entry, 6);
    Trigger(SOMFrame::kEntryToProfile);
    const std::string key = S().GetTableInfoConst(false)->GetKeyField().values[static_cast<std::size_t>(entry)];
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_EQ(SomPrinted(som->WindowProfile()->GetProgram()), "Column('expr', ColIndex(\"" + key + "\"))");
    const RefTable& shown = som->WindowProfile()->GetValue();
    const session::LayerData& data = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
    ASSERT_EQ(shown.Count(), 30u);
    for (std::uint32_t r = 0; r < 30; ++r)
        EXPECT_FLOAT_EQ(shown.At(r).value, data.At(r, static_cast<std::uint32_t>(entry)).value) << r;
}

// Acts on the modal widgets that come one after another.
class SomModalSequence {
public:
    using Act = std::function<void(QWidget*)>;
    explicit SomModalSequence(std::vector<Act> acts) : acts_(std::move(acts)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->isVisible() && w != last_ && next_ < acts_.size()) {
                last_ = w;
                acts_[next_++](w);
            }
            if (next_ >= acts_.size()) timer_.stop();
        });
        timer_.start(10);
    }
    std::size_t Done() const { return next_; }

private:
    std::vector<Act> acts_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
};

void SomClick(QWidget* w, int id) {
    auto* button = FindControl<QAbstractButton>(w, id);
    ASSERT_NE(button, nullptr) << id;
    const bool marked = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, marked ? QPoint(7, button->height() / 2) : QPoint());
}

TEST_F(SomCommandsTest, ASavedMapClassifierLoadsAndPutsEachGeneInItsFamily) {
    // The genes' groups: their families.
    std::string grouping = "GroupAdd(\"rise\"); GroupAdd(\"fall\"); GroupAdd(\"peak\");";
    for (int r = 0; r < 30; ++r)
        grouping += " GroupSetIdx(" + std::to_string(r) + ", \"" + (r % 3 == 0 ? "rise" : r % 3 == 1 ? "fall" : "peak") +
                    "\");";
    Command(grouping);
    SOMFrame* som = TrainFromDialog("3", "2");
    ASSERT_NE(som, nullptr);
    const fs::path folder = platform::ConfigFolder() / "som sessions";
    fs::create_directories(folder);
    const fs::path file = folder / "map.CLS";
    ScopedBoxAnswers boxes;
    SomModalSequence sequence({
        [](QWidget* w) {
            EXPECT_EQ(w->objectName(), "705");
            SomClick(w, ClassifCompl::kIdNoProfiles);
            SomClick(w, ClassifCompl::kIdSave);
            SomClick(w, 1);
        },
        [file](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            testing_support::AcceptFileDialog(dialog, QString::fromStdString(file.string()));
        },
    });
    ASSERT_TRUE(frame_->RunCommand(SOMFrame::kSaveClassifier));
    EXPECT_EQ(sequence.Done(), 2u);
    ASSERT_GE(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Classification complete.");
    ASSERT_TRUE(fs::exists(file));

    std::string error;
    std::unique_ptr<Classifier> loaded = LoadClassifier(file, &error);
    ASSERT_NE(loaded, nullptr) << error;
    EXPECT_EQ(loaded->GetKindId(), SomClassifier::kKindId);
    ASSERT_EQ(loaded->GetGroupCount(), 3u);
    const auto& subset = *static_cast<KSubsetAccess*>(S().FindVariable("Complete set")->Value());
    const auto& layer = static_cast<KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
    // As Load Classification does: the file's keys are found among the session's arrays.
    std::vector<int> missing, keyMap;
    loaded->MatchKeys(missing, keyMap, *S().GetTableInfoConst(false));
    EXPECT_TRUE(missing.empty());
    std::vector<RefTable> scores(3);
    for (std::size_t g = 0; g < 3; ++g) loaded->ScoreEntries(scores[g], layer, subset.GetSubset(), g);
    const char* family[3] = {"rise", "fall", "peak"};
    for (std::uint32_t e = 0; e < 30; ++e) {
        std::size_t best = 0;
        for (std::size_t g = 1; g < 3; ++g)
            if (scores[g].At(e).value > scores[best].At(e).value) best = g;
        EXPECT_EQ(loaded->GetGroup(best).name, family[e % 3]) << e;
    }
}

// While a calculation runs on the worker (which may be writing the layer), the map's value drawings take
// the layer's range as last counted: a paint counts no histogram.
TEST_F(SomCommandsTest, WhileACalculationRunsThePaintCountsNoHistogram) {
    SOMFrame* som = TrainFromDialog("10", "5");
    ASSERT_NE(som, nullptr);
    ASSERT_EQ(som->DisplayMode(), 0);
    session::Histogram& histogram = *som->Result()->Owner()->HistogramPart();
    // The layer as a running program has just written it.
    ++S().GetVarInfo(S().FindVariable("expr"))->version;
    ASSERT_TRUE(histogram.IsStale());
    S().RunningFlag()->store(true);
    (void)som->View().grab();
    const bool counted = !histogram.IsStale();
    S().RunningFlag()->store(false);
    EXPECT_FALSE(counted);
    (void)som->View().grab();
    EXPECT_FALSE(histogram.IsStale());
}

// A training asked for while another calculation holds the pairing says so and runs once the pairing is
// free, instead of doing nothing; with nothing to cancel it, it does not wait.
TEST_F(SomCommandsTest, ATrainingAskedForWhileThePairingIsBusyRunsOnceItIsFree) {
    SOMFrame* som = TrainFromDialog("10", "5");
    ASSERT_NE(som, nullptr);
    SelfOrgMap& map = *som->Result();
    session::SubsetLayer& pairing = *map.Owner();
    script::KProgram program = S().NewProgram();
    ASSERT_TRUE(program.SetSource("CalculateSOM('Complete set', expr, 2, 1)"));
    // Asked for with no calculation behind it, there is no Cancel to end a wait: it gives up at once.
    ASSERT_TRUE(pairing.TryBeginCalculation());
    auto detached = std::async(std::launch::async, [&] {
        try {
            program.Run(ProgressLink());
        } catch (const std::exception&) {
        }
    });
    const bool ended = detached.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    pairing.EndCalculation();
    detached.wait();
    EXPECT_TRUE(ended);
    EXPECT_EQ(map.XDim, 10u);
    testing_support::RunWhilePairingBusy(pairing, [&](const ProgressLink& link) { program.Run(link); });
    EXPECT_EQ(map.XDim, 2u);
    EXPECT_EQ(map.YDim, 1u);
    EXPECT_EQ(Evaluate("GetRowSomDimX('Complete set', expr)"), "2");
}

} // namespace som_commands_test

namespace som_commands_test {

// The first cell of the map with members, made current.
std::pair<int, int> FirstFullCell(SOMFrame& som) {
    for (int x = 0; x < static_cast<int>(som.Result()->XDim); ++x)
        for (int y = 0; y < static_cast<int>(som.Result()->YDim); ++y)
            if (!som.CellEntries(x, y).empty()) {
                som.View().MoveCurrent(x - som.View().CurrentX(), y - som.View().CurrentY());
                return {x, y};
            }
    return {-1, -1};
}

// The cell's reference vector goes into the subset's data-matrix window, a plot window and the pool, each
// one undo step; its members make the selection report; the averaged selection becomes the window's
// profile; the map goes to the clipboard at the size asked for.
TEST_F(SomCommandsTest, TheCellCommandsHandTheCellOnToTheOtherWindowsThePoolAndTheReport) {
    SOMFrame* som = TrainFromDialog();
    ASSERT_NE(som, nullptr);
    const auto [cx, cy] = FirstFullCell(*som);
    ASSERT_GE(cx, 0);
    const std::vector<std::uint32_t> members = som->CellEntries(cx, cy);
    const std::string reference = Evaluate("GetRowSomRefVector('Complete set', expr, " +
                                           std::to_string(cx + 1) + ", " + std::to_string(cy + 1) + ")");
    ASSERT_EQ(reference.find("error"), std::string::npos) << reference;
    KSubsetAccess complete = *S().CompleteSet();
    const auto profileText = [this](const session::CurveItem& c) {
        std::ostringstream os;
        if (script::KObject* r = c.GetProgram().GetResultValue(); r && r->type) r->Print(os);
        std::string text = os.str();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    };

    // In Main View: a column profile of the data-matrix window (the map's genes run down it).
    std::size_t steps = S().UndoStack().size();
    ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCellToMainView));
    testing_support::WaitForCalculations(*frame_);
    session::Updateable* matrix = complete.FindAnalysisView(session::kMainViewKind, true);
    ASSERT_NE(matrix, nullptr) << "the data-matrix window opened";
    const session::CurveList& columns = complete.GetCurves(false);
    ASSERT_EQ(columns.Size(), 1u);
    EXPECT_EQ(profileText(columns.Items().front()), reference);
    EXPECT_EQ(S().UndoStack().size(), steps + 1);

    // In Plot View: a plot window of the subset with the same profile.
    frame_->MdiClient()->setActiveSubWindow(frame_->MdiClient()->subWindowList().front());
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        if (frame::SomInSubWindow(w) == som) frame_->MdiClient()->setActiveSubWindow(w);
    ASSERT_EQ(ActiveSom(), som);
    steps = S().UndoStack().size();
    ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCellToPlotView));
    testing_support::WaitForCalculations(*frame_);
    bool plotted = false;
    for (session::Updateable* view : complete.GetViews())
        if (auto* plot = dynamic_cast<views::PlotFrame*>(view); plot && plot->Profiles().Size() == 1)
            plotted = profileText(plot->Profiles().Items().front()) == reference;
    EXPECT_TRUE(plotted) << "a plot window shows the reference vector";
    EXPECT_EQ(S().UndoStack().size(), steps + 1);

    // To Stored Profiles: the store dialog, then the pool of the arrays' profiles holds it.
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        if (frame::SomInSubWindow(w) == som) frame_->MdiClient()->setActiveSubWindow(w);
    {
        testing_support::ProfileDialogAnswers dialogs({"CellReference"});
        ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCellToStore));
        EXPECT_EQ(dialogs.Seen(), 1);
    }
    ASSERT_NE(S().FindVariable("CellReference"), nullptr);
    ASSERT_EQ(S().NamedCurves(false).Size(), 1u);
    EXPECT_EQ(profileText(S().NamedCurves(false).Items().front()), reference);

    // Cell to Statistics Report: the members against the genes' groups, in the report window.
    Command("GroupAdd(\"rising\", SetQuery(1, 4, 7, 10, 13, 16, 19, 22, 25, 28))");
    std::string report, title;
    {
        OnNextModal shown([&](QWidget* w) {
            title = w->windowTitle().toStdString();
            if (auto* text = w->findChild<QTextEdit*>()) report = text->toPlainText().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
        });
        ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCellToReport));
        EXPECT_TRUE(shown.Seen());
    }
    EXPECT_EQ(title, "Statistics Information");
    EXPECT_NE(report.find("Selected number of items: " + std::to_string(members.size())), std::string::npos)
        << report;
    EXPECT_NE(report.find("rising"), std::string::npos) << report;

    // Plot Averaged Selection: the mean of the selected genes becomes the window's profile.
    frame_->RunCommand(SOMFrame::kCellToSelection);
    ASSERT_TRUE(frame_->RunCommand(SOMFrame::kAveragedSelection));
    testing_support::WaitForCalculations(*frame_);
    ASSERT_NE(som->WindowProfile(), nullptr);
    EXPECT_TRUE(som->ShowsProfile());
    std::string indices;
    for (std::uint32_t e : members)
        indices += ", " + std::to_string(e + 1);
    EXPECT_EQ(profileText(*som->WindowProfile()), Evaluate("AverageRow(expr" + indices + ")"));

    // Copy Image to Clipboard: the map at the size the resolution dialog was given.
    QApplication::clipboard()->clear();
    {
        OnNextModal size([](QWidget* w) {
            FindControl<QLineEdit>(w, 1061)->setText("320");
            FindControl<QLineEdit>(w, 1062)->setText("240");
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(SOMFrame::kCopyImage));
        EXPECT_TRUE(size.Seen());
    }
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(copied->data("image/png"), "PNG"));
    EXPECT_EQ(picture.size(), QSize(320, 240));
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 10u) << "the cells are drawn";
}

// The three drawings of a cell, on screen and on paper: the values of its members, the pie of its groups
// with the selected share, the bands of its members' courses; an empty cell draws nothing but the values'
// lines.
TEST_F(SomCommandsTest, TheCellDrawingsShowTheMembersTheirGroupsAndTheirBands) {
    // The values were written behind the session's back: the pairing's range is counted again.
    const auto& complete = *static_cast<KSubsetAccess*>(S().FindVariable("Complete set")->Value());
    auto* pairing =
        dynamic_cast<session::SubsetLayer*>(complete.GetSubset().FindPairing(S().FindVariable("expr")));
    ASSERT_NE(pairing, nullptr);
    testing_support::RecountHistogram(*pairing);
    SOMFrame* som = TrainFromDialog("10", "5");
    ASSERT_NE(som, nullptr);
    const SelfOrgMap& map = *som->Result();
    int fx = -1, fy = -1, ex = -1, ey = -1;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 5; ++y) {
            if (!som->CellEntries(x, y).empty() && fx < 0) fx = x, fy = y;
            if (som->CellEntries(x, y).empty() && ex < 0) ex = x, ey = y;
        }
    ASSERT_GE(fx, 0);
    // The fullest cell, whose members spread into bands.
    int bx = fx, by = fy;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 5; ++y)
            if (som->CellEntries(x, y).size() > som->CellEntries(bx, by).size()) bx = x, by = y;
    ASSERT_GE(som->CellEntries(bx, by).size(), 2u);
    const som_drawing::CellRect cell{10, 10, 110, 110};
    const auto draw = [&](int mode, int x, int y, bool screen, const session::Groups* groups = nullptr) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (mode == 0) som_drawing::DrawValues(painter, *som, map, nullptr, x, y, cell, screen);
        if (mode == 1) som_drawing::DrawPieChart(painter, map, groups, nullptr, x, y, cell, screen);
        if (mode == 2) som_drawing::DrawCurves(painter, map, nullptr, x, y, cell, screen);
        return image;
    };
    const auto count = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    const auto untouched = [&](const QImage& image) {
        return count(image, qRgb(255, 255, 255)) == 120 * 120;
    };

    // Pie, no groups: the grey disc alone, in the middle.
    const QImage pie = draw(1, fx, fy, true);
    EXPECT_EQ(pie.pixel(60, 60) & 0xFFFFFF, qRgb(70, 70, 70) & 0xFFFFFF);
    EXPECT_TRUE(untouched(draw(1, ex, ey, true))) << "an empty cell has no pie";
    // With the rising genes as a group, the share of the cell's members in it takes the group's colour;
    // its selected members an arc in the selection's blue.
    Command("GroupAdd(\"rising\", SetQuery(1, 4, 7, 10, 13, 16, 19, 22, 25, 28))");
    som->RecountGroups();
    const session::Groups* groups = som->CurrentGroups();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->order.size(), 1u);
    const QRgb rising = ColorRef::FromValue(groups->order[0]->colour).Value();
    const QRgb risingRgb = qRgb(rising & 0xFF, (rising >> 8) & 0xFF, (rising >> 16) & 0xFF);
    int risingCell = -1;
    for (int x = 0; x < 10 && risingCell < 0; ++x)
        for (int y = 0; y < 5 && risingCell < 0; ++y) {
            const std::vector<std::uint32_t> in = som->CellEntries(x, y);
            if (!in.empty() && std::all_of(in.begin(), in.end(), [](std::uint32_t e) { return e % 3 == 0; }))
                risingCell = x * 5 + y;
        }
    ASSERT_GE(risingCell, 0) << "the rising genes share a cell";
    const int rx = risingCell / 5, ry = risingCell % 5;
    EXPECT_GT(count(draw(1, rx, ry, true, groups), risingRgb), 50);
    EXPECT_EQ(count(draw(1, fx == rx && fy == ry ? ex : rx, fx == rx && fy == ry ? ey : ry, true, nullptr),
                    risingRgb),
              0);
    frame::ToggleEntries(*frame_, true, som->CellEntries(rx, ry));
    som->RecountSelection();
    EXPECT_GT(count(draw(1, rx, ry, true, groups), qRgb(92, 92, 255)), 10) << "the selected share";

    // Values: a heat map of the members, in the palette's colours of their values.
    const QImage values = draw(0, bx, by, true);
    std::set<QRgb> seen;
    for (int y = 10; y < 110; y += 2)
        for (int x = 10; x < 110; x += 2)
            seen.insert(values.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(seen.size(), 3u) << "the members' values in several colours";
    EXPECT_TRUE(untouched(draw(2, ex, ey, true))) << "an empty cell has no bands";

    // On a map of two cells the families mix, and the members' courses spread into bands.
    som = TrainFromDialog("2", "1");
    ASSERT_NE(som, nullptr);
    const SelfOrgMap& wide = *som->Result();
    bx = som->CellEntries(0, 0).size() >= som->CellEntries(1, 0).size() ? 0 : 1;
    by = 0;
    const auto drawBands = [&](bool screen) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        som_drawing::DrawCurves(painter, wide, nullptr, bx, by, cell, screen);
        return image;
    };
    // Profile: the header strip, the bands dark blue on screen and light on paper.
    const QImage screen = drawBands(true), paper = drawBands(false);
    EXPECT_EQ(screen.pixel(12, 11) & 0xFFFFFF, qRgb(70, 70, 70) & 0xFFFFFF);
    const auto bands = [&](const QImage& image, bool dark) {
        int n = 0;
        for (int level = 0; level < 3; ++level)
            n += count(image,
                       dark ? qRgb(0, 0, 100 + 100 * level / 3) : qRgb(210, 210, 220 - 100 * level / 3));
        return n;
    };
    EXPECT_GT(bands(screen, true), 0);
    EXPECT_EQ(bands(screen, false), 0);
    EXPECT_GT(bands(paper, false), 0);
    EXPECT_EQ(bands(paper, true), 0);
}

// A new training runs on the worker while the window paints: until it is complete the window shows the
// old map, whole.
TEST_F(SomCommandsTest, WhileAMapIsRetrainedTheWindowPaintsTheOldMapWhole) {
    SOMFrame* som = TrainFromDialog("10", "5");
    ASSERT_NE(som, nullptr);
    SOMView& view = som->View();
    const QImage before = view.grab().toImage();
    SelfOrgMap& map = *som->Result();
    testing_support::HeldCalculation held("% completed");
    map.SetDimensions(2, 1);
    std::thread worker([&] { map.Calculate(ProgressLink(&held)); });
    held.WaitUntilHeld();
    std::size_t members = 0;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 5; ++y) members += som->CellEntries(x, y).size();
    const std::uint32_t X = map.XDim, Y = map.YDim;
    const QImage during = view.grab().toImage();
    held.Release();
    worker.join();
    EXPECT_EQ(members, 30u);
    EXPECT_EQ(X, 10u);
    EXPECT_EQ(Y, 5u);
    EXPECT_TRUE(during == before);
    EXPECT_EQ(map.XDim, 2u);
    EXPECT_EQ(map.YDim, 1u);
}

// A map trained anew is in place before its window hears of it: the window's next paint is laid out for
// the new map, as the notice would lay it out.
TEST_F(SomCommandsTest, AMapInPlaceBeforeTheNoticeIsPaintedAtItsOwnSize) {
    SOMFrame* som = TrainFromDialog("10", "5");
    ASSERT_NE(som, nullptr);
    SOMView& view = som->View();
    const QImage before = view.grab().toImage();
    ASSERT_EQ(Evaluate("CalculateSOM('Complete set', expr, 2, 1)"), "0");
    const QImage after = view.grab().toImage();
    EXPECT_EQ(view.VisibleX(), 2);
    EXPECT_EQ(view.VisibleY(), 1);
    EXPECT_FALSE(after == before);
    som->Refresh();
    EXPECT_TRUE(view.grab().toImage() == after);
}

} // namespace som_commands_test
