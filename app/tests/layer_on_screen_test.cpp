// The layer on screen through a person's road on the clustered demo: a composed layer is what the window,
// the Layer Window and the commands take as current; deleting the layer on screen leaves a layer of the
// session on screen, nothing gone is named, and the next command that tells the windows runs.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/tests/first_use_test_support.h"
#include "app/tests/person_road.h"
#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/session_bars.h"
#include "dialogs/layer/session_object_dlgs.h"
#include "script/ide/var_list_dialogs.h"
#include "platform/qt/control_id.h"
#include "session/matrix_repr.h"
#include "session/selection.h"

namespace {

using first_use_support::FirstUseTest;
using platform::qt::FindControl;
using person_road::ChooseMenu;

class LayerOnScreenTest : public FirstUseTest {
protected:
    frame::LayerBar& Layers() {
        frame::LayerBar* bar = frame::FindLayerBar(*frame_);
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    std::string MarkedInLayerWindow() {
        QTreeWidgetItem* item = Layers().Tree()->currentItem();
        return item ? item->text(0).toStdString() : std::string();
    }
    std::vector<std::string> ListedInLayerWindow() {
        std::vector<std::string> names;
        QTreeWidget* tree = Layers().Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) names.push_back(tree->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    // The window, the Layer Window, the frame's and the session's current layer, and the information bar.
    void ExpectEverywhere(views::KDendrFrame& window, const std::string& layer) {
        ASSERT_NE(window.LayerVariable(), nullptr);
        EXPECT_EQ(window.LayerVariable()->name, layer);
        EXPECT_EQ(window.windowTitle().toStdString(), "Complete set: " + layer);
        EXPECT_EQ(MarkedInLayerWindow(), layer);
        ASSERT_NE(frame_->Graphics().LayerRecord(), nullptr);
        EXPECT_EQ(frame_->Graphics().LayerRecord()->name, layer);
        ASSERT_NE(S().CurrentLayerVariable(), nullptr);
        EXPECT_EQ(S().CurrentLayerVariable()->name, layer);
        EXPECT_EQ(frame::DataMatrixInfoBar()->windowTitle().toStdString(), "Information: " + layer);
    }
    // Layer > Compose New Layer..., the expression typed, OK.
    void Compose(const char* expression) {
        testing_support::Walk walk;
        walk.On("273", [expression](QWidget* dialog) {
            auto* edit = FindControl<QLineEdit>(dialog, KNewLayerDlg::kIdExpression);
            ASSERT_NE(edit, nullptr);
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, expression);
            QTest::mouseClick(FindControl<QPushButton>(dialog, 1), Qt::LeftButton);
        });
        walk.Start();
        ASSERT_TRUE(ChooseMenu(*frame_, {"&Layer", "&Compose New Layer..."}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return walk.Done(); }, 20000)) << walk.Waiting();
        Idle();
    }
};

TEST_F(LayerOnScreenTest, DeletingTheComposedLayerOnScreenLeavesALayerOnScreenAndTheNextCommandRuns) {
    Load(Demo("leukemia_clustered"));
    views::KDendrFrame* window = MainView();
    ASSERT_NE(window, nullptr);
    ExpectEverywhere(*window, "standardised");

    // The new layer is current everywhere at once: what the window shows is what the commands take.
    Compose("standardised * 4");
    ASSERT_NE(S().FindVariable("Layer_1"), nullptr);
    ExpectEverywhere(*window, "Layer_1");

    // The person picks Layer_1 in the Layer Window, then Layer > Delete Layer.
    QTreeWidget* tree = Layers().Tree();
    QTreeWidgetItem* item = Layers().ItemOf(S().FindVariable("Layer_1"));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    ExpectEverywhere(*window, "Layer_1");
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(ChooseMenu(*frame_, {"&Layer", "&Delete Layer"}));
        Idle();
        EXPECT_EQ(boxes.Count(), 0u) << "nothing depends on the composed layer";
    }
    EXPECT_EQ(S().FindVariable("Layer_1"), nullptr);
    EXPECT_EQ(ListedInLayerWindow(), (std::vector<std::string>{"expressMatrix", "standardised"}));
    ASSERT_EQ(frame::ActiveMatrixWindow(*frame_), window);
    ExpectEverywhere(*window, "standardised");
    EXPECT_NE(window->Source().pairs, nullptr) << "the window shows the layer's values";

    // A command that tells every window runs, and the layer stays on screen.
    ASSERT_TRUE(ChooseMenu(*frame_, {"&Edit", "Invert Gene Selection"}));
    Idle();
    EXPECT_EQ(S().GetSelectionConst(true)->CountSelected(), 100u);
    ExpectEverywhere(*window, "standardised");
    EXPECT_NE(window->Source().pairs, nullptr);
    EXPECT_GT(first_use_support::CellColours(*window->MatrixPane(), 4, 4).size(), 10u);
}

// After a composed layer, the person picks the layer the window showed before: Delete Layer asks about that
// layer (the composed one depends on it) and, answered with No, leaves everything as it was.
TEST_F(LayerOnScreenTest, DeleteLayerAsksAboutTheLayerPickedInTheLayerWindow) {
    Load(Demo("leukemia_clustered"));
    views::KDendrFrame* window = MainView();
    ASSERT_NE(window, nullptr);
    Compose("standardised * 4");
    ExpectEverywhere(*window, "Layer_1");
    QTreeWidget* tree = Layers().Tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(Layers().ItemOf(S().FindVariable("standardised"))).center());
    ExpectEverywhere(*window, "standardised");

    std::string asked;
    testing_support::Walk walk;
    walk.On("328", [&asked](QWidget* dialog) {
        asked = static_cast<DeleteVariables*>(dialog)->Text().toStdString();
        QTest::mouseClick(FindControl<QPushButton>(dialog, DeleteVariables::kNoId), Qt::LeftButton);
    });
    walk.Start();
    ASSERT_TRUE(ChooseMenu(*frame_, {"&Layer", "&Delete Layer"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return walk.Done(); }, 20000)) << walk.Waiting();
    EXPECT_NE(asked.find("standardised"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("Layer_1"), std::string::npos) << asked;
    EXPECT_EQ(ListedInLayerWindow(), (std::vector<std::string>{"expressMatrix", "standardised", "Layer_1"}));
    ExpectEverywhere(*window, "standardised");
}

} // namespace
