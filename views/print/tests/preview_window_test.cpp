// The print preview window: its page on screen, dragging a handle, the page and scale commands and keys;
// the page overview; the object lists with their icons and drops.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "foundation/message_box.h"
#include "platform/qt/testing/gui_testing.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/printer_settings.h"
#include "views/print/tests/fake_print_source.h"

using print_test::FakeSource;
using testing_support::ScopedBoxAnswers;
using views::PrintObjectControl;
using views::PrintPreviewWnd;
using views::Rect;

namespace preview_window_test {

// Reports no printers at all, so the settings built on it take no printer names from the machine
// running the tests, and the page counts and positions asserted below do not hang on what is
// installed there.
class NoPrinters : public views::PrinterSystem {
public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
};

class PreviewTest : public ::testing::Test {
protected:
    // The order matters: the window is built on the source and the settings, so both exist first.
    // A failed ASSERT here skips the test body, so the tests can rely on an exposed window and a
    // successful Reset.
    void SetUp() override {
        printer_ = std::make_unique<views::PrinterSettings>(std::make_unique<NoPrinters>());
        printer_->InitDefault();
        source_ = std::make_unique<FakeSource>(100, 100);
        preview_ = std::make_unique<PrintPreviewWnd>(source_.get(), *printer_);
        preview_->resize(800, 700);
        // Counts the calls instead of updating real bars. Tests compare with a count taken
        // beforehand, because showing and resetting the window may already have raised it.
        preview_->updateBars = [this] { ++barUpdates_; };
        preview_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview_.get()));
        ASSERT_TRUE(preview_->Reset());
        // Delivers the events still queued by show and Reset, so that they do not arrive in the
        // middle of a test.
        QApplication::processEvents();
    }
    views::PageLayout& Layout() { return preview_->Layout(); }
    QWidget* Viewport() { return preview_->viewport(); }
    // Turns an offset in layout units from the corner of the page's printable area into a viewport
    // pixel. At preview scale 0.5, q is 1/60 pixel per unit, so (720, 840) lies 12 pixels right of
    // the corner and 14 below it.
    QPoint Screen(double layoutX, double layoutY) {
        const double q = Layout().PreviewScale() / 30.0;
        const Rect p = preview_->PrintableOnScreen();
        return QPoint(p.left + views::RoundToInt(layoutX * q), p.top + views::RoundToInt(layoutY * q));
    }

    // Members are destroyed in reverse order, so the window goes before the source and the
    // settings it was built on, and the box answers stay in place until last. Keep this order when
    // adding members.
    ScopedBoxAnswers boxes_{{}, message_box::IdYes};
    std::unique_ptr<views::PrinterSettings> printer_;
    std::unique_ptr<FakeSource> source_;
    std::unique_ptr<PrintPreviewWnd> preview_;
    int barUpdates_ = 0;
};

TEST_F(PreviewTest, ThePageShowsTheMatrixCellsWhereTheLayoutPutsThem) {
    // Other tests depend on this count: with six pages, the End key must reach index 5.
    ASSERT_EQ(Layout().Pages().size(), 6u);
    EXPECT_EQ(preview_->objectName(), "1880");
    const QImage shot = Viewport()->grab().toImage();
    // Cell (row 0, column 1) spans x 480..960 and y 600..1080 of the layout; its value 1 of 0..10.
    const QPoint cell = Screen(720, 840);
    EXPECT_EQ(QColor(shot.pixel(cell)), QColor(source_->values.ColourAt(0.1f).Red(), source_->values.ColourAt(0.1f).Green(),
                                               source_->values.ColourAt(0.1f).Blue()));
    // The paper's shadow lies right of the page.
    const Rect page = preview_->PageOnScreen();
    EXPECT_EQ(QColor(shot.pixel(page.right + 1, page.top + 40)), QColor(128, 128, 128));
}

TEST_F(PreviewTest, DraggingTheHandleAfterTheMatrixWidensItByThePointersDistance) {
    // The matrix's right edge lies in the third page column.
    Layout().SetCurrentPageIndex(4);
    preview_->Redraw();
    const views::Rect page = Layout().CurrentPage();
    const int matrixRight = Layout().VerticalList()[1]->rect.right;
    // The matrix edge is in coordinates of the whole layout, while Screen wants an offset on the
    // page. The left header is drawn before the page's own part, so the printable area's left edge
    // stands for page.left minus the header width. The height of 20000 units is 333 pixels down,
    // well along the handle.
    const QPoint at = Screen(matrixRight - (page.left - Layout().LeftHeaderWidth()), 20000);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, at);
    // Index 1 is the matrix's place in VerticalList; -1, checked after the release, means that no
    // handle is held.
    EXPECT_EQ(preview_->HeldVertical().index, 1);
    EXPECT_EQ(preview_->HeldVertical().list, 1);
    QTest::mouseMove(Viewport(), at + QPoint(10, 0));
    // Taken after the move, so that only the update caused by the release is counted.
    const int before = barUpdates_;
    // The release is 20 pixels from the press, not from the last move. Adding up both steps would
    // give 30 pixels, or 1800 units, and fail the check.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at + QPoint(20, 0));
    EXPECT_EQ(preview_->HeldVertical().index, -1);
    // 20 pixels are 1200 layout units at preview scale 0.5.
    EXPECT_EQ(Layout().VerticalList()[1]->rect.right, matrixRight + 1200);
    EXPECT_EQ(barUpdates_, before + 1);
}

// Neither end wraps round: the previous command at page 0 and the next command at page 5 leave the
// index as it is.
TEST_F(PreviewTest, PageCommandsStopAtTheEndsAndKeysJumpThere) {
    EXPECT_EQ(Layout().CurrentPageIndex(), 0);
    preview_->OnCommand(views::ID_PREVIOUS_PAGE);
    EXPECT_EQ(Layout().CurrentPageIndex(), 0);
    preview_->OnCommand(views::ID_NEXT_PAGE);
    EXPECT_EQ(Layout().CurrentPageIndex(), 1);
    QTest::keyClick(preview_.get(), Qt::Key_End);
    EXPECT_EQ(Layout().CurrentPageIndex(), 5);
    preview_->OnCommand(views::ID_NEXT_PAGE);
    EXPECT_EQ(Layout().CurrentPageIndex(), 5);
    QTest::keyClick(preview_.get(), Qt::Key_PageUp);
    EXPECT_EQ(Layout().CurrentPageIndex(), 4);
    QTest::keyClick(preview_.get(), Qt::Key_Home);
    EXPECT_EQ(Layout().CurrentPageIndex(), 0);
    QTest::keyClick(preview_.get(), Qt::Key_PageDown);
    EXPECT_EQ(Layout().CurrentPageIndex(), 1);
}

TEST_F(PreviewTest, EnlargeThenReduceComesBackAndScrollsBackWithinTheRange) {
    // A small window makes the enlarged page wider than the viewport; without that the scroll bar
    // would have no range and far would be 0.
    preview_->resize(420, 400);
    QApplication::processEvents();
    preview_->OnCommand(views::ID_ENLARGE_IMAGE);
    EXPECT_FLOAT_EQ(Layout().PreviewScale(), 0.75f);
    QScrollBar* h = preview_->horizontalScrollBar();
    h->setValue(h->maximum());
    const int far = h->value();
    EXPECT_GT(far, 0);
    preview_->OnCommand(views::ID_REDUCE_IMAGE);
    EXPECT_NEAR(Layout().PreviewScale(), 0.5f, 1e-6);
    EXPECT_LE(h->value(), h->maximum());
    // This is the telling check: a QScrollBar keeps its value within its own maximum anyway, so
    // the range must really have shrunk for the value to fall below far.
    EXPECT_LT(h->value(), far);
}

// The keys change the layout's zoom, which is separate from the preview scale that the enlarge and
// reduce commands change. Each key calls updateBars once, hence the two updates.
TEST_F(PreviewTest, PlusAndMinusZoomTheLayoutAndTellTheBars) {
    const int before = barUpdates_;
    QTest::keyClicks(preview_.get(), "+");
    EXPECT_FLOAT_EQ(Layout().Zoom(), 1.25f);
    QTest::keyClicks(preview_.get(), "-");
    EXPECT_FLOAT_EQ(Layout().Zoom(), 1.0f);
    EXPECT_EQ(barUpdates_, before + 2);
}

TEST_F(PreviewTest, AClickInTheOverviewMakesThatPageCurrent) {
    views::PrintPagesWnd pages;
    pages.resize(200, 300);
    pages.SetPreview(preview_.get());
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    pages.Fit();
    const Rect r = pages.Fitted().Inflate(-8, -8);
    // Pixels per layout unit in the overview. The smaller ratio is used so that the whole layout
    // fits in both directions within the margin of 8 pixels.
    const double u = std::min(static_cast<double>(r.Height()) / Layout().TotalHeight(),
                              static_cast<double>(r.Width()) / Layout().TotalWidth());
    // Indexes start at 0, so this is the fourth page. The click goes to the middle of its
    // rectangle, away from its borders.
    const Rect third = Layout().Pages()[3];
    const QPoint at(r.left + views::RoundToInt(u * (third.left + third.right) / 2),
                    r.top + views::RoundToInt(u * (third.top + third.bottom) / 2));
    QTest::mouseClick(pages.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Layout().CurrentPageIndex(), 3);
    // A click near the lower right corner must change nothing. Since the current page is 3, a
    // click wrongly taken for the last page, 5, would show.
    QTest::mouseClick(pages.viewport(), Qt::LeftButton, {}, QPoint(pages.viewport()->width() - 2, pages.viewport()->height() - 2));
    EXPECT_EQ(Layout().CurrentPageIndex(), 3);
}

class ObjectListTest : public PreviewTest {
protected:
    std::vector<std::string> Rows(const PrintObjectControl& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i)
            out.push_back(list.item(i)->text().toStdString());
        return out;
    }
    // Finds the first row with this text, or -1. MoveItem reads a target of -1 as below the last
    // row, so a misspelt target name would quietly test a drop at the end. Moves reorder the rows,
    // so look them up again for each one.
    int RowOf(const PrintObjectControl& list, const std::string& text) {
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->text().toStdString() == text) return i;
        return -1;
    }
};

TEST_F(ObjectListTest, TheListShowsTheSectionsWithTheirObjectsAndFields) {
    PrintObjectControl list(true);
    list.Fill(preview_.get());
    // Rows are grouped by section, not in list order: Groups is VerticalList()[2] but comes last
    // here, under the right header.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Left Header", "Dendrogram", "Main", "Expression Values",
                                                    "Textfields", "Internal field", "Profiles", "Similarity",
                                                    "Right Header", "Groups"}));
    EXPECT_EQ(list.ImageOfRow(0), PrintObjectControl::kFirstSection);
    EXPECT_EQ(list.ImageOfRow(1), PrintObjectControl::kUnavailable);
    EXPECT_EQ(list.ImageOfRow(3), PrintObjectControl::kShown);
    EXPECT_EQ(list.ImageOfRow(5), PrintObjectControl::kShown);
    EXPECT_FALSE(list.CanDrag(2));
    EXPECT_TRUE(list.CanDrag(3));
    PrintObjectControl columns(false);
    columns.Fill(preview_.get());
    EXPECT_EQ(columns.item(0)->text(), "Top Header");
    EXPECT_EQ(columns.item(RowOf(columns, "Bottom Header") + 1)->text(), "Groups");
}

TEST_F(ObjectListTest, AClickOnAnIconHidesTheObjectAndLaysThePagesOutAgain) {
    PrintObjectControl list(true);
    list.resize(300, 400);
    list.Fill(preview_.get());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const int row = RowOf(list, "Textfields");
    // The list has to be shown first, so that the icon and row rectangles used for the clicks are
    // those on screen.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.IconRect(row).center());
    EXPECT_FALSE(Layout().VerticalList()[3]->enabled);
    EXPECT_EQ(list.ImageOfRow(RowOf(list, "Textfields")), PrintObjectControl::kHidden);
    // The text itself only selects the row.
    const int matrix = RowOf(list, "Expression Values");
    // 60 pixels right of the row's middle is well clear of the icon.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(matrix)).center() + QPoint(60, 0));
    EXPECT_TRUE(Layout().VerticalList()[1]->enabled);
}

TEST_F(ObjectListTest, DropsMoveObjectsBetweenSectionsAsTheRowsSay) {
    PrintObjectControl list(true);
    list.Fill(preview_.get());
    // Held by reference, not by index, because the moves change the places in VerticalList. An
    // object with inMain false is in the first header if firstSide is true, otherwise in the
    // second.
    views::PrintObjectImpl& groups = *Layout().VerticalList()[2];
    // On "Main": the last object of the first header.
    list.MoveItem(RowOf(list, "Groups"), RowOf(list, "Main"));
    EXPECT_FALSE(groups.inMain);
    EXPECT_TRUE(groups.firstSide);
    EXPECT_EQ(Layout().VerticalList().back().get(), &groups);
    // Below the last row: the end of the list, in the second header.
    list.MoveItem(RowOf(list, "Textfields"), -1);
    EXPECT_FALSE(Layout().VerticalList().back()->inMain);
    EXPECT_FALSE(Layout().VerticalList().back()->firstSide);
    EXPECT_EQ(Layout().VerticalList().back()->Name(), "Textfields");
    // On the second header's row: the last object of the main section.
    list.MoveItem(RowOf(list, "Textfields"), RowOf(list, "Right Header"));
    EXPECT_TRUE(Layout().VerticalList().back()->inMain);
    // The matrix cannot become a header.
    list.MoveItem(RowOf(list, "Expression Values"), RowOf(list, "Left Header"));
    EXPECT_TRUE(Layout().Matrix()->inMain);
}

TEST_F(ObjectListTest, FieldsMoveAmongTheirObjectsFieldsOnly) {
    // These fields are added after SetUp's Reset, so a second Reset is needed before the text
    // object has them as its two sub-items.
    for (const char* name : {"Name", "Locus"})
        source_->rowTable.AddField(name);
    ScopedBoxAnswers rebuild({message_box::IdNo});
    ASSERT_TRUE(preview_->Reset());
    PrintObjectControl list(true);
    list.Fill(preview_.get());
    // Taken after Reset, so that it refers to an object of the list as Reset leaves it.
    auto& text = *Layout().VerticalList()[3];
    ASSERT_EQ(text.SubItemCount(), 2u);
    // Locus onto Name's row: Locus first.
    list.MoveItem(RowOf(list, "Locus"), RowOf(list, "Name"));
    EXPECT_EQ(text.SubItemName(0), "Locus");
    // Onto its own object's row: to the end of the fields.
    list.MoveItem(RowOf(list, "Locus"), RowOf(list, "Textfields"));
    EXPECT_EQ(text.SubItemName(1), "Locus");
    // Onto another object's row: the field goes to the end and its object before that object.
    list.MoveItem(RowOf(list, "Name"), RowOf(list, "Expression Values"));
    EXPECT_EQ(Layout().VerticalList()[1].get(), &text);
    EXPECT_EQ(text.SubItemName(1), "Name");
    // Onto a section row or below the list: refused.
    const auto before = Rows(list);
    list.MoveItem(RowOf(list, "Name"), RowOf(list, "Main"));
    list.MoveItem(RowOf(list, "Name"), -1);
    EXPECT_EQ(Rows(list), before);
}

} // namespace preview_window_test
