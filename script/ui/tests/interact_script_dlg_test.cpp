// The "Interactive Script" dialog offscreen: the module name, the key, the windows, and the menu item made
// in the tree of a window's menu, kept across window switches.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "dialogs/check_combo_box.h"
#include "dialogs/tree_combo.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/ui/interact_script_dlg.h"

namespace interact_script_dlg_test {

using platform::qt::FindControl;
using script::InteractScriptDlg;

// A main menu "&File" (New, Open with its shortcut, E&xit) and "Edit" (Copy), and one view kind's menu
// "View" (Zoom).
struct Menus {
    Menus() {
        file.addAction("New");
        file.addAction("Open")->setShortcut(QKeySequence("Ctrl+O"));
        file.addSeparator();
        file.addAction("E&xit");
        edit.addAction("Copy");
        view.addAction("Zoom");
    }
    std::vector<QList<QAction*>> Lists() {
        return {{file.menuAction(), edit.menuAction()}, {view.menuAction()}};
    }
    QMenu file{"&File"}, edit{"Edit"}, view{"View"};
};

QTreeWidgetItem* Node(InteractScriptDlg& d, const QString& top, int child) {
    QTreeWidget* tree = d.MenuTree()->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == top) return child < 0 ? tree->topLevelItem(i) : tree->topLevelItem(i)->child(child);
    return nullptr;
}

// Answers "New Menu Item" with a text and, when it may, the kind of insertion.
void AnswerNewItem(InteractScriptDlg& d, const std::string& text, int insertAs, bool* allowed = nullptr) {
    d.SetNewMenuItemAsker([=](script::NewMenuItemDlg& ask) {
        ask.show();
        auto* child = FindControl<QRadioButton>(&ask, script::NewMenuItemDlg::kChildId);
        if (allowed) *allowed = child->isEnabled();
        EXPECT_TRUE(FindControl<QRadioButton>(&ask, script::NewMenuItemDlg::kSiblingId)->isChecked());
        if (child->isEnabled() && insertAs == 0) child->setChecked(true);
        FindControl<QLineEdit>(&ask, script::NewMenuItemDlg::kTextId)->setText(QString::fromStdString(text));
        ask.accept();
        return true;
    });
}

TEST(InteractScriptDlg, ResultsCarryTheModuleNameKeyAndWindows) {
    testing_support::ScopedBoxAnswers boxes;
    Menus menus;
    InteractScriptDlg d(menus.Lists(), nullptr);
    d.show();
    auto* key = FindControl<QComboBox>(&d, InteractScriptDlg::kKeyId);
    ASSERT_EQ(key->count(), 53);
    EXPECT_EQ(key->currentText(), "None");
    EXPECT_EQ(key->itemData(12).toInt(), 123);
    EXPECT_EQ(key->itemText(39), "Left");
    EXPECT_EQ(key->itemData(52).toInt(), 32);

    // Without a name the dialog stays open and says why.
    d.accept();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "You must specify a module name.");
    EXPECT_TRUE(d.isVisible());

    FindControl<QLineEdit>(&d, InteractScriptDlg::kModuleId)->setText("Normalise");
    key->setCurrentIndex(1);
    QTest::mouseClick(FindControl<QWidget>(&d, InteractScriptDlg::kShiftId), Qt::LeftButton, {}, QPoint(5, 10));
    d.WindowList()->SetCheck(2, true);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.moduleName, "Normalise.mod");
    EXPECT_EQ(d.keyCode, 112);
    EXPECT_EQ(d.shift, 1);
    EXPECT_EQ(d.control, 0);
    ASSERT_EQ(d.windows.size(), 7u);
    EXPECT_EQ(d.windows[0].name, "All");
    EXPECT_TRUE(d.windows[0].active);
    EXPECT_FALSE(d.windows[1].active);
    EXPECT_TRUE(d.windows[2].active);
    EXPECT_EQ(d.windows[6].name, "Script View");

    InteractScriptDlg dotted(menus.Lists(), nullptr);
    FindControl<QLineEdit>(&dotted, InteractScriptDlg::kModuleId)->setText("tools.ext");
    dotted.accept();
    EXPECT_EQ(dotted.moduleName, "tools.ext");
}

TEST(InteractScriptDlg, ANewItemGivesItsMenuPathAndTheItemItPrecedes) {
    Menus menus;
    InteractScriptDlg d(menus.Lists(), nullptr);
    d.show();
    ASSERT_NE(Node(d, "File", -1), nullptr);
    EXPECT_EQ(Node(d, "File", -1)->childCount(), 3);
    EXPECT_EQ(Node(d, "File", 2)->text(0), "Exit");

    // A leaf offers no Child choice: the new item goes directly before it.
    d.MenuTree()->Tree()->setCurrentItem(Node(d, "File", 2));
    bool allowed = true;
    AnswerNewItem(d, "Run normalisation", 0, &allowed);
    d.CreateNew();
    EXPECT_FALSE(allowed);
    EXPECT_EQ(Node(d, "File", 2)->text(0), "Run normalisation");
    d.SaveMenuChoice(0);
    EXPECT_EQ(d.windows[0].menuPath, "&File\\Run normalisation");
    EXPECT_EQ(d.windows[0].insertBefore, "\\E&xit");

    // A child at the end of "Edit": the insert-before path has no item.
    d.MenuTree()->Tree()->setCurrentItem(Node(d, "Edit", -1));
    AnswerNewItem(d, "Last", 0, &allowed);
    d.CreateNew();
    EXPECT_TRUE(allowed);
    d.SaveMenuChoice(0);
    EXPECT_EQ(d.windows[0].menuPath, "Edit\\Last");
    EXPECT_EQ(d.windows[0].insertBefore, "\\");

    // A node that mirrors an existing item is no menu item of the module.
    d.MenuTree()->Tree()->setCurrentItem(Node(d, "File", 0));
    d.SaveMenuChoice(0);
    EXPECT_EQ(d.windows[0].menuPath, "");
}

TEST(InteractScriptDlg, TheMenusReadAsTheyShowWhileTheirPathsKeepTheMenusOwnTexts) {
    Menus menus;
    InteractScriptDlg d(menus.Lists(), nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The person opens the menu tree with a click and reads its items.
    QTest::mouseClick(d.MenuTree()->Display(), Qt::LeftButton);
    QTreeWidget* tree = d.MenuTree()->Tree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->isVisible(); }));
    QStringList shown;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        shown << (*it)->text(0);
    EXPECT_EQ(shown, QStringList({"File", "New", "Open    Ctrl+O", "Exit", "Edit", "Copy"}));
    QTest::keyClick(tree, Qt::Key_Escape);

    // The stored module finds its place by the menus' own texts, mnemonic marks and shortcuts included;
    // a stored choice comes back into the tree by them.
    d.MenuTree()->Tree()->setCurrentItem(Node(d, "File", 1));
    AnswerNewItem(d, "&Normalise", 1);
    d.CreateNew();
    d.SaveMenuChoice(0);
    EXPECT_EQ(d.windows[0].menuPath, "&File\\&Normalise");
    EXPECT_EQ(d.windows[0].insertBefore, "\\Open\tCtrl+O");
    d.WindowList()->setCurrentIndex(1);
    d.WindowList()->setCurrentIndex(0);
    ASSERT_EQ(Node(d, "File", -1)->childCount(), 4);
    EXPECT_EQ(Node(d, "File", 1)->text(0), "Normalise");
    EXPECT_EQ(d.MenuTree()->GetSelectedItem(), Node(d, "File", 1));
    EXPECT_EQ(d.MenuTree()->Text(), "&File\\&Normalise");
}

TEST(InteractScriptDlg, TheChoiceOfAWindowComesBackAfterASwitchAndGoesWithItsTick) {
    Menus menus;
    InteractScriptDlg d(menus.Lists(), nullptr);
    d.show();
    d.MenuTree()->Tree()->setCurrentItem(Node(d, "File", 2));
    AnswerNewItem(d, "Mine", 1);
    d.CreateNew();
    d.WindowList()->setCurrentIndex(1);
    EXPECT_EQ(d.windows[0].menuPath, "&File\\Mine");
    ASSERT_NE(Node(d, "View", -1), nullptr);
    EXPECT_EQ(Node(d, "File", -1), nullptr);
    d.WindowList()->setCurrentIndex(0);
    EXPECT_EQ(Node(d, "File", 2)->text(0), "Mine");
    EXPECT_EQ(d.MenuTree()->GetSelectedItem(), Node(d, "File", 2));

    // Without its tick the window loses its choice when the person moves on.
    d.WindowList()->SetCheck(0, false);
    d.WindowList()->setCurrentIndex(1);
    EXPECT_EQ(d.windows[0].menuPath, "");
    EXPECT_EQ(d.windows[0].insertBefore, "");
}

TEST(InteractScriptDlg, AnUnreadablePictureKeepsThePreviousOne) {
    testing_support::ScopedBoxAnswers boxes;
    Menus menus;
    InteractScriptDlg d(menus.Lists(), nullptr);
    d.show();
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString good = QDir::temp().filePath("tarvex_button_test.png");
    ASSERT_TRUE(red.save(good));
    auto* edit = FindControl<QLineEdit>(&d, InteractScriptDlg::kPictureId);
    edit->setText(good);
    // Typing alone loads nothing; the focus leaving the field does.
    EXPECT_TRUE(d.picture.isNull());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    ASSERT_FALSE(d.picture.isNull());
    EXPECT_EQ(d.pictureName, good.toStdString());
    EXPECT_FALSE(d.LoadPicture("/no/such/picture.png"));
    EXPECT_EQ(boxes.Asked().back().text, "Error reading graphics file.\n");
    EXPECT_FALSE(d.picture.isNull());
    EXPECT_EQ(d.pictureName, good.toStdString());
}

} // namespace interact_script_dlg_test
