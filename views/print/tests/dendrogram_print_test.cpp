// The trees on a page: elbows at the node depths, collapsed branches as triangles or boxes without their
// children, bootstrap labels, the pen width and the object switching itself off without a tree.
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "platform/qt/dc.h"
#include "views/print/dendrogram_print_objects.h"
#include "views/print/tests/fake_print_source.h"

using platform::qt::ImageDC;
using print_test::FakeSource;
using views::Rect;

namespace dendrogram_print_test {

// A result holding a tree the test builds.
class GivenTree : public Dendrogram {
public:
    explicit GivenTree(bool rows) : Dendrogram(rows) {}
    void Install(std::unique_ptr<DendroNode> root) { InstallTree(std::move(root), true); }
};

// ((0 1) 2): the pair at depth 20, the leaves at 30.
std::unique_ptr<DendroNode> PairAndOne(int pairBootstrap, bool pairCollapsed) {
    auto a = DendroNode::MakeLeaf(1), b = DendroNode::MakeLeaf(2), c = DendroNode::MakeLeaf(3);
    a->branchLength = b->branchLength = 10;
    auto ab = DendroNode::Join(std::move(a), std::move(b), 2000);
    ab->branchLength = 20;
    ab->bootstrap = pairBootstrap;
    ab->collapsed = pairCollapsed;
    c->branchLength = 30;
    auto root = DendroNode::Join(std::move(ab), std::move(c), 4000);
    root->Layout(false);
    return root;
}

int DarkPixels(const ImageDC& dc, const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (dc.GetPixel(x, y)->Red() < 128) ++n;
    return n;
}

// Three rows of 100 pixels on a 1000-pixel-wide object: the distance axis is 950 pixels for depth 30, so
// the pair stands at x = 633 with its leaves' middles at y = 50 and 150 and its own at y = 100.
struct Drawn {
    FakeSource view{3, 1};
    GivenTree tree{true};
    ImageDC dc{1000, 300};
    Drawn(int bootstrap, bool collapsed, int linkage = 0) {
        if (linkage) tree.SetLinkage(linkage);
        tree.Install(PairAndOne(bootstrap, collapsed));
        view.rowTree = &tree;
        views::DendrogramPrintObject object(&view, 1000, 300);
        EXPECT_TRUE(object.Refresh());
        object.Draw(dc, Rect{0, 0, 1000, 300}, 1.0f, 0, 0);
    }
};

TEST(DendrogramPrint, ElbowsJoinTheChildrenAtTheirParentsDepth) {
    const Drawn d(-1, false);
    EXPECT_GT(DarkPixels(d.dc, Rect{630, 90, 637, 110}), 0) << "the pair's vertical line";
    EXPECT_GT(DarkPixels(d.dc, Rect{800, 45, 810, 55}), 0) << "the first leaf's branch";
    EXPECT_GT(DarkPixels(d.dc, Rect{0, 170, 6, 180}), 0) << "the root's vertical line";
    EXPECT_EQ(DarkPixels(d.dc, Rect{700, 80, 900, 120}), 0) << "nothing between the leaves";
}

TEST(DendrogramPrint, ACollapsedBranchDrawsItsShapeAndNeverItsChildren) {
    const ColorRef grey(220, 220, 220);
    const Drawn triangle(-1, true);
    EXPECT_EQ(triangle.dc.GetPixel(850, 100), grey);
    EXPECT_EQ(DarkPixels(triangle.dc, Rect{628, 55, 639, 75}), 0) << "the pair's own elbow is not drawn";
    EXPECT_EQ(triangle.dc.GetPixel(700, 20), ColorRef(255, 255, 255)) << "outside the triangle";

    const Drawn box(-1, true, 4);
    EXPECT_EQ(box.dc.GetPixel(850, 100), grey);
    EXPECT_EQ(box.dc.GetPixel(700, 20), grey) << "the box fills the whole span";
}

TEST(DendrogramPrint, ABootstrapOfZeroIsPrintedAndANegativeOneIsNot) {
    // The label stands 5 % of a pitch right of and 20 % above the node: from (638, 80).
    const Rect label{645, 82, 675, 112};
    EXPECT_GT(DarkPixels(Drawn(0, false).dc, label), 0);
    EXPECT_EQ(DarkPixels(Drawn(-1, false).dc, label), 0);
}

TEST(DendrogramPrint, ThePenIsAtLeastFifteenUnitsAndFollowsThePitchUpToTwoMillimetres) {
    struct Case {
        double pitch;
        float scale;
        int width;
    };
    const Case cases[] = {
        {100, 1.0f, 16},    // 5 % of the pitch is thinner than 15 x scale + 1
        {1000, 1.0f, 50},   // 5 % of the pitch
        {10000, 0.1f, 20},  // at most 200 x scale
        {320, 1.0f, 16},    // 5 % exactly the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(views::DendrogramPenWidth(c.pitch, c.scale), c.width) << c.pitch << " " << c.scale;
}

TEST(DendrogramPrint, WithoutATreeTheObjectsTurnThemselvesOff) {
    FakeSource view(3, 3);
    GivenTree empty(true);
    view.rowTree = &empty;
    views::DendrogramPrintObject rows(&view, 1000, 300);
    views::ColDendrogramPrintObject columns(&view, 300, 1000);
    EXPECT_FALSE(rows.Refresh());
    EXPECT_FALSE(rows.enabled);
    EXPECT_FALSE(columns.Refresh());
    EXPECT_FALSE(columns.enabled);
    // Drawing one anyway leaves the page blank.
    ImageDC dc(1000, 300);
    rows.Draw(dc, Rect{0, 0, 1000, 300}, 1.0f, 0, 0);
    EXPECT_EQ(DarkPixels(dc, Rect{0, 0, 1000, 300}), 0);
}

TEST(DendrogramPrint, TheColumnTreeGrowsDownwardsAcrossTheColumns) {
    FakeSource view(1, 3);
    GivenTree tree(false);
    tree.Install(PairAndOne(-1, false));
    view.colTree = &tree;
    views::ColDendrogramPrintObject object(&view, 300, 1000);
    ASSERT_TRUE(object.Refresh());
    ImageDC dc(300, 1000);
    object.Draw(dc, Rect{0, 0, 300, 1000}, 1.0f, 0, 0);
    // Transposed: the pair's horizontal line at y = 633 between x = 50 and 150.
    EXPECT_GT(DarkPixels(dc, Rect{90, 630, 110, 637}), 0);
    EXPECT_EQ(DarkPixels(dc, Rect{80, 700, 120, 900}), 0);
}

} // namespace dendrogram_print_test
