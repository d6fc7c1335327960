// The matrix painters, colour rules, scroll model and dendrogram strips, read back from painted images.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "platform/qt/dc.h"
#include "session/default_colours.h"
#include "session/palette.h"
#include "views/matrix/array_view.h"
#include "views/matrix/dendrogram_strip.h"
#include "views/matrix/matrix_colours.h"
#include "views/matrix/scroll_model.h"

using session::KPalette;

namespace {

namespace pq = platform::qt;
using views::MatrixPaintSource;
using views::MatrixViewKind;

ColorRef Pixel(pq::ImageDC& dc, int x, int y) {
    return *dc.GetPixel(x, y);
}

TEST(ScrollModel, LongContentsAreScaledToTheBarRange) {
    views::ScrollAxis a;
    a.extent = 32767;
    EXPECT_EQ(a.Info(500, false), (views::ScrollInfo{0, 32767, 500, 0}));
    a.extent = 100000;
    a.position = 50000;
    EXPECT_EQ(a.Info(500, false), (views::ScrollInfo{0, 32767, 163, 16383}));
    a.extent = 32768;
    a.position = 0;
    EXPECT_EQ(a.Info(500, false).nPage, 499);
}

TEST(ScrollModel, StepsStayInsideTheContent) {
    views::ScrollAxis a;
    a.extent = 1020; // end = 1000 with a client of 20
    a.line = 20;
    a.position = 990;
    EXPECT_EQ(a.Scroll(views::SB_LINEDOWN, 0, 20, false), 1000);
    a.position = 1000;
    EXPECT_EQ(a.Scroll(views::SB_LINEDOWN, 0, 20, false), 1000);
    a.position = 10;
    EXPECT_EQ(a.Scroll(views::SB_LINEUP, 0, 20, false), 0);
    EXPECT_EQ(a.Scroll(views::SB_BOTTOM, 0, 20, false), 1000);
    EXPECT_EQ(a.Scroll(views::SB_ENDSCROLL, 0, 20, false), std::nullopt);
    a.extent = 40000;
    EXPECT_EQ(a.Scroll(views::SB_THUMBTRACK, 32767, 20, false), 39999);
    a.extent = 30000;
    EXPECT_EQ(a.Scroll(views::SB_THUMBTRACK, 1234, 20, false), 1234);
}

TEST(MatrixColours, BlendRampsAndTheGuardedSimilarity) {
    KPalette red;
    red.ApplyBuiltIn(KPalette::kGrayScale);
    // The gray scale's top entry is white; blending keeps white and lightens black to 114.
    EXPECT_EQ(views::ColourAtBlend(red, 0.0f, 0.55f), ColorRef(114, 114, 114));
    EXPECT_EQ(views::ColourAtBlend(red, 0.0f, 1.0f), red.ColourAt(0.0f));
    EXPECT_EQ(views::GreenRedColour(0.0), ColorRef(0, 150, 0));
    EXPECT_EQ(views::GreenRedColour(0.5), ColorRef(128, 255, 0));
    EXPECT_EQ(views::GreenRedColour(2.0 / 3.0), ColorRef(255, 255, 0));
    EXPECT_EQ(views::GreenRedColour(1.0), ColorRef(255, 0, 0));
    EXPECT_EQ(views::BootstrapT(100), 0.0);
    EXPECT_EQ(views::BootstrapT(40), 1.0);
    // m = 0.5: similarities at or below it are white, full similarity is dark blue.
    EXPECT_EQ(views::SimilarityColour(0.4f, 0.5f), ColorRef(255, 255, 255));
    EXPECT_EQ(views::SimilarityColour(1.0f, 0.5f), ColorRef(0, 0, 85));
    // A minimum similarity of 100 % (or beyond, or NaN) no longer divides by zero.
    for (float m : {1.0f, 1.5f, NAN, -0.2f}) {
        SCOPED_TRACE(m);
        const ColorRef c = views::SimilarityColour(0.99f, m);
        EXPECT_LE(c.Blue(), 255);
        EXPECT_TRUE(std::isfinite(views::ClampMinimalSimilarity(m)));
        EXPECT_LT(views::ClampMinimalSimilarity(m), 1.0f);
    }
    EXPECT_DOUBLE_EQ(views::SimilarityScale(1.0), 1.0 / 16000.0);
    EXPECT_DOUBLE_EQ(views::SimilarityScale(0.5), 1.0 / 8000.0);
}

// A 4 x 3 layer with two absent cells, painted at 16 x 16.
struct Fixture {
    std::vector<KElement> pairs;
    std::vector<std::uint32_t> rows{0, 1, 2, 3};
    std::vector<std::uint32_t> cols{0, 1, 2};
    KPalette values, errors;
    MatrixPaintSource s;

    Fixture() {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                pairs.push_back(KElement(float(r * 3 + c), 0.5f * c));
        pairs[4] = KElement::Absent();
        pairs[9] = KElement(0.0f, -2.0f);
        values.ApplyBuiltIn(KPalette::kGreenRed2);
        errors.ApplyBuiltIn(KPalette::kGrayScale);
        s.pairs = pairs.data();
        s.pairCount = pairs.size();
        s.rowStride = 3;
        s.rowEntries = rows;
        s.colEntries = cols;
        s.rangeMin = 0.0f;
        s.rangeMax = 11.0f;
        s.errorMax = 1.0f;
        s.valuePalette = &values;
        s.errorPalette = &errors;
    }
};

TEST(MatrixPainting, CellsTakeThePaletteColourOfTheirValue) {
    Fixture f;
    pq::ImageDC dc(100, 100);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 100, 100});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            const KElement& e = f.pairs[r * 3 + c];
            const ColorRef want = e.error >= 0 ? f.values.ColourAt(e.value / 11.0f) : f.values.AbsentColour();
            EXPECT_EQ(Pixel(dc, c * 16 + 8, r * 16 + 8), want);
            EXPECT_EQ(Pixel(dc, c * 16, r * 16), want);
        }
    // Right of and below the matrix: the background.
    EXPECT_EQ(Pixel(dc, 60, 10), f.values.BackgroundColour());
    EXPECT_EQ(Pixel(dc, 10, 80), f.values.BackgroundColour());

    pq::ImageDC err(100, 100);
    views::PaintMatrix(err, f.s, MatrixViewKind::Errors, {0, 0}, {0, 0, 100, 100});
    EXPECT_EQ(Pixel(err, 2 * 16 + 8, 8), f.errors.ColourAt(1.0f));
    EXPECT_EQ(Pixel(err, 16 + 8, 16 + 8), f.errors.AbsentColour());
}

TEST(MatrixPainting, CurrentCellIsOutlinedAndScrollingShiftsTheCells) {
    Fixture f;
    f.s.currentRow = 2;
    f.s.currentCol = 1;
    pq::ImageDC dc(100, 100);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 100, 100});
    const ColorRef line = f.values.AbsentColour();
    EXPECT_EQ(Pixel(dc, 40, 32), line);
    EXPECT_EQ(Pixel(dc, 40, 47), line);
    EXPECT_EQ(Pixel(dc, 16, 5), line);
    EXPECT_EQ(Pixel(dc, 31, 5), line);
    EXPECT_EQ(Pixel(dc, 40, 40), f.values.ColourAt(8.0f / 11.0f));

    // Scrolled by one row and one column: cell (1, 1) is absent and sits at the top left.
    f.s.currentRow = f.s.currentCol = -1;
    pq::ImageDC moved(50, 50);
    views::PaintMatrix(moved, f.s, MatrixViewKind::Values, {16, 16}, {16, 16, 66, 66});
    moved.SetWindowOrg(0, 0);
    EXPECT_EQ(Pixel(moved, 5, 5), f.values.AbsentColour());
    EXPECT_EQ(Pixel(moved, 21, 5), f.values.ColourAt(5.0f / 11.0f));
}

TEST(MatrixPainting, RangeViewSplitsTheCellAlongItsDiagonal) {
    Fixture f;
    pq::ImageDC dc(100, 100);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Range, {0, 0}, {0, 0, 100, 100});
    // Cell (0, 2): value 2, error 1. Pixel row 8 holds 9 lower and 7 upper pixels.
    const ColorRef lower = f.values.ColourAt(1.0f / 11.0f), upper = f.values.ColourAt(3.0f / 11.0f);
    EXPECT_EQ(Pixel(dc, 32 + 8, 8), lower);
    EXPECT_EQ(Pixel(dc, 32 + 9, 8), upper);
    EXPECT_EQ(Pixel(dc, 32 + 0, 0), lower);
    EXPECT_EQ(Pixel(dc, 32 + 1, 0), upper);
    EXPECT_EQ(Pixel(dc, 32 + 15, 15), lower);
}

TEST(MatrixPainting, RangeViewBandsShowValuePlusAndMinusError) {
    Fixture f;
    f.s.errorAsTriangle = false;
    pq::ImageDC dc(100, 100);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Range, {0, 0}, {0, 0, 100, 100});
    // Cell (0, 2): value 2, error 1; h = 16 gives d1 = 5, d2 = 6: a line at 0, bands 1-5, 5-10, 11-15.
    const int x = 32 + 8;
    struct Row {
        int y;
        float v;
    } const rows[] = {{1, 3}, {4, 3}, {5, 2}, {10, 2}, {11, 1}, {15, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        EXPECT_EQ(Pixel(dc, x, r.y), f.values.ColourAt(r.v / 11.0f));
    }
    EXPECT_EQ(Pixel(dc, x, 0), f.values.AbsentColour());
    // Small cells paint as the values view.
    f.s.h = 4;
    pq::ImageDC small(100, 100);
    views::PaintMatrix(small, f.s, MatrixViewKind::Range, {0, 0}, {0, 0, 100, 100});
    EXPECT_EQ(Pixel(small, x, 1), f.values.ColourAt(2.0f / 11.0f));
}

TEST(MatrixPainting, CollapsedStripShowsBandedBranchMeans) {
    Fixture f;
    // Rows 1 and 2 collapsed into a strip that ends at 40 px (layout: 100 + 2 x 20 ... + 60 units).
    views::CollapsedStrip strip;
    strip.firstEntry = 1;
    strip.leafCount = 2;
    strip.lastExtent = 250;
    strip.means = {5.5f, 0, 0};
    strip.deviations = {0.0f, -1.0f, -1.0f};
    std::vector<views::CollapsedStrip> strips{strip};
    f.s.strips = strips;
    pq::ImageDC dc(100, 100);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 100, 100});
    // Strip from 16 to 40 (24 px): an 18-px band centred, from 19 to 37.
    EXPECT_EQ(Pixel(dc, 5, 17), f.values.BackgroundColour());
    EXPECT_EQ(Pixel(dc, 5, 25), f.values.ColourAt(0.5f));
    EXPECT_EQ(Pixel(dc, 15, 25), f.values.BackgroundColour());
    EXPECT_EQ(Pixel(dc, 20, 25), f.values.AbsentColour());
    // Row 3 follows the strip.
    EXPECT_EQ(Pixel(dc, 21, 45), f.values.ColourAt(10.0f / 11.0f));
    EXPECT_EQ(views::RowPosition(f.s, 3), 40);
    EXPECT_EQ(views::RowAtPosition(f.s, 20), -1);
    EXPECT_EQ(views::RowAtPosition(f.s, 41), 3);
    EXPECT_EQ(views::RowExtent(f.s), 56);
}

TEST(MatrixPainting, TallStripsCentreAnEighteenPixelBand) {
    Fixture f;
    views::CollapsedStrip strip;
    strip.firstEntry = 1;
    strip.leafCount = 2;
    strip.lastExtent = 350; // from y 16 to 56: 40 pixels
    strip.means = {5.5f, 5.5f, 5.5f};
    strip.deviations = {0.0f, 0.0f, 0.0f};
    std::vector<views::CollapsedStrip> strips{strip};
    f.s.strips = strips;
    pq::ImageDC dc(100, 100);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 100, 100});
    const ColorRef band = f.values.ColourAt(0.5f), bg = f.values.BackgroundColour();
    EXPECT_EQ(Pixel(dc, 5, 16 + 10), bg);
    EXPECT_EQ(Pixel(dc, 5, 16 + 11), band);
    EXPECT_EQ(Pixel(dc, 5, 16 + 28), band);
    EXPECT_EQ(Pixel(dc, 5, 16 + 29), bg);
    // The column separator in the background colour.
    EXPECT_EQ(Pixel(dc, 15, 16 + 20), bg);
}

TEST(MatrixPainting, DiscardedLayerPaintsAbsentEverywhere) {
    Fixture f;
    f.pairs[0] = KElement::Absent();
    f.s.discarded = true;
    pq::ImageDC dc(60, 70);
    views::PaintMatrix(dc, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 60, 70});
    for (int y : {5, 25, 60})
        EXPECT_EQ(Pixel(dc, 40, y), f.values.AbsentColour());
}

TEST(MatrixPainting, NumbersNeedCellsWiderThanSixteen) {
    Fixture f;
    f.s.showNumbers = true;
    pq::ImageDC plain(100, 100);
    views::PaintMatrix(plain, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 100, 100});
    EXPECT_EQ(Pixel(plain, 1, 1), f.values.ColourAt(0.0f));
    f.s.w = 30;
    pq::ImageDC numbers(100, 100);
    views::PaintMatrix(numbers, f.s, MatrixViewKind::Values, {0, 0}, {0, 0, 100, 100});
    EXPECT_EQ(Pixel(numbers, 1, 1), views::ColourAtBlend(f.values, 0.0f, 0.55f));
}

// ((0 1) 2), distances as the clustering writes them.
std::unique_ptr<DendroNode> SmallTree() {
    auto a = DendroNode::MakeLeaf(1), b = DendroNode::MakeLeaf(2), c = DendroNode::MakeLeaf(3);
    a->branchLength = b->branchLength = 10;
    auto ab = DendroNode::Join(std::move(a), std::move(b), 2000);
    ab->branchLength = 20;
    c->branchLength = 30;
    auto root = DendroNode::Join(std::move(ab), std::move(c), 4000);
    root->bootstrap = 90;
    root->Layout(true);
    return root;
}

TEST(DendrogramStrip, DrawsTheBracketsAndFindsTheBranchUnderAPoint) {
    auto root = SmallTree();
    views::StripGeometry g;
    g.root = root.get();
    g.cellSize = 16;
    g.depthExtent = 100;
    g.clipFirst = 0;
    g.clipLast = 48;
    pq::ImageDC dc(100, 48);
    views::PaintDendrogramStrip(dc, g);
    // Depths: root 0, ab 20, leaves 30; maximum 30; level = depth / 30 * 85 + 8.
    EXPECT_EQ(root->x, 8);
    EXPECT_EQ(root->first->x, 64);
    EXPECT_EQ(root->second->x, 93);
    // The root's vertical line at x 8 between the middles of (0 1) at 16 and of 2 at 40.
    EXPECT_EQ(Pixel(dc, 8, 35), pq::GetSysColor(pq::gdi::COLOR_WINDOWTEXT));
    EXPECT_EQ(Pixel(dc, 64, 12), pq::GetSysColor(pq::gdi::COLOR_WINDOWTEXT));
    // The bootstrap bead: 90 % support (t = 1/3) in its ramp colour.
    EXPECT_EQ(Pixel(dc, 8, 28), views::GreenRedColour(views::BootstrapT(90)));

    // The node point of (0 1), then the branch of leaf 2 halfway along it.
    views::StripHit hit = views::HitTestStrip(g, 66, 16);
    EXPECT_EQ(hit.node, root->first.get());
    hit = views::HitTestStrip(g, 50, 41);
    EXPECT_EQ(hit.node, root->second.get());
    EXPECT_GT(hit.offset, 0);
    // Far left of every node: nothing.
    EXPECT_EQ(views::HitTestStrip(g, 0, 5).node, nullptr);
}

TEST(DendrogramStrip, StaleTreesAreGreyAndThinSubtreesOneLine) {
    auto root = SmallTree();
    views::StripGeometry g;
    g.root = root.get();
    g.cellSize = 16;
    g.depthExtent = 100;
    g.clipLast = 48;
    g.upToDate = false;
    pq::ImageDC dc(100, 48);
    views::PaintDendrogramStrip(dc, g);
    EXPECT_EQ(Pixel(dc, 8, 35), pq::GetSysColor(pq::gdi::COLOR_BTNFACE));

    // At a cell size that puts the whole tree under 0.7 px the root is one line to the far edge.
    g.upToDate = true;
    g.cellSize = 1;
    g.skip = 8;
    g.clipLast = 10;
    pq::ImageDC thin(100, 10);
    views::PaintDendrogramStrip(thin, g);
    EXPECT_EQ(Pixel(thin, 50, 0), pq::GetSysColor(pq::gdi::COLOR_WINDOWTEXT));
    EXPECT_EQ(root->first->x, 64); // children not visited: levels kept from the first paint
}

} // namespace

#include "views/matrix/dendrogram_tab.h"

namespace {

TEST(DendrogramTab, NamesAndTheNodeSimilarity) {
    EXPECT_EQ(views::LinkageName(0), "UPGMA");
    EXPECT_EQ(views::LinkageName(4), "Neighbor Joining");
    EXPECT_EQ(views::LinkageName(6), "UPGMA (large N/p)");
    EXPECT_EQ(views::LinkageName(7), "");
    EXPECT_EQ(views::MeasureName(2), "Euclidian distance");
    EXPECT_EQ(views::MeasureName(7), "Custom Correlation");
    EXPECT_EQ(views::MeasureName(-1), "");
    EXPECT_EQ(views::NodeSimilarityText(2000), "Similarity: 87.5%");
    EXPECT_EQ(views::NodeSimilarityText(16000), "Similarity: 0.0%");
}

TEST(DendrogramTab, ScaleTicksFollowTheWidthRules) {
    // 200 px over 16000: no rule holds; ticks every 10 points, labels every 50.
    const auto ticks = views::SimilarityScaleTicks(200, 16000);
    ASSERT_EQ(ticks.size(), 20u);
    EXPECT_EQ(ticks[0].label, "100");
    EXPECT_EQ(ticks[0].textX, 192);
    EXPECT_EQ(ticks[5].label, "50");
    EXPECT_EQ(ticks[5].x, 100);
    EXPECT_EQ(ticks[10].label, "0");
    EXPECT_EQ(ticks[10].x, 8);
    EXPECT_FALSE(ticks[1].labelled);
    // 400 px: ticks every 5 points, labels every 20.
    const auto wide = views::SimilarityScaleTicks(400, 16000);
    ASSERT_EQ(wide.size(), 40u);
    EXPECT_EQ(wide[4].label, "80");
    // A depth of 0 is taken as 1 and does not divide by zero.
    EXPECT_FALSE(views::SimilarityScaleTicks(185, 0).empty());
}

} // namespace
