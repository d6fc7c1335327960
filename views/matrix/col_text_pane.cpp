// The column information-field pane. Paints touch only the columns in the clip box; field heights are
// measured once per view build.
#include "views/matrix/col_text_pane.h"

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

#include "foundation/ui/scoped_font.h"
#include "platform/qt/dc.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/matrix/array_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/field_texts.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/scroll_model.h"
#include "views/matrix/similarity_view.h"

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

// Marks selected entries in the marker strip. On the current column the mark switches to the
// button face colour, because the highlight already fills that column.
const ColorRef kSelectionColour(92, 92, 255);
// Text returns a reference, so its answer for a missing table must be a string that outlives the
// call.
const std::string kNoText;

// The entries along the pane: the columns, or in the similarity view the rows the matrix shows across.
struct ColumnAxis {
    std::span<const std::uint32_t> entries;
    int w = 16;
    int skip = 1;
    int current = -1;
    bool rowAxis = false; // the window's row axis holds these entries (the similarity view)
};

// The similarity view takes its entries from the row axis but its cell width, skip and current
// index from the similarity source. Width and skip are raised to at least 1 because callers divide
// by them. The span does not own the entries, so an axis is fetched afresh for each event and not
// kept.
ColumnAxis AxisOf(const KDendrFrame& frame) {
    const MatrixPaintSource& s = frame.Source();
    if (frame.IsSymmetric()) {
        const SimilarityPaintSource& m = frame.Similarity();
        return {s.rowEntries, std::max(1, m.w), std::max(1, m.skip), m.currentCol, true};
    }
    return {s.colEntries, std::max(1, s.w), std::max(1, s.colSkip), s.currentCol, false};
}

// Takes a content x and gives the first displayed index of the cell there: with w 1 and skip 3, x
// 10 gives 30. There is no upper limit, so the caller must compare the result with the entry
// count.
int ColumnAt(const ColumnAxis& a, int x) {
    return x < 0 ? -1 : x / a.w * a.skip;
}

} // namespace

KColTextFieldView::KColTextFieldView(KColTextTabWnd& pane, int field, QWidget* parent)
    : QWidget(parent), pane_(pane), field_(field), line_(*this) {
    setObjectName("KColTextFieldView");
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background of an opaque widget, so paintEvent has to fill the whole
    // clip itself before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The cursor changes over the strip's edge without a button held.
    setMouseTracking(true);
}

const std::string& KColTextFieldView::Text(std::uint32_t entry) const {
    const KTableInfo* table = pane_.Table();
    return table ? FieldValue(FieldOf(*table, field_), entry) : kNoText;
}

KColTextFieldView::StripLine::StripLine(KColTextFieldView& view)
    : HorDragLine(Qt::ArrowCursor, Qt::SizeVerCursor, &view), view_(view) {}

// Two pixel rows count as the edge, which makes it easier to grab. Both are in view coordinates,
// like the mouse position.
bool KColTextFieldView::StripLine::IsOverLine(int, int y) {
    return y == view_.StripTop() || y == view_.StripTop() + 1;
}

// Keeps the dragged edge far enough from the bottom for the smallest strip: in a view 200 high, y
// stops at 190.
int KColTextFieldView::StripLine::ClampPosition(int y) {
    return std::min(y, view_.height() - KColTextTabWnd::kMinimumStrip);
}

// The strip height lives in the frame's column block and is read on each call, so the field views
// share one value. With height 200, a tab of 30 puts the edge at 170, and a tab of 4 is raised to
// 10 and puts it at 190.
int KColTextFieldView::StripTop() const {
    const int tab = std::max(KColTextTabWnd::kMinimumStrip, pane_.Frame().Repr().GetColBlock().tab);
    return height() - tab;
}

// Draws in content x, shifted by the horizontal scroll position, and in plain view y. One pass
// over the touched cells draws strip, marks and texts; a second step adds the enlarged label of
// the current entry where columns are too narrow for text.
void KColTextFieldView::paintEvent(QPaintEvent* event) {
    ++paintCount;
    DC dc(this);
    // The strip edge being dragged is drawn over whatever the paint left, however it ended.
    const auto dragged = qScopeGuard([&] {
        // The drag line works in view coordinates, so the scroll offset is taken off first. The
        // guard is declared after the DC and therefore runs while the DC still exists, on the
        // early return as well.
        dc.SetWindowOrg(0, 0);
        line_.PaintLine(dc.Painter());
    });
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW);
    const QRect qr = event->rect();
    try {
        KDendrFrame& frame = pane_.Frame();
        const KTableInfo* table = pane_.Table();
        const MatrixPaintSource& s = frame.Source();
        const int sx = frame.ColPos();
        dc.SetWindowOrg(sx, 0);
        // QRect's right and bottom are inclusive, hence the added 1. Scrolled by 100, dirty pixels
        // 10 to 19 become the clip 110 to 120.
        const Rect clip{qr.left() + sx, qr.top(), qr.right() + 1 + sx, qr.bottom() + 1};
        dc.FillSolidRect(clip, window);
        // The background is already filled here, so a pane with no table or no layer ends up
        // blank.
        if (!table || !s.pairs) return;
        const TableField* field = FieldOf(*table, field_);
        const KSelection* sel = frame.GetSession().GetSelectionConst(pane_.AxisRows());
        const Groups* groups = frame.GetSession().GetCurrentGroupsConst(pane_.AxisRows());
        const ColorRef text = GetSysColor(gdi::COLOR_WINDOWTEXT), high = GetSysColor(gdi::COLOR_HIGHLIGHT),
                       highText = GetSysColor(gdi::COLOR_HIGHLIGHTTEXT),
                       face = GetSysColor(gdi::COLOR_BTNFACE), line = ScaleColor(window, 0.8);
        const ColumnAxis axis = AxisOf(frame);
        const int w = axis.w, skip = axis.skip;
        const int n = static_cast<int>(axis.entries.size());
        // Marks and group bars are placed upwards from this value, one more than the view height.
        const int B = height() + 1;
        const int top = StripTop() + 1;
        const int current = axis.current;
        ScopedFont font;
        font.CreateArial(w == 16 ? 12 : 9, 90.0f);
        font.SelectInto(dc);
        dc.SetBkMode(gdi::TRANSPARENT);
        // Thin means one entry per cell but under 5 pixels, too narrow for text. With a skip of 2
        // or more a cell stands for several entries, and the separate dense drawing applies.
        const bool thin = skip == 1 && w < 5;
        const int markW = w == 4 ? 3 : 1;
        const int first = std::max(0, (thin ? clip.left - 16 : clip.left) / w);
        // The first term rounds up so that a last, partly filled cell counts: 10 entries at skip 4
        // give 3 cells. It also ensures that cell * skip stays below n, which the entry lookup in
        // the loop relies on.
        const int last = std::min((n + skip - 1) / skip, clip.right / w + 1);
        // In the similarity view the collapsed branches of the row tree are framed empty bands over the
        // columns of their entries, so they line up with the matrix below.
        std::span<const CollapsedStrip> bands = axis.rowAxis ? s.strips : std::span<const CollapsedStrip>{};
        // Advances together with the cells and does not go back, which works because the strips
        // come in entry order.
        std::size_t band = 0;
        // Takes a displayed index, checks it against the axis and translates it to the table's
        // entry number, which is what the selection is keyed by.
        auto selected = [&](int k) { return sel && k >= 0 && k < n && sel->IsSelected(axis.entries[k]); };
        for (int cell = first; cell < last; ++cell) {
            const int c = cell * skip;
            const int x = cell * w;
            // Passes over bands that end at or before this cell, such as those left of the clip.
            while (band < bands.size() && bands[band].firstEntry + bands[band].leafCount <= c)
                ++band;
            if (band < bands.size() && bands[band].firstEntry < c + skip) {
                const CollapsedStrip& b = bands[band];
                const int left = b.firstEntry / skip * w;
                // The band's end is rounded up to whole cells, and the width is at least 2 so that
                // both frame lines have room. At skip 1 and w 16, a band from entry 3 with 4
                // leaves spans x 48 to 112.
                const int right = std::max(left + 2, (b.firstEntry + b.leafCount + skip - 1) / skip * w);
                dc.FillSolidRect({left, 0, right, B}, window);
                dc.FillSolidRect({left, 0, left + 1, B}, text);
                dc.FillSolidRect({right - 1, 0, right, B}, text);
                // Jumps to the last cell under the band, and the loop's increment then moves past
                // it: a right edge of 112 at w 16 gives cell 6, so drawing resumes at 7. The band
                // ends beyond c, so this cannot step backwards.
                cell = (right - 1) / w;
                ++band;
                continue;
            }
            const bool isCurrent = current >= c && current < c + skip;
            const std::uint32_t entry = axis.entries[c];
            // A cell counts as selected as soon as one of its entries is; at skip 1 that is just
            // the entry itself.
            bool any = false;
            for (int k = c; k < std::min(n, c + skip) && !any; ++k)
                any = sel && sel->IsSelected(axis.entries[k]);
            // Dense cells get only a one-pixel selection tick and current line. Groups and texts
            // belong to single entries and are left out.
            if (skip >= 2) {
                if (any) dc.FillSolidRect({x, B - 15, x + 1, B - 12}, kSelectionColour);
                if (isCurrent) dc.FillSolidRect({x, top, x + 1, B}, high);
                continue;
            }
            if (isCurrent)
                dc.FillSolidRect({x, top, x + w, B}, high);
            else
                dc.FillSolidRect({x, top, x + w, top + 1}, line);
            // Entries beyond the groups' count have no bars. The bars stack upwards, 5 pixels
            // each, until the next would cross the strip's top: with height 200 and a tab of 30,
            // top is 171 and the bars take 178 to 183 and 173 to 178, so a third is dropped.
            if (groups && entry < groups->EntryCount()) {
                int y = B - 18;
                for (const Group* g : groups->GroupsOf(entry)) {
                    if (y - 5 < top) break;
                    dc.FillSolidRect({x, y - 5, x + w, y}, ColorRef::FromValue(g->colour));
                    y -= 5;
                }
            }
            if (any) {
                const ColorRef mark = isCurrent ? face : kSelectionColour;
                if (thin)
                    dc.FillSolidRect({x, B - 8, x + markW, B - 8 + 3 * markW}, mark);
                else
                    dc.FillSolidRect({x + 2, B - 8, x + w - 2, B - 5}, mark);
            }
            if (thin) {
                // In place of text, a thin column shows a bar as long as its text would be,
                // limited to the space above the strip.
                const int len = std::min(top, dc.GetTextExtent(FieldValue(field, entry)).cx);
                dc.FillSolidRect({x, top - len, x + markW, top}, GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
                continue;
            }
            // The text reads upwards from the strip, clipped to its column.
            const Rect r{x, 0, x + w, top};
            dc.SetTextColor(isCurrent ? highText : text);
            if (isCurrent) dc.FillSolidRect(r, high);
            dc.ExtTextOut(w == 16 ? x : x - 1, top, gdi::ETO_CLIPPED, &r, FieldValue(field, entry));
        }
        // Thin and dense columns: the current entry's text as an upright label beside its line, joined to
        // it by a wedge just above the strip.
        const int end = (n + skip - 1) / skip * w;
        // This runs whether or not the current cell was among those painted above, since its
        // labels reach well beyond its own column.
        if ((thin || skip >= 2) && current >= 0 && current < n) {
            const int cx = current / skip * w;
            dc.FillSolidRect({cx, top, cx + std::max(1, thin ? markW : 1), B}, high);
            if (thin && selected(current)) dc.FillSolidRect({cx, B - 8, cx + markW, B - 8 + 3 * markW}, face);
            ScopedFont label;
            label.CreateArial(9, 90.0f);
            label.SelectInto(dc);
            dc.SetBkMode(gdi::OPAQUE);
            dc.SetTextColor(highText);
            dc.SetBkColor(high);
            const int count = thin ? 1 : skip;
            // Dense labels start at the current entry but shift back near the end so that a full
            // set still fits: with 10 entries, skip 4 and current 8, they show 6 to 9.
            const int firstEntry = thin ? current : std::max(0, std::min(current, n - skip));
            const int centre = thin ? cx + w / 2 : cx;
            // Labels are 8 pixels apart and centred as a block: 4 labels around x 50 start at 34.
            // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
            const int left =
                std::clamp(thin ? centre - 4 : centre - 4 * skip, 0, std::max(0, end - 8 * count));
            const int above = top - 6;
            for (int k = 0; k < count && firstEntry + k < n; ++k) {
                const std::string& t = FieldValue(field, axis.entries[std::size_t(firstEntry + k)]);
                const int len = dc.GetTextExtent(t).cx;
                // Each box is 9 wide at a step of 8, so neighbours overlap by a pixel and leave no
                // gap.
                const Rect r{left + 8 * k, std::max(0, above - len - 2), left + 8 * k + 9, above};
                dc.ExtTextOut(left + 8 * k, above - 1, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r, t);
            }
            if (skip >= 2) {
                // The share of selected entries among those labelled, from the highlight to button face.
                int chosen = 0, shown = 0;
                for (int k = firstEntry; k < std::min(n, firstEntry + count); ++k, ++shown)
                    chosen += selected(k) ? 1 : 0;
                const double t = shown ? double(chosen) / shown : 0.0;
                // Interpolates one colour channel, with 0.5 added to round: from 100 to 200 with 1
                // of 4 selected gives 125.
                auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
                const ColorRef share(static_cast<std::uint8_t>(mix(high.Red(), face.Red())),
                                     static_cast<std::uint8_t>(mix(high.Green(), face.Green())),
                                     static_cast<std::uint8_t>(mix(high.Blue(), face.Blue())));
                dc.FillSolidRect({cx, B - 14, cx + 1, B - 3}, share);
            }
            // Five lines widen from the column's centre just above the strip to the labels' span.
            for (int i = 0; i < 5; ++i) {
                const int y = top - 1 - i;
                // At i 0 the row is the single centre pixel, at i 4 the full label span. For one
                // label with centre 50 and left 46 the rows grow from 50..51 through 48..52 to
                // 46..54. The min and max below keep each row at least one pixel wide.
                const int a = centre + (left - centre) * i / 4;
                const int b = centre + 1 + (left + 8 * count - centre - 1) * i / 4;
                dc.FillSolidRect({std::min(a, b - 1), y, std::max(a + 1, b), y + 1}, high);
            }
            label.Deselect();
            // The entry font goes back in, so the shared Deselect below finds it selected on
            // either path.
            font.SelectInto(dc);
        }
        font.Deselect();
    } catch (...) {
        // A paint that fails leaves the view partly painted.
    }
}

void KColTextFieldView::mousePressEvent(QMouseEvent* event) {
    KDendrFrame& frame = pane_.Frame();
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        frame.SetCurrentCell(KDendrFrame::MouseFlags(event->modifiers()), p.x() + frame.ColPos(), -1, false);
        // Ignoring the press lets Qt offer it to the parent widget after the column has become
        // current.
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    line_.OnMouseMove(p.x(), p.y());
    // A press that starts dragging the strip edge must not also change the current column or the
    // selection.
    if (line_.OnLButtonDown(p.x(), p.y())) return;
    setFocus();
    const int flags = KDendrFrame::MouseFlags(event->modifiers());
    frame.SetCurrentCell(flags, p.x() + frame.ColPos(), -1, false);
    // Read only after SetCurrentCell, because the axis holds a copy of the current index and would
    // otherwise name the previous column.
    const ColumnAxis axis = AxisOf(frame);
    dragState_ = frame.IsEntrySelected(axis.rowAxis, axis.current);
    // dragState_ is what a later drag with Shift or Ctrl applies to the columns it crosses. After
    // a plain press it is the opposite of the pressed column's state.
    if (!(flags & (KDendrFrame::MK_SHIFT | KDendrFrame::MK_CONTROL))) dragState_ = !dragState_;
}

void KColTextFieldView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The edge sees each move so that the cursor can follow, but it stops the handler only while
    // being dragged or with no left button down. A column drag that crosses the edge therefore
    // goes on.
    if (line_.OnMouseMove(p.x(), p.y()) && (line_.IsDragging() || !(event->buttons() & Qt::LeftButton))) return;
    if (!(event->buttons() & Qt::LeftButton)) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int px = p.x();
    // Past the left or right edge the target is the next column beyond it, so the window scrolls.
    auto step = [this, px, modifiers] {
        KDendrFrame& f = pane_.Frame();
        const int w = AxisOf(f).w;
        // In a view 300 wide with w 16, a pointer at 340 is held to 299 and then moved on to 315,
        // so each step goes one column further however far out the pointer is.
        const int beyond = px < 0 ? -w : px >= width() ? w : 0;
        const int x = std::clamp(px, 0, std::max(0, width() - 1)) + beyond + f.ColPos();
        const int before = f.ColPos();
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
            f.SetCurrentCell(dragState_ ? 2 : 0, x, -1, true);
        else
            f.SetCurrentCell(KDendrFrame::MouseFlags(modifiers), x, -1, false);
        return f.ColPos() != before;
    };
    step();
    repeat_.Follow(px < 0 || px >= width(), step);
}

void KColTextFieldView::mouseReleaseEvent(QMouseEvent* event) {
    // Stopped first, so that no repeated step changes the selection after the button is up.
    repeat_.Stop();
    // No edge drag was under way, so this ends a column drag and the selections made by hand are
    // committed.
    if (!line_.OnLButtonUp()) {
        pane_.Frame().CommitHandSelections();
        return;
    }
    // Turns the release position into a strip height: in a view 200 high, y 150 gives 50 and y 196
    // gives 10. Every field view is repainted because they share this height.
    pane_.Frame().Repr().GetColBlock().tab =
        std::max(KColTextTabWnd::kMinimumStrip, height() - line_.ClampPosition(event->position().toPoint().y()));
    for (int i = 0; i < pane_.ViewCount(); ++i)
        pane_.GetView(i)->update();
}

void KColTextFieldView::mouseDoubleClickEvent(QMouseEvent* event) {
    KDendrFrame& frame = pane_.Frame();
    // Inside the strip the double click toggles all entries of the table, not just the displayed
    // ones; above it, the current entry is opened.
    if (event->position().toPoint().y() > StripTop()) {
        if (KSelection* sel = frame.GetSession().GetSelection(pane_.AxisRows())) {
            std::vector<std::uint32_t> all(sel->Size());
            for (std::uint32_t i = 0; i < all.size(); ++i)
                all[i] = i;
            sel->ToggleEntries(all);
            frame.SelectionChanged(pane_.AxisRows());
        }
        return;
    }
    const ColumnAxis axis = AxisOf(frame);
    // The callback is optional and receives the table's entry number, not the displayed index.
    if (axis.current >= 0 && axis.current < static_cast<int>(axis.entries.size()) && pane_.openEntry)
        pane_.openEntry(axis.entries[static_cast<std::size_t>(axis.current)]);
}

void KColTextFieldView::keyPressEvent(QKeyEvent* event) {
    KDendrFrame& frame = pane_.Frame();
    const ColumnAxis axis = AxisOf(frame);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int n = static_cast<int>(axis.entries.size());
    const int current = axis.current;
    // The left edge of the current cell in content pixels, or -1 when there is no current entry.
    // The arrow keys move by adding or subtracting one cell width, which in a dense view means
    // skip entries.
    const int x = current >= 0 ? current / axis.skip * axis.w : -1;
    switch (event->key()) {
    case Qt::Key_Tab:
        pane_.ShowNextView();
        if (QWidget* v = pane_.CurrentView()) v->setFocus();
        return;
    case Qt::Key_End:
        frame.SendVScroll(SB_BOTTOM);
        frame.SendHScroll(SB_BOTTOM);
        return;
    case Qt::Key_Home:
        frame.SendVScroll(SB_TOP);
        frame.SendHScroll(SB_TOP);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        if (!ctrl) {
            if (current >= 0) frame.SetCurrentCell(0, x + (left ? -axis.w : axis.w), -1, false);
            return;
        }
        // With Ctrl the arrows search for the nearest selected entry in that direction and stay
        // put if there is none. With no current entry, Right starts the search at the first
        // column.
        int target = -1;
        if (left) {
            for (int c = current > 0 ? current - 1 : 0; c >= 0 && target < 0; --c)
                if (frame.IsEntrySelected(axis.rowAxis, c)) target = c;
        } else {
            for (int c = current >= 0 ? current + 1 : 0; c < n && target < 0; ++c)
                if (frame.IsEntrySelected(axis.rowAxis, c)) target = c;
        }
        if (target >= 0) frame.SetCurrentCell(0, target / axis.skip * axis.w, -1, false);
        return;
    }
    case Qt::Key_C:
        if (ctrl && current >= 0 && current < n) {
            QGuiApplication::clipboard()->setText(
                QString::fromStdString(Text(axis.entries[static_cast<std::size_t>(current)])));
            return;
        }
        break;
    default:
        break;
    }
    // Keys not used here, including C without Ctrl or without a current entry, are passed on to
    // the parent.
    event->ignore();
}

bool KColTextFieldView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    try {
        KDendrFrame& frame = pane_.Frame();
        const MatrixPaintSource& s = frame.Source();
        popup::EntryPopup* popup = pane_.Popup();
        const ColumnAxis axis = AxisOf(frame);
        // Dense cells stand for several entries, so no single entry text would fit and no tip is
        // shown.
        if (axis.skip < 2 && popup && s.pairs) {
            const int c = ColumnAt(axis, help->pos().x() + frame.ColPos());
            if (c >= 0 && c < static_cast<int>(axis.entries.size()))
                tip = QString::fromStdString(
                    popup->EntryText(static_cast<int>(axis.entries[static_cast<std::size_t>(c)])));
        }
    } catch (...) {
        tip.clear();
    }
    // Hiding on an empty text removes a tip left from a column the pointer was over before.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this);
    return true;
}

// ---- the pane ----

KColTextTabWnd::KColTextTabWnd(KDendrFrame& frame, QWidget* parent)
    : KVertMenuBtnWnd(false, false, parent), frame_(frame) {
    setObjectName("KColTextTabWnd");
    Button()->setObjectName("ColTextButton");
}

bool KColTextTabWnd::AxisRows() const {
    // The similarity view shows the row table across as well.
    return frame_.IsSymmetric() ? frame_.Repr().vertical : frame_.Repr().horizontal;
}

// Looked up on every call, so it follows a flip or a switch to the similarity view. It can be
// null, and callers check for that.
const KTableInfo* KColTextTabWnd::Table() const {
    return frame_.GetSession().GetTableInfoConst(AxisRows());
}

KColTextFieldView* KColTextTabWnd::FieldView(int i) const {
    return dynamic_cast<KColTextFieldView*>(GetView(i));
}

// Field numbers from 0 are the table's fields, -1 is the internal field and -2 the times. The
// height measured here is appended in step with the view, so that heights_ and the views share one
// index.
void KColTextTabWnd::AddFieldView(int field, const std::string& title) {
    auto* view = new KColTextFieldView(*this, field, this);
    // ViewCount is read before the view is added, so the first view gets kFirstViewId itself and
    // the next one number more.
    view->setProperty("controlId", kFirstViewId + ViewCount());
    // A one-pixel image is enough to get a DC for measuring text, with no need for a visible
    // widget.
    QImage scratch(1, 1, QImage::Format_RGB32);
    DC dc(&scratch);
    ScopedFont font;
    font.CreateArial(12, 0.0f);
    font.SelectInto(dc);
    // The title sets the minimum, so a field with short or empty values still has room for its
    // title.
    int length = dc.GetTextExtent(title).cx;
    if (const KTableInfo* table = Table())
        if (const TableField* f = FieldOf(*table, field))
            for (const std::string& v : f->values)
                if (!v.empty()) length = std::max(length, dc.GetTextExtent(v).cx);
    font.Deselect();
    heights_.push_back(length + 10);
    const KTableInfo* table = Table();
    const std::string tableName = table && table->GetVariable() ? table->GetVariable()->name : std::string();
    AddView(view, title + "(" + tableName + ")");
}

void KColTextTabWnd::InitializeViews() {
    heights_.clear();
    const KTableInfo* table = Table();
    if (!table) return;
    for (int i = 0; i < table->GetFieldCount(); ++i)
        AddFieldView(i, table->GetField(i).title);
    // A table without fields still gets one view, and the times view comes last. Refresh computes
    // its expected count from the same rules, so the two must change together.
    if (table->GetFieldCount() == 0) AddFieldView(-1, table->InternalField().title);
    if (table->HasTimes()) AddFieldView(-2, table->TimeField().title);
    ShowView(0);
}

void KColTextTabWnd::RebuildViews() {
    // Read before the views are removed. InitializeViews shows view 0, so the old index is
    // restored only if it is above 0 and still exists.
    const int shown = GetCurrentIndex();
    RemoveAllViews();
    InitializeViews();
    if (shown > 0 && shown < ViewCount()) ShowView(static_cast<unsigned>(shown));
    UpdateLayout();
}

void KColTextTabWnd::Refresh() {
    const KTableInfo* table = Table();
    // Three fields with times make 4 views, a table without fields or times makes 1, and no table
    // makes 0.
    const int expected = table ? std::max(1, table->GetFieldCount()) + (table->HasTimes() ? 1 : 0) : 0;
    // Another table (a flip or the similarity view) or other fields: the views are made anew.
    if (table != shownTable_ || expected != ViewCount()) RebuildViews();
    // Kept only to compare addresses on the next refresh; it is not dereferenced.
    shownTable_ = table;
    if (QWidget* v = CurrentView()) v->update();
}

bool KColTextTabWnd::ShowView(unsigned index) {
    return KVertMenuBtnWnd::ShowView(index);
}

void KColTextTabWnd::RemoveAllViews() {
    KVertMenuBtnWnd::RemoveAllViews();
    // The heights go with the views, or FieldHeight would answer for views that are gone.
    heights_.clear();
}

popup::EntryPopup* KColTextTabWnd::Popup() { return popup_.For(Table()); }

QMenu* KColTextTabWnd::BuildContextMenu(QPoint viewPoint) {
    const KColTextFieldView* shown = FieldView(GetCurrentIndex());
    const int tab = std::max(kMinimumStrip, frame_.Repr().GetColBlock().tab);
    // The point is in the shown view's coordinates, so the strip's top edge is worked out here as
    // in StripTop.
    const bool overMarkers = shown && viewPoint.y() > shown->height() - tab;
    std::vector<QString> titles;
    if (!overMarkers)
        if (const KTableInfo* table = Table())
            for (int i = 0; i < ViewCount(); ++i) {
                const KColTextFieldView* v = FieldView(i);
                const TableField* f = v ? FieldOf(*table, v->Field()) : nullptr;
                // A view without a field still adds an empty title, which keeps titles and view
                // indexes aligned.
                titles.push_back(f ? QString::fromStdString(f->title) : QString());
            }
    return BuildFieldPaneMenu(this, AxisRows(), overMarkers, titles, GetCurrentIndex());
}

void KColTextTabWnd::RunMenuCommand(int command) {
    RunFieldPaneCommand(command, ViewCount(),
                        {[this](unsigned view) { ChooseView(view); },
                         [this](bool asProfile) {
                             if (entryCommand) entryCommand(false, asProfile);
                         },
                         sendCommand});
}

void KColTextTabWnd::contextMenuEvent(QContextMenuEvent* event) {
    QWidget* view = CurrentView();
    if (!view) return;
    QMenu* menu = BuildContextMenu(view->mapFrom(this, event->pos()));
    QAction* chosen = menu->exec(event->globalPos());
    // The chosen action belongs to the menu, so its number is read before the menu is released. A
    // dismissed menu gives 0.
    const int command = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    RunMenuCommand(command);
}

} // namespace views
