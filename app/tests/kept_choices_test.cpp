// What a person chooses to see that the session document keeps (the fields that label the axes, the
// similarity view, the zoom, a flipped matrix, the pages of File > Settings) makes the session differ from
// its file: Save writes it and Exit asks for it. What the document does not bring back (the errors view, the
// current cell, the cells' popup) leaves the session as saved.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/tests/first_use_test_support.h"
#include "dialogs/matrix_settings_dlg.h"
#include "dialogs/settings_tree_dlg.h"
#include "platform/qt/control_id.h"
#include "session/session_document.h"
#include "session/table_info.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/field_pane_menu.h"
#include "views/matrix/row_text_pane.h"
#include "views/print/popup_dlg.h"

namespace kept_choices_test {

namespace fs = std::filesystem;
using first_use_support::FirstUseTest;
using testing_support::ModalAnswers;

// Picks the item of the next popup menu for which `which` holds, once the menu shows; a menu without such an
// item is closed.
testing_support::OnNextPopup PickOnNextPopup(std::function<bool(QAction*)> which) {
    return testing_support::OnNextPopup([which = std::move(which)](QMenu& menu) {
        QAction* item = nullptr;
        for (QAction* a : menu.actions())
            if (!item && !a->isSeparator() && which(a)) item = a;
        testing_support::ChooseMenuItem(menu, item);
    });
}

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class KeptChoicesTest : public FirstUseTest {
protected:
    // The item at `position` of a menu button's menu, chosen by a click on the button.
    static void ChooseFromButton(views::KMenuBtnWnd& pane, int position) {
        ChooseFromButton(*pane.Button(), position);
    }
    static void ChooseFromButton(views::KMenuButton& button, int position) {
        QAction* wanted = button.Menu()->actions().value(position);
        ASSERT_NE(wanted, nullptr);
        const testing_support::OnNextPopup pick =
            PickOnNextPopup([wanted](QAction* a) { return a == wanted; });
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QTest::qWait(20);
        ASSERT_TRUE(pick.Seen());
    }
    // The field view `view` of a label pane, chosen from the pane's context menu.
    static void ChooseFromContextMenu(QWidget& pane, int view) {
        const testing_support::OnNextPopup pick = PickOnNextPopup(
            [view](QAction* a) { return a->data().toInt() == views::kFirstFieldMenuCommand + view; });
        const QPoint at = pane.rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane.mapToGlobal(at));
        QApplication::sendEvent(&pane, &event);
        QTest::qWait(20);
        ASSERT_TRUE(pick.Seen());
    }
    // File > Save Session; the session is as its file afterwards.
    void Save() {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_SAVE));
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
        ASSERT_FALSE(session::IsSessionModified(S()));
    }
};

TEST_F(KeptChoicesTest, TheArraysLabelChosenAtTheFootOfItsColumnIsSavedAndExitAsksForIt) {
    Load(Demo("leukemia"));
    AddCommand("ColAddField(\"Patient\")");
    const fs::path file = folder_ / "labels.tvs";
    SaveAs(file);
    ASSERT_FALSE(session::IsSessionModified(S()));
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->ColTextPane()->ViewCount(), 2);
    ASSERT_EQ(w->ColTextPane()->GetCurrentIndex(), 0);

    ChooseFromButton(*w->ColTextPane(), 1);
    ASSERT_EQ(w->ColTextPane()->GetCurrentIndex(), 1);
    EXPECT_TRUE(session::IsSessionModified(S())) << "the label is part of the session's file";

    // Exit asks; Cancel keeps the frame and the choice.
    {
        ModalAnswers answers({testing_support::ClickButton(message_box::IdCancel)}, 5000);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_EXIT));
        answers.WaitUntilDone(2000);
        ASSERT_EQ(answers.Texts(),
                  std::vector<std::string>{"The session has been changed. Do you want to save?"});
    }
    EXPECT_TRUE(frame_->isVisible());

    // Save Session writes it, and a new session then asks nothing.
    Save();
    EXPECT_NE(FileText(file).find("ColumnField=\"1\""), std::string::npos);
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(frame::ID_NEW_SESSION));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    Load(file);
    views::KDendrFrame* back = MainView();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ColTextPane()->GetCurrentIndex(), 1) << "the arrays' label comes back";
    EXPECT_FALSE(session::IsSessionModified(S())) << "a session just opened is as its file";
}

TEST_F(KeptChoicesTest, WhatTheDocumentKeepsMarksTheSessionChangedAndWhatItDoesNotLeavesItAsSaved) {
    Load(Demo("leukemia_clustered"));
    AddCommand("RowAddField(\"Symbol\")");
    SaveAs(folder_ / "choices.tvs");
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    auto* chooser = w->findChild<views::KMenuButton*>("KArrayTabWnd");
    ASSERT_NE(chooser, nullptr);
    ASSERT_GE(chooser->ItemCount(), 4) << "the similarity matrix is offered with the tree";

    const struct {
        const char* what;
        std::function<void()> act;
        bool kept;
    } cases[] = {
        {"the genes' label from the label column's context menu",
         [&] { ChooseFromContextMenu(*w->RowTextPane(), 1); }, true},
        {"the same label once more",
         [&] { ChooseFromButton(*w->RowTextPane(), w->RowTextPane()->GetCurrentIndex()); }, false},
        {"the errors view", [&] { ChooseFromButton(*chooser, 2); }, false},
        {"the similarity view", [&] { ChooseFromButton(*chooser, 3); }, true},
        {"the values view again", [&] { ChooseFromButton(*chooser, 0); }, true},
        {"a zoom in past the largest cells", [&] { ASSERT_TRUE(frame_->RunCommand(frame::ID_ZOOM_IN_Y)); },
         false},
        {"a zoom out", [&] { ASSERT_TRUE(frame_->RunCommand(frame::ID_ZOOM_OUT_Y)); }, true},
        {"the matrix flipped", [&] { ASSERT_TRUE(frame_->RunCommand(frame::ID_FLIP_MATRIX)); }, true},
        {"a click on a cell",
         [&] {
             QTest::mouseClick(w->MatrixPane(), Qt::LeftButton, {}, QPoint(5, 5));
             QTest::qWait(20);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(session::IsSessionModified(S()), c.kept);
        if (c.kept) Save();
    }
}

// File > Settings...: the topic `node` clicked in the tree, its page worked through `work`, then Exit.
void WorkInSettings(frame::CMainFrame& frame, int node, const std::function<void(QWidget*)>& work) {
    testing_support::OnNextModal settings([&](QWidget* w) {
        auto* dialog = qobject_cast<SettingsTreeDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        QTreeWidgetItem* item = dialog->NodeItem(node);
        ASSERT_NE(item, nullptr);
        if (item->parent()) item->parent()->setExpanded(true);
        QTest::mouseClick(dialog->Tree()->viewport(), Qt::LeftButton, {},
                          dialog->Tree()->visualItemRect(item).center());
        ASSERT_NE(dialog->CurrentPage(), nullptr);
        work(dialog->CurrentPage());
        QTest::mouseClick(platform::qt::FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    ASSERT_TRUE(frame.RunCommand(frame::ID_SETTINGS));
    ASSERT_TRUE(settings.Seen());
}

// The building block of that caption added to a popup page's text blocks with ">".
void AddBlock(QWidget* page, const std::string& caption) {
    auto* popup = qobject_cast<views::PopupDlg*>(page);
    ASSERT_NE(popup, nullptr);
    views::BlocksListBox* blocks = popup->BuildingBlocks();
    int row = -1;
    for (std::size_t i = 0; i < blocks->Count(); ++i)
        if (blocks->At(i).Caption() == caption) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << caption;
    QTest::mouseClick(blocks->viewport(), Qt::LeftButton, {},
                      blocks->visualItemRect(blocks->item(row)).center());
    QTest::mouseClick(platform::qt::FindControl<QPushButton>(page, views::PopupDlg::kAddId), Qt::LeftButton);
}

template <class Edit> void TypeInto(QWidget* page, int id, const QString& text) {
    auto* edit = platform::qt::FindControl<Edit>(page, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void ClickOn(QWidget* page, int id) {
    auto* button = platform::qt::FindControl<QAbstractButton>(page, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Every page of File > Settings whose content the session document keeps marks the session changed, and Save
// writes it; the cells' popup, which no file keeps, and a page only looked at or changed back do not.
TEST_F(KeptChoicesTest, ASettingsPageThatChangesWhatTheDocumentKeepsMarksTheSessionChanged) {
    Generate(6, 4, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(r + c); });
    const fs::path file = folder_ / "settings.tvs";
    SaveAs(file);
    const struct {
        const char* what;
        int node;
        std::function<void(QWidget*)> work;
        // What the saved file holds afterwards; empty: the session is as its file.
        std::string saved;
    } cases[] = {
        {"the genes' popup", 1, [](QWidget* page) { AddBlock(page, "Groups"); },
         "Key: &lt;:J:Key Entry:&gt;&lt;:K:Groups:&gt;</Popup>"},
        {"the genes' popup only looked at", 1, [](QWidget*) {}, ""},
        {"the arrays' popup", 2, [](QWidget* page) { AddBlock(page, "Information Title"); },
         "Key: &lt;:J:Key Entry:&gt;&lt;:A:Information Title:&gt;</Popup>"},
        {"the cells' popup", 3, [](QWidget* page) { AddBlock(page, "Layer"); }, ""},
        {"the calculation page", 4,
         [](QWidget* page) {
             ClickOn(page, 1074);
             TypeInto<QSpinBox>(page, 1007, "42");
         },
         "Results=\"1\" InitRecalc=\"2\" InitResults=\"2\" TimeTreshold=\"42\""},
        {"the calculation page only looked at", 4, [](QWidget*) {}, ""},
        {"the matrix view's decimals", 7,
         [](QWidget* page) { TypeInto<QLineEdit>(page, MatrixSettingsDlg::kPrecisionId, "5"); },
         "Precision=\"5\""},
        {"the shaded similarity", 8, [](QWidget* page) { TypeInto<QDoubleSpinBox>(page, 1007, "40"); },
         "MinimalSimilarity=\"0.4\""},
        {"the shaded similarity changed and changed back", 8,
         [](QWidget* page) {
             TypeInto<QDoubleSpinBox>(page, 1007, "70");
             TypeInto<QDoubleSpinBox>(page, 1007, "40");
         },
         ""},
        {"what a file holds", 5, [](QWidget* page) { ClickOn(page, 1036); }, "<Settings Save=\"1\""},
    };
    // The popups come back with the file, which keeps the tables until the last case saves less.
    const auto popupsComeBack = [&] {
        Load(file);
        EXPECT_EQ(S().GetTableInfoConst(true)->PopupTemplate(), "Key: <:J:Key Entry:><:K:Groups:>");
        EXPECT_EQ(S().GetTableInfoConst(false)->PopupTemplate(),
                  "Key: <:J:Key Entry:><:A:Information Title:>");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.node == 5) popupsComeBack();
        WorkInSettings(*frame_, c.node, c.work);
        EXPECT_EQ(session::IsSessionModified(S()), !c.saved.empty());
        if (c.saved.empty()) continue;
        if (c.node == 1) {
            // Exit asks; Cancel keeps the frame and the change.
            ModalAnswers answers({testing_support::ClickButton(message_box::IdCancel)}, 5000);
            ASSERT_TRUE(frame_->RunCommand(frame::ID_EXIT));
            answers.WaitUntilDone(2000);
            ASSERT_EQ(answers.Texts(),
                      std::vector<std::string>{"The session has been changed. Do you want to save?"});
            ASSERT_TRUE(frame_->isVisible());
        }
        Save();
        EXPECT_NE(FileText(file).find(c.saved), std::string::npos);
    }
}

} // namespace kept_choices_test
