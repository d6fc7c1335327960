// Toolbar sets over a QMainWindow: the rebar is the frame's top toolbar area, docking windows are dock
// widgets, and the layout is exchanged as the "Toolbars" element of toolbar.cnf.
#include "app/workbench/frame/toolbar_set.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>
#include <algorithm>

#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/commands/row_col_terms_ui.h"
#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/view_kind_registry.h"

namespace frame {

namespace {

// A double-click on a floating band puts it back into the rebar.
class BandDoubleClick : public QObject {
public:
    // The object name is what AddToRebar searches for before it installs a filter, so a toolbar
    // gets one of these however often it is added. The toolbar is the parent and takes the filter
    // with it when it is deleted.
    BandDoubleClick(KToolBarSet* set, int bar, QObject* parent) : QObject(parent), set_(set), bar_(bar) {
        setObjectName("bandDoubleClick");
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // A floating toolbar may report the double-click from its content or from its window
        // border, so both event types count. A docked band fails the IsFloating test, and its
        // double-click goes on to the toolbar as usual.
        if ((type == QEvent::MouseButtonDblClick || type == QEvent::NonClientAreaMouseButtonDblClick) &&
            set_->IsFloating(bar_)) {
            set_->DockBack(bar_);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KToolBarSet* set_;
    int bar_;
};

// The frame lays its docks out again whenever it changes size, the window manager's maximising after the
// first showing among them: the docks of the shown set that wait for their stored sizes get them after each
// such change, until the person first presses a mouse button in the frame (it has settled by then, and a
// drag of a dock's edge is the person's own layout).
class DockSizer : public QObject {
public:
    // The filter sits on the application and not on the frame, because a mouse press is delivered
    // to the child widget under the pointer and a filter on the frame alone would miss it.
    explicit DockSizer(QMainWindow* frame) : QObject(frame), frame_(frame) {
        setObjectName("dockSizer");
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // The filter sees the events of the whole application, so the cheap type test comes before
        // the lookup of the shown set. Every path returns false: the sizer only watches and never
        // swallows an event.
        if (type != QEvent::Resize && type != QEvent::Show && type != QEvent::MouseButtonPress) return false;
        KToolBarSet* set = KToolBarSet::ShownSet(frame_);
        if (!set) return false;
        if (type == QEvent::MouseButtonPress) {
            // The window() test limits this to presses inside the frame. A press in a dialog or in
            // a floating dock, which is a window of its own, leaves the waiting sizes in force.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == frame_) set->KeepSizesAsTheyAre();
        } else if (watched == frame_) {
            // Only the frame's own resize and show events count. Resizing the docks sends resize
            // events to the docks, and reacting to those would schedule the sizes again and again.
            set->SchedulePendingSizes();
        }
        return false;
    }

private:
    QMainWindow* frame_;
};

// Holds at most one shown set per frame. Activate fills it, Activate and Clear take entries out,
// and DockSizer finds through ShownSet the set whose sizes it must schedule.
std::map<QMainWindow*, KToolBarSet*>& ShownSets() {
    static std::map<QMainWindow*, KToolBarSet*> shown;
    return shown;
}

// The bits are tested in the order left, right, bottom, and anything else counts as top. So 0x2000
// gives top, and so does a damaged value such as 0; a value with two bits, such as 0x5000, gives
// left.
Qt::DockWidgetArea AreaOfSide(unsigned side) {
    if (side & 0x1000) return Qt::LeftDockWidgetArea;
    if (side & 0x4000) return Qt::RightDockWidgetArea;
    if (side & 0x8000) return Qt::BottomDockWidgetArea;
    return Qt::TopDockWidgetArea;
}

// The inverse of AreaOfSide for the four single sides: an area written by WriteState as 0x8000 is
// read back as bottom. A dock that is in no area is reported as 0x2000, the same as top.
unsigned SideOfArea(Qt::DockWidgetArea area) {
    switch (area) {
    case Qt::LeftDockWidgetArea: return 0x1000;
    case Qt::RightDockWidgetArea: return 0x4000;
    case Qt::BottomDockWidgetArea: return 0x8000;
    default: return 0x2000;
    }
}

// The text must match exactly, mnemonic ampersand included: "&Window" does not find a menu titled
// "Window". An item with the right text but no submenu is passed over.
QMenu* SubMenuOf(QMenuBar& bar, const QString& title) {
    for (QAction* a : bar.actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}
QMenu* SubMenuOf(QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

// A template because QMenu and QMenuBar both offer actions() but neither derives from the other.
// With beforeSeparator the result is the index of the separator directly above the match, so that
// an insertion there lands in the group above: for items A, separator, B a search for B gives 1
// instead of 2.
template <class M> int FindIn(const M& menu, const std::string& caption, bool beforeSeparator) {
    const QList<QAction*> items = menu.actions();
    const QString text = QString::fromStdString(caption);
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isSeparator() || items[i]->text() != text) continue;
        if (beforeSeparator && i > 0 && items[i - 1]->isSeparator()) return i - 1;
        return i;
    }
    return -1;
}

// Gives at least one part, and keeps empty parts: "A\B" becomes A and B, and "A\" becomes A and an
// empty part. InsertMenuPath relies on the last part being the item and those before it being the
// menus.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto bs = path.find('\\', start);
        parts.push_back(path.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
        if (bs == std::string::npos) break;
        start = bs + 1;
    }
    return parts;
}

} // namespace

// Translates a bar number, which is an index into entries_, to a position in the band list. The
// two differ as soon as bands are reordered: with bands 0, 5, 2 the bar 2 is at position 2 and the
// bar 5 at position 1.
int MyRebar::IndexOfBar(int bar) const {
    for (std::size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].bar == bar) return static_cast<int>(i);
    return -1;
}

KToolBarSet::~KToolBarSet() {
    ClearEntries();
}

// The Views menu is built before the kept items go in, so that a kept path finds the view entries
// in place. Calling this again with another menu bar is how items added earlier, or added without
// a menu, reach the new menu.
void KToolBarSet::Create(QMainWindow* frame, QMenuBar* menu) {
    frame_ = frame;
    menu_ = menu;
    // The sizer has no meta-object of its own: it is found by its name.
    if (frame_ && !frame_->findChild<QObject*>("dockSizer", Qt::FindDirectChildrenOnly)) new DockSizer(frame_);
    if (menu_) BuildViewsMenu(*menu_);
    rebar_.hidden = true;
    InsertKeptItems();
}

// With no menu yet the item is only kept, and Create inserts it later. With a menu, an exception
// from InsertMenuPath reaches the caller before push_back, so a refused item is not kept and is
// not tried again.
void KToolBarSet::AddMenuItem(int command, const std::string& path, const std::string& insertBefore,
                              bool marked, MenuItemInserted inserted) {
    MenuItem item{command, path, insertBefore, marked, std::move(inserted), {}};
    if (menu_) {
        InsertMenuPath(*menu_, command, path, insertBefore, marked);
        item.in = menu_;
        if (item.inserted) item.inserted(*menu_, command);
    }
    menuItems_.push_back(std::move(item));
}

// Without a menu every kept item counts as pending. The second test is needed for that: an item
// never inserted has a null `in`, which would equal a null menu_ and look as if it had been
// inserted.
std::size_t KToolBarSet::PendingMenuItems() const {
    return static_cast<std::size_t>(std::count_if(menuItems_.begin(), menuItems_.end(),
                                                  [this](const MenuItem& m) { return m.in != menu_ || !menu_; }));
}

// A module cannot be told any more: an item whose path the new menu has already is only logged.
void KToolBarSet::InsertKeptItems() {
    if (!menu_) return;
    for (MenuItem& item : menuItems_) {
        // The menu an item was last put into is remembered per item, so a second call for the same
        // menu inserts nothing twice. An item whose path is refused keeps its old mark and stays
        // pending, while the loop goes on with the others.
        if (item.in == menu_) continue;
        try {
            InsertMenuPath(*menu_, item.command, item.path, item.insertBefore, item.marked);
            item.in = menu_;
            if (item.inserted) item.inserted(*menu_, item.command);
        } catch (const std::exception& e) {
            DebugStream() << "ERROR " << e.what() << "\n";
        }
    }
}

// Bars are taken out of the frame's layout before they are deleted. A bar that the set does not
// own is only forgotten: it stays alive and where it is.
void KToolBarSet::ClearEntries() {
    for (Entry& e : entries_) {
        if (e.owned && e.bar) {
            if (frame_) {
                if (auto* tb = qobject_cast<QToolBar*>(e.bar.data())) frame_->removeToolBar(tb);
                if (auto* dock = qobject_cast<QDockWidget*>(e.bar.data())) frame_->removeDockWidget(dock);
            }
            delete e.bar.data();
        }
    }
    entries_.clear();
    // Bands hold indexes into entries_, so the two lists must be emptied together; a band left
    // behind would make PlaceBands index past the end.
    rebar_.Bands().clear();
}

// Builds the bars but gives them no place yet: they become bands through AddToRebar or docks
// through DockBar. A callback may give null for a number, which then has no entry of its own.
// Defining again deletes the owned bars of the earlier definition first.
void KToolBarSet::Define(int count, const std::vector<std::string>& names, const ToolBarCreateCallback& create) {
    if (defined_) ClearEntries();
    for (int i = 0; i < count; ++i) {
        QWidget* bar = create && frame_ ? create(*frame_, i) : nullptr;
        if (bar) SetEntry(i, i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : "", bar, true, true);
    }
    defined_ = true;
    LayOutCustomToolbar();
    RebuildMenu();
}

void KToolBarSet::SetEntry(int i, const std::string& name, QWidget* bar, bool visible, bool owned) {
    if (i < 0) return;
    // The vector is indexed by bar number and may have holes: setting bar 3 when only bar 0 exists
    // grows it to 4 and leaves 1 and 2 without a widget. This is why loops over entries_ test
    // e.bar.
    if (static_cast<int>(entries_.size()) < i + 1) entries_.resize(static_cast<std::size_t>(i) + 1);
    Entry& e = entries_[static_cast<std::size_t>(i)];
    e.bar = bar;
    e.owned = owned;
    e.visible = visible;
    e.docked = false;
    // The widget's type decides where it lives: an XmlStreamControlBar is a docking window,
    // anything else belongs to the rebar.
    e.inRebar = qobject_cast<XmlStreamControlBar*>(bar) == nullptr;
    e.name = name;
    if (bar) {
        // The name is the Toolbars menu's; a docking window keeps the caption it was made with.
        if (e.inRebar || bar->windowTitle().isEmpty()) bar->setWindowTitle(QString::fromStdString(name));
        // An object name the bar already has is left alone, since other code may look the widget
        // up by it.
        if (bar->objectName().isEmpty()) bar->setObjectName(QString::fromStdString(name));
    }
    defined_ = true;
}

// True only for a toolbar standing in the rebar now. A floating band is still in the band list but
// gives false, and so RebuildMenu lists it below the separator with the docking windows.
bool KToolBarSet::IsRebarBand(int i) const {
    if (i < 0 || i >= static_cast<int>(entries_.size())) return false;
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    auto* tb = qobject_cast<QToolBar*>(e.bar.data());
    return e.inRebar && tb && !tb->isFloating() && rebar_.IndexOfBar(i) >= 0;
}

void KToolBarSet::PlaceBands() {
    if (!frame_) return;
    // A floating band stays where the person put it.
    for (const MyRebar::Band& band : rebar_.Bands())
        if (auto* tb = qobject_cast<QToolBar*>(entries_[static_cast<std::size_t>(band.bar)].bar.data()))
            if (!tb->isFloating()) frame_->removeToolBar(tb);
    // All docked bands were taken out above and are added again in list order, because addToolBar
    // appends at the end of the area; adding just a new one could not restore the order of the
    // rest.
    bool first = true;
    for (const MyRebar::Band& band : rebar_.Bands()) {
        Entry& e = entries_[static_cast<std::size_t>(band.bar)];
        auto* tb = qobject_cast<QToolBar*>(e.bar.data());
        if (!tb || tb->isFloating()) continue;
        // The break is dropped for the first band placed, which would otherwise start the area
        // with an empty line. Floating bands do not count as placed, so a band that follows only
        // floating ones is the first.
        if (band.lineBreak && !first) frame_->addToolBarBreak(Qt::TopToolBarArea);
        frame_->addToolBar(Qt::TopToolBarArea, tb);
        // removeToolBar hides the toolbar, so its visibility has to be set again here. A set that
        // is not active keeps its bars hidden and only remembers the wish in e.visible.
        tb->setVisible(active_ && e.visible);
        first = false;
    }
}

// Adding a bar that is already a band keeps its position and its old line break; only the
// visibility changes. The whole rebar is then laid out again by PlaceBands.
void KToolBarSet::AddToRebar(int i, bool lineBreak, bool visible) {
    if (i < 0 || i >= static_cast<int>(entries_.size()) || !entries_[static_cast<std::size_t>(i)].bar) return;
    if (rebar_.IndexOfBar(i) < 0) rebar_.Bands().push_back({i, lineBreak});
    entries_[static_cast<std::size_t>(i)].visible = visible;
    if (auto* tb = qobject_cast<QToolBar*>(entries_[static_cast<std::size_t>(i)].bar.data());
        tb && !tb->findChild<QObject*>("bandDoubleClick", Qt::FindDirectChildrenOnly))
        tb->installEventFilter(new BandDoubleClick(this, i, tb));
    PlaceBands();
}

bool KToolBarSet::IsFloating(int i) const {
    if (i < 0 || i >= static_cast<int>(entries_.size())) return false;
    auto* tb = qobject_cast<QToolBar*>(entries_[static_cast<std::size_t>(i)].bar.data());
    return tb && tb->isFloating();
}

// The bar must already be a band, otherwise the call does nothing; ReadState therefore calls
// AddToRebar first. The band stays in the list while it floats.
void KToolBarSet::FloatBar(int i, QPoint at) {
    if (i < 0 || i >= static_cast<int>(entries_.size()) || !frame_) return;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    auto* tb = qobject_cast<QToolBar*>(e.bar.data());
    if (!tb || rebar_.IndexOfBar(i) < 0) return;
    // A stored corner may come from another screen layout: it is kept on the desktop.
    const QScreen* screen = frame_->screen() ? frame_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableVirtualGeometry();
        // Leaves a strip of the bar within reach: on a desktop spanning 0 to 1919 a stored x of
        // 3000 becomes 1879. The inner max keeps the upper limit from falling below the lower one
        // on a very small desktop, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), desk.left(), std::max(desk.left(), desk.right() - 40)));
        at.setY(std::clamp(at.y(), desk.top(), std::max(desk.top(), desk.bottom() - 20)));
    }
    // These flags make the toolbar a window of its own, which is what isFloating reports. Changing
    // window flags also hides a widget, so setVisible has to come after.
    tb->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    tb->adjustSize();
    tb->move(at);
    tb->setVisible(active_ && e.visible);
}

// The band returns at the end of the rebar on the current line, not at its former position: with
// bands 0, 2, 5 docking 2 back gives 0, 5, 2. The flags are reset before PlaceBands, which skips
// bars that still float.
void KToolBarSet::DockBack(int i) {
    if (!IsFloating(i)) return;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    auto* tb = qobject_cast<QToolBar*>(e.bar.data());
    tb->setWindowFlags(Qt::Widget);
    const int at = rebar_.IndexOfBar(i);
    if (at >= 0) rebar_.Bands().erase(rebar_.Bands().begin() + at);
    rebar_.Bands().push_back({i, false});
    PlaceBands();
}

// Works for docking windows only and makes the bar wanted as visible, whatever it was before;
// HideBar clears that again right after its own call. The default size is marked as waiting and
// given once the frame has laid the dock out.
void KToolBarSet::DockBar(int i, unsigned side) {
    if (i < 0 || i >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    auto* dock = qobject_cast<QDockWidget*>(e.bar.data());
    if (!dock || !frame_) return;
    e.docked = true;
    e.visible = true;
    e.size = Entry::Wanted::Default;
    frame_->addDockWidget(AreaOfSide(side), dock);
    dock->setVisible(active_);
    SchedulePendingSizes();
}

// Must run while the docks are still visible, because hidden ones are skipped. Activate therefore
// calls it before it hides a set, and WriteState calls it before it writes the sizes.
void KToolBarSet::NotePlaces(bool going) {
    if (!frame_) return;
    for (Entry& e : entries_) {
        auto* dock = qobject_cast<QDockWidget*>(e.bar.data());
        if (!dock || !dock->isVisible()) continue;
        const Qt::DockWidgetArea area = frame_->dockWidgetArea(dock);
        e.placed = dock->geometry();
        // A size still to be given stays the one kept: the frame may not have settled yet.
        if (e.size != Entry::Wanted::None) continue;
        // The size is kept apart for floating and docked and, when docked, by whether the bar
        // stands at a side edge, since a dock at the left or right has other proportions than one
        // at the top or bottom.
        if (auto* bar = qobject_cast<XmlStreamControlBar*>(dock))
            bar->KeepSize(dock->isFloating(), area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea);
        // The docks of a set that goes lose their room to the next set's: they get it back when it returns.
        if (going && !dock->isFloating()) e.size = Entry::Wanted::Stored;
    }
}

// The marks in e.size are not cleared here: they stay until KeepSizesAsTheyAre, so the same sizes
// can be given again after each change of the frame's size. Each edge is handled on its own, with
// all its waiting docks in one call.
void KToolBarSet::ApplyPendingSizes() {
    if (!frame_ || !active_) return;
    for (const Qt::DockWidgetArea area :
         {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea}) {
        const bool leftOrRight = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        QList<QDockWidget*> docks;
        QList<int> along, across;
        for (Entry& e : entries_) {
            auto* bar = qobject_cast<XmlStreamControlBar*>(e.bar.data());
            if (!bar || e.size == Entry::Wanted::None || !bar->isVisible() || bar->isFloating() ||
                frame_->dockWidgetArea(bar) != area)
                continue;
            // A size worked out from a small client area may be nothing: the bar then takes its least. A
            // default size across the edge is at least what the bar's content asks for in the font in use.
            QSize size = bar->DockSize(false, leftOrRight).expandedTo(bar->minimumSizeHint()).expandedTo({16, 16});
            const QSize wish = bar->sizeHint();
            // Only a default size is raised to the size hint. With a computed width of 90 and a
            // hint of 180, a left dock gets 180 when the size is a default, but stays at 90 when
            // it is a stored one, provided its minimum allows that.
            const int acrossWish = e.size == Entry::Wanted::Default ? (leftOrRight ? wish.width() : wish.height()) : 0;
            docks.push_back(bar);
            along.push_back(leftOrRight ? size.height() : size.width());
            across.push_back(std::max(leftOrRight ? size.width() : size.height(), acrossWish));
        }
        if (docks.isEmpty()) continue;
        // First the lengths along the edge, given for all docks together so that the frame shares
        // the edge out in their proportion.
        frame_->resizeDocks(docks, along, leftOrRight ? Qt::Vertical : Qt::Horizontal);
        // Then the thickness. Docks stacked along an edge share it, so one dock is asked to take
        // the largest wish: widths of 200, 260 and 180 at the left edge make it 260.
        frame_->resizeDocks({docks.front()}, {*std::max_element(across.begin(), across.end())},
                            leftOrRight ? Qt::Horizontal : Qt::Vertical);
    }
}

// From here on the sizes on the screen are the ones that count: with nothing waiting,
// ApplyPendingSizes passes the docks over and NotePlaces records what the person has dragged.
void KToolBarSet::KeepSizesAsTheyAre() {
    for (Entry& e : entries_) e.size = Entry::Wanted::None;
}

// The frame lays the docks out when the event loop runs next; the sizes are given after that.
void KToolBarSet::SchedulePendingSizes() {
    if (!frame_ || !active_) return;
    // Two lifetimes are covered: with the frame as context the call is dropped when the frame is
    // deleted, and the weak pointer stops it when the set itself has gone before the event loop
    // runs.
    QTimer::singleShot(0, frame_.data(), [this, alive = std::weak_ptr<const int>(lifetime_)] {
        if (!alive.expired()) ApplyPendingSizes();
    });
}

void KToolBarSet::ShowBar(int i) {
    if (i < 0 || i >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    if (!e.bar) return;
    // A docking window that has not been docked goes to the left edge, since show() alone would
    // not give it a place in the frame.
    if (!e.inRebar && !e.docked) DockBar(i, 0x1000);
    e.visible = true;
    if (active_) e.bar->show();
}

void KToolBarSet::HideBar(int i) {
    if (i < 0 || i >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    if (!e.bar) return;
    // A docking window that never was docked is docked first, so that showing it later puts it somewhere.
    if (!e.inRebar && !e.docked) DockBar(i, 0x1000);
    e.visible = false;
    e.bar->hide();
}

void KToolBarSet::ToggleBar(int i) {
    if (IsBarVisible(i)) HideBar(i);
    else ShowBar(i);
}

// For the active set the widget itself is asked, as the person may have closed a dock without
// going through HideBar. The bars of an inactive set are all hidden, so there the remembered wish
// is the answer.
bool KToolBarSet::IsBarVisible(int i) const {
    if (i < 0 || i >= static_cast<int>(entries_.size())) return false;
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    if (!e.bar) return false;
    return active_ ? e.bar->isVisible() : e.visible;
}

// Bar 0 is the toolbar that LayOutCustomToolbar fills; without custom buttons there is nothing to
// show, so its toggle is disabled.
bool KToolBarSet::IsToggleEnabled(int i) const {
    return i != 0 || HasCustomButtons();
}

void KToolBarSet::RebuildMenu() {
    if (!menu_) return;
    QMenu* window = SubMenuOf(*menu_, "&Window");
    QMenu* toolbars = window ? SubMenuOf(*window, "Toolbars") : nullptr;
    if (!toolbars) return;
    const QList<QAction*> items = toolbars->actions();
    // The first two items of the menu are fixed and stay; everything after them is built anew. The
    // loop runs over a copy of the action list, so removing items does not shift the indexes.
    for (int k = 2; k < items.size(); ++k) {
        toolbars->removeAction(items[k]);
        delete items[k];
    }
    auto add = [&](int i) {
        QAction* a = toolbars->addAction(QString::fromStdString(entries_[static_cast<std::size_t>(i)].name));
        // The command number carries the bar number: the toggle for bar 3 is
        // ID_TOOLBAR_TOGGLE_FIRST + 3. The entry's index is used and not its menu position,
        // because the two lists below are ordered differently.
        a->setObjectName(QString::number(ID_TOOLBAR_TOGGLE_FIRST + i));
        a->setData(ID_TOOLBAR_TOGGLE_FIRST + i);
        a->setCheckable(true);
    };
    for (const MyRebar::Band& band : rebar_.Bands())
        if (IsRebarBand(band.bar)) add(band.bar);
    toolbars->addSeparator();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[static_cast<std::size_t>(i)].bar && !IsRebarBand(i)) add(i);
}

KToolBarSet* KToolBarSet::ShownSet(QMainWindow* frame) {
    auto it = ShownSets().find(frame);
    return it == ShownSets().end() ? nullptr : it->second;
}

// A frame shows one set at a time, so showing a set first puts away the one shown before. A call
// that would not change the set's state returns at once and leaves the frame as it is.
void KToolBarSet::Activate(QMainWindow* frame, bool show, KToolBarSet* set) {
    if (!set || set->active_ == show) return;
    set->active_ = show;
    if (KToolBarSet* old = ShownSet(frame); old && old != set) {
        // The order matters: places are noted while the docks are visible, then each bar's
        // visibility is saved, and only then is it hidden. Hiding first would save every bar as
        // unwanted, and the set would come back empty.
        old->NotePlaces(true);
        old->active_ = false;
        old->rebar_.hidden = true;
        for (std::size_t i = 0; i < old->entries_.size(); ++i) {
            KToolBarSet::Entry& e = old->entries_[i];
            if (!e.bar) continue;
            e.visible = e.bar->isVisible();
            e.bar->hide();
        }
    }
    if (!show) {
        if (ShownSet(frame) == set) {
            set->NotePlaces(true);
            for (Entry& e : set->entries_)
                if (e.bar) {
                    e.visible = e.bar->isVisible();
                    e.bar->hide();
                }
            ShownSets().erase(frame);
        }
        return;
    }
    ShownSets()[frame] = set;
    set->rebar_.hidden = false;
    for (Entry& e : set->entries_)
        if (e.bar) e.bar->setVisible(e.visible);
    // The docks now showing are laid out by the frame on the next pass of the event loop, and
    // those put away with NotePlaces(true) get their earlier sizes back after that.
    set->SchedulePendingSizes();
}

void KToolBarSet::AddKey(int command, unsigned code, bool shift, bool control, bool alt) {
    // A chord has one command: binding it again replaces the earlier one, while one command may
    // have several chords.
    keyMap_[KeyChord{code, shift, control, alt}] = command;
}

int KToolBarSet::TranslateKey(unsigned code, bool shift, bool control, bool alt) const {
    auto it = keyMap_.find(KeyChord{code, shift, control, alt});
    return it == keyMap_.end() ? 0 : it->second;
}

// With addNow false the button is only recorded, so a caller adding several can have the toolbar
// laid out once, with the last of them.
void KToolBarSet::AddButton(int command, const QString& iconPath, bool addNow) {
    customButtons_.emplace_back(command, QIcon(iconPath));
    if (addNow) LayOutCustomToolbar();
}

void KToolBarSet::AddButton(int command, const QImage& picture, bool addNow) {
    customButtons_.emplace_back(command, QIcon(QPixmap::fromImage(picture)));
    if (addNow) LayOutCustomToolbar();
}

// Removes all chords of the command, not just the first. Dropping the kept menu record stops
// InsertKeptItems from putting the command into a menu bar given to Create later.
void KToolBarSet::RemoveCommand(int command) {
    for (auto it = keyMap_.begin(); it != keyMap_.end();)
        it = it->second == command ? keyMap_.erase(it) : std::next(it);
    const auto before = customButtons_.size();
    std::erase_if(customButtons_, [command](const auto& b) { return b.first == command; });
    if (customButtons_.size() != before) LayOutCustomToolbar();
    std::erase_if(menuItems_, [command](const MenuItem& m) { return m.command == command; });
}

void KToolBarSet::LayOutCustomToolbar() {
    if (entries_.empty()) return;
    auto* custom = qobject_cast<QToolBar*>(entries_[0].bar.data());
    if (!custom) return;
    // Only actions marked with the customButton property are replaced, so other actions on this
    // toolbar survive. The marked ones are deleted and made again from customButtons_, which keeps
    // repeated calls from doubling them.
    for (QAction* a : custom->actions())
        if (a->property("customButton").toBool()) {
            custom->removeAction(a);
            delete a;
        }
    for (const auto& [command, icon] : customButtons_) {
        QAction* a = custom->addAction(icon, QString());
        a->setObjectName(QString::number(command));
        a->setData(command);
        a->setProperty("customButton", true);
        // A module's button runs its script as the key and the menu item do.
        QObject::connect(a, &QAction::triggered, custom, [id = command] {
            if (CMainFrame* frame = GetMainFrame()) frame->RunCommand(id);
        });
    }
}

void KToolBarSet::WriteState(XmlWriter& writer) {
    // An undefined set still writes its element, with Defined false and no children; ReadState
    // then leaves the set undefined.
    XmlWriteNode node(writer, "Toolbars");
    node.WriteAttribute("Defined", defined_);
    if (!defined_) return;
    // Bands in their current order on the screen: the user may have dragged them.
    std::vector<int> order;
    if (frame_) {
        std::vector<std::pair<std::pair<int, int>, int>> placed;
        for (const MyRebar::Band& band : rebar_.Bands())
            if (auto* tb = qobject_cast<QToolBar*>(entries_[static_cast<std::size_t>(band.bar)].bar.data()))
                if (!tb->isFloating()) placed.push_back({{tb->y(), tb->x()}, band.bar});
        // Sorts by line and then by position in the line: bands at y 0 x 300, y 0 x 0 and y 26 x 0
        // come out as second, first, third. Floating bands have no place here and are appended
        // afterwards.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Hidden bands keep no geometry: they keep their place in the band list instead.
        bool anyHidden = false;
        for (const MyRebar::Band& band : rebar_.Bands())
            if (!entries_[static_cast<std::size_t>(band.bar)].bar->isVisible()) anyHidden = true;
        if (anyHidden || !active_) {
            for (const MyRebar::Band& band : rebar_.Bands()) order.push_back(band.bar);
        } else {
            for (const auto& p : placed) order.push_back(p.second);
            for (const MyRebar::Band& band : rebar_.Bands())
                if (std::find(order.begin(), order.end(), band.bar) == order.end()) order.push_back(band.bar);
        }
    }
    // Brings the recorded places and kept sizes up to date before the entries are written. For an
    // inactive set they were recorded when it was hidden.
    if (active_) NotePlaces(false);
    auto writeEntry = [&](int i) {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        XmlWriteNode t(writer, "Toolbar");
        t.WriteAttribute("Name", e.name);
        t.WriteAttribute("Rebar", e.inRebar);
        t.WriteAttribute("Number", static_cast<unsigned>(i));
        const bool visible = active_ ? e.bar->isVisible() : e.visible;
        t.WriteAttribute("Visible", visible);
        auto* tb = qobject_cast<QToolBar*>(e.bar.data());
        auto* dock = qobject_cast<QDockWidget*>(e.bar.data());
        const bool floating = (tb && tb->isFloating()) || (dock && dock->isFloating());
        t.WriteAttribute("Floating", floating);
        if (e.inRebar) {
            if (floating) {
                t.WriteAttribute("Left", e.bar->x());
                t.WriteAttribute("Top", e.bar->y());
            } else {
                // -1: a toolbar of the set that is not (yet) a band of the rebar.
                const auto at = std::find(order.begin(), order.end(), i);
                const int index = at == order.end() ? -1 : static_cast<int>(at - order.begin());
                t.WriteAttribute("Index", index);
                bool lineBreak = false;
                // The frame knows about breaks for bars in its layout; if it reports none, the
                // break asked for in the band list is written instead. The first band never gets
                // one.
                if (tb && frame_ && index > 0) lineBreak = frame_->toolBarBreak(tb);
                if (!lineBreak) {
                    const int bandIndex = rebar_.IndexOfBar(i);
                    if (bandIndex > 0) lineBreak = rebar_.Bands()[static_cast<std::size_t>(bandIndex)].lineBreak;
                }
                t.WriteAttribute("Break", lineBreak);
            }
        } else {
            const unsigned side = dock && frame_ ? SideOfArea(frame_->dockWidgetArea(dock)) : 0x1000u;
            t.WriteAttribute("Side", static_cast<int>(side));
            // Where it last stood on the screen: the order of the docks along each edge comes from it.
            const QRect r = e.placed.isValid() ? e.placed : e.bar->geometry();
            t.WriteAttribute("Left", r.left());
            // QRect's right() and bottom() are inclusive, the stored edges are not: a dock at 0
            // with a width of 200 has right() 199 and is stored as 200. ReadState takes the 1 off
            // again.
            t.WriteAttribute("Right", r.right() + 1);
            t.WriteAttribute("Top", r.top());
            t.WriteAttribute("Bottom", r.bottom() + 1);
            if (auto* bar = qobject_cast<XmlStreamControlBar*>(e.bar.data())) bar->WriteSizes(writer);
        }
    };
    std::vector<bool> written(entries_.size(), false);
    // Bands are written first and in screen order, because ReadState adds them to the rebar in the
    // order of the elements and uses Index only to tell whether the bar is a band. The bars left
    // over follow by number.
    for (int bar : order) {
        if (bar < 0 || bar >= static_cast<int>(entries_.size()) || !entries_[static_cast<std::size_t>(bar)].bar) continue;
        writeEntry(bar);
        written[static_cast<std::size_t>(bar)] = true;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].bar && !written[i]) writeEntry(static_cast<int>(i));
}

// The current bars are dropped even when the element is missing or says undefined, so afterwards
// the set holds what was read or nothing. Custom buttons, keys and menu items are not part of the
// layout and stay.
void KToolBarSet::ReadState(XmlReader& reader, const ToolBarCreateCallback& create) {
    XmlReadNode node(reader, "Toolbars");
    bool defined = false;
    reader.ReadAttribute("Defined", defined);
    if (defined_) {
        ClearEntries();
        defined_ = false;
    }
    if (!node.Found() || !defined) return;
    // The docking windows are docked once all are read, along each edge in the order they stood there.
    struct Docked {
        int bar;
        unsigned side;
        QRect place;
        bool floating;
    };
    std::vector<Docked> docked;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        XmlReadNode t(reader, "Toolbar");
        unsigned number = 0;
        reader.ReadAttribute("Number", number);
        if (!reader.Ok()) break;
        // Bar numbers above the toggle range could never be reached from the menu: such an entry is damage.
        if (number > static_cast<unsigned>(ID_TOOLBAR_TOGGLE_LAST - ID_TOOLBAR_TOGGLE_FIRST)) continue;
        QWidget* bar = create && frame_ ? create(*frame_, static_cast<int>(number)) : nullptr;
        if (!bar) continue;
        const int i = static_cast<int>(number);
        std::string name = reader.ReadAttribute("Name");
        bool visible = true, inRebar = true, floating = false;
        reader.ReadAttribute("Visible", visible);
        reader.ReadAttribute("Rebar", inRebar);
        if (i < static_cast<int>(entries_.size()) && entries_[static_cast<std::size_t>(i)].bar) {
            delete bar; // a second element for the same bar
            continue;
        }
        SetEntry(i, name, bar, visible, true);
        reader.ReadAttribute("Floating", floating);
        Entry& e = entries_[static_cast<std::size_t>(i)];
        if (e.inRebar) {
            // A band stored floating comes back floating where it was.
            int left = 0, top = 0, index = 0;
            bool lineBreak = false;
            if (floating) {
                reader.ReadAttribute("Left", left);
                reader.ReadAttribute("Top", top);
            } else {
                reader.ReadAttribute("Index", index);
                reader.ReadAttribute("Break", lineBreak);
            }
            // A negative Index marks a toolbar that was no band when it was written: it keeps its
            // entry and can be listed in the menu, but gets no place in the rebar.
            if (floating || index >= 0) AddToRebar(i, lineBreak, visible);
            if (floating) FloatBar(i, QPoint(left, top));
        } else {
            int side = 0x1000, left = 0, right = 0, top = 0, bottom = 0;
            reader.ReadAttribute("Side", side);
            reader.ReadAttribute("Left", left);
            reader.ReadAttribute("Right", right);
            reader.ReadAttribute("Top", top);
            reader.ReadAttribute("Bottom", bottom);
            auto* control = qobject_cast<XmlStreamControlBar*>(bar);
            if (control) control->ReadSizes(reader);
            docked.push_back({i, static_cast<unsigned>(side), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                              floating});
            // Set already here, although the dock is added to the frame further down, so that
            // ShowBar and HideBar do not send it to the left edge later.
            e.docked = true;
        }
    }
    // The sort key runs along the edge first: top, then left, for a side edge, and the other way
    // round for the top and bottom. Two left docks stored at top 300 and top 0 are thus docked
    // with the second one first.
    const auto along = [](const Docked& d) {
        const bool leftOrRight = AreaOfSide(d.side) == Qt::LeftDockWidgetArea ||
                                 AreaOfSide(d.side) == Qt::RightDockWidgetArea;
        return leftOrRight ? std::pair(d.place.top(), d.place.left()) : std::pair(d.place.left(), d.place.top());
    };
    std::stable_sort(docked.begin(), docked.end(), [&along](const Docked& a, const Docked& b) {
        const Qt::DockWidgetArea x = AreaOfSide(a.side), y = AreaOfSide(b.side);
        return x != y ? x < y : along(a) < along(b);
    });
    for (const Docked& d : docked) {
        Entry& e = entries_[static_cast<std::size_t>(d.bar)];
        auto* dock = qobject_cast<QDockWidget*>(e.bar.data());
        if (!dock || !frame_) continue;
        frame_->addDockWidget(AreaOfSide(d.side), dock);
        e.placed = d.place;
        // A floating window has no share in an edge, so no size waits for it; a docked one waits
        // for its stored size until the frame has settled.
        e.size = d.floating ? Entry::Wanted::None : Entry::Wanted::Stored;
        if (d.floating) {
            // Floating comes before the move, since the frame's layout decides the position of a
            // window that is still docked.
            dock->setFloating(true);
            dock->move(d.place.topLeft());
        }
    }
    // A reader that failed on the way leaves no half-built set: the bars made so far are deleted
    // and the set is undefined. Visibility is applied only after all bars are placed, since
    // docking and floating may change it.
    if (reader.Ok()) {
        LayOutCustomToolbar();
        for (Entry& e : entries_)
            if (e.bar) e.bar->setVisible(active_ && e.visible);
        RebuildMenu();
        SchedulePendingSizes();
    } else {
        ClearEntries();
        defined_ = false;
    }
}

// Also forgets buttons, keys and kept menu items, which ClearEntries leaves. The frame and the
// menu bar are kept, so the set can be defined again without another Create.
void KToolBarSet::Clear() {
    ClearEntries();
    customButtons_.clear();
    keyMap_.clear();
    menuItems_.clear();
    if (frame_ && ShownSet(frame_) == this) ShownSets().erase(frame_);
    active_ = false;
    defined_ = false;
}

ToolBarKindRegistry& ToolBarKindRegistry::Instance() {
    static ToolBarKindRegistry registry;
    return registry;
}

// The first registration of an id wins and a second is refused with false. The count is the
// highest id plus one, not the number of kinds: registering 7 and then 3 gives 8, so ids below it
// may be unused.
bool ToolBarKindRegistry::Register(int id, ToolBarKind kind) {
    if (kinds_.count(id)) return false;
    kinds_.emplace(id, std::move(kind));
    count_ = std::max(count_, id + 1);
    return true;
}

const ToolBarKind* ToolBarKindRegistry::Find(int id) const {
    auto it = kinds_.find(id);
    return it == kinds_.end() ? nullptr : &it->second;
}

int FindMenuItem(const QMenu& menu, const std::string& caption, bool beforeSeparator) {
    return FindIn(menu, caption, beforeSeparator);
}
int FindMenuItem(const QMenuBar& menu, const std::string& caption, bool beforeSeparator) {
    return FindIn(menu, caption, beforeSeparator);
}

// Walks down the path, entering menus that exist and creating those that do not. A refusal can
// only come before anything was created, since a new menu is empty and has nothing to clash with;
// a throw therefore leaves the menu bar unchanged.
void InsertMenuPath(QMenuBar& bar, int command, const std::string& path, const std::string& insertBefore,
                    bool marked) {
    const std::vector<std::string> levels = SplitPath(path);
    const std::vector<std::string> before = SplitPath(insertBefore);
    QMenu* current = nullptr; // null: the menu bar itself
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const std::string& level = levels[k];
        const std::string beforeLevel = k < before.size() ? before[k] : std::string();
        const bool last = k + 1 == levels.size();
        const int found = current ? FindMenuItem(*current, level, false) : FindMenuItem(bar, level, false);
        QList<QAction*> items = current ? current->actions() : bar.actions();
        if (found >= 0) {
            // Two clashes are refused: the last level already exists, so the item would appear
            // twice, or an earlier level is a plain item that cannot hold the rest of the path.
            if (last || !items[found]->menu()) {
                ArgString text(LoadResString(kStrMenuItemParse));
                text.Arg(path).Arg(insertBefore);
                throw KError(text.text);
            }
            current = items[found]->menu();
            continue;
        }
        const int at = current ? FindMenuItem(*current, beforeLevel, true) : FindMenuItem(bar, beforeLevel, true);
        // The index fits the list taken above because nothing has been inserted since. A null
        // anchor makes insertAction append, so an unknown insertBefore puts the item at the end
        // instead of failing.
        QAction* anchor = at >= 0 ? items[at] : nullptr;
        QWidget* owner = current ? static_cast<QWidget*>(current) : static_cast<QWidget*>(&bar);
        if (last) {
            auto* item = new QAction(QString::fromStdString(level), owner);
            item->setObjectName(QString::number(command));
            item->setData(command);
            if (marked) item->setIcon(QIcon(":/icons/module-marker.svg"));
            owner->insertAction(anchor, item);
        } else {
            auto* sub = new QMenu(QString::fromStdString(level), owner);
            owner->insertAction(anchor, sub->menuAction());
            current = sub;
        }
    }
}

void BuildViewsMenu(QMenuBar& bar) {
    ApplyRowColTerms(bar);
    QMenu* window = SubMenuOf(bar, "&Window");
    QMenu* views = window ? SubMenuOf(*window, "Views") : nullptr;
    if (!views) return;
    const ViewKindRegistry& kinds = ViewKindRegistry::Instance();
    const int n = kinds.Count();
    auto add = [&](const std::string& text, int id) {
        QAction* a = views->addAction(QString::fromStdString(text));
        a->setObjectName(QString::number(id));
        a->setData(id);
    };
    // Kind 0 gets no plain entry, though the loop for transposed views below includes it.
    for (int i = 1; i < n; ++i)
        if (auto k = kinds.Find(i); k && k->menu) add(k->name + " View", ID_VIEWS_FIRST + i);
    views->addSeparator();
    for (int i = 0; i < n; ++i)
        if (auto k = kinds.Find(i); k && k->menu && k->transposed)
            add("Transposed " + k->name + " View", ID_VIEWS_FIRST + 1 + n + i);
}

} // namespace frame
