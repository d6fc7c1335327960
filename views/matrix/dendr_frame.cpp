// The data-matrix window and its panes. The panes keep no copy of the data: each paint reads the layer
// through the window's paint source, which holds only the entry lists and the collapsed-branch means.
#include "views/matrix/dendr_frame.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "analysis/clustering/dendrogram/block_statistics.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "platform/profile.h"
#include "platform/qt/dc.h"
#include "script/core/variable_record.h"
#include "session/histogram.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendrogram_tab.h"
#include "views/matrix/strip_input.h"
#include "views/matrix/matrix_colours.h"
#include "views/matrix/row_text_pane.h"
#include "dialogs/curve_list_box.h"
#include "views/matrix/right_top_view.h"
#include "views/matrix/side_panes.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/print_source.h"

using session::FindSubsetLayer;
using session::GetLayerHistogramToDraw;
using session::Histogram;
using session::KLayerAccess;
using session::KPalette;
using session::KResultPart;
using session::KSelection;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;
using session::Subset;
using session::SubsetLayer;

namespace views {

namespace {

constexpr int kRowStripWidth = 185;  // "Windows"/"XPane1"
constexpr int kColStripHeight = 157; // "Windows"/"YPane1"
// Lower limit in pixels for both strip sizes. It is applied to sizes read from the profile as well
// as to those passed to SetPaneSizes, so a stored 0 or negative number still leaves a strip that
// can be seen.
constexpr int kMinimumPane = 10;
const char* const kViewTitles[] = {"Expression Values", "Error Flags", "Range View", "Similarity Matrix"};

// Gives null for a missing variable or one without a value. The cast itself is unchecked, so the
// caller must pass a variable whose value is a layer.
KLayerAccess* LayerOf(script::VariableRecord* v) {
    if (!v || !v->content.value) return nullptr;
    return static_cast<KLayerAccess*>(v->Value());
}

// Turns a pane's update rectangle into content coordinates by adding the scroll position.
// QRect::right() and bottom() name the last pixel inside the rectangle, hence the + 1 for
// exclusive edges: a rectangle 10 wide at left 0 with x0 = 30 becomes 30 to 40.
platform::qt::Rect ContentClip(const QRect& r, int x0, int y0) {
    return {r.left() + x0, r.top() + y0, r.right() + 1 + x0, r.bottom() + 1 + y0};
}

// The corner above the row strip: the view chooser and, under it, the similarity scale of the row tree on
// the strip's horizontal mapping.
class CornerPane : public QWidget {
public:
    CornerPane(KDendrFrame& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setObjectName("1006");
        // Qt does not clear an opaque pane before painting, so paintEvent has to fill the whole
        // area itself before it draws the scale.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        platform::qt::DC dc(this);
        dc.FillSolidRect({0, 0, width(), height()},
                         platform::qt::GetSysColor(platform::qt::gdi::COLOR_BTNFACE));
        const Dendrogram* tree = owner_.RowDendrogram();
        // The scale describes the tree drawn in the row strip. With the row trees switched off, or
        // with no data to show, the corner stays a plain filled area.
        if (tree && tree->HasTree() && owner_.Source().pairs && owner_.Commands().rowDendrogramsShown)
            PaintSimilarityScale(dc, width(), height(), tree->Root()->depthBelow);
    }

private:
    KDendrFrame& owner_;
};

} // namespace

// ---- centre pane ----

KHighlightView::KHighlightView(KDendrFrame& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    // A mouse held still sends no move events, so the timer repeats the last drag point to keep
    // the window scrolling. It stops once the left button is up or DragTo reports that nothing
    // scrolled, which is the case at the end of the content.
    connect(&autoScroll_, &QTimer::timeout, this, [this] {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || !DragTo(dragPoint_, dragModifiers_))
            autoScroll_.stop();
    });
    setObjectName(QString::number(KDendrFrame::kValuesViewId));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KHighlightView::paintEvent(QPaintEvent* event) {
    platform::qt::DC dc(this);
    const MatrixPaintSource& s = owner_.Source();
    // The painters work in content coordinates; the scroll position passed beside the clip is what
    // brings the content back to the pane's own origin.
    const platform::qt::Rect clip = ContentClip(event->rect(), owner_.ColPos(), owner_.RowPos());
    if (kind == MatrixViewKind::Similarity) {
        dc.FillSolidRect(clip, platform::qt::GetSysColor(platform::qt::gdi::COLOR_BTNFACE));
        PaintSimilarity(dc, owner_.Similarity(), {owner_.ColPos(), owner_.RowPos()}, clip);
        return;
    }
    // Without data there are no cells to cover the pane, and since it is an opaque pane the
    // background has to be filled here.
    if (!s.pairs) {
        dc.FillSolidRect({0, 0, width(), height()},
                         platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
        return;
    }
    PaintMatrix(dc, s, kind, {owner_.ColPos(), owner_.RowPos()}, clip);
}

void KHighlightView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    const int x = event->position().toPoint().x() + owner_.ColPos();
    const int y = event->position().toPoint().y() + owner_.RowPos();
    // A press on a collapsed strip neither moves the current cell nor selects.
    if (RowAtPosition(owner_.Source(), y) < 0) return;
    const int flags = KDendrFrame::MouseFlags(event->modifiers());
    // The cell is set first because the two states read below belong to the new current cell, and
    // a Ctrl or Shift press has by then already toggled it.
    owner_.SetCurrentCell(flags, x, y, false);
    rowSelectedAtPress_ = owner_.IsEntrySelected(true, owner_.Source().currentRow);
    colSelectedAtPress_ = owner_.IsEntrySelected(false, owner_.Source().currentCol);
    // A plain press leaves the selection alone, so the state a later drag would spread is the
    // opposite of what the cell has now. After a Ctrl or Shift press the toggled state is the one
    // to spread. Pressing plainly on an unselected row and then dragging with Shift therefore
    // selects rows.
    if (!(flags & (KDendrFrame::MK_SHIFT | KDendrFrame::MK_CONTROL))) {
        rowSelectedAtPress_ = !rowSelectedAtPress_;
        colSelectedAtPress_ = !colSelectedAtPress_;
    }
}

void KHighlightView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        autoScroll_.stop();
        return;
    }
    dragPoint_ = event->position().toPoint();
    dragModifiers_ = event->modifiers();
    DragTo(dragPoint_, dragModifiers_);
    // Held outside the pane, the drag keeps scrolling until the mouse moves back or is released.
    if (rect().contains(dragPoint_))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(50);
}

void KHighlightView::mouseReleaseEvent(QMouseEvent*) {
    autoScroll_.stop();
}

// Moves the current cell to the one under p, extending the selection while Shift or Ctrl is held,
// and tells by the change of the scroll positions whether the window scrolled. The timer uses that
// answer to know when to stop.
bool KHighlightView::DragTo(QPoint p, Qt::KeyboardModifiers modifiers) {
    const MatrixPaintSource& s = owner_.Source();
    // Outside the pane the target is the next cell beyond the edge, so the window scrolls towards it.
    const int dx = p.x() < 0 ? -s.w : p.x() >= width() ? s.w : 0;
    const int dy = p.y() < 0 ? -s.h : p.y() >= height() ? s.h : 0;
    // The point is held inside the pane before the extra cell is added, so the speed does not
    // depend on how far out the mouse is. With a pane 200 wide and cells of 12, p.x = 230 gives
    // 199 + 12 = 211, one cell past the right edge.
    const int x = std::clamp(p.x(), 0, std::max(0, width() - 1)) + dx;
    const int y = std::clamp(p.y(), 0, std::max(0, height() - 1)) + dy;
    const bool drag = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    // In a drag the flags argument carries the state to set, not the modifier keys: bit 1 for rows
    // and bit 2 for columns, as SelectAlong reads them when extend is true. A press that left the
    // column selected and the row not gives 2. Without a modifier the mode is 0 and the drag just
    // moves the current cell.
    const int mode = drag ? (colSelectedAtPress_ ? 2 : 0) + (rowSelectedAtPress_ ? 1 : 0) : 0;
    const int before = owner_.RowPos() + owner_.ColPos();
    owner_.SetCurrentCell(mode, x + owner_.ColPos(), y + owner_.RowPos(), drag);
    return owner_.RowPos() + owner_.ColPos() != before;
}

void KHighlightView::keyPressEvent(QKeyEvent* event) {
    const MatrixPaintSource& s = owner_.Source();
    // The arrow keys work through content positions, so they share the mapping of a mouse press.
    // Column 7 with a skip of 2 and cells 3 wide lies at 7 / 2 * 3 = 9, and one step right asks
    // for the cell at 12. A position of -1 means there is no current cell to start from.
    const int cx = s.currentCol >= 0 ? s.currentCol / std::max(1, s.colSkip) * s.w : -1;
    const int cy = s.currentRow >= 0 ? RowPosition(s, s.currentRow) : -1;
    switch (event->key()) {
    case Qt::Key_PageUp:
        owner_.SendVScroll(SB_PAGEUP);
        break;
    case Qt::Key_PageDown:
        owner_.SendVScroll(SB_PAGEDOWN);
        break;
    case Qt::Key_End:
        owner_.SendVScroll(SB_BOTTOM);
        owner_.SendHScroll(SB_BOTTOM);
        break;
    case Qt::Key_Home:
        owner_.SendVScroll(SB_TOP);
        owner_.SendHScroll(SB_TOP);
        break;
    case Qt::Key_Left:
        // The flags are 0, so arrow keys move the current cell without touching the selection.
        // Left of the first column the target is negative, and SetCurrentCell then leaves the
        // column where it is.
        if (s.currentRow >= 0 && cx >= 0) owner_.SetCurrentCell(0, cx - s.w, cy, false);
        break;
    case Qt::Key_Right:
        if (s.currentRow >= 0 && cx >= 0) owner_.SetCurrentCell(0, cx + s.w, cy, false);
        break;
    case Qt::Key_Up:
        if (s.currentCol >= 0 && cy >= 0) owner_.SetCurrentCell(0, cx, cy - s.h, false);
        break;
    case Qt::Key_Down:
        if (s.currentCol >= 0 && cy >= 0) owner_.SetCurrentCell(0, cx, cy + s.h, false);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

bool KHighlightView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The help position is relative to the pane, while ToolHitTest expects content
        // coordinates. The id it returns stands for one cell, and a negative id means there is
        // nothing to tell at this place, so a tip still open is taken away.
        const int id =
            owner_.ToolHitTest(help->pos().x() + owner_.ColPos(), help->pos().y() + owner_.RowPos());
        if (id < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), owner_.ToolText(id), this);
        return true;
    }
    return QWidget::event(event);
}

void KHighlightView::wheelEvent(QWheelEvent* event) {
    // The wheel always moves a page.
    owner_.SendVScroll(event->angleDelta().y() > 0 ? SB_PAGEUP : SB_PAGEDOWN);
    event->accept();
}

// ---- tree strips ----

KDendrView::KDendrView(KDendrFrame& owner, bool columns, QWidget* parent)
    : QWidget(parent), owner_(owner), columns_(columns) {
    setObjectName(QString::number(columns ? KDendrFrame::kColStripId : KDendrFrame::kRowStripId));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Collects what painting and hit testing of the strip both need, so a click is measured against
// the same geometry that was drawn. Without a readable tree the result comes back as constructed
// and callers test its root. The visible span is not set here; PaintStrip adds it.
StripGeometry KDendrView::Geometry() const {
    StripGeometry g;
    Dendrogram* tree = columns_ ? owner_.ColDendrogram() : owner_.RowDendrogram();
    if (!tree || !tree->HasTree()) return g;
    const MatrixPaintSource& s = owner_.Source();
    g.root = tree->Root();
    g.cursor = cursor;
    g.cursorOffset = cursorOffset;
    g.neighbourJoining = tree->Linkage() == 4;
    g.upToDate = owner_.TreeUpToDate(!columns_);
    g.columns = columns_;
    const bool symmetric = owner_.IsSymmetric();
    // Collapsed branches are strips of the screen rows. The column strip therefore honours them
    // just when it shows the row tree, in the similarity view.
    g.honourCollapsed = !columns_ || symmetric;
    g.showCursor = !(columns_ && symmetric);
    // In the similarity view the columns are row entries with their own width, so both the cell
    // size and the skip come from another place than in the other views.
    g.cellSize = columns_ ? (symmetric ? owner_.Similarity().w : s.w) : s.h;
    g.skip = columns_ && !symmetric ? s.colSkip : s.rowSkip;
    g.depthExtent = columns_ ? height() : width();
    return g;
}

// While a calculation makes the trees unreadable, the strip goes on showing its last picture
// instead of turning blank. Otherwise it draws afresh and decides whether the result is worth
// keeping for the next calculation.
void KDendrView::paintEvent(QPaintEvent* event) {
    const int along = columns_ ? owner_.ColPos() : owner_.RowPos();
    const bool withheld = owner_.TreesWithheld(!columns_);
    if (withheld && !lastPicture_.isNull()) {
        QPainter painter(this);
        const ColorRef back = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW);
        // The old picture may be shifted and then leaves a band uncovered, so the background is
        // filled first.
        painter.fillRect(event->rect(), QColor(back.Red(), back.Green(), back.Blue()));
        // The kept picture still follows the scroll position. Taken at 100 and shown at 130, it is
        // drawn at -30, and the part that was not in the picture stays empty until the tree can be
        // read again.
        const int shift = lastAlong_ - along;
        painter.drawPixmap(columns_ ? QPoint(shift, 0) : QPoint(0, shift), lastPicture_);
        return;
    }
    // Drawn whole into a picture, which is kept while it shows the tree.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels and told its ratio, so drawing goes on in the pane's
    // logical units and stays sharp: a strip of 150 by 300 at ratio 2 gets 300 by 600 pixels.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    const bool drewTree = PaintStrip(picture, along);
    QPainter(this).drawPixmap(0, 0, picture);
    // A picture made while the trees are withheld is not stored. When the trees can be read but
    // none was drawn, the old picture is dropped; otherwise the next calculation would bring back
    // a tree the strip no longer shows.
    if (drewTree && !withheld) {
        lastPicture_ = picture;
        lastAlong_ = along;
    } else if (!withheld) {
        lastPicture_ = QPixmap();
    }
}

// Draws the strip at scroll position along and returns true just when a tree was drawn. The hint
// text and the empty strip return false, which keeps them from being stored as the last picture.
bool KDendrView::PaintStrip(QPaintDevice& device, int along) {
    platform::qt::DC dc(&device);
    const QRect r = rect();
    dc.SetWindowOrg(columns_ ? along : 0, columns_ ? 0 : along);
    const platform::qt::Rect clip =
        columns_ ? platform::qt::Rect{r.left() + along, r.top(), r.right() + 1 + along, r.bottom() + 1}
                 : platform::qt::Rect{r.left(), r.top() + along, r.right() + 1, r.bottom() + 1 + along};
    dc.FillSolidRect(clip, platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
    StripGeometry g = Geometry();
    // The origin goes back to 0 for the hint, so the text stays put in the pane however far the
    // window is scrolled. The lower limit of 8 keeps the box from turning inside out in a very
    // small strip.
    if (!g.root && owner_.TreeHiddenByOrder(!columns_)) {
        // The axis was arranged by something else: the strip says so, and how to get the tree back.
        dc.SetWindowOrg(0, 0);
        dc.SetBkMode(platform::qt::gdi::TRANSPARENT);
        dc.SetTextColor(platform::qt::GetSysColor(platform::qt::gdi::COLOR_GRAYTEXT));
        platform::qt::Rect box{4, 4, std::max(8, width() - 4), std::max(8, height() - 4)};
        dc.DrawText(columns_ ? kColumnTreeHiddenText : kRowTreeHiddenText, box,
                    platform::qt::gdi::DT_WORDBREAK | platform::qt::gdi::DT_NOPREFIX);
        return false;
    }
    if (!g.root || !owner_.Source().pairs) return false;
    // The span runs along the leaves, in content coordinates: left to right for the column strip,
    // top to bottom for the row strip.
    g.clipFirst = columns_ ? clip.left : clip.top;
    g.clipLast = columns_ ? clip.right : clip.bottom;
    PaintDendrogramStrip(dc, g);
    return true;
}

void KDendrView::mousePressEvent(QMouseEvent* event) {
    // In the similarity view the column strip shows the row tree, whose cursor the row strip owns.
    if (columns_ && owner_.IsSymmetric()) return;
    StripGeometry g = Geometry();
    if (!g.root) return;
    // The hit test runs on the geometry after its levels have been laid out, so this call stays
    // ahead of HitTestStrip.
    LayoutStripLevels(g);
    const QPoint p = event->position().toPoint();
    // Only the coordinate along the leaves is shifted by the scroll position; the depth of the
    // tree always fills the strip and does not scroll. A press that hits no node leaves the cursor
    // as it was.
    const StripHit hit = columns_ ? HitTestStrip(g, p.y(), p.x() + owner_.ColPos())
                                  : HitTestStrip(g, p.x(), p.y() + owner_.RowPos());
    if (!hit.node) return;
    SetCursor(columns_ ? owner_.ColDendrogram() : owner_.RowDendrogram(), hit.node, columns_ ? 0 : hit.offset);
    update();
}

// The node is stored in the strip and in the tree, the offset in the strip alone. That is why
// Refresh takes the node back from the tree's selection but has to carry the offset over itself. A
// null node also resets the offset to 0.
void KDendrView::SetCursor(Dendrogram* tree, DendroNode* node, int offset) {
    cursor = node;
    cursorOffset = node ? offset : 0;
    if (tree) tree->SetSelected(node);
    owner_.BranchCursorMoved(columns_);
}

// ---- the window ----

KDendrFrame::KDendrFrame(Session& session, script::VariableRecord* layer, KSubsetAccess subset,
                         session::MatrixRepr* shared, QWidget* parent)
    : QWidget(parent), session_(session), layerVariable_(layer), subset_(std::move(subset)),
      repr_(shared ? *shared : ownRepr_), sharedRepr_(shared != nullptr) {
    setObjectName("KDendrFrame");
    // Refresh reads the commands' flags for shown trees, so the commands have to exist before the
    // first Refresh at the end of this constructor.
    commands_ = std::make_unique<DendrFrameCommands>(*this);
    TakePalettes();
    vert_.line = horz_.line = 20;
    matrix_ = new KHighlightView(*this, this);
    rowStrip_ = new KDendrView(*this, false, this);
    colStrip_ = new KDendrView(*this, true, this);
    corner_ = new CornerPane(*this, this);
    rowStripWidth_ =
        std::max(kMinimumPane, platform::AppProfile().GetProfileInt("Windows", "XPane1", kRowStripWidth));
    colStripHeight_ =
        std::max(kMinimumPane, platform::AppProfile().GetProfileInt("Windows", "YPane1", kColStripHeight));
    // The drop-down that chooses the matrix view; the similarity matrix is offered while the tree has one.
    chooser_ = new KMenuButton(
        0.0f,
        [this](int i) {
            Choose([this, i] { ShowView(i); });
            // The focus goes back to the matrix because its key handler is what moves the current
            // cell and scrolls the window.
            matrix_->setFocus();
        },
        this);
    chooser_->setObjectName("KArrayTabWnd");
    vbar_ = new QScrollBar(Qt::Vertical, this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    // The bars work in their own units, which the axis turns into a content position. Values set
    // by UpdateScrollBars arrive here too and are ignored through syncing_, or they would start
    // another scroll.
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!syncing_) ApplyAxis(true, *vert_.Scroll(SB_THUMBTRACK, v, matrix_->height(), false));
    });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!syncing_) ApplyAxis(false, *horz_.Scroll(SB_THUMBTRACK, v, matrix_->width(), false));
    });
    BuildSidePanes();
    // The data-matrix window is the subset's analysis view of kind "Main", direction rows.
    if (!subset_.IsEmpty() && !subset_.FindAnalysisView(Dendrogram::kTypeId, true))
        subset_.AddAnalysisView(Dendrogram::kTypeId, true, this);
    CreateFieldPanes();
    Refresh();
    setWindowTitle(Title());
    InstallMatrixInput(*this);
}

void KDendrFrame::SetCurrentPosition(bool rowAxis, int index) {
    // An index outside the axis means no current position and is stored as -1. A new row is copied
    // to the similarity source, which shows the same row entries.
    const int count = static_cast<int>((rowAxis ? rowEntries_ : colEntries_).size());
    (rowAxis ? source_.currentRow : source_.currentCol) = index >= 0 && index < count ? index : -1;
    if (rowAxis) similarity_.currentRow = source_.currentRow;
    EnsureCurrentVisible();
    matrix_->update();
    DataPointMoved();
}

void KDendrFrame::SetPaneSizes(int rowStripWidth, int colStripHeight) {
    rowStripWidth_ = std::max(kMinimumPane, rowStripWidth);
    colStripHeight_ = std::max(kMinimumPane, colStripHeight);
    // The handler does not read its argument, so it can be called directly to lay the panes out
    // with the new sizes.
    resizeEvent(nullptr);
}

KDendrFrame::~KDendrFrame() {
    // The preview's objects read the window: they go first.
    delete printPreview_;
    printPreview_ = nullptr;
    SavePaneSizes();
    // The panes outlive this part of the window while the widget base deletes them: no signal of theirs
    // may reach it any more.
    if (side_)
        for (QObject* list : {static_cast<QObject*>(side_->rowList), static_cast<QObject*>(side_->colList)})
            QObject::disconnect(list, nullptr, this, nullptr);
    if (!subset_.IsEmpty() && subset_.FindAnalysisView(Dendrogram::kTypeId, true) == this)
        subset_.RemoveAnalysisView(Dendrogram::kTypeId, true);
}

// Checks that the record still stands for a layer that can be shown: its name must not start with
// two underscores, the session must find this very record under that name, and the layer's data
// must point back to it. A record replaced by another of the same name fails the second test and
// gives null.
KLayerAccess* ShownLayerOf(Session& session, script::VariableRecord* layer) {
    if (!layer || layer->name.rfind("__", 0) == 0 || session.FindVariable(layer->name) != layer)
        return nullptr;
    KLayerAccess* access = LayerOf(layer);
    if (!access || access->IsEmpty() || access->GetData().GetVariable() != layer) return nullptr;
    return access;
}

// Joins the subset's name and the layer's: a subset "All" with a layer "Signal" gives "All:
// Signal", and just "All" when the layer cannot be shown.
QString MatrixWindowTitle(Session& session, const KSubsetAccess& subset, script::VariableRecord* layer) {
    QString title = subset.IsEmpty() ? QString() : QString::fromStdString(subset.GetName());
    if (ShownLayerOf(session, layer)) title += ": " + QString::fromStdString(layer->name);
    return title;
}

QString KDendrFrame::Title() const {
    return MatrixWindowTitle(session_, subset_, layerVariable_);
}

KLayerAccess* KDendrFrame::ShownLayer() const {
    return ShownLayerOf(session_, layerVariable_);
}

// rowTree_ and colTree_ serve here just as a sign that Refresh found a tree for the axis. The tree
// itself is looked up again on each call, so a result replaced since the last Refresh is not
// reached through an old pointer.
Dendrogram* KDendrFrame::FindTree(bool rows) const {
    if (subset_.IsEmpty() || !(rows ? rowTree_ : colTree_)) return nullptr;
    SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), TreeLayer(rows));
    // The result parts change on the thread that runs the programs: while a calculation runs, or the
    // pairing is being calculated, no pane reads a tree (the window is refreshed when it ends).
    if (sl && (sl->IsBusy() || session_.IsRunning())) return nullptr;
    return sl ? dynamic_cast<Dendrogram*>(sl->FindResult(Dendrogram::kTypeId, DataAxis(rows))) : nullptr;
}

// Tells a tree that may not be read at the moment from one that does not exist. FindTree gives
// null for both, but the strips keep their last picture in the first case and clear it in the
// second.
bool KDendrFrame::TreesWithheld(bool rows) const {
    if (session_.IsRunning()) return true;
    if (subset_.IsEmpty()) return false;
    SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), TreeLayer(rows));
    return sl && sl->IsBusy();
}

bool KDendrFrame::TreeUpToDate(bool rows) const {
    Dendrogram* tree = FindTree(rows);
    if (!tree || subset_.IsEmpty()) return false;
    SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), TreeLayer(rows));
    if (sl && (sl->IsBusy() || session_.IsRunning())) return false;
    // The tree carries the counters of the layer and the subset it was made from. If one of them
    // has moved on, say a stamp of 5 against a counter of 6, the tree is still shown but counts as
    // out of date.
    return sl && tree->LayerStamp() == sl->LayerCounter() && tree->SubsetStamp() == sl->SubsetCounter();
}

// Rebuilds what the panes read, in an order that matters: entry lists, then trees, then the leaf
// order applied to the lists, and after that the strips, the similarity indices and the scroll
// ranges, which depend on the final order. The current cell is kept by its place on the screen, so
// after a new order it may stand on another entry.
void KDendrFrame::Refresh() {
    ++refreshCount_;
    const int keepRow = source_.currentRow, keepCol = source_.currentCol;
    source_ = MatrixPaintSource{};
    rowTree_ = colTree_ = nullptr;
    strips_.clear();
    // A recalculated tree is a new set of nodes and has no current node: the cursor goes back to none.
    // A tree edited in place keeps it.
    SyncTreeViews();
    const int keepRowOffset = rowStrip_->cursorOffset, keepColOffset = colStrip_->cursorOffset;
    rowStrip_->cursor = colStrip_->cursor = nullptr;
    rowStrip_->cursorOffset = colStrip_->cursorOffset = 0;
    KLayerAccess* layer = ShownLayer();
    // The paint source was emptied above and has no pairs, so the matrix paints as a plain
    // background from here on.
    if (!layer || subset_.IsEmpty()) {
        update();
        DataPointMoved();
        return;
    }
    const Subset& subset = subset_.GetSubset();
    // A flipped window shows the session's columns down the screen.
    rowEntries_ = DataAxis(true) ? subset.Rows().Entries() : subset.Columns().Entries();
    colEntries_ = DataAxis(false) ? subset.Rows().Entries() : subset.Columns().Entries();
    const LayerData& layerData = layer->GetData();

    // Each axis is ordered by the tree its pane shows, which may be another layer's, unless the subset was
    // arranged by something else since.
    for (bool rowAxis : {true, false}) {
        // An axis whose tree is switched off keeps a null tree here, and with it the order of the
        // subset.
        if (!(rowAxis ? commands_->rowDendrogramsShown : commands_->columnDendrogramsShown)) continue;
        SubsetLayer* pairing = FindSubsetLayer(subset, TreeLayer(rowAxis));
        // While the worker calculates on the session its trees are not read; the window is refreshed after.
        if (!pairing || pairing->IsBusy() || session_.IsRunning()) continue;
        (rowAxis ? rowTree_ : colTree_) =
            dynamic_cast<Dendrogram*>(pairing->FindResult(Dendrogram::kTypeId, DataAxis(rowAxis)));
    }
    // The matrix follows the trees' leaf order, so every leaf sits beside its entry's row or column.
    auto follow = [](Dendrogram* tree, std::vector<std::uint32_t>& entries) {
        if (!tree || !tree->HasTree()) return;
        std::vector<std::int32_t> leaves;
        tree->Root()->GetLeaves(leaves);
        if (leaves.size() != entries.size()) return;
        std::vector<std::uint32_t> sorted(entries.begin(), entries.end()),
            fromTree(leaves.begin(), leaves.end());
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::uint32_t> check = fromTree;
        std::sort(check.begin(), check.end());
        if (check == sorted) entries = fromTree;
    };
    follow(rowTree_, rowEntries_);
    follow(colTree_, colEntries_);
    if (rowTree_ && rowTree_->HasTree() && rowTree_->Selected()) {
        rowStrip_->cursor = rowTree_->Selected();
        rowStrip_->cursorOffset = keepRowOffset;
    }
    if (colTree_ && colTree_->HasTree() && colTree_->Selected()) {
        colStrip_->cursor = colTree_->Selected();
        colStrip_->cursorOffset = keepColOffset;
    }
    if (rowTree_ && rowTree_->HasTree()) rowTree_->Root()->Layout(true);
    if (colTree_ && colTree_->HasTree()) colTree_->Root()->Layout(false);

    MatrixPaintSource& s = source_;
    s.pairs = layerData.Pairs().empty() ? nullptr : layerData.Pairs().data();
    s.pairCount = layerData.PairCount();
    s.discarded = layerData.IsDiscarded();
    // The strides let the painter ignore whether the window is flipped. With a row stride of 6,
    // screen row entry 2 and column entry 3 lie at 2 * 6 + 3 = 15; in a flipped window the strides
    // change places and the same pair lies at 2 * 1 + 3 * 6 = 20.
    s.rowStride = DataAxis(true) ? layerData.RowStride() : 1;
    s.colStride = DataAxis(true) ? 1 : layerData.RowStride();
    s.rowEntries = rowEntries_;
    s.colEntries = colEntries_;
    // Block and skip sizes are kept at 1 or more because turning positions into cells divides by
    // them.
    s.w = std::max(1, repr_.GetColBlock().block);
    s.h = std::max(1, repr_.GetRowBlock().block);
    s.rowSkip = std::max(1, repr_.GetRowBlock().skip);
    s.colSkip = std::max(1, repr_.GetColBlock().skip);
    TakeDisplaySettings();
    TakeRange(*layer);

    // The collapsed branches of the row tree as strips of their per-column means and deviations, the
    // block statistics of each collapsed node over the shown layer.
    const bool membersAreRows = DataAxis(true);
    // The statistics read the pairs as a grid without gaps. 5 rows of 4 columns qualify with a
    // stride of 4 and 20 pairs, but not with a stride of 6. The product is widened first so that a
    // large layer does not overflow it. A layer that fails the test gets no strips.
    const bool wholeGrid = layerData.RowStride() == layerData.Columns() &&
                           s.pairCount == std::size_t{layerData.Rows()} * layerData.Columns();
    if (rowTree_ && rowTree_->HasTree() && !s.discarded && s.pairs && wholeGrid) {
        const MeasurementGrid grid{std::span<const KElement>(s.pairs, s.pairCount),
                                   static_cast<std::int32_t>(layerData.Rows()),
                                   static_cast<std::int32_t>(layerData.Columns())};
        const std::int32_t memberCount = grid.EntryAxisCount(membersAreRows);
        const std::int32_t dimensionCount = grid.DimensionAxisCount(membersAreRows);
        // Means are calculated for the columns on the screen alone, and entries beyond the layer's
        // size are left out.
        std::vector<std::int32_t> dimensions;
        for (std::uint32_t c : colEntries_)
            if (c < static_cast<std::uint32_t>(dimensionCount)) dimensions.push_back(static_cast<std::int32_t>(c));
        std::vector<DendroNode*> collapsed;
        rowTree_->Root()->CollectCollapsed(collapsed);
        for (DendroNode* node : collapsed) {
            BlockStatistics block(node, dimensionCount, 0);
            // A tree of another layer's size has nothing to say about this one.
            if (block.members.empty() ||
                std::any_of(block.members.begin(), block.members.end(),
                            [memberCount](std::int32_t m) { return m < 0 || m >= memberCount; }))
                continue;
            // The strip starts where the branch's first member stands in the displayed order,
            // which is why the leaf order was applied before this point.
            auto at = std::find(rowEntries_.begin(), rowEntries_.end(),
                                static_cast<std::uint32_t>(block.members.front()));
            if (at == rowEntries_.end()) continue;
            block.ComputeProfile(grid, dimensions, membersAreRows);
            CollapsedStrip strip;
            strip.firstEntry = static_cast<int>(at - rowEntries_.begin());
            strip.leafCount = static_cast<int>(block.members.size());
            strip.lastExtent = node->bottomY;
            // A column without a statistic keeps a mean of 0 and a deviation of -1, a number no
            // real deviation can have.
            strip.means.assign(colEntries_.size(), 0.0f);
            strip.deviations.assign(colEntries_.size(), -1.0f);
            for (std::size_t c = 0; c < colEntries_.size(); ++c) {
                // Statistics are stored by the session's entry number, strips by place on the
                // screen, so each displayed column is looked up through its entry.
                const std::size_t d = colEntries_[c];
                if (d >= block.means.size() || d >= static_cast<std::size_t>(dimensionCount)) continue;
                strip.means[c] = block.means[d];
                strip.deviations[c] = block.deviations[d];
            }
            strips_.push_back(std::move(strip));
        }
        // The strips are handed over in screen order, whatever order the collapsed nodes were
        // collected in.
        std::sort(strips_.begin(), strips_.end(), [](const CollapsedStrip& a, const CollapsedStrip& b) {
            return a.firstEntry < b.firstEntry;
        });
        s.strips = strips_;
    }
    // The similarity view reads the row tree's triangle of codes by the entries' places in the subset.
    similarity_ = SimilarityPaintSource{};
    similarityIndex_.clear();
    // HasSimilarityView reads rowTree_ and the source's pairs, so it gives the right answer only
    // after both were set above. When it is true rowTree_ cannot be null, and the use of rowTree_
    // below relies on that.
    similarityCells_ = HasSimilarityView();
    if (similarityCells_) {
        // Places count from 1 so that 0 can mean unknown. With subset entries 5, 2, 8 the places
        // are 5 to 1, 2 to 2 and 8 to 3; a leaf order of 8, 5, 2 then gives the indices 3, 1, 2.
        // The matrix keeps the subset's order while the screen follows the tree.
        std::vector<std::int32_t> place((DataAxis(true) ? layerData.Rows() : layerData.Columns()) + 1, 0);
        const auto& original = DataAxis(true) ? subset.Rows().Entries() : subset.Columns().Entries();
        for (std::size_t i = 0; i < original.size(); ++i)
            if (original[i] < place.size()) place[original[i]] = static_cast<std::int32_t>(i + 1);
        for (std::uint32_t e : rowEntries_)
            similarityIndex_.push_back(e < place.size() ? place[e] : 0);
        similarity_.matrixIndex = similarityIndex_;
        similarity_.minCorr = rowTree_->MinCorr();
        similarity_.minimalSimilarity = ClampMinimalSimilarity(repr_.minimalSimilarity);
        // Numbers need room: the columns are twice the row height when they are shown.
        similarity_.h = s.h;
        similarity_.w = s.showNumbers && s.h > 4 ? 2 * s.h : s.h;
        similarity_.skip = s.rowSkip;
        similarity_.showNumbers = s.showNumbers;
    } else if (shown_ == MatrixViewKind::Similarity) {
        // The tree that supplied the matrix is gone, so the window falls back to the values. The
        // chooser drops its fourth item in UpdateScrollBars below, which brings it into step with
        // shown_.
        shown_ = MatrixViewKind::Values;
        matrix_->kind = shown_;
    }
    // The size is cast to int because keepRow may be -1, which would count as a huge number in an
    // unsigned comparison. A position beyond a shortened axis becomes -1.
    s.currentRow = keepRow < static_cast<int>(rowEntries_.size()) ? keepRow : -1;
    s.currentCol = keepCol < static_cast<int>(colEntries_.size()) ? keepCol : -1;
    UpdateScrollBars();
    RefreshFieldPanes();
    update();
    matrix_->update();
    rowStrip_->update();
    colStrip_->update();
    RefreshSidePanes();
    DataPointMoved();
    // The preview's objects read the window: a changed session shows on the page at once.
    if (inPrintPreview_ && printPreview_) printPreview_->Redraw();
}

// Asks the host to refresh when a hand-edited selection is waiting on either axis. A window
// without a host does nothing.
void KDendrFrame::CommitHandSelections() {
    const KSelection* rows = session_.GetSelectionConst(true);
    const KSelection* cols = session_.GetSelectionConst(false);
    if (host_ && ((rows && rows->IsDirty()) || (cols && cols->IsDirty()))) host_->RefreshQuerySelections();
}

void KDendrFrame::TakeDisplaySettings() const {
    // These settings are read again on each call of Source, so a change in the shared parameters
    // shows at the next paint without a Refresh. The source points to the window's own palette
    // members, which have to live as long as it does.
    source_.showNumbers = repr_.showNumbers != 0;
    source_.precision = repr_.precision;
    source_.errorAsTriangle = repr_.errorAsTriangle;
    TakePalettes();
    source_.valuePalette = &valuePalette_;
    source_.errorPalette = &errorPalette_;
}

// A range fixed on the layer takes precedence, and its upper end then also limits the errors.
// Without one the histogram supplies the values, and if there is none the numbers already in the
// source stay.
void KDendrFrame::TakeRange(const KLayerAccess& layer) const {
    if (layer.HasFixedRange()) {
        source_.rangeMin = layer.GetRangeMin();
        source_.rangeMax = source_.errorMax = layer.GetRangeMax();
    } else if (Histogram* hist = GetLayerHistogramToDraw(layer, subset_, session_.IsRunning())) {
        source_.rangeMin = hist->Min();
        source_.rangeMax = hist->Max();
        source_.errorMax = hist->ErrorMax();
    }
}

void KDendrFrame::TakePalettes() const {
    // A negative index asks for the built-in palette, and so in effect does an index for which no
    // palette is found, since both leave chosen null.
    const auto take = [this](KPalette& palette, std::int32_t index, int builtIn) {
        std::shared_ptr<KPalette> chosen =
            index >= 0 ? repr_.GetPalette(static_cast<std::size_t>(index)) : std::shared_ptr<KPalette>();
        if (chosen) {
            // Assignment leaves the background as it was; the matrix paints with the palette's own.
            palette = *chosen;
            palette.SetBackgroundColour(chosen->BackgroundColour());
        } else {
            palette = KPalette();
            palette.ApplyBuiltIn(builtIn);
        }
    };
    take(valuePalette_, repr_.valuePalette, KPalette::kGreenRed2);
    take(errorPalette_, repr_.errorPalette, KPalette::kGrayScale);
}

void KDendrFrame::DataPointMoved() {
    if (side_ && side_->rightTop) side_->rightTop->RefreshDataTab();
}

// The layer's storage can move or vanish between two paints, so the pointer, count and strides are
// taken anew on each call. Once the pairs are found missing they stay null until the next Refresh,
// as the first line then returns early. The entry lists are not renewed here.
const MatrixPaintSource& KDendrFrame::Source() const {
    if (!source_.pairs) return source_;
    KLayerAccess* layer = ShownLayer();
    if (!layer || layer->GetData().Pairs().empty()) {
        source_.pairs = nullptr;
        return source_;
    }
    const LayerData& layerData = layer->GetData();
    source_.pairs = layerData.Pairs().data();
    source_.pairCount = layerData.PairCount();
    source_.rowStride = DataAxis(true) ? layerData.RowStride() : 1;
    source_.colStride = DataAxis(true) ? 1 : layerData.RowStride();
    source_.discarded = layerData.IsDiscarded();
    // Palettes, numbers and precision are the shared parameters' of this moment, and so is the layer's
    // colour range (the Color Value Table changes it in place). A running calculation may be writing the
    // layer: its histogram is read again once the calculation is over.
    TakeDisplaySettings();
    if (!session_.IsRunning()) TakeRange(*layer);
    return source_;
}

bool KDendrFrame::HasSimilarityView() const {
    const Dendrogram* tree = FindTree(true);
    return tree && tree->HasTree() && tree->HasCells() && source_.pairs;
}

const SimilarityPaintSource& KDendrFrame::Similarity() const {
    const Dendrogram* tree = FindTree(true);
    // A large tree's cells are made when the view first shows them, not for every rebuild.
    similarity_.matrix = tree && similarityCells_ && IsSymmetric() ? &tree->Matrix() : nullptr;
    // Entries beyond a shrunken matrix read as unknown (the painter checks the indices against its size).
    return similarity_;
}

// Switches to a chooser item and returns false, with nothing changed, for an index outside 0 to 3
// or for the similarity matrix when the tree offers none.
bool KDendrFrame::ShowView(int index) {
    if (index < 0 || index > 3 || (index == 3 && !HasSimilarityView())) return false;
    // A tree whose cells are still to be made gets them here, under the wait cursor, rather than in the
    // first paint: for a whole chip that takes a moment.
    if (const Dendrogram* tree = index == 3 ? FindTree(true) : nullptr; tree && tree->CellsToMake()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        tree->Matrix();
        QGuiApplication::restoreOverrideCursor();
    }
    // The chooser lists values before errors, while the kinds are numbered the other way round:
    // item 0 becomes kind 1 and item 1 becomes kind 0. Items 2 and 3 keep their numbers.
    shown_ = static_cast<MatrixViewKind>(index == 0 ? 1 : index == 1 ? 0 : index);
    matrix_->kind = shown_;
    // Entering or leaving the similarity view changes the tree the column pane shows.
    SyncTreeViews();
    UpdateScrollBars();
    matrix_->update();
    colStrip_->update();
    // The similarity view shows the row table above its columns too.
    if (colText_) colText_->Refresh();
    // The histogram follows the values or errors shown.
    if (side_) side_->rightTop->Histogram()->RefreshRange();
    // The similarity view reads another cell under the same current position.
    DataPointMoved();
    return true;
}

// In the similarity view the columns are the row entries. The product is formed in 64 bits before
// the division, so a long axis does not overflow: 1000 entries of width 1 with a skip of 4 take
// 250 pixels.
int KDendrFrame::ContentWidth() const {
    if (IsSymmetric())
        return static_cast<int>(std::int64_t{similarity_.w} * rowEntries_.size() /
                                std::max(1, similarity_.skip));
    return static_cast<int>(std::int64_t{source_.w} * colEntries_.size() / std::max(1, source_.colSkip));
}

int KDendrFrame::ContentHeight() const {
    return source_.pairs ? RowExtent(source_) : 0;
}

void KDendrFrame::resizeEvent(QResizeEvent*) {
    LayoutPanes();
    // The preview covers the whole window.
    if (printPreview_ && inPrintPreview_) printPreview_->setGeometry(rect());
}

// Brings both bars, the chooser and the strip below the matrix into step with the content.
// LayoutStrip comes last because it reads the range of the horizontal bar to decide whether to
// show it.
void KDendrFrame::UpdateScrollBars() {
    vert_.extent = ContentHeight();
    horz_.extent = ContentWidth();
    syncing_ = true;
    for (auto [bar, axis, client] :
         {std::tuple{vbar_, &vert_, matrix_->height()}, std::tuple{hbar_, &horz_, matrix_->width()}}) {
        // Content that shrank may leave the old position past its end: at an extent of 300 and a
        // client of 200, a position of 150 is pulled back to 100.
        axis->position = std::clamp(axis->position, 0, std::max(0, axis->extent - client));
        const ScrollInfo info = axis->Info(client, false);
        // A Qt bar's maximum is the last value the slider can take, without the page, so the page
        // is subtracted: nMax 1000 and a page of 200 give 800. If the page is larger than the
        // range, the bar gets a single value.
        bar->setRange(info.nMin, std::max(info.nMin, info.nMax - static_cast<int>(info.nPage)));
        bar->setPageStep(std::max(1, static_cast<int>(info.nPage)));
        // The line step is given in content pixels and the bar may use other units. A line of 20
        // with nMax 1000 over an extent of 5000 gives 20 * 1000 / 5000 = 4, and never less than 1.
        bar->setSingleStep(std::max(1, axis->line * std::max(1, info.nMax) / std::max(1, axis->extent)));
        bar->setValue(info.nPos);
    }
    syncing_ = false;
    SyncChooser();
    LayoutStrip();
}

void KDendrFrame::SyncChooser() {
    const int views = HasSimilarityView() ? 4 : 3;
    // Items are added and removed at the end, which works because the similarity matrix is the
    // last title and the one item that comes and goes.
    while (chooser_->ItemCount() > views)
        chooser_->RemoveItem(chooser_->ItemCount() - 1);
    while (chooser_->ItemCount() < views)
        chooser_->AppendItem(kViewTitles[chooser_->ItemCount()]);
    if (chooser_->CurrentItem() != ShownView()) chooser_->SelectItem(ShownView());
}

void KDendrFrame::LayoutStrip() {
    const int sb = vbar_->sizeHint().width();
    const QRect m = matrix_->geometry();
    // The matrix pane is widened by the vertical bar and lengthened by the strip below it: 400 by
    // 300 with a bar of 16 gives 416 by 320.
    const QRect client(m.left(), m.top(), m.width() + sb, m.height() + sb + 4);
    const bool needed = hbar_->maximum() > hbar_->minimum();
    const MenuStripLayout l =
        LayoutMenuStrip(false, client, sb + 4, sb, true, needed, chooser_->PreferredLength());
    hbar_->setVisible(needed);
    if (needed) hbar_->setGeometry(l.stripBar);
    chooser_->setGeometry(l.button);
    chooser_->show();
}

// Scrolls one axis to a content position, limited to the content, and repaints the panes that
// share the axis. An unchanged position returns early, so callers may ask freely without causing
// repaints.
void KDendrFrame::ApplyAxis(bool rowAxis, int position) {
    ScrollAxis& a = rowAxis ? vert_ : horz_;
    const int client = rowAxis ? matrix_->height() : matrix_->width();
    position = std::clamp(position, 0, std::max(0, a.extent - client));
    if (position == a.position) return;
    a.position = position;
    UpdateScrollBars();
    matrix_->update();
    (rowAxis ? static_cast<QWidget*>(rowStrip_) : colStrip_)->update();
    if (side_) side_->Scrolled(rowAxis);
    if (QWidget* text = rowAxis ? (rowText_ ? rowText_->CurrentView() : nullptr)
                                : (colText_ ? colText_->CurrentView() : nullptr))
        text->update();
}

void KDendrFrame::ScrollRows(int position) {
    ApplyAxis(true, position);
}
void KDendrFrame::ScrollColumns(int position) {
    ApplyAxis(false, position);
}

void KDendrFrame::SendVScroll(int code) {
    if (auto p = vert_.Scroll(code, vbar_->value(), matrix_->height(), false)) ApplyAxis(true, *p);
}
void KDendrFrame::SendHScroll(int code) {
    if (auto p = horz_.Scroll(code, hbar_->value(), matrix_->width(), false)) ApplyAxis(false, *p);
}

// Goes from the place on the screen to the entry, and from there to the selection of the session
// axis behind it, which in a flipped window is the other one. A place outside the axis counts as
// not selected.
bool KDendrFrame::IsEntrySelected(bool rowAxis, int displayed) const {
    const auto& entries = rowAxis ? rowEntries_ : colEntries_;
    if (displayed < 0 || displayed >= static_cast<int>(entries.size())) return false;
    const KSelection* sel = session_.GetSelectionConst(DataAxis(rowAxis));
    return sel && sel->IsSelected(entries[displayed]);
}

// Applies a press or drag to the selection of one axis. With extend set, flags holds the state
// bits from DragTo and the range is set to that state; otherwise it holds the modifier keys, with
// Ctrl toggling one entry and Shift the range from the previous place. Neither key means no
// change.
void KDendrFrame::SelectAlong(bool rowAxis, int flags, bool extend, int previous, int now) {
    KSelection* sel = session_.GetSelection(DataAxis(rowAxis));
    if (!sel) return;
    // The state before the first hand edit is what undo gives back in static mode.
    if (!sel->IsDirty() && (extend || (flags & (MK_CONTROL | MK_SHIFT)))) sel->Backup();
    const auto& entries = rowAxis ? rowEntries_ : colEntries_;
    // Without a previous place the range is the new entry alone. The ends are sorted, so going
    // from 7 back to 3 covers the same entries as going from 3 to 7.
    const std::size_t from = static_cast<std::size_t>(previous < 0 ? now : previous);
    const std::size_t first = std::min<std::size_t>(from, now), last = std::max<std::size_t>(from, now);
    if (extend) {
        if (now != previous) sel->SetRange(first, last, entries, (flags & (rowAxis ? 1 : 2)) != 0);
    } else if (flags & MK_CONTROL) {
        sel->Toggle(entries[now]);
    } else if (flags & MK_SHIFT) {
        sel->ToggleRange(first, last, entries);
    }
}

// Makes the cell at a content position current. An x or y of exactly -1 leaves that axis alone;
// other negative positions lie before the first cell, change nothing on their axis and still make
// the result true. A position past the end changes nothing and does not count.
bool KDendrFrame::SetCurrentCell(int flags, int x, int y, bool extend) {
    MatrixPaintSource& s = source_;
    if (!s.pairs) return false;
    bool changed = false, before = false;
    // The previous places are saved first because the current ones are overwritten before the
    // selection is extended from them.
    const int prevRow = s.currentRow, prevCol = s.currentCol;
    if (x != -1 && IsSymmetric()) {
        // Both axes show the row entries.
        const int col = x < 0 ? -1 : x / std::max(1, similarity_.w) * std::max(1, similarity_.skip);
        if (col < 0) before = true;
        if (col >= 0 && col < static_cast<int>(rowEntries_.size())) {
            similarity_.currentCol = col;
            SelectAlong(true, flags, extend, prevRow, col);
            changed = true;
        }
        // The column was dealt with on the row entries, so x is marked as not given and the
        // ordinary column branch is passed over.
        x = -1;
    }
    if (x != -1) {
        // With a skip, one drawn cell stands for several entries and the first of them becomes
        // current: x = 25 with cells of 10 and a skip of 3 gives 25 / 10 * 3 = 6.
        const int col = x < 0 ? -1 : x / std::max(1, s.w) * s.colSkip;
        if (col < 0) before = true;
        if (col >= 0 && col < static_cast<int>(colEntries_.size())) {
            s.currentCol = col;
            SelectAlong(false, flags, extend, prevCol, col);
            changed = true;
        }
    }
    if (y != -1) {
        const int row = y < 0 ? -1 : RowAtPosition(s, y);
        if (row < 0) before = true;
        if (row >= 0 && row < static_cast<int>(rowEntries_.size())) {
            s.currentRow = row;
            SelectAlong(true, flags, extend, prevRow, row);
            changed = true;
        }
    }
    similarity_.currentRow = s.currentRow;
    if (changed) {
        EnsureCurrentVisible();
        matrix_->update();
        if (rowText_ && rowText_->CurrentView()) rowText_->CurrentView()->update();
        if (colText_ && colText_->CurrentView()) colText_->CurrentView()->update();
        if (side_) side_->SelectionTouched();
        DataPointMoved();
    }
    return changed || before;
}

// Scrolls just far enough to bring the whole current cell into the pane. With a page of 200 at
// position 0, a row of height 10 at 195 ends at 205, so the window moves to 5. An axis without a
// current cell is left alone.
void KDendrFrame::EnsureCurrentVisible() {
    const MatrixPaintSource& s = source_;
    if (s.currentRow >= 0) {
        const int y = RowPosition(s, s.currentRow), page = matrix_->height();
        if (y < vert_.position)
            ApplyAxis(true, y);
        else if (y + s.h > vert_.position + page)
            ApplyAxis(true, y + s.h - page);
    }
    const int col = IsSymmetric() ? similarity_.currentCol : s.currentCol;
    const int w = IsSymmetric() ? similarity_.w : s.w;
    const int skip = IsSymmetric() ? similarity_.skip : s.colSkip;
    if (col >= 0) {
        const int x = col / std::max(1, skip) * w, page = matrix_->width();
        if (x < horz_.position)
            ApplyAxis(false, x);
        else if (x + w > horz_.position + page)
            ApplyAxis(false, x + w - page);
    }
}

int KDendrFrame::ToolHitTest(int x, int y) const {
    const MatrixPaintSource& s = source_;
    // With a skip of 2 or more a drawn cell stands for several entries, so no single value could
    // be named for it.
    if (!s.pairs || s.rowSkip >= 2 || s.colSkip >= 2 || IsSymmetric()) return -1;
    const int n = static_cast<int>(colEntries_.size());
    if (n == 0 || rowEntries_.empty() || x < 0 || y < 0) return -1;
    const int col = x / std::max(1, s.w);
    const int row = RowAtPosition(s, y);
    if (col >= n || row < 0 || row >= static_cast<int>(rowEntries_.size())) return -1;
    // Row and column are packed into one number that ToolText takes apart again. With 5 columns,
    // row 2 and column 3 give 13, which splits back into 13 / 5 = 2 and 13 % 5 = 3.
    return col + row * n;
}

QString KDendrFrame::ToolText(int id) const {
    const int n = static_cast<int>(colEntries_.size());
    if (id < 0 || n == 0) return {};
    const MatrixPaintSource& s = Source();
    KLayerAccess* layer = ShownLayer();
    if (!s.pairs || !layer) return {};
    const int displayRow = id / n, displayCol = id % n;
    if (displayRow >= static_cast<int>(rowEntries_.size())) return {};
    // The template speaks of the session's rows and columns: the window's axes are turned back first.
    const std::uint32_t a = rowEntries_[static_cast<std::size_t>(displayRow)];
    const std::uint32_t b = colEntries_[static_cast<std::size_t>(displayCol)];
    const int row = static_cast<int>(DataAxis(true) ? a : b), column = static_cast<int>(DataAxis(true) ? b : a);
    session::MatrixRepr* shared = host_ ? host_->SharedGraphics() : nullptr;
    if (!shared) {
        // A window without a frame shows its cells with the program's default template.
        if (!tooltipRepr_) {
            tooltipRepr_ = std::make_unique<session::MatrixRepr>();
            tooltipRepr_->Attach(session_.GetTableInfo(true), session_.GetTableInfo(false));
            popup::InstallValueBlocks();
            tooltipRepr_->ValuePopup().Parse(popup::kDefaultValueTemplate);
        }
        shared = tooltipRepr_.get();
    }
    popup::ValuePopup& popup = shared->ValuePopup();
    try {
        std::string text = popup.ValueText(row, column, layer->GetData());
        std::string shown;
        // Carriage returns are dropped and line feeds kept, so a line ending of both characters
        // becomes a single break in the tip.
        for (char c : text)
            if (c != '\r') shown += c;
        return QString::fromStdString(shown);
    } catch (const std::exception&) {
        // A text that cannot be made (a grouping without value) is no tooltip.
        return {};
    }
}

void KDendrFrame::AxisNotice(int, bool) {
    Refresh();
}
void KDendrFrame::ArrangementChanged(bool rows, bool byDendrogram) {
    // Both screen axes show the rows in the similarity view.
    if (DataAxis(true) == rows || IsSymmetric()) commands_->rowDendrogramsShown = byDendrogram;
    if (DataAxis(false) == rows || IsSymmetric()) commands_->columnDendrogramsShown = byDendrogram;
    Refresh();
}
void KDendrFrame::Activate() {
    show();
    raise();
}
void KDendrFrame::ResultChanged(const KResultPart* part) {
    // A tree just calculated is shown, whatever order came before it.
    if (dynamic_cast<const Dendrogram*>(part)) ShowTreeOf(true);
    Refresh();
}
void KDendrFrame::MainColumnResultChanged(const KResultPart* part) {
    if (dynamic_cast<const Dendrogram*>(part)) ShowTreeOf(false);
    Refresh();
}
// True when a finished tree exists for the axis but is switched off, which is when the strip shows
// its hint. It looks the result up itself, since FindTree gives null as long as the axis is
// switched off.
bool KDendrFrame::TreeHiddenByOrder(bool rowAxis) const {
    if (rowAxis ? commands_->rowDendrogramsShown : commands_->columnDendrogramsShown) return false;
    if (subset_.IsEmpty() || session_.IsRunning()) return false;
    SubsetLayer* sl = FindSubsetLayer(subset_.GetSubset(), TreeLayer(rowAxis));
    if (!sl || sl->IsBusy()) return false;
    const auto* tree =
        dynamic_cast<const Dendrogram*>(sl->FindResult(Dendrogram::kTypeId, DataAxis(rowAxis)));
    return tree && tree->HasTree();
}

void KDendrFrame::ShowTreeOf(bool rows) {
    if (DataAxis(true) == rows) commands_->rowDendrogramsShown = true;
    if (DataAxis(false) == rows) commands_->columnDendrogramsShown = true;
}
void KDendrFrame::Close() {
    // Cleared first, so that IsValid already says no while the host is closing the window.
    valid_ = false;
    if (host_) host_->CloseWindow(*this);
    else close();
}
bool KDendrFrame::IsValid() const {
    // A subset that lost its last row or its last column has nothing to show: the frame closes the window
    // after the recalculation that emptied it.
    if (!valid_ || subset_.IsEmpty()) return false;
    const Subset& subset = subset_.GetSubsetUnchecked();
    return subset.Rows().Size() != 0 && subset.Columns().Size() != 0;
}
void KDendrFrame::ValuesChanged(bool) {
    Refresh();
}
void KDendrFrame::EntriesChanged(bool) {
    Refresh();
}
void KDendrFrame::SubsetChanged(script::VariableRecord* layer) {
    // A null layer means that the shown one stays; the window is refreshed in either case.
    if (layer && layer != layerVariable_) SetLayer(layer);
    Refresh();
}

void KDendrFrame::VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) {
    // The tree chosen for an axis is kept by its layer's name.
    for (std::string& chosen : treeLayerName_)
        if (!chosen.empty() && chosen == oldName) chosen = variable.name;
    Refresh();
    setWindowTitle(Title());
}

} // namespace views
