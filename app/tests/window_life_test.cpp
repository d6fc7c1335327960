// Every kind of window through its one life: opened through the menus, brought to the front in Tabbed
// View and in MDI View showing its own kind's bars and nothing of another kind's, closed in orders that
// put every kind at every place once, and the program left.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/tests/window_kinds_fixture.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/scripting/script_editor.h"

namespace window_life_test {

using namespace window_kinds;

struct Window {
    const char* title; // the beginning of its title
    int kind;          // its toolbar kind
};

// One window of each kind, the data-matrix kind twice (two subsets) and the plot kind in 2-D and 3-D.
const std::vector<Window>& Windows() {
    static const std::vector<Window> windows{
        {"Complete set", 0},
        {"Half", 0},
        {"Plot Window - Complete set", frame::kPlotToolBarKind},
        {"Plot Window - Half", frame::kPlotToolBarKind},
        {"PCA", frame::kPcaToolBarKind},
        {"SOM", 2},
        {"Part", 3},
        {"Time Analysis", frame::kPlotToolBarKind},
        {"Script Editor", frame::kScriptEditorToolBarKind},
    };
    return windows;
}

class WindowLifeTest : public WindowKindsTest, public ::testing::WithParamInterface<int> {
protected:
    void OpenEveryKind() {
        OpenMatrix();
        Open3DPlot();
        ASSERT_TRUE(person_road::ClickTab(Tabs(), "Half"));
        OpenPlot();
        ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
        OpenPca();
        OpenSom();
        OpenPartition();
        OpenTimeAnalysis();
        OpenEditor();
        ASSERT_EQ(Children(), static_cast<int>(Windows().size()));
    }
    QMdiSubWindow* Sub(const Window& w) const {
        for (QMdiSubWindow* sub : frame_->MdiClient()->subWindowList())
            if (sub->windowTitle().startsWith(w.title)) return sub;
        return nullptr;
    }
    // The window comes to the front as a person brings it there: its tab in Tabbed View, its title bar
    // in MDI View.
    void BringToFront(const Window& w) {
        if (frame_->IsTabbedMode()) {
            ASSERT_TRUE(person_road::ClickTab(Tabs(), w.title));
            return;
        }
        QMdiSubWindow* sub = Sub(w);
        ASSERT_NE(sub, nullptr) << w.title;
        QTest::mouseClick(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 6));
        QApplication::processEvents();
    }
    // The window in front shows its kind's bars, the kind's set is the one the frame shows, and no bar of
    // another kind is on the screen.
    void ExpectOwnBars(const Window& w) {
        SCOPED_TRACE(w.title);
        ExpectInFront(w.title);
        const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(w.kind);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(frame::KToolBarSet::ShownSet(frame_), kind->set);
        EXPECT_FALSE(ShownBarsOfKind(w.kind).isEmpty());
        EXPECT_EQ(Text(ShownBarsOfOtherKinds(w.kind)), "");
        if (frame_->IsTabbedMode()) {
            EXPECT_TRUE(Active()->isMaximized());
        }
    }
    void VisitEvery() {
        for (const Window& w : Windows()) {
            BringToFront(w);
            ExpectOwnBars(w);
        }
    }
};

TEST_F(WindowLifeTest, EveryKindShowsItsOwnBarsInTabbedAndInMdiView) {
    OpenEveryKind();
    ASSERT_TRUE(frame_->IsTabbedMode());
    VisitEvery();
    // The print preview of a data-matrix window shows its preview bars, and leaves when another comes.
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    OpenPreview();
    EXPECT_TRUE(ShownBarsOfKind(0).contains("Page Bar"));
    EXPECT_FALSE(ShownBarsOfKind(0).contains("File Bar"));
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(0)), "");
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "PCA"));
    ExpectOwnBars(Windows()[4]);
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    ASSERT_NE(frame::ActiveMatrixWindow(*frame_), nullptr);
    EXPECT_FALSE(frame::ActiveMatrixWindow(*frame_)->InPrintPreview());
    ExpectOwnBars(Windows()[0]);

    ASSERT_TRUE(Choose({"Window", "MDI View"}));
    ASSERT_TRUE(Choose({"Window", "Cascade"}));
    EXPECT_FALSE(Tabs().isVisible());
    VisitEvery();
    ASSERT_TRUE(Choose({"Window", "Tabbed View"}));
    VisitEvery();
    // The editor's File > Exit closes only the editor: the program is left from a data-matrix window.
    BringToFront(Windows()[0]);
    Exit();
}

// Rotation r closes the windows from the r-th on, so that across the rotations every kind is closed at
// every place; the even ones close through the strip's close box in Tabbed View, the odd ones through
// Window > Close View in MDI View. After each close the window in front shows its own bars.
TEST_P(WindowLifeTest, ClosingTheWindowsInTurnLeavesTheOnesInFrontWithTheirOwnBars) {
    const int rotation = GetParam();
    OpenEveryKind();
    const bool tabbed = rotation % 2 == 0;
    if (!tabbed) {
        ASSERT_TRUE(Choose({"Window", "MDI View"}));
        ASSERT_TRUE(Choose({"Window", "Cascade"}));
    }
    const std::vector<Window>& windows = Windows();
    const std::size_t n = windows.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Window& w = windows[(static_cast<std::size_t>(rotation) + i) % n];
        SCOPED_TRACE(w.title);
        BringToFront(w);
        ExpectInFront(w.title);
        if (tabbed) person_road::ClickCloseBox(Tabs());
        else ASSERT_TRUE(Choose({"Window", "Close View"}));
        QTest::qWait(10);
        ASSERT_EQ(Children(), static_cast<int>(n - i - 1));
        if (QMdiSubWindow* front = Active())
            for (const Window& other : windows)
                if (front->windowTitle().startsWith(other.title)) {
                    ExpectOwnBars(other);
                    break;
                }
    }
    // With every window gone the frame shows the data-matrix bars again.
    const frame::ToolBarKind* main = frame::ToolBarKindRegistry::Instance().Find(0);
    EXPECT_EQ(frame::KToolBarSet::ShownSet(frame_), main->set);
    EXPECT_EQ(Text(ShownBarsOfOtherKinds(0)), "");
    Exit();
}

INSTANTIATE_TEST_SUITE_P(Rotations, WindowLifeTest, ::testing::Range(0, 9));

} // namespace window_life_test
