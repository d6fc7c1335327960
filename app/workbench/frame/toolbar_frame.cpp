// Child frames talk to the main frame only through its commands and toolbar sets; which set shows is
// decided when the MDI area activates a child (the main frame follows subWindowActivated).
#include "app/workbench/frame/toolbar_frame.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/virtual_keys.h"

namespace frame {

KToolBarFrameMessClass::KToolBarFrameMessClass(int toolBarKind, QWidget* parent)
    : QMainWindow(parent), kind_(toolBarKind) {
    // QMainWindow makes itself a top-level window; clearing the flags lets it sit as an ordinary
    // child inside an MDI subwindow.
    setWindowFlags(Qt::Widget);
}

// The base class destructor deletes the view. Were the handler from SetView still connected then,
// it would write to members that are already destroyed.
KToolBarFrameMessClass::~KToolBarFrameMessClass() {
    // The view goes with the window from here on, as its child.
    disconnect(viewGone_);
}

// Null for a kind that is not registered; callers test for it.
KToolBarSet* KToolBarFrameMessClass::Set() const {
    const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(kind_);
    return kind ? kind->set : nullptr;
}

// Null until Open has put the window into the MDI area, because the parent is not a subwindow
// before that.
QMdiSubWindow* KToolBarFrameMessClass::SubWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

QMdiSubWindow* KToolBarFrameMessClass::Open(CMainFrame& mainFrame) {
    // The first window of a kind lays out the shared bar set; later ones find it defined and leave
    // the user's arrangement alone.
    if (KToolBarSet* set = Set(); set && !set->IsDefined()) ResetToolBars();
    const QRect normal = GeometryOfEdges(normalRect_);
    // No rectangle is passed only when newChildSize_ is set and nothing was read from a file; a
    // stored placement takes precedence.
    QMdiSubWindow* sub = mainFrame.AddChild(this, newChildSize_ && !hasStoredState_ ? nullptr : &normal);
    if (hasStoredState_ && minimized_) {
        // Minimizing comes first because the stored position belongs to the minimized window; a
        // move before it would shift the normal geometry instead.
        sub->showMinimized();
        sub->move(minimizedPosition_);
    }
    // Maximizing is the opener's choice, which reads StoredMaximized; tabbed mode maximizes anyway.
    if (mainFrame.IsTabbedMode()) mainFrame.ShowChildMaximized(sub);
    return sub;
}

// The stored rectangle holds edges, so the width is right minus left: edges 0 and 650 give 650,
// where QRect::width() would say 651. Reversed or nearly equal edges are widened to at least 40 by
// 30.
QRect GeometryOfEdges(const QRect& edges) {
    return QRect(edges.left(), edges.top(), std::max(edges.right() - edges.left(), 40),
                 std::max(edges.bottom() - edges.top(), 30));
}

void PlaceChild(QMdiSubWindow& sub, const QRect& geometry) {
    // The new geometry is meant for the normal state, so a maximized window is restored first and
    // maximized again afterwards.
    const bool maximized = sub.isMaximized();
    if (maximized) sub.showNormal();
    sub.setGeometry(geometry);
    if (maximized) sub.showMaximized();
}

void KToolBarFrameMessClass::ApplyStoredPlacement() {
    QMdiSubWindow* sub = SubWindow();
    // Does nothing until ReadWindowState has succeeded and the window is open.
    if (sub && hasStoredState_) PlaceChild(*sub, GeometryOfEdges(normalRect_));
}

void WriteWindowPlacement(XmlWriter& writer, const QMdiSubWindow* sub, const QRect& fallback,
                          const QMdiArea* area) {
    XmlWriteNode node(writer, "Window");
    // An open subwindow knows its area; the area argument counts only when sub is null.
    if (sub) area = sub->mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    // The test of active keeps a null sub from matching a missing active window and being written
    // as focused.
    node.WriteAttribute("Focus", active && active == sub ? 1 : 0);
    // This is the state of the active child, not of sub: a window behind a maximized one is stored
    // as maximized too.
    node.WriteAttribute("Maximized", active ? active->isMaximized() : false);
    const bool iconic = sub && sub->isMinimized();
    node.WriteAttribute("Minimized", iconic);
    // normalGeometry is the size outside the minimized and maximized states. If it is not valid,
    // the current geometry is used, and after that the fallback, whose edges are turned into a
    // width and height. Edges 0 and 650 become width 650 and are written as Right 650 again, so
    // repeated saving does not make the window grow.
    QRect r = sub ? sub->normalGeometry() : QRect();
    if (!r.isValid() && sub) r = sub->geometry();
    if (!r.isValid())
        r = QRect(fallback.left(), fallback.top(), fallback.right() - fallback.left(), fallback.bottom() - fallback.top());
    node.WriteAttribute("Left", r.left());
    node.WriteAttribute("Right", r.left() + r.width());
    node.WriteAttribute("Top", r.top());
    node.WriteAttribute("Bottom", r.top() + r.height());
    // The reader asks for these two attributes only when Minimized is set, so both sides have to
    // keep the same condition.
    if (iconic) {
        node.WriteAttribute("LeftMini", sub->x());
        node.WriteAttribute("TopMini", sub->y());
    }
}

std::optional<WindowPlacement> ReadWindowPlacement(XmlReader& reader) {
    if (!reader.Ok()) return std::nullopt;
    XmlReadNode node(reader, "Window");
    // The initial values describe a 650 by 550 window at the origin and hold for attributes that
    // leave them unchanged.
    int focus = 0, left = 0, right = 650, top = 0, bottom = 550;
    bool maximized = false, minimized = false;
    reader.ReadAttribute("Focus", focus);
    reader.ReadAttribute("Maximized", maximized);
    reader.ReadAttribute("Minimized", minimized);
    reader.ReadAttribute("Left", left);
    reader.ReadAttribute("Right", right);
    reader.ReadAttribute("Top", top);
    reader.ReadAttribute("Bottom", bottom);
    int leftMini = 0, topMini = 0;
    if (minimized) {
        reader.ReadAttribute("LeftMini", leftMini);
        reader.ReadAttribute("TopMini", topMini);
    }
    // An error in any attribute rejects the whole placement, so that no half-read rectangle is
    // used.
    if (!reader.Ok()) return std::nullopt;
    // A placement from a damaged file must still give a window one can see and grab.
    auto clamp = [](int v) { return std::clamp(v, -20000, 20000); };
    WindowPlacement p;
    p.normalRect = QRect(QPoint(clamp(left), clamp(top)), QPoint(clamp(right), clamp(bottom)));
    p.maximized = maximized;
    p.minimized = minimized;
    p.minimizedPosition = QPoint(clamp(leftMini), clamp(topMini));
    p.focus = focus != 0;
    return p;
}

void KToolBarFrameMessClass::WriteWindowState(XmlWriter& writer) const {
    WriteWindowPlacement(writer, SubWindow(), normalRect_);
}

// The result says whether the window had the focus, not whether reading worked: false also stands
// for a failed read, which leaves the previous state untouched.
bool KToolBarFrameMessClass::ReadWindowState(XmlReader& reader) {
    const std::optional<WindowPlacement> p = ReadWindowPlacement(reader);
    if (!p) return false;
    normalRect_ = p->normalRect;
    maximized_ = p->maximized;
    minimized_ = p->minimized;
    minimizedPosition_ = p->minimizedPosition;
    hasStoredState_ = true;
    return p->focus;
}

// 0 means that the key is bound to no command; KeyChordFilter then lets it pass.
int KToolBarFrameMessClass::TranslateKey(unsigned key, bool shift, bool control, bool alt) const {
    KToolBarSet* set = Set();
    return set ? set->TranslateKey(key, shift, control, alt) : 0;
}

void KToolBarFrameMessClass::ToggleToolBar(int index) {
    if (KToolBarSet* set = Set()) set->ToggleBar(index);
}

void KToolBarFrameMessClass::ResetToolBars() {
    const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(kind_);
    if (kind && kind->set && kind->reset) kind->reset(*kind->set);
}

// Exchanges the popup with the given title in the shared menu bar for its 2D or 3D variant and
// shows or hides bar 6 to match. The new popup goes in front of the menu titled before, or to the
// end if there is none.
void KToolBarFrameMessClass::SwitchViewPopup(const MenuItemDef& popup, const char* before, bool in3D) {
    KToolBarSet* set = Set();
    CMainFrame* main = GetMainFrame();
    if (!set || !set->Menu() || !main) return;
    QMenuBar& menu = *set->Menu();
    const QString title = QString::fromStdString(popup.text);
    QAction* current = nullptr;
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title) current = a;
    // The variant is kept as a property of the menu action. A popup that never got the property
    // reads as false and so counts as the 2D one, which avoids a needless rebuild.
    if (!current || current->property("in3D").toBool() != in3D) {
        QMenuBar* holder = main->BuildMenuBar({popup});
        QAction* fresh = holder->actions().value(0);
        if (!fresh) return;
        fresh->setProperty("in3D", in3D);
        QAction* next = nullptr;
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == before) next = a;
        if (current) {
            menu.removeAction(current);
            // Deletion is deferred because the switch may have been started by a command of this
            // very menu, which must survive until that command returns.
            current->menu()->deleteLater();
        }
        menu.insertAction(next, fresh);
        main->ShowMenuOf(set);
    }
    // Windows of one kind share the set, so a window in the background must not bring up the bar
    // on screen. It only adds the bar while the set is inactive, and leaves a set in use by
    // another window alone.
    const bool active =
        SubWindow() && SubWindow()->mdiArea() && SubWindow()->mdiArea()->activeSubWindow() == SubWindow();
    if (in3D && !active) {
        if (!set->IsActive()) set->AddToRebar(6, false, true);
    } else if (in3D) {
        set->ShowBar(6);
    } else {
        set->HideBar(6);
    }
}

// The view must not be null. It becomes the central widget, so this window owns it from here on,
// and its later title changes arrive through eventFilter.
void KToolBarFrameMessClass::SetView(QWidget* view) {
    view_ = view;
    setCentralWidget(view);
    setWindowTitle(view->windowTitle());
    if (!view->windowIcon().isNull()) setWindowIcon(view->windowIcon());
    view->installEventFilter(this);
    // A view deleted on its own takes its window with it, as an MDI child goes with its widget.
    viewGone_ = connect(view, &QObject::destroyed, this, [this] {
        // Set before the close, so that code running during the close can tell that the view is
        // already being destroyed.
        viewGoing_ = true;
        if (QMdiSubWindow* sub = SubWindow()) sub->close();
    });
}

bool KToolBarFrameMessClass::eventFilter(QObject* watched, QEvent* event) {
    // The subwindow has a title of its own, so both are updated. The event is then passed on, as
    // the filter only listens.
    if (watched == view_ && event->type() == QEvent::WindowTitleChange) {
        setWindowTitle(view_->windowTitle());
        if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(view_->windowTitle());
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace {

// A one-line field in a bar or a view keeps the keys it types and edits with (letters, Delete, the arrows);
// it answers the question a key's shortcut override asks.
bool FieldTakesKey(QWidget* widget, const QKeyEvent& key) {
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (!field || field->isReadOnly()) return false;
    // The question is put with a copy, so the real event keeps its state. A new event starts out
    // accepted; ignoring it first makes acceptance afterwards mean that the field wants the key.
    QKeyEvent probe(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat());
    probe.ignore();
    // Straight to the field: through the application the question would come back to this filter.
    static_cast<QObject*>(field)->event(&probe);
    return probe.isAccepted();
}

// Gives the key chords of the active child window precedence over the frame's menu shortcuts. Qt
// sends ShortcutOverride before it tries shortcuts: accepting that event keeps the menus from
// acting, and the KeyPress that follows runs the command, once.
class KeyChordFilter : public QObject {
public:
    explicit KeyChordFilter(CMainFrame& frame) : QObject(&frame), frame_(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys for dialogs and other top-level windows are left alone, as are events for objects
        // that are not widgets.
        if (!widget || widget->window() != &frame_) return false;
        const KToolBarFrameMessClass* child = frame_.ActiveToolBarFrame();
        if (!child) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers m = key->modifiers();
        const int command = child->TranslateKey(static_cast<unsigned>(platform::qt::ChordKeyOf(*key)),
                                                m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier);
        // A text field comes before the child's chords: a letter bound to a command is still typed
        // when the focus is in an editable field.
        if (command == 0 || FieldTakesKey(widget, *key)) return false;
        // Taken before the shortcuts of the frame's menus, as the child's keys come first.
        key->accept();
        // Nothing runs on the override event, or the command would be carried out twice for one
        // key.
        if (event->type() == QEvent::KeyPress) frame_.RunCommand(command);
        return true;
    }

private:
    CMainFrame& frame_;
};

} // namespace

// The filter sees the events of the whole application but belongs to the frame, so it is deleted
// and thereby removed together with it.
void InstallKeyChords(CMainFrame& frame) {
    qApp->installEventFilter(new KeyChordFilter(frame));
}

} // namespace frame
