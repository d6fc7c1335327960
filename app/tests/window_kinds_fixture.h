// A session with a window of every kind within reach, each opened as a person opens it: through the menus,
// with the dialogs on the way answered through their buttons.
#pragma once

#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "analysis/multivariate/ui/time_ana_calc_dlg.h"
#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/message_box.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/plots/pattern_matching_dlg.h"
#include "views/plots/plot_frame.h"

namespace window_kinds {

namespace fs = std::filesystem;
using platform::qt::FindControl;
using testing_support::OnNextModal;

// Twelve genes over eight arrays an hour apart, and the subset "Half" of the first six.
class WindowKindsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = platform::ConfigFolder() / "window kinds";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        frame_->resize(1200, 860);
        frame_->show();
        frame_->FileCommands().NewSession();
        for (const char* text : {"CreateSession(12, 8, \"Gene\", \"Array\")",
                                 "MakeCompleteSet('Complete set', 'Tarvex Session')", "CreateLayer(\"expr\")"})
            Command(text);
        session::LayerData& data =
            static_cast<session::KLayerAccess*>(S().FindVariable("expr")->Value())->GetData();
        for (std::uint32_t r = 0; r < 12; ++r)
            for (std::uint32_t c = 0; c < 8; ++c)
                data.At(r, c) = KElement(static_cast<float>(std::sin(r * 0.7 + c * 1.3) * 3 + 0.1 * c), 0.0f);
        const auto& complete = *static_cast<session::KSubsetAccess*>(S().FindVariable("Complete set")->Value());
        auto* pairing =
            dynamic_cast<session::SubsetLayer*>(complete.GetSubset().FindPairing(S().FindVariable("expr")));
        ASSERT_NE(pairing, nullptr);
        testing_support::RecountHistogram(*pairing);
        if (script::VariableRecord* half = S().CreateVariable(script::GetType<session::KSubsetAccess>(), "Half"))
            S().InstallByType(*half);
        Command("MakeSubset('Half', 'Complete set', SetQuery(1, 2, 3, 4, 5, 6), SetQuery(1, 2, 3, 4, 5, 6, 7, 8))");
        session::KTableInfo& arrays = *S().GetTableInfo(false);
        arrays.SetHasTimes(true);
        for (int c = 0; c < 8; ++c) arrays.SetTime(static_cast<std::size_t>(c), 3600 * c);
        S().SetCurrentSubset(S().FindVariable("Complete set"));
        S().SetCurrentLayer(S().FindVariable("expr"));
        frame_->RefreshSessionState();
    }
    void TearDown() override {
        frame::SessionFileCommands::SetDialogAnswer({});
        {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            WorkbenchTest::TearDown();
        }
        fs::remove_all(folder_);
    }
    session::Session& S() { return frame_->GetSession(); }
    frame::CMDITabs& Tabs() { return *frame_->Tabs(); }
    void Command(const std::string& text) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, p)) << text;
        Idle();
    }
    void Idle() { testing_support::WaitForCalculations(*frame_, 30000, 30); }

    bool Choose(const QStringList& path) { return person_road::ChooseMenu(*frame_, path); }
    // The menu item opens a dialog whose OK (id 1) is clicked; the calculation it starts runs to its end.
    void ChooseAndConfirm(const QStringList& path) {
        OnNextModal ok([](QWidget* d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); });
        ASSERT_TRUE(Choose(path));
        EXPECT_TRUE(ok.Seen()) << path.join(" > ").toStdString();
        Idle();
    }

    QMdiSubWindow* Active() const { return frame_->MdiClient()->activeSubWindow(); }
    QString ActiveTitle() const { return Active() ? Active()->windowTitle() : QString(); }
    int Children() const { return static_cast<int>(frame_->MdiClient()->subWindowList().size()); }

    // The window in front has the title, or a title that begins with it.
    void ExpectInFront(const QString& title) {
        EXPECT_TRUE(ActiveTitle().startsWith(title)) << ActiveTitle().toStdString() << " in front, not " << title.toStdString();
    }
    void OpenMatrix() {
        ASSERT_TRUE(Choose({"Window", "Views", "Main View"}));
        ExpectInFront("Complete set");
    }
    void OpenPlot() {
        ASSERT_TRUE(Choose({"Profiles", "New Genes Plot View"}));
        ExpectInFront("Plot Window");
    }
    // A plot of genes 1 to 3, then shown in 3-D.
    void Open3DPlot() {
        OpenPlot();
        for (std::uint32_t gene : {0u, 1u, 2u}) frame::ToggleEntry(*frame_, true, gene);
        ASSERT_TRUE(Choose({"Profiles", "Plot Selection"}));
        Idle();
        ASSERT_TRUE(Choose({"View", "3D Plot"}));
        Idle();
        for (std::uint32_t gene : {0u, 1u, 2u}) frame::ToggleEntry(*frame_, true, gene);
        views::PlotFrame* plot = frame::PlotInSubWindow(Active());
        ASSERT_NE(plot, nullptr);
        EXPECT_EQ(plot->Kind(), views::PlotFrame::k3D);
    }
    void OpenPca() {
        ChooseAndConfirm({"Analysis", "Principal Components Analysis..."});
        ExpectInFront("PCA");
    }
    void OpenSom() {
        ChooseAndConfirm({"Analysis", "Self-Organizing Map..."});
        ExpectInFront("SOM");
    }
    void OpenPartition() {
        ChooseAndConfirm({"Analysis", "Partitioning..."});
        ExpectInFront("Part");
    }
    // The pattern is gene 2, taken from the selection in the pattern editor.
    void OpenTimeAnalysis() {
        const std::uint32_t gene = 1;
        frame::ToggleEntry(*frame_, true, gene);
        testing_support::ScopedBoxAnswers yes({}, message_box::IdYes);
        OnNextModal answer([](QWidget* d) {
            QTest::mouseClick(FindControl<QPushButton>(d, TimeAnaCalcDlg::kEditId), Qt::LeftButton);
            auto* editor = d->findChild<views::PatternQueryEditDlg*>();
            ASSERT_NE(editor, nullptr);
            QTest::mouseClick(FindControl<QPushButton>(editor, views::PatternMatchingDlg::kSelectionId), Qt::LeftButton);
            QTest::mouseClick(FindControl<QPushButton>(editor, views::PatternMatchingDlg::kExitId), Qt::LeftButton);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(Choose({"Analysis", "Time Course Analysis..."}));
        EXPECT_TRUE(answer.Seen());
        Idle();
        frame::ToggleEntry(*frame_, true, gene);
        ExpectInFront("Time Analysis");
    }
    // The data-matrix window in front shows its print preview.
    void OpenPreview() {
        ASSERT_TRUE(Choose({"File", "Print Preview"}));
        views::KDendrFrame* matrix = frame::ActiveMatrixWindow(*frame_);
        ASSERT_NE(matrix, nullptr);
        EXPECT_TRUE(matrix->InPrintPreview());
    }
    void OpenEditor() {
        ASSERT_TRUE(Choose({"Script", "Edit Script..."}));
        ExpectInFront("Script Editor");
    }

    // File > Exit (the frame's close button while a menu without Exit shows, as the print preview's),
    // "No" to saving the session, then the program ends as its main does.
    void Exit() {
        OnNextModal no([](QWidget* box) { person_road::ClickBoxButton(box, message_box::IdNo); }, 3000);
        if (person_road::MenuOffers(*frame_, {"File", "Exit"})) ASSERT_TRUE(Choose({"File", "Exit"}));
        else frame_->close();
        EXPECT_FALSE(frame_->isVisible());
        app_->ExitInstance();
        app_.reset();
        frame_ = nullptr;
    }

    // A docking bar or toolbar of the frame by its caption or object name, shown or not.
    QWidget* Bar(const QString& name) const {
        for (QWidget* w : frame_->findChildren<QWidget*>())
            if ((qobject_cast<QDockWidget*>(w) || qobject_cast<QToolBar*>(w)) &&
                (w->objectName() == name || w->windowTitle() == name))
                return w;
        return nullptr;
    }
    bool Shown(const QString& name) const {
        QWidget* bar = Bar(name);
        return bar && bar->isVisible();
    }

    // The names of the bars of toolbar kind `kind` that are on the screen.
    static QStringList ShownBarsOfKind(int kind) {
        QStringList shown;
        const frame::ToolBarKind* k = frame::ToolBarKindRegistry::Instance().Find(kind);
        if (!k || !k->set) return shown;
        for (const frame::KToolBarSet::Entry& e : k->set->Entries())
            if (e.bar && e.bar->isVisible()) shown << QString::fromStdString(e.name);
        return shown;
    }
    // The bars on the screen that belong to another kind than `kind`, each named with its kind.
    static QStringList ShownBarsOfOtherKinds(int kind) {
        QStringList shown;
        for (int other = 0; other < frame::ToolBarKindRegistry::Instance().Count(); ++other)
            if (other != kind)
                for (const QString& name : ShownBarsOfKind(other)) shown << QString("%1:%2").arg(other).arg(name);
        return shown;
    }
    static std::string Text(const QStringList& list) { return list.join(", ").toStdString(); }

    fs::path folder_;
};

} // namespace window_kinds
