// The MDI child frame of every view window: a QMainWindow around one view inside the frame's MDI area.
// It keeps its placement as the "Window" element, turns the key chords of its kind's toolbar set into
// commands of the main frame, and makes its kind's toolbar set the one the main frame shows.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <optional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class XmlReader;
class XmlWriter;

namespace frame {

class CMainFrame;
class KToolBarSet;
struct MenuItemDef;

// A child window's placement as the "Window" element keeps it.
struct WindowPlacement {
    // Left, top, right, bottom as stored.
    QRect normalRect;
    QPoint minimizedPosition;
    bool maximized = false;
    bool minimized = false;
    bool focus = false;
};
// "Window": Focus, Maximized, Minimized, Left, Right, Top, Bottom and, when minimized, LeftMini, TopMini;
// the fallback rectangle (left, top, right, bottom) serves a window not yet in the MDI area, and `area` (when
// there is no MDI child) the area whose window in front it would be behind.
void WriteWindowPlacement(XmlWriter& writer, const QMdiSubWindow* sub, const QRect& fallback,
                          const QMdiArea* area = nullptr);
// None when the reader is not fine; the values are clamped to a visible range.
std::optional<WindowPlacement> ReadWindowPlacement(XmlReader& reader);
// The stored edges (left, top, right, bottom) as a geometry of at least 40 x 30.
QRect GeometryOfEdges(const QRect& edges);
// Gives the child its normal placement; a maximized child stays maximized (set on it directly, the
// geometry would leave it its size while it counts as maximized) and takes the placement back when restored.
void PlaceChild(QMdiSubWindow& sub, const QRect& geometry);

class KToolBarFrameMessClass : public QMainWindow {
    Q_OBJECT
public:
    explicit KToolBarFrameMessClass(int toolBarKind, QWidget* parent = nullptr);
    ~KToolBarFrameMessClass() override;

    int ToolBarKindId() const { return kind_; }
    KToolBarSet* Set() const;

    // Puts the frame into the main frame's MDI area at its stored (or default) placement.
    QMdiSubWindow* Open(CMainFrame& mainFrame);
    QMdiSubWindow* SubWindow() const;

    // "Window": Focus, Maximized, Minimized, Left, Right, Top, Bottom and, when minimized, LeftMini, TopMini.
    void WriteWindowState(XmlWriter& writer) const;
    // Stores the placement to apply at Open; gives the stored "Focus". False when the reader is not fine.
    bool ReadWindowState(XmlReader& reader);
    // The content of the window's "Frame" element in the session document: the placement alone, unless
    // the kind keeps more of its state there.
    virtual void WriteState(XmlWriter& writer) const { WriteWindowState(writer); }
    virtual bool ReadState(XmlReader& reader) { return ReadWindowState(reader); }

    // The command bound to the chord in the kind's key map, or 0.
    virtual int TranslateKey(unsigned key, bool shift, bool control, bool alt) const;
    virtual void ToggleToolBar(int index);
    // Commands the child answers itself, offered before the main frame's; false leaves them to it.
    virtual bool OnFrameCommand(int) { return false; }
    // Sets the item's state and gives true when the child rules the command.
    virtual bool UpdateFrameCommand(int, QAction&) { return false; }
    virtual void ResetToolBars();
    // The window came to the front, its kind's bars already shown by the frame: what it makes current,
    // and what its kind's shared bars show.
    virtual void Activated() {}
    // Another window came to the front, or this one is going.
    virtual void Deactivated() {}

    // The MDI child takes the placement read with the window's state (none read: nothing happens).
    void ApplyStoredPlacement();
    bool HasStoredState() const { return hasStoredState_; }
    const QPoint& StoredMinimizedPosition() const { return minimizedPosition_; }
    const QRect& NormalRect() const { return normalRect_; }
    bool StoredMaximized() const { return maximized_; }
    bool StoredMinimized() const { return minimized_; }

protected:
    // The window's view: its central widget, whose title and icon the window and its tab carry.
    void SetView(QWidget* view);
    // Without a stored placement the window opens at the frame's size for new children, not at 650 x 550.
    void OpenAtNewChildSize() { newChildSize_ = true; }
    // Puts the kind's View popup in its 2-D or 3-D form (a popup titled as the one it replaces) before the
    // popup titled `before`, unless that form is shown already; the 3-D bar (6) goes with the 3-D form, shown
    // at once for the active window and only marked to be shown for another.
    void SwitchViewPopup(const MenuItemDef& popup, const char* before, bool in3D);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether the window closes because its view is being deleted: the view is no longer whole.
    bool ViewGoing() const { return viewGoing_; }

private:
    int kind_;
    QPointer<QWidget> view_;
    QMetaObject::Connection viewGone_;
    bool viewGoing_ = false;
    bool newChildSize_ = false;
    bool hasStoredState_ = false;
    QPoint minimizedPosition_;
    bool minimized_ = false;
    bool maximized_ = false;
    // Left, top, right, bottom as stored; 650 x 550 until a state is read.
    QRect normalRect_{QPoint(0, 0), QPoint(650, 550)};
};

// Turns the key chords of the active child window's kind into its commands before the control with the
// focus sees the key, as accelerators are: a control that takes arrows, Enter or Delete itself does not
// swallow a module's key. A dialog or a menu open over the frame keeps its own keys. Owned by the frame.
void InstallKeyChords(CMainFrame& frame);

// A child frame holding its view as a member (the view is the frame's central widget).
template <class View> class KToolBarFrame : public KToolBarFrameMessClass {
public:
    explicit KToolBarFrame(int toolBarKind, QWidget* parent = nullptr) : KToolBarFrameMessClass(toolBarKind, parent) {
        view_ = new View(this);
        SetView(view_);
    }
    View& GetView() { return *view_; }

private:
    View* view_;
};

} // namespace frame
