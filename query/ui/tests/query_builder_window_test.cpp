// The builder window driven by mouse and control id: the button layout, the operator and edit messages,
// clicks, bands and input drags on the pane, deletion, the stored-query list, and the boxes it draws.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/query_builder_model.h"
#include "query/ui/query_builder_window.h"
#include "query/ui/select_value_dialogs.h"
#include "query/ui/tests/query_builder_test_support.h"

using namespace testing_support;
using platform::qt::FindControl;
using quon::Tquerybuilderwin;

namespace {

// Drives a shown query builder window with clicks, drags and control ids, then checks the model,
// the painted pixels and the boxes that were asked. The fixture builds session, folder, model and
// window in that order, each resting on the ones before. Tests change the model either directly or
// through the buttons; after a direct change the window is refreshed before positions are read.
// Answers to message boxes and modal dialogs are set up before the click that opens them, since
// the click does not return until the dialog has closed.
std::unique_ptr<quon::GraphicComposable> Leaf(std::int32_t index) {
    return std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{index});
}

// Gives each test its own session, folder, model and shown window, so component indexes start at 0
// and no stored query is carried over from another test.
class BuilderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = MakeBuilderSession();
        folder = FreshQueryFolder("stored");
        model = std::make_unique<QueryBuilderModel>(folder);
        // Done before the window is constructed, so the window meets a filled palette from the
        // start.
        model->FillPalette(ApplicationQueryRegistry());
        window = std::make_unique<quon::SubsetQueryBuilderWnd>(*model, *session);
        // The subset is S, not the session's current "Complete set". The value dialog's test
        // depends on it: S gives the range 11 to 34, while all six genes would give 11 to 64.
        window->SetViewContext(session->FindVariable("L"), session->FindVariable("S"), true);
        // Fixed, because the pane's expected geometry and bare points such as (400, 5) are worked
        // out from this size.
        window->resize(700, 460);
        window->show();
        // Handles the pending show and resize events before a test reads geometry or sends a
        // click.
        QApplication::processEvents();
    }
    // Runs while window and model still exist; the members are destroyed after it.
    void TearDown() override { std::filesystem::remove_all(folder); }
    // A scroll area receives its mouse events through the viewport, so clicks and drags are sent
    // there and not to the pane.
    QWidget* Viewport() { return window->Pane()->viewport(); }
    // Presses a button by control id. A missing button fails the test but returns from this helper
    // alone, so the test's later checks still run.
    void Click(int id) {
        auto* b = FindControl<QAbstractButton>(window.get(), id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The middle of component i in pane coordinates (no scrolling in these tests).
    QPoint Middle(std::size_t i) {
        window->Refresh();
        const auto& c = model->Component(i);
        // Ten pixels left of the true centre. A box at x 20 with width 120 gives 70, not 80.
        // Scrolling is not subtracted.
        return {c.x + c.Width() / 2 - 10, c.y + c.Height() / 2};
    }
    // Two leaves under an AND, laid out.
    void TwoLeavesAndAnd() {
        // Leaves the leaves at indexes 0 and 1 and the AND at 2, which the tests rely on. Just the
        // first leaf is selected by hand, yet the AND covers both: the second is still selected
        // from being added. Afterwards the AND itself is selected, so tests that need another
        // selection clear it first.
        model->AddComponent(Leaf(0));
        model->AddComponent(Leaf(1));
        model->Component(0).selected = true;
        model->AddOperator(std::make_unique<quon::Tquery_and>());
        window->Refresh();
    }
    // Members are destroyed in reverse order, so the window goes before the model and the session
    // it was built on.
    std::unique_ptr<session::Session> session;
    std::filesystem::path folder;
    std::unique_ptr<QueryBuilderModel> model;
    std::unique_ptr<quon::SubsetQueryBuilderWnd> window;
};

TEST_F(BuilderWindowTest, ButtonsAndListSitWhereTheApplicationPalettePutsThem) {
    struct Case {
        int id;
        const char* text;
        QRect rect;
    };
    // Two columns of 68 pixels stand at x 10 and 85 with a gap of 7; a full-width button spans
    // both, 68 + 7 + 68 = 143. Leaf buttons follow each other every 22 pixels from 63, so the
    // sixth is at 63 + 5 * 22 = 173. Operator rows are 35 apart. The ids have gaps and are not
    // positions.
    const Case cases[] = {
        {902, "Edit...", {10, 18, 68, 22}},
        {901, "Delete...", {85, 18, 68, 22}},
        {1101, "Custom", {10, 63, 143, 22}},
        {1102, "Error", {10, 85, 143, 22}},
        {1103, "Limit Fold Change", {10, 107, 143, 22}},
        {1106, "Pattern", {10, 129, 143, 22}},
        {1107, "String", {10, 151, 143, 22}},
        {1108, "Value", {10, 173, 143, 22}},
        {1000, "AND", {10, 230, 68, 29}},
        {1004, "NOT", {85, 230, 68, 29}},
        {1005, "OR", {10, 265, 68, 29}},
        {1009, "XOR", {85, 265, 68, 29}},
        {911, "Save", {10, 347, 68, 23}},
        {914, "Save as...", {85, 347, 68, 23}},
        {912, "New...", {10, 372, 68, 23}},
        {913, "Delete...", {85, 372, 68, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* b = FindControl<QAbstractButton>(window.get(), c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.text);
        EXPECT_EQ(b->geometry(), c.rect);
    }
    // The same height as the first operator row in the table above.
    EXPECT_EQ(window->DerivedTop(), 230);
    auto* list = FindControl<QComboBox>(window.get(), Tquerybuilderwin::kStoredListId);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry().top(), 320);
    // The pane stands right of the titles, wherever the font's widths put them.
    const int left = window->PaneLeft();
    EXPECT_GE(left, 165);
    // QRect's right() is the last pixel inside the rectangle, so a title may end directly beside
    // the pane but not under it.
    for (const auto& h : window->Headings())
        EXPECT_LT(h.place.right(), left) << h.text.toStdString();
    // The pane keeps 3 pixels free at the top, right and bottom. With a left edge of 165 it would
    // be 532 wide and 454 high.
    EXPECT_EQ(window->Pane()->geometry(), QRect(left, 3, 700 - left - 3, 460 - 6));
    // The control id belongs to the pane itself, not to its viewport.
    EXPECT_EQ(FindControl<QWidget>(window.get(), quon::Tquerybuildersubwin::kControlId), window->Pane());
}

TEST_F(BuilderWindowTest, AnOperatorRefusesTheWrongNumberOfOperands) {
    model->AddComponent(Leaf(0));
    model->AddComponent(Leaf(1));
    struct Case {
        int button;
        int selected;
        const char* message;
    };
    const Case cases[] = {{1000, 1, "At least two queries should be selected!"},
                          {1004, 2, "Exactly one query should be selected!"},
                          {1004, 0, "At least two queries should be selected!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Sets both flags afresh, so nothing is carried over from the case before: 1 selects the
        // first leaf, 2 both, 0 neither.
        for (int i = 0; i < 2; ++i)
            model->Component(static_cast<std::size_t>(i)).selected = i < c.selected;
        // Made anew in each round, so the count below starts at zero.
        ScopedBoxAnswers boxes;
        Click(c.button);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, c.message);
        EXPECT_EQ(boxes.Asked()[0].caption, "Error");
        // A refused operator must not leave a component behind.
        EXPECT_EQ(model->ComponentCount(), 2u);
    }
    model->Component(0).selected = model->Component(1).selected = true;
    Click(1005);
    ASSERT_EQ(model->ComponentCount(), 3u);
    // Leaf takes an index from 0, while the printed SetQuery counts from 1: Leaf(0) prints as
    // SetQuery(1).
    EXPECT_EQ(PlainText(model->Component(2)), "(SetQuery(1) OR SetQuery(2))");
    // The new operator is selected, ready to become an operand of the next one.
    EXPECT_TRUE(model->Component(2).selected);
}

TEST_F(BuilderWindowTest, ClicksSelectAndABandSelectsWhatItTouches) {
    model->AddComponent(Leaf(0));
    model->AddComponent(Leaf(1));
    model->AddComponent(Leaf(2));
    // The positions hold for the whole test, since selecting adds or removes no component.
    const QPoint a = Middle(0), b = Middle(1), c = Middle(2);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, a);
    EXPECT_TRUE(model->Component(0).selected);
    EXPECT_EQ(model->SelectedCount(), 1u);
    // Control adds to the selection; the plain click before replaced it.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, b);
    EXPECT_EQ(model->SelectedCount(), 2u);
    // Control on a box that is already selected takes it out and leaves the other alone.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, a);
    EXPECT_FALSE(model->Component(0).selected);
    EXPECT_TRUE(model->Component(1).selected);
    // Empty space without Control: nothing stays selected.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(400, 5));
    EXPECT_EQ(model->SelectedCount(), 0u);
    // A band from the right of the boxes down across the middle of the second and third, Control held.
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, b.y()));
    // Mode 1 is a band, 2 a dragged input as in the next test, and 0 means that no drag is under
    // way.
    EXPECT_EQ(window->Pane()->DragMode(), 1);
    // The band runs from right to left, so its corners have to be put in order before boxes are
    // compared with it.
    QTest::mouseMove(Viewport(), QPoint(100, c.y()));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, c.y()));
    EXPECT_EQ(window->Pane()->DragMode(), 0);
    // The band starts at the middle height of the second box, below the first one.
    EXPECT_FALSE(model->Component(0).selected);
    EXPECT_TRUE(model->Component(1).selected);
    EXPECT_TRUE(model->Component(2).selected);
}

TEST_F(BuilderWindowTest, DraggingAnInputOntoAnotherSwapsTheOperands) {
    TwoLeavesAndAnd();
    const auto& op = model->Component(2);
    ASSERT_EQ(PlainText(op), "(SetQuery(1) AND SetQuery(2))");
    // Cleared after the building, so that the last check shows the drag itself marks the query as
    // changed.
    model->modified = false;
    // Inputs lie on the operator's left edge, each at its own height. The drag takes the second
    // operand onto the first.
    const QPoint from(op.x, quon::InputHeight(op, 1));
    const QPoint to(op.x, quon::InputHeight(op, 0));
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(window->Pane()->DragMode(), 2);
    {
        // The red ring inverts what lies under it: the selected box's (140, 140, 200) becomes
        // (140, 115, 55), the pane's grey 210 becomes (210, 45, 45).
        const QImage ring = Viewport()->grab().toImage();
        const int y = quon::InputHeight(op, 1);
        // Red is kept while green and blue are inverted: 255 - 140 = 115 and 255 - 200 = 55. On
        // the pane's grey 210 both become 45. The first point is on the ring inside the box, the
        // second on the ring outside it.
        EXPECT_EQ(ring.pixelColor(op.x + 7, y), QColor(140, 115, 55));
        EXPECT_EQ(ring.pixelColor(op.x - 5, y - 5), QColor(210, 45, 45));
    }
    QTest::mouseMove(Viewport(), to);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    // The operands changed places within the same operator, which is still component 2.
    EXPECT_EQ(PlainText(model->Component(2)), "(SetQuery(2) AND SetQuery(1))");
    EXPECT_TRUE(model->modified);
}

TEST_F(BuilderWindowTest, DeleteAsksAndTakesTheOperatorBuiltOnTheLeaf) {
    TwoLeavesAndAnd();
    {
        ScopedBoxAnswers none;
        // The AND is selected from its making, so the flags have to be cleared to reach the case
        // of nothing selected.
        for (std::size_t i = 0; i < model->ComponentCount(); ++i)
            model->Component(i).selected = false;
        Click(Tquerybuilderwin::kDeleteId);
        EXPECT_EQ(none.Count(), 0u) << "nothing selected only beeps";
    }
    model->Component(2).selected = false;
    model->Component(0).selected = true;
    {
        // Cancel is the prepared answer; the count of three afterwards shows that the question
        // comes before any removal.
        ScopedBoxAnswers cancel({message_box::IdCancel});
        Click(Tquerybuilderwin::kDeleteId);
        ASSERT_EQ(cancel.Count(), 1u);
        EXPECT_EQ(cancel.Asked()[0].caption, "Confirmation");
        EXPECT_EQ(model->ComponentCount(), 3u);
    }
    ScopedBoxAnswers ok({message_box::IdOk});
    Click(Tquerybuilderwin::kDeleteId);
    // Deleting one leaf removes two of three components, because the AND cannot stand without its
    // operand. The other leaf moves from index 1 to 0 and, with nothing built on it now, is top
    // level again.
    ASSERT_EQ(model->ComponentCount(), 1u);
    EXPECT_EQ(PlainText(model->Component(0)), "SetQuery(2)");
    EXPECT_TRUE(model->Component(0).topLevel);
}

TEST_F(BuilderWindowTest, EditWantsExactlyOneComponent) {
    TwoLeavesAndAnd();
    // The AND is already selected, so this makes two.
    model->Component(0).selected = true;
    ScopedBoxAnswers boxes;
    Click(Tquerybuilderwin::kEditId);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "You should select one component");
}

TEST_F(BuilderWindowTest, AValueLeafIsMadeThroughItsDialogAndDiscardedOnCancel) {
    {
        // Has to exist before the click: the dialog runs its own event loop, and this callback is
        // what ends it.
        OnNextModal cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        Click(1108);
        EXPECT_TRUE(cancel.Seen());
        EXPECT_EQ(model->ComponentCount(), 0u);
    }
    // Copied out of the dialog for checking after the click, when its controls can no longer be
    // counted on.
    std::string range, min, max;
    OnNextModal fill([&](QWidget* w) {
        // The proposed values are read before the fields below are overwritten.
        range = FindControl<QLabel>(w, KSelectValueDialog::kRangeTextId)->text().toStdString();
        min = FindControl<QLineEdit>(w, KSelectValueDialog::kMinimumId)->text().toStdString();
        max = FindControl<QLineEdit>(w, KSelectValueDialog::kMaximumId)->text().toStdString();
        FindControl<QLineEdit>(w, KSelectValueDialog::kMinimumId)->setText("12");
        FindControl<QLineEdit>(w, KSelectValueDialog::kMaximumId)->setText("33.5");
        FindControl<QLineEdit>(w, KSelectValueDialog::kMismatchesId)->setText("1");
        // Control id 1 is the button that accepts a dialog.
        QTest::mouseClick(FindControl<QAbstractButton>(w, 1), Qt::LeftButton);
    });
    Click(1108);
    ASSERT_TRUE(fill.Seen());
    // The view context's layer L within its subset S (genes 1 to 3): 11 to 34.
    EXPECT_EQ(range, "Current range : [11.00,34.00]");
    // The fields hold the bare number, while the range text has two decimals.
    EXPECT_EQ(min, "11");
    EXPECT_EQ(max, "34");
    ASSERT_EQ(model->ComponentCount(), 1u);
    // The printed order is subset, layer, minimum, maximum, mismatches.
    EXPECT_EQ(PlainText(model->Component(0)), "RowValueQuery('S','L',12,33.5,1)");
    EXPECT_TRUE(model->modified);
}

TEST_F(BuilderWindowTest, ABoxInTheMiddleOfATallDrawingIsScrolledIntoView) {
    window->resize(400, 200);
    for (int i = 0; i < 12; ++i)
        model->AddComponent(Leaf(i));
    window->Refresh();
    // Box 5 lies below the view, with six more boxes below it.
    const auto& middle = model->Component(5);
    // Naming a component makes Refresh scroll to it as well as lay out the drawing.
    window->Refresh(&middle);
    // The scroll position counts steps of 8 pixels: position 3 means that the view starts at 24.
    const int top = 8 * window->Pane()->ScrollY();
    const int height = window->Pane()->viewport()->height();
    // Together the two checks demand that the whole box be in view, from its top to its bottom
    // edge.
    EXPECT_LE(top, middle.y);
    EXPECT_GE(top + height, middle.y + middle.Height());
    // And back up to the first.
    window->Refresh(&model->Component(0));
    // One step, not zero: the view starts at pixel 8 when the first box is brought back.
    EXPECT_EQ(window->Pane()->ScrollY(), 1);
}

TEST_F(BuilderWindowTest, ADoubleClickOrEditOpensTheLeafsEditor) {
    model->AddComponent(std::make_unique<KValueQuery>(session->FindVariable("S"), session->FindVariable("L"),
                                                      true, 12.0f, 20.0f, 0));
    window->Refresh();
    // Adding the leaf counts as a change; cleared so that the checks below see the effect of
    // editing alone.
    model->modified = false;
    std::string shownMin;
    {
        OnNextModal cancel([&](QWidget* w) {
            shownMin = FindControl<QLineEdit>(w, KSelectValueDialog::kMinimumId)->text().toStdString();
            static_cast<QDialog*>(w)->reject();
        });
        Click(Tquerybuilderwin::kEditId);
        ASSERT_TRUE(cancel.Seen());
    }
    // The editor starts from the leaf's own minimum, not from the layer's 11.
    EXPECT_EQ(shownMin, "12");
    EXPECT_FALSE(model->modified) << "a cancelled edit changes nothing";
    // Just the maximum is changed; the minimum of 12 and the mismatches must come through the
    // dialog as they were.
    OnNextModal edit([](QWidget* w) {
        FindControl<QLineEdit>(w, KSelectValueDialog::kMaximumId)->setText("30");
        QTest::mouseClick(FindControl<QAbstractButton>(w, 1), Qt::LeftButton);
    });
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, Middle(0));
    ASSERT_TRUE(edit.Seen());
    EXPECT_EQ(PlainText(model->Component(0)), "RowValueQuery('S','L',12,30,0)");
    EXPECT_TRUE(model->modified);
}

TEST_F(BuilderWindowTest, SaveAsWithAnEmptyNameStaysOpen) {
    model->AddComponent(Leaf(0));
    bool stayed = false;
    // Accepting with an empty name must leave the dialog visible. The callback then rejects it,
    // since otherwise the modal loop would go on and the test would hang.
    OnNextModal name([&](QWidget* w) {
        FindControl<QLineEdit>(w, quon::Tquerybuildersavedialog::kNameId)->setText("");
        QTest::mouseClick(FindControl<QAbstractButton>(w, 1), Qt::LeftButton);
        stayed = w->isVisible();
        static_cast<QDialog*>(w)->reject();
    });
    // Save without a name asks for one.
    Click(Tquerybuilderwin::kSaveId);
    ASSERT_TRUE(name.Seen());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(model->CurrentName(), "");
    // No file was written for the empty name.
    EXPECT_TRUE(model->StoredNames().empty());
}

TEST_F(BuilderWindowTest, AStringLeafSearchesTheTableOfTheBuildersAxis) {
    OnNextModal fill([](QWidget* w) {
        FindControl<QLineEdit>(w, KSelectStringDialog::kTextId)->setText("kin.se");
        FindControl<QComboBox>(w, KSelectStringDialog::kFieldId)->setCurrentIndex(2);
        FindControl<QCheckBox>(w, KSelectStringDialog::kRegexId)->setChecked(true);
        QTest::mouseClick(FindControl<QAbstractButton>(w, 1), Qt::LeftButton);
    });
    Click(1107);
    ASSERT_TRUE(fill.Seen());
    ASSERT_EQ(model->ComponentCount(), 1u);
    // A cast to a reference throws if the component is of another type, which ends the test as
    // failed.
    const auto& leaf = dynamic_cast<const KStringQuery&>(model->Component(0));
    // The true asks for the gene table, the axis that the fixture's window works on.
    EXPECT_EQ(leaf.table, session->GetTableInfo(true)->GetVariable());
    // Entry 2 of the list is stored as field number 1, so the list runs one ahead of the number.
    EXPECT_EQ(leaf.fieldNumber, 1);
    EXPECT_EQ(leaf.pattern, "kin.se");
    EXPECT_TRUE(leaf.useRegex);
    EXPECT_FALSE(leaf.caseSensitive) << "a new string query starts without case";
}

TEST_F(BuilderWindowTest, StoredQueriesAreSavedListedLoadedAndDeleted) {
    TwoLeavesAndAnd();
    auto* list = FindControl<QComboBox>(window.get(), Tquerybuilderwin::kStoredListId);
    {
        OnNextModal name([](QWidget* w) {
            FindControl<QLineEdit>(w, quon::Tquerybuildersavedialog::kNameId)->setText("pair");
            static_cast<QDialog*>(w)->accept();
        });
        Click(Tquerybuilderwin::kSaveAsId);
        ASSERT_TRUE(name.Seen());
    }
    // The typed name becomes the file name, with ".QRY" added.
    EXPECT_TRUE(std::filesystem::exists(folder / "pair.QRY"));
    EXPECT_EQ(model->CurrentName(), "pair");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentText(), "pair");
    {
        // The entry already current: nothing happens.
        ScopedBoxAnswers boxes;
        // The argument is the entry's index in the list. Unsaved changes do not matter here, as
        // the entry is the current query.
        window->OnStoredQueryChosen(0);
        EXPECT_EQ(boxes.Count(), 0u);
    }
    // Another, unnamed query: loading asks first; Cancel keeps it.
    {
        ScopedBoxAnswers boxes;
        // Clear and New leave an unnamed query with nothing in it; the leaf added next is what
        // loading would lose.
        model->Clear();
        window->OnNew();
        model->AddComponent(Leaf(4));
        // The newer of the two answer objects takes the question, so the count is read from this
        // one.
        ScopedBoxAnswers cancel({message_box::IdCancel});
        window->OnStoredQueryChosen(0);
        ASSERT_EQ(cancel.Count(), 1u);
        EXPECT_EQ(
            cancel.Asked()[0].text,
            "Loading a stored query will cause the changes in the current query to be lost.\nAre you sure "
            "you want to proceed?");
        EXPECT_EQ(model->ComponentCount(), 1u);
    }
    {
        ScopedBoxAnswers ok({message_box::IdOk});
        window->OnStoredQueryChosen(0);
        // Both leaves and their AND come back from the file, and the single unnamed leaf is gone.
        EXPECT_EQ(model->ComponentCount(), 3u);
        EXPECT_EQ(model->CurrentName(), "pair");
        EXPECT_FALSE(model->modified);
    }
    // Modified under its name: New asks to save; Cancel stops.
    model->MarkChanged();
    {
        ScopedBoxAnswers cancel({message_box::IdCancel});
        Click(Tquerybuilderwin::kNewId);
        ASSERT_EQ(cancel.Count(), 1u);
        EXPECT_EQ(cancel.Asked()[0].text,
                  "This stored query has been modified.\nDo you want to save the changes first?");
        EXPECT_EQ(model->ComponentCount(), 3u);
    }
    // A stored query that is already gone cannot be deleted: that is said, and the query stays.
    std::filesystem::remove(folder / "pair.QRY");
    {
        // Two answers, in order: the first confirms the deletion, the second closes the message
        // about its failure.
        ScopedBoxAnswers answers({message_box::IdOk, message_box::IdOk});
        Click(Tquerybuilderwin::kDeleteStoredId);
        ASSERT_EQ(answers.Count(), 2u);
        EXPECT_EQ(answers.Asked()[0].text, "Are you sure you want to permanently delete this stored query?");
        // A result of 0 from rfind with start 0 means that the text begins with these words; what
        // follows is left open.
        EXPECT_EQ(answers.Asked()[1].text.rfind("Unable to delete the stored query!", 0), 0u);
        EXPECT_EQ(model->ComponentCount(), 3u);
        EXPECT_EQ(model->CurrentName(), "pair");
    }
    // The query is still in the model, so it can be written back under its name for the deletion
    // that succeeds.
    ASSERT_TRUE(model->SaveFile("pair"));
    {
        ScopedBoxAnswers ok({message_box::IdOk});
        Click(Tquerybuilderwin::kDeleteStoredId);
        // Deleting the stored query empties the builder too, and drops the name.
        EXPECT_EQ(model->ComponentCount(), 0u);
        EXPECT_EQ(model->CurrentName(), "");
        EXPECT_FALSE(std::filesystem::exists(folder / "pair.QRY"));
        EXPECT_EQ(list->count(), 0);
    }
}

TEST_F(BuilderWindowTest, AStoredQueryThatCannotBeReadIsReportedAndTheQueryKept) {
    // The elements are left unclosed, so the file cannot be parsed. The temporary stream closes at
    // the end of this statement, before the list is read.
    std::ofstream(folder / "broken.QRY") << "<Query Name=\"AND\"><Composed>";
    // The file was put into the folder without the window's knowledge, so the list has to be read
    // again.
    window->RefreshStoredList();
    model->AddComponent(Leaf(0));
    model->SetCurrentName("mine");
    // With no changes to lose there is no question before loading, and the one box counted below
    // is the error.
    model->modified = false;
    ScopedBoxAnswers boxes;
    window->OnStoredQueryChosen(0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text.rfind("Unable to load query", 0), 0u);
    EXPECT_EQ(model->ComponentCount(), 1u);
    // The failed load must not take over the name of the broken file.
    EXPECT_EQ(model->CurrentName(), "mine");
}

TEST_F(BuilderWindowTest, BoxesShowSelectionAndConnectorsInTheirColours) {
    TwoLeavesAndAnd();
    model->Component(0).selected = true;
    // Cleared so that the AND is painted in its plain state.
    model->Component(2).selected = false;
    window->Refresh();
    QApplication::processEvents();
    const QImage picture = Viewport()->grab().toImage();
    auto at = [&](int x, int y) { return picture.pixelColor(x, y); };
    const auto& first = model->Component(0);
    const auto& second = model->Component(1);
    // Inside the box below its one line of text.
    EXPECT_EQ(at(first.x + 100, first.y + 34), QColor(140, 140, 200));
    EXPECT_EQ(at(second.x + 100, second.y + 34), QColor(180, 180, 180));
    // The AND is top level: red outline on its top edge; its shadow below its bottom edge.
    const auto& op = model->Component(2);
    // The outline may fall on the edge row or on the one below it, so either is accepted.
    EXPECT_TRUE(at(op.x + 10, op.y) == QColor(220, 80, 80) || at(op.x + 10, op.y + 1) == QColor(220, 80, 80));
    // Two pixels below the bottom edge is still within the shadow.
    EXPECT_EQ(at(op.x + 10, op.y + op.Height() + 2), QColor(100, 100, 100));
    // The darkest band runs along the middle of a connector.
    const auto connector = model->Connectors(0, 0).front();
    // Four pixels in from the connector's end at the child, on its centre line.
    EXPECT_EQ(at(connector.child.x + 4, connector.child.y), QColor(128, 128, 128));
    EXPECT_EQ(at(0, 0), QColor(210, 210, 210));
}

TEST_F(BuilderWindowTest, ANewComponentBeyondThePaneIsScrolledIntoView) {
    window->resize(400, 200);
    for (int i = 0; i < 8; ++i)
        model->AddComponent(Leaf(i));
    window->Refresh(&model->Component(7));
    const auto& last = model->Component(7);
    // A maximum above zero proves that the drawing is taller than the view, without which the
    // checks below would hold by themselves.
    EXPECT_GT(window->Pane()->verticalScrollBar()->maximum(), 0);
    const int top = 8 * window->Pane()->ScrollY();
    EXPECT_LE(top, last.y);
    // Here it is enough that the top 8 pixels of the last box are in view.
    EXPECT_GE(top + window->Pane()->viewport()->height(), last.y + 8);
}

} // namespace
