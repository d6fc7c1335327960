// Dragging a separator inside a window, and a list whose rows the user reorders by dragging.
#pragma once

#include <QCursor>
#include <QListWidget>
#include <QPointer>

// The owner forwards its mouse messages; the line shows the drag cursor over the separator, draws an
// inverted two-pixel line while the button is held and answers whether it used the message.
class DragLine {
public:
    DragLine(QCursor normal, QCursor drag, QWidget* forwarder = nullptr)
        : normalCursor(std::move(normal)), dragCursor(std::move(drag)), owner(forwarder) {}
    virtual ~DragLine() = default;

    virtual bool IsOverLine(int x, int y) = 0;
    virtual int ClampPosition(int position) { return position; }

    bool OnMouseMove(int x, int y);
    bool OnLButtonDown(int x, int y);
    bool OnLButtonUp();
    bool IsDragging() const { return dragging_; }
    bool IsOverLineFlag() const { return overLine_; }
    int LastPosition() const { return lastPosition_; }
    // The owner paints the feedback line from its paint handler while a drag runs.
    void PaintLine(QPainter& painter) const;

    QCursor normalCursor;
    QCursor dragCursor;
    QWidget* owner;

protected:
    virtual bool Vertical() const = 0;
    // Stands for drawing the line; the owner repaints the two strips it covers.
    virtual void DrawLine(int position);

private:
    bool overLine_ = false;
    bool dragging_ = false;
    int lastPosition_ = -1;
};

// Follows x over the client height.
class VertDragLine : public DragLine {
public:
    using DragLine::DragLine;

protected:
    bool Vertical() const override { return true; }
};

// Follows y over the client width.
class HorDragLine : public DragLine {
public:
    using DragLine::DragLine;

protected:
    bool Vertical() const override { return false; }
};

class DragDropListCtrl : public QListWidget {
    Q_OBJECT
public:
    explicit DragDropListCtrl(QWidget* parent = nullptr);
    virtual bool CanDrag(int row) {
        (void)row;
        return true;
    }
    virtual bool CanDrop(int from, int to) {
        (void)from;
        (void)to;
        return true;
    }
    bool IsDragging() const { return dragging_; }
    int DropTarget() const { return dropTarget_; }
    // The moves of a drag, for callers without a mouse: begin on a row, hover at a point (outside the list
    // when `inside` is false), release there.
    void BeginDrag(int row);
    void DragOver(QPoint point, bool inside = true);
    void EndDrag(QPoint point, bool inside = true);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetDropHighlight(int row, bool on);
    bool dragging_ = false;
    int draggedRow_ = -1;
    int dropTarget_ = -1;
    QPoint pressPoint_;
    int pressRow_ = -1;
};
