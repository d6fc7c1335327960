// The check combo, the tree combo, the combo fillers over the session's variables and the two small
// dialogs.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/check_combo_box.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/tree_combo.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/type_registry.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;

using platform::qt::FindControl;
using testing_support::OnNextModal;

// Drives the combo boxes and small dialogs as a person would, with real key presses and clicks,
// and checks the text, the selection and the signals that follow. Signal spies count the
// notifications, so a test fails on one too many as well as on one missing. The filler tests put
// variables into a session and read back what the combo lists. Tests that open a list or a dialog
// show a window first or register a handler for the modal dialog to come.
TEST(CCheckComboBox, ShowsTheTickedTextsJoinedByTheListSeparator) {
    CCheckComboBox box;
    box.addItems({"A", "B", "C"});
    EXPECT_EQ(box.DisplayText(), "");
    // The separator is static and shared by all the boxes, which is why the test ends by setting
    // the comma again.
    CCheckComboBox::SetListSeparator(",");
    EXPECT_EQ(box.SetCheck(0, true), 0);
    box.SetCheck(2, true);
    EXPECT_EQ(box.DisplayText(), "A, C");
    EXPECT_TRUE(box.GetCheck(2));
    EXPECT_FALSE(box.GetCheck(1));
    CCheckComboBox::SetListSeparator("");
    box.SetCheck(1, false);
    EXPECT_EQ(box.DisplayText(), "A; C");
    CCheckComboBox::SetListSeparator(" | ");
    // Item 1 is already unticked, so only the new separator can account for the changed text. This
    // separator brings its own spaces, and none is added to them as one is after the comma.
    box.SetCheck(1, false);
    EXPECT_EQ(box.DisplayText(), "A | C");
    // An index beyond the items fails and leaves the text as it was.
    ASSERT_TRUE(box.TextValid());
    EXPECT_LT(box.SetCheck(7, true), 0);
    EXPECT_TRUE(box.TextValid());
    CCheckComboBox::SetListSeparator(",");
}

// The second box has items with the same texts and must stay unticked, which shows that ticks
// belong to one box. The count rises by one for each tick.
TEST(CCheckComboBox, SpaceAndClicksInTheOpenListTickAndNotify) {
    QWidget dialog;
    auto* box = new CCheckComboBox(&dialog);
    auto* other = new CCheckComboBox(&dialog);
    box->addItems({"Main", "Plot", "PCA"});
    other->addItems({"Main", "Plot"});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy spy(box, &CCheckComboBox::SelChange);
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(box->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(box->GetCheck(1));
    EXPECT_EQ(spy.count(), 1);
    // Ticking leaves the list open, so that several items can be ticked in one go.
    EXPECT_TRUE(view->isVisible());
    const QRect item = view->visualRect(box->model()->index(2, 0));
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport. Three
    // pixels from the left edge lies in the check area.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(item.left() + 3, item.center().y()));
    EXPECT_TRUE(box->GetCheck(2));
    EXPECT_EQ(spy.count(), 2);
    box->hidePopup();
    EXPECT_FALSE(other->GetCheck(1));
    EXPECT_FALSE(other->GetCheck(0));
    // A click in the check area of the closed box ticks the selected item without opening the list.
    box->setCurrentIndex(0);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, box->height() / 2));
    EXPECT_TRUE(box->GetCheck(0));
    EXPECT_FALSE(view->isVisible());
    // Three ticks, three signals: making item 0 current added none.
    EXPECT_EQ(spy.count(), 3);
}

// The second path shares the node A with the first, so there is one top item with two children.
// Adding a path that exists gives null and no second node.
TEST(CTreeCombo, PathsAddFindAndSelect) {
    CTreeCombo box;
    EXPECT_NE(box.AddPath("A/B"), nullptr);
    EXPECT_NE(box.AddPath("A/C"), nullptr);
    EXPECT_EQ(box.AddPath("A/B"), nullptr);
    EXPECT_EQ(box.AddPath(""), nullptr);
    ASSERT_EQ(box.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(box.Tree()->topLevelItem(0)->childCount(), 2);
    // Text compares with case.
    EXPECT_EQ(box.Tree()->FindChild(box.Tree()->topLevelItem(0), "b"), nullptr);
    EXPECT_EQ(box.Text(), "");
    // Created after the paths were added, so that the count covers the selection alone.
    QSignalSpy spy(&box, &CTreeCombo::Notification);
    QTreeWidgetItem* c = box.SelectPath("A/C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(box.Text(), "A/C");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), tree_combo_code::SelChange);
    EXPECT_EQ(box.SelectPath("A/D"), nullptr);
    EXPECT_EQ(box.SetItemData(c, 99), 0);
    EXPECT_EQ(box.GetItemData(c), 99u);
    EXPECT_EQ(box.DeleteItem(c), 0);
    EXPECT_EQ(box.DeleteItem(nullptr), -1);
    // The display follows the tree's new selection.
    ASSERT_NE(box.GetSelectedItem(), nullptr);
    // The test leaves open which node is selected after the deletion and only asks that the text
    // is that node's path.
    EXPECT_EQ(box.Text(), box.Tree()->PathOf(box.GetSelectedItem()));
    // The menu places use a backslash.
    CTreeCombo menu;
    // Set before the path is added, since the separator decides where the path is split into
    // parent and child.
    menu.SetSeparator('\\');
    menu.AddPath("File\\Open");
    QTreeWidgetItem* open = menu.SelectPath("File\\Open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(0), "Open");
    EXPECT_EQ(open->parent()->text(0), "File");
    EXPECT_EQ(menu.Text(), "File\\Open");
}

TEST(CTreeCombo, EscapeRestoresTheNodeOfTheOpeningAndEnterAccepts) {
    QWidget dialog;
    auto* box = new CTreeCombo(&dialog);
    box->setGeometry(10, 10, 200, 24);
    box->AddPath("Views/Main");
    box->AddPath("Views/Plot");
    box->SelectPath("Views/Main");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy spy(box, &CTreeCombo::Notification);
    QTest::mouseClick(box->Display(), Qt::LeftButton);
    ASSERT_TRUE(box->IsDropped());
    EXPECT_EQ(spy.last()[0].toInt(), tree_combo_code::DropDown);
    // Moves the selection while the tree stays open, so that Escape has something to undo.
    box->Tree()->setCurrentItem(box->Tree()->FindPath("Views/Plot", nullptr, nullptr, nullptr, nullptr));
    QTest::keyClick(box->Tree(), Qt::Key_Escape);
    EXPECT_FALSE(box->Tree()->isVisible());
    EXPECT_EQ(box->Text(), "Views/Main");
    QList<int> codes;
    for (const auto& s : spy)
        codes << s[0].toInt();
    EXPECT_TRUE(codes.contains(tree_combo_code::SelEndCancel));
    EXPECT_FALSE(codes.contains(tree_combo_code::SelEndOk));
    // Emptied so that the codes collected next come from the second opening alone.
    spy.clear();
    box->ShowDropDown();
    box->Tree()->setCurrentItem(box->Tree()->FindPath("Views/Plot", nullptr, nullptr, nullptr, nullptr));
    QTest::keyClick(box->Tree(), Qt::Key_Return);
    EXPECT_EQ(box->Text(), "Views/Plot");
    codes.clear();
    for (const auto& s : spy)
        codes << s[0].toInt();
    // A code that is missing has index -1. With SelEndOk at 2, KillFocus must come at 2 or later,
    // so a missing KillFocus fails here; the next line rules out that both are missing.
    EXPECT_GE(codes.indexOf(tree_combo_code::KillFocus), codes.indexOf(tree_combo_code::SelEndOk));
    EXPECT_TRUE(codes.contains(tree_combo_code::SelEndOk));
    // Closing the tree any other way keeps what was selected in it.
    box->ShowDropDown();
    box->Tree()->setCurrentItem(box->Tree()->FindPath("Views/Main", nullptr, nullptr, nullptr, nullptr));
    box->Tree()->hide();
    EXPECT_EQ(box->Text(), "Views/Main");
    EXPECT_FALSE(box->IsDropped());
}

TEST(CTreeCombo, OpensUpwardsNearTheBottomOfTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The window starts 80 pixels above the bottom and the box ends 34 pixels into it, which
    // leaves about 46 pixels below: too few for the tree.
    window.setGeometry(screen.left() + 20, screen.bottom() - 80, 300, 60);
    auto* box = new CTreeCombo(&window);
    box->setGeometry(10, 10, 200, 24);
    box->AddPath("A/B");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->ShowDropDown();
    const QRect drop = box->Tree()->geometry();
    EXPECT_LT(drop.bottom(), box->mapToGlobal(QPoint(0, 0)).y());
    box->Tree()->hide();
    // With room below it opens under the box.
    window.move(screen.left() + 20, screen.top() + 20);
    // Lets the move take effect before the box works out its place on the screen.
    QCoreApplication::processEvents();
    box->ShowDropDown();
    EXPECT_EQ(box->Tree()->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y());
    box->Tree()->hide();
}

namespace {
// Each test gets a fresh session and a dialog in which the fillers find the combo by its id.
// Members are destroyed in reverse order, so the dialog and its combos go before the session whose
// records they point to.
class FillerTest : public ::testing::Test {
protected:
    script::VariableRecord& Add(const script::KType* type, const std::string& name) {
        script::VariableRecord* v = session.CreateVariable(type, name, true);
        session.InstallByType(*v);
        return *v;
    }
    Session session;
    QWidget dialog;
};
} // namespace

TEST_F(FillerTest, LayersInNameOrderWithoutHiddenNamesAndPrefixSelection) {
    auto* combo = new QComboBox(&dialog);
    platform::qt::SetControlId(combo, 1034);
    FillLayerCombo(&dialog, 1034, session, nullptr);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(GetSelectedLayer(&dialog, 1034), nullptr);
    // Added before Expr on purpose: the order in the list then shows sorting by name and not the
    // order of creation.
    Add(script::GetType<KLayerAccess>(), "Expr2");
    script::VariableRecord& layer = Add(script::GetType<KLayerAccess>(), "Expr");
    Add(script::GetType<KLayerAccess>(), "_Hidden");
    Add(script::GetType<KSubsetAccess>(), "Subset_1");
    FillLayerCombo(&dialog, 1034, session, "Expr");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Expr");
    EXPECT_EQ(combo->itemText(1), "Expr2");
    EXPECT_EQ(combo->currentIndex(), 0);
    // The item's data is the variable's record, while GetSelectedLayer gives the value held in
    // that record.
    EXPECT_EQ(GetComboSelectionData(&dialog, 1034), &layer);
    EXPECT_EQ(GetSelectedLayer(&dialog, 1034), layer.Value());
    // Case does not matter for the selection: expr2 finds Expr2.
    FillLayerCombo(&dialog, 1034, session, "expr2");
    EXPECT_EQ(combo->currentIndex(), 1);
    FillLayerCombo(&dialog, 1034, session, "Nothing");
    // A name that matches nothing leaves the combo without a selection instead of falling back to
    // the first item.
    EXPECT_EQ(combo->currentIndex(), -1);
    // Filling the same combo again replaces the layers, and the beginning of a name is enough to
    // select the subset.
    FillSubsetCombo(&dialog, 1034, session, "Sub");
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), "Subset_1");
}

TEST(SmallDialogs, ResolutionStartsAt1500AndAskTextKeepsTheTextOnCancel) {
    // The second run shows that the size entered in the first is not remembered: a new dialog
    // starts at 1500 again.
    for (int run = 0; run < 2; ++run) {
        ResolutionDlg d;
        EXPECT_EQ(FindControl<QLineEdit>(&d, ResolutionDlg::kWidthId)->text(), "1500");
        EXPECT_EQ(FindControl<QLineEdit>(&d, ResolutionDlg::kHeightId)->text(), "1500");
        FindControl<QLineEdit>(&d, ResolutionDlg::kWidthId)->setText("640");
        FindControl<QLineEdit>(&d, ResolutionDlg::kHeightId)->setText("480");
        d.show();
        QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
        EXPECT_EQ(d.width, 640u);
        EXPECT_EQ(d.height, 480u);
    }
    testing_support::ScopedBoxAnswers boxes;
    ResolutionDlg bad;
    FindControl<QLineEdit>(&bad, ResolutionDlg::kWidthId)->setText("-3");
    bad.show();
    QTest::mouseClick(FindControl<QPushButton>(&bad, 1), Qt::LeftButton);
    // A negative width is refused with one message box, and the dialog stays open for another try.
    EXPECT_TRUE(bad.isVisible());
    EXPECT_EQ(boxes.Count(), 1u);

    std::string text = "Group 1";
    {
        // AskText does not return until its dialog closes, so the handler has to be registered
        // before the call. The braces limit it to this one dialog.
        OnNextModal cancel([](QWidget* w) {
            EXPECT_EQ(FindControl<QLineEdit>(w, CTextDialog::kEditId)->text(), "Group 1");
            // Edited before Escape, so that the unchanged string afterwards is due to the cancel
            // and not to a lack of input.
            FindControl<QLineEdit>(w, CTextDialog::kEditId)->setText("changed");
            QTest::keyClick(w, Qt::Key_Escape);
        });
        EXPECT_FALSE(AskText("Rename Group", text));
    }
    EXPECT_EQ(text, "Group 1");
    {
        OnNextModal ok([](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), "Rename Group");
            FindControl<QLineEdit>(w, CTextDialog::kEditId)->setText("Controls");
            QTest::keyClick(FindControl<QLineEdit>(w, CTextDialog::kEditId), Qt::Key_Return);
        });
        EXPECT_TRUE(AskText("Rename Group", text));
    }
    EXPECT_EQ(text, "Controls");
}
