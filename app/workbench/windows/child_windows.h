// The one life of every MDI child window of the frame: found from its view, brought to the front, closed,
// and the part of its host that every kind of window does the same way.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "platform/qt/command_rule.h"

class XmlReader;
class XmlWriter;

namespace frame {

// The MDI child that holds the widget (the widget itself or one of its ancestors), or null.
QMdiSubWindow* SubWindowOf(const QWidget* widget);
// The child frame that holds the widget, or null.
KToolBarFrameMessClass* ChildFrameOf(const QWidget* widget);

// The main frame's active MDI child, or null.
QMdiSubWindow* ActiveSubWindow();

// The child frame of a result window: the window is its view, watched, since it can go before the frame.
// The window answers the commands and keeps the stored state; without it the frame keeps its placement.
// `Window` has OnCommand, UpdateCommand (giving its rule for the command), WriteState and ReadState.
template <class Window> class ResultChildFrame : public KToolBarFrameMessClass {
public:
    using WindowType = Window;
    Window& Content() const { return *window_; }

    bool OnFrameCommand(int id) override {
        if (id == ID_TOOLBARS_RESET) {
            ResetToolBars();
            RefreshBars();
            return true;
        }
        return window_ && window_->OnCommand(id);
    }
    bool UpdateFrameCommand(int id, QAction& action) override {
        return window_ && platform::qt::ApplyCommandRule(window_->UpdateCommand(id), action);
    }
    void WriteState(XmlWriter& writer) const override {
        if (window_)
            window_->WriteState(writer);
        else
            WriteWindowState(writer);
    }
    bool ReadState(XmlReader& reader) override {
        return window_ ? window_->ReadState(reader) : ReadWindowState(reader);
    }

protected:
    ResultChildFrame(int toolBarKind, Window* window) : KToolBarFrameMessClass(toolBarKind), window_(window) {
        SetView(window);
    }
    // The kind's shared bars show the window again, after a reset of the bars.
    virtual void RefreshBars() = 0;

    QPointer<Window> window_;
};

// The result window of an MDI child whose frame is a `Frame` (or which holds the window bare), or null.
template <class Frame> typename Frame::WindowType* WindowInSubWindow(const QWidget* sub) {
    auto* child = qobject_cast<const QMdiSubWindow*>(sub);
    QWidget* widget = child ? child->widget() : nullptr;
    if (auto* frame = dynamic_cast<Frame*>(widget)) return &frame->Content();
    return dynamic_cast<typename Frame::WindowType*>(widget);
}
// The result window of the main frame's active MDI child when its frame is a `Frame`, or null.
template <class Frame> typename Frame::WindowType* ActiveWindowOf() {
    return WindowInSubWindow<Frame>(ActiveSubWindow());
}

// The window of `view` comes to the front of the MDI area and `focus` takes the keyboard.
void BringToFront(QWidget& view, QWidget& focus);
// Whether the window of `view` is the MDI area's active one.
bool IsInFront(const QWidget& view);
// Closes the window of `view` as its close box does.
void CloseWindowOf(QWidget& view);

// What the host of every kind of window does the same way for its view: bring its window to the front,
// tell whether it is in front, close it, and keep its placement in the window's "Window" element. `Host` is
// the kind's host interface, which declares these.
template <class Host> class ChildHost : public Host {
public:
    // `focus` takes the keyboard when the window comes to the front (the view when none is given).
    explicit ChildHost(QWidget& view, QWidget* focus = nullptr) : view_(view), focus_(focus ? focus : &view) {}

    void ActivateWindow() override { BringToFront(view_, *focus_); }
    bool IsActiveWindow() const override { return IsInFront(view_); }
    void CloseWindow() override { CloseWindowOf(view_); }
    void WriteWindowState(XmlWriter& writer) override {
        if (KToolBarFrameMessClass* window = ChildFrameOf(&view_)) window->WriteWindowState(writer);
    }
    bool ReadWindowState(XmlReader& reader) override {
        KToolBarFrameMessClass* window = ChildFrameOf(&view_);
        return window && window->ReadWindowState(reader);
    }

private:
    QWidget& view_;
    QWidget* focus_;
};

} // namespace frame
