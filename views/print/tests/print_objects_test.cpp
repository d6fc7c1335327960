// The print objects: entry stepping and the label height, the value matrix's cells, the similarity
// triangle, the text fields as sub-items, the group marks, the profile scale, the legend and the key.
#include <gtest/gtest.h>

#include "platform/qt/dc.h"
#include "views/print/annotation_print_objects.h"
#include "views/print/curve_print_objects.h"
#include "views/print/matrix_print_objects.h"
#include "views/print/print_stepping.h"
#include "views/print/scale_print_objects.h"
#include "views/print/tests/fake_print_source.h"

using platform::qt::ImageDC;
using print_test::FakeSource;
using views::Rect;

namespace print_objects_test {

TEST(PrintStepping, LabelHeightIsThreeAndAHalfMillimetresWithinTheEntryPitch) {
    struct Case {
        double p, s;
        int expected;
    };
    const Case cases[] = {
        {20, 1, 16},     // 80 % of a narrow pitch
        {1000, 1, 400},  // 40 % of a wide pitch
        {2000, 1, 599},  // 6 mm at most
        {113.4, 0.2362, 83}, // 3.5 mm on a 600-dpi page
    };
    for (const Case& c : cases)
        EXPECT_EQ(views::LabelFontHeight(c.p, c.s), c.expected) << c.p << " " << c.s;
}

TEST(PrintStepping, ScaledRectanglesRoundHalvesAwayFromZero) {
    EXPECT_EQ(views::ScaleRect(Rect{1, 3, 5, -3}, 0.5), (Rect{1, 2, 3, -2}));
    EXPECT_EQ(views::ScaleRect(Rect{0, 0, 6060000, 6060000}, 1.25), (Rect{0, 0, 7575000, 7575000}));
}

TEST(PrintStepping, PositionsMapToEntriesAcrossCollapsedBlocks) {
    // Cells of 10: entries 0 and 1, a block of five entries (2..6) as one cell, then entries 7, 8, 9.
    const std::vector<views::PrintBlock> blocks{{2, 5, 100 * 2 + 20 * 5, {}, {}}};
    struct Case {
        double pixel;
        int index;
        double start;
        std::size_t block;
    };
    const Case cases[] = {{-5, 0, 0, 0}, {15, 1, 10, 0}, {25, 2, 20, 0}, {35, 7, 30, 1}, {1000, 10, 60, 1}};
    for (const Case& c : cases) {
        const views::EntryPosition at = views::PositionToEntry(blocks, 10, c.pixel, 10.0);
        EXPECT_EQ(at.index, c.index) << c.pixel;
        EXPECT_DOUBLE_EQ(at.start, c.start) << c.pixel;
        EXPECT_EQ(at.block, c.block) << c.pixel;
    }
    EXPECT_DOUBLE_EQ(views::EntryPitch(600, 10, blocks), 100.0);
}

// Records the entries a row stepping draws.
class Recorder : public views::VerticalDraw {
public:
    using VerticalDraw::VerticalDraw;
    std::vector<int> drawn;

protected:
    void DrawEntry() override { drawn.push_back(index); }
    void DrawBlock(const views::PrintBlock&) override { drawn.push_back(-index); }
};

TEST(PrintStepping, AnEntryIsDrawnOnThePageWithItsLargerPartAndOnBothWhenCutInHalf) {
    FakeSource view(10, 1);
    ImageDC dc(10, 10);
    struct Case {
        int top, bottom;
        std::vector<int> drawn;
    };
    const Case cases[] = {
        {0, 150, {0, 1}},       // entry 1 cut in half: drawn here
        {150, 400, {1, 2, 3}},  // and here
        {160, 340, {2}},        // entry 1 lies mostly above, entry 3 mostly below
        {160, 360, {2, 3}},
        {0, 1000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        Recorder r(dc, Rect{0, c.top, 100, c.bottom}, 1.0f, 0, 0, Rect{0, 0, 100, 1000}, view);
        r.Run();
        EXPECT_EQ(r.drawn, c.drawn) << c.top << ".." << c.bottom;
    }
}

class MatrixCells : public ::testing::Test {
protected:
    // Draws the matrix object of `view` over `rect` at scale 1 into a picture of that size.
    const QImage& Draw(FakeSource& view, const Rect& rect) {
        dc_ = std::make_unique<ImageDC>(rect.Width(), rect.Height());
        views::MatrixPrintObj matrix(&view, rect.Width(), rect.Height());
        matrix.Draw(*dc_, rect, 1.0f, 0, 0);
        return dc_->Image();
    }
    ColorRef At(int x, int y) { return *dc_->GetPixel(x, y); }
    std::unique_ptr<ImageDC> dc_;
};

TEST_F(MatrixCells, CellsTakeThePaletteColourOfTheirNormalisedValue) {
    FakeSource view(4, 3);
    view.cellFunction = [](int r, int c) { return r == 0 && c == 0 ? KElement::Absent() : KElement(float(r + c), 0.5f); };
    Draw(view, Rect{0, 0, 300, 400});
    EXPECT_EQ(At(250, 150), view.values.ColourAt(0.3f));
    EXPECT_EQ(At(150, 350), view.values.ColourAt(0.4f));
    // Absent: the palette's absent colour, crossed.
    EXPECT_EQ(At(30, 60), view.values.AbsentColour());
    EXPECT_EQ(At(50, 50), ColorRef(0, 0, 0));

    // The errors view colours by the error over the largest error, from the error palette.
    view.dataView = false;
    Draw(view, Rect{0, 0, 300, 400});
    EXPECT_EQ(At(250, 150), view.errors.ColourAt(0.5f));
}

TEST_F(MatrixCells, ARangeWithoutWidthGivesThePalettesFirstColourAndNoNaN) {
    FakeSource view(2, 2);
    view.minimum = view.maximum = 5.0f;
    view.largestError = 0.0f;
    Draw(view, Rect{0, 0, 200, 200});
    EXPECT_EQ(At(150, 150), view.values.ColourAt(0.0f));
    view.dataView = false;
    Draw(view, Rect{0, 0, 200, 200});
    EXPECT_EQ(At(150, 150), view.errors.ColourAt(0.0f));
}

TEST_F(MatrixCells, NumbersNeedTallLabelsAndCellsWiderThanHighAndFadeTheCells) {
    FakeSource view(4, 3);
    view.numbers = true;
    // Pitch 200, cells 400 wide: labels of 1.6 mm, numbers on faded cells.
    Draw(view, Rect{0, 0, 1200, 800});
    EXPECT_EQ(At(405, 205), view.values.ColourAtFaded(0.2f, 0.55f));
    // Cells only 200 wide: no numbers, the plain colour.
    Draw(view, Rect{0, 0, 600, 800});
    EXPECT_EQ(At(205, 205), view.values.ColourAt(0.2f));
}

TEST(SimilarityTriangle, OnlyPagesReachingIntoTheLowerLeftTriangleArePages) {
    FakeSource view(10, 10);
    views::SimilPrintObject similarity(&view, 1000);
    EXPECT_FALSE(similarity.Intersects(Rect{600, 0, 1000, 300}));
    EXPECT_TRUE(similarity.Intersects(Rect{0, 500, 500, 1000}));
    EXPECT_TRUE(similarity.Intersects(Rect{400, 0, 1000, 600}));
    EXPECT_FALSE(similarity.Intersects(Rect{1000, 0, 2000, 1000}));
    // Without a tree it turns itself off.
    EXPECT_FALSE(similarity.Refresh());
    EXPECT_FALSE(similarity.enabled);
}

class TextFields : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = std::make_unique<FakeSource>(10, 10);
        for (const char* name : {"Name", "Locus", "Chromosome"})
            view_->rowTable.AddField(name);
        text_ = std::make_unique<views::TextFieldPrintObject>(view_.get(), 30.0, 4000);
    }
    std::vector<Rect> Rects() const {
        std::vector<Rect> out;
        for (const auto& f : text_->Fields())
            out.push_back(f.rect);
        return out;
    }
    std::unique_ptr<FakeSource> view_;
    std::unique_ptr<views::TextFieldPrintObject> text_;
};

TEST_F(TextFields, EachFieldIsASubItemLaidOutSideBySide) {
    ASSERT_EQ(text_->SubItemCount(), 3u);
    EXPECT_EQ(text_->SubItemName(2), "Chromosome");
    EXPECT_EQ(Rects(), (std::vector<Rect>{{0, 0, 500, 4000}, {500, 0, 1000, 4000}, {1000, 0, 1500, 4000}}));
    EXPECT_EQ(text_->rect, (Rect{0, 0, 1500, 4000}));
}

TEST_F(TextFields, ANarrowedFieldHidesAndAShownOneComesBackAtLeastTwoMillimetresWide) {
    text_->SetSubItemRect(0, Rect{0, 0, 90, 4000});
    EXPECT_FALSE(text_->IsSubItemShown(0));
    // The hidden field takes no room.
    EXPECT_EQ(text_->rect, (Rect{0, 0, 1000, 4000}));
    text_->ShowSubItem(0, true);
    EXPECT_TRUE(text_->IsSubItemShown(0));
    EXPECT_EQ(text_->SubItemRect(0).Width(), 200);
    EXPECT_EQ(text_->rect.Width(), 1200);
    // The last field is sized by the object's own handle.
    text_->SetSubItemRect(2, Rect{0, 0, 10, 4000});
    EXPECT_TRUE(text_->IsSubItemShown(2));
    for (unsigned i = 0; i < 3; ++i)
        text_->ShowSubItem(i, false);
    EXPECT_EQ(text_->rect.Width(), 250);
    // Showing a field shows a disabled object again.
    text_->enabled = false;
    text_->ShowSubItem(1, true);
    EXPECT_TRUE(text_->enabled);
}

TEST_F(TextFields, RefreshDropsFieldsThatWentAndAppendsNewOnesHidden) {
    text_->MoveSubItem(2, 0);
    EXPECT_EQ(text_->SubItemName(0), "Chromosome");
    view_->rowTable.DeleteField(view_->rowTable.FindField("Locus"));
    view_->rowTable.AddField("Strand");
    EXPECT_TRUE(text_->Refresh());
    ASSERT_EQ(text_->SubItemCount(), 3u);
    EXPECT_EQ(text_->SubItemName(0), "Chromosome");
    EXPECT_EQ(text_->SubItemName(1), "Name");
    EXPECT_EQ(text_->SubItemName(2), "Strand");
    EXPECT_TRUE(text_->IsSubItemShown(0));
    EXPECT_FALSE(text_->IsSubItemShown(2));
    // The fields read their table by their new numbers.
    EXPECT_EQ(text_->FieldOf(text_->Fields()[0])->title, "Chromosome");
}

TEST(GroupMarks, DotsSitBesideEachEntryInTheGroupsColour) {
    FakeSource view(4, 1);
    auto group = std::make_shared<session::Group>();
    group->name = "up";
    group->colour = ColorRef(10, 20, 200).Value();
    view.rowGroups->groups.push_back(group);
    view.rowGroups->order.push_back(group.get());
    view.rowGroups->membership[1].push_back(group.get());
    ImageDC dc(1000, 400);
    views::GroupPrintObject groups(&view, 400);
    groups.Draw(dc, Rect{0, 0, 1000, 400}, 1.0f, 0, 0);
    // Radius 45 at x = 67, the middle of row 1 at y = 150; row 0 has no group.
    EXPECT_EQ(dc.GetPixel(67, 150), ColorRef(10, 20, 200));
    EXPECT_EQ(dc.GetPixel(67, 50), ColorRef(255, 255, 255));
}

TEST(ProfileScale, TheRangeIsWidenedByFivePercentOnEachSide) {
    const views::ProfileScale map(0.0, 1.0);
    EXPECT_EQ(map.Map(0.0, 2200), 100);
    EXPECT_EQ(map.Map(1.0, 2200), 2100);
    // One value only: in the middle, never a division by zero.
    const views::ProfileScale flat(5.0, 5.0);
    EXPECT_EQ(flat.Map(5.0, 100), 50);
}

TEST(ProfileLegend, ALegendLowerThanFiveMillimetresDrawsNothing) {
    FakeSource view(4, 4);
    session::CurveItem profile;
    view.rowProfiles.push_back(&profile);
    views::CurveHeaderPrintObject legend(true, &view, 400);
    EXPECT_TRUE(legend.Refresh());
    ImageDC dc(1000, 400);
    legend.Draw(dc, Rect{0, 0, 1000, 400}, 1.0f, 0, 0);
    for (int y = 0; y < 400; y += 20)
        for (int x = 0; x < 1000; x += 20)
            ASSERT_EQ(dc.GetPixel(x, y), ColorRef(255, 255, 255)) << x << "," << y;
    // Without profiles of its axis it is off.
    views::CurveHeaderPrintObject columns(false, &view, 2500);
    EXPECT_FALSE(columns.Refresh());
}

TEST(ColourKey, TheScaleRunsThroughThePaletteAndTheHistogramOfZerosDrawsNoBars) {
    FakeSource view(4, 4);
    // 5 cm x 2.5 cm at a quarter pixel per unit: the bar from x = 25 to 1225, the baseline at 463.
    const float s = 0.25f;
    const Rect device{0, 0, 1250, 625};
    ImageDC dc(1250, 625);
    views::ScalePrintObject key(&view, 2500);
    key.SetRect(Rect{0, 0, 5000, 2500});
    key.Draw(dc, device, s, 0, 0);
    EXPECT_EQ(dc.GetPixel(25, 350), view.values.ColourAt(0.0f));
    EXPECT_EQ(dc.GetPixel(625, 350), view.values.ColourAt(0.5f));
    EXPECT_EQ(dc.GetPixel(1224, 350), view.values.ColourAt(0.999f));
    EXPECT_EQ(dc.GetPixel(625, 240), ColorRef(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(625, 465), ColorRef(0, 0, 0));

    views::HistoPrintObject histogram(&view, 2500);
    histogram.SetRect(Rect{0, 0, 5000, 2500});
    view.valueCounts.assign(500, 0);
    ImageDC empty(1250, 625);
    histogram.Draw(empty, device, s, 0, 0);
    EXPECT_EQ(empty.GetPixel(625, 300), ColorRef(255, 255, 255));
    // No room for the bar: nothing divides by its length.
    ImageDC narrow(1250, 625);
    histogram.Draw(narrow, Rect{0, 0, 30, 625}, s, 0, 0);
    // Column 200 of 1200 reads bin 83 exactly: the largest count reaches the top, in colour 167.
    view.valueCounts[83] = 7;
    ImageDC one(1250, 625);
    histogram.Draw(one, device, s, 0, 0);
    EXPECT_EQ(one.GetPixel(25 + 200, 0), view.values.ColourAt(0.167f));
    EXPECT_EQ(one.GetPixel(25 + 200, 461), view.values.ColourAt(0.167f));
    EXPECT_EQ(one.GetPixel(25 + 200, 462), ColorRef(255, 255, 255));
    EXPECT_EQ(one.GetPixel(25 + 600, 300), ColorRef(255, 255, 255));
}

} // namespace print_objects_test
