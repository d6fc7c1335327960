// The page layout of a data window: the default objects, their placement, the cut into pages, the
// impossible layouts, the handles and their drags, zooming and moving objects, and the overview.
#include <gtest/gtest.h>

#include "foundation/message_box.h"
#include "platform/qt/dc.h"
#include "platform/qt/testing/gui_testing.h"
#include "views/print/annotation_print_objects.h"
#include "views/print/matrix_print_objects.h"
#include "views/print/page_layout.h"
#include "views/print/printer_settings.h"
#include "views/print/tests/fake_print_source.h"

using print_test::FakeSource;
using testing_support::ScopedBoxAnswers;
using views::PageLayout;
using views::PrinterSettings;
using views::PrintObjectImpl;
using views::Rect;

namespace page_layout_test {

// A system without printers: the PDF printer, A4 at 600 dots per inch.
class NoPrinters : public views::PrinterSystem {
public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
};

std::unique_ptr<PrinterSettings> PdfPrinter() {
    auto settings = std::make_unique<PrinterSettings>(std::make_unique<NoPrinters>());
    settings->InitDefault();
    return settings;
}

class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer_ = PdfPrinter();
        ASSERT_NE(printer_->InfoDC(), nullptr);
        ASSERT_EQ(printer_->InfoDC()->horzSize, 210);
        ASSERT_EQ(printer_->InfoDC()->vertSize, 297);
        layout_ = std::make_unique<PageLayout>(*printer_);
    }
    // The layout of a window of rows x columns; the boxes it shows are answered and kept.
    void Build(int rows, int columns) {
        source_ = std::make_unique<FakeSource>(rows, columns);
        ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    }
    PrintObjectImpl& V(int i) { return *layout_->VerticalList().at(static_cast<std::size_t>(i)); }
    PrintObjectImpl& H(int i) { return *layout_->HorizontalList().at(static_cast<std::size_t>(i)); }

    ScopedBoxAnswers boxes_{{}, message_box::IdYes};
    std::unique_ptr<PrinterSettings> printer_;
    std::unique_ptr<PageLayout> layout_;
    std::unique_ptr<FakeSource> source_;
};

TEST_F(PageLayoutTest, DefaultLayoutPlacesTheObjectsInTheirListsAndSections) {
    Build(40, 10);
    // Page and printable area in hundredths of a millimetre, margins of 7 mm.
    EXPECT_EQ(layout_->PageWidth(), 21000);
    EXPECT_EQ(layout_->PageHeight(), 29700);
    EXPECT_EQ(layout_->PrintableRect(), (Rect{700, 700, 20300, 29000}));
    const char* vertical[] = {"Dendrogram", "Expression Values", "Groups", "Textfields", "Profiles", "Similarity"};
    const char* horizontal[] = {"Dendrogram", "Scale", "Histogram", "Profile Descriptions (Genes)",
                                "Profile Descriptions (Arrays)", "Textfields", "Groups", "Profiles"};
    ASSERT_EQ(layout_->VerticalList().size(), 6u);
    ASSERT_EQ(layout_->HorizontalList().size(), 8u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(V(i).Name(), vertical[i]);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(H(i).Name(), horizontal[i]);
    // Without trees and profiles those objects are off; the keys start hidden.
    const bool verticalOn[] = {false, true, true, true, false, false};
    const bool horizontalOn[] = {false, false, false, false, false, true, true, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(V(i).enabled, verticalOn[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(H(i).enabled, horizontalOn[i]) << i;
    // The groups go to the right and bottom headers, the trees to the left and top ones.
    EXPECT_FALSE(V(0).inMain);
    EXPECT_TRUE(V(0).firstSide);
    EXPECT_FALSE(V(2).inMain);
    EXPECT_FALSE(V(2).firstSide);
    EXPECT_FALSE(H(6).inMain);
    EXPECT_FALSE(H(6).firstSide);
    EXPECT_TRUE(H(5).inMain);
    // The matrix is 30 x the pixel extents; the column text field lines up with it, 5 mm deep.
    EXPECT_EQ(V(1).rect, (Rect{0, 600, 4800, 19800}));
    EXPECT_EQ(H(5).rect, (Rect{0, 0, 4800, 500}));
    EXPECT_EQ(V(3).rect, (Rect{4900, 600, 5400, 19800}));
    // A header's extent counts the spacing after its object.
    EXPECT_EQ(layout_->RightHeaderWidth(), 1100);
    EXPECT_EQ(layout_->BottomHeaderHeight(), 1100);
    EXPECT_EQ(layout_->LeftHeaderWidth(), 0);
    EXPECT_EQ(layout_->TotalWidth(), 5500);
    EXPECT_EQ(layout_->TotalHeight(), 19800);
    EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(PageLayoutTest, RowsThatFitMakeOnePageEndingTwoPitchesAfterTheLastRow) {
    Build(40, 10);
    EXPECT_DOUBLE_EQ(layout_->RowPitch(), 480.0);
    EXPECT_DOUBLE_EQ(layout_->ColumnPitch(), 480.0);
    ASSERT_EQ(layout_->Pages().size(), 1u);
    // Rows: the column band 600, forty rows 19200, and two pitches of room.
    EXPECT_EQ(layout_->Pages()[0], (Rect{0, 0, 6360, 20760}));
    EXPECT_EQ(layout_->PageColumns(), 1);
    EXPECT_EQ(layout_->PageRows(), 1);
    EXPECT_EQ(layout_->CurrentPageIndex(), 0);
}

TEST_F(PageLayoutTest, PagesAreCutAtTheRowThatNoLongerFitsAndOrderedColumnByColumn) {
    Build(100, 100);
    // Main area: 19600 less the right header, 28300 less the bottom header.
    // Row 56 would end at 27480 > 27200: the cut is at the fill before it; columns likewise at 18240.
    const std::vector<Rect> expected{{0, 0, 18240, 27000},     {0, 27000, 18240, 49560},
                                     {18240, 0, 36480, 27000}, {18240, 27000, 36480, 49560},
                                     {36480, 0, 49560, 27000}, {36480, 27000, 49560, 49560}};
    EXPECT_EQ(layout_->Pages(), expected);
    EXPECT_EQ(layout_->PageColumns(), 3);
    EXPECT_EQ(layout_->PageRows(), 2);
}

TEST_F(PageLayoutTest, ACollapsedBlockTakesAFifthOfAPitchPerEntryAndIsCutAtPageHeights) {
    source_ = std::make_unique<FakeSource>(200, 4);
    // Entries 10..189 in one block: 180 entries drawn as 36 pitches.
    source_->blocks.push_back(views::PrintBlock{10, 180, 100 * 10 + 20 * 180, {}, {}});
    ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    // n - 0.8 b = 200 - 144 = 56 pitches over the matrix height 30 x 16 x 56.
    EXPECT_DOUBLE_EQ(layout_->RowPitch(), 480.0);
    // 600 + 10 rows + the block (17280) + 9 rows = 27000; the tenth row after it starts the next page.
    const std::vector<Rect> expected{{0, 0, 3480, 27000}, {0, 27000, 3480, 28440}};
    EXPECT_EQ(layout_->Pages(), expected);

    // A block longer than a page is cut at multiples of the page height.
    FakeSource longer(1100, 4);
    longer.blocks.push_back(views::PrintBlock{10, 1000, 100 * 10 + 20 * 1000, {}, {}});
    PageLayout layout(*printer_);
    ASSERT_TRUE(layout.SetDefaultLayout(&longer));
    EXPECT_DOUBLE_EQ(layout.RowPitch(), 480.0);
    std::vector<int> tops;
    for (const Rect& page : layout.Pages())
        tops.push_back(page.top);
    ASSERT_GE(tops.size(), 4u);
    EXPECT_EQ(std::vector<int>(tops.begin(), tops.begin() + 4), (std::vector<int>{0, 27200, 54400, 81600}));
}

TEST_F(PageLayoutTest, APageThatMeetsNoObjectIsLeftOut) {
    source_ = std::make_unique<FakeSource>(100, 10);
    source_->fieldPixels[0] = 2000;
    ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    // The text field runs 60500 wide beside the matrix but only 10 mm down.
    PrintObjectImpl& text = V(3);
    ASSERT_EQ(text.Name(), "Textfields");
    text.SetRect(Rect{text.rect.left, text.rect.top, text.rect.right, text.rect.top + 1000});
    layout_->Layout();
    ASSERT_EQ(layout_->PageRows(), 2);
    ASSERT_GE(layout_->PageColumns(), 4);
    // The first page column holds the matrix in both page rows; the others only the text's top.
    EXPECT_EQ(static_cast<int>(layout_->Pages().size()), layout_->PageColumns() + 1);
    for (const Rect& page : layout_->Pages())
        EXPECT_TRUE(page.left == 0 || page.top == 0);
}

TEST_F(PageLayoutTest, WithoutTheMatrixTheRowsStartAtOneCentimetreAndTheColumnObjectsStay) {
    Build(40, 10);
    const Rect columnText = H(5).rect;
    V(1).enabled = false;
    layout_->Layout();
    EXPECT_EQ(V(3).rect.top, 1000);
    EXPECT_EQ(H(5).rect, columnText);
    EXPECT_TRUE(layout_->MainColumns().empty());
}

TEST_F(PageLayoutTest, ImpossibleLayoutsSayWhyAndLeaveOneDummyPage) {
    Build(40, 10);
    V(1).enabled = false;
    V(3).enabled = false;
    layout_->Layout();
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_EQ(boxes_.Asked()[0].text, views::kNothingLeftText);
    EXPECT_EQ(layout_->Pages(), (std::vector<Rect>{Rect{0, 0, 1, 1}}));
    EXPECT_EQ(layout_->CurrentPageIndex(), 0);

    V(1).enabled = true;
    V(3).enabled = true;
    // A right header wider than the paper leaves no room for a column.
    V(2).SetRect(Rect{0, 0, 25000, V(2).rect.bottom});
    layout_->Layout();
    ASSERT_EQ(boxes_.Count(), 2u);
    EXPECT_EQ(boxes_.Asked()[1].text, views::kHeadersTooLargeText);
    EXPECT_EQ(layout_->Pages(), (std::vector<Rect>{Rect{0, 0, 1, 1}}));
}

TEST_F(PageLayoutTest, AnAxisThatEndsAtOnePixelStartsEveryRowObjectDisabled) {
    source_ = std::make_unique<FakeSource>(1, 10, 1);
    source_->axisEndOverride[0] = 1;
    ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    for (const views::PrintObject& o : layout_->VerticalList())
        EXPECT_FALSE(o->enabled) << o->Name();
}

TEST_F(PageLayoutTest, TheKeptLayoutIsOfferedOnlyWhileTheOrientationStaysTheSame) {
    Build(40, 10);
    V(3).enabled = false;
    // Yes keeps the lists as they were.
    ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_EQ(boxes_.Asked()[0].text, views::kKeepLayoutQuestion);
    EXPECT_EQ(boxes_.Asked()[0].style, message_box::YesNoCancel | message_box::IconQuestion);
    EXPECT_FALSE(V(3).enabled);
    {
        ScopedBoxAnswers no({message_box::IdNo});
        ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
        EXPECT_TRUE(V(3).enabled);
    }
    {
        V(3).enabled = false;
        ScopedBoxAnswers cancel({message_box::IdCancel});
        EXPECT_FALSE(layout_->SetDefaultLayout(source_.get()));
        EXPECT_FALSE(V(3).enabled);
    }
    // A flipped view discards the layout without asking.
    source_->vertical = false;
    ScopedBoxAnswers none;
    ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_TRUE(V(3).enabled);
}

TEST_F(PageLayoutTest, AGroupingWithoutValueEndsTheDefaultLayoutAndKeepsNoHalfLayout) {
    source_ = std::make_unique<FakeSource>(10, 10);
    source_->groupsMissing = true;
    EXPECT_THROW(layout_->SetDefaultLayout(source_.get()), KError);
    EXPECT_TRUE(layout_->VerticalList().empty());
    EXPECT_TRUE(layout_->HorizontalList().empty());
}

TEST_F(PageLayoutTest, MovesInAListFollowThePositionBeforeTheTarget) {
    Build(40, 10);
    struct Case {
        int from, to;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {3, 1, {"Dendrogram", "Textfields", "Expression Values", "Groups", "Profiles", "Similarity"}},
        {1, 3, {"Dendrogram", "Expression Values", "Textfields", "Groups", "Profiles", "Similarity"}},
        {0, PageLayout::kEndOfList, {"Expression Values", "Textfields", "Groups", "Profiles", "Similarity", "Dendrogram"}},
        // Outside the list nothing moves.
        {6, 0, {"Expression Values", "Textfields", "Groups", "Profiles", "Similarity", "Dendrogram"}},
        {0, 6, {"Expression Values", "Textfields", "Groups", "Profiles", "Similarity", "Dendrogram"}},
        {0, -1, {"Expression Values", "Textfields", "Groups", "Profiles", "Similarity", "Dendrogram"}},
    };
    for (const Case& c : cases) {
        layout_->MoveInVerticalList(c.from, c.to);
        std::vector<std::string> names;
        for (const auto& o : layout_->VerticalList())
            names.push_back(o->Name());
        EXPECT_EQ(names, std::vector<std::string>(c.order.begin(), c.order.end())) << c.from << " -> " << c.to;
    }
}

TEST_F(PageLayoutTest, ZoomScalesEveryObjectAndCutsAgain) {
    Build(100, 10);
    const int pagesBefore = static_cast<int>(layout_->Pages().size());
    layout_->ZoomIn();
    EXPECT_FLOAT_EQ(layout_->Zoom(), 1.25f);
    EXPECT_EQ(V(1).rect.Width(), 6000);
    EXPECT_GT(static_cast<int>(layout_->Pages().size()), pagesBefore);
    layout_->ZoomOut();
    EXPECT_FLOAT_EQ(layout_->Zoom(), 1.0f);
    EXPECT_EQ(V(1).rect.Width(), 4800);
}

TEST_F(PageLayoutTest, HandlesFollowTheObjectsAndTheirShownFields) {
    source_ = std::make_unique<FakeSource>(40, 10);
    source_->rowTable.AddField("Name");
    source_->rowTable.AddField("Locus");
    source_->rowTable.AddField("Chromosome");
    ASSERT_TRUE(layout_->SetDefaultLayout(source_.get()));
    auto& text = static_cast<views::TextFieldPrintObjectBase&>(V(3));
    ASSERT_EQ(text.SubItemCount(), 3u);
    // The first main-row handle is gone; the text object has a handle after each field but the last.
    const std::vector<views::LayoutHandle>& rows = layout_->Handles(1);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].startIndex, 1);
    EXPECT_EQ(rows[0].x, 4800);
    EXPECT_EQ(rows[1].startIndex, 2);
    EXPECT_EQ(rows[1].startSub, 0);
    EXPECT_EQ(rows[1].x, 5400);
    EXPECT_EQ(rows[2].startSub, 1);
    EXPECT_EQ(rows[3].startSub, -1);
    EXPECT_EQ(rows[3].x, 6400);
    // The handle under the row band sizes every row object.
    const std::vector<views::LayoutHandle>& columns = layout_->Handles(4);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.back().startIndex, 9);
}

TEST_F(PageLayoutTest, DraggingAHandleSizesTheObjectBeforeItAndTheMarginsAtTheEdges) {
    Build(40, 10);
    const double q = layout_->PreviewScale() / 30.0;
    // The handle after the matrix lies at its right edge, in pixels from the printable area's corner.
    int x = views::RoundToInt(4800 * q) + 2;
    views::HandleHit hit = layout_->HitVerticalHandle(x);
    ASSERT_EQ(hit.list, 1);
    ASSERT_EQ(hit.index, 1);
    EXPECT_EQ(x, views::RoundToInt(4800 * q));
    layout_->MoveVerticalHandle(hit, views::RoundToInt(6000 * q), 0);
    EXPECT_NEAR(V(1).rect.Width(), 6000, 60);
    // The text field follows the wider matrix.
    EXPECT_EQ(V(3).rect.left, V(1).rect.right + 100);

    // The top header's first handle is the top margin: there is no top header here, so the first
    // column handle lies at the matrix top.
    int y = views::RoundToInt(-2 * q);
    views::HandleHit none = layout_->HitHorizontalHandle(y);
    EXPECT_EQ(none.index, 0);
    EXPECT_EQ(none.list, 1);
    // Kind 1 with index 0 changes nothing.
    const Rect before = H(5).rect;
    layout_->MoveHorizontalHandle(none, 0, views::RoundToInt(2000 * q));
    EXPECT_EQ(H(5).rect, before);
}

TEST_F(PageLayoutTest, AHeaderHandlePassingAHiddenObjectShowsItAgainWhenDragged) {
    Build(40, 10);
    // Shown again while narrower than 5 mm: the layout disables it but keeps it in the right header.
    V(2).SetRect(Rect{0, V(2).rect.top, 40, V(2).rect.bottom});
    V(2).enabled = true;
    layout_->Layout();
    EXPECT_FALSE(V(2).enabled);
    const std::vector<views::LayoutHandle>& right = layout_->Handles(2);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].disabledPassed, 1);
    EXPECT_EQ(right[0].endIndex, 1);
    // Grabbed from its left side, the handle sizes the object after it, which is shown again.
    const double q = layout_->PreviewScale() / 30.0;
    const int at = views::RoundToInt((right[0].x - layout_->PageFarOrigin().x) * q);
    int x = at - 2;
    const views::HandleHit hit = layout_->HitVerticalHandle(x);
    ASSERT_EQ(hit.list, 2);
    ASSERT_EQ(hit.index, 0);
    layout_->MoveVerticalHandle(hit, at - 10, 0);
    EXPECT_TRUE(V(2).enabled);
    EXPECT_GE(V(2).rect.Width(), 100);
}

TEST_F(PageLayoutTest, HandleMarkersStandHalfAMarkerInsideThePaperWithAShadowAtTheirFullSize) {
    Build(40, 10);
    platform::qt::ImageDC dc(400, 600);
    dc.SetWindowOrg(-50, -50);
    const double q = layout_->PreviewScale() / 30.0;
    layout_->DrawHandles(dc, Rect{0, 0, views::RoundToInt(21000 * q), views::RoundToInt(29700 * q)});
    dc.SetWindowOrg(0, 0);
    // Preview scale 0.5: rounded(11.67) = 12, held to 8. The line is 12 px above the printable area's
    // corner less half a marker; the matrix handle stands at x = 80.
    const int x = 50 + 80, top = 50 - 12 + 4 - 8;
    EXPECT_EQ(dc.GetPixel(x - 1, top + 4), ColorRef(255, 255, 0));
    EXPECT_EQ(dc.GetPixel(x, top + 4), ColorRef(255, 192, 0));
    EXPECT_EQ(dc.GetPixel(x + 1, top + 4), ColorRef(255, 128, 0));
    EXPECT_EQ(dc.GetPixel(x + 2, top + 2), ColorRef(128, 128, 128));
    EXPECT_EQ(dc.GetPixel(x, top - 1), ColorRef(255, 255, 255));
}

TEST_F(PageLayoutTest, MarkerSizeAndHitToleranceFollowThePreviewScale) {
    Build(40, 10);
    // A pointer 4 pixels away finds nothing; 3 pixels away finds the handle.
    const double q = layout_->PreviewScale() / 30.0;
    int far = views::RoundToInt(4800 * q) + 4;
    EXPECT_EQ(layout_->HitVerticalHandle(far).index, -1);
    int near = views::RoundToInt(4800 * q) - 3;
    EXPECT_EQ(layout_->HitVerticalHandle(near).index, 1);
}

TEST_F(PageLayoutTest, TheOverviewScalesTheLayoutIntoItsRectangleAndFindsPagesByPoint) {
    Build(100, 100);
    Rect r{10, 20, 210, 420};
    const views::Point at = layout_->FitOverview(r);
    // u = min(400 / total height, 200 / total width).
    const double u = std::min(400.0 / layout_->TotalHeight(), 200.0 / layout_->TotalWidth());
    EXPECT_EQ(r.right, 10 + static_cast<int>(u * layout_->TotalWidth()));
    EXPECT_EQ(r.bottom, 20 + static_cast<int>(u * layout_->TotalHeight()));
    EXPECT_EQ(at, (views::Point{0, 0}));
    const Rect second = layout_->Pages()[1];
    const views::Point inside{10 + views::RoundToInt(u * (second.left + second.right) / 2),
                              20 + views::RoundToInt(u * (second.top + second.bottom) / 2)};
    EXPECT_EQ(layout_->PageAtOverviewPoint(r, inside), 1);
    EXPECT_EQ(layout_->PageAtOverviewPoint(r, views::Point{5000, 5000}), -1);
}

} // namespace page_layout_test
