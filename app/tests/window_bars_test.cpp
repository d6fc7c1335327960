// The bars follow the window in front: each window shows its kind's toolbars and docking bars and nothing
// of another kind's, in Tabbed View every window fills the tab area, and the status bar names the subset
// of the window in front.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/tests/window_kinds_fixture.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/scripting/script_editor.h"
#include "script/ide/syntax_edit_ctrl.h"

namespace window_bars_test {

using namespace window_kinds;

class WindowBarsTest : public WindowKindsTest {};

TEST_F(WindowBarsTest, TheScriptEditorsBarsGoWithItsTab) {
    OpenMatrix();
    OpenEditor();
    EXPECT_TRUE(ShownBarsOfKind(frame::kScriptEditorToolBarKind).contains("Function Window"));
    EXPECT_TRUE(ShownBarsOfKind(frame::kScriptEditorToolBarKind).contains("Variables Window"));
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(frame::kScriptEditorToolBarKind)), "");
    // The editor's tab closed through the strip's close box: the data-matrix window in front shows its own.
    person_road::ClickCloseBox(Tabs());
    ExpectInFront("Complete set");
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(0)), "");
    EXPECT_TRUE(ShownBarsOfKind(0).contains("File Bar"));
}

namespace {
// The visible tool button of a command on the bars, or null.
QToolButton* ShownButton(const frame::CMainFrame& frame, int id) {
    for (QAction* a : frame.ActionsOf(id))
        for (QObject* o : a->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o); b && b->isVisible()) return b;
    return nullptr;
}
} // namespace

// The editor's Run offers itself on the editor's own tab in Tabbed View, whichever tab was in front
// before; its Continue waits for a debug run.
TEST_F(WindowBarsTest, TheEditorsRunButtonIsOfferedOnItsOwnTab) {
    OpenMatrix();
    OpenEditor();
    if (!frame_->IsTabbedMode()) ASSERT_TRUE(Choose({"Window", "Tabbed View"}));
    frame::SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(&editor->Editor(), "integer k = 1;");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as opened" : "back from the session's tab");
        if (round == 1) {
            ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
            QTest::qWait(600);
            EXPECT_EQ(ShownButton(*frame_, frame::SourceFrame::ID_RUN), nullptr) << "the editor's bar went";
            ASSERT_TRUE(person_road::ClickTab(Tabs(), "Script Editor"));
        }
        ExpectInFront("Script Editor");
        // The frame's idle update sets the buttons.
        QTest::qWait(600);
        QToolButton* run = ShownButton(*frame_, frame::SourceFrame::ID_RUN);
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->isEnabled());
        QToolButton* go = ShownButton(*frame_, frame::SourceFrame::ID_CONTINUE);
        ASSERT_NE(go, nullptr);
        EXPECT_FALSE(go->isEnabled());
    }
}

TEST_F(WindowBarsTest, APlotsBarsStayOffTheMatrixAndItsPrintPreview) {
    OpenMatrix();
    OpenPlot();
    const QStringList plot = ShownBarsOfKind(frame::kPlotToolBarKind);
    for (const char* bar : {"Value Window", "Entry Window", "Profile Window"}) EXPECT_TRUE(plot.contains(bar)) << bar;
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(frame::kPlotToolBarKind)), "");
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(0)), "");
    OpenPreview();
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(0)), "");
    EXPECT_TRUE(ShownBarsOfKind(0).contains("Page Bar"));
}

TEST_F(WindowBarsTest, EveryWindowShowsItsOwnBarsAndNothingOfTheOthers) {
    OpenMatrix();
    Open3DPlot();
    OpenPca();
    OpenSom();
    OpenPartition();
    OpenTimeAnalysis();
    OpenEditor();
    const struct {
        const char* tab;
        int kind;
    } tabs[] = {{"Complete set", 0}, {"Plot Window", frame::kPlotToolBarKind}, {"PCA", frame::kPcaToolBarKind},
                {"Script Editor", frame::kScriptEditorToolBarKind}, {"SOM", 2}, {"Half", 0}, {"Part", 3},
                {"Time Analysis", frame::kPlotToolBarKind}, {"PCA", frame::kPcaToolBarKind}, {"Complete set", 0}};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.tab);
        ASSERT_TRUE(person_road::ClickTab(Tabs(), tab.tab));
        ExpectInFront(tab.tab);
        EXPECT_EQ(Text(ShownBarsOfOtherKinds(tab.kind)), "");
        EXPECT_FALSE(ShownBarsOfKind(tab.kind).isEmpty());
    }
}

TEST_F(WindowBarsTest, TheStatusBarNamesTheSubsetOfTheTabInFront) {
    OpenMatrix();
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Half"));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Half: 6 x 8");
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Complete set: 12 x 8");
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Half"));
    OpenPlot();
    ExpectInFront("Plot Window - Half");
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Plot Window - Half"));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Half: 6 x 8");
}

TEST_F(WindowBarsTest, InTabbedViewEveryWindowFillsTheTabAreaAfterAPca) {
    ASSERT_TRUE(frame_->IsTabbedMode());
    OpenMatrix();
    OpenPlot();
    OpenPca();
    // As it opens, and again after every tab.
    ASSERT_NE(Active(), nullptr);
    EXPECT_TRUE(Active()->isMaximized());
    EXPECT_EQ(Active()->geometry(), frame_->MdiClient()->viewport()->rect());
    for (const char* tab : {"PCA", "Complete set", "Half", "Plot Window", "PCA"}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(person_road::ClickTab(Tabs(), tab));
        ASSERT_NE(Active(), nullptr);
        EXPECT_TRUE(Active()->isMaximized()) << ActiveTitle().toStdString();
        EXPECT_EQ(Active()->geometry(), frame_->MdiClient()->viewport()->rect());
    }
}

} // namespace window_bars_test
