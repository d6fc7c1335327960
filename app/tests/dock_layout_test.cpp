// The docking windows along the left edge as a person leaves them: the plot's and the data-matrix window's
// docks keep their captions, their order and the heights dragged, after a restart of the program with the
// saved session; the Subsets dock shows all of its buttons.
#include <QDockWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/tests/first_use_test_support.h"
#include "app/tests/person_road.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "platform/qt/testing/gui_testing.h"

namespace {

using first_use_support::FirstUseTest;

// One dock as a layout comparison sees it. Position is not stored: the docks' order in the vector
// carries it, so comparing two vectors checks captions, order and heights at once.
struct Dock {
    std::string caption;
    int height;
    bool operator==(const Dock&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Dock's namespace;
// failed comparisons then print caption and height instead of raw bytes.
void PrintTo(const Dock& d, std::ostream* os) {
    *os << d.caption << " (" << d.height << ")";
}

class DockLayoutTest : public FirstUseTest {
protected:
    // Collects the docks that are visible, docked and on the left, from top to bottom. The short
    // wait runs the event loop first, so that pending layout changes are applied before geometry
    // is read.
    std::vector<QDockWidget*> LeftDocks() {
        QTest::qWait(30);
        std::vector<QDockWidget*> docks;
        for (QDockWidget* d : frame_->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (d->isVisible() && !d->isFloating() && frame_->dockWidgetArea(d) == Qt::LeftDockWidgetArea)
                docks.push_back(d);
        // findChildren returns the docks in child order, which says nothing about their place on
        // the screen, hence the sort by y.
        std::sort(docks.begin(), docks.end(),
                  [](const QDockWidget* a, const QDockWidget* b) { return a->y() < b->y(); });
        return docks;
    }
    std::vector<Dock> Layout() {
        std::vector<Dock> out;
        for (QDockWidget* d : LeftDocks()) out.push_back({d->windowTitle().toStdString(), d->height()});
        return out;
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (const Dock& d : Layout()) out.push_back(d.caption);
        return out;
    }
    // The person drags the edge below the dock `caption` by `dy` pixels.
    void DragEdgeBelow(const std::string& caption, int dy) {
        const std::vector<QDockWidget*> docks = LeftDocks();
        // Stops before the last dock, which has no neighbour below and so no edge to drag; naming
        // that one ends in the failure after the loop, like an unknown caption.
        for (std::size_t i = 0; i + 1 < docks.size(); ++i) {
            if (docks[i]->windowTitle().toStdString() != caption) continue;
            const QRect above = docks[i]->geometry(), below = docks[i + 1]->geometry();
            // Aims between the two docks: with the upper one ending at 199 and the lower one
            // starting at 204, y is 403 / 2 + 1 = 202. Dock geometry is relative to the frame,
            // which also receives the mouse events, so no mapping is needed.
            const QPoint at(above.center().x(), (above.bottom() + below.top()) / 2 + 1);
            QTest::mouseMove(frame_, at);
            QTest::mousePress(frame_, Qt::LeftButton, {}, at);
            for (int step = 1; step <= 4; ++step) {
                // Multiplying before dividing makes the last step land exactly on dy: 30 gives 7,
                // 15, 22, 30 and -40 gives -10, -20, -30, -40.
                QTest::mouseMove(frame_, at + QPoint(0, dy * step / 4));
                QTest::qWait(10);
            }
            QTest::mouseRelease(frame_, Qt::LeftButton, {}, at + QPoint(0, dy));
            QTest::qWait(30);
            return;
        }
        ADD_FAILURE() << "no dock " << caption << " above another";
    }
    void Front(const QString& tab) {
        ASSERT_NE(frame_->Tabs(), nullptr);
        ASSERT_TRUE(person_road::ClickTab(*frame_->Tabs(), tab));
        // Lets the frame exchange the docks of the two windows before the caller reads them.
        QTest::qWait(30);
    }
    // Every button of the Subsets dock lies whole inside the dock.
    void ExpectSubsetButtonsWhole() {
        for (QDockWidget* d : LeftDocks()) {
            if (d->windowTitle() != "Subsets") continue;
            int buttons = 0;
            for (QPushButton* b : d->widget()->findChildren<QPushButton*>()) {
                ++buttons;
                // Buttons may be nested in inner widgets, so their origin is mapped to the dock
                // before the rectangles are compared.
                const QRect r(b->mapTo(d, QPoint(0, 0)), b->size());
                EXPECT_TRUE(d->rect().contains(r)) << b->text().toStdString() << " is cut off";
            }
            // Without a minimum of five buttons, a dock in which none were found would pass the
            // check above.
            EXPECT_GT(buttons, 4);
            return;
        }
        ADD_FAILURE() << "no Subsets dock";
    }
};

TEST_F(DockLayoutTest, TheDocksAPersonLeavesComeBackAfterARestartWithTheirCaptionsPlacesAndSizes) {
    const std::filesystem::path session = folder_ / "docks.tvs";
    Load(Demo("leukemia_clustered"));
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"&Profiles", "New Genes Plot View"}));
    Idle();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Profiles", "Subsets", "Entries (x-Axis)", "Values"}));
    ExpectSubsetButtonsWhole();
    // Taken before the drag, so that the next assertion can prove the height changed; otherwise
    // the later comparisons could pass with default heights.
    const std::vector<Dock> plotAtFirst = Layout();
    DragEdgeBelow("Entries (x-Axis)", -40);
    const std::vector<Dock> plot = Layout();
    ASSERT_NE(plot, plotAtFirst) << "the drag moved the edge";

    // The set of docks follows the window in front, so the tab has to be clicked before the matrix
    // window's docks can be read or dragged.
    Front("Complete set");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Layer Window", "Subsets", "Information: standardised"}));
    ExpectSubsetButtonsWhole();
    const std::vector<Dock> matrixAtFirst = Layout();
    DragEdgeBelow("Layer Window", 30);
    const std::vector<Dock> matrix = Layout();
    ASSERT_NE(matrix, matrixAtFirst) << "the drag moved the edge";
    // Back and forth between the windows, each keeps its own layout.
    Front("Plot Window");
    EXPECT_EQ(Layout(), plot);
    Front("Complete set");
    EXPECT_EQ(Layout(), matrix);
    // Saved only after both layouts were dragged and checked, since the file has to carry both
    // through the restart.
    SaveAs(session);

    // The program ends and starts again with the session.
    {
        // The prepared box answers hold only for this block, so they cover the exit and are gone
        // before the next program starts.
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        app_->ExitInstance();
    }
    app_ = std::make_unique<frame::CTarvexOrboApp>();
    ASSERT_TRUE(app_->InitInstance("", false));
    // The old frame went with the old program object, so the pointer must be fetched again before
    // any helper uses it.
    frame_ = app_->Frame();
    frame_->show();
    Load(session);

    // The windows are visited in the opposite order from the first run, so neither layout may
    // depend on the plot having been in front first.
    Front("Complete set");
    EXPECT_EQ(Layout(), matrix);
    Front("Plot Window");
    EXPECT_EQ(Layout(), plot);
    ExpectSubsetButtonsWhole();
}

} // namespace
