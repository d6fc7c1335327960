// The data-matrix window on a session made by script: painted cells, clicks and keys, and the tree strip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/dc.h"
#include "script/registration/builtin_registration.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/matrix_colours.h"
#include "views/matrix/menu_button.h"

using session::KPalette;
using session::KSelection;
using session::KSubsetAccess;
using session::Session;

namespace {

using testing_support::PixelAt;

using views::KDendrFrame;

// The side columns of the window (XPane1 and XPane3 with the splitter's two bars): what is left of a
// window's width goes to the matrix.
constexpr int kSides = 185 + 185 + 2 * KDendrFrame::kSplitterBar;

// Five genes over four arrays; gene 2 lacks array 3, gene 4 lacks array 1.
const char* kScript = R"(CreateSession(5, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, -1); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
)";

// The pane sizes go to a settings folder of the test's own, never the user's.
struct WindowFixture : testing::Test {
    // Members are destroyed in reverse order, so the window, which is built on a reference to the
    // session, goes first while the session is still alive. Keep this order of declaration.
    std::unique_ptr<Session> session;
    std::unique_ptr<KDendrFrame> window;

    // The extra text is appended to kScript and runs in the same program, so it can use the script
    // variable l declared there. The session is replaced before the window, so a test that calls
    // Open twice must reset the window first, or the old window would outlive its session. A
    // failed ASSERT in here returns from Open only, not from the calling test.
    void Open(const std::string& more = "") {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(std::string(kScript) + more);
        program.Run(ProgressLink());
        // The first subset is just a starting value; the loop replaces it with the one named
        // "Complete set", wherever that stands in the list.
        KSubsetAccess subset = session->Subsets().at(0);
        for (const KSubsetAccess& s : session->Subsets())
            if (s.GetName() == "Complete set") subset = s;
        window = std::make_unique<KDendrFrame>(*session, session->FindVariable("expr"), subset);
        // Room for four columns and five rows of 16 pixels beside the side panes, with 40 pixels
        // to spare each way, so that the whole matrix shows unscrolled. Cell() relies on this.
        window->resize(kSides + 16 * 4 + 40, 157 + 16 * 5 + 40);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QImage Matrix() { return window->MatrixPane()->grab().toImage(); }
    // The centre of a cell in pane pixels. The arguments are row, then column, while QPoint takes
    // x first: Cell(2, 1) is x = 1 * 16 + 8 = 24 and y = 2 * 16 + 8 = 40. It holds only while the
    // pane is unscrolled and the columns are 16 pixels wide.
    QPoint Cell(int r, int c) { return QPoint(c * 16 + 8, r * 16 + 8); }
};

TEST_F(WindowFixture, PaintsEachCellInItsPaletteColourAndAbsentCellsGrey) {
    Open();
    EXPECT_EQ(window->Title(), "Complete set: expr");
    const views::MatrixPaintSource& s = window->Source();
    ASSERT_EQ(s.rowEntries.size(), 5u);
    ASSERT_EQ(s.colEntries.size(), 4u);
    // The expected colours come from a palette of the test's own with the same built-in scheme, so
    // the pixels are checked against the palette's rule and not against fixed numbers.
    KPalette green;
    green.ApplyBuiltIn(KPalette::kGreenRed2);
    const QImage img = Matrix();
    const float lo = s.rangeMin, hi = s.rangeMax;
    // The scaling below divides by hi - lo, so an empty range would make every expected colour
    // meaningless.
    EXPECT_LT(lo, hi);
    // Rows and columns count from 0 here but from 1 in the script: {1, 2} is gene 2 on array 3 and
    // {3, 0} is gene 4 on array 1, the two pairs that were not set. For absent cells v is not
    // used.
    struct Case {
        int r, c;
        float v;
        bool absent;
    } const cases[] = {{0, 0, -2, false}, {0, 3, 1, false}, {1, 2, 0, true},
                       {2, 0, 3, false},  {3, 0, 0, true},  {4, 3, -2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << "," << k.c);
        const QPoint p = Cell(k.r, k.c);
        // The colour depends on where the value lies between rangeMin (0) and rangeMax (1). In a
        // range of -2 to 3, the value 1 would give (1 + 2) / 5 = 0.6.
        const ColorRef want = k.absent ? green.AbsentColour() : green.ColourAt((k.v - lo) / (hi - lo));
        EXPECT_EQ(PixelAt(img, p.x(), p.y()), want);
    }
}

TEST_F(WindowFixture, ClicksAndKeysMoveTheCurrentCellAndSelect) {
    Open();
    auto* pane = window->MatrixPane();
    // Held as a reference, so each check below reads the window's state after the latest event
    // without fetching the source again.
    const views::MatrixPaintSource& s = window->Source();
    QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, Cell(2, 1));
    EXPECT_EQ(s.currentRow, 2);
    EXPECT_EQ(s.currentCol, 1);
    KSelection* rows = session->GetSelection(true);
    KSelection* cols = session->GetSelection(false);
    ASSERT_TRUE(rows && cols);
    EXPECT_FALSE(rows->HasSelected()); // a plain click selects nothing

    // From the clicked cell (2, 1), Down and Right lead to (3, 2), then Up and Left lead back, so
    // each arrow is covered and the steps end where they began.
    QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(s.currentRow, 3);
    QTest::keyClick(pane, Qt::Key_Right);
    EXPECT_EQ(s.currentCol, 2);
    QTest::keyClick(pane, Qt::Key_Up);
    QTest::keyClick(pane, Qt::Key_Left);
    EXPECT_EQ(s.currentRow, 2);
    EXPECT_EQ(s.currentCol, 1);

    // Control toggles the row entry and the column entry of the cell.
    QTest::mouseClick(pane, Qt::LeftButton, Qt::ControlModifier, Cell(4, 3));
    // Selections are indexed by table entry, not by screen row or column, hence the way through
    // rowEntries and colEntries.
    EXPECT_TRUE(rows->IsSelected(s.rowEntries[4]));
    EXPECT_TRUE(cols->IsSelected(s.colEntries[3]));
    QTest::mouseClick(pane, Qt::LeftButton, Qt::ControlModifier, Cell(4, 3));
    EXPECT_FALSE(rows->IsSelected(s.rowEntries[4]));

    // Shift toggles the range from the current row to the clicked one as a set.
    QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, Cell(1, 0));
    // The plain click made row 1 current, so the range is rows 1 to 3. Row 4 was toggled twice
    // above and is clear again, which is why the loop can expect rows 0 and 4 to be unselected.
    QTest::mouseClick(pane, Qt::LeftButton, Qt::ShiftModifier, Cell(3, 0));
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rows->IsSelected(s.rowEntries[r]), r >= 1 && r <= 3) << r;

    // Below the last row: the row stays.
    EXPECT_FALSE(window->SetCurrentCell(0, -1, 16 * 50, false));
    // The y of 800 lies far past the 80 pixels of the five rows. Row 3 is where the Shift click
    // left the current row, so that click moves it as well as selecting.
    EXPECT_EQ(s.currentRow, 3);
}

TEST_F(WindowFixture, ArrowKeysWithoutCurrentCellDoNothing) {
    Open();
    // A new window has no current cell, shown as -1 in both indices. Down must not simply add one,
    // which would turn -1 into row 0.
    QTest::keyClick(window->MatrixPane(), Qt::Key_Left);
    QTest::keyClick(window->MatrixPane(), Qt::Key_Down);
    EXPECT_EQ(window->Source().currentRow, -1);
    EXPECT_EQ(window->Source().currentCol, -1);
}

TEST_F(WindowFixture, ClusteredRowsFollowTheTreeAndTheStripFindsTheBranch) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    Dendrogram* tree = window->RowDendrogram();
    ASSERT_TRUE(tree && tree->HasTree());
    std::vector<std::int32_t> leaves;
    tree->Root()->GetLeaves(leaves);
    const views::MatrixPaintSource& s = window->Source();
    // An ASSERT, because the loop uses the index of a leaf to read rowEntries.
    ASSERT_EQ(leaves.size(), s.rowEntries.size());
    for (std::size_t i = 0; i < leaves.size(); ++i)
        EXPECT_EQ(s.rowEntries[i], std::uint32_t(leaves[i]));
    EXPECT_TRUE(window->TreeUpToDate(true));

    // The strip is drawn, and a click at a node point puts the branch cursor on that node.
    views::KDendrView* strip = window->RowStrip();
    const QImage img = strip->grab().toImage();
    // Counts pure black pixels. The mask drops the alpha byte, which would otherwise keep an
    // opaque black pixel from comparing equal to 0.
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            inked += (img.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(inked, 20);
    views::StripGeometry g = strip->Geometry();
    views::LayoutStripLevels(g);
    // With five leaves, at least one child of the root is an inner node, as two leaf children
    // would make a tree of two leaves. So when first is a leaf, second is not.
    DendroNode* inner =
        tree->Root()->first->IsLeaf() ? tree->Root()->second.get() : tree->Root()->first.get();
    // The node's height is in tree units; Scale() turns it into strip pixels. The x is used as it
    // stands, after the levels have been laid out for the strip's own geometry.
    const int y = static_cast<int>(inner->middleY * g.Scale());
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(inner->x, y));
    EXPECT_EQ(strip->cursor, inner);
}

TEST_F(WindowFixture, FollowsTheSessionOnRefresh) {
    Open();
    // The image keeps its own pixels, so it still shows the old state after the repaint. The
    // compared cell is gene 2 on array 3, which starts absent and gets a value from the script.
    const QImage before = Matrix();
    script::KProgram p = session->NewProgram();
    p.SetSource("SetDataVal(LayerByName(\"expr\"), 2, 3, 50);");
    p.Run(ProgressLink());
    window->Refresh();
    const QImage after = Matrix();
    EXPECT_NE(PixelAt(before, Cell(1, 2).x(), Cell(1, 2).y()), PixelAt(after, Cell(1, 2).x(), Cell(1, 2).y()));
}

} // namespace

namespace {

TEST_F(WindowFixture, SimilarityViewPaintsTheTreesCodesInTheBlueRamp) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    ASSERT_TRUE(window->HasSimilarityView());
    // Views are numbered from 0 and the similarity matrix is 3, the last one even with a tree, so
    // 4 is refused.
    EXPECT_FALSE(window->ShowView(4));
    ASSERT_TRUE(window->ShowView(3));
    EXPECT_TRUE(window->IsSymmetric());
    EXPECT_EQ(window->ShownView(), 3);
    // The similarity matrix has a column for each of the five genes instead of the four arrays, so
    // the window grows by one column to show it whole.
    window->resize(kSides + 16 * 5 + 40, 157 + 16 * 5 + 40);
    QApplication::processEvents();
    // Digits drawn over a cell could cover its centre, which is the pixel compared below.
    window->Repr().showNumbers = 0;
    window->Refresh();
    const views::SimilarityPaintSource& s = window->Similarity();
    const Dendrogram* tree = window->RowDendrogram();
    const QImage img = Matrix();
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b) {
            SCOPED_TRACE(testing::Message() << a << "," << b);
            const QPoint p = Cell(a, b);
            // A diagonal cell is not in the ramp's colour for its value: its centre is red while
            // its top left corner is dark blue, so both points are checked.
            if (a == b) {
                EXPECT_EQ(PixelAt(img, p.x(), p.y()), ColorRef(250, 0, 0));
                EXPECT_EQ(PixelAt(img, b * 16, a * 16), ColorRef(0, 0, 85));
                continue;
            }
            // A screen position is first mapped to the tree's own numbering. The pair is then read
            // with the larger index first, so indices 1 and 3 in either order read Cell(3, 1).
            const int i = s.matrixIndex[a], j = s.matrixIndex[b];
            const std::uint16_t code = tree->Matrix().Cell(std::max(i, j), std::min(i, j));
            // Turns a stored code back into a similarity. Code 0 gives 1.0; with a MinCorr of -1
            // the divisor is 2 * 16000 = 32000, so code 16000 gives 1 - 0.5 = 0.5.
            const float x = static_cast<float>(1.0 - code / ((1.0 - tree->MinCorr()) * 16000.0));
            EXPECT_EQ(PixelAt(img, p.x(), p.y()), views::SimilarityColour(x, 0.0f));
        }
    // With numbers the diagonal reads "100.0" in red on the darkest blue.
    window->Repr().showNumbers = 1;
    window->Refresh();
    const QImage numbers = Matrix();
    // Columns twice the row height make room for the numbers.
    EXPECT_EQ(window->Similarity().w, 32);
    // Searches the diagonal cell (1, 1), which now spans x 32 to 63 and y 16 to 31. A few reddish
    // pixels are enough, since the exact shape of the digits depends on the font.
    int red = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            red += PixelAt(numbers, x, y).Red() > 120;
    EXPECT_GT(red, 3);
    EXPECT_EQ(PixelAt(numbers, 32, 16), ColorRef(0, 0, 85));

    ASSERT_TRUE(window->ShowView(1));
    EXPECT_FALSE(window->IsSymmetric());
}

} // namespace

namespace {

// The test depends on the stored sizes being the defaults when it starts and puts them back at the
// end; if it stops halfway, later windows open with 220 and 90.
TEST_F(WindowFixture, PaneSizesAreKeptInTheWindowsSection) {
    Open();
    EXPECT_EQ(window->RowStripWidth(), 185);
    EXPECT_EQ(window->ColStripHeight(), 157);
    window->SetPaneSizes(220, 90);
    // The matrix starts one splitter bar beyond the side panes.
    EXPECT_EQ(window->MatrixPane()->x(), 220 + KDendrFrame::kSplitterBar);
    EXPECT_EQ(window->MatrixPane()->y(), 90 + KDendrFrame::kSplitterBar);
    // Needed before the second Open as well, which replaces the session before the window.
    window.reset();
    // The fallback is 0, so a key that was not written fails the check instead of passing by
    // default.
    EXPECT_EQ(platform::AppProfile().GetProfileInt("Windows", "XPane1", 0), 220);
    EXPECT_EQ(platform::AppProfile().GetProfileInt("Windows", "YPane1", 0), 90);
    Open();
    EXPECT_EQ(window->RowStripWidth(), 220);
    EXPECT_EQ(window->ColStripHeight(), 90);
    // Back to the defaults for the other tests.
    window->SetPaneSizes(185, 157);
}

} // namespace

namespace {

TEST_F(WindowFixture, CollapsedBranchesBecomeStripsAlignedWithTheTree) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n"
         "RowDendrogramCollapse('Complete set', l, 0, 2, 1 == 1);\n");
    Dendrogram* tree = window->RowDendrogram();
    ASSERT_TRUE(tree && tree->HasTree());
    std::vector<DendroNode*> collapsed;
    tree->Root()->CollectCollapsed(collapsed);
    const views::MatrixPaintSource& s = window->Source();
    // Strip k is compared with collapsed node k, so both lists must have the same length and run
    // in the same order.
    ASSERT_EQ(s.strips.size(), collapsed.size());
    // Without a collapsed branch the loop would check nothing and the test would still pass.
    ASSERT_FALSE(collapsed.empty());
    for (std::size_t k = 0; k < collapsed.size(); ++k) {
        SCOPED_TRACE(k);
        const views::CollapsedStrip& strip = s.strips[k];
        EXPECT_EQ(strip.leafCount, collapsed[k]->LeafCount());
        // The strip starts and ends where the tree draws the branch.
        EXPECT_EQ(views::RowPosition(s, strip.firstEntry), s.h * collapsed[k]->topY / 100);
        // The first entry below the strip. A strip that begins at entry 1 with 3 leaves ends at
        // entry 4; if the strip reaches the last of the five rows, there is no next entry to
        // measure.
        const int after = strip.firstEntry + strip.leafCount;
        if (after < static_cast<int>(s.rowEntries.size())) {
            // The tree counts 100 units to a row, so with rows 16 pixels high a bottomY of 300
            // lies at pixel 48.
            EXPECT_EQ(views::RowPosition(s, after), s.h * collapsed[k]->bottomY / 100);
        }
        // A press on the strip moves nothing.
        const int y = views::RowPosition(s, strip.firstEntry) + 2;
        QTest::mouseClick(window->MatrixPane(), Qt::LeftButton, Qt::NoModifier, QPoint(8, y));
        EXPECT_EQ(s.currentRow, -1);
    }
}

TEST_F(WindowFixture, FollowsASubsetChangeThroughItsUpdateInterface) {
    Open();
    KSubsetAccess subset = *session->CompleteSet();
    EXPECT_EQ(subset.FindAnalysisView(Dendrogram::kTypeId, true), window.get());
    // Shortens the subset's rows directly, without any notice, so the window can learn of it only
    // through the AxisNotice call that follows.
    subset.GetSubset().Rows().Entries().pop_back();
    subset.FindAnalysisView(Dendrogram::kTypeId, true)->AxisNotice(1, true);
    EXPECT_EQ(window->Source().rowEntries.size(), 4u);
    // A destroyed window must no longer be found through the subset, or a later notice would go to
    // a dead object.
    window.reset();
    EXPECT_EQ(subset.FindAnalysisView(Dendrogram::kTypeId, true), nullptr);
}

} // namespace

namespace {

TEST_F(WindowFixture, TooltipsNameTheCellAndKeysKeepTheCurrentCellInView) {
    Open();
    // A hit is numbered column + row * columns: x = 19 is column 1 and y = 35 is row 2, so the
    // result is 1 + 2 * 4 = 9. ToolText takes the same number.
    EXPECT_EQ(window->ToolHitTest(16 + 3, 2 * 16 + 3), 1 + 2 * 4);
    // The program's value template: the layer, the value and error, the row's internal name, the column's time.
    EXPECT_TRUE(window->ToolText(1 + 2 * 4).startsWith("expr : (2.00,0)\n 0002\n")) << window->ToolText(9).toStdString();
    EXPECT_TRUE(window->ToolText(2 + 1 * 4).startsWith("expr : (Absent,Absent)\n 0001\n"));
    // One pixel past the matrix: its columns end at x = 64 and its rows at y = 80.
    EXPECT_EQ(window->ToolHitTest(4 * 16 + 1, 3), -1);
    EXPECT_EQ(window->ToolHitTest(3, 5 * 16 + 1), -1);
    // With a row skip of 2 even a point over the matrix gives no hit. It is set back to 1 before
    // the scrolling part, whose Refresh takes it up.
    window->Repr().GetRowBlock().skip = 2;
    window->Refresh();
    EXPECT_EQ(window->ToolHitTest(3, 3), -1);
    window->Repr().GetRowBlock().skip = 1;

    // A window two rows high: moving down keeps the current row visible.
    window->resize(kSides + 16 * 4 + 40, 157 + 2 * 16 + 20);
    window->Refresh();
    QApplication::processEvents();
    QTest::mouseClick(window->MatrixPane(), Qt::LeftButton, Qt::NoModifier, Cell(0, 0));
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(window->MatrixPane(), Qt::Key_Down);
    EXPECT_EQ(window->Source().currentRow, 4);
    const int page = window->MatrixPane()->height();
    // Row 4 covers pixels 64 to 80 of the whole matrix. The two checks together mean that it is
    // entirely in view: the scroll position is not below its top, and the page reaches its bottom.
    EXPECT_LE(window->RowPos(), 4 * 16);
    EXPECT_GE(window->RowPos() + page, 5 * 16);
}

} // namespace

namespace {

TEST_F(WindowFixture, DraggingWithShiftSelectsTheRangeAndPastTheEdgeScrolls) {
    Open();
    window->resize(kSides + 16 * 4 + 40, 157 + 2 * 16 + 20);
    QApplication::processEvents();
    auto* pane = window->MatrixPane();
    KSelection* rows = session->GetSelection(true);
    // Pressed without a release, so that the move below arrives as part of a drag that began at
    // row 0.
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, Cell(0, 0));
    // A drag below the pane with Shift held moves on row by row and scrolls.
    QMouseEvent move(QEvent::MouseMove, QPointF(8, pane->height() + 5),
                     pane->mapToGlobal(QPointF(8, pane->height() + 5)), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    // The event is built by hand because QTest::mouseMove has no argument for the Shift key.
    // sendEvent returns after it has been handled, so the checks can follow at once.
    QApplication::sendEvent(pane, &move);
    EXPECT_GT(window->Source().currentRow, 0);
    EXPECT_GT(window->RowPos(), 0);
    // Rows from the press on take the value opposite to the pressed row's.
    EXPECT_TRUE(rows->IsSelected(window->Source().rowEntries[window->Source().currentRow]));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, Cell(0, 0));
}

} // namespace

namespace {

TEST_F(WindowFixture, ALayerResizedByAScriptIsReadSafelyBeforeTheRefresh) {
    Open();
    script::KProgram p = session->NewProgram();
    p.SetSource("DiscardLayer(LayerByName(\"expr\"));");
    p.Run(ProgressLink());
    // Painted before any refresh: every cell reads as absent, nothing reads freed pairs.
    const QImage img = Matrix();
    KPalette green;
    green.ApplyBuiltIn(KPalette::kGreenRed2);
    // Gene 1 on array 1 held -2, so the absent colour here can only come from the discarded layer.
    EXPECT_EQ(PixelAt(img, Cell(0, 0).x(), Cell(0, 0).y()), green.AbsentColour());
    EXPECT_TRUE(window->ToolText(0).startsWith("expr : (Absent,Absent)\n"));
}

} // namespace

namespace {

// The drop-down below the matrix chooses its view; the similarity matrix is offered while the tree has one.
TEST_F(WindowFixture, ViewButtonChoosesTheMatrixViewBesideTheBar) {
    Open();
    auto* button = window->findChild<views::KMenuButton*>("KArrayTabWnd");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->ItemCount(), 3);
    EXPECT_EQ(button->text(), "Expression Values");
    // A menu command is the first command's number plus the item's index, so + 2 picks the third
    // item.
    button->OnMenuCommand(views::KMenuButton::kFirstCommand + 2);
    EXPECT_EQ(window->ShownView(), 2);
    EXPECT_EQ(button->text(), "Range View");
    // The other direction: changing the view from code must update the button's current item and
    // text too.
    ASSERT_TRUE(window->ShowView(1));
    EXPECT_EQ(button->CurrentItem(), 1);
    EXPECT_EQ(button->text(), "Error Flags");

    // Four columns fit: the button fills the strip below the matrix. Narrowed, the bar takes the left.
    const QRect m = window->MatrixPane()->geometry();
    EXPECT_FALSE(window->HorzBar()->isVisible());
    EXPECT_EQ(button->geometry().left(), m.left());
    // QRect::bottom() is the last row of pixels inside the rectangle, so the next free one is
    // bottom() + 1. The same holds for right() below.
    EXPECT_EQ(button->geometry().top(), m.bottom() + 1);
    // Leaves 40 pixels for columns that need 64, which makes the horizontal bar necessary. The
    // button may then take at most two thirds, 2 * 40 / 3 = 26 pixels.
    window->resize(kSides + 40, window->height());
    QApplication::processEvents();
    EXPECT_TRUE(window->HorzBar()->isVisible());
    EXPECT_EQ(window->HorzBar()->geometry().right() + 1, button->geometry().left());
    EXPECT_LE(button->width(), 2 * (window->width() - kSides) / 3);
}

TEST_F(WindowFixture, ViewButtonOffersTheSimilarityMatrixWithATree) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    auto* button = window->findChild<views::KMenuButton*>("KArrayTabWnd");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->ItemCount(), 4);
    // Triggers the menu's own action, so the link from the action to the window is covered too,
    // not just the command handler.
    button->Menu()->actions().at(3)->trigger();
    EXPECT_TRUE(window->IsSymmetric());
    EXPECT_EQ(button->text(), "Similarity Matrix");
}

} // namespace
