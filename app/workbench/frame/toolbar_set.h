// Toolbar sets: the toolbars and docking bars of one window kind, shown by the main frame while a window of
// that kind is active, their layout as XML, the kind registry, and the menu operations the sets use.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QIcon>
#include <QMenuBar>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class XmlReader;
class XmlWriter;

namespace frame {

class KToolBarSet;

// Builds bar `index` of a set on the frame; null for an index the kind does not know.
using ToolBarCreateCallback = std::function<QWidget*(QMainWindow& frame, int index)>;

// The rebar of a set: its toolbars as bands in the frame's top toolbar area, in band order. A band id is
// the bar number + 1.
class MyRebar {
public:
    struct Band {
        int bar = -1;
        bool lineBreak = false;
    };
    std::vector<Band>& Bands() { return bands_; }
    const std::vector<Band>& Bands() const { return bands_; }
    int IndexOfBar(int bar) const;
    bool hidden = true;

private:
    std::vector<Band> bands_;
};

class KToolBarSet {
public:
    struct Entry {
        QPointer<QWidget> bar;
        bool owned = true;
        bool visible = true;
        bool docked = false;
        bool inRebar = true; // every bar that is not a docking window
        std::string name;
        // A docking window's place when it was last laid out on the screen (empty while it never was).
        QRect placed;
        // The size it is to get once it shows docked: none, its default one (at least what it asks for),
        // or the one the person left.
        enum class Wanted { None, Default, Stored } size = Wanted::None;
    };
    struct KeyChord {
        unsigned code = 0;
        bool shift = false, control = false, alt = false;
        bool operator<(const KeyChord& o) const {
            return std::tie(code, shift, control, alt) < std::tie(o.code, o.shift, o.control, o.alt);
        }
    };

    KToolBarSet() = default;
    ~KToolBarSet();
    KToolBarSet(const KToolBarSet&) = delete;
    KToolBarSet& operator=(const KToolBarSet&) = delete;

    // Binds the set to the frame that shows it and to the kind's menu (may be null).
    void Create(QMainWindow* frame, QMenuBar* menu);
    // Creates bars 0 .. count-1 through the callback (bars it does not give are left out).
    void Define(int count, const std::vector<std::string>& names, const ToolBarCreateCallback& create);
    void SetEntry(int i, const std::string& name, QWidget* bar, bool visible, bool owned);
    void AddToRebar(int i, bool lineBreak, bool visible);
    // Docks a docking window at the side named by the alignment bits (0x1000 left, 0x2000 top, 0x4000
    // right, 0x8000 bottom).
    void DockBar(int i, unsigned side);
    // A band floats at `at` (the top-left corner on the screen) and keeps its place in the band list; a
    // double-click on it, or DockBack, makes it the last band of the rebar again.
    void FloatBar(int i, QPoint at);
    void DockBack(int i);
    bool IsFloating(int i) const;
    void ShowBar(int i);
    void HideBar(int i);
    void ToggleBar(int i);
    // Check mark and enabling of the Window > Toolbars item of bar i.
    bool IsBarVisible(int i) const;
    bool IsToggleEnabled(int i) const;
    void RebuildMenu();
    static void Activate(QMainWindow* frame, bool show, KToolBarSet* set);
    static KToolBarSet* ShownSet(QMainWindow* frame);

    void AddKey(int command, unsigned code, bool shift, bool control, bool alt);
    int TranslateKey(unsigned code, bool shift, bool control, bool alt) const;
    void AddButton(int command, const QString& iconPath, bool addNow);
    // A button whose picture the caller made (a module's TIFF picture); the set keeps its own copy.
    void AddButton(int command, const QImage& picture, bool addNow);
    // Called with the menu that has just received a kept item, so that its caller can connect it.
    using MenuItemInserted = std::function<void(QMenuBar& menu, int command)>;
    // Inserts the item by its path (InsertMenuPath) into the set's menu, or, while the set has none, keeps
    // it and inserts it when Create gives the set its menu. An item kept is inserted into every later
    // menu of the set. Raises KError 168 for a path the menu has already.
    void AddMenuItem(int command, const std::string& path, const std::string& insertBefore, bool marked,
                     MenuItemInserted inserted = {});
    // The items kept for menus still to come.
    std::size_t PendingMenuItems() const;
    // Takes back every key, button and menu item bound to the command (a module that failed part-way).
    void RemoveCommand(int command);

    void WriteState(XmlWriter& writer);
    void ReadState(XmlReader& reader, const ToolBarCreateCallback& create);
    void Clear();

    bool IsDefined() const { return defined_; }
    bool IsActive() const { return active_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    const MyRebar& Rebar() const { return rebar_; }
    QMenuBar* Menu() const { return menu_; }
    // Another menu for the set's windows (the print preview's); its Toolbars menu is rebuilt by the caller.
    void SetMenu(QMenuBar* menu) { menu_ = menu; }
    QMainWindow* Frame() const { return frame_; }
    bool HasCustomButtons() const { return !customButtons_.empty(); }
    // The docked windows that wait for their stored sizes get them once the frame has laid them out; a
    // person who takes hold of the layout keeps it as it is from then on.
    void SchedulePendingSizes();
    void KeepSizesAsTheyAre();

private:
    bool IsRebarBand(int i) const;
    // The places and sizes of the docking windows on the screen now, kept for the layout XML and, when the
    // set `going` leaves the screen, to be given back when it shows again.
    void NotePlaces(bool going);
    // The docked windows that wait for their sizes get them, each edge's column in one go.
    void ApplyPendingSizes();
    void PlaceBands();
    void LayOutCustomToolbar();
    void ClearEntries();

    std::vector<Entry> entries_;
    bool active_ = false;
    MyRebar rebar_;
    bool defined_ = false;
    QPointer<QMainWindow> frame_;
    QPointer<QMenuBar> menu_;
    std::vector<std::pair<int, QIcon>> customButtons_;
    std::map<KeyChord, int> keyMap_;
    struct MenuItem {
        int command = 0;
        std::string path, insertBefore;
        bool marked = false;
        MenuItemInserted inserted;
        QPointer<QMenuBar> in; // the menu that holds it now; none while it waits
    };
    void InsertKeptItems();
    std::vector<MenuItem> menuItems_;
    // Ends with the set, so that a deferred call finds it gone.
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

// The kinds of toolbar set: one set, its bar names and creation callback, its reset function and menu.
struct ToolBarKind {
    KToolBarSet* set = nullptr;
    std::vector<std::string> barNames;
    ToolBarCreateCallback create;
    // Places the bars in the kind's default arrangement (defining the set first).
    std::function<void(KToolBarSet&)> reset;
    int menuId = 0;
};

class ToolBarKindRegistry {
public:
    static ToolBarKindRegistry& Instance();
    // Inserts unless the id is present; true when inserted.
    bool Register(int id, ToolBarKind kind);
    const ToolBarKind* Find(int id) const;
    // The highest registered id + 1.
    int Count() const { return count_; }

private:
    std::map<int, ToolBarKind> kinds_;
    int count_ = 0;
};

// The position of the item whose full text (marks and tab part included) equals `caption`; with
// `beforeSeparator`, a separator just above the match is given instead. -1 when there is none.
int FindMenuItem(const QMenu& menu, const std::string& caption, bool beforeSeparator);
int FindMenuItem(const QMenuBar& menu, const std::string& caption, bool beforeSeparator);
// Inserts a command item by a "\"-separated path, creating the missing submenus; an existing leaf raises
// KError 168. The new item's object name is the command id.
void InsertMenuPath(QMenuBar& menu, int command, const std::string& path, const std::string& insertBefore,
                    bool marked);
// Puts the row and column words in and fills Window > Views from the registered view kinds.
void BuildViewsMenu(QMenuBar& menu);

} // namespace frame
