// The menus, accelerators and update rules of the main frame, as the frame and its tests read them.
#include "app/workbench/frame_commands.h"

#include <map>
#include <set>

#include "foundation/arg_string.h"

namespace frame {

namespace {

// A leaf: a command id with its caption and an empty child list. The id is what the accelerator
// table and the update rules know the command by; the caption plays no part there.
MenuItemDef C(int id, const char* text) {
    return MenuItemDef{id, text, {}};
}
// A separator is an item left at MenuItemDef's defaults, so changing those defaults changes every
// separator in the tables below.
MenuItemDef Sep() {
    return MenuItemDef{};
}
// A submenu carries id 0, which is no command: PromptOf looks up no resource string for it. The
// children come by value, so that a braced list can be written in place and then moved in.
MenuItemDef P(const char* text, std::vector<MenuItemDef> children) {
    return MenuItemDef{0, text, std::move(children)};
}

// Commands shared with the session menu, such as 32779 and 792, keep the same id here even where
// the caption differs, so one update rule serves both menus.
MenuDef MakeStartMenu() {
    return {
        P("&File", {C(792, "&Import Wizard"), C(32779, "&New Session"), C(32991, "&Load..."), Sep(),
                    C(369, "&Settings..."), C(57665, "E&xit"), C(57664, "&About...")}),
        P("&Script", {C(32968, "Edit &Script..."), C(33482, "Run Script...")}),
        P("&Window", {C(57650, "&Cascade"), C(57651, "&Tile"), C(57649, "&Arrange Icons"), Sep(),
                      C(601, "MDI View"), C(745, "Tabbed View")}),
    };
}

// The part of a caption after the tab is only text in this table; the key bindings stand apart in
// Accelerators(), so changing a key such as Ctrl+G of 32961 means editing both. Marks such as
// _GENE_ and _CHARS_ are still unreplaced here, and code that compares captions has to reckon with
// that.
MenuDef MakeSessionMenu() {
    return {
        P("File", {C(32779, "&New Session"), C(32991, "&Load Session..."), C(57603, "&Save  Session..."),
                   C(32971, "Save Session As..."), C(792, "&Import Wizard..."),
                   P("Export Session",
                     {C(679, "As Template..."), C(680, "As Script..."), C(32928, "As &Report...")}),
                   Sep(), C(369, "Settings..."), Sep(), C(32799, "Print Preview"),
                   C(101, "Printer Setup..."), Sep(), C(57665, "E&xit"), C(57664, "&About...")}),
        P("&Edit",
          {C(32931, "Undo\tCtrl+Z"), C(32930, "Redo\tCtrl+R"), Sep(), C(32903, "&Clear Selection\tF4"),
           C(727, "Clear _GENE_ Selection\tF5"), C(32907, "&Invert _GENE_ Selection"),
           C(32954, "_GENE_ Selection from &Query...\tCtrl+Q"),
           C(33507, "_GENE_ Selection to Statistics Report"), Sep(),
           C(728, "Clear _CHAR_ Selection\tShift F5"), C(32906, "&Invert _CHAR_ Selection"),
           C(805, "_CHAR_ Selection from &Query...\tShift+Ctrl+Q"),
           C(33508, "_CHAR_ Selection to Statistics Report"), Sep(), C(370, "Set Calculation Mode"),
           C(681, "Apply Template..."), Sep(), C(33471, "Edit _GENE_ Entry..."),
           C(810, "Edit _CHAR_ Entry..."), C(32955, "Add _GENE_..."), C(32956, "Add _CHAR_..."),
           C(32957, "Remove _GENE_..."), C(32958, "Remove _CHAR_..."),
           C(32945, "Set Key Field...")}),
        P("&View", {C(32912, "Flip Data Matrix"), C(712, "Color Value Table..."),
                    C(822, "View Similarity Matrix"), Sep(), C(440, "Show Profile Error Bars"), Sep(),
                    C(437, "Show Profiles Left"), C(735, "Show Profiles Right"), Sep(),
                    C(32942, "Arrange Row..."), C(32943, "Arrange Column...")}),
        P("&Subset", {C(32911, "&Selection to Subset..."), C(32952, "&Edit Subset..."),
                      C(32953, "&Delete Subset")}),
        P("&Layer", {C(32913, "&Compose New Layer..."), C(677, "Edit Layer..."), C(33500, "Discard Layer..."),
                     C(32922, "&Delete Layer"), Sep(), C(32915, "Normalize _GENES_..."),
                     C(32916, "Normalize _CHARS_..."), C(825, "Lowess Normalization..."), Sep(),
                     C(32938, "Clip Data Values..."), C(32939, "Clip Error Values..."), Sep(),
                     C(646, "Impute Missing Values..."), C(647, "Transform to Rank...")}),
        P("Groups", {C(33040, "From _GENE_ Selection..."), C(620, "From _CHAR_ Selection..."), Sep(),
                     C(32961, "Edit _GENE_ Groups...\tCtrl+G"), C(32962, "Edit _CHAR_ Groups...\tShift+Ctrl+G")}),
        P("Dendrogram",
          {C(384, "Show Dendrogram"), C(388, "Swap Branches"), Sep(), C(405, "Abridge Branch"),
           C(406, "Clip Dendrogram..."), C(389, "Reroot Dendrogram"), Sep(), C(33019, "&Branch to Selection"),
           C(33020, "Branch to Subset"), C(715, "Branch to Group"), C(716, "Branch to Profile"),
           C(33501, "Branch to Statistics Report"), Sep(),
           P("Column Dendrogram",
             {C(385, "Show Dendrogram"), C(399, "Swap Branches "), C(400, "Reroot Dendrogram"), Sep(),
              C(33021, "Branch to Selection"), C(33022, "Branch to Subset"), C(719, "Branch to Group"),
              C(720, "Branch to Profile"), C(33503, "Branch to Statistics Report")})}),
        P("&Analysis", {C(390, "Cluster Analysis..."), C(387, "Bootstrap Analysis..."),
                        C(393, "Euclidean Distance Cluster Analysis..."), Sep(), C(584, "Partitioning..."),
                        C(421, "Principal Components Analysis..."), C(428, "Self-Organizing Map..."),
                        C(698, "Time Course Analysis...")}),
        P("&Classification", {C(701, "k-Nearest Neighbour..."), C(702, "Neural Network..."),
                              C(703, "Support Vector Machine..."), Sep(), C(704, "Load Classification..."),
                              C(708, "Classify...")}),
        P("&Profiles",
          {C(436, "Add New _CHAR_ Profile..."), C(739, "Add New _GENE_ Profile..."),
           C(846, "Statistics Wizard..."), Sep(), C(205, "&Plot Selection"), C(206, "Plot &Averaged Selection"),
           Sep(), C(736, "Edit Selected Profile..."), C(438, "Delete Selected Profile"),
           P("Selected Profile to", {C(557, "Sort Subset"), C(556, "Plot View"), C(33522, "Query"), C(10032, "Text File...")}),
           C(455, "&Edit Profile Set..."), Sep(),
           P("Stored Profiles", {C(33072, "Add Selected Profile..."), C(33071, "Show..."), C(474, "Edit...")}),
           C(439, "Pattern Matching..."), Sep(), C(774, "Plot &Wizard..."), C(464, "New _GENES_ Plot View"),
           C(496, "New _CHARS_ Plot View")}),
        P("Scri&pt", {C(32968, "Edit Script..."), C(33482, "Run Script..."), Sep(), C(32967, "Add Command..."),
                      Sep(), C(33478, "Edit Variable Comment..."), C(676, "Edit Variable..."),
                      C(32965, "Delete Variable...")}),
        P("&Window", {P("Views", {C(33363, "Main View")}), C(999, "Close View"), Sep(),
                      P("Toolbars", {C(643, "Reset to Default"), Sep()}), Sep(), C(57650, "&Cascade"),
                      C(57651, "&Tile"), C(57649, "&Arrange Icons"), Sep(), C(601, "MDI View"),
                      C(745, "Tabbed View")}),
    };
}

// Commands that need no data, only that no worker runs. EvaluateUpdateRule asks this set before
// the next one, so an id put into both would lose its need for data.
const std::set<int>& UnlessRunning() {
    static const std::set<int> ids{370, 369, 32991, 32967, 32945, 32917, 32940, 32941, 57602, 32965, 676};
    return ids;
}

// Commands that need loaded data as well as an idle program: 32961 stays disabled with no data
// even when nothing runs. An id that has its own case in EvaluateUpdateRule's switch is decided
// there and does not get this far.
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
// The map is built on the first call, so a kind may register its menu during static
// initialization, whatever the order in which source files are initialized.
std::map<int, MenuDef>& KindMenus() {
    static std::map<int, MenuDef> menus;
    return menus;
}
} // namespace

// Registering an id again replaces its menu in place: a pointer obtained earlier from KindMenu
// stays valid but then shows the new contents.
void RegisterKindMenu(int menuId, const MenuDef& menu) {
    KindMenus()[menuId] = menu;
}

// Null for an id that was not registered. Otherwise the pointer leads into the map, whose nodes do
// not move when further kinds are added, so it can be kept.
const MenuDef* KindMenu(int menuId) {
    auto it = KindMenus().find(menuId);
    return it == KindMenus().end() ? nullptr : &it->second;
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const MenuDef& StartMenu() {
    static const MenuDef menu = MakeStartMenu();
    return menu;
}

const MenuDef& SessionMenu() {
    static const MenuDef menu = MakeSessionMenu();
    return menu;
}

// Pairs a key with a command id and says nothing about whether the command may run now; that is
// EvaluateUpdateRule's part. F5 stands for 727, for example, which is enabled only with data
// loaded and no worker running.
const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table{
        {"Shift+F5", 728},      {"F5", 727},           {"Ctrl+Shift+G", 32962}, {"Shift+Del", 33008},
        {"F4", 32903},          {"Ctrl+Shift+Q", 805}, {"Ctrl+Ins", 57634},     {"Shift+Ins", 57637},
        {"Alt+Backspace", 57643}, {"Ctrl+N", 32779},   {"Ctrl+S", 57603},       {"Ctrl+F", 33002},
        {"Ctrl+F3", 32979},     {"Ctrl+M", 33087},     {"F6", 57680},           {"Shift+F6", 57681},
        {"Ctrl+Y", 32930},      {"Ctrl+H", 33004},     {"Ctrl+G", 32961},       {"F11", 32983},
        {"Ctrl+Q", 32954},      {"Ctrl+Z", 32931},
    };
    return table;
}

// Splits a command's resource string at its first newline into a prompt and a tip: "Saves the
// session\n Save" gives "Saves the session" and "Save". The menu text stands in for whichever part
// is missing, and for both when the string is empty.
CommandPrompt PromptOf(int id, const std::string& menuText) {
    // Separators and submenus have no string of their own. The test also keeps a negative id from
    // turning into a huge unsigned one in the cast.
    const std::string prompt = id > 0 ? LoadResString(static_cast<std::uint32_t>(id)) : std::string();
    if (prompt.empty()) return {menuText, menuText};
    const std::size_t end = prompt.find('\n');
    if (end == std::string::npos) return {prompt, menuText};
    std::string tip = prompt.substr(end + 1);
    const std::size_t first = tip.find_first_not_of(' ');
    // Leading spaces are dropped; a tip that is empty or nothing but spaces falls back to the menu
    // text, so a prompt ending in a newline still gets a tip.
    tip = first == std::string::npos ? menuText : tip.substr(first);
    return {prompt.substr(0, end), tip};
}

// Decides a command's state from the id and the frame state alone. The switch comes first and its
// cases return at once; the other ids are then looked up in the two sets, and an id found in
// neither keeps CommandState's defaults. A new command that must rest while a worker runs
// therefore needs a case or a set entry.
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
    // This case and the next take their check marks from the same flag, negated here, so exactly
    // one of the two views is checked. Neither touches the enabling, which a running worker
    // therefore leaves alone.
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
    // With recalcMode 0 this stays disabled even when no worker runs.
    case ID_RECALC_OUT_OF_DATE:
        c.enabled = !s.running && s.recalcMode != 0;
        return c;
    case ID_UNDO:
        c.enabled = !s.running && s.canUndo;
        return c;
    case ID_REDO:
        c.enabled = !s.running && s.canRedo;
        return c;
    // The check mark follows staticPhase even while a worker has the command disabled. The two add
    // commands below need that same phase, so they are enabled only while this one is checked.
    case ID_STATIC_MODE:
        c.enabled = !s.running;
        c.checkable = true;
        c.checked = s.staticPhase;
        return c;
    case ID_ADD_ROW:
    case ID_ADD_COLUMN:
        c.enabled = !s.running && s.staticPhase;
        return c;
    // The one id for which ruled is cleared; its enabling is left at the default, not decided
    // here.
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
    // Both need the untabbed view and a child window; the tabbed view disables them however many
    // windows are open.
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
    // The order matters: the first set ignores hasData, the second requires it. With no worker and
    // no data, 32991 is enabled while 57603 is not.
    if (UnlessRunning().count(id)) c.enabled = !s.running;
    else if (UnlessRunningWithData().count(id)) c.enabled = !s.running && s.hasData;
    return c;
}

// Empty while a worker runs. Otherwise only mode 2 reads STATIC, and any other value, 0 included,
// reads DYNAMIC. The text goes by recalcMode, whereas the check mark of ID_STATIC_MODE goes by
// staticPhase.
std::string ModePaneText(const FrameState& s) {
    if (s.running) return {};
    return s.recalcMode == 2 ? "STATIC" : "DYNAMIC";
}

// The three trailing spaces belong to the returned text, so a comparison with it must include
// them; an unflipped matrix gives an empty string.
std::string FlippedPaneText(const FrameState& s) {
    return s.flipped ? "FLIPPED   " : std::string();
}

} // namespace frame
