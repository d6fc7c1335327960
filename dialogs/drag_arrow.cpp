// The drag arrow control.
#include "dialogs/drag_arrow.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/control_id.h"

KDragArrow::KDragArrow(QWidget* parent, const QRect& rect) : QWidget(parent) {
    platform::qt::SetControlId(this, 1);
    setWindowTitle("KDragArrow");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::ArrowCursor);
    setGeometry(rect);
    show();
}

void KDragArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (dragging_)
        DrawDragging(painter);
    else
        DrawNormal(painter);
}

void KDragArrow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt grabs the mouse for the pressed widget until the release, as a capture would.
    dragging_ = true;
    press_ = event->position().toPoint();
    update();
}

void KDragArrow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    update();
}

void KDragArrow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) emit ArrowDragged(this, event->position().toPoint());
}

void KDragArrow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The second press of a double click still starts a drag, so both looks are drawn around it.
    dragging_ = true;
    update();
    emit ArrowDoubleClicked(this);
}
