// The template editors: a page filled from its popup, the buttons that compose a template, the item
// dialogs, and OK writing the template back (or refusing one that does not parse).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/print/popup_dlg.h"

using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;
using views::EntryPopupDlg;
using views::PopupDlg;

namespace popup_dlg_test {

// Drives the template editor pages through their widgets and checks the lists, the sample text and
// the stored template. In the entry tests the table's template is both input and result: Open
// builds a page from it, clicks change the page's block list, and OnOK parses the composed text
// and writes it back. Until OnOK the table keeps its old template. The later tests do the same
// with the value popup of a MatrixRepr and then reach both kinds of page through the settings
// tree. The blocks are installed before a page is built in each test.
std::vector<std::string> Captions(const views::BlocksListBox& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.Count(); ++i)
        out.push_back(list.At(i).Caption());
    return out;
}

class EntryPage : public ::testing::Test {
protected:
    void SetUp() override {
        popup::InstallEntryBlocks();
        popup::InstallValueBlocks();
        table_.SetEntryCount(3);
        // The name inside the marker differs from the installed block's on purpose of the checks
        // below: the page shows "Key Entry" and writes that name back, so the code J alone picks
        // the block.
        table_.SetPopupTemplate("Key: <:J:Internal Entry:>");
        Open();
    }
    // Replaces the page by one read afresh from the table, so blocks that were added but not
    // confirmed with OnOK are gone.
    void Open() {
        page_ = std::make_unique<EntryPopupDlg>(table_);
        page_->CreatePage(&owner_);
        page_->show();
    }
    // A failed ASSERT here leaves just this helper; the calling test goes on with its next line.
    void Click(int id) {
        auto* button = qobject_cast<QPushButton*>(platform::qt::FindControl(page_.get(), id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString Example() { return page_->Example()->text(); }

    // Members are destroyed in reverse order, so page_ goes first, while the table it writes to
    // and this owner still exist.
    QWidget owner_;
    session::KTableInfo table_;
    std::unique_ptr<EntryPopupDlg> page_;
};

TEST_F(EntryPage, ANewTablesPageShowsTheKeyTemplateAndTheBlocksInLetterOrder) {
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key: ", "Key Entry"}));
    // Each sample is followed by one blank: the text, a blank, the first entry's key, a blank.
    EXPECT_EQ(Example(), "Key:  0000 ");
    // The tests below pick building blocks by row in this order: 0 is the text, 1 the line break
    // and 4 the field entry.
    EXPECT_EQ(Captions(*page_->BuildingBlocks()),
              (std::vector<std::string>{"Text", "New Line", "Information Title", "Field Title 0", "Field Entry 0",
                                        "Time Entry", "Key Entry", "Groups"}));
    EXPECT_TRUE(page_->PageTitle().isEmpty());
    for (int id : {1006, 103, 102, 702, 1105, 1034, 1124, 1101})
        EXPECT_NE(platform::qt::FindControl(page_.get(), id), nullptr) << id;
}

TEST_F(EntryPage, ANewLineAndATextAddedAndConfirmedBecomeTheTemplate) {
    page_->BuildingBlocks()->setCurrentRow(1);
    Click(PopupDlg::kAddId);
    page_->BuildingBlocks()->setCurrentRow(0);
    // Set up before the click, because the dialog runs inside the click and has to be answered
    // there.
    OnNextModal edit([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "829");
        auto* text = qobject_cast<QPlainTextEdit*>(platform::qt::FindControl(w, 1007));
        ASSERT_NE(text, nullptr);
        text->setPlainText("on chromosome");
        qobject_cast<QDialog*>(w)->accept();
    });
    Click(PopupDlg::kAddId);
    EXPECT_TRUE(edit.Seen());
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key: ", "Key Entry", "New Line", "on chromosome"}));
    // The line break is a sample like the others and gets its own blank, which is why the second
    // line starts with one.
    EXPECT_EQ(Example(), "Key:  0000 \n on chromosome ");
    page_->OnOK();
    // The stored template breaks lines with a carriage return and line feed, while the sample
    // above has a bare line feed.
    EXPECT_EQ(table_.PopupTemplate(), "Key: <:J:Key Entry:>\r\non chromosome");
    // Opened again, the line break is its own item.
    Open();
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key: ", "Key Entry", "New Line", "on chromosome"}));
}

TEST_F(EntryPage, MovingAndDeletingChangeOnlyTheSelectedRow) {
    page_->TextBlocks()->setCurrentRow(1);
    Click(PopupDlg::kUpId);
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key Entry", "Key: "}));
    // The selection moves with the block, so the next click acts on the same block; at row 0
    // another Up changes nothing.
    EXPECT_EQ(page_->TextBlocks()->currentRow(), 0);
    Click(PopupDlg::kUpId);
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key Entry", "Key: "}));
    Click(PopupDlg::kDownId);
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key: ", "Key Entry"}));
    // Down has put "Key Entry" back at row 1 and kept it selected, so that is the block deleted.
    Click(PopupDlg::kDeleteId);
    EXPECT_EQ(Captions(*page_->TextBlocks()), (std::vector<std::string>{"Key: "}));
    EXPECT_EQ(Example(), "Key:  ");
    // Dropping every block stores the empty template.
    Click(PopupDlg::kDeleteAllId);
    page_->OnOK();
    EXPECT_EQ(table_.PopupTemplate(), "");
}

TEST_F(EntryPage, ATemplateThatDoesNotParseIsShownAndTheOldOneStays) {
    page_->BuildingBlocks()->setCurrentRow(0);
    OnNextModal edit([](QWidget* w) {
        // The dialog takes any text, here the start of a marker with an identifier that is not
        // known; it is refused when OnOK parses the whole template.
        qobject_cast<QPlainTextEdit*>(platform::qt::FindControl(w, 1007))->setPlainText("<:Z");
        qobject_cast<QDialog*>(w)->accept();
    });
    Click(PopupDlg::kAddId);
    ScopedBoxAnswers boxes;
    page_->OnOK();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Unkown identifier in popup-text Code<:Z");
    // The old marker name proves that nothing was written, since a successful OK would have stored
    // "Key Entry".
    EXPECT_EQ(table_.PopupTemplate(), "Key: <:J:Internal Entry:>");
}

TEST_F(EntryPage, AFieldBlockAsksForItsFieldWhenTheTableHasFields) {
    // Without fields there is nothing to choose: no dialog.
    page_->BuildingBlocks()->setCurrentRow(4);
    Click(PopupDlg::kAddId);
    EXPECT_EQ(Captions(*page_->TextBlocks()).back(), "Field Entry 0");

    table_.AddField("Name");
    table_.AddField("Locus");
    // Field 1 of entry 0, the entry whose key 0000 the sample shows.
    table_.SetValue(1, 0, "1p36");
    // Drops the unconfirmed "Field Entry 0" from above, so the final template holds one field
    // block.
    Open();
    page_->BuildingBlocks()->setCurrentRow(4);
    OnNextModal choose([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "519");
        auto* list = qobject_cast<QComboBox*>(platform::qt::FindControl(w, 1069));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentIndex(), 0);
        // Moves off the preselected field, so the caption, sample and template can show that the
        // choice was used.
        list->setCurrentIndex(1);
        qobject_cast<QDialog*>(w)->accept();
    });
    Click(PopupDlg::kAddId);
    ASSERT_TRUE(choose.Seen());
    EXPECT_EQ(Captions(*page_->TextBlocks()).back(), "Field Entry 1");
    EXPECT_EQ(Example(), "Key:  0000 1p36 ");
    page_->OnOK();
    // The field index is stored with the code, as E1, and not in the name, although the caption
    // joins the two as "Field Entry 1".
    EXPECT_EQ(table_.PopupTemplate(), "Key: <:J:Key Entry:><:E1:Field Entry:>");
}

TEST(ValuePage, WithoutAShownLayerTheValueBlocksHaveNoSamples) {
    popup::InstallValueBlocks();
    session::MatrixRepr repr;
    repr.ValuePopup().Parse("Value <:G:Value:>");
    QWidget owner;
    views::ValuePopupDlg page(repr);
    page.CreatePage(&owner);
    EXPECT_EQ(Captions(*page.TextBlocks()), (std::vector<std::string>{"Value ", "Value"}));
    // The text "Value " and its blank are followed by an empty sample and that sample's blank,
    // three blanks in all.
    EXPECT_EQ(page.Example()->text(), "Value   ");
    const std::vector<std::string> building = Captions(*page.BuildingBlocks());
    // The text and line break blocks come first, then fifteen value blocks, so index 2 is the
    // first of those.
    ASSERT_EQ(building.size(), 2u + 15u);
    EXPECT_EQ(building[2], "Row Title");
    EXPECT_EQ(building.back(), "Layer");
    page.TextBlocks()->setCurrentRow(0);
    page.TextBlocks()->DeleteSelected();
    page.OnOK();
    EXPECT_EQ(repr.ValuePopup().Template(), "<:G:Value:>");
}

TEST(SettingsTree, ThePopupNodesOpenTheTemplatePages) {
    popup::InstallEntryBlocks();
    popup::InstallValueBlocks();
    views::InstallPopupPages();
    session::Session session;
    session::MatrixRepr repr;
    SettingsTreeDlg dialog(session, repr);
    // Set before show(), which opens the page of this node.
    dialog.initialNode = 3;
    dialog.show();
    ASSERT_NE(dialog.CurrentPage(), nullptr);
    EXPECT_NE(dynamic_cast<views::ValuePopupDlg*>(dialog.CurrentPage()), nullptr);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    // Selecting another node swaps the page, so CurrentPage() is asked again rather than kept from
    // before.
    dialog.Tree()->setCurrentItem(dialog.NodeItem(1));
    EXPECT_NE(dynamic_cast<views::EntryPopupDlg*>(dialog.CurrentPage()), nullptr);
}

} // namespace popup_dlg_test
