// The row information-field pane. Paints touch only the rows in the clip box; field widths are measured
// once per view build and the branch counts once per selection or group change.
#include "views/matrix/row_text_pane.h"

#include <QScopeGuard>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <unordered_map>

#include "foundation/arg_string.h"
#include "foundation/ui/scoped_font.h"
#include "platform/qt/dc.h"
#include "platform/qt/dc_select_guard.h"
#include "resources/string_ids.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
#include "session/ui/drawing_utilities.h"
#include "views/matrix/array_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/field_texts.h"
#include "views/matrix/scroll_model.h"

using session::AxisBlockLayout;
using session::Group;
using session::Groups;
using session::KSelection;
using session::KTableInfo;
using session::TableField;

namespace views {

namespace {

using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

const ColorRef kSelectionColour(92, 92, 255);
// Smallest width of the mark column left of the text, applied when dragging, painting and sizing
// the content.
constexpr int kMinimumTab = 20;
// Text() returns a reference, so the empty answer needs an object that outlives the call.
const std::string kNoText;

int StripTop(const MatrixPaintSource& s, const CollapsedStrip& strip) {
    return RowPosition(s, strip.firstEntry);
}
int StripBottom(const MatrixPaintSource& s, const CollapsedStrip& strip) {
    // The extent counts hundredths of a row: 1250 at a row height of 16 ends at pixel 200. The
    // product is formed in 64 bits because it can exceed an int before the division.
    return static_cast<int>(std::int64_t{s.h} * strip.lastExtent / std::max(1, s.rowSkip) / 100);
}

} // namespace

// Makes one pass over the branch's rows, clipped to the list. A null selection or null groups
// leave their counts at zero.
BranchCounts CountBranch(std::span<const std::uint32_t> entries, int first, int count,
                         const KSelection* selection, const Groups* groups) {
    BranchCounts c;
    const int end = std::min<int>(static_cast<int>(entries.size()), first + count);
    std::vector<int> perGroup;
    int inGroups = 0;
    for (int i = std::max(0, first); i < end; ++i) {
        const std::uint32_t e = entries[i];
        ++c.members;
        if (selection && selection->IsSelected(e)) ++c.selected;
        // An entry beyond the groups' table still counts as a member, and as selected if it is,
        // but belongs to no group.
        if (!groups || e >= groups->EntryCount()) continue;
        const auto& of = groups->GroupsOf(e);
        // An entry in several groups adds one here but one membership per group. With three
        // entries in both A and B and two in A alone, inGroups is 5, memberships is 8, and the
        // groups hold 5 and 3.
        if (!of.empty()) ++inGroups;
        for (const Group* g : of) {
            const std::size_t k = static_cast<std::size_t>(std::max(0, g->index));
            // The tally grows to the highest group index met, so gaps in it are zero and are
            // passed over below.
            if (perGroup.size() <= k) perGroup.resize(k + 1, 0);
            ++perGroup[k];
            ++c.memberships;
        }
    }
    // The tally becomes pairs of colour and count in index order, leaving out groups without
    // members here and indexes past the current group count.
    if (groups)
        for (std::size_t k = 0; k < perGroup.size(); ++k)
            if (perGroup[k] > 0 && k < groups->GetCount()) {
                const Group& g = *groups->groups[k];
                c.groups.emplace_back(ColorRef::FromValue(g.colour), perGroup[k]);
            }
    c.inGroups = inGroups;
    return c;
}

// Draws the frame first, then as much as the height allows: the member count, a line and bar for
// the selection, and the pie. A thin band ends up with the frame and background alone.
void DrawBranchBand(DC& dc, const BranchCounts& counts, int t, int b, int width) {
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW), text = GetSysColor(gdi::COLOR_WINDOWTEXT);
    dc.FillSolidRect({0, t, width, t + 1}, text);
    dc.FillSolidRect({0, b - 1, width, b}, text);
    dc.FillSolidRect({0, t + 1, width, b - 1}, window);
    const int h = (b - 2) - (t + 1);
    const int m = counts.members, s = counts.selected;
    // With a selection two lines of text share the height, so the size starts from half of it. A
    // band from 100 to 140 has 37 pixels inside, which gives a font of 12 either way.
    const int font = std::clamp(s > 0 ? h / 2 : h, 8, 12);
    // This also guards the divisions by the member count further down.
    if (h < font || m <= 0) return;
    const int centre = (t + b) / 2;
    ScopedFont f;
    f.CreateArial(font, 0.0f);
    f.SelectInto(dc);
    dc.SetBkMode(gdi::TRANSPARENT);
    int membersTop = centre - font / 2;
    // Two lines at font 12 need 26 pixels. With less room the selection line and its bar are left
    // out and the member count stays centred.
    if (s > 0 && h >= 2 * font + 2) {
        dc.SetTextColor(kSelectionColour);
        const Rect clip{5, centre, 90, centre + font + 1};
        dc.ExtTextOut(6, centre, gdi::ETO_CLIPPED, &clip, std::to_string(s) + " selected");
        // The bar's length is the selected share of the height: 10 of 40 members in 37 pixels make
        // 9.
        dc.FillSolidRect({1, t + 1, 3, t + 1 + static_cast<int>(std::int64_t{h} * s / m)}, kSelectionColour);
        membersTop = std::max(t + 1, centre - font - 1);
    }
    dc.SetTextColor(text);
    const Rect clip{5, membersTop, 90, membersTop + font + 1};
    dc.ExtTextOut(6, membersTop, gdi::ETO_CLIPPED, &clip, std::to_string(m) + " members");
    f.Deselect();

    // The pie of the groups present in the branch.
    const int shrink = h / 30 > 2 ? h / 30 : 2;
    // The radius leaves a margin inside the band and stops at 60: 37 pixels of height give 18 - 2
    // = 16.
    const int r = std::min(60, h / 2 - shrink);
    if (r <= 2) return;
    // The slices' pens are the pie's own: the band's painter gets its pen back.
    platform::qt::DcSelectGuard pen(dc, dc.CurrentPen());
    const int inGroups = counts.inGroups;
    const Rect box{94, centre - r, 94 + 2 * r, centre + r};
    const int cx = 94 + r;
    double angle = 0.0;
    if (inGroups > 0 && counts.memberships > 0)
        for (const auto& [colour, n] : counts.groups) {
            if (n <= 0) continue;
            // The coloured part of the circle is the share of members that are in a group, split
            // by memberships. For 10 members with 5 in groups and 8 memberships, a group of 5
            // takes 5/8 of one half, or 0.3125 of the circle, and the ungrouped half stays empty.
            const double slice = n * 2.0 * std::numbers::pi * inGroups / m / counts.memberships;
            // The sine is subtracted because y grows downwards, so the slices run anticlockwise
            // from the right.
            const platform::qt::Point a{cx + static_cast<int>(std::lround(r * std::cos(angle))),
                                        centre - static_cast<int>(std::lround(r * std::sin(angle)))};
            const double next = angle + slice;
            const platform::qt::Point e{cx + static_cast<int>(std::lround(r * std::cos(next))),
                                        centre - static_cast<int>(std::lround(r * std::sin(next)))};
            // When both end points of a small slice round to the same pixel, they no longer tell
            // it from a full circle, so it is not drawn.
            if (!(a.x == e.x && a.y == e.y && slice <= 0.1)) {
                dc.SelectPen(platform::qt::Pen::Solid(colour));
                dc.SelectBrush(platform::qt::Brush::Solid(colour));
                // A full circle starts and ends at one point, which a pair of end points cannot
                // express, so it is drawn as an ellipse. The small tolerance absorbs rounding in
                // the sum.
                if (slice >= 2.0 * std::numbers::pi - 1e-9)
                    dc.Ellipse(box.left, box.top, box.right, box.bottom);
                else
                    dc.Pie(box, a, e);
            }
            // The angle moves on past slices that were not drawn too, so the later ones keep their
            // places.
            angle = next;
        }
    dc.SelectPen(platform::qt::Pen::Solid(text));
    // The outline comes last with an empty brush, which leaves the slices under it visible.
    dc.SelectBrush(platform::qt::Brush::Null());
    dc.Ellipse(box.left, box.top, box.right, box.bottom);
}

// ---- a field view ----

KRowTextFieldsView::TabLine::TabLine(KRowTextFieldsView& view)
    : VertDragLine(Qt::ArrowCursor, Qt::SizeHorCursor, &view), view_(view) {}

bool KRowTextFieldsView::TabLine::IsOverLine(int x, int) {
    return view_.OverLine(x);
}

// Scrolled by 15 pixels, for example, the line can go no further left than view pixel 5, which is
// content pixel 20.
int KRowTextFieldsView::TabLine::ClampPosition(int x) {
    // In view pixels; the mark column keeps its smallest width whatever the scroll.
    return std::max(x, kMinimumTab - view_.pane_.ScrollX());
}

KRowTextFieldsView::KRowTextFieldsView(KRowTextTabWnd& pane, int field, QWidget* parent)
    : QWidget(parent), pane_(pane), field_(field), line_(*this) {
    setObjectName("KRowTextFieldsView");
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear an opaque widget before painting, so paintEvent has to fill the whole clip
    // box itself, including the part below the last row.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The cursor changes over the separator without a button held.
    setMouseTracking(true);
}

// The field number can also be -1 for the table's internal field or -2 for its times, as
// InitializeViews hands them out.
const std::string& KRowTextFieldsView::Text(std::uint32_t entry) const {
    const KTableInfo* table = pane_.Table();
    return table ? FieldValue(FieldOf(*table, field_), entry) : kNoText;
}

// The line can be grabbed on two content pixels. With a tab of 100 and a scroll of 30 these are
// view pixels 70 and 71.
bool KRowTextFieldsView::OverLine(int x) const {
    const int tab = pane_.Frame().Repr().GetRowBlock().tab;
    const int at = x + pane_.ScrollX();
    return at >= tab && at <= tab + 1;
}

void KRowTextFieldsView::paintEvent(QPaintEvent* event) {
    ++paintCount;
    DC dc(this);
    // The separator being dragged is drawn over whatever the paint left, however it ended.
    const auto dragged = qScopeGuard([&] {
        dc.SetWindowOrg(0, 0);
        line_.PaintLine(dc.Painter());
    });
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW);
    const QRect qr = event->rect();
    try {
        KDendrFrame& frame = pane_.Frame();
        const KTableInfo* table = pane_.Table();
        const MatrixPaintSource& s = frame.Source();
        const int sx = pane_.ScrollX(), sy = frame.RowPos();
        // From here on coordinates are those of the whole content, not of the view. The guard
        // above sets the origin back before it draws the dragged line in view pixels.
        dc.SetWindowOrg(sx, sy);
        // QRect::right() and bottom() are the last pixels inside, while this rectangle ends one
        // past them.
        const Rect clip{qr.left() + sx, qr.top() + sy, qr.right() + 1 + sx, qr.bottom() + 1 + sy};
        // Every read below is bounds-checked, so a table in the middle of a change paints what it holds.
        if (!table || !s.pairs) {
            dc.FillSolidRect(clip, window);
            return;
        }
        const TableField* field = FieldOf(*table, field_);
        const KSelection* sel = frame.GetSession().GetSelectionConst(pane_.AxisRows());
        const Groups* groups = frame.GetSession().GetCurrentGroupsConst(pane_.AxisRows());
        const ColorRef text = GetSysColor(gdi::COLOR_WINDOWTEXT), high = GetSysColor(gdi::COLOR_HIGHLIGHT),
                       highText = GetSysColor(gdi::COLOR_HIGHLIGHTTEXT),
                       face = GetSysColor(gdi::COLOR_BTNFACE), line = ScaleColor(window, 0.8);
        const AxisBlockLayout& layout = frame.Repr().GetRowBlock();
        const int tab = std::max(kMinimumTab, layout.tab);
        // Both are used as divisors or steps below, so neither may be zero.
        const int h = std::max(1, s.h), skip = std::max(1, s.rowSkip);
        const int n = static_cast<int>(s.rowEntries.size());
        const int current = s.currentRow;
        const int end = RowExtent(s);
        dc.SetBkMode(gdi::TRANSPARENT);
        ScopedFont textFont, symbolFont;
        // Rows 16 pixels high get the larger fonts; lower ones get the small font, drawn two
        // pixels higher.
        textFont.CreateArial(h == 16 ? 12 : 9, 0.0f);
        symbolFont.CreateWingdings(h == 16 ? 14 : 9);
        textFont.SelectInto(dc);
        const int dy = h == 16 ? 0 : -2;
        auto selected = [&](int row) { return sel && sel->IsSelected(s.rowEntries[row]); };
        // A mark height of 0 stands for a row with room for text; otherwise it is the height of
        // the colour boxes. The marks start at 18, right of the selection marker, and stop short
        // of the separator.
        auto groupMarks = [&](int row, int y, int markHeight) {
            if (!groups || s.rowEntries[row] >= groups->EntryCount()) return;
            const auto& of = groups->GroupsOf(s.rowEntries[row]);
            int x = 18;
            // Thin and dense rows have no room for symbols or names: they always get colour boxes.
            if (layout.group != AxisBlockLayout::kGroupColour && markHeight == 0) {
                const Rect r{18, y, tab - 2, y + h};
                // In this mode the symbols are joined and drawn in one call, in the text colour
                // rather than the groups' colours.
                if (layout.group == AxisBlockLayout::kGroupCharacter) {
                    std::string symbols;
                    for (const Group* g : of)
                        if (g->symbol) symbols += static_cast<char>(g->symbol);
                    if (symbols.empty()) return;
                    symbolFont.SelectInto(dc);
                    dc.SetTextColor(text);
                    dc.ExtTextOut(18, y + dy, gdi::ETO_CLIPPED, &r, symbols);
                    textFont.SelectInto(dc);
                    return;
                }
                // Coloured symbols or names, side by side in each group's colour.
                const bool names = layout.group == AxisBlockLayout::kGroupName;
                if (!names) symbolFont.SelectInto(dc);
                for (const Group* g : of) {
                    if (x >= tab - 2) break;
                    // A group without a symbol gives an empty string and takes no space.
                    const std::string t =
                        names ? g->name : std::string(g->symbol ? 1 : 0, static_cast<char>(g->symbol));
                    if (t.empty()) continue;
                    dc.SetTextColor(ColorRef::FromValue(g->colour));
                    const Rect clipped{x, y, tab - 2, y + h};
                    dc.ExtTextOut(x, y + dy, gdi::ETO_CLIPPED, &clipped, t);
                    x += dc.GetTextExtent(t).cx + (names ? 4 : 1);
                }
                textFont.SelectInto(dc);
                dc.SetTextColor(text);
                return;
            }
            // Boxes one every 10 pixels, clipped to the strip.
            for (const Group* g : of) {
                if (x >= tab - 2) break;
                const int bh = markHeight ? markHeight : std::max(1, h / 2);
                const int top = markHeight ? y : y + 2;
                dc.FillSolidRect({x, top, std::min(x + 10, tab - 2), std::min(top + bh, y + h)},
                                 ColorRef::FromValue(g->colour));
                x += 10;
            }
        };

        // Walk from the row or band at the clip top.
        const bool thin = skip == 1 && h < 5;
        // Starting 16 pixels higher also visits a current row just above the clip box. Its label
        // reaches below its own line, and that part would otherwise be missing after a partial
        // repaint.
        const int startY = thin ? std::max(0, clip.top - 16) : clip.top;
        int row = RowAtPosition(s, startY);
        std::size_t strip = 0;
        // A negative answer is a collapsed band, coded as -(k + 1): -3 means strip 2.
        if (row < 0) {
            strip = static_cast<std::size_t>(-row - 1);
            row = s.strips[strip].firstEntry;
        } else {
            // Bands that end before the first row are passed, so that the loop below meets the
            // next one to come.
            while (strip < s.strips.size() && s.strips[strip].firstEntry + s.strips[strip].leafCount <= row)
                ++strip;
            // Rounding down to a multiple of the skip keeps the grouping independent of the clip
            // box: with a skip of 5, row 17 starts from 15. Otherwise partial repaints would group
            // the rows differently.
            row = row / skip * skip;
        }
        int y = row < n ? RowPosition(s, row) : end;
        // Rows of 4 pixels leave their last line free as a gap; lower ones are marked on a single
        // line.
        const int markH = h == 4 ? 3 : 1;
        // Stays -1 when the walk does not reach the current row, and then no label is drawn.
        int currentY = -1;
        while (row < n && y <= clip.bottom) {
            // A band that begins within this step replaces the rows it covers: it is drawn whole,
            // and the walk goes on after its last leaf.
            if (strip < s.strips.size() && s.strips[strip].firstEntry < row + skip) {
                const CollapsedStrip& c = s.strips[strip];
                const int t = StripTop(s, c), b = StripBottom(s, c);
                DrawBranchBand(dc, pane_.Counts(strip), t, b, clip.right);
                // The band selects a font of its own, so the row font is put back before the next
                // text.
                textFont.SelectInto(dc);
                dc.SetBkMode(gdi::TRANSPARENT);
                y = b;
                row = c.firstEntry + c.leafCount;
                ++strip;
                continue;
            }
            const bool isCurrent = current >= row && current < row + skip;
            if (isCurrent) currentY = y;
            if (skip >= 2) {
                // One pixel line holds `skip` entries.
                dc.FillSolidRect({0, y, tab, y + h}, window);
                groupMarks(row, y, 1);
                bool any = false;
                // The step counts as selected if at least one of its entries is, and the last step
                // can be shorter than the skip.
                for (int k = row; k < std::min(n, row + skip) && !any; ++k)
                    any = selected(k);
                if (any) dc.FillSolidRect({4, y, 15, y + 1}, kSelectionColour);
                dc.FillSolidRect({tab, y, clip.right, y + h}, window);
            } else if (thin) {
                dc.FillSolidRect({0, y, tab, y + h}, window);
                if (selected(row)) dc.FillSolidRect({4, y, 15, y + markH}, kSelectionColour);
                groupMarks(row, y, markH);
                // The text is measured but not drawn. The room to the right can be negative when
                // the clip box ends inside the mark column, so the fill below takes at least zero.
                const int w =
                    std::min(clip.right - tab, dc.GetTextExtent(FieldValue(field, s.rowEntries[row])).cx);
                dc.FillSolidRect({tab, y, clip.right, y + h}, window);
                dc.FillSolidRect({tab, y, tab + std::max(0, w), y + markH},
                                 GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
            } else {
                if (isCurrent)
                    dc.FillSolidRect({0, y, tab, y + h}, high);
                else {
                    dc.FillSolidRect({0, y, tab - 1, y + h}, window);
                    dc.FillSolidRect({tab - 1, y, tab, y + h}, line);
                }
                groupMarks(row, y, 0);
                if (selected(row)) {
                    if (h == 16)
                        DrawArrowMarker(4, y + 2, dc, isCurrent);
                    else
                        dc.FillSolidRect({4, y + 2, 15, y + 6}, isCurrent ? face : kSelectionColour);
                }
                // Text and background go out in one opaque call that fills the rest of the row, so
                // nothing has to be cleared first.
                dc.SetBkMode(gdi::OPAQUE);
                dc.SetTextColor(isCurrent ? highText : text);
                dc.SetBkColor(isCurrent ? high : window);
                const Rect r{tab, y, clip.right, y + h};
                dc.ExtTextOut(tab, y + dy, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r,
                              FieldValue(field, s.rowEntries[row]));
                dc.SetBkMode(gdi::TRANSPARENT);
            }
            y += h;
            row += skip;
        }
        // An empty list also ends up here, with the clip box filled from its top.
        if (y <= clip.bottom)
            dc.FillSolidRect({clip.left, std::max(y, clip.top), clip.right, clip.bottom}, window);

        // Thin and dense rows: the current entry's text as a label beside its line, joined by a wedge.
        if ((thin || skip >= 2) && current >= 0 && current < n && currentY >= 0) {
            dc.FillSolidRect({0, currentY, tab, currentY + std::max(1, thin ? markH : 1)}, high);
            // The highlight just covered the selection marker, so it is drawn again in a colour
            // that shows on it.
            if (thin && selected(current)) dc.FillSolidRect({4, currentY, 15, currentY + markH}, face);
            ScopedFont label;
            label.CreateArial(9, 0.0f);
            label.SelectInto(dc);
            dc.SetBkMode(gdi::OPAQUE);
            dc.SetTextColor(highText);
            dc.SetBkColor(high);
            const int count = thin ? 1 : skip;
            // A dense label lists as many entries as the skip, starting at the current one but
            // moved back near the end: with 100 rows, a skip of 5 and row 98 current, it lists 95
            // to 99.
            const int firstEntry = thin ? current : std::max(0, std::min(current, n - skip));
            const int centre = thin ? currentY + h / 2 : currentY;
            int top = thin ? centre - 4 : centre - 4 * skip;
            // The label is kept within the content, which matters near the first and last rows.
            // The outer max keeps the bounds in order when the content is lower than the label.
            top = std::clamp(top, 0, std::max(0, end - 8 * count));
            for (int k = 0; k < count && firstEntry + k < n; ++k) {
                const std::string& t = FieldValue(field, s.rowEntries[firstEntry + k]);
                const int w = dc.GetTextExtent(t).cx;
                // Lines are 8 pixels apart but 9 high, so each overlaps the next by one pixel and
                // no gap shows.
                const Rect r{tab, top + 8 * k, tab + w + 2, top + 8 * k + 9};
                dc.ExtTextOut(tab + 1, top + 8 * k, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r, t);
            }
            for (int i = 0; i < 5; ++i) {
                const int x = tab - 5 + i;
                const int a = std::min(centre, top + i), b = std::max(centre, top + 8 * count - i);
                dc.FillSolidRect({x, a, x + 1, std::max(a + 1, std::min(b, a + 1 + std::abs(b - a) * i / 4))},
                                 high);
            }
            label.Deselect();
        }
        textFont.Deselect();
    } catch (...) {
        // A paint that fails leaves the view partly painted.
    }
}

void KRowTextFieldsView::mousePressEvent(QMouseEvent* event) {
    KDendrFrame& frame = pane_.Frame();
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // The row under the pointer becomes current first; the event is then ignored, so Qt passes
        // it on to the parent widget.
        frame.SetCurrentCell(KDendrFrame::MouseFlags(event->modifiers()), -1, p.y() + frame.RowPos(), false);
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // The separator is told the position before the press, since the press may not have been
    // preceded by a move. If it takes the press, neither the focus nor the current row changes.
    line_.OnMouseMove(p.x(), p.y());
    if (line_.OnLButtonDown(p.x(), p.y())) return;
    setFocus();
    const int flags = KDendrFrame::MouseFlags(event->modifiers());
    frame.SetCurrentCell(flags, -1, p.y() + frame.RowPos(), false);
    // Remembers the state that a drag with Shift or Ctrl applies to the rows it crosses: what the
    // pressed row has now if a modifier was held at the press, otherwise the opposite.
    dragState_ = frame.IsEntrySelected(true, frame.Source().currentRow);
    if (!(flags & (KDendrFrame::MK_SHIFT | KDendrFrame::MK_CONTROL))) dragState_ = !dragState_;
}

void KRowTextFieldsView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The separator keeps the move while it is dragged or when no button is held. A selection drag
    // that happens to cross it carries on below.
    if (line_.OnMouseMove(p.x(), p.y()) && (line_.IsDragging() || !(event->buttons() & Qt::LeftButton))) return;
    if (!(event->buttons() & Qt::LeftButton)) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int py = p.y();
    // Past the top or bottom edge the target is the next row beyond it, so the window scrolls towards it.
    auto step = [this, py, modifiers] {
        KDendrFrame& f = pane_.Frame();
        const int h = std::max(1, f.Source().h);
        const int beyond = py < 0 ? -h : py >= height() ? h : 0;
        // The distance past the edge does not matter. In a view 400 high with rows of 16 at scroll
        // position 320, a pointer at 450 gives 399 + 16 + 320 = 735, one row beyond.
        const int y = std::clamp(py, 0, std::max(0, height() - 1)) + beyond + f.RowPos();
        const int before = f.RowPos();
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
            f.SetCurrentCell(dragState_ ? 1 : 0, -1, y, true);
        else
            f.SetCurrentCell(KDendrFrame::MouseFlags(modifiers), -1, y, false);
        // Tells the repeater whether the window moved.
        return f.RowPos() != before;
    };
    step();
    // The step captures plain values instead of the event, because it can run again after the
    // event is gone.
    repeat_.Follow(py < 0 || py >= height(), step);
}

void KRowTextFieldsView::mouseReleaseEvent(QMouseEvent* event) {
    // The repeat stops first, so that no further step changes the selection once it is committed.
    repeat_.Stop();
    if (!line_.OnLButtonUp()) {
        pane_.Frame().CommitHandSelections();
        return;
    }
    // The text edge is the layout's, so it moves in every field view.
    pane_.Frame().Repr().GetRowBlock().tab =
        line_.ClampPosition(event->position().toPoint().x()) + pane_.ScrollX();
    // The content is the mark column plus the text, so its width changed with the separator.
    pane_.UpdateHorzScroll();
    for (int i = 0; i < pane_.ViewCount(); ++i)
        pane_.GetView(i)->update();
}

void KRowTextFieldsView::mouseDoubleClickEvent(QMouseEvent* event) {
    KDendrFrame& frame = pane_.Frame();
    const int tab = frame.Repr().GetRowBlock().tab;
    if (event->position().toPoint().x() + pane_.ScrollX() < tab) {
        // Everything selected, or nothing when everything already is.
        if (KSelection* sel = frame.GetSession().GetSelection(pane_.AxisRows())) {
            std::vector<std::uint32_t> all(sel->Size());
            for (std::uint32_t i = 0; i < all.size(); ++i)
                all[i] = i;
            // Passing the full list of entries toggles them as one set, not row by row.
            sel->ToggleEntries(all);
            frame.SelectionChanged(pane_.AxisRows());
        }
        return;
    }
    const MatrixPaintSource& s = frame.Source();
    // Uses the current row, which the first press of the double click has set, and does nothing if
    // no handler was given.
    if (s.currentRow >= 0 && s.currentRow < static_cast<int>(s.rowEntries.size()) && pane_.openEntry)
        pane_.openEntry(s.rowEntries[s.currentRow]);
}

void KRowTextFieldsView::wheelEvent(QWheelEvent* event) {
    pane_.Frame().SendVScroll(event->angleDelta().y() > 0 ? SB_PAGEUP : SB_PAGEDOWN);
    event->accept();
}

void KRowTextFieldsView::keyPressEvent(QKeyEvent* event) {
    KDendrFrame& frame = pane_.Frame();
    const MatrixPaintSource& s = frame.Source();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int n = static_cast<int>(s.rowEntries.size());
    const int current = s.currentRow;
    auto isSelected = [&](int row) { return frame.IsEntrySelected(true, row); };
    switch (event->key()) {
    case Qt::Key_Tab:
        pane_.ShowNextView();
        // Keys go on to the view now shown instead of the hidden one.
        if (QWidget* v = pane_.CurrentView()) v->setFocus();
        return;
    case Qt::Key_PageUp:
        frame.SendVScroll(SB_PAGEUP);
        return;
    case Qt::Key_PageDown:
        frame.SendVScroll(SB_PAGEDOWN);
        return;
    case Qt::Key_End:
        frame.SendVScroll(SB_BOTTOM);
        frame.SendHScroll(SB_BOTTOM);
        return;
    case Qt::Key_Home:
        frame.SendVScroll(SB_TOP);
        frame.SendHScroll(SB_TOP);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        if (!ctrl) {
            // The target is a pixel position one line away. On dense rows a line holds several
            // entries, so one key press moves past that many.
            if (current >= 0) frame.SetCurrentCell(0, -1, RowPosition(s, current) + (up ? -s.h : s.h), false);
            return;
        }
        // Ctrl looks for the next selected row in that direction: with rows 2, 5 and 9 selected
        // and 7 current, Up goes to 5 and Down to 9. When there is none, target stays -1 and the
        // current row is kept.
        int target = -1;
        if (up) {
            for (int r = current > 0 ? current - 1 : 0; r >= 0 && target < 0; --r)
                if (isSelected(r)) target = r;
        } else {
            for (int r = current >= 0 ? current + 1 : 0; r < n && target < 0; ++r)
                if (isSelected(r)) target = r;
        }
        if (target >= 0) frame.SetCurrentCell(0, -1, RowPosition(s, target), false);
        return;
    }
    case Qt::Key_C:
        if (ctrl && current >= 0 && current < n) {
            // Copies the text of this view's field. C without Ctrl goes on to the window.
            QGuiApplication::clipboard()->setText(QString::fromStdString(Text(s.rowEntries[current])));
            return;
        }
        break;
    default:
        break;
    }
    // Every other key goes on to the window.
    event->ignore();
}

bool KRowTextFieldsView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    try {
        KDendrFrame& frame = pane_.Frame();
        const MatrixPaintSource& s = frame.Source();
        popup::EntryPopup* popup = pane_.Popup();
        // Dense rows get no tip, as one pixel line there stands for several entries.
        if (s.rowSkip < 2 && popup && !s.rowEntries.empty() && s.pairs) {
            const int at = RowAtPosition(s, help->pos().y() + frame.RowPos());
            // Over a collapsed band the tip gives the number of members, of selected ones and of
            // groups present, from the same counts the band is painted with.
            if (at < 0) {
                const std::size_t k = static_cast<std::size_t>(-at - 1);
                const BranchCounts& c = pane_.Counts(k);
                tip = QString::fromStdString(ArgString(LoadResString(kStrAbridgedBranchTip))
                                                 .Arg(c.members)
                                                 .Arg(c.selected)
                                                 .Arg(static_cast<int>(c.groups.size()))
                                                 .Text());
            } else if (at < static_cast<int>(s.rowEntries.size())) {
                tip = QString::fromStdString(popup->EntryText(static_cast<int>(s.rowEntries[at])));
            }
        }
    } catch (...) {
        // A text that could not be made is treated like none, and the old tip is hidden.
        tip.clear();
    }
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this);
    return true;
}

// ---- the pane ----

KRowTextTabWnd::KRowTextTabWnd(KDendrFrame& frame, QWidget* parent) : KCurvesTabWnd(frame, true, parent) {
    setObjectName("KRowTextTabWnd");
    Button()->setObjectName("RowTextButton");
}

// The rows on the screen are the table's rows only while the window is vertical. The table,
// selection and groups of this pane are therefore looked up through this answer.
bool KRowTextTabWnd::AxisRows() const {
    return frame_.Repr().vertical;
}

const KTableInfo* KRowTextTabWnd::Table() const {
    return frame_.GetSession().GetTableInfoConst(AxisRows());
}

// Gives null for the profile view, which shares the list of views but has no field.
KRowTextFieldsView* KRowTextTabWnd::FieldView(int i) const {
    return dynamic_cast<KRowTextFieldsView*>(GetView(i));
}

namespace {

// Counts real measurements; widths found in the cache do not add to it.
long fieldsMeasured = 0;

// The widest of the title and the field's values in the entry font.
int MeasureField(const std::string& title, const TableField* field) {
    ++fieldsMeasured;
    // Nothing is drawn on this image. It exists because measuring text needs a device context.
    QImage scratch(1, 1, QImage::Format_RGB32);
    DC dc(&scratch);
    ScopedFont font;
    // This is the larger of the two row fonts, the one for rows of 16 pixels.
    font.CreateArial(12, 0.0f);
    font.SelectInto(dc);
    int width = dc.GetTextExtent(title).cx;
    // Without a field the width is that of the title alone.
    if (field)
        for (const std::string& v : field->values)
            if (!v.empty()) width = std::max(width, dc.GetTextExtent(v).cx);
    font.Deselect();
    return width;
}

// The texts a width was measured of, reduced to 64 bits (FNV-1a over each text and its length).
std::uint64_t Fingerprint(const std::string& title, const TableField* field) {
    std::uint64_t h = 14695981039346656037ull;
    const auto add = [&h](const std::string& text) {
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        // Adding the length after each text keeps the borders apart, so "ab", "c" and "a", "bc"
        // differ. It is one more than the size because an empty text would otherwise add no byte
        // at all.
        for (std::size_t n = text.size() + 1; n != 0; n >>= 8)
            h = (h ^ (n & 0xFF)) * 1099511628211ull;
    };
    add(title);
    if (field)
        for (const std::string& v : field->values)
            add(v);
    return h;
}

// A field's width by the texts it was measured of: every window of a table shows the same fields, and
// reading the texts again costs a hundredth of shaping them. A changed text is measured afresh.
int KnownFieldWidth(const std::string& title, const TableField* field) {
    // One map serves the panes of the whole program, which is how a second window of the same
    // table gets its widths without measuring.
    static std::unordered_map<std::uint64_t, int> widths;
    const std::uint64_t key = Fingerprint(title, field);
    if (const auto known = widths.find(key); known != widths.end()) return known->second;
    // The fields of a few sessions' tables; an old one measured again costs only its time.
    if (widths.size() >= 256) widths.clear();
    return widths.emplace(key, MeasureField(title, field)).first->second;
}

} // namespace

long KRowTextTabWnd::FieldsMeasured() {
    return fieldsMeasured;
}

void KRowTextTabWnd::AddFieldView(int field, const std::string& title) {
    auto* view = new KRowTextFieldsView(*this, field, this);
    // The count is read before the view is added, so the first view gets kFirstViewId itself.
    view->setProperty("controlId", kFirstViewId + ViewCount());
    const KTableInfo* table = Table();
    // Widths are stored in the order the views are added. As the field views come before the
    // profile view, a view's index also finds its width.
    widths_.push_back(KnownFieldWidth(title, table ? FieldOf(*table, field) : nullptr));
    // The tab reads like "Name(genes)", with empty brackets when the table has no variable.
    const std::string tableName = table && table->GetVariable() ? table->GetVariable()->name : std::string();
    AddView(view, title + "(" + tableName + ")");
}

void KRowTextTabWnd::InitializeViews() {
    widths_.clear();
    countsValid_ = false;
    const KTableInfo* table = Table();
    if (!table) return;
    for (int i = 0; i < table->GetFieldCount(); ++i)
        AddFieldView(i, table->GetField(i).title);
    // A table without fields still gets one view, on its internal field, so the marks and the
    // selection can be used.
    if (table->GetFieldCount() == 0) AddFieldView(-1, table->InternalField().title);
    if (table->HasTimes()) AddFieldView(-2, table->TimeField().title);
    ShowView(0);
}

// The profile view is left out, so the number can be compared with the fields of the table.
int KRowTextTabWnd::FieldViewCount() const {
    int n = 0;
    for (int i = 0; i < ViewCount(); ++i)
        if (FieldView(i)) ++n;
    return n;
}

void KRowTextTabWnd::RebuildViews() {
    // The index is noted before the views go and restored only if it still names a field view;
    // otherwise the first view stays, as shown by InitializeViews.
    const int shown = GetCurrentIndex();
    const bool curvesShown = CurvesView() && shown == CurvesViewIndex();
    // The profile view is kept, never made again.
    KRowCurvesView* curves = DetachCurvesView();
    RemoveAllViews();
    InitializeViews();
    // It goes back after the field views, whose indexes must go on matching their widths.
    if (curves) AttachCurvesView(curves);
    if (curvesShown)
        ShowCurvesView();
    else if (shown > 0 && shown < FieldViewCount())
        ShowView(static_cast<unsigned>(shown));
    SetScrollX(0);
    UpdateLayout();
}

int KRowTextTabWnd::ContentWidth() const {
    const int i = GetCurrentIndex();
    if (i < 0 || !FieldView(i)) return 0;
    // With a tab of 100 and a widest text of 250 this is 350. The profile view returned 0 above,
    // as it does not scroll sideways.
    return std::max(kMinimumTab, frame_.Repr().GetRowBlock().tab) + FieldWidth(i);
}

void KRowTextTabWnd::UpdateHorzScroll() {
    const int i = GetCurrentIndex();
    if (i < 0) return;
    // The profile view has no content of its own to scroll, so the size is set to zero.
    if (!FieldView(i)) {
        SetContentSize(0, 0);
        return;
    }
    SetContentSize(std::max(kMinimumTab, frame_.Repr().GetRowBlock().tab) + FieldWidth(i), 0);
}

bool KRowTextTabWnd::ShowView(unsigned index) {
    if (!KCurvesTabWnd::ShowView(index)) return false;
    // The content size is set before the position goes back to 0, because the new field can be
    // narrower than the one before. The bar is set separately and may not exist.
    UpdateHorzScroll();
    SetScrollX(0);
    if (HorzBar()) HorzBar()->setValue(0);
    return true;
}

void KRowTextTabWnd::RemoveAllViews() {
    KCurvesTabWnd::RemoveAllViews();
    // The widths go with the views; left behind, they would shift the widths of the next set.
    widths_.clear();
}

void KRowTextTabWnd::Refresh() {
    countsValid_ = false;
    const KTableInfo* table = Table();
    // A table whose fields changed gets its views anew.
    const int expected = table ? std::max(1, table->GetFieldCount()) + (table->HasTimes() ? 1 : 0) : 0;
    // The expected number follows the rules of InitializeViews: three fields with times make 4, no
    // fields and no times make 1. The two must change together, or a refresh would rebuild the
    // views each time.
    if (expected != FieldViewCount()) RebuildViews();
    if (QWidget* v = CurrentView()) v->update();
}

void KRowTextTabWnd::SelectionChanged() {
    // The counts are dropped here and made again when a band is next painted or pointed at.
    countsValid_ = false;
    if (QWidget* v = CurrentView()) v->update();
}

// Counts the branches of all strips in one go when the cache was dropped or the number of strips
// changed. The reference lasts until the next recount, so it is not to be kept.
const BranchCounts& KRowTextTabWnd::Counts(std::size_t strip) {
    const MatrixPaintSource& s = frame_.Source();
    if (!countsValid_ || counts_.size() != s.strips.size()) {
        counts_.clear();
        const KSelection* sel = frame_.GetSession().GetSelectionConst(AxisRows());
        const Groups* groups = frame_.GetSession().GetCurrentGroupsConst(AxisRows());
        for (const CollapsedStrip& c : s.strips)
            counts_.push_back(CountBranch(s.rowEntries, c.firstEntry, c.leafCount, sel, groups));
        countsValid_ = true;
    }
    // A strip number out of range gets an empty record, which DrawBranchBand shows as a bare band.
    static const BranchCounts none;
    return strip < counts_.size() ? counts_[strip] : none;
}

popup::EntryPopup* KRowTextTabWnd::Popup() { return popup_.For(Table()); }

QMenu* KRowTextTabWnd::BuildContextMenu(QPoint viewPoint) {
    // The point is in view pixels, so the scroll is added before comparing it with the edge of the
    // mark column.
    const bool overMarkers = viewPoint.x() + ScrollX() < frame_.Repr().GetRowBlock().tab;
    std::vector<QString> titles;
    if (!overMarkers)
        if (const KTableInfo* table = Table())
            for (int i = 0; i < FieldViewCount(); ++i) {
                const KRowTextFieldsView* v = FieldView(i);
                const TableField* f = v ? FieldOf(*table, v->Field()) : nullptr;
                // A missing field still adds an empty title, so that positions in the list stay
                // equal to view indexes.
                titles.push_back(f ? QString::fromStdString(f->title) : QString());
            }
    return BuildFieldPaneMenu(this, AxisRows(), overMarkers, titles, GetCurrentIndex());
}

void KRowTextTabWnd::RunMenuCommand(int command) {
    RunFieldPaneCommand(command, FieldViewCount(),
                        {[this](unsigned view) { ChooseView(view); },
                         [this](bool asProfile) {
                             // The handler can be unset, in which case the command does nothing.
                             if (entryCommand) entryCommand(true, asProfile);
                         },
                         sendCommand});
}

void KRowTextTabWnd::contextMenuEvent(QContextMenuEvent* event) {
    QWidget* view = CurrentView();
    if (!view) return;
    // The event's position is relative to the pane, while the menu needs it relative to the view.
    QMenu* menu = BuildContextMenu(view->mapFrom(this, event->pos()));
    QAction* chosen = menu->exec(event->globalPos());
    // The number is taken out of the action before the menu is released. A menu closed without a
    // choice gives 0.
    const int command = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    RunMenuCommand(command);
}

} // namespace views
