// The editable grid list and its in-place editor: hit zones and their messages, editing and moving
// between cells, the end-of-edit notices, and dropped file names.
#include "dialogs/grid_list.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// Shows a three-column grid in a real window and records what it emits: GridMessage signals
// collect in `messages`, end-of-edit notices in `ends`. Tests fill the grid with Rows(), send
// mouse and key events, then compare both vectors and the cell texts. The vectors only grow during
// a test, so expected sizes count from its start.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window owns the grid. "New" comes back later as the text of a row that EditCell
        // appends.
        grid = new tqListCtrl("New", &window);
        grid->setGeometry(0, 0, 400, 300);
        grid->setColumnCount(3);
        grid->setHorizontalHeaderLabels({"File", "Name", "Kind"});
        // Three columns of 80 pixels end at x = 240, so the points at 245, 360 and 380 used by the
        // tests lie to the right of them.
        for (int c = 0; c < 3; ++c)
            grid->setColumnWidth(c, 80);
        QObject::connect(grid, &tqListCtrl::GridMessage, grid, [this](int m, int w, int l) {
            messages.push_back({m, w, l});
        });
        // Plays the part of the list's owner, passing every notice on to CommitEdit. The result
        // must be 1 even for a cancelled edit, whose notice has hasText false.
        QObject::connect(grid, &tqListCtrl::EndEdit, grid, [this](const EndLabelEdit& e) {
            ends.push_back(e);
            int result = 0;
            grid->CommitEdit(e, &result);
            EXPECT_EQ(result, 1);
        });
        window.resize(420, 320);
        window.show();
        // Focus and mouse events need a window that is really on screen. A failed ASSERT in SetUp
        // makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Each text names its own cell, such as "r2c1" for row 2, column 1, so a misplaced write shows
    // in the comparison. The table takes ownership of the items.
    void Rows(int n) {
        grid->setRowCount(n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < 3; ++c)
                grid->setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
    }
    QPoint CellCentre(int r, int c) { return grid->visualRect(grid->model()->index(r, c)).center(); }
    // A cell without an item reads as an empty string instead of dereferencing null.
    QString Text(int r, int c) { return grid->item(r, c) ? grid->item(r, c)->text() : QString(); }
    struct Message {
        int id, w, l;
    };
    QWidget window;
    tqListCtrl* grid = nullptr;
    std::vector<Message> messages;
    std::vector<EndLabelEdit> ends;
};
} // namespace

// No rows are set, so the cell area ends at the corner (240, 0). The point (360, 20) is well to
// the right of it, (100, 200) is under the columns, and (245, 5) is only 5 pixels off both ways.
TEST_F(GridTest, ClicksOutsideTheCellsReportWhere) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(360, 20));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, grid_message::RightOfColumns);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(100, 200));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].id, grid_message::BelowRows);
    // Just below the corner of the last cell nothing is reported.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(245, 5));
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(GridTest, ClickingACellEditsItAndReportsAChangeOfColumn) {
    Rows(3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    ASSERT_NE(grid->OpenEditCell(), nullptr);
    EXPECT_EQ(grid->CurrentColumn(), 1);
    EXPECT_EQ(grid->OpenEditCell()->text(), "r0c1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, grid_message::ColumnChanged);
    // Row 2 is reached in the same column 1, so the current row changes but no second
    // ColumnChanged arrives.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(2, 1));
    EXPECT_EQ(grid->CurrentRow(), 2);
    EXPECT_EQ(messages.size(), 1u);
    // A column below 5 pixels cannot be edited; the row after the last is appended.
    grid->setColumnWidth(2, 4);
    // Two different refusals: column 2 is now 4 pixels wide, and column 3 does not exist.
    EXPECT_EQ(grid->EditCell(0, 2), nullptr);
    EXPECT_EQ(grid->EditCell(0, 3), nullptr);
    // Row 3 equals the row count, which appends a row instead of failing.
    tqEditCell* appended = grid->EditCell(3, 0);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Text(3, 0), "New");
}

TEST_F(GridTest, EnterCommitsAndMovesDownEscapeCancels) {
    Rows(3);
    tqEditCell* cell = grid->EditCell(0, 1);
    ASSERT_NE(cell, nullptr);
    // With the old text selected, typing replaces "r0c1" instead of adding to it.
    cell->selectAll();
    QTest::keyClicks(cell, "sample");
    QTest::keyClick(cell, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Once when Enter is pressed and again when the cell below takes the focus.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].hasText);
    EXPECT_EQ(ends[0].text, "sample");
    // Both notices carry the same text, so committing the second one leaves the cell at "sample".
    EXPECT_EQ(ends[1].text, "sample");
    EXPECT_EQ(Text(0, 1), "sample");
    tqEditCell* below = grid->OpenEditCell();
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->Row(), 1);
    EXPECT_EQ(below->Column(), 1);
    QTest::keyClicks(below, "zzz");
    QTest::keyClick(below, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(ends.size(), 3u);
    // Escape still sends a notice, but without text, and the typed "zzz" never reaches the cell.
    EXPECT_FALSE(ends[2].hasText);
    EXPECT_EQ(Text(1, 1), "r1c1");
}

// With 30 rows the last one is 29. Moves past an edge stop there, as PageDown from row 28 does,
// while Tab and Backtab wrap between rows: (3, 2) goes on to (4, 0) and (3, 0) back to (2, 2).
TEST_F(GridTest, NavigationKeysMoveTheEditToNeighbouringCells) {
    Rows(30);
    const struct {
        int row, column;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int toRow, toColumn;
    } cases[] = {
        {0, 1, Qt::Key_Up, Qt::NoModifier, 0, 1},         {2, 1, Qt::Key_Up, Qt::NoModifier, 1, 1},
        {2, 1, Qt::Key_Down, Qt::NoModifier, 3, 1},       {2, 0, Qt::Key_Left, Qt::ControlModifier, 2, 0},
        {2, 1, Qt::Key_Left, Qt::ControlModifier, 2, 0},  {2, 1, Qt::Key_Right, Qt::ControlModifier, 2, 2},
        {2, 1, Qt::Key_End, Qt::ControlModifier, 29, 1},  {9, 1, Qt::Key_Home, Qt::ControlModifier, 0, 1},
        {0, 0, Qt::Key_Backtab, Qt::ShiftModifier, 0, 0}, {3, 0, Qt::Key_Backtab, Qt::ShiftModifier, 2, 2},
        {3, 1, Qt::Key_Tab, Qt::NoModifier, 3, 2},        {3, 2, Qt::Key_Tab, Qt::NoModifier, 4, 0},
        {1, 1, Qt::Key_PageUp, Qt::NoModifier, 0, 1},     {28, 1, Qt::Key_PageDown, Qt::NoModifier, 29, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " key " << c.key);
        // Every case opens its own starting cell, so none depends on where the previous one ended.
        tqEditCell* cell = grid->EditCell(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        QTest::keyClick(cell, c.key, c.mods);
        QCoreApplication::processEvents();
        ASSERT_NE(grid->OpenEditCell(), nullptr);
        EXPECT_EQ(grid->OpenEditCell()->Row(), c.toRow);
        EXPECT_EQ(grid->OpenEditCell()->Column(), c.toColumn);
    }
}

TEST_F(GridTest, TypingWidensTheCellUpToTheListsRightEdge) {
    Rows(2);
    tqEditCell* cell = grid->EditCell(0, 2);
    ASSERT_NE(cell, nullptr);
    const int start = cell->width();
    QTest::keyClicks(cell, "a rather long text for this narrow column");
    EXPECT_GT(cell->width(), start);
    QTest::keyClicks(cell, QString(200, 'w'));
    // QRect::right() is left + width - 1, so the last pixel inside the viewport is its width minus
    // 1.
    EXPECT_EQ(cell->geometry().right(), grid->viewport()->width() - 1);
}

TEST_F(GridTest, ACellOutOfViewIsScrolledInBeforeItsEditorOpens) {
    Rows(3);
    for (int c = 0; c < 3; ++c)
        grid->setColumnWidth(c, 300);
    // Lets the pending layout run, so that the scroll bar's maximum already reflects the 900
    // pixels of columns when it is read.
    QCoreApplication::processEvents();
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Makes sure the cell really starts out of view, as the test would prove nothing otherwise.
    ASSERT_LT(grid->visualRect(grid->model()->index(0, 0)).left(), 0);
    tqEditCell* cell = grid->EditCell(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_GE(cell->geometry().left(), 0);
    // The editor begins 4 pixels inside the cell's left edge, measured after the scroll.
    EXPECT_EQ(cell->geometry().left(), grid->visualRect(grid->model()->index(0, 0)).left() + 4);
}

TEST_F(GridTest, TheHeadersContextMenuChoosesAColumnOrReportsTheSpaceBeyond) {
    Rows(2);
    QHeaderView* header = grid->horizontalHeader();
    // The signal is emitted by hand with a position in header coordinates: 5 pixels into column 1,
    // then 380, past the last column.
    emit header->customContextMenuRequested(QPoint(header->sectionPosition(1) + 5, 5));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, grid_message::HeaderColumn);
    EXPECT_EQ(grid->CurrentColumn(), 1);
    emit header->customContextMenuRequested(QPoint(380, 5));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].id, grid_message::RightOfColumns);
}

TEST_F(GridTest, DroppedFilesFillOneRowEachWithTheirWholePath) {
    Rows(5);
    // This path has 316 characters and must arrive uncut.
    const QString deep = "/data/" + QString(300, 'd') + "/array.txt";
    grid->DropFiles(CellCentre(4, 2), {"/a/one.txt", deep, "/a/three.txt"});
    // Three files starting at row 4 need rows 4 to 6, so the five rows grow to seven.
    EXPECT_EQ(grid->rowCount(), 7);
    EXPECT_EQ(Text(4, 2), "/a/one.txt");
    EXPECT_EQ(Text(5, 2), deep);
    EXPECT_EQ(Text(6, 2), "/a/three.txt");
    ASSERT_EQ(messages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[static_cast<std::size_t>(i)].id, grid_message::FileDropped);
        // w carries the row that was filled and l the column of the drop.
        EXPECT_EQ(messages[static_cast<std::size_t>(i)].w, 4 + i);
        EXPECT_EQ(messages[static_cast<std::size_t>(i)].l, 2);
    }
}
