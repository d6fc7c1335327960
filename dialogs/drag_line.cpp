// Drag lines and the drag-and-drop list.
#include "dialogs/drag_line.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

// Turns mouse events into two kinds of drag: a separator line that follows the pointer inside an
// owner widget, and list rows that move to where they are dropped. For the line, a move outside a
// drag decides whether the pointer is over it, a press starts the drag only if that move said yes,
// and later moves shift the stored position and ask for repaints, which PaintLine then answers.
// The list waits until the pointer has travelled the drag distance and then runs BeginDrag,
// DragOver and EndDrag in that order.
bool DragLine::OnMouseMove(int x, int y) {
    if (dragging_) {
        // The old strip is queued for repaint before the position is overwritten, or the previous
        // line would stay on screen.
        DrawLine(lastPosition_);
        lastPosition_ = ClampPosition(Vertical() ? x : y);
        DrawLine(lastPosition_);
        return true;
    }
    overLine_ = IsOverLine(x, y);
    if (owner) owner->setCursor(overLine_ ? dragCursor : normalCursor);
    return overLine_;
}

bool DragLine::OnLButtonDown(int x, int y) {
    if (!overLine_) return false;
    if (owner) {
        owner->setFocus();
        owner->grabMouse(dragCursor);
    }
    dragging_ = true;
    lastPosition_ = ClampPosition(Vertical() ? x : y);
    DrawLine(lastPosition_);
    return true;
}

bool DragLine::OnLButtonUp() {
    if (!dragging_) return false;
    if (owner) {
        owner->releaseMouse();
        owner->update();
    }
    // Clearing the flag means the next press is refused until a move has tested the pointer again.
    overLine_ = false;
    dragging_ = false;
    return true;
}

void DragLine::DrawLine(int position) {
    // Drawn in the owner's paint pass: repaint the two pixels the line covers there.
    if (!owner || position < 0) return;
    if (Vertical())
        owner->update(position, 0, 2, owner->height());
    else
        owner->update(0, position, owner->width(), 2);
}

void DragLine::PaintLine(QPainter& painter) const {
    if (!dragging_ || !owner) return;
    painter.save();
    // XOR with white inverts the pixels below the line.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    if (Vertical()) {
        painter.drawLine(lastPosition_, 0, lastPosition_, owner->height() - 1);
        painter.drawLine(lastPosition_ + 1, 0, lastPosition_ + 1, owner->height() - 1);
    } else {
        painter.drawLine(0, lastPosition_, owner->width() - 1, lastPosition_);
        painter.drawLine(0, lastPosition_ + 1, owner->width() - 1, lastPosition_ + 1);
    }
    painter.restore();
}

DragDropListCtrl::DragDropListCtrl(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void DragDropListCtrl::SetDropHighlight(int row, bool on) {
    if (QListWidgetItem* it = item(row)) it->setBackground(on ? palette().highlight() : QBrush());
}

void DragDropListCtrl::BeginDrag(int row) {
    draggedRow_ = row;
    if (row < 0 || row >= count() || !CanDrag(row)) return;
    dragging_ = true;
    dropTarget_ = -1;
    grabMouse();
}

void DragDropListCtrl::DragOver(QPoint point, bool inside) {
    if (!dragging_) return;
    SetDropHighlight(dropTarget_, false);
    if (inside) {
        setCursor(Qt::ArrowCursor);
        const QModelIndex index = indexAt(point);
        dropTarget_ = index.isValid() ? index.row() : -1;
        SetDropHighlight(dropTarget_, true);
    } else {
        dropTarget_ = -1;
        setCursor(Qt::ForbiddenCursor);
    }
}

void DragDropListCtrl::EndDrag(QPoint point, bool inside) {
    if (!dragging_) return;
    releaseMouse();
    dragging_ = false;
    unsetCursor();
    if (!inside) return;
    SetDropHighlight(dropTarget_, false);
    const QModelIndex index = indexAt(point);
    dropTarget_ = index.isValid() ? index.row() : -1;
    if (selectedItems().size() != 1 || !CanDrop(draggedRow_, dropTarget_)) return;
    QListWidgetItem* moved = takeItem(draggedRow_);
    int target = dropTarget_;
    // Taking the item out shifts later rows up by one: dragging row 2 onto row 5 inserts at 4,
    // just before the row it was dropped on. Dragging row 5 onto row 2 needs no shift.
    if (draggedRow_ < target) --target;
    // A drop on no row gives -1, which becomes an append; count() is already one smaller here
    // because of takeItem.
    if (target < 0) target = count();
    insertItem(target, moved);
    clearSelection();
    setCurrentItem(moved);
    moved->setSelected(true);
}

void DragDropListCtrl::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    pressPoint_ = event->position().toPoint();
    const QModelIndex index = indexAt(pressPoint_);
    pressRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
}

void DragDropListCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!dragging_ && pressRow_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (p - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag(pressRow_);
        pressRow_ = -1;
    }
    // The base class does not see moves during the drag, so they cannot extend the selection,
    // which EndDrag needs to be a single row.
    if (dragging_) {
        DragOver(p, rect().contains(p));
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void DragDropListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    pressRow_ = -1;
    if (dragging_) {
        const QPoint p = event->position().toPoint();
        EndDrag(p, rect().contains(p));
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}
