// The column information-field view at small cells: the current column's text as an upright label with
// its wedge, the selected share of a dense cell, and collapsed branches of the similarity view as framed
// empty bands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/dc.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"

using session::KSelection;
using session::Session;

namespace {

using testing_support::PixelAt;

using views::KDendrFrame;
namespace gdi = platform::qt::gdi;

// The session has six rows and four columns, and each row vector carries eight numbers, two per
// column, the second of each pair 0 throughout. The variable l stays declared for the script text
// that Open appends, which runs in the same program.
const char* kScript = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1, 0, 2, 0, 3, 0, 1, 0)); SetRow(l, 2, MakeVector(2, 0, 1, 0, 0, 0, 2, 0));
SetRow(l, 3, MakeVector(3, 0, 3, 0, 1, 0, 0, 0)); SetRow(l, 4, MakeVector(0, 0, 2, 0, 2, 0, 1, 0));
SetRow(l, 5, MakeVector(1, 0, 1, 0, 1, 0, 3, 0)); SetRow(l, 6, MakeVector(2, 0, 0, 0, 3, 0, 2, 0));
)";

struct ColumnMarks : testing::Test {
    // Declared before the window, so it is destroyed after it: the window is built on a reference
    // to this session.
    std::unique_ptr<Session> session;
    std::unique_ptr<KDendrFrame> window;
    const ColorRef high = platform::qt::GetSysColor(gdi::COLOR_HIGHLIGHT);
    const ColorRef face = platform::qt::GetSysColor(gdi::COLOR_BTNFACE);
    const ColorRef windowColour = platform::qt::GetSysColor(gdi::COLOR_WINDOW);
    const ColorRef text = platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT);

    // The order matters: the built-in functions are installed before the program runs, and the
    // program must have run before the window is built, since it makes the layer variable expr and
    // the complete set that the window is given. The fixed size and the wait for exposure come
    // before any test grabs an image.
    void Open(const std::string& more = "") {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(std::string(kScript) + more);
        program.Run(ProgressLink());
        window =
            std::make_unique<KDendrFrame>(*session, session->FindVariable("expr"), *session->CompleteSet());
        window->resize(600, 420);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Sets how columns map to pixels: block is a cell's width and skip the number of entries that
    // share a cell. Block 1 with skip 2 puts two entries in one pixel, while block 3 with skip 1
    // puts entry 2 at x 6 to 8.
    void Cells(int block, int skip) {
        window->Repr().GetColBlock().block = block;
        window->Repr().GetColBlock().skip = skip;
        window->Refresh();
    }
    views::KColTextFieldView* View() {
        views::KColTextTabWnd& pane = *window->ColTextPane();
        return pane.FieldView(pane.GetCurrentIndex());
    }
    // Whether the highlight colour shows anywhere in x [x0, x1) above row `below`.
    static bool HighAbove(const QImage& img, int x0, int x1, int below, ColorRef colour) {
        // Both x1 and below are exclusive, and a below of zero or less scans nothing and gives
        // false.
        for (int y = 0; y < below; ++y)
            for (int x = x0; x < x1 && x < img.width(); ++x)
                if (PixelAt(img, x, y) == colour) return true;
        return false;
    }
};

TEST_F(ColumnMarks, ADenseCellShowsItsEntriesAsLabelsAndItsSelectedShare) {
    Open();
    Cells(1, 2);
    window->SetCurrentCell(0, 0, -1, false);
    ASSERT_EQ(window->Source().currentCol, 0);
    const int tab = std::max(views::KColTextTabWnd::kMinimumStrip, window->Repr().GetColBlock().tab);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> selected;
        ColorRef share;
    };
    // The mean of two channel values, rounded half up by adding 0.5 before the cast truncates: 0
    // and 255 give 128, 255 and 240 give 248.
    auto half = [](int a, int b) { return static_cast<std::uint8_t>(a + (b - a) * 0.5 + 0.5); };
    const Case cases[] = {
        {"none", {}, high},
        {"one of two",
         {0},
         ColorRef(half(high.Red(), face.Red()), half(high.Green(), face.Green()),
                  half(high.Blue(), face.Blue()))},
        {"both", {0, 1}, face},
    };
    // The selection lives in the session and carries over from case to case, so each round first
    // toggles off whatever is still selected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSelection* sel = session->GetSelection(false);
        for (std::uint32_t e = 0; e < 4; ++e)
            if (sel->IsSelected(e)) sel->Toggle(e);
        // The case lists positions on the screen; colEntries turns them into the entries that the
        // selection works with.
        for (std::uint32_t e : c.selected)
            sel->Toggle(window->Source().colEntries[e]);
        window->SelectionChanged(false);
        const QImage img = View()->grab().toImage();
        // The sample is taken nine rows up from the image's height: a height of 100 gives B 101
        // and row 91.
        const int B = img.height() + 1;
        EXPECT_EQ(PixelAt(img, 0, B - 10), c.share);
        // Both entries of the cell are labelled above the strip, 8 pixels apart, on the highlight.
        const int above = img.height() - tab - 5;
        EXPECT_TRUE(HighAbove(img, 0, 8, above, high));
        EXPECT_TRUE(HighAbove(img, 8, 16, above, high));
        EXPECT_FALSE(HighAbove(img, 20, 60, above, high)) << "nothing beyond the two labels";
    }
}

TEST_F(ColumnMarks, AThinColumnShowsItsTextAsALabelJoinedByAWedge) {
    Open();
    Cells(3, 1);
    // The x of 7 is the middle pixel of the third column, which spans 6 to 8.
    window->SetCurrentCell(0, 3 * 2 + 1, -1, false);
    ASSERT_EQ(window->Source().currentCol, 2);
    const QImage img = View()->grab().toImage();
    const int tab = std::max(views::KColTextTabWnd::kMinimumStrip, window->Repr().GetColBlock().tab);
    const int top = img.height() - tab + 1;
    // The current column's line over the strip, and the label from its centre - 4 (x 3) on.
    EXPECT_EQ(PixelAt(img, 6, top + 2), high);
    EXPECT_TRUE(HighAbove(img, 3, 12, top - 6, high));
    EXPECT_FALSE(HighAbove(img, 14, 60, top - 6, high));
    // The wedge starts at the column's centre just above the strip and reaches the label's width.
    EXPECT_EQ(PixelAt(img, 7, top - 1), high);
    // Four rows higher the wedge has widened from the centre to x 3 through 10.
    EXPECT_NE(PixelAt(img, 3, top - 1), high);
    EXPECT_EQ(PixelAt(img, 3, top - 5), high);
    EXPECT_EQ(PixelAt(img, 10, top - 5), high);
}

TEST_F(ColumnMarks, CollapsedBranchesOfTheSimilarityViewAreFramedEmptyBands) {
    // The dendrogram is calculated first, as the collapse works on it. Rows are collapsed although
    // the column pane is examined, because the similarity view is symmetric.
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n"
         "RowDendrogramCollapse('Complete set', l, 0, 2, 1 == 1);\n");
    window->Refresh();
    ASSERT_TRUE(window->ShowView(3));
    ASSERT_TRUE(window->IsSymmetric());
    const views::MatrixPaintSource& s = window->Source();
    ASSERT_FALSE(s.strips.empty());
    const views::CollapsedStrip& band = s.strips[0];
    const int w = window->Similarity().w;
    // The right bound is exclusive: first entry 2 with 3 leaves at width 10 gives 20 to 50, so the
    // frame lines stand at 20 and 49.
    const int left = band.firstEntry * w, right = (band.firstEntry + band.leafCount) * w;
    const QImage img = View()->grab().toImage();
    ASSERT_GT(img.width(), right);
    for (int y : {2, img.height() / 2, img.height() - 3}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(PixelAt(img, left, y), text);
        EXPECT_EQ(PixelAt(img, right - 1, y), text);
        // A fatal check, so a wrong fill reports its first pixel only.
        for (int x = left + 1; x < right - 1; ++x)
            ASSERT_EQ(PixelAt(img, x, y), windowColour) << x;
    }
}

} // namespace
