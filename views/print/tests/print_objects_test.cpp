// The print objects: entry stepping and the label height, the value matrix's cells, the similarity
// triangle, the text fields as sub-items, the group marks, the profile scale, the legend and the key.
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "foundation/progress_link.h"
#include "platform/qt/dc.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/session.h"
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

// Profiles drawn from their programs' values.
class ProfilesOnPaper : public ::testing::Test {
protected:
    void SetUp() override {
        // The functions first: the session takes them in when it is made.
        script::InstallBuiltinFunctions();
        session_ = std::make_unique<session::Session>();
        session_->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    }
    session::CurveItem Profile(const std::string& values, ColorRef colour) {
        script::KProgram program = session_->NewProgram();
        EXPECT_TRUE(program.SetSource("MakeVector(" + values + ")"));
        program.Run(ProgressLink());
        return session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false);
    }
    // Whether the colour is found within a pixel of the point (lines and rings are two pixels wide).
    static bool Near(const ImageDC& dc, int x, int y, ColorRef colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dc.GetPixel(x + dx, y + dy) == colour) return true;
        return false;
    }
    std::unique_ptr<session::Session> session_;
};

// Four rows of 100 pixels across 1000: the values 0.25, 0.5, absent and 0.75 of a 0..1 range stand at
// x = 273, 500 and 727 (the range widened by 5 % each side). Every point gets its two rings, white between
// them, also the one before the absent value, which breaks the line; a non-zero error gets its bar with
// the option.
TEST_F(ProfilesOnPaper, ARowProfileIsALineWithMarkersThatBreaksAtAbsentValuesAndHasErrorBars) {
    const ColorRef red(200, 0, 0);
    const session::CurveItem profile = Profile("0.25, 0.1, 0.5, 0, 0, -1, 0.75, 0", red);
    FakeSource view(4, 2);
    view.rowProfiles.push_back(&profile);
    views::CurvePrintObject curves(&view, 2000);
    ASSERT_TRUE(curves.Refresh());
    const auto draw = [&](bool errorBars) {
        view.errorBars = errorBars;
        auto dc = std::make_unique<ImageDC>(1000, 400);
        curves.Draw(*dc, Rect{0, 0, 1000, 400}, 0.2f, 0, 0);
        return dc;
    };
    const auto plain = draw(false);
    EXPECT_TRUE(Near(*plain, 386, 100, red)) << "the line from the first point to the second";
    for (const auto& [x, y] : {std::pair{273, 50}, std::pair{500, 150}, std::pair{727, 350}}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Near(*plain, x, y, red)) << "the small ring";
        EXPECT_EQ(plain->GetPixel(x + 8, y), ColorRef(255, 255, 255)) << "white between the rings";
        EXPECT_TRUE(Near(*plain, x + 15, y, red)) << "the ring of 0.15 pitch";
        EXPECT_TRUE(Near(*plain, x - 15, y, red));
    }
    EXPECT_EQ(plain->GetPixel(613, 250), ColorRef(255, 255, 255)) << "no line across the absent value";
    EXPECT_EQ(plain->GetPixel(200, 50), ColorRef(255, 255, 255)) << "no error bar without the option";
    const auto bars = draw(true);
    // Error 0.1 of a range of 1.1 over 1000 pixels: 91 on each side of the first point.
    EXPECT_TRUE(Near(*bars, 200, 50, red));
    EXPECT_TRUE(Near(*bars, 273 - 91, 50 - 10, red)) << "the bar's end tick";
    EXPECT_EQ(bars->GetPixel(420, 150), ColorRef(255, 255, 255)) << "an error of 0 has no bar";
}

// The legend: one line per profile of its axis, a swatch of the profile's colour and the program's text.
TEST_F(ProfilesOnPaper, TheLegendShowsEachProfilesColourAndProgram) {
    const session::CurveItem first = Profile("1, 0, 2, 0", ColorRef(200, 0, 0));
    const session::CurveItem second = Profile("3, 0, 4, 0", ColorRef(0, 0, 200));
    FakeSource view(2, 2);
    view.rowProfiles = {&first, &second};
    views::CurveHeaderPrintObject legend(true, &view, 1200);
    legend.SetRect(Rect{0, 0, 5000, 1200});
    ASSERT_TRUE(legend.Refresh());
    ImageDC dc(1000, 240);
    legend.Draw(dc, Rect{0, 0, 1000, 240}, 0.2f, 0, 0);
    // Lines of 100 pixels from y = 20; swatches 160 wide from x = 20, a quarter of a line from its top.
    EXPECT_EQ(dc.GetPixel(100, 70), ColorRef(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(100, 170), ColorRef(0, 0, 200));
    EXPECT_EQ(dc.GetPixel(10, 70), ColorRef(255, 255, 255));
    int text = 0;
    for (int y = 20; y < 120; ++y)
        for (int x = 200; x < 1000; ++x)
            text += dc.GetPixel(x, y)->Red() < 128;
    EXPECT_GT(text, 30) << "the first program's text beside its swatch";
}

// A result holding a tree of three rows and the distances the test gives.
class GivenTree : public Dendrogram {
public:
    GivenTree() : Dendrogram(true) {
        auto a = DendroNode::MakeLeaf(1), b = DendroNode::MakeLeaf(2), c = DendroNode::MakeLeaf(3);
        auto ab = DendroNode::Join(std::move(a), std::move(b), 2000);
        auto root = DendroNode::Join(std::move(ab), std::move(c), 4000);
        root->Layout(false);
        InstallTree(std::move(root), true);
        // Similarities 0.75 (rows 1 and 2), 0.5 (2 and 3) and 0 (1 and 3).
        Matrix().Allocate(3);
        Matrix().SetCell(2, 1, 4000);
        Matrix().SetCell(3, 2, 8000);
        Matrix().SetCell(3, 1, 16000);
    }
};

// The lower triangle of the row similarities, one cell of 100 pixels per pair, in the blue ramp from dark
// blue for the diagonal to white for no similarity; the upper triangle stays empty.
TEST(SimilarityTriangle, EachPairIsACellOfTheBlueRampBelowTheDiagonal) {
    FakeSource view(3, 3);
    GivenTree tree;
    view.rowTree = &tree;
    views::SimilPrintObject similarity(&view, 300);
    ASSERT_TRUE(similarity.Refresh());
    ImageDC dc(300, 300);
    similarity.Draw(dc, Rect{0, 0, 300, 300}, 1.0f, 0, 0);
    EXPECT_EQ(dc.GetPixel(50, 50), session::BlueRampColour(0.0));
    EXPECT_EQ(dc.GetPixel(50, 150), session::BlueRampColour(0.25));
    EXPECT_EQ(dc.GetPixel(150, 250), session::BlueRampColour(0.5));
    EXPECT_EQ(dc.GetPixel(50, 250), session::BlueRampColour(1.0));
    EXPECT_EQ(dc.GetPixel(250, 250), session::BlueRampColour(0.0));
    EXPECT_EQ(dc.GetPixel(250, 50), ColorRef(255, 255, 255)) << "above the diagonal";
    // A minimum similarity of 0.6 whitens what lies below it and stretches the ramp above it.
    view.minimalSimilarity = 0.6f;
    ImageDC shaded(300, 300);
    similarity.Draw(shaded, Rect{0, 0, 300, 300}, 1.0f, 0, 0);
    EXPECT_EQ(shaded.GetPixel(150, 250), session::BlueRampColour(1.0));
    EXPECT_EQ(shaded.GetPixel(50, 150), session::BlueRampColour(0.25 / 0.4));
}

// A collapsed block of rows 2 and 3 takes two fifths of a pitch: in every column five stripes from mean - 2
// quarter spreads to mean + 2 quarter spreads, top to bottom; a column without data is the absent colour.
TEST_F(MatrixCells, ACollapsedBlockIsFiveStripesOfItsMeanAndSpread) {
    FakeSource view(4, 2);
    views::PrintBlock block;
    block.first = 1;
    block.count = 2;
    block.end = 140; // one cell and two fifths, in hundredths of a cell
    block.means = {5.0f, 5.0f};
    block.spreads = {4.0f, -1.0f};
    view.blocks = {block};
    view.cellFunction = [](int, int) { return KElement(3.0f, 0.0f); };
    // A pitch of 100 (240 over 2.4 pitches), the block's band from 101 to 139.
    Draw(view, Rect{0, 0, 200, 240});
    EXPECT_EQ(At(50, 50), view.values.ColourAt(0.3f));
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        const int y = 101 + 38 * j / 5 + 3;
        EXPECT_EQ(At(50, y), view.values.ColourAt((5.0f + (j - 2) * 4.0f * 0.25f) / 10.0f));
        EXPECT_EQ(At(150, y), view.values.AbsentColour());
    }
    EXPECT_EQ(At(50, 190), view.values.ColourAt(0.3f)) << "the row after the block";
}

} // namespace print_objects_test
