// The strips' extra input is an event filter, so the strips themselves stay plain painters with a hit test.
#include "views/matrix/strip_input.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"

using session::KSelection;
using session::Session;

namespace views {

namespace {

// Holds the one runner that all strips share. It is returned by reference so that
// SetStripMenuRunner can replace it.
StripMenuRunner& Runner() {
    static StripMenuRunner runner = [](QMenu& menu, const QPoint& at) { menu.exec(at); };
    return runner;
}

// The id is kept as the object name and as the data of the action, so an item can be found by
// either. Whether it is enabled is asked once, while the menu is built; a command the window does
// not handle itself is left to the host and is disabled when there is none.
void AddItem(KDendrFrame& window, QMenu& menu, const char* text, int id) {
    QAction* a = menu.addAction(text);
    a->setObjectName(QString::number(id));
    a->setData(id);
    const CommandUpdate u =
        DendrFrameCommands::Handles(id)
            ? window.Commands().Update(id)
            : (window.Host() ? window.Host()->FrameCommandUpdate(id) : CommandUpdate{false});
    a->setEnabled(u.enabled);
    // The menu is the context of the connection, which therefore ends with it. The window is held
    // by reference and must outlive the menu.
    QObject::connect(a, &QAction::triggered, &menu, [&window, id] { RunStripCommand(window, id); });
}

// Sees the events of a strip before the strip does. Returning true keeps an event from the strip;
// returning false lets the strip handle it as usual. Double clicks and keys are taken for the row
// strip only.
class StripFilter : public QObject {
public:
    StripFilter(KDendrFrame& window, bool columnStrip, QObject* parent)
        : QObject(parent), w_(window), columns_(columnStrip) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return Press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
            // The first click of the double click has put the cursor on the branch.
            if (!columns_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                RunStripCommand(w_, ID_ABRIDGE);
                return true;
            }
            return false;
        case QEvent::KeyPress:
            return !columns_ && Key(static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    // The strip and the tree are asked from the window at each event, since the row strip can
    // change when another layer's tree is shown.
    KDendrView* Strip() const { return columns_ ? w_.ColStrip() : w_.RowStrip(); }
    Dendrogram* Tree() const { return columns_ ? w_.ColDendrogram() : w_.RowDendrogram(); }

    // Moves the cursor to the branch under the point; whether one was hit.
    bool HitAt(QPoint p) {
        // In the similarity view the column strip has no branch to hit.
        if (columns_ && w_.IsSymmetric()) return false;
        StripGeometry g = Strip()->Geometry();
        if (!g.root) return false;
        LayoutStripLevels(g);
        // The hit test takes the coordinate across the strip first and the one along the entries
        // second, so x and y change places for columns. The scroll position is added to the
        // second: with ColPos() at 300, a click at x = 20, y = 5 is tested as 5 and 320.
        const StripHit hit = columns_ ? HitTestStrip(g, p.y(), p.x() + w_.ColPos())
                                      : HitTestStrip(g, p.x(), p.y() + w_.RowPos());
        if (!hit.node) return false;
        Strip()->SetCursor(Tree(), hit.node, columns_ ? 0 : hit.offset);
        Strip()->update();
        return true;
    }

    bool Press(QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::RightButton) {
            // The row strip moves its cursor first; the column strip's menu acts on the cursor it has.
            if (!columns_) HitAt(p);
            // The unique_ptr deletes the menu as soon as the runner returns, although it also has
            // a parent. A runner must therefore be done with the menu by then.
            std::unique_ptr<QMenu> menu(BuildStripMenu(w_, columns_, Strip()));
            Runner()(*menu, Strip()->mapToGlobal(p));
            return true;
        }
        if (e->button() != Qt::LeftButton) return false;
        // Done before the modifiers are looked at, so that a plain click too gives the row strip
        // the keyboard.
        if (!columns_) Strip()->setFocus(Qt::MouseFocusReason);
        // A plain click is left to the strip itself; Shift and Control do the same thing here.
        if (!(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) return false;
        if (HitAt(p)) RunStripCommand(w_, columns_ ? ID_COL_BRANCH_TO_SELECTION : ID_BRANCH_TO_SELECTION);
        // Taken even when no branch was hit, so that a missed click with a modifier does not act
        // as a plain one.
        return true;
    }

    bool Key(QKeyEvent* e) {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const MatrixPaintSource& s = w_.Source();
        // The pixel position of the current cell, or -1 without one. Column 7 with colSkip 3 and w
        // = 10 lies in cell 2, at x = 20.
        const int cx = s.currentCol >= 0 ? s.currentCol / std::max(1, s.colSkip) * s.w : -1;
        const int cy = s.currentRow >= 0 ? RowPosition(s, s.currentRow) : -1;
        switch (e->key()) {
        case Qt::Key_PageUp:
            w_.SendVScroll(SB_PAGEUP);
            return true;
        case Qt::Key_PageDown:
            w_.SendVScroll(SB_PAGEDOWN);
            return true;
        case Qt::Key_End:
            w_.SendVScroll(SB_BOTTOM);
            return true;
        case Qt::Key_Home:
            w_.SendVScroll(SB_TOP);
            return true;
        case Qt::Key_Left:
            RunStripCommand(w_, ID_GO_UP);
            return true;
        case Qt::Key_Up:
            // Control moves through the tree; without it the current cell moves up by one cell
            // height in the same column. Without a current cell nothing moves, but the key still
            // counts as handled.
            if (ctrl)
                RunStripCommand(w_, ID_GO_LEFT);
            else if (cx >= 0 && cy >= 0)
                w_.SetCurrentCell(0, cx, cy - s.h, false);
            return true;
        case Qt::Key_Down:
            if (ctrl)
                RunStripCommand(w_, ID_GO_RIGHT);
            else if (cx >= 0 && cy >= 0)
                w_.SetCurrentCell(0, cx, cy + s.h, false);
            return true;
        default:
            return false;
        }
    }

    KDendrFrame& w_;
    bool columns_;
};

// A press with Control or Shift, or a drag, changed the selection flags at once; its release makes the
// change one recorded step.
class MatrixFilter : public QObject {
public:
    MatrixFilter(KDendrFrame& window, QObject* parent) : QObject(parent), w_(window) {}

protected:
    // Returns false in each case, so the pane gets the release as well. The filter runs first,
    // which means the selections are committed before the pane handles the release.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        w_.CommitHandSelections();
        return false;
    }

private:
    KDendrFrame& w_;
};

} // namespace

// Returns the runner used so far, so that a caller can put it back later. An empty runner brings
// back the default, which shows the menu and waits for it to close.
StripMenuRunner SetStripMenuRunner(StripMenuRunner runner) {
    StripMenuRunner old = std::move(Runner());
    Runner() = runner ? std::move(runner) : [](QMenu& menu, const QPoint& at) { menu.exec(at); };
    return old;
}

// Makes the same choice between window and host as AddItem, so an item runs where its state came
// from. Without a host, a command the window does not handle does nothing.
void RunStripCommand(KDendrFrame& window, int id) {
    if (DendrFrameCommands::Handles(id)) {
        window.Commands().Execute(id);
        return;
    }
    if (KDendrFrameHost* host = window.Host()) host->RunFrameCommand(id);
}

// The caller owns the menu, which is never null. It is built afresh for each use, because its
// items depend on the layout, the tree and the cursor.
QMenu* BuildStripMenu(KDendrFrame& window, bool columnStrip, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(columnStrip ? "ColStripMenu" : "RowStripMenu");
    // Tells whether the strip's axis holds the table's rows, which picks the row or the column
    // command. In the similarity view the column strip counts as rows too.
    const bool rows = columnStrip ? window.Repr().horizontal || window.IsSymmetric() : window.Repr().vertical;
    AddItem(window, *menu, "Cluster Analysis...", rows ? ID_CLUSTER_ROWS : ID_CLUSTER_COLUMNS);
    AddItem(window, *menu, "Bootstrap Analysis...", rows ? ID_BOOTSTRAP : ID_COL_BOOTSTRAP);
    AddItem(window, *menu, "Euclidean Distance Analysis...", rows ? ID_EUCLID : ID_COL_EUCLID);
    menu->addSeparator();
    AddItem(window, *menu, "Show Dendrogram", columnStrip ? ID_SHOW_COL_DENDROGRAM : ID_SHOW_DENDROGRAM);
    if (!columnStrip) AddItem(window, *menu, "Clip Dendrogram", ID_CLIP_DENDROGRAM);
    const KDendrView* strip = columnStrip ? window.ColStrip() : window.RowStrip();
    Dendrogram* tree = columnStrip ? window.ColDendrogram() : window.RowDendrogram();
    // The branch items need a tree and a strip cursor that is also the tree's selected node, since
    // the commands are given no node. The root is left out; in these cases the menu ends after the
    // general items.
    if (!tree || !tree->HasTree() || !strip->cursor || strip->cursor != tree->Selected() ||
        strip->cursor == tree->Root())
        return menu;
    if (!columnStrip) menu->addSeparator();
    AddItem(window, *menu, "Swap Branch", columnStrip ? ID_COL_SWAP_BRANCHES : ID_SWAP_BRANCHES);
    if (!columnStrip) AddItem(window, *menu, "Abridge Branch", ID_ABRIDGE);
    AddItem(window, *menu, "Reroot dendrogram", columnStrip ? ID_COL_REROOT : ID_REROOT);
    menu->addSeparator();
    AddItem(window, *menu, "Branch to Selection",
            columnStrip ? ID_COL_BRANCH_TO_SELECTION : ID_BRANCH_TO_SELECTION);
    AddItem(window, *menu, "Branch to Subset...",
            columnStrip ? ID_COL_BRANCH_TO_SUBSET : ID_BRANCH_TO_SUBSET);
    AddItem(window, *menu, "Branch to Group...", columnStrip ? ID_COL_BRANCH_TO_GROUP : ID_BRANCH_TO_GROUP);
    AddItem(window, *menu, "Branch to Profile",
            columnStrip ? ID_COL_BRANCH_TO_PROFILE : ID_BRANCH_TO_PROFILE);
    AddItem(window, *menu, "Branch to Statistics Report", columnStrip ? 33503 : 33501);
    return menu;
}

// The strip is the parent of the filter and deletes it. The column strip gets no click focus, as
// the filter takes no keys for it.
void InstallStripInput(KDendrFrame& window, QWidget& strip, bool columns) {
    strip.installEventFilter(new StripFilter(window, columns, &strip));
    if (!columns) strip.setFocusPolicy(Qt::ClickFocus);
}

// Each call adds another set of filters, so it belongs once in the setup of a window, after both
// strips and the matrix pane exist. Row strips created later get theirs through InstallStripInput.
void InstallMatrixInput(KDendrFrame& window) {
    window.RowStrip()->installEventFilter(new StripFilter(window, false, window.RowStrip()));
    window.ColStrip()->installEventFilter(new StripFilter(window, true, window.ColStrip()));
    window.RowStrip()->setFocusPolicy(Qt::ClickFocus);
    window.MatrixPane()->installEventFilter(new MatrixFilter(window, window.MatrixPane()));
}

} // namespace views
