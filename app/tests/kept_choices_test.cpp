// What a person chooses to see that the session document keeps (the fields that label the axes, the
// similarity view, the zoom, a flipped matrix) makes the session differ from its file: Save writes it and
// Exit asks for it. What the document does not bring back (the errors view, the current cell) leaves the
// session as saved.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <fstream>
#include <sstream>

#include "app/tests/first_use_test_support.h"
#include "session/session_document.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/field_pane_menu.h"
#include "views/matrix/row_text_pane.h"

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

} // namespace kept_choices_test
