// What Qt's accessibility layer keeps of the widgets of a window made while no assistive technology listens.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>

namespace frame {

// Qt makes a record of every widget it shows or relabels and keeps it until the widget goes, whether an
// assistive technology listens or not; its tables of records never shrink, so thousands of windows leave
// them at their largest size, scattered among the memory the windows gave back. Made around the making of
// a window: the records made meanwhile for the widgets of the window named are given up at the end, while
// nothing listens. An assistive technology that comes later has them made anew as it asks.
class WindowAccessibilityRecords {
public:
    // `window`: where the widgets are whose records go; when it is made within, SetWindow names it.
    explicit WindowAccessibilityRecords(QWidget* window = nullptr);
    ~WindowAccessibilityRecords();
    WindowAccessibilityRecords(const WindowAccessibilityRecords&) = delete;
    WindowAccessibilityRecords& operator=(const WindowAccessibilityRecords&) = delete;

    // The window made (its MDI child), or the MDI area for all of them.
    void SetWindow(QWidget* window) { window_ = window; }

private:
    std::size_t first_ = 0;
    QPointer<QWidget> window_;
};

} // namespace frame
