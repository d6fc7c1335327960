// The main frame's commands as data: the two main menus, the accelerator table and the update-UI rules.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace frame {

// Command ids the frame itself handles or the tests name; the others stay plain numbers in the tables.
enum CommandId : int {
    ID_PRINTER_SETUP = 101,
    ID_SETTINGS = 369,
    ID_SET_CALC_MODE = 370,
    ID_MDI_VIEW = 601,
    ID_TOOLBARS_RESET = 643,
    ID_TABBED_VIEW = 745,
    ID_STATIC_MODE = 785,
    ID_IMPORT_WIZARD = 792,
    ID_CLOSE_FRAME = 951,
    ID_CLOSE_VIEW = 999,
    ID_NEW_SESSION = 32779,
    ID_RECALC_OUT_OF_DATE = 32924,
    ID_REDO = 32930,
    ID_UNDO = 32931,
    ID_ADD_ROW = 32955,
    ID_ADD_COLUMN = 32956,
    ID_ZOOM_IN_X = 32786,
    ID_ZOOM_IN_Y = 32789,
    ID_ZOOM_OUT_Y = 32793,
    ID_ZOOM_OUT_X = 32794,
    ID_FLIP_MATRIX = 32912,
    ID_ADD_COMMAND = 32967,
    ID_EDIT_SCRIPT = 32968,
    ID_SAVE_AS = 32971,
    ID_LOAD_SESSION = 32991,
    ID_RUN_SCRIPT = 33482,
    ID_REIMPORT = 33514,
    ID_SAVE = 57603,
    ID_ARRANGE_ICONS = 57649,
    ID_CASCADE = 57650,
    ID_TILE = 57651,
    ID_ABOUT = 57664,
    ID_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_INDICATOR_MODE = 61227,
    ID_INDICATOR_FLIPPED = 61228,
    // Window > Views: 33363 is the main view; the kinds follow (see BuildViewsMenu).
    ID_VIEWS_FIRST = 33363,
    ID_NEW_ROW_PLOT_VIEW = 464,
    ID_NEW_COLUMN_PLOT_VIEW = 496,
    // Window > Toolbars: 33243 + bar number toggles a bar of the active window kind.
    ID_TOOLBAR_TOGGLE_FIRST = 33243,
    ID_TOOLBAR_TOGGLE_LAST = 33343,
};

// One menu entry: a command (id > 0), a separator (id 0 and no text) or a popup (children, id 0).
struct MenuItemDef {
    int id = 0;
    std::string text;
    std::vector<MenuItemDef> children;

    bool IsSeparator() const { return id == 0 && text.empty() && children.empty(); }
    bool IsPopup() const { return id == 0 && !text.empty(); }
};
using MenuDef = std::vector<MenuItemDef>; // the popups of a menu bar

// The pieces every menu table is written with.
MenuItemDef MenuCommand(int id, const char* text);
MenuItemDef MenuSeparator();
MenuItemDef MenuPopup(const char* text, std::vector<MenuItemDef> children);
// Appends the session menu's popup titled `text` to `menu`: the popup appended, or null where the session
// menu has none.
MenuItemDef* TakeSessionPopup(MenuDef& menu, const char* text);
// Puts `items` into the popup in front of its last group (Exit in File), at its end where it has no groups.
void InsertBeforeLastGroup(MenuItemDef& popup, const std::vector<MenuItemDef>& items);
// The parts' items one after the other, for a popup that shares runs of items with another.
std::vector<MenuItemDef> MenuItems(std::initializer_list<std::vector<MenuItemDef>> parts);

// Menu 128: shown while no session exists. Menu 129: the session menu, still with its placeholders.
const MenuDef& StartMenu();
const MenuDef& SessionMenu();
// The menus that window kinds bring along, by menu id (the plot windows' 459); null for an unknown id.
void RegisterKindMenu(int menuId, const MenuDef& menu);
const MenuDef* KindMenu(int menuId);

// Accelerator table 128: key sequences in Qt's portable text form ("Shift+F5") with their commands.
struct Accelerator {
    const char* keys;
    int id;
};
const std::vector<Accelerator>& Accelerators();

// What the update rules read of the session and the frame.
struct FrameState {
    bool running = false;     // the session's busy flag
    bool hasData = false;     // rows x columns is not 0
    bool staticPhase = false; // the session is in its initialisation part
    int recalcMode = 0;
    bool canUndo = false;
    bool canRedo = false;
    bool tabbed = false;
    bool flipped = false; // horizontal flag set, vertical flag clear
    bool activeChild = false; // an MDI child window is active
    bool children = false;       // the MDI client holds a child window
    int panes = 0;               // the panes of the active child that take the focus
    bool minimizedChild = false; // one of them is minimized
    bool currentRow = false;     // the session has a current row
    bool currentColumn = false;  // and a current column
};

struct CommandState {
    bool enabled = true;
    bool checkable = false; // the item shows a check or radio mark
    bool checked = false;
    bool ruled = true;      // false: the rule leaves the item as it is
};

// What the status bar shows for a command and what its button's tip says: the command's prompt in the string
// table (the status text, a line break, the tip), else its menu text for both.
struct CommandPrompt {
    std::string status;
    std::string tip;
};
CommandPrompt PromptOf(int id, const std::string& menuText);

// The update rule of a command; a command without a rule is enabled.
CommandState EvaluateUpdateRule(int id, const FrameState& state);

// The text of status pane 3 (empty while the session is busy) and of pane 4 (empty unless flipped).
std::string ModePaneText(const FrameState& state);
std::string FlippedPaneText(const FrameState& state);

} // namespace frame
