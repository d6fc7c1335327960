// Child windows with simple overridable operations: TSXsubwin turns mouse, size and paint events into
// eight calls with plain arguments; TSXdscrollwin scrolls its content in whole columns and rows.
#pragma once

#include <QWidget>

#include "platform/qt/dc.h"

class QScrollBar;

// Scroll codes of the scroll operations.
namespace sb {
enum : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
}

class TSXsubwin : public QWidget {
public:
    explicit TSXsubwin(QWidget* parent = nullptr);

    // Places the window at the top of its siblings with that position and size, and shows it.
    void MoveAndShow(int x, int y, int width, int height);
    // The size of the part the content is drawn in.
    virtual platform::qt::Size GetClientSize() const;

protected:
    // Called once, before the window is first shown or sized.
    virtual void Init() {}
    virtual void SizeChanged(int sizeType, int width, int height) {
        (void)sizeType, (void)width, (void)height;
    }
    virtual void Draw(platform::qt::DC& dc) { (void)dc; }
    // Codes: 1 left button, 2 left double click, 5 with Ctrl, 6 with Shift, 11 right button, 13 right
    // with Shift; moves give 2 with Shift, else 1.
    virtual void MouseDown(int code, int x, int y) { (void)code, (void)x, (void)y; }
    virtual void MouseUp(int code, int x, int y) { (void)code, (void)x, (void)y; }
    virtual void MouseMove(int code, int x, int y) { (void)code, (void)x, (void)y; }
    virtual void VScroll(int code, int position, QScrollBar* bar) { (void)code, (void)position, (void)bar; }
    virtual void HScroll(int code, int position, QScrollBar* bar) { (void)code, (void)position, (void)bar; }

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

    // Called on every size change of the window, before SizeChanged.
    virtual void ClientSizeChanging() {}

private:
    bool initialised_ = false;
};

// The state of one scroll bar, with the rules of the bars the content scrolls by: a position never
// beyond max - page + 1, and a bar that is not needed hidden (or only disabled).
struct ScrollBarState {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    bool disableNoScroll = false;

    bool Needed() const { return maximum > minimum && page <= maximum - minimum; }
    int MaxPosition() const { return std::max(minimum, maximum - std::max(page - 1, 0)); }
};

class TSXdscrollwin : public TSXsubwin {
public:
    explicit TSXdscrollwin(QWidget* parent = nullptr);

    // Fits both bars to the client size and the content size in columns and rows.
    void UpdateScrollBars();
    // Scrolls so that the content x (or y) is well inside the client area.
    void ScrollIntoViewX(int x);
    void ScrollIntoViewY(int y);

    platform::qt::Size GetClientSize() const override;
    const ScrollBarState& VerticalBar() const { return vbar_; }
    const ScrollBarState& HorizontalBar() const { return hbar_; }
    QScrollBar* VerticalScrollBar() const { return vwidget_; }
    QScrollBar* HorizontalScrollBar() const { return hwidget_; }

    int columnPosition = 0;
    int rowPosition = 0;
    int columnWidth = 16;
    int rowHeight = 16;
    int columnCount = 10;
    int rowCount = 10;

protected:
    virtual void HScrolled(int newPosition, int oldPosition) { (void)newPosition, (void)oldPosition; }
    virtual void VScrolled(int newPosition, int oldPosition) { (void)newPosition, (void)oldPosition; }

    void Init() override;
    void SizeChanged(int sizeType, int width, int height) override;
    void VScroll(int code, int position, QScrollBar* bar) override;
    void HScroll(int code, int position, QScrollBar* bar) override;
    void ClientSizeChanging() override { LayoutBars(); }

private:
    void SetBar(ScrollBarState& state, const ScrollBarState& wanted);
    void Sync();
    void LayoutBars();
    void Scroll(bool vertical, int code, int position);

    ScrollBarState vbar_, hbar_;
    QScrollBar* vwidget_;
    QScrollBar* hwidget_;
    int resizeDepth_ = 0;
};
