// The data-matrix window's side panes: the splitter that places them, the profile lists they show and the
// profile commands. Every change a command makes is one undoable step of the session.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <limits>
#include <sstream>

#include "dialogs/curve_list_box.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/arg_string.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/ide/edit_command_dlg.h"
#include "foundation/message_box.h"
#include "platform/profile.h"
#include "script/core/variable_record.h"
#include "session/action_manager.h"
#include "session/default_colours.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "views/matrix/col_top_pane.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendrogram_tab.h"
#include "views/matrix/row_text_pane.h"
#include "views/matrix/pane_layout.h"
#include "views/matrix/right_top_view.h"
#include "views/matrix/side_panes.h"

using session::ActionList;
using session::AddAnaViewCurveAction;
using session::CurveItem;
using session::CurveList;
using session::DefaultColourCount;
using session::DeleteAnaViewCurveAction;
using session::EditScriptAction;
using session::GetDefaultColourDark;
using session::ImplicitAction;
using session::kMainViewKind;
using session::KSelection;
using session::NextDefaultColourIndex;
using session::Session;

namespace views {

namespace {

// Fallback width in pixels of the right column when the profile holds no XPane3 entry. LayoutPanes
// may widen it once for long names, a drag changes it, and SavePaneSizes writes the result back.
constexpr int kXPane3 = 185;  // "Windows"/"XPane3"
// Fallback height in pixels of the upper part of the top middle cell, the part above the column
// field pane.
constexpr int kYSubPane = 39; // "Windows"/"YSubPane"

// The printed form serves as the identity of a program: EditProfile compares it before and after
// the dialog, and keeps the old text for the restore and the undo step.
std::string ProgramText(const script::KProgram& program) {
    std::ostringstream os;
    program.Print(os);
    return os.str();
}

void Warn(Session& session, const std::string& text) {
    session.ShowMessage(ArgMessageBox(text, message_box::Ok | message_box::IconWarning));
}

int ScrollBarExtent(const QWidget* w) {
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace

// A repaint is enough here, because SelectedShownCount keeps no total and counts afresh at each
// call.
void SidePanes::SelectionTouched() {
    if (topLeft) topLeft->Selection()->update();
}

// The profile views draw along the matrix's entries, so the view of the scrolled axis has to be
// painted again. A view that was not built yet is passed over.
void SidePanes::Scrolled(bool rows) {
    if (rows && rowCurves) rowCurves->update();
    if (!rows && colCurves) colCurves->update();
}

// ---- building and placing the panes ----

void KDendrFrame::BuildSidePanes() {
    side_ = std::make_unique<SidePanes>();
    SidePanes& p = *side_;
    platform::Profile& profile = platform::AppProfile();
    // A negative stored size is raised to 0. These values are wishes for the layout, and the sizes
    // on the screen come from MakeGrid.
    p.xPane3 = std::max(0, profile.GetProfileInt("Windows", "XPane3", kXPane3));
    p.ySubPane = std::max(0, profile.GetProfileInt("Windows", "YSubPane", kYSubPane));

    p.rowList = new CurveListBox(this);
    p.rowList->setObjectName("RowProfiles");
    p.colList = new CurveListBox(this);
    p.colList->setObjectName("ColumnProfiles");
    for (bool rowAxis : {true, false}) {
        CurveListBox* list = rowAxis ? p.rowList : p.colList;
        // Emptying the selection gives a null item and is ignored, so the side chosen last stays
        // the current one. The list and the axis are captured by value because the loop's
        // variables are gone when the signal arrives.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list, rowAxis] {
            if (CurveItem* item = list->GetSelectedItem()) SelectProfile(item, rowAxis);
        });
        // The request is dropped while the session runs, since deleting a profile also deletes its
        // program from the session.
        connect(list, &CurveListBox::DeleteProfile, this, [this, rowAxis](CurveItem* item) {
            if (!session_.IsRunning()) DeleteProfileWithUndo(item, rowAxis);
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, rowAxis](QPoint at) { ShowProfileListMenu(rowAxis, at); });
    }
    // The order matters: the tree tab and the two list boxes must exist before the upper panes
    // that take them. The right pane gets no tree tab from here and is asked for its own
    // afterwards, which is why colTreeTab is read only once rightTop is made.
    p.rowTreeTab = new KDendrogramTab(*this, true, corner_, this);
    p.topLeft = new KLeftTopTab(*this, p.rowTreeTab, p.rowList, this);
    p.rightTop = new KRightTopTab(*this, nullptr, p.colList, this);
    p.colTreeTab = p.rightTop->DendrogramTab();
    p.rowAxis = new KLeftTabWnd(*this, this);
    p.rightLower = new KCurvesTabWnd(*this, this);
    p.rightLower->setObjectName("KCurvesTabWnd");
    p.rowCurves = new KRowCurvesView(*this, this);
    p.colCurves = new KColCurvesView(*this, this);
    const std::string shown = layerVariable_ ? layerVariable_->name : std::string();
    // The window's own strips are the first tree view of each pane (ids 256 and 257); further layers'
    // trees get views of their own.
    p.columnTop = new KColTopTabWnd(*this, p.colCurves, this);
    p.columnTop->Trees().NextId();
    p.columnTop->AddDendrogramView(colStrip_, shown);
    p.columnTop->ShowView(0);
    p.rowAxis->AttachCurvesView(p.rowCurves);
    p.rowAxis->Trees().NextId();
    p.rowAxis->AddDendrogramView(rowStrip_, shown);
    p.rowAxis->ShowDendrogram(shown);
    // The tree a person picks to order an axis is kept with the session.
    for (KMultipleViewWnd* pane :
         {static_cast<KMultipleViewWnd*>(p.rowAxis), static_cast<KMultipleViewWnd*>(p.columnTop)})
        pane->choosing = [this](const std::function<void()>& show) { Choose(show); };
    // The filter lets a press just inside a pane's edge grab the bar beside it. Field panes arrive
    // later and get the same filter in SetRowTextPane and SetColumnTextPane.
    for (QWidget* w : std::initializer_list<QWidget*>{p.topLeft, p.rightTop, p.rowAxis, p.rightLower,
                                                      p.columnTop, matrix_, vbar_})
        w->installEventFilter(this);
    // Without tracking Qt sends moves only while a button is down, and the cursor would not change
    // shape when the mouse merely passes over a bar.
    setMouseTracking(true);
    // The gaps between the panes are the splitter's bars, in the button face colour.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

// Puts the pane into the lower right cell. A pane that is itself a KCurvesTabWnd also takes over
// as rightLower, so that MoveRowProfiles and the refreshes address the pane that is really laid
// out. With null, LayoutPanes falls back to rightLower. BuildSidePanes must have run before.
void KDendrFrame::SetRowTextPane(QWidget* pane) {
    SidePanes& p = *side_;
    p.rowText = pane;
    if (auto* curves = dynamic_cast<KCurvesTabWnd*>(pane)) {
        // The field pane also takes the row profile view while the profiles are on the right.
        if (p.profilesRight) {
            // The view has to leave the old pane before rightLower is pointed at the new one,
            // otherwise it would stay behind in a hidden pane.
            if (KRowCurvesView* v = p.rightLower->DetachCurvesView()) curves->AttachCurvesView(v);
        }
        p.rightLower->hide();
        p.rightLower = curves;
    }
    if (pane) {
        pane->setParent(this);
        pane->installEventFilter(this);
        pane->show();
    }
    LayoutPanes();
}

// Puts the pane under the column trees and profiles in the top middle cell. With null, columnTop
// gets the whole height of that cell. BuildSidePanes must have run before.
void KDendrFrame::SetColumnTextPane(QWidget* pane) {
    side_->columnText = pane;
    if (pane) {
        pane->setParent(this);
        pane->installEventFilter(this);
        pane->show();
    }
    LayoutPanes();
}

// The wished widths from left to right: tree strip, matrix, names and profiles. An index other
// than 0 and 1 gives the right column. The first width belongs to the window and the others to
// side_, which must exist for them.
int KDendrFrame::IdealColumn(int i) const {
    return i == 0 ? rowStripWidth_ : i == 1 ? side_->middleIdeal : side_->xPane3;
}
// Indices 0 and 1 are the two rows of the main grid. Index 2 is the split inside the top middle
// cell, which is no row of that grid and is laid out separately by LayoutPanes.
int KDendrFrame::IdealRow(int i) const {
    return i == 0 ? colStripHeight_ : i == 1 ? side_->rowIdeal : side_->ySubPane;
}

namespace {

// A snapshot of the tracks for one window size. It is built anew for each layout, hit test and
// drag step, and what has to last is copied back into the window's wished sizes.
struct SplitGrid {
    std::vector<SplitTrack> columns;
    std::vector<SplitTrack> rows;
};

} // namespace

// The layout, the hit test and the drag all get their sizes here. If one of them computed them
// differently, the bar under the mouse would no longer be the gap that is drawn.
static SplitGrid MakeGrid(const KDendrFrame& f, int sb, int width, int height) {
    SplitGrid g;
    g.columns = {{f.IdealColumn(0), 0, 0}, {f.IdealColumn(1), 0, 0}, {f.IdealColumn(2), sb, 0}};
    g.rows = {{f.IdealRow(0), 0, 0}, {f.IdealRow(1), sb + 4, 0}};
    LayoutSplitColumns(g.columns, width, KDendrFrame::kSplitterBar);
    LayoutSplitRows(g.rows, height, KDendrFrame::kSplitterBar);
    return g;
}

void KDendrFrame::LayoutPanes() {
    if (!side_) return;
    SidePanes& p = *side_;
    const int sb = ScrollBarExtent(vbar_);
    const int W = width(), H = height(), gap = kSplitterBar;
    // The matrix column and the lower row start at the share of the first size the window gets.
    if (p.middleIdeal == 0 && W > 0) p.middleIdeal = W * 3 / 7;
    // A new window's name column is wide enough for its names, up to half the window, so long
    // probe names are not cut at the first size.
    if (!p.namesFitted && W > 0 && rowText_ && rowText_->ContentWidth() > 0) {
        // Done once, so that a width the user drags later is not overruled. With names 300 wide
        // and a scroll bar of 16, need is 320: a window of 1000 widens the column from 185 to 320,
        // one of 500 to 250, and one of 300 leaves 185, because half the window is less than that.
        p.namesFitted = true;
        const int need = rowText_->ContentWidth() + sb + 4;
        if (need > p.xPane3) p.xPane3 = std::max(p.xPane3, std::min(need, W / 2));
    }
    if (p.rowIdeal == 0 && H > 0) p.rowIdeal = H * 5 / 7;
    const SplitGrid g = MakeGrid(*this, sb, W, H);
    const int c0 = g.columns[0].current, c1 = g.columns[1].current, c2 = g.columns[2].current;
    const int r0 = g.rows[0].current, r1 = g.rows[1].current;
    const int x1 = c0 + gap, x2 = x1 + c1 + gap, y1 = r0 + gap;
    p.topLeft->setGeometry(0, 0, c0, r0);
    p.rightTop->setGeometry(x2, 0, c2, r0);
    if (p.columnText) {
        // The top middle cell is split a second time within r0: the trees and profiles ask for
        // ySubPane, and the field pane lies under them, next to the matrix whose columns it
        // labels.
        std::vector<SplitTrack> sub{{p.ySubPane, 0, 0}, {0, 0, 0}};
        LayoutSplitRows(sub, r0, gap);
        p.columnTop->setGeometry(x1, 0, c1, sub[0].current);
        p.columnText->setGeometry(x1, sub[0].current + gap, c1, sub[1].current);
    } else {
        p.columnTop->setGeometry(x1, 0, c1, r0);
    }
    p.rowAxis->setGeometry(0, y1, c0, r1);
    // The matrix leaves sb pixels at its right for the vertical scroll bar and sb + 4 below it. A
    // cell 600 wide with a bar of 16 gives a matrix of 584. The floor of 0 keeps a tiny window
    // from producing negative sizes.
    const int mw = std::max(0, c1 - sb), mh = std::max(0, r1 - sb - 4);
    matrix_->setGeometry(x1, y1, mw, mh);
    vbar_->setGeometry(x1 + mw, y1, sb, mh);
    QWidget* lower = p.rowText ? p.rowText : p.rightLower;
    lower->setGeometry(x2, y1, c2, r1);
    // A pane squeezed to nothing is hidden and comes back when a later layout gives it room again.
    for (QWidget* w : std::initializer_list<QWidget*>{p.topLeft, p.rightTop, p.rowAxis, lower, p.columnTop})
        w->setVisible(w->width() > 0 && w->height() > 0);
    // This comes last because the matrix must have its new size before the scroll bars are fitted
    // to it.
    UpdateScrollBars();
}

// Returns 0 when no bar is hit. Otherwise the code tells the kind: from 101 a bar between rows,
// from 201 a bar between columns, from 301 a crossing of both. The grid is laid out for the
// present window size, so q must be in window coordinates.
int KDendrFrame::SplitterHit(QPoint q) const {
    const SplitGrid g = MakeGrid(*this, ScrollBarExtent(vbar_), width(), height());
    return SplitHitTest(g.columns, g.rows, kSplitterBar, q.x(), q.y());
}

// Starts a drag, which DragSplitter continues and EndSplitterDrag finishes. False means no bar was
// hit and nothing changed, so the caller passes the press on.
bool KDendrFrame::BeginSplitterDrag(QPoint q) {
    const int hit = SplitterHit(q);
    if (hit == 0) return false;
    side_->dragHit = hit;
    const SplitGrid g = MakeGrid(*this, ScrollBarExtent(vbar_), width(), height());
    // The offset of the grab point from the bar's left (top) edge, so the bar does not jump.
    const int column = hit >= 301 ? (hit - 301) % 15 : hit - 201;
    // A crossing packs both indices as 301 + 15 * row + column: 302 is column 1 and row 0. The
    // plain codes simply count from 201 or 101.
    const int row = hit >= 301 ? (hit - 301) / 15 : hit - 101;
    // If column 0 is 100 wide, its bar begins at x 100. A grab at 102 stores the offset 2, and a
    // move to 152 then puts the bar's edge at 150. The direction in which the bar cannot move gets
    // offset 0.
    side_->dragOffsetX = hit >= 201 ? q.x() - (SplitTrackStart(g.columns, kSplitterBar, column) +
                                               g.columns[static_cast<std::size_t>(column)].current)
                                    : 0;
    side_->dragOffsetY = (hit < 201 || hit >= 301) ? q.y() - (SplitTrackStart(g.rows, kSplitterBar, row) +
                                                              g.rows[static_cast<std::size_t>(row)].current)
                                                   : 0;
    return true;
}

// Each move starts from a fresh grid, tracks the bar to the mouse, stores the new wishes and lays
// the panes out again. Without a running drag it does nothing. A crossing has both a column and a
// row part and moves both bars.
void KDendrFrame::DragSplitter(QPoint q) {
    const int hit = side_->dragHit;
    if (hit == 0) return;
    SplitGrid g = MakeGrid(*this, ScrollBarExtent(vbar_), width(), height());
    const bool column = hit >= 201;
    const bool row = hit < 201 || hit >= 301;
    if (column) {
        const int c = hit >= 301 ? (hit - 301) % 15 : hit - 201;
        // The drag starts from the widths on the screen, since a wish may differ from what the
        // window could grant. Otherwise storing the result would bring back a size the user never
        // saw.
        for (auto& t : g.columns)
            t.ideal = t.current;
        // The middle column keeps its own wish and is not stored after the drag either. Only the
        // two outer widths are taken over, and the layout works out the matrix column from them.
        g.columns[1].ideal = side_->middleIdeal;
        TrackSplitColumn(g.columns, kSplitterBar, c, q.x() - side_->dragOffsetX);
        rowStripWidth_ = g.columns[0].ideal;
        side_->xPane3 = g.columns[2].ideal;
    }
    if (row) {
        const int r = hit >= 301 ? (hit - 301) / 15 : hit - 101;
        TrackSplitRow(g.rows, kSplitterBar, r, q.y() - side_->dragOffsetY);
        colStripHeight_ = g.rows[0].ideal;
    }
    LayoutPanes();
}

// The last position is applied before dragHit is cleared. In the other order DragSplitter would
// return at once and the final step would be lost.
void KDendrFrame::EndSplitterDrag(QPoint q) {
    DragSplitter(q);
    side_->dragHit = 0;
    unsetCursor();
}

// Stores the sizes that a later window starts with. The matrix column and the lower row are left
// out, because LayoutPanes derives them from the first size of each window.
void KDendrFrame::SavePaneSizes() {
    if (!side_) return;
    platform::Profile& profile = platform::AppProfile();
    const platform::ProfileBatch batch(profile);
    profile.WriteProfileInt("Windows", "XPane1", rowStripWidth_);
    profile.WriteProfileInt("Windows", "XPane3", side_->xPane3);
    profile.WriteProfileInt("Windows", "YPane1", colStripHeight_);
    profile.WriteProfileInt("Windows", "YSubPane", side_->ySubPane);
}

namespace {

// Expects a code other than 0. The tests go from the highest range down, because a crossing is
// also above 201 and would otherwise get the column cursor.
Qt::CursorShape SplitCursor(int hit) {
    if (hit >= 301) return Qt::SizeAllCursor;
    if (hit >= 201) return Qt::SplitHCursor;
    return Qt::SplitVCursor;
}

} // namespace

void KDendrFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && BeginSplitterDrag(event->position().toPoint())) return;
    QWidget::mousePressEvent(event);
}

void KDendrFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint q = event->position().toPoint();
    // A running drag comes before the hit test: a quick mouse can be off the bar between two
    // moves, and the drag must go on all the same.
    if (side_ && side_->dragHit) {
        DragSplitter(q);
        return;
    }
    const int hit = side_ ? SplitterHit(q) : 0;
    if (hit)
        setCursor(SplitCursor(hit));
    else
        unsetCursor();
}

void KDendrFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (side_ && side_->dragHit) {
        EndSplitterDrag(event->position().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Lets the panes take part in splitter drags. Qt keeps sending moves to the widget that got the
// press, so a drag begun at a pane's edge reaches the window through this filter. While it lasts
// the events are swallowed and the pane does not react to them.
bool KDendrFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* pane = qobject_cast<QWidget*>(watched);
    // Coordinates are mapped for direct children. Anything else, and events that come before the
    // side panes exist, goes the normal way.
    if (!side_ || !pane || pane->parentWidget() != this) return QWidget::eventFilter(watched, event);
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    // The cast holds because the test above let through nothing but the three mouse event types.
    auto* m = static_cast<QMouseEvent*>(event);
    const QPoint q = pane->mapTo(this, m->position().toPoint());
    if (side_->dragHit) {
        if (t == QEvent::MouseButtonRelease)
            EndSplitterDrag(q);
        else
            DragSplitter(q);
        return true;
    }
    // Within 2 pixels of a pane's edge the bar beside it is grabbed.
    const QPoint local = m->position().toPoint();
    // For a pane 200 wide, x 0, 1, 198 and 199 are near the edge. That alone starts nothing:
    // BeginSplitterDrag must also find a bar at the point, or the pane gets the press as usual.
    const bool nearEdge =
        local.x() < 2 || local.y() < 2 || local.x() >= pane->width() - 2 || local.y() >= pane->height() - 2;
    if (t == QEvent::MouseButtonPress && m->button() == Qt::LeftButton && nearEdge && BeginSplitterDrag(q))
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---- profile lists ----

CurveList* KDendrFrame::ProfileList(bool rowAxis) const {
    // Callers must expect null, which stands for a window whose subset is empty. The list belongs
    // to the subset, so the pointer is not to be kept beyond it.
    if (subset_.IsEmpty()) return nullptr;
    return &subset_.GetCurves(rowAxis);
}

// Asks the list that was selected in last. The item belongs to the profile list, and the pointer
// is dead once the profile is removed.
CurveItem* KDendrFrame::GetSelectedProfile() const {
    if (!side_) return nullptr;
    return (side_->rowListSelected ? side_->rowList : side_->colList)->GetSelectedItem();
}

bool KDendrFrame::SelectedProfileOnRowAxis() const {
    return side_ && side_->rowListSelected;
}

bool KDendrFrame::IsSelectedProfileColumnList() const {
    // Rows are always on the row axis of this window.
    return !SelectedProfileOnRowAxis();
}

// Keeps one selected profile across both lists: choosing in one clears the other. The list boxes'
// signal and other callers both come through here, and a null item changes just the current side.
void KDendrFrame::SelectProfile(CurveItem* item, bool rowAxis) {
    SidePanes& p = *side_;
    CurveListBox* list = rowAxis ? p.rowList : p.colList;
    CurveListBox* other = rowAxis ? p.colList : p.rowList;
    if (p.rowListSelected != rowAxis) {
        // Blocked so that clearing the other list does not send its selection signal back into the
        // window halfway through the change.
        const QSignalBlocker block(other);
        other->clearSelection();
        other->setCurrentRow(-1);
    }
    p.rowListSelected = rowAxis;
    if (item && list->GetSelectedItem() != item) {
        // Selecting in code would raise the same signal as a click and enter this method a second
        // time.
        const QSignalBlocker block(list);
        list->SelectItem(item);
    }
    p.rowCurves->update();
    p.colCurves->update();
}

namespace {

// Computes the common range from nothing, despite what min and max held before. Profiles reaching
// from -1 to 2 and from 0 to 5 give -1 to 5. If no profile yields a range, min stays above max.
void WidenRange(const CurveList& list, std::span<const std::uint32_t> entries, float& min, float& max) {
    min = std::numeric_limits<float>::max();
    // The lowest float is the negated maximum, since numeric_limits::min is the smallest positive
    // normal value.
    max = -std::numeric_limits<float>::max();
    for (const CurveItem& item : list.Items()) {
        float lo, hi;
        try {
            item.GetRange(lo, hi, entries, false);
        } catch (...) {
            // A profile whose range cannot be computed is left out, so the others still get a
            // scale.
            continue;
        }
        min = std::min(min, lo);
        max = std::max(max, hi);
    }
}

} // namespace

void KDendrFrame::RefreshProfileList(bool rowAxis) {
    SidePanes& p = *side_;
    CurveList* list = ProfileList(rowAxis);
    CurveListBox* box = rowAxis ? p.rowList : p.colList;
    // Taken before the box is cleared. The item may already be gone from the list, so the address
    // is first compared with those of the present items and used only when one matches.
    CurveItem* selected = box->GetSelectedItem();
    {
        const QSignalBlocker block(box);
        box->clear();
        if (list) {
            box->SetList(*list);
            // The selection survives a refill when its item is still in the list.
            for (CurveItem& item : list->Items())
                if (&item == selected) box->SelectItem(selected);
        }
    }
    // Without a list the old range stays as it was, and there is no profile to draw with it.
    if (list)
        WidenRange(*list,
                   rowAxis ? std::span<const std::uint32_t>(rowEntries_)
                           : std::span<const std::uint32_t>(colEntries_),
                   rowAxis ? p.rowMin : p.colMin, rowAxis ? p.rowMax : p.colMax);
    // The profile views come to the front when the window is first filled; later refreshes leave the
    // view the user chose.
    const bool first = rowAxis ? !p.rowsShownOnce : !p.colsShownOnce;
    // The first refresh uses up the chance even when the list is empty. A profile that comes later
    // is brought to the front by AddProfile instead.
    if (rowAxis) {
        if (first && list && !list->Empty()) {
            auto* pane = p.profilesRight ? p.rightLower : static_cast<KCurvesTabWnd*>(p.rowAxis);
            if (pane->CurvesView()) pane->ShowCurvesView();
        }
        p.rowsShownOnce = true;
        p.rowCurves->update();
    } else {
        if (first && list && !list->Empty()) p.columnTop->ShowProfiles();
        p.colsShownOnce = true;
        p.colCurves->update();
    }
}

// Gathers what a profile view needs for one painting. The result holds pointers into the profile
// list and the window, so it must be used before either changes.
CurvePaintInput KDendrFrame::CurveInput(bool rowAxis) const {
    CurvePaintInput in;
    in.source = &Source();
    // In the similarity view both axes show the rows: the column view draws the row profiles along the
    // similarity matrix's columns.
    const bool rowList = rowAxis || IsSymmetric();
    if (!rowAxis && IsSymmetric()) {
        // The altered source lives in side_ because the result carries just a pointer to it, and a
        // local copy would be gone on return. The next call for the similarity view overwrites it.
        MatrixPaintSource& s = side_->symmetricColumns;
        s = Source();
        s.colEntries = rowEntries_;
        // Width and step are kept at 1 or more, so a similarity view without a size yet does not
        // hand zeros to the drawing.
        s.w = std::max(1, similarity_.w);
        s.colSkip = std::max(1, similarity_.skip);
        in.source = &s;
    }
    if (CurveList* list = ProfileList(rowList)) {
        in.profiles.reserve(list->Size());
        for (const CurveItem& item : list->Items())
            in.profiles.push_back(&item);
    }
    // The selected profile is passed only when it belongs to the list being drawn. Otherwise the
    // view marks none.
    if (side_->rowListSelected == rowList) in.current = GetSelectedProfile();
    in.min = rowList ? side_->rowMin : side_->colMin;
    in.max = rowList ? side_->rowMax : side_->colMax;
    in.currentEntry = rowAxis         ? source_.currentRow
                      : IsSymmetric() ? similarity_.currentCol
                                      : source_.currentCol;
    in.precision = repr_.precision;
    in.switches = SharedProfileSwitches();
    in.palette = &valuePalette_;
    return in;
}

bool KDendrFrame::ColumnViewShowsRows() const {
    return IsSymmetric();
}

std::int32_t KDendrFrame::NextProfileColour(bool rowList) const {
    const CurveList* list = ProfileList(rowList);
    const std::size_t n = list ? list->Size() : 0;
    // From 50 profiles on the search for an unused colour is skipped, and the session-wide default
    // index supplies the next one.
    if (n >= 50) return static_cast<std::int32_t>(GetDefaultColourDark(NextDefaultColourIndex()).Value());
    const unsigned count = DefaultColourCount();
    // The search begins at the list's size and wraps round. With three profiles coloured 0, 1 and
    // 3 of ten defaults, it tries 3, finds it taken and returns 4.
    for (unsigned k = 0; k < count; ++k) {
        const std::uint32_t c = GetDefaultColourDark(static_cast<unsigned>((n + k) % count)).Value();
        const bool used =
            list && std::any_of(list->Items().begin(), list->Items().end(), [c](const CurveItem& i) {
                return static_cast<std::uint32_t>(i.Colour()) == c;
            });
        if (!used) return static_cast<std::int32_t>(c);
    }
    // With all defaults in use a colour repeats, chosen by the list's size so that neighbours
    // still differ.
    return static_cast<std::int32_t>(GetDefaultColourDark(static_cast<unsigned>(n % count)).Value());
}

// Puts a copy into the list and shows it, without an undo step; AddProfileWithUndo and its
// relatives add that. Returns the stored item, or null when there is no list, no side panes or the
// list refuses it.
CurveItem* KDendrFrame::AddProfile(const CurveItem& profile, bool rows) {
    CurveList* list = ProfileList(rows);
    if (!list || !side_) return nullptr;
    CurveItem copy = profile;
    // Colour 0 means that none was chosen. It is replaced before storing, so the list, the drawing
    // and the undo step agree on it.
    if (copy.Colour() == 0) copy.SetColour(NextProfileColour(rows));
    CurveItem* stored = list->Add(copy);
    if (!stored) return nullptr;
    // The range widens by the new item's range only, and the list box measures only the new text.
    SidePanes& p = *side_;
    float lo, hi;
    try {
        stored->GetRange(lo, hi,
                         rows ? std::span<const std::uint32_t>(rowEntries_)
                              : std::span<const std::uint32_t>(colEntries_),
                         false);
        float& min = rows ? p.rowMin : p.colMin;
        float& max = rows ? p.rowMax : p.colMax;
        // A lone profile sets the range outright, since the fields may still hold the bounds of
        // profiles removed earlier. Further ones can only widen it: -1 to 2 with a new 0 to 5
        // becomes -1 to 5.
        if (list->Size() == 1) {
            min = lo;
            max = hi;
        } else {
            min = std::min(min, lo);
            max = std::max(max, hi);
        }
    } catch (...) {
    }
    (rows ? p.rowList : p.colList)->AddItem(stored);
    if (rows) {
        auto* pane = p.profilesRight ? p.rightLower : static_cast<KCurvesTabWnd*>(p.rowAxis);
        if (pane->CurvesView()) pane->ShowCurvesView();
        p.rowCurves->update();
    } else {
        p.columnTop->ShowProfiles();
        p.colCurves->update();
    }
    return stored;
}

// Finds the entry by its program and not by its address, so a copy will do, as
// DeleteProfileWithUndo passes. The whole list is refreshed because the range may shrink, which
// cannot be worked out from the removed item alone.
void KDendrFrame::RemoveProfile(const CurveItem& profile, bool rows) {
    CurveList* list = ProfileList(rows);
    if (!list || !side_) return;
    list->RemoveByProgram(profile);
    RefreshProfileList(rows);
}

void KDendrFrame::ProfilesChanged() {
    // Bootstrap and distance analyses announce themselves this way too: the strips show their marks.
    rowStrip_->update();
    colStrip_->update();
    if (!side_) return;
    for (bool rows : {true, false})
        if (CurveList* list = ProfileList(rows)) list->RemoveUndefined();
    RefreshProfileList(true);
    RefreshProfileList(false);
}

void KDendrFrame::RefreshSidePanes() {
    // During a calculation the lists are still refilled, but profiles without a valid program stay
    // in them until a later refresh.
    if (!side_) return;
    SidePanes& p = *side_;
    // Profiles whose programs read variables that have gone are dropped before the lists are refilled.
    if (!session_.IsRunning())
        for (bool rows : {true, false})
            if (CurveList* list = ProfileList(rows)) list->RemoveUndefined();
    RefreshProfileList(true);
    RefreshProfileList(false);
    p.rightTop->Histogram()->RefreshRange();
    for (KDendrogramTab* tab : {p.rowTreeTab, p.colTreeTab})
        if (tab) tab->SetDendrogram(layerVariable_);
    p.topLeft->update();
    p.topLeft->CurrentView() ? p.topLeft->CurrentView()->update() : void();
}

bool KDendrFrame::ProfilesRight() const {
    return side_ && side_->profilesRight;
}

// Moves the row profiles between the left and the right panes. The source follows from the old
// flag and the target from the wish, so the flag must not change before both are worked out. When
// the side is already right, the view is merely brought to the front.
void KDendrFrame::MoveRowProfiles(bool right) {
    SidePanes& p = *side_;
    KCurveInfoTab* sourceTop = p.profilesRight ? static_cast<KCurveInfoTab*>(p.rightTop) : p.topLeft;
    KCurveInfoTab* targetTop = right ? static_cast<KCurveInfoTab*>(p.rightTop) : p.topLeft;
    KCurvesTabWnd* sourceLower = p.profilesRight ? p.rightLower : p.rowAxis;
    KCurvesTabWnd* targetLower = right ? p.rightLower : p.rowAxis;
    if (p.profilesRight == right) {
        targetLower->ShowCurvesView();
        return;
    }
    // The tab and the view are moved, never made again: their lists, selection and settings survive.
    if (QWidget* tab = sourceTop->DetachProfilesTab()) targetTop->AttachProfilesTab(tab);
    if (KRowCurvesView* view = sourceLower->DetachCurvesView()) {
        targetLower->AttachCurvesView(view);
        sourceLower->update();
    }
    // Set after the moves. RefreshProfileList, AddProfile and SetRowTextPane use this flag to find
    // the pane that holds the view.
    p.profilesRight = right;
}

bool KDendrFrame::IsPointInProfilePanes(QPoint global) const {
    for (KMultipleViewWnd* pane : {static_cast<KMultipleViewWnd*>(side_->rowAxis),
                                   static_cast<KMultipleViewWnd*>(side_->rightLower)}) {
        // A hidden pane still has a geometry, and a point inside it would count although another
        // widget is seen there.
        if (!pane->isVisible()) continue;
        if (pane->AdjustRect(pane->rect()).contains(pane->mapFromGlobal(global))) return true;
    }
    return false;
}

bool KDendrFrame::RowsShownOn(bool screenRowAxis) const {
    // The similarity view shows the row axis' table across as well.
    return (screenRowAxis || IsSymmetric()) ? DataAxis(true) : DataAxis(false);
}

// Counts the selected entries the axis shows, not the whole selection. With entries 4, 7 and 9
// shown and 7, 9 and 12 selected the result is 2. Without a selection object it is 0.
int KDendrFrame::SelectedShownCount(bool screenRowAxis) const {
    // Counted at each call: a flip, a reimport or a script's selection changes it without a notice of its
    // own.
    const KSelection* selection = session_.GetSelectionConst(RowsShownOn(screenRowAxis));
    const auto& entries = (screenRowAxis || IsSymmetric()) ? rowEntries_ : colEntries_;
    int n = 0;
    if (selection)
        for (std::uint32_t e : entries)
            n += selection->IsSelected(e) ? 1 : 0;
    return n;
}

float KDendrFrame::HistogramLower() const {
    return side_->rightTop->Histogram()->HistogramLower();
}
float KDendrFrame::HistogramUpper() const {
    return side_->rightTop->Histogram()->HistogramUpper();
}

// ---- profile commands ----

namespace {

// How a command is enabled: always, with a selected profile, and whether it changes programs (and so
// waits while a calculation runs).
struct ProfileCommand {
    int id;
    bool needsSelection;
    bool changesPrograms;
};

// The context-menu twins (100xx) act on the selected profile like their menu commands.
const ProfileCommand kProfileCommands[] = {
    {436, false, true},  {739, false, true},   {205, false, true},  {206, false, true},
    {736, true, true},   {10026, true, true},  {438, true, true},   {10013, true, true},
    {737, true, true},   {557, true, true},    {10029, true, true}, {33072, true, true},
    {10027, true, true}, {33071, false, true}, {455, false, true},  {556, true, true},
    {10028, true, true}, {33522, true, true},  {846, false, true},  {kSaveProfileValuesId, true, false},
};

// Null means the id is no profile command. A new command needs a row in the table as well as a
// case in OnProfileCommand, because an id missing from the table is refused before the switch is
// reached.
const ProfileCommand* FindCommand(int id) {
    for (const ProfileCommand& c : kProfileCommands)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

bool KDendrFrame::IsProfileCommand(int id) {
    return FindCommand(id) != nullptr;
}

// OnProfileCommand asks this first, and its cases rely on the answer: where the table demands a
// selection, they use the selected profile without testing for null.
bool KDendrFrame::IsProfileCommandEnabled(int id) const {
    const ProfileCommand* c = FindCommand(id);
    if (!c || subset_.IsEmpty()) return false;
    // Programs are not changed while the worker computes on the session.
    if (c->changesPrograms && session_.IsRunning()) return false;
    if (c->needsSelection && !GetSelectedProfile()) return false;
    return true;
}

// Adds the profile to the window and the session as one undo step. Null means it was not added and
// nothing was recorded.
CurveItem* KDendrFrame::AddProfileWithUndo(const CurveItem& item, bool rows) {
    CurveItem* stored = AddProfile(item, rows);
    if (!stored) return nullptr;
    ActionList actions;
    // Made from the stored item and not from the argument, because AddProfile may have given it a
    // colour.
    actions.push_back(std::make_shared<AddAnaViewCurveAction>(*stored, rows, this, subset_.GetVariable(),
                                                              static_cast<std::uint32_t>(kMainViewKind)));
    // The session gets the same action list, so its part of the change is recorded in the same
    // undo step.
    session_.AddCurveProgram(*stored, actions);
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    return stored;
}

bool KDendrFrame::AddProfilesWithUndo(const std::vector<script::KProgram>& programs, bool rows,
                                      std::int32_t firstColour) {
    // These pointers are used after further profiles were added, so the list must leave earlier
    // items where they are when it grows.
    std::vector<CurveItem*> added;
    ActionList actions;
    for (const script::KProgram& program : programs) {
        if (!program.IsDefined()) continue;
        // The chosen colour goes to the first profile that is really stored, even if earlier
        // programs were undefined or refused. The later ones look for a free colour, and each sees
        // those added before it. A firstColour of 0 leaves the choice to the list from the start.
        const std::int32_t colour = added.empty() && firstColour != 0 ? firstColour : NextProfileColour(rows);
        CurveItem* stored = AddProfile(CurveItem(program, colour, false), rows);
        if (!stored) continue;
        added.push_back(stored);
        actions.push_back(std::make_shared<AddAnaViewCurveAction>(*stored, rows, this, subset_.GetVariable(),
                                                                  static_cast<std::uint32_t>(kMainViewKind)));
    }
    if (added.empty()) return false;
    // The programs are handed over together after the loop, and a single undo step then covers the
    // whole batch.
    session_.AddCurvePrograms(added, actions);
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    return true;
}

void KDendrFrame::DeleteProfileWithUndo(CurveItem* item, bool rows) {
    if (!item) return;
    // RemoveProfile destroys the item, while the undo action and the removal itself still need its
    // contents.
    const CurveItem copy = *item;
    ActionList actions;
    // The session's program goes first, while the item is still alive. The window's list follows,
    // the reverse of the order in AddProfileWithUndo.
    session_.DeleteCurveProgram(*item, actions);
    actions.push_back(std::make_shared<DeleteAnaViewCurveAction>(copy, rows, this, subset_.GetVariable(),
                                                                 static_cast<std::uint32_t>(kMainViewKind)));
    RemoveProfile(copy, rows);
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
}

namespace {

// Why an edited program cannot stay a profile (it assigns, or yields no vector); empty when it can.
std::string ProfileRefusal(const script::KProgram& candidate) {
    std::ostringstream text;
    candidate.Print(text);
    script::VariableList assigned;
    candidate.GetAssignedVariables(assigned);
    if (!assigned.empty()) return ArgString(LoadResString(150)).Arg(text.str()).Text();
    // A program without a result type is refused like one of the wrong type. What can be converted
    // to a RefTable is accepted, so the result need not be that type itself.
    const script::KType* type = candidate.ResultType();
    if (!type || !script::GetType<RefTable>()->IsConvertibleFrom(type))
        return ArgString(LoadResString(141)).Arg(text.str()).Text();
    return {};
}

} // namespace

// Lets the user edit the profile's program and keeps the new one only if it runs. The item is not
// written here: the edit, the restore and the undo step all work on program. True means the
// program changed.
bool KDendrFrame::EditProfile(CurveItem* item, bool rows) {
    if (!item) return false;
    script::KProgram program = item->GetProgram();
    if (!program.IsDefined()) return false;
    if (program.Info().Blocked) {
        session_.ShowMessage(ArgMessageBox("You cannot change a command in the initialization-faze.", message_box::Ok));
        return false;
    }
    // Taken before the dialog opens, as it serves three times: to notice an unchanged text, to
    // restore after a failed run and to undo later.
    const std::string old = ProgramText(program);
    EditCommandDlg edit(program, session_, this);
    // The editor keeps the person's text open until it still yields a profile.
    edit.check = ProfileRefusal;
    // Accepting the same text counts as a cancel, so there is no run and no empty undo step.
    if (edit.exec() != QDialog::Accepted || ProgramText(program) == old) return false;
    script::KProgram run = program;
    if (!session_.RunProfileProgram(run)) {
        // The session has said why; the profile keeps its old program.
        program.SetSource(old);
        // The old text is run again because the failed attempt may have left no usable values for
        // the drawing.
        script::KProgram again = program;
        session_.RunProfileProgram(again);
        RefreshProfileList(rows);
        return false;
    }
    // Recorded after the run succeeded, so a failed edit leaves no trace in the undo list.
    session_.RecordAction(std::make_shared<EditScriptAction>(session_, program, old));
    RefreshProfileList(rows);
    return true;
}

// Turns the current position on the screen into a session index, -1 for none. With row entries 12,
// 5 and 30 and current row 1 it returns 5. In the similarity view the argument makes no
// difference.
int KDendrFrame::CurrentEntry(bool rows) const {
    // The screen axis that shows the data axis; in the similarity view both show the rows.
    const bool onRowAxis = IsSymmetric() ? true : DataAxis(true) == rows;
    const int index = onRowAxis ? source_.currentRow : source_.currentCol;
    const std::vector<std::uint32_t>& entries = onRowAxis ? rowEntries_ : colEntries_;
    return index >= 0 && index < static_cast<int>(entries.size()) ? static_cast<int>(entries[static_cast<std::size_t>(index)])
                                                                  : -1;
}

// Runs one profile command and reports whether it did something: a cancelled dialog, a warning or
// a refused id gives false. The selected profile may be null here for commands that do not need
// one.
bool KDendrFrame::OnProfileCommand(int id) {
    if (!IsProfileCommandEnabled(id)) return false;
    CurveItem* selected = GetSelectedProfile();
    const bool selectedRows = !IsSelectedProfileColumnList();
    script::VariableRecord* subsetVariable = subset_.GetVariable();
    switch (id) {
    case 436:
    case 739: {
        // 436: profiles with one value per row, made of columns; 739 the other way round.
        const bool rows = id == 436;
        // The sheet starts at the current entry of the other axis, because a profile with a value
        // per row is made from columns.
        VectorSheet sheet(rows, CurrentEntry(!rows), session_, &subset_,
                          layerVariable_ ? layerVariable_->name : std::string(),
                          QString::fromStdString(LoadResString(140)), this);
        if (sheet.exec() != QDialog::Accepted || sheet.programs.empty()) return false;
        return AddProfilesWithUndo(sheet.programs, rows,
                                   static_cast<std::int32_t>(sheet.Panel()->GetColour().Value()));
    }
    case 205:
    case 206: {
        RowColDlg axis("Averaged Selection To Profile", this);
        if (axis.exec() != QDialog::Accepted || !layerVariable_ || !subsetVariable) return false;
        const bool rows = axis.choice == 0;
        KSelection* selection = session_.GetSelection(rows);
        if (!selection || !selection->HasSelected()) {
            Warn(session_, LoadResString(154));
            return false;
        }
        // The entries of one axis become profiles over the other axis.
        if (id == 206) {
            // Five selected rows become a single averaged profile over the columns, so the colour
            // and the list are those of the axis opposite to the choice. Command 205 goes on below
            // and builds separate profiles from the same selection.
            script::KProgram program;
            session_.MakeAverageProgram(program, *layerVariable_, *subsetVariable, rows);
            if (!program.IsDefined()) return false;
            return AddProfileWithUndo(CurveItem(program, NextProfileColour(!rows), false), !rows) != nullptr;
        }
        std::vector<script::KProgram> programs;
        session_.MakeEntryPrograms(programs, *layerVariable_, *subsetVariable, rows);
        return AddProfilesWithUndo(programs, !rows);
    }
    case 736:
    case 10026:
        return EditProfile(selected, selectedRows);
    case 438:
    case 10013:
    case 737:
        DeleteProfileWithUndo(selected, selectedRows);
        return true;
    case kSaveProfileValuesId:
        return SaveProfileValues();
    case 557:
    case 10029: {
        // A row profile orders the rows, a column profile the columns.
        script::KProgram program = selected->GetProgram();
        if (!subsetVariable || !session_.ArrangeSubset(*subsetVariable, program, selectedRows, false))
            return false;
        // The entries now stand in another order, so the window has to read them again. A refused
        // arrangement returns earlier and leaves the view alone.
        Refresh();
        return true;
    }
    case 33072:
    case 10027: {
        if (selected->IsStored()) {
            Warn(session_, LoadResString(149));
            return false;
        }
        const std::string proposal = StoreCurveDlg::ProposedName(session_);
        StoreCurveDlg store(proposal, *selected, this);
        if (store.exec() != QDialog::Accepted || store.name.empty()) return false;
        // Installing under the chosen name may throw. The reason is then shown and the profile is
        // not marked as stored.
        try {
            session_.InstallCurve(store.name, *selected, selectedRows);
        } catch (const std::exception& e) {
            Warn(session_, e.what());
            return false;
        }
        selected->SetStored(true);
        // A list widget paints its items on its viewport, so updating the list itself would not
        // redraw them with the new mark.
        side_->rowList->viewport()->update();
        side_->colList->viewport()->update();
        side_->rightTop->update();
        return true;
    }
    case 33071:
        return ShowStoredProfiles();
    case 455:
        return EditProfileSet();
    case 556:
    case 10028:
        return ProfileToPlotView(selected, selectedRows);
    case 33522:
        return ProfileToQuery(selected, selectedRows);
    case 846:
        return RunStatisticsWizard();
    default:
        return false;
    }
}

bool KDendrFrame::ShowStoredProfiles() {
    // The pools of both axes; the chosen profiles join the window's list of the pool's axis.
    ShowBothPoolCurves dialog(session_.NamedCurves(true), &session_.NamedCurves(false), this);
    if (dialog.exec() != QDialog::Accepted || dialog.result.Size() == 0) return false;
    // The dialog delivers profiles of one axis at a time, and this value decides which of the
    // window's lists they join.
    const bool rows = dialog.orientation;
    std::vector<CurveItem*> added;
    ActionList actions;
    for (const CurveItem& item : dialog.result.Items()) {
        CurveItem copy = item;
        // The window gives it a colour of its list.
        copy.SetColour(0);
        CurveItem* stored = AddProfile(copy, rows);
        if (!stored) continue;
        // Marked before the action is made and before the session sees the item, as the session
        // tells by this mark which programs it already keeps.
        stored->SetStored(true);
        added.push_back(stored);
        actions.push_back(std::make_shared<AddAnaViewCurveAction>(*stored, rows, this, subset_.GetVariable(),
                                                                  static_cast<std::uint32_t>(kMainViewKind)));
    }
    if (added.empty()) return false;
    // Stored profiles keep their programs in the session; the session skips them.
    session_.AddCurvePrograms(added, actions);
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    // AddProfile filled in the list entries before the items were marked as stored, so both lists
    // are built again.
    RefreshProfileList(true);
    RefreshProfileList(false);
    return true;
}

// Shows the menu and carries out the choice. The view switches are flipped right here, and other
// ids go to OnProfileCommand, which tests again whether they are allowed. Closing the menu without
// a choice changes nothing.
void KDendrFrame::TrackProfileMenu(QMenu& menu, QPoint global) {
    QAction* chosen = menu.exec(global);
    if (!chosen) return;
    const int id = chosen->data().toInt();
    // A reference, so the flip reaches the switches that CurveInput hands to both profile views.
    // That is why both are repainted afterwards.
    ProfileSwitches& s = SharedProfileSwitches();
    switch (id) {
    case 440:
        s.errorBars = !s.errorBars;
        break;
    case 33469:
        s.grid = !s.grid;
        break;
    case 33468:
        s.highlightAxis = !s.highlightAxis;
        break;
    case 33470:
        s.numbers = !s.numbers;
        break;
    default:
        OnProfileCommand(id);
        return;
    }
    side_->rowCurves->update();
    side_->colCurves->update();
}

void KDendrFrame::BranchCursorMoved(bool columns) {
    if (!side_) return;
    // The tab of the tree whose cursor moved shows details of the branch and reads them again. The
    // other tree's tab is not affected.
    if (KDendrogramTab* tab = columns ? side_->colTreeTab : side_->rowTreeTab) tab->UpdateInfo();
}

} // namespace views
