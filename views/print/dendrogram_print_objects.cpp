// Trees on a page. Positions come from the tree's layout: along the distance axis a node lies at its depth
// from the root (the root's deepest leaf is the axis' full extent), across the entries at its middle, with
// its leaves between its top and bottom, in hundredths of an entry pitch. A subtree outside the clip is
// skipped whole; the walk keeps its own stack, so a chained tree of any height draws.
#include "views/print/dendrogram_print_objects.h"

#include <array>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/axis_ticks.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/dc_select_guard.h"
#include "views/print/print_stepping.h"

namespace views {

namespace gdi = platform::qt::gdi;
using platform::qt::DC;

namespace {

// Neighbour joining draws collapsed branches as boxes, the other linkages as triangles.
constexpr int kBoxStyle = 4;

// Turns layout positions into device units for both orientations, so the walk below needs no case
// for rows or columns. The clip must be relative to the object's corner, as the points from P are.
struct TreeGeometry {
    bool rows = true;
    double distanceScale = 1;
    double entryScale = 1;
    Rect clip;
    bool boxes = false;
    // A layout point: distance d along the tree, position c across the entries.
    Point P(double d, double c) const {
        return rows ? Point{RoundToInt(distanceScale * d), RoundToInt(entryScale * c)}
                    : Point{RoundToInt(entryScale * c), RoundToInt(distanceScale * d)};
    }
    // Looks only across the entries, not along the distance axis. A subtree that just touches the
    // clip counts as inside. At entryScale 0.5, a node from 200 to 600 covers 100 to 300 and is
    // skipped once clip.top exceeds 300.
    bool Outside(const DendroNode& n) const {
        const double lo = entryScale * n.topY, hi = entryScale * n.bottomY;
        return rows ? (clip.top > hi || clip.bottom < lo) : (clip.left > hi || clip.right < lo);
    }
};

// A negative value means the node has no number. The offsets are in hundredths of a pitch: the
// text starts 5 past the node along the distance and 20 before its middle across the entries, so
// it keeps its place beside the node at any pitch.
void DrawBootstrap(DC& dc, const TreeGeometry& g, const DendroNode& n) {
    if (n.bootstrap < 0) return;
    const double e = g.entryScale;
    const Point at = g.rows ? Point{RoundToInt(g.distanceScale * n.depth + 5 * e), RoundToInt(e * n.middleY - 20 * e)}
                            : Point{RoundToInt(e * n.middleY - 20 * e), RoundToInt(g.distanceScale * n.depth + 5 * e)};
    dc.TextOut(at.x, at.y, std::to_string(n.bootstrap));
}

// Visits each node twice: first to test it and push its children, then, with expanded set, to draw
// its own lines. A node that is neither a leaf nor collapsed must have both children.
void DrawTree(DC& dc, const TreeGeometry& g, const DendroNode& root) {
    struct Item {
        const DendroNode* node;
        bool expanded;
    };
    std::vector<Item> stack{{&root, false}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const DendroNode& n = *item.node;
        if (item.expanded) {
            const DendroNode& l = *n.first;
            const DendroNode& r = *n.second;
            // One line runs from the first child back to this node's depth, across to the second
            // child's middle and out to that child. Leaves therefore draw no line of their own:
            // their branch belongs to the parent.
            const std::array<Point, 4> elbow{g.P(l.depth, l.middleY), g.P(n.depth, l.middleY),
                                             g.P(n.depth, r.middleY), g.P(r.depth, r.middleY)};
            dc.Polyline(elbow);
            DrawBootstrap(dc, g, n);
            continue;
        }
        // Tested before anything else, so a skipped subtree costs one step however many leaves it
        // has. Its parent still draws the branch towards it.
        if (g.Outside(n)) continue;
        if (n.IsLeaf()) {
            DrawBootstrap(dc, g, n);
            continue;
        }
        if (n.collapsed) {
            if (g.boxes) {
                // The box spans the leaves it hides and reaches from the node to its deepest leaf.
                // The triangle below covers the same span with its tip at the node.
                const Point a = g.P(n.depth, n.topY), b = g.P(n.depthBelow, n.bottomY);
                dc.Rectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            } else {
                const std::array<Point, 3> triangle{g.P(n.depth, n.middleY), g.P(n.depthBelow, n.topY),
                                                    g.P(n.depthBelow, n.bottomY)};
                dc.Polygon(triangle);
            }
            DrawBootstrap(dc, g, n);
            continue;
        }
        // The stack gives back the last item first, so the first child's subtree is drawn, then
        // the second's, then this node. Its lines and number thus come out on top of those below
        // it.
        stack.push_back({&n, true});
        stack.push_back({n.second.get(), false});
        stack.push_back({n.first.get(), false});
    }
}

// The tree pen: 5 % of the pitch, at least 15 x scale + 1 and at most 200 x scale.
int TreePenWidth(double p, float scale) {
    // At scale 1, the lower limit is 16: a pitch of 100 gives 16, 1000 gives 50 and 10000 is held
    // at 200.
    const int t = TruncToInt(0.05 * p);
    int u = TruncToInt(15 * scale + 1);
    if (t >= u) u = std::min(TruncToInt(200 * scale), t);
    return u;
}

// Sets up the device context, then draws the axis if asked and the tree, both relative to the
// object's corner, and puts the earlier settings back. The tree must have a root, which the
// callers check through HasTree.
void DrawDendrogram(DC& dc, const Rect& device, const Rect& clipIn, float scale, PrintSource& view, bool rows,
                    const Dendrogram& tree, bool withAxis) {
    const DendroNode& root = *tree.Root();
    const double p = EntryPitch(rows ? device.Height() : device.Width(), static_cast<int>(view.Entries(rows).size()),
                                view.Blocks(rows));
    // distanceScale divides by depthBelow, so a tree without extent is not drawn. Leaving here
    // comes before any change to the device context.
    if (!(p > 0) || root.depthBelow <= 0) return;
    ScopedFont font;
    font.CreateArial(TruncToInt(0.35 * p), rows ? 0.0f : 90.0f);
    font.SelectInto(dc);
    platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(ColorRef(0, 0, 0), TreePenWidth(p, scale)));
    const platform::qt::Brush oldBrush = dc.SelectBrush(platform::qt::Brush::Solid(ColorRef(220, 220, 220)));
    const ColorRef oldBk = dc.SetBkColor(ColorRef(255, 255, 255));
    // The opaque white background lets the bootstrap numbers blank out the lines they cross.
    const int oldMode = dc.SetBkMode(gdi::OPAQUE);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const Point old = OffsetWindowOrg(dc, -device.left, -device.top);
    TreeGeometry g;
    g.rows = rows;
    // The clip is shifted by the same amount as the origin, since Outside compares it with points
    // counted from the object's corner.
    g.clip = clipIn.Offset(-device.left, -device.top);
    // The tree stops half a pitch short of the far edge. With a width of 5000, a pitch of 100 and
    // a root extent of 800, w is 4950 and distanceScale 6.1875.
    const double w = (rows ? device.Width() : device.Height()) - 0.5 * p;
    g.distanceScale = w / root.depthBelow;
    g.entryScale = p / 100.0;
    g.boxes = tree.Linkage() == kBoxStyle;
    if (withAxis) DrawSimilarityAxis(dc, scale, TruncToInt(w), root.depthBelow);
    DrawTree(dc, g, root);
    dc.SetWindowOrg(old.x, old.y);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetBkColor(oldBk);
    dc.SelectBrush(oldBrush);
}

} // namespace

// Draws along y = 0 from the current origin, with ticks and labels at negative y. The caller moves
// the origin and chooses the text colour beforehand.
void DrawSimilarityAxis(DC& dc, float scale, int length, double rootExtent) {
    int e = TruncToInt(150 * scale);
    // The text height is a tenth of the length between two limits. At scale 1, a length of 1000
    // gives 150, 2000 gives 200 and 4000 gives 300.
    if (length / 10 >= e) e = std::min(TruncToInt(300 * scale), length / 10);
    ScopedFont font;
    font.CreateArial(e, 90.0f);
    font.SelectInto(dc);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(ColorRef(0, 0, 0), TruncToInt(10 * scale)));
    dc.MoveTo(0, 0);
    dc.LineTo(length, 0);
    const int g = TruncToInt(0.3 * e);
    // The scale rises from the root to 100 at the deepest leaf. A root extent of 1600 makes it run
    // from 90 to 100, and one of 16000 from 0 to 100.
    AxisTicks ticks(100 - 0.00625 * rootExtent, 100);
    double position = 0;
    int kind = 0;
    std::string label;
    while (ticks.NextTick(position, kind, label)) {
        const int x = RoundToInt(length * position);
        dc.MoveTo(x, 0);
        dc.LineTo(x, kind == 2 ? -2 * g : -g);
        if (kind == 2) dc.TextOut(x - e / 2, -22 * g / 10, label);
    }
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
}

DendrogramPrintObject::DendrogramPrintObject(PrintSource* view, int width, int height) : PrintObjectImpl(view, true) {
    SetRect(Rect{0, 0, width, height});
}

// Without a tree the object is switched off. A tree that appears later makes this return true but
// does not switch it on again.
bool DendrogramPrintObject::Refresh() {
    const Dendrogram* tree = view_ ? view_->Tree(true) : nullptr;
    const bool ok = tree && tree->HasTree();
    if (!ok) enabled = false;
    return ok;
}

void DendrogramPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Dendrogram* tree = view_->Tree(true);
    if (!tree || !tree->HasTree()) return;
    DrawDendrogram(dc, DeviceRect(scale, dx, dy), clip, scale, *view_, true, *tree, true);
}

// Repeats only the axis, at the top of the object's visible part. It does not go through
// DrawDendrogram, so it checks the root's extent itself.
void DendrogramPrintObject::DrawPart(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Dendrogram* tree = view_->Tree(true);
    if (!tree || !tree->HasTree() || tree->Root()->depthBelow <= 0) return;
    const Rect device = DeviceRect(scale, dx, dy);
    const double p =
        EntryPitch(device.Height(), static_cast<int>(view_->Entries(true).size()), view_->Blocks(true));
    const Point old = OffsetWindowOrg(dc, -device.left, -std::max(clip.top, device.top));
    const ColorRef oldText = dc.SetTextColor(ColorRef(0, 0, 0));
    // The length must be computed as w is in DrawDendrogram, half a pitch short of the width.
    // Otherwise the ticks would no longer line up with the nodes.
    DrawSimilarityAxis(dc, scale, TruncToInt(device.Width() - 0.5 * p), tree->Root()->depthBelow);
    dc.SetTextColor(oldText);
    dc.SetWindowOrg(old.x, old.y);
}

ColDendrogramPrintObject::ColDendrogramPrintObject(PrintSource* view, int width, int height)
    : PrintObjectImpl(view, false) {
    SetRect(Rect{0, 0, width, height});
}

bool ColDendrogramPrintObject::Refresh() {
    const Dendrogram* tree = view_ ? view_->Tree(false) : nullptr;
    const bool ok = tree && tree->HasTree();
    if (!ok) enabled = false;
    return ok;
}

// The column tree runs its distance downwards and is drawn without the similarity axis.
void ColDendrogramPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Dendrogram* tree = view_->Tree(false);
    if (!tree || !tree->HasTree()) return;
    DrawDendrogram(dc, DeviceRect(scale, dx, dy), clip, scale, *view_, false, *tree, false);
}

} // namespace views
