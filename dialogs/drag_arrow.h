// The small window the user drags to move one end of a range; its parent moves it and reads the value.
#pragma once

#include <QWidget>

class KDragArrow : public QWidget {
    Q_OBJECT
public:
    // Control id 1, usually made with an empty rectangle and moved by the parent later.
    explicit KDragArrow(QWidget* parent, const QRect& rect = {});
    bool IsDragging() const { return dragging_; }
    QPoint PressPosition() const { return press_; }

signals:
    // 0x2714: a left double click.
    void ArrowDoubleClicked(KDragArrow* arrow);
    // 0x2715: a move while dragging, in the arrow's client coordinates (outside it too, while captured).
    void ArrowDragged(KDragArrow* arrow, QPoint position);

protected:
    virtual void DrawNormal(QPainter& painter) { (void)painter; }
    virtual void DrawDragging(QPainter& painter) { (void)painter; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    QPoint press_;
};
