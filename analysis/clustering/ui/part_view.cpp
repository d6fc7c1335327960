// The partition view. Layout units become pixels by the scale; the content's pixel (0, 0) is the layout
// bounds' top-left corner.
#include "analysis/clustering/ui/part_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/partition_frame.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/matrix_repr.h"
#include "session/subset_layer.h"

using platform::qt::Brush;
using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Pen;
using platform::qt::Point;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace {

// Right and bottom edges are exclusive: a rectangle ending at 10 and one starting at 10 only touch
// and do not count as intersecting.
bool Intersects(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The profile's vector, when the window compares its cells with one.
const RefTable* ProfileValue(const session::CurveItem* profile) {
    // Null means that the cells are compared with nothing; the drawing methods then leave out the
    // band, the curve or the label of the profile.
    if (!profile) return nullptr;
    return &profile->GetValue();
}

// The picture of a garbage mark: 595 at its standard size, 596 at 16 x 16.
const QIcon& GarbageIcon() {
    // Built at the first call, when the application is running, and shared by all later paints.
    static const QIcon icon(":/icons/595_garbage-cell.svg");
    return icon;
}

} // namespace

PartView::PartView(PartitionFrame& owner, QWidget* parent) : QAbstractScrollArea(parent), owner_(owner) {
    setObjectName("PartView");
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The paint covers the whole damaged area; the background is never erased.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::ArrowCursor);
    // Strong focus lets the view take the keyboard by click or Tab, which keyPressEvent needs to
    // switch the view mode.
    setFocusPolicy(Qt::StrongFocus);
}

int PartView::ScrollX() const {
    return horizontalScrollBar()->value();
}

int PartView::ScrollY() const {
    return verticalScrollBar()->value();
}

// The order of the tests matters: the unchecked subset access is reached only when the access is
// filled and has a variable. A subset without rows or without columns counts as nothing to draw.
bool PartView::Drawable() const {
    if (!result_ || !result_->IsValid() || owner_.Subset().IsEmpty() || !owner_.Subset().GetVariable()) return false;
    const session::Subset& s = owner_.Subset().GetSubsetUnchecked();
    return s.Rows().Size() > 0 && s.Columns().Size() > 0;
}

// Draws the damaged area into an image first and copies it to the screen in one step, so the
// half-drawn bands and cells never show.
void PartView::paintEvent(QPaintEvent* event) {
    const QRect damaged = event->rect();
    QPainter screen(viewport());
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW);
    // The viewport is declared opaque, so even a view with nothing to draw has to fill the damaged
    // area itself.
    if (!Drawable() || damaged.isEmpty()) {
        screen.fillRect(damaged, QColor(window.Red(), window.Green(), window.Blue()));
        return;
    }
    // The check may change what the frame shows, so Drawable is asked again before anything relies
    // on its earlier answer.
    owner_.CheckChanges();
    if (!Drawable()) {
        screen.fillRect(damaged, QColor(window.Red(), window.Green(), window.Blue()));
        return;
    }
    // The buffer is as large as the damage only, and the origin tells DrawCells which part of the
    // content it shows. With damage starting at (100, 50) and a horizontal scroll of 300, content
    // pixel (400, 50) lands on buffer pixel (0, 0).
    QImage buffer(damaged.size(), QImage::Format_RGB32);
    {
        DC dc(&buffer);
        dc.FillSolidRect(Rect{0, 0, damaged.width(), damaged.height()}, window);
        const Rect origin = Rect::XYWH(damaged.left() + ScrollX(), damaged.top() + ScrollY(), damaged.width(),
                                       damaged.height());
        try {
            // The damage's corner goes along so that the hit rectangles can be stored in viewport
            // coordinates.
            DrawCells(dc, scale_, origin, true, Point{damaged.left(), damaged.top()});
        } catch (const std::exception&) {
            // A window profile without value leaves the cells it reached drawn; the frame drops the
            // profile at its next check.
        }
    }
    screen.drawImage(damaged.topLeft(), buffer);
}

// Draws all bands first and the cells in a second pass, so the squares cover the ends of the
// bands. The origin is the shown part of the content in pixels, and the target starts at its
// top-left corner. Only a screen drawing writes the hit rectangles that Click reads.
void PartView::DrawCells(DC& dc, float scale, const Rect& origin, bool screen, Point client) {
    if (!result_) return;
    // A calculation on its thread rebuilds the cells: it waits for the picture, or the picture stays empty.
    const Partitioning::ReadGuard guard(*result_);
    if (!guard) return;
    const PartitionRect& bounds = result_->GetBounds();
    const int ox = -origin.left, oy = -origin.top;
    // Layout to target pixels. With scale 0.5, bounds starting at -100 and an origin at 30, x = 60
    // becomes 0.5 * 160 - 30 = 50.
    const auto pixel = [&](float x, float y) {
        return Point{static_cast<int>(scale * (x - static_cast<float>(bounds.left))) + ox,
                     static_cast<int>(scale * (y - static_cast<float>(bounds.top))) + oy};
    };
    // The damage in target coordinates, the same ones that pixel returns.
    const Rect damaged{0, 0, origin.Width(), origin.Height()};
    const RefTable* profile = ProfileValue(owner_.ShownProfile());
    int mode = owner_.ViewMode();
    // An unknown mode is drawn as values.
    if (mode < PartitionFrame::kValues || mode > PartitionFrame::kCurves) mode = PartitionFrame::kValues;
    const std::vector<PartitioningGroup*>& cells = result_->Groups();

    // Bands from every cell to its children, broad at the parent and narrow at the child.
    const ColorRef bandColour = ScaleColor(GetSysColor(gdi::COLOR_WINDOW), 0.3);
    const Pen oldPen = dc.SelectPen(Pen::Solid(bandColour, 1));
    const Brush oldBrush = dc.SelectBrush(Brush::Solid(bandColour));
    for (const PartitioningGroup* cell : cells) {
        const Point p = pixel(cell->x, cell->y);
        for (const auto& child : cell->children) {
            const Point c = pixel(child->x, child->y);
            const double dx = c.x - p.x, dy = c.y - p.y;
            const double length = std::sqrt(dx * dx + dy * dy);
            // Cells with the same centre give no direction to draw in, and the division below
            // would be by zero.
            if (length <= 0) continue;
            // The unit vector across the band, with the half widths at its two ends. For a child
            // 100 pixels straight below, at scale 1 and both radii 40, the vector is (-1, 0), and
            // the band narrows from 10 pixels at the parent to 4 at the child.
            const double nx = -dy / length, ny = dx / length;
            const double hp = scale * cell->radius * 0.125, hc = scale * child->radius * 0.05;
            // The last point repeats the first and closes the outline.
            const Point polygon[5] = {
                {static_cast<int>(p.x - hp * nx), static_cast<int>(p.y - hp * ny)},
                {static_cast<int>(p.x + hp * nx), static_cast<int>(p.y + hp * ny)},
                {static_cast<int>(c.x + hc * nx), static_cast<int>(c.y + hc * ny)},
                {static_cast<int>(c.x - hc * nx), static_cast<int>(c.y - hc * ny)},
                {static_cast<int>(p.x - hp * nx), static_cast<int>(p.y - hp * ny)},
            };
            dc.Polygon(polygon);
        }
    }

    const ColorRef face = GetSysColor(gdi::COLOR_BTNFACE);
    const ColorRef highlight = GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
    const ColorRef shadow = GetSysColor(gdi::COLOR_3DDKSHADOW);
    for (PartitioningGroup* cell : cells) {
        const Point c = pixel(cell->x, cell->y);
        // Half the side of the square that fits in the cell's circle, shrunk to nine tenths to
        // leave a gap: radius 100 at scale 1 gives 63.
        const int half = static_cast<int>(scale * cell->radius / std::sqrt(2.0f) * 0.9f);
        const Rect square{c.x - half, c.y - half, c.x + half, c.y + half};
        // Written for every cell, also those outside the damage, so a partial repaint leaves no
        // outdated rectangle. A drawing for an image has its own scale and would make clicks miss
        // the cells on screen.
        if (screen)
            cell->labelRect = PartitionRect{square.left + client.x, square.top + client.y, square.right + client.x,
                                            square.bottom + client.y};
        // The root, the one cell without parent, gets its own fill colour; a red border marks a
        // selected cell.
        dc.SelectBrush(Brush::Solid(cell->parent ? face : ColorRef(210, 180, 180)));
        dc.SelectPen(Pen::Solid(cell->selected ? ColorRef(255, 0, 0) : highlight, 2));
        dc.Rectangle(square);
        // The drop shadow is two strips, below and to the right, shifted by four layout units.
        const int d = static_cast<int>(scale * 4);
        dc.FillSolidRect(Rect{square.left + d, square.bottom, square.right + d, square.bottom + d}, shadow);
        dc.FillSolidRect(Rect{square.right, square.top + d, square.right + d, square.bottom + d}, shadow);
        // The margin grows with the cell but is capped at eight layout units: half = 63 gives 6 at
        // scale 1. Below half = 20 the quotient is 0 or 1, and 2 is used instead.
        int margin = half / 10;
        if (margin > 1) margin = std::min(margin, static_cast<int>(scale * 8));
        else margin = 2;
        const Rect inner = square.Inflate(-margin, -margin);
        // Only the content is skipped outside the damage, as it costs the most to draw. The
        // emptiness test also keeps the drawing methods from dividing by a zero width.
        if (!inner.IsEmpty() && Intersects(inner, damaged)) {
            switch (mode) {
            case PartitionFrame::kPieChart: DrawPieChart(dc, *cell, inner, profile); break;
            case PartitionFrame::kCurves: DrawCurves(dc, *cell, inner, profile); break;
            default: DrawValues(dc, *cell, inner, profile); break;
            }
        }
        // The mark sits on the top-left corner and shrinks with the cell: the 32-pixel picture
        // from 101 pixels on, the 16-pixel one from 20, and below that a black square in the
        // margin.
        if (cell->isGarbage) {
            const int m = std::min(inner.Width(), inner.Height());
            if (m >= 101) {
                dc.DrawImage(Rect::XYWH(inner.left - 24, inner.top - 24, 32, 32),
                             GarbageIcon().pixmap(32, 32).toImage());
            } else if (m >= 20) {
                dc.DrawImage(Rect::XYWH(inner.left - 12, inner.top - 12, 16, 16),
                             GarbageIcon().pixmap(16, 16).toImage());
            } else {
                dc.FillSolidRect(Rect::XYWH(inner.left - margin, inner.top - margin, margin, margin),
                                 ColorRef(0, 0, 0));
            }
        }
    }
    // The content methods leave their own pen and brush selected, so the caller's are put back
    // here.
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}

// Draws the cell as a heat map with a column for each dimension and a row for each member, below a
// band for the profile if there is one. Where a pixel has to hold several columns or rows, only
// the first of them is drawn.
void PartView::DrawValues(DC& dc, const PartitioningGroup& cell, const Rect& r, const RefTable* profile) const {
    const std::int32_t n = result_->DimensionCount();
    if (n <= 0) return;
    const std::int32_t m = cell.MemberCount();
    // The range of the layer under the subset as its histogram last counted it.
    float low = result_->GetMinimum(), high = result_->GetMaximum();
    if (const session::SubsetLayer* pairing = result_->Owner())
        if (const session::Histogram* histogram = pairing->HistogramPart(); histogram && histogram->Min() <= histogram->Max()) {
            low = histogram->Min();
            high = histogram->Max();
        }
    const session::Graph* graph = owner_.Palettes();
    // A negative palette number counts as 0. Without a graph or a palette, a default one is used,
    // so the colour function always has something to ask.
    std::shared_ptr<session::KPalette> palette =
        graph ? graph->GetPalette(static_cast<std::size_t>(std::max(graph->valuePalette, 0))) : nullptr;
    if (!palette) palette = std::make_shared<session::KPalette>();
    // A range without extent would divide by zero; with a span of 1, a value equal to low maps to
    // position 0.
    const float span = high > low ? high - low : 1.0f;
    const auto colour = [&](float v) { return palette->ColourAt((v - low) / span); };

    const float cw = static_cast<float>(r.Width()) / static_cast<float>(n);
    const int rows = profile ? m + 1 : m;
    if (rows <= 0) return;
    const float rh = static_cast<float>(profile ? r.Height() - 5 : r.Height()) / static_cast<float>(rows);
    // Columns narrower than a pixel are sampled: 400 dimensions in 100 pixels give cw = 0.25 and a
    // step of 4, so columns 0, 4, 8 and so on get one pixel each.
    const int columnStep = std::max(1, static_cast<int>(std::floor(1.0f / cw)));
    // The same for rows: 0.4 pixels a row gives a step of 2. For rows taller than a pixel the
    // quotient truncates to 0, which must become 1 or the row loop would not advance.
    int rowStep = static_cast<int>(std::floor(1.0f / rh));
    if (rowStep < 2) rowStep = 1;
    // Each edge is computed from its index and not by adding widths, so neighbours share an edge
    // and rounding does not pile up.
    const auto left = [&](int j) { return static_cast<int>(static_cast<float>(r.left) + cw * static_cast<float>(j)); };

    int top = r.top;
    if (profile) {
        const ColorRef grey(150, 150, 150);
        dc.FillSolidRect(Rect{r.left, r.top, r.right, r.top + 1}, grey);
        // The profile keeps a readable height however thin the rows are. With rh = 2.5 the offsets
        // from the top are: grey line at 0, band from 1 to 5, grey line at 6 and 7, and the
        // members start at 7, over the second grey pixel.
        const int bandBottom = r.top + static_cast<int>(rh + 4);
        for (int j = 0; j < n; j += columnStep) {
            const KElement e = profile->At(result_->DimensionIndex(j));
            dc.FillSolidRect(Rect{left(j), r.top + 1, left(j + columnStep), bandBottom},
                             e.IsPresent() ? colour(e.value) : palette->AbsentColour());
        }
        dc.FillSolidRect(Rect{r.left, bandBottom, r.right, bandBottom + 2}, grey);
        top = r.top + static_cast<int>(rh + 5);
    }
    // Members are rows or columns of the grid depending on the direction, and the flag tells Cell
    // which of its two indexes is which.
    const MeasurementGrid grid = result_->Pairing().Values();
    const bool entryRows = result_->EntriesAreRows();
    int rowTop = top;
    for (int i = 0; i < m; i += rowStep) {
        const int rowBottom = static_cast<int>(static_cast<float>(top) + rh * static_cast<float>(i + rowStep));
        // A row that rounds to no height is skipped. The next one starts at the previous bottom,
        // so no gap opens between them.
        if (rowBottom > rowTop) {
            const std::int32_t e = cell.members[static_cast<std::size_t>(i)];
            for (int j = 0; j < n; j += columnStep) {
                const Measurement& v = grid.Cell(entryRows, e, result_->DimensionIndex(j));
                dc.FillSolidRect(Rect{left(j), rowTop, left(j + columnStep), rowBottom}, colour(v.value));
            }
        }
        rowTop = rowBottom;
    }
}

// Draws in layers: a dark disc, the group slices over it, the outline, the arc for the selected
// members, and the similarity label. The disc stays visible where members belong to no group.
void PartView::DrawPieChart(DC& dc, const PartitioningGroup& cell, const Rect& r, const RefTable* profile) const {
    const Point c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const int d = std::min(r.Width(), r.Height());
    const int radius = d / 2 - 3;
    const int disc = d / 2 - 1;
    const Rect discBox{c.x - disc, c.y - disc, c.x + disc, c.y + disc};
    dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0)));
    dc.SelectBrush(Brush::Solid(ColorRef(70, 70, 70)));
    dc.Ellipse(discBox.left, discBox.top, discBox.right, discBox.bottom);

    const Rect pieBox{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
    const session::Groups* groups = owner_.AxisGroups();
    if (cell.memberships > 0 && groups && cell.MemberCount() > 0) {
        // The angle of one membership. The grouped share of the members is spread over all
        // memberships, as a member can be in several groups. With 10 members, 5 of them grouped,
        // and 6 memberships, a unit is 5 * 2 pi / 60 = pi / 6, so six memberships cover half the
        // disc.
        const double unit = cell.groupedMembers * 2.0 * std::numbers::pi /
                            (static_cast<double>(cell.MemberCount()) * static_cast<double>(cell.memberships));
        double angle = 0.0;
        // Slices start at three o'clock and run counterclockwise, since the sine is subtracted
        // from a y that grows downwards.
        Point start{c.x + radius, c.y};
        for (std::size_t i = 0; i < groups->order.size(); ++i) {
            const std::int32_t k = cell.GroupCount(i);
            if (k <= 0) continue;
            // The angle advances even when the slice is too thin to draw. As start stays behind,
            // the next drawn slice takes up the skipped piece and no gap is left.
            angle += k * unit;
            const Point end{static_cast<int>(c.x + radius * std::cos(angle) + 0.5),
                            static_cast<int>(c.y - radius * std::sin(angle) + 0.5)};
            // Equal end points mean either a sliver or almost a full circle; only a slice of more
            // than half a circle is the latter and has to be drawn.
            if (!(end == start) || k * unit > std::numbers::pi) {
                const ColorRef colour = ColorRef::FromValue(groups->order[i]->colour);
                dc.SelectPen(Pen::Solid(colour));
                dc.SelectBrush(Brush::Solid(colour));
                dc.Pie(pieBox, start, end);
                start = end;
            }
        }
    }
    dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0)));
    // The outline is drawn again with no fill, as the slices may have covered its edge and a
    // filled ellipse would hide them.
    dc.SelectBrush(Brush::Null());
    dc.Ellipse(discBox.left, discBox.top, discBox.right, discBox.bottom);

    if (cell.MemberCount() > 0) {
        const double f = static_cast<double>(cell.selectedCount) / cell.MemberCount();
        // Half a percent or less of selected members draws no arc.
        if (f > 0.005) {
            const double a = f * 2.0 * std::numbers::pi;
            const Point end{c.x + static_cast<int>(std::cos(a) * (radius + 3)),
                            c.y - static_cast<int>(std::sin(a) * (radius + 3))};
            const Point start{c.x + radius + 2, c.y};
            // As with the slices, equal end points are ambiguous; above a tenth they can only come
            // from an almost closed arc.
            if (!(end == start) || f > 0.1) {
                dc.SelectPen(Pen::Solid(ColorRef(92, 92, 255), 2));
                dc.Arc(discBox, start, end);
            }
        }
    }

    // The similarity has a meaning only against a profile, and the label needs a cell with room
    // for it.
    if (profile && r.Height() > 40 && r.Width() > 25) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(cell.similarity));
        platform::qt::LogFont font;
        font.face = "Arial";
        font.height = -9;
        const platform::qt::LogFont oldFont = dc.SelectFont(font);
        const platform::qt::Size extent = dc.GetTextExtent(text);
        Rect box{c.x - (extent.cx / 2 + 4), c.y - 7, c.x + extent.cx / 2 + 4, c.y + 7};
        // A label about as wide as the pie would hide it, so it moves above. With radius 20 and a
        // box 32 wide, 42 >= 40 shifts it up by 14 + 20 + 2 = 36 pixels, and its bottom ends 29
        // above the centre, clear of the disc, which reaches 22.
        if (box.Width() + 10 >= 2 * radius) box = box.Offset(0, -(box.Height() + radius + 2));
        dc.FillSolidRect(box, GetSysColor(gdi::COLOR_BTNFACE));
        dc.Draw3dRect(box, GetSysColor(gdi::COLOR_BTNHIGHLIGHT), GetSysColor(gdi::COLOR_3DDKSHADOW));
        const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
        const ColorRef oldColour = dc.SetTextColor(GetSysColor(gdi::COLOR_WINDOWTEXT));
        const unsigned oldAlign = dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
        dc.TextOut((box.left + box.right) / 2, box.bottom - 3, text);
        // The text settings are put back so that the next cell's label and the caller's texts do
        // not inherit them.
        dc.SetTextAlign(oldAlign);
        dc.SetTextColor(oldColour);
        dc.SetBkMode(oldMode);
        dc.SelectFont(oldFont);
    }
    dc.SelectBrush(Brush::Solid(ColorRef(255, 255, 255)));
    dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0)));
}

// Draws the mean of the members over the dimensions as a white line, with a bar of one standard
// deviation up and down, and the profile as a red line above it.
void PartView::DrawCurves(DC& dc, const PartitioningGroup& cell, const Rect& outer, const RefTable* profile) const {
    const std::int32_t n = result_->DimensionCount();
    if (n <= 0) return;
    const float low = result_->GetMinimum(), high = result_->GetMaximum();
    // Two percent of the range is kept free at both ends: 0 to 10 becomes -0.2 to 10.2. A range
    // without extent, say 5 to 5, is widened to 4 to 6 so that yAt does not divide by zero.
    float ymin = low - 0.02f * (high - low), ymax = high + 0.02f * (high - low);
    if (!(ymax > ymin)) {
        ymin -= 1.0f;
        ymax += 1.0f;
    }
    const Rect r = outer.Inflate(-1, -1);
    if (r.IsEmpty()) return;
    dc.SaveDC();
    // Mean plus or minus deviation can leave the value range, and the clip keeps those bars inside
    // the cell.
    dc.IntersectClipRect(r.left, r.top, r.right, r.bottom);
    // Pen width and marker size grow with the cell: 1 below 500 pixels, 4 at 1000, and at most 5.
    const int w = std::clamp(static_cast<int>(std::min(r.Width(), r.Height()) * 0.004), 1, 5);
    // Points sit in the middle of their column: four dimensions over 100 pixels fall at 12, 37, 62
    // and 87.
    const auto xAt = [&](int i) {
        return r.left + static_cast<int>((i + 0.5) / static_cast<double>(n) * r.Width());
    };
    // Pixels count downwards, so larger values are subtracted from the bottom.
    const auto yAt = [&](double v) { return r.bottom - static_cast<int>(r.Height() * (v - ymin) / (ymax - ymin)); };

    const ColorRef spread(100, 0, 0);
    dc.SelectPen(Pen::Solid(ColorRef(255, 255, 255), w));
    dc.SelectBrush(Brush::Solid(ColorRef(255, 255, 255)));
    for (int i = 0; i < n; ++i) {
        // The statistics are indexed by the dimension's own index, not by its position in the
        // plot. An index past the end of a vector is drawn as 0.
        const auto c = static_cast<std::size_t>(result_->DimensionIndex(i));
        const double mu = c < cell.average.size() ? cell.average[c] : 0.0;
        const double sigma = c < cell.stdDevs.size() ? cell.stdDevs[c] : 0.0;
        const int x = xAt(i), upper = yAt(mu + sigma), lower = yAt(mu - sigma);
        dc.FillSolidRect(Rect{x, upper, x + 1, lower + 1}, spread);
        dc.FillSolidRect(Rect{x - w, upper, x + w + 1, upper + 1}, spread);
        dc.FillSolidRect(Rect{x - w, lower, x + w + 1, lower + 1}, spread);
        const int y = yAt(mu);
        if (i == 0) dc.MoveTo(x, y);
        else dc.LineTo(x, y);
        dc.Ellipse(x - w, y - w, x + w + 1, y + w + 1);
        // Puts the current position on the mean, where the next LineTo begins, whatever was drawn
        // in between.
        dc.MoveTo(x, y);
    }
    if (profile) {
        const ColorRef red(150, 0, 0);
        dc.SelectPen(Pen::Solid(red, w));
        // Tells whether the dimension just before had a value. For present, absent, present,
        // present, only the last two are joined; the lone first point still shows as a small
        // cross.
        bool previous = false;
        for (int i = 0; i < n; ++i) {
            const KElement e = profile->At(result_->DimensionIndex(i));
            if (!e.IsPresent()) {
                previous = false;
                continue;
            }
            const int x = xAt(i), y = yAt(e.value);
            dc.FillSolidRect(Rect{x - 1, y, x + 2, y + 1}, red);
            dc.FillSolidRect(Rect{x, y - 1, x + 1, y + 2}, red);
            if (previous) dc.LineTo(x, y);
            dc.MoveTo(x, y);
            previous = true;
        }
    }
    // Takes back the last SaveDC and with it the clip, which would otherwise cut off the cells
    // drawn next.
    dc.RestoreDC(-1);
    dc.SelectBrush(Brush::Solid(ColorRef(255, 255, 255)));
    dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0)));
}

// Fits the whole layout into the given size with the smaller of the two ratios: a 200 x 100 layout
// in 400 x 400 is drawn at scale 2. The view's own scale and hit rectangles stay untouched.
void PartView::DrawImage(DC& dc, int width, int height) {
    if (!result_) return;
    const PartitionRect& b = result_->GetBounds();
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    // A layout without extent has no scale that fits it; it is drawn at the default scale.
    const float scale = bw > 0 && bh > 0 ? std::min(static_cast<float>(height) / static_cast<float>(bh),
                                                    static_cast<float>(width) / static_cast<float>(bw))
                                         : kDefaultScale;
    DrawCells(dc, scale, Rect{0, 0, width, height}, false);
}

// Has to run after every change of scale, layout or viewport size. A single selected cell is
// brought to the middle; otherwise the position stays, as far as the new range allows.
void PartView::UpdateScroll() {
    if (!result_) return;
    const PartitionRect& b = result_->GetBounds();
    const int contentWidth = static_cast<int>(static_cast<float>(b.right - b.left) * scale_);
    const int contentHeight = static_cast<int>(static_cast<float>(b.bottom - b.top) * scale_);
    const QSize client = viewport()->size();
    // Read before setRange, which may itself pull the values into the new range.
    int x = ScrollX(), y = ScrollY();
    if (PartitioningGroup* cell = owner_.SingleSelectedCell(false)) {
        x = static_cast<int>(scale_ * (cell->x - static_cast<float>(b.left)) - static_cast<float>(client.width() / 2));
        y = static_cast<int>(scale_ * (cell->y - static_cast<float>(b.top)) - static_cast<float>(client.height() / 2));
    }
    // Content smaller than the viewport gives a maximum of 0, and the bar disappears under the
    // as-needed policy.
    const int maxX = std::max(0, contentWidth - client.width());
    const int maxY = std::max(0, contentHeight - client.height());
    horizontalScrollBar()->setRange(0, maxX);
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, maxY);
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    verticalScrollBar()->setSingleStep(20);
    // The value comes after the range, because a scroll bar limits a new value to the range it has
    // at that moment.
    horizontalScrollBar()->setValue(std::clamp(x, 0, maxX));
    verticalScrollBar()->setValue(std::clamp(y, 0, maxY));
}

// Fetches the frame's current result before fitting, so it also serves to show a new one. A size
// of 0 x 0 stands for the viewport. Without a result the view is only repainted, which clears it.
void PartView::FitToSize(int width, int height) {
    result_ = owner_.Result();
    if (result_) {
        const PartitionRect& b = result_->GetBounds();
        const int bw = b.right - b.left, bh = b.bottom - b.top;
        if (width == 0 && height == 0) {
            width = viewport()->width();
            height = viewport()->height();
        }
        scale_ = bw > 0 && bh > 0 && width > 0 && height > 0
                     ? std::min(static_cast<float>(height) / static_cast<float>(bh),
                                static_cast<float>(width) / static_cast<float>(bw))
                     : kDefaultScale;
        UpdateScroll();
    }
    viewport()->update();
}

void PartView::Zoom(bool in) {
    // The two factors are inverse, so zooming in and then out returns to the same scale, up to
    // rounding.
    scale_ *= in ? 4.0f / 3.0f : 0.75f;
    UpdateScroll();
    viewport()->update();
}

void PartView::resizeEvent(QResizeEvent* event) {
    UpdateScroll();
    QAbstractScrollArea::resizeEvent(event);
}

void PartView::scrollContentsBy(int, int) {
    // The whole viewport is repainted, which also moves the hit rectangles along with the content.
    viewport()->update();
}

// Plain click: selects the cell hit and deselects the others. Ctrl adds a cell to the selection,
// and Shift toggles the cell's members while leaving the cell selection alone.
void PartView::Click(QPoint at, Qt::KeyboardModifiers modifiers) {
    if (!result_) return;
    const Point p{at.x(), at.y()};
    // Tests against the rectangles of the last screen drawing, in the viewport coordinates the
    // click comes in.
    const auto hits = [&](const PartitioningGroup* cell) {
        const PartitionRect& l = cell->labelRect;
        return Rect{l.left, l.top, l.right, l.bottom}.Contains(p);
    };
    bool hit = false;
    // The members to toggle are copied: toggling refreshes the window, which may rebuild the list.
    std::vector<std::vector<std::uint32_t>> toggles;
    {
        // A click while a calculation rebuilds the cells finds none.
        const Partitioning::ReadGuard guard(*result_);
        if (!guard) return;
        const std::vector<PartitioningGroup*>& cells = result_->Groups();
        if (modifiers & Qt::ControlModifier) {
            for (PartitioningGroup* cell : cells)
                if (hits(cell)) hit = cell->selected = true;
        } else if (modifiers & Qt::ShiftModifier) {
            for (PartitioningGroup* cell : cells)
                if (hits(cell)) {
                    hit = true;
                    toggles.emplace_back(cell->members.begin(), cell->members.end());
                }
        } else {
            // A plain click beside all cells clears the selection. No cell is hit then, so only
            // this view is repainted and the frame is not refreshed.
            for (PartitioningGroup* cell : cells) {
                cell->selected = hits(cell);
                hit = hit || cell->selected;
            }
        }
    }
    // Runs after the guard is released, so the refresh caused by toggling does not happen while
    // this method still holds the cells.
    for (const auto& members : toggles)
        owner_.ToggleEntries(members);
    if (hit) owner_.Refresh();
    else viewport()->update();
}

void PartView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    // Other buttons only move the focus; the context menu does its own selecting.
    if (event->button() == Qt::LeftButton) Click(event->position().toPoint(), event->modifiers());
}

// Qt delivers the second press of a double click as this event. Left empty, it keeps a Shift
// double click from toggling the members back.
void PartView::mouseDoubleClickEvent(QMouseEvent*) {}

// The command states are asked once, while the menu is built, so each opening needs a new menu.
QMenu* PartView::BuildContextMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName("PartViewMenu");
    const auto add = [this](QMenu* into, int id, const char* text) {
        QAction* a = into->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::number(id));
        const PartCommandState s = owner_.UpdateCommand(id);
        // A command the frame has no rule for stays enabled.
        a->setEnabled(!s.ruled || s.enabled);
        PartitionFrame* frame = &owner_;
        // With the frame as context object the connection ends when the frame is destroyed, so the
        // captured pointer is not used after that.
        QObject::connect(a, &QAction::triggered, frame, [frame, id] { frame->OnCommand(id); });
    };
    add(menu, 434, "Cell to Selection");
    add(menu, 432, "Cell to Subset...");
    add(menu, 433, "Cell to Group");
    menu->addSeparator();
    QMenu* profile = menu->addMenu(tr("Cell to Profile"));
    add(profile, 545, "In Main View");
    add(profile, 547, "In Plot View");
    add(profile, 548, "In Stored Profile");
    add(menu, 33509, "Cell to Statistics Report");
    menu->addSeparator();
    add(menu, 587, "Split Cell");
    add(menu, 589, "Delete Children");
    add(menu, 593, "Auto Split");
    return menu;
}

void PartView::contextMenuEvent(QContextMenuEvent* event) {
    // Viewport events reach the scroll area in viewport coordinates.
    Click(event->pos(), Qt::NoModifier);
    // Built after the click, so the commands reflect the cell under the pointer and not the
    // earlier selection.
    QMenu* menu = BuildContextMenu(this);
    // popup returns at once while the menu is still open, so the menu lives on the heap and
    // deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PartView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        // Steps through the three modes and back to the first: mode 2 gives (2 + 1) % 3 = 0. The
        // result is added to the first mode's command number, the form SetViewMode takes.
        owner_.SetViewMode(PartitionFrame::kFirstModeCommand + (owner_.ViewMode() + 1) % 3);
        return;
    }
    // Other keys are left to the parent widget.
    event->ignore();
}

// Qt asks this before it passes Tab on as a key press; false means that the focus did not move,
// and the key then reaches keyPressEvent.
bool PartView::focusNextPrevChild(bool) {
    // Tab switches the view mode instead of moving the focus.
    return false;
}
