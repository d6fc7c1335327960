// The settings tree: showing, applying and dropping pages, its sizes and caption, the close question,
// the calculation, file and similarity pages, and the colour-range dialog.
#include "dialogs/settings_tree_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "dialogs/matrix_settings_dlg.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/session.h"

using session::KLayerAccess;
using session::MatrixRepr;
using session::Session;

using platform::qt::FindControl;
using testing_support::ScopedBoxAnswers;

namespace {
class SettingsTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.GetTableInfo(true)->SetEntryWord("Gene");
        session.GetTableInfo(false)->SetEntryWord("Array");
    }
    void Open(SettingsTreeDlg& d) {
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    }
    void Click(SettingsTreeDlg& d, int node) { d.Tree()->setCurrentItem(d.NodeItem(node)); }
    Session session;
    MatrixRepr graph;
};
} // namespace

// Opened on no topic, the dialog shows the page of the first topic that has one beside the tree, with room
// for its controls and those of every other page; another topic's page takes its place and a heading hides
// it, and the dialog keeps its size throughout.
TEST_F(SettingsTreeTest, OpensOnTheFirstPageWithRoomForEveryPageAndKeepsItsSize) {
    SettingsTreeDlg d(session, graph);
    Open(d);
    // The nodes in order, the axis words of the session under "Popup".
    QStringList texts;
    for (QTreeWidgetItemIterator it(d.Tree()); *it; ++it)
        texts << (*it)->text(0);
    EXPECT_EQ(texts, QStringList({"Popup", "Gene", "Array", "Expression Value", "Calculation", "Save/Load",
                                  "View", "Expression values", "Similarity matrix"}));
    // Without the popups' pages, the first page is that of "Calculation".
    ASSERT_NE(d.CurrentPage(), nullptr);
    EXPECT_TRUE(d.CurrentPage()->isVisible());
    EXPECT_EQ(d.Tree()->currentItem(), d.NodeItem(4));
    EXPECT_TRUE(d.NodeItem(4)->isSelected());
    EXPECT_EQ(d.windowTitle(), "Calculation settings");
    EXPECT_GE(d.CurrentPage()->x(), d.BaseSize().width());
    EXPECT_TRUE(d.rect().contains(d.CurrentPage()->geometry()));
    EXPECT_GE(d.CurrentPage()->width(), d.CurrentPage()->minimumSizeHint().width());
    EXPECT_GE(d.CurrentPage()->height(), d.CurrentPage()->minimumSizeHint().height());
    const QSize opened = d.size();
    EXPECT_GT(opened.width(), d.BaseSize().width());
    for (const int node : {8, 7, 6, 5, 0, 4}) {
        SCOPED_TRACE(node);
        Click(d, node);
        EXPECT_EQ(d.size(), opened);
        if (SettingsDialog* page = d.CurrentPage()) {
            EXPECT_TRUE(d.rect().contains(page->geometry()));
            EXPECT_GE(page->width(), page->minimumSizeHint().width());
            EXPECT_GE(page->height(), page->minimumSizeHint().height());
        }
    }
    // A heading hides the page; the caption stays.
    Click(d, 6);
    EXPECT_EQ(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.windowTitle(), "Calculation settings");
}

TEST_F(SettingsTreeTest, LeavingAPageAppliesIt) {
    session.SetSaveMode(2);
    SettingsTreeDlg d(session, graph);
    Open(d);
    Click(d, 5);
    FindControl<QRadioButton>(d.CurrentPage(), 1035)->click();
    EXPECT_EQ(session.GetSaveMode(), 2);
    Click(d, 4);
    EXPECT_EQ(session.GetSaveMode(), 0);
    // The calculation page: the limit and the threshold.
    FindControl<QCheckBox>(d.CurrentPage(), 1074)->setChecked(true);
    FindControl<QSpinBox>(d.CurrentPage(), 1007)->setValue(42);
    QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(session.GetResultsModeSetting(), 1);
    EXPECT_EQ(session.TimeThreshold(), 42);
}

TEST_F(SettingsTreeTest, ClosingOnAPageAsksWhetherToSave) {
    for (const int answer : {int(message_box::IdNo), int(message_box::IdYes)}) {
        SCOPED_TRACE(answer);
        graph.minimalSimilarity = 0.25f;
        ScopedBoxAnswers boxes({answer});
        SettingsTreeDlg d(session, graph);
        Open(d);
        Click(d, 8);
        auto* value = FindControl<QDoubleSpinBox>(d.CurrentPage(), 1007);
        ASSERT_NE(value, nullptr);
        EXPECT_DOUBLE_EQ(value->value(), 25.0);
        value->setValue(40.0);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Do you want to save the settings?");
        EXPECT_FLOAT_EQ(graph.minimalSimilarity, answer == message_box::IdYes ? 0.40f : 0.25f);
    }
    {
        // The page the dialog opened on, only looked at, has nothing to save: closing asks nothing; with
        // no page shown neither.
        for (const bool heading : {false, true}) {
            SCOPED_TRACE(heading ? "a heading chosen" : "as opened");
            ScopedBoxAnswers boxes;
            SettingsTreeDlg d(session, graph);
            Open(d);
            if (heading) Click(d, 6);
            QTest::keyClick(&d, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(boxes.Count(), 0u);
        }
    }
    // Typed into, the page it opened on is asked about like any other.
    session.SetTimeThreshold(10);
    ScopedBoxAnswers boxes({int(message_box::IdNo)});
    SettingsTreeDlg d(session, graph);
    Open(d);
    auto* threshold = FindControl<QSpinBox>(d.CurrentPage(), 1007);
    ASSERT_NE(threshold, nullptr);
    threshold->setFocus();
    QTest::keyClick(threshold, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(threshold, "99");
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(session.TimeThreshold(), 10);
}

// A page shows its settings within its own ranges and roundings; visited and left without a change it
// leaves them as they were.
TEST_F(SettingsTreeTest, APageOnlyLookedAtLeavesItsSettingsAsTheyWere) {
    // The calculator's mode in the initialisation phase is not the results mode the page writes.
    session.SetResultsModeSetting(1);
    ASSERT_NE(session.GetRecalcMode(), 1);
    graph.minimalSimilarity = 0.123456f;
    SettingsTreeDlg d(session, graph);
    Open(d);
    for (const int node : {5, 8, 4})
        Click(d, node);
    QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(session.GetResultsModeSetting(), 1);
    EXPECT_EQ(session.GetSaveMode(), 2);
    EXPECT_EQ(graph.minimalSimilarity, 0.123456f);
}

TEST_F(SettingsTreeTest, TheMinimumSimilarityStaysBelowOneHundred) {
    graph.minimalSimilarity = 0.25f;
    SettingsTreeDlg d(session, graph);
    Open(d);
    Click(d, 8);
    auto* value = FindControl<QDoubleSpinBox>(d.CurrentPage(), 1007);
    value->clear();
    QTest::keyClicks(value, "100");
    QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
    EXPECT_LT(graph.minimalSimilarity, 1.0f);
    EXPECT_GE(graph.minimalSimilarity, 0.0f);
}

TEST_F(SettingsTreeTest, TheKeyboardWalksTheTreeAndEnterExits) {
    session.SetSaveMode(2);
    SettingsTreeDlg d(session, graph);
    Open(d);
    d.Tree()->setFocus();
    d.Tree()->setCurrentItem(d.NodeItem(4));
    QTest::keyClick(d.Tree(), Qt::Key_Down);
    ASSERT_NE(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.windowTitle(), "File Settings");
    FindControl<QRadioButton>(d.CurrentPage(), 1036)->setChecked(true);
    QTest::keyClick(d.Tree(), Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(session.GetSaveMode(), 1);
}

TEST_F(SettingsTreeTest, OpenedOnAPageTheFirstHeadingKeepsIt) {
    SettingsTreeDlg d(session, graph);
    d.initialNode = 7;
    Open(d);
    ASSERT_NE(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.windowTitle(), "Matrix view");
    EXPECT_EQ(d.Tree()->currentItem(), d.NodeItem(7));
    Click(d, 6);
    EXPECT_NE(d.CurrentPage(), nullptr);
    Click(d, 0);
    EXPECT_EQ(d.CurrentPage(), nullptr);
}

TEST(ColorTable, RefusesAnEmptyRangeAndSetsTheFixedRange) {
    KLayerAccess layer;
    layer.SetFixedRange(true, 5.0f, 5.0f);
    ScopedBoxAnswers boxes;
    ColorTable d(layer);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_FALSE(FindControl<QCheckBox>(&d, ColorTable::kAutoId)->isChecked());
    EXPECT_TRUE(FindControl<QLineEdit>(&d, ColorTable::kMinId)->isEnabled());
    QTest::mouseClick(FindControl<QPushButton>(&d, ColorTable::kOtherId), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Not a valid range.");
    FindControl<QLineEdit>(&d, ColorTable::kMaxId)->setText("7.5");
    QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.otherSettingsRequested);
    EXPECT_TRUE(layer.HasFixedRange());
    EXPECT_FLOAT_EQ(layer.GetRangeMin(), 5.0f);
    EXPECT_FLOAT_EQ(layer.GetRangeMax(), 7.5f);
    // Ticking the automatic range disables the edits and clears the fixed range on OK.
    ColorTable again(layer);
    again.show();
    FindControl<QCheckBox>(&again, ColorTable::kAutoId)->click();
    EXPECT_FALSE(FindControl<QLineEdit>(&again, ColorTable::kMinId)->isEnabled());
    QTest::mouseClick(FindControl<QPushButton>(&again, 1), Qt::LeftButton);
    EXPECT_FALSE(layer.HasFixedRange());
    EXPECT_FALSE(again.otherSettingsRequested);
}
