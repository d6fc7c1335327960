// The menus, accelerators and update rules of the main frame, as the frame and its tests read them.
#include "app/workbench/frame/frame_commands.h"

#include <map>
#include <set>

#include "foundation/arg_string.h"

namespace frame {

// Builds the menu bars as trees of plain items and works out, from a snapshot of the frame's
// state, whether a command is enabled, checkable or checked. The command id ties the parts
// together: the same number stands in the menu tables, the accelerator table and the update rules,
// so a new command may need an entry in each. The two main menus and the accelerators are built on
// first use and handed out by const reference; a popup meant for another menu is copied out first.
// Menus of window kinds sit in one shared map, where a lookup finds only what was registered
// before it.
MenuItemDef MenuCommand(int id, const char* text) {
    return MenuItemDef{id, text, {}};
}
// The default values (id 0, no text, no children) are exactly what IsSeparator tests for, so a new
// field in MenuItemDef must not disturb them.
MenuItemDef MenuSeparator() {
    return MenuItemDef{};
}
// The title must not be empty: with id 0, IsPopup recognises a popup by its text alone, and an
// untitled one without children would pass for a separator.
MenuItemDef MenuPopup(const char* text, std::vector<MenuItemDef> children) {
    return MenuItemDef{0, text, std::move(children)};
}
// Compares titles exactly, ampersand included, and looks at the top level only. The session menu
// has "File" but not "&File", so asking for the latter gives null and leaves `menu` unchanged.
MenuItemDef* TakeSessionPopup(MenuDef& menu, const char* text) {
    for (const MenuItemDef& popup : SessionMenu())
        if (popup.text == text) {
            // Appends a copy, so the caller can alter the popup without touching the shared
            // session menu.
            menu.push_back(popup);
            // The pointer goes into the vector's storage, so it holds only until `menu` grows
            // again. Finish changing one popup before taking the next.
            return &menu.back();
        }
    return nullptr;
}

// Only the popup's direct children are scanned, not those of nested popups. `items` must not be
// the popup's own children, since a vector cannot insert a range of itself. Pointers to the
// children are invalid afterwards.
void InsertBeforeLastGroup(MenuItemDef& popup, const std::vector<MenuItemDef>& items) {
    std::vector<MenuItemDef>& children = popup.children;
    auto at = children.end();
    // The loop does not stop at a match, so `at` ends on the last separator. Inserting there keeps
    // that separator between the new items and the last group: in the session's File popup, new
    // items land after "Printer Setup..." and the separator before "E&xit" stays.
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->IsSeparator()) at = it;
    children.insert(at, items.begin(), items.end());
}

// Joins the runs exactly as given and adds no separators between them; a part that should start a
// new group must bring its own.
std::vector<MenuItemDef> MenuItems(std::initializer_list<std::vector<MenuItemDef>> parts) {
    std::vector<MenuItemDef> items;
    for (const std::vector<MenuItemDef>& part : parts)
        items.insert(items.end(), part.begin(), part.end());
    return items;
}

namespace {

MenuDef MakeStartMenu() {
    return {
        MenuPopup("&File", {MenuCommand(792, "&Import Wizard"), MenuCommand(32779, "&New Session"),
                            MenuCommand(32991, "&Load..."), MenuSeparator(), MenuCommand(369, "&Settings..."),
                            MenuCommand(57665, "E&xit"), MenuCommand(57664, "&About...")}),
        MenuPopup("&Script", {MenuCommand(32968, "Edit &Script..."), MenuCommand(33482, "Run Script...")}),
        MenuPopup("&Window", {MenuCommand(57650, "&Cascade"), MenuCommand(57651, "&Tile"),
                              MenuCommand(57649, "&Arrange Icons"), MenuSeparator(),
                              MenuCommand(601, "MDI View"), MenuCommand(745, "Tabbed View")}),
    };
}

// The popup titles double as lookup keys for TakeSessionPopup, so changing one, even just moving
// its ampersand, makes lookups by the old title return null. The placeholders such as _GENE_ and
// _CHAR_ are still literal text here. Separators also matter beyond looks: the last one in a popup
// marks where InsertBeforeLastGroup puts its items.
MenuDef MakeSessionMenu() {
    return {
        MenuPopup("File", {MenuCommand(32779, "&New Session"), MenuCommand(32991, "&Load Session..."),
                           MenuCommand(57603, "&Save  Session..."), MenuCommand(32971, "Save Session As..."),
                           MenuCommand(792, "&Import Wizard..."),
                           MenuPopup("Export Session",
                                     {MenuCommand(679, "As Template..."), MenuCommand(680, "As Script..."),
                                      MenuCommand(32928, "As &Report...")}),
                           MenuSeparator(), MenuCommand(369, "Settings..."), MenuSeparator(),
                           MenuCommand(32799, "Print Preview"), MenuCommand(101, "Printer Setup..."),
                           MenuSeparator(), MenuCommand(57665, "E&xit"), MenuCommand(57664, "&About...")}),
        MenuPopup("&Edit", {MenuCommand(32931, "Undo\tCtrl+Z"),
                            MenuCommand(32930, "Redo\tCtrl+R"),
                            MenuSeparator(),
                            MenuCommand(32903, "&Clear Selection\tF4"),
                            MenuCommand(727, "Clear _GENE_ Selection\tF5"),
                            MenuCommand(32907, "&Invert _GENE_ Selection"),
                            MenuCommand(32954, "_GENE_ Selection from &Query...\tCtrl+Q"),
                            MenuCommand(33507, "_GENE_ Selection to Statistics Report"),
                            MenuSeparator(),
                            MenuCommand(728, "Clear _CHAR_ Selection\tShift F5"),
                            MenuCommand(32906, "&Invert _CHAR_ Selection"),
                            MenuCommand(805, "_CHAR_ Selection from &Query...\tShift+Ctrl+Q"),
                            MenuCommand(33508, "_CHAR_ Selection to Statistics Report"),
                            MenuSeparator(),
                            MenuCommand(370, "Set Calculation Mode"),
                            MenuCommand(681, "Apply Template..."),
                            MenuSeparator(),
                            MenuCommand(33471, "Edit _GENE_ Entry..."),
                            MenuCommand(810, "Edit _CHAR_ Entry..."),
                            MenuCommand(32955, "Add _GENE_..."),
                            MenuCommand(32956, "Add _CHAR_..."),
                            MenuCommand(32957, "Remove _GENE_..."),
                            MenuCommand(32958, "Remove _CHAR_..."),
                            MenuCommand(32945, "Set Key Field...")}),
        MenuPopup("&View", {MenuCommand(32912, "Flip Data Matrix"), MenuCommand(712, "Color Value Table..."),
                            MenuCommand(822, "View Similarity Matrix"), MenuSeparator(),
                            MenuCommand(440, "Show Profile Error Bars"), MenuSeparator(),
                            MenuCommand(437, "Show Profiles Left"), MenuCommand(735, "Show Profiles Right"),
                            MenuSeparator(), MenuCommand(32942, "Arrange Row..."),
                            MenuCommand(32943, "Arrange Column...")}),
        MenuPopup("&Subset", {MenuCommand(32911, "&Selection to Subset..."),
                              MenuCommand(32952, "&Edit Subset..."), MenuCommand(32953, "&Delete Subset")}),
        MenuPopup("&Layer",
                  {MenuCommand(32913, "&Compose New Layer..."), MenuCommand(677, "Edit Layer..."),
                   MenuCommand(33500, "Discard Layer..."), MenuCommand(32922, "&Delete Layer"),
                   MenuSeparator(), MenuCommand(32915, "Normalize _GENES_..."),
                   MenuCommand(32916, "Normalize _CHARS_..."), MenuCommand(825, "Lowess Normalization..."),
                   MenuSeparator(), MenuCommand(32938, "Clip Data Values..."),
                   MenuCommand(32939, "Clip Error Values..."), MenuSeparator(),
                   MenuCommand(646, "Impute Missing Values..."), MenuCommand(647, "Transform to Rank...")}),
        MenuPopup("Groups", {MenuCommand(33040, "From _GENE_ Selection..."),
                             MenuCommand(620, "From _CHAR_ Selection..."), MenuSeparator(),
                             MenuCommand(32961, "Edit _GENE_ Groups...\tCtrl+G"),
                             MenuCommand(32962, "Edit _CHAR_ Groups...\tShift+Ctrl+G")}),
        MenuPopup(
            "Dendrogram",
            {MenuCommand(384, "Show Dendrogram"), MenuCommand(388, "Swap Branches"), MenuSeparator(),
             MenuCommand(405, "Abridge Branch"), MenuCommand(406, "Clip Dendrogram..."),
             MenuCommand(389, "Reroot Dendrogram"), MenuSeparator(),
             MenuCommand(33019, "&Branch to Selection"), MenuCommand(33020, "Branch to Subset"),
             MenuCommand(715, "Branch to Group"), MenuCommand(716, "Branch to Profile"),
             MenuCommand(33501, "Branch to Statistics Report"), MenuSeparator(),
             MenuPopup("Column Dendrogram",
                       {MenuCommand(385, "Show Dendrogram"), MenuCommand(399, "Swap Branches "),
                        MenuCommand(400, "Reroot Dendrogram"), MenuSeparator(),
                        MenuCommand(33021, "Branch to Selection"), MenuCommand(33022, "Branch to Subset"),
                        MenuCommand(719, "Branch to Group"), MenuCommand(720, "Branch to Profile"),
                        MenuCommand(33503, "Branch to Statistics Report")})}),
        MenuPopup("&Analysis",
                  {MenuCommand(390, "Cluster Analysis..."), MenuCommand(387, "Bootstrap Analysis..."),
                   MenuCommand(393, "Euclidean Distance Cluster Analysis..."), MenuSeparator(),
                   MenuCommand(584, "Partitioning..."), MenuCommand(421, "Principal Components Analysis..."),
                   MenuCommand(428, "Self-Organizing Map..."), MenuCommand(698, "Time Course Analysis...")}),
        MenuPopup("&Classification",
                  {MenuCommand(701, "k-Nearest Neighbour..."), MenuCommand(702, "Neural Network..."),
                   MenuCommand(703, "Support Vector Machine..."), MenuSeparator(),
                   MenuCommand(704, "Load Classification..."), MenuCommand(708, "Classify...")}),
        MenuPopup(
            "&Profiles",
            {MenuCommand(436, "Add New _CHAR_ Profile..."), MenuCommand(739, "Add New _GENE_ Profile..."),
             MenuCommand(846, "Statistics Wizard..."), MenuSeparator(), MenuCommand(205, "&Plot Selection"),
             MenuCommand(206, "Plot &Averaged Selection"), MenuSeparator(),
             MenuCommand(736, "Edit Selected Profile..."), MenuCommand(438, "Delete Selected Profile"),
             MenuPopup("Selected Profile to",
                       {MenuCommand(557, "Sort Subset"), MenuCommand(556, "Plot View"),
                        MenuCommand(33522, "Query"), MenuCommand(10032, "Text File...")}),
             MenuCommand(455, "&Edit Profile Set..."), MenuSeparator(),
             MenuPopup("Stored Profiles", {MenuCommand(33072, "Add Selected Profile..."),
                                           MenuCommand(33071, "Show..."), MenuCommand(474, "Edit...")}),
             MenuCommand(439, "Pattern Matching..."), MenuSeparator(), MenuCommand(774, "Plot &Wizard..."),
             MenuCommand(464, "New _GENES_ Plot View"), MenuCommand(496, "New _CHARS_ Plot View")}),
        MenuPopup("Scri&pt",
                  {MenuCommand(32968, "Edit Script..."), MenuCommand(33482, "Run Script..."), MenuSeparator(),
                   MenuCommand(32967, "Add Command..."), MenuSeparator(),
                   MenuCommand(33478, "Edit Variable Comment..."), MenuCommand(676, "Edit Variable..."),
                   MenuCommand(32965, "Delete Variable...")}),
        MenuPopup("&Window", {MenuPopup("Views", {MenuCommand(33363, "Main View")}),
                              MenuCommand(999, "Close View"), MenuSeparator(),
                              MenuPopup("Toolbars", {MenuCommand(643, "Reset to Default"), MenuSeparator()}),
                              MenuSeparator(), MenuCommand(57650, "&Cascade"), MenuCommand(57651, "&Tile"),
                              MenuCommand(57649, "&Arrange Icons"), MenuSeparator(),
                              MenuCommand(601, "MDI View"), MenuCommand(745, "Tabbed View")}),
    };
}

// Commands that need an idle session but no data. This set is tested before UnlessRunningWithData,
// so an id placed here is never checked for data.
const std::set<int>& UnlessRunning() {
    static const std::set<int> ids{370, 369, 32991, 32967, 32945, 32917, 32940, 32941, 57602, 32965, 676};
    return ids;
}

// Commands that need both an idle session and a data matrix that is not empty. An id that
// EvaluateUpdateRule already decides in its switch does not get as far as this set.
const std::set<int>& UnlessRunningWithData() {
    static const std::set<int> ids{57603, 32971, 32943, 32942, 728,   727,   32906, 32907, 32903, 805,
                                   32954, 32911, 32952, 32953, 32961, 32962, 620,   33040, 32913, 32916,
                                   32915, 32938, 32939, 825,   646,   647,   32922, 677,   390,   391,
                                   421,   428,   584,   698,   701,   702,   703,   704,   708,   774,
                                   436,   439,   474,   455,
                                   // Entry commands change programs: never while a worker runs.
                                   32957, 32958, 33471, 810};
    return ids;
}

} // namespace

namespace {
// The map is a local static, so it exists as soon as the first caller needs it, even when that
// caller runs during the start-up initialisation of another source file.
std::map<int, MenuDef>& KindMenus() {
    static std::map<int, MenuDef> menus;
    return menus;
}
} // namespace

// Registering an id a second time replaces its menu in place. A pointer from KindMenu then shows
// the new menu, but pointers to the old menu's items no longer hold.
void RegisterKindMenu(int menuId, const MenuDef& menu) {
    KindMenus()[menuId] = menu;
}

// Uses find rather than the index operator, which would add an empty menu for an unknown id and
// make later lookups succeed. The pointer stays good while other ids are registered, because map
// entries do not move.
const MenuDef* KindMenu(int menuId) {
    auto it = KindMenus().find(menuId);
    return it == KindMenus().end() ? nullptr : &it->second;
}

// Built once, on the first call; the reference stays valid until the program ends.
const MenuDef& StartMenu() {
    static const MenuDef menu = MakeStartMenu();
    return menu;
}

const MenuDef& SessionMenu() {
    static const MenuDef menu = MakeSessionMenu();
    return menu;
}

// A command may have several keys: 32930 answers to both Ctrl+Y and Ctrl+R. The key named after
// the tab in a menu text is separate data, so changing a shortcut such as Ctrl+G for 32961 means
// changing both tables.
const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table{
        {"Shift+F5", 728},      {"F5", 727},           {"Ctrl+Shift+G", 32962}, {"Shift+Del", 33008},
        {"F4", 32903},          {"Ctrl+Shift+Q", 805}, {"Ctrl+Ins", 57634},     {"Shift+Ins", 57637},
        {"Alt+Backspace", 57643}, {"Ctrl+N", 32779},   {"Ctrl+S", 57603},       {"Ctrl+F", 33002},
        {"Ctrl+F3", 32979},     {"Ctrl+M", 33087},     {"F6", 57680},           {"Shift+F6", 57681},
        {"Ctrl+Y", 32930},      {"Ctrl+H", 33004},     {"Ctrl+G", 32961},       {"F11", 32983},
        {"Ctrl+Q", 32954},      {"Ctrl+Z", 32931},
        // The key the Edit menu names for Redo, beside the table's own Ctrl+Y.
        {"Ctrl+R", 32930},
    };
    return table;
}

// Splits the prompt at its first line break. "Opens a file\nOpen" gives the status "Opens a file"
// and the tip "Open"; without a line break the whole prompt is the status and the menu text is the
// tip.
CommandPrompt PromptOf(int id, const std::string& menuText) {
    // Popups and separators have id 0 and so skip the string table; the test also keeps a negative
    // id from turning into a huge unsigned one in the cast.
    const std::string prompt = id > 0 ? LoadResString(static_cast<std::uint32_t>(id)) : std::string();
    if (prompt.empty()) return {menuText, menuText};
    const std::size_t end = prompt.find('\n');
    if (end == std::string::npos) return {prompt, menuText};
    // A line break at the very end is fine: substr at the string's length gives an empty tip,
    // which the next step replaces.
    std::string tip = prompt.substr(end + 1);
    const std::size_t first = tip.find_first_not_of(' ');
    // Drops leading spaces. A tip that is empty or all spaces falls back to the menu text, so the
    // button does not get a blank tip from the prompt.
    tip = first == std::string::npos ? menuText : tip.substr(first);
    return {prompt.substr(0, end), tip};
}

// Depends on nothing but its arguments and the fixed id sets. The switch goes first, and a case
// that returns settles the command; other ids fall through to the two sets. The result starts out
// enabled, so each rule only has to state what differs.
CommandState EvaluateUpdateRule(int id, const FrameState& s) {
    CommandState c;
    switch (id) {
    // The keys of the script editor's text: the active editor rules them; without one they rest.
    case 33002:
    case 32979:
    case 33004:
    case 32983:
    case 57634:
    case 57637:
    case 57643:
    case 33008:
        c.enabled = false;
        return c;
    // This mark and the one for Tabbed View come from the same flag with opposite sense, so
    // exactly one of the two is checked, like a radio pair.
    case ID_MDI_VIEW:
        c.checkable = true;
        c.checked = !s.tabbed;
        return c;
    case ID_TABBED_VIEW:
        c.checkable = true;
        c.checked = s.tabbed;
        return c;
    case ID_INDICATOR_MODE:
        c.enabled = !s.running;
        return c;
    case ID_INDICATOR_FLIPPED:
        c.enabled = s.flipped;
        return c;
    // Any recalculation mode other than 0 allows this, whereas the mode pane singles out mode 2.
    case ID_RECALC_OUT_OF_DATE:
        c.enabled = !s.running && s.recalcMode != 0;
        return c;
    case ID_UNDO:
        c.enabled = !s.running && s.canUndo;
        return c;
    case ID_REDO:
        c.enabled = !s.running && s.canRedo;
        return c;
    // The check mark follows the session's phase even while the session is busy; only the enabling
    // waits for it to be idle.
    case ID_STATIC_MODE:
        c.enabled = !s.running;
        c.checkable = true;
        c.checked = s.staticPhase;
        return c;
    // Adding a row or column is tied to the initialisation part of the session, not to existing
    // data, so it also works while the matrix is still empty.
    case ID_ADD_ROW:
    case ID_ADD_COLUMN:
        c.enabled = !s.running && s.staticPhase;
        return c;
    // With `ruled` false the caller is to leave the item as it stands, so the default `enabled`
    // value in this result carries no meaning.
    case 33051:
        c.ruled = false;
        return c;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        // F6 and Shift+F6 move between the panes of the active window: there must be two.
        c.enabled = s.activeChild && s.panes > 1;
        return c;
    case 505:
    case 33087:
        // Main View (Ctrl+M) belongs to the plot windows, which enable it while one is active.
        c.enabled = false;
        return c;
    // The window commands need windows to arrange; Arrange Icons a minimized one.
    case ID_CASCADE:
    case ID_TILE:
        c.enabled = !s.tabbed && s.children;
        return c;
    case ID_ARRANGE_ICONS:
        c.enabled = !s.tabbed && s.minimizedChild;
        return c;
    case ID_CLOSE_VIEW:
        c.enabled = s.activeChild;
        return c;
    // Without a data-matrix window the entry editors edit the session's current entry: there must be one.
    case 33471:
        c.enabled = !s.running && s.currentRow;
        return c;
    case 810:
        c.enabled = !s.running && s.currentColumn;
        return c;
    default:
        break;
    }
    // An id in neither set keeps the default. With an idle session and no data, 32991 (load) is
    // enabled and 57603 (save) is not; while the session runs both are disabled, but 57665 (exit)
    // stays enabled.
    if (UnlessRunning().count(id)) c.enabled = !s.running;
    else if (UnlessRunningWithData().count(id)) c.enabled = !s.running && s.hasData;
    return c;
}

// Only mode 2 reads as STATIC; any other value, 0 included, reads as DYNAMIC. The pane goes blank
// while the session runs, which matches the disabled state of ID_INDICATOR_MODE.
std::string ModePaneText(const FrameState& s) {
    if (s.running) return {};
    return s.recalcMode == 2 ? "STATIC" : "DYNAMIC";
}

// The three trailing spaces belong to the returned text, so code that compares it must include
// them.
std::string FlippedPaneText(const FrameState& s) {
    return s.flipped ? "FLIPPED   " : std::string();
}

} // namespace frame
