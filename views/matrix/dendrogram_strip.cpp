// Drawing of the dendrogram strips. The walk is iterative (a chained tree is as deep as it has leaves),
// culled by the clip range, and does not enter a subtree thinner than 0.7 pixels.
#include "views/matrix/dendrogram_strip.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "platform/qt/dc.h"
#include "platform/qt/dc_select_guard.h"
#include "views/matrix/matrix_colours.h"

namespace views {

using platform::qt::DC;
using platform::qt::DcSelectGuard;
using platform::qt::Pen;
using platform::qt::Point;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace {

// The strip's fixed measures for one paint or layout: the largest depth of the tree and the pixels
// per layout unit across the leaves.
struct Frame {
    int maxDepth;
    double scale;

    // Truncates to a whole pixel and starts 8 pixels in. With depthExtent 200 and inset 15, depth
    // 0 gives 8 and maxDepth gives 193. The depth is 64 bits wide so that a cursor offset can be
    // subtracted from it without overflow.
    int Level(const StripGeometry& g, std::int64_t depth, int inset) const {
        return static_cast<int>(static_cast<double>(depth) / maxDepth * (g.depthExtent - inset) + 8);
    }
};

// The floor of 1 keeps Level from dividing by zero when the tree has no depth, as with a single
// leaf.
Frame FrameOf(const StripGeometry& g) {
    return {std::max(1, g.root->depthBelow), g.Scale()};
}

// Maps (level, across) to device points for either strip.
struct Axes {
    bool columns;
    Point P(int level, int across) const { return columns ? Point{across, level} : Point{level, across}; }
    Rect R(int level0, int across0, int level1, int across1) const {
        return columns ? Rect{across0, level0, across1, level1} : Rect{level0, across0, level1, across1};
    }
};

// Compares the node's whole span with the clip range, so a culled node takes its subtree with it.
// The 10 pixels of slack keep nodes just outside the range whose diamond or bead reaches into it:
// with clipLast 100, a node is skipped once its top lies beyond 110.
bool Culled(const StripGeometry& g, const Frame& f, const DendroNode* n) {
    return g.clipLast + 10 < n->topY * f.scale || g.clipFirst - 10 > n->bottomY * f.scale;
}

void Line(DC& dc, Point a, Point b) {
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
}

void DrawCursor(DC& dc, const StripGeometry& g, const Frame& f, const Axes& ax, const DendroNode* n, int y) {
    const ColorRef blue(0, 0, 255);
    DcSelectGuard pen(dc, Pen::Solid(blue));
    const auto oldBrush = dc.SelectBrush(platform::qt::Brush::Solid(blue));
    const std::array<Point, 4> diamond{ax.P(n->x - 4, y), ax.P(n->x, y - 4), ax.P(n->x + 4, y),
                                       ax.P(n->x, y + 4)};
    dc.Polygon(diamond);
    // Row strip only, so the points are given as plain x and y without Axes. The mark is an
    // upright bar with short thickened ends, set back from the node's depth by the cursor offset.
    if (!g.columns && g.cursorOffset > 0 && g.neighbourJoining) {
        const int xr = f.Level(g, std::int64_t{n->depth} - g.cursorOffset, 10);
        Line(dc, {xr, y - 4}, {xr, y + 4});
        Line(dc, {xr - 1, y - 4}, {xr - 1, y - 1});
        Line(dc, {xr + 1, y - 4}, {xr + 1, y - 1});
        Line(dc, {xr - 1, y + 4}, {xr - 1, y + 1});
        Line(dc, {xr + 1, y + 4}, {xr + 1, y + 1});
    }
    pen.Restore();
    dc.SelectBrush(oldBrush);
}

// A 3 by 3 pixel core with one-pixel edges on its four sides, the corners left open. The arguments
// of fill are level and across, which Axes::R swaps for the column strip.
void DrawBead(DC& dc, const Axes& ax, int x, int y, ColorRef c) {
    auto fill = [&](int l0, int a0, int l1, int a1, ColorRef col) {
        dc.FillSolidRect(ax.R(l0, a0, l1, a1), col);
    };
    const ColorRef light = FadeColor(c, 0.4);
    const ColorRef dark = ScaleColor(c, 0.6);
    fill(x - 1, y - 1, x + 2, y + 2, c);
    // The highlight above and left, the shadow below and right (turned with the strip).
    fill(x - 1, y - 2, x + 2, y - 1, light);
    fill(x - 2, y - 1, x - 1, y + 2, light);
    fill(x - 1, y + 2, x + 2, y + 3, dark);
    fill(x + 2, y - 1, x + 3, y + 2, dark);
}

// A second walk, run after the lines so that numbers and beads lie on top of them. It takes the
// level from n->x as the line walk stored it, so it can't run first. A negative bootstrap means
// there is no value to show.
void DrawLabels(DC& dc, const StripGeometry& g, const Frame& f, const Axes& ax) {
    std::vector<const DendroNode*> stack{g.root};
    while (!stack.empty()) {
        const DendroNode* n = stack.back();
        stack.pop_back();
        if (Culled(g, f, n) || n->IsLeaf()) continue;
        if (n->bootstrap >= 0) {
            const int y = static_cast<int>(n->middleY * f.scale);
            // Only the anchor is turned with the strip, 4 pixels deeper than the node; the text
            // itself is drawn the same way in both strips.
            const Point text = g.columns ? Point{y - 5, n->x + 4} : Point{n->x + 4, y - 5};
            dc.TextOut(text.x, text.y, std::to_string(n->bootstrap));
            DrawBead(dc, ax, n->x, y, GreenRedColour(BootstrapT(n->bootstrap)));
        }
        if (n->collapsed && g.honourCollapsed && !g.columns) continue;
        stack.push_back(n->second.get());
        stack.push_back(n->first.get());
    }
}

} // namespace

void PaintDendrogramStrip(DC& dc, const StripGeometry& g) {
    if (!g.root) return;
    const Frame f = FrameOf(g);
    const Axes ax{g.columns};
    const Pen treePen =
        Pen::Solid(platform::qt::GetSysColor(g.upToDate ? gdi::COLOR_WINDOWTEXT : gdi::COLOR_BTNFACE));
    const ColorRef face = platform::qt::GetSysColor(gdi::COLOR_BTNFACE);
    // Thin cells carry the bootstrap value in the bracket colour instead of in text. In the row
    // strip a cell of 3 pixels gets coloured brackets and one of 4 gets numbers and beads; in the
    // column strip sizes 4 and 5 get both.
    const bool bootstrapLines = g.cellSize <= (g.columns ? 5 : 3);
    DcSelectGuard pen(dc, treePen);

    struct Item {
        DendroNode* node;
        bool expanded;
    };
    // Each inner node that is entered comes up twice: first to set its level and push its
    // children, then, with expanded set, to draw its bracket. The bracket needs the children's x,
    // which exists only once they have been visited.
    std::vector<Item> stack{{g.root, false}};
    while (!stack.empty()) {
        Item& item = stack.back();
        DendroNode* n = item.node;
        const int y = static_cast<int>(n->middleY * f.scale);
        if (item.expanded) {
            stack.pop_back();
            const DendroNode* l = n->first.get();
            const DendroNode* r = n->second.get();
            // Truncated exactly as the child's own y is, so the bracket arm meets the child's
            // bracket or triangle on the same pixel.
            const int ly = static_cast<int>(l->middleY * f.scale);
            const int ry = static_cast<int>(r->middleY * f.scale);
            const bool coloured = bootstrapLines && n->bootstrap >= 0;
            if (coloured) {
                const double t = BootstrapT(n->bootstrap);
                dc.SelectPen(Pen::Solid(g.upToDate ? GreenRedColour(t) : GreyColour(t)));
            }
            const std::array<Point, 4> bracket{ax.P(l->x, ly), ax.P(n->x, ly), ax.P(n->x, ry),
                                               ax.P(r->x + 1, ry)};
            dc.Polyline(bracket);
            // Back to the tree pen, or the next bracket without a bootstrap value would take this
            // one's colour.
            if (coloured) dc.SelectPen(treePen);
            continue;
        }
        // Set before the culling test on purpose: the parent's bracket reads x even from a child
        // that is culled.
        n->x = f.Level(g, n->depth, 15);
        if (Culled(g, f, n)) {
            stack.pop_back();
            continue;
        }
        // Comes before the leaf and collapsed cases, so the cursor shows on those nodes too.
        if (g.showCursor && n == g.cursor) DrawCursor(dc, g, f, ax, n, y);
        const bool collapsed = n->collapsed && g.honourCollapsed && n->first;
        if (n->IsLeaf()) {
            stack.pop_back();
            continue;
        }
        if (collapsed) {
            stack.pop_back();
            const int top = static_cast<int>(n->topY * f.scale);
            const int bottom = static_cast<int>(n->bottomY * f.scale);
            // A neighbour-joining subtree becomes a box ending at its own deepest level, since its
            // leaves need not line up. In other trees it becomes a triangle that opens towards the
            // leaf edge of the strip.
            if (g.neighbourJoining) {
                const int far = f.Level(g, n->depthBelow, 10);
                dc.FillSolidRect(ax.R(n->x, top + 2, far, bottom - 2), face);
            } else {
                DcSelectGuard outline(dc, Pen::Solid(platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT)));
                const auto oldBrush = dc.SelectBrush(platform::qt::Brush::Solid(face));
                const std::array<Point, 3> tri{ax.P(n->x, y), ax.P(g.depthExtent - 2, top + 2),
                                               ax.P(g.depthExtent - 2, bottom - 2)};
                dc.Polygon(tri);
                dc.SelectBrush(oldBrush);
                outline.Restore();
            }
            continue;
        }
        // With cellSize 1 and skip 4 the scale is 0.0025, so a span below 280 layout units ends
        // here as one line towards the leaves.
        if ((n->bottomY - n->topY) * f.scale < 0.7) {
            stack.pop_back();
            Line(dc, ax.P(n->x, y), ax.P(g.depthExtent - 6, y));
            continue;
        }
        // Must precede the pushes: item refers into the vector, and push_back may move its
        // storage. The first child is pushed last and so is handled first.
        item.expanded = true;
        DendroNode* second = n->second.get();
        stack.push_back({second, false});
        stack.push_back({n->first.get(), false});
    }
    pen.Restore();

    if (g.cellSize > 3) {
        platform::qt::LogFont font;
        font.face = "arial";
        font.height = -9;
        const auto oldFont = dc.SelectFont(font);
        dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetTextColor(ColorRef(128, 128, 128));
        DrawLabels(dc, g, f, ax);
        dc.SelectFont(oldFont);
    }
}

// Unlike the paint, this enters culled, collapsed and very thin subtrees as well, so every node
// gets a level.
void LayoutStripLevels(const StripGeometry& g) {
    if (!g.root) return;
    const Frame f = FrameOf(g);
    std::vector<DendroNode*> stack{g.root};
    while (!stack.empty()) {
        DendroNode* n = stack.back();
        stack.pop_back();
        n->x = f.Level(g, n->depth, 15);
        if (n->first) {
            stack.push_back(n->second.get());
            stack.push_back(n->first.get());
        }
    }
}

StripHit HitTestStrip(const StripGeometry& g, int level, int across) {
    if (!g.root) return {};
    // Starts at the largest value so that the first candidate in the tree's search can beat it.
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    const DendroNode::Hit hit = g.root->HitTest(level, across, g.Scale(), g.depthExtent - 2, best);
    return {hit.node, hit.branchPosition};
}

} // namespace views
