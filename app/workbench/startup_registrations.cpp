// The kinds are registered once, on first use; a later issue's window registers its factory in its place.
#include "app/workbench/startup_registrations.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QStyle>
#include <QToolBar>
#include <map>
#include <mutex>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/multivariate/multivariate_kinds.h"
#include "app/workbench/current_subset.h"
#include "app/workbench/frame_commands.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/matrix_window_host.h"
#include "app/workbench/session_bars.h"
#include "app/workbench/toolbar_dropdowns.h"
#include "app/workbench/toolbar_set.h"
#include "foundation/row_column_words.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"

namespace frame {

namespace {

// Keyed by kind id, 0 to 5. A name's position in its list is the bar's index, and CreateMainBar
// and ResetMainBars address the bars of kind 0 by that number, so inserting or moving a name there
// shifts every index after it. For example, index 3 is "Calculation Bar" and index 9 is "Subset
// Window".
const std::map<int, std::vector<std::string>>& AllBarNames() {
    // Built on the first call and kept until the program ends, so references into the lists stay
    // valid for callers.
    static const std::map<int, std::vector<std::string>> names{
        {0,
         {"Custom Toolbar", "File Bar", "View Bar", "Calculation Bar", "Print Bar", "Subset Edit Bar", "Group bar",
          "Profile Bar", "Layer Edit Bar", "Subset Window", "Layer Window", "Information Window",
          "Row Dendrogram Bar", "Column Dendrogram Bar", "Page Bar", "Horizontal Object Bar", "Vertical Object Bar"}},
        {1,
         {"Custom Toolbar", "Toolbar", "Profile Edit Bar", "Components Window", "Histogram Window", "Profile Window",
          "3D Toolbar", "File Bar", "Calculation Bar", "Subset Edit Bar", "Group Bar", "Layer Edit Bar",
          "Subset Window", "Undo Bar"}},
        {2,
         {"Custom Toolbar", "ToolBar", "Profile Edit Bar", "Similarity Window", "Profile Window", "Entry Window",
          "File bar", "Calculation bar", "Subset Edit bar", "Group bar", "Layer Edit bar", "Subset Window",
          "Undo Bar"}},
        {3,
         {"Custom Toolbar", "ToolBar", "Partitioning Bar", "Profile Edit Bar", "Entry Window", "Profile Window",
          "Info Window", "File Bar", "Calculation Bar", "Subset Edit Bar", "Group Bar", "Layer Edit Bar",
          "Subset Window", "Undo Bar"}},
        {4,
         {"Custom Toolbar", "Toolbar", "Profile Bar", "Value Window", "Entry Window", "Profile Window", "3D Toolbar",
          "File Bar", "Calculation Bar", "Subset Edit Bar", "Group Bar", "Layer Edit Bar", "Subset Window",
          "Undo Bar"}},
        {5, {"Custom", "Toolbar", "Variables Window", "Function Window"}},
    };
    return names;
}

struct ButtonDef {
    int id;
    const char* icon;  // our own picture under :/icons
    const char* theme; // the desktop theme's name for a standard action, or null
    // May hold words such as _GENE_ or _CHAR_; MakeToolBar passes the tip through ApplyRowColTerms
    // before it is displayed.
    const char* tip;
};

// Builds a bar from actions the frame already has and creates none itself. A button whose command
// has no action is left out, and a frame that is not a CMainFrame gets an empty bar, so the result
// is never null. The frame is the parent and owns the bar.
QToolBar* MakeToolBar(QMainWindow& frame, const std::string& name, const std::vector<ButtonDef>& buttons) {
    auto* bar = new QToolBar(QString::fromStdString(name), &frame);
    // QMainWindow's saveState and restoreState recognise a toolbar by its object name, so the name
    // has to stay the same from run to run and differ between bars.
    bar->setObjectName(QString::fromStdString(name));
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(true);
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    for (const ButtonDef& b : buttons) {
        QIcon icon = QIcon(QString(":/icons/%1.svg").arg(b.icon));
        // The picture loaded above is the fallback for a desktop theme that lacks the named icon.
        if (b.theme) icon = QIcon::fromTheme(b.theme, icon);
        // The frame's own action for the command, so that the update rules reach the button too.
        QAction* action = nullptr;
        // Takes the first action of the command that is not marked "accelerator". An action
        // without that property yields an invalid QVariant, which reads as false, so ordinary
        // actions qualify.
        if (main)
            for (QAction* a : main->ActionsOf(b.id))
                if (!a->property("accelerator").toBool()) {
                    action = a;
                    break;
                }
        if (!action) continue;
        // The action is shared, so the icon also changes wherever else the frame displays this
        // action.
        action->setIcon(icon);
        bar->addAction(action);
        if (QWidget* w = bar->widgetForAction(action)) {
            // The command id as text, so that the button for 32961 can be found in the bar as the
            // child named "32961".
            w->setObjectName(QString::number(b.id));
            // ApplyRowColTerms changes the string in place, so it gets a copy and the literal in
            // the definition stays untouched.
            std::string tip = b.tip;
            ApplyRowColTerms(tip);
            w->setToolTip(QString::fromStdString(tip));
        }
    }
    return bar;
}

// The bars of the data-matrix kind whose commands exist at the frame; the others come with their window.
QWidget* CreateMainBar(QMainWindow& frame, int index) {
    // The switch below uses positions in this list; a case and the name it passes on must keep the
    // same number.
    const std::vector<std::string>& names = AllBarNames().at(0);
    switch (index) {
    // Starts without buttons, so it does not go through MakeToolBar.
    case 0: {
        auto* bar = new QToolBar(QString::fromStdString(names[0]), &frame);
        bar->setObjectName(QString::fromStdString(names[0]));
        bar->setIconSize(QSize(20, 20));
        return bar;
    }
    case 1:
        return MakeToolBar(frame, names[1],
                           {{ID_NEW_SESSION, "new-session", "document-new", "New Session"},
                            {ID_LOAD_SESSION, "load-session", "document-open", "Load Session"},
                            {ID_SAVE, "save-session", "document-save", "Save Session"},
                            {ID_IMPORT_WIZARD, "import-wizard", nullptr, "Import Wizard"}});
    case 3: {
        QToolBar* bar = MakeToolBar(frame, names[3],
                                    {{ID_UNDO, "undo", "edit-undo", "Undo"},
                                     {ID_REDO, "redo", "edit-redo", "Redo"},
                                     {ID_RECALC_OUT_OF_DATE, "recalculate", nullptr, "Recalculate"},
                                     {ID_RUN_SCRIPT, "run-script", nullptr, "Run Script"},
                                     {ID_EDIT_SCRIPT, "edit-script", nullptr, "Edit Script"}});
        // Comes after MakeToolBar because the drop-downs are installed on a bar that already has
        // its buttons.
        if (auto* main = dynamic_cast<CMainFrame*>(&frame)) InstallDropDowns(*main, *bar);
        return bar;
    }
    case 6: {
        QToolBar* bar = MakeToolBar(frame, names[6],
                                    {{32961, "edit-row-groups", nullptr, "Edit _GENE_ Groups"},
                                     {33040, "rows-to-group", nullptr, "From _GENE_ Selection"},
                                     {32962, "edit-column-groups", nullptr, "Edit _CHAR_ Groups"},
                                     {620, "columns-to-group", nullptr, "From _CHAR_ Selection"}});
        if (auto* main = dynamic_cast<CMainFrame*>(&frame)) InstallDropDowns(*main, *bar);
        return bar;
    }
    case 9: {
        // Indexes 9 and 10 are widgets of their own instead of rows of command buttons. They are
        // connected to the session only when the frame is a CMainFrame; otherwise they are
        // returned unconnected.
        auto* bar = new SubsetNavigateBar(&frame);
        if (auto* main = dynamic_cast<CMainFrame*>(&frame)) ConnectSessionBars(*main, bar);
        return bar;
    }
    case 10: {
        auto* bar = new LayerBar(&frame);
        if (auto* main = dynamic_cast<CMainFrame*>(&frame)) ConnectSessionBars(*main, bar);
        return bar;
    }
    case 4:
        return MakeToolBar(frame, names[4],
                           {{32799, "print-preview", "document-print-preview", "Print Preview"},
                            {ID_PRINTER_SETUP, "printer-setup", "document-print", "Printer Setup"}});
    default:
        // Reached by indexes that have a name but no bar built here, such as 2 and 5, so a null
        // result does not mean that the index is out of range.
        return nullptr;
    }
}

// Define comes first, because the calls after it refer to bars by their index in the names it
// receives. The menu is rebuilt last, when every bar has been placed. All 17 names are defined,
// although CreateMainBar builds only seven of the bars.
void ResetMainBars(KToolBarSet& set) {
    const std::vector<std::string>& names = AllBarNames().at(0);
    set.Define(static_cast<int>(names.size()), names, CreateMainBar);
    set.AddToRebar(1, false, true);
    set.AddToRebar(3, false, true);
    set.AddToRebar(4, false, true);
    set.AddToRebar(6, false, true);
    set.DockBar(9, 0x1000);
    set.DockBar(10, 0x1000);
    // The custom toolbar shows once an extension module adds a button to it.
    set.AddToRebar(0, false, false);
    set.RebuildMenu();
}

// One set per kind, made on the first call and kept until exit, which lets the registry hold plain
// pointers to them. The id is not checked and must be 0 to 5.
KToolBarSet& SetOfKind(int id) {
    static KToolBarSet sets[6];
    return sets[id];
}

// The data-matrix window of a subset on a layer: the open one is refreshed, else a new one joins the
// frame's windows.
Updateable* OpenMatrixWindowOn(const KSubsetAccess& subset, script::VariableRecord* layer, Session* session,
                               MainFrame* mainFrame) {
    // Null tells the caller that no window was opened or refreshed.
    if (!session || !layer || subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    if (auto* open = dynamic_cast<views::KDendrFrame*>(subset.FindAnalysisView(Dendrogram::kTypeId, true))) {
        // One data-matrix window per subset: it takes the layer of the new result.
        if (open->LayerVariable() != layer) open->SetLayer(layer);
        // Runs even when the layer is unchanged, so opening the same result again still updates
        // the window.
        open->Refresh();
        open->Activate();
        return open;
    }
    auto* window = new views::KDendrFrame(*session, layer, subset);
    // Qt deletes the window once it is closed, so the returned pointer must not be used after
    // that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // With any other frame, or none, the window is still shown but has no host and is no child of
    // the frame.
    if (auto* f = dynamic_cast<CMainFrame*>(mainFrame)) {
        window->SetHost(&MatrixWindowHost(*f));
        f->AddChild(window);
    }
    window->show();
    return window;
}

// The factory for calls that name no subset: it uses the session's complete set and gives null
// while there is none. The flag is ignored.
Updateable* OpenMatrixWindow(bool, script::VariableRecord* layer, Session* session, MainFrame* mainFrame) {
    if (!session || !session->CompleteSet()) return nullptr;
    return OpenMatrixWindowOn(*session->CompleteSet(), layer, session, mainFrame);
}

} // namespace

// An unknown id gives a shared empty list, so the returned reference is valid for any id.
const std::vector<std::string>& ToolBarNames(int id) {
    static const std::vector<std::string> none;
    auto it = AllBarNames().find(id);
    return it == AllBarNames().end() ? none : it->second;
}

// May be called repeatedly and from several threads; only the first call that completes does the
// work. If it throws, std::call_once lets the next call try again.
void RegisterStartupKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        ViewKindRegistry& views = ViewKindRegistry::Instance();
        views.Register(Dendrogram::kTypeId,
                       ViewKindRecord{OpenMatrixWindow, [] { return Dendrogram::Create(true, nullptr); }, false, true, "Main"});
        // The record above opens the complete set; this second factory serves callers that bring
        // their own subset.
        views.SetSubsetWindowFactory(Dendrogram::kTypeId, [](bool, const KSubsetAccess& subset,
                                                             script::VariableRecord* layer, Session* session,
                                                             MainFrame* frame) {
            return OpenMatrixWindowOn(subset, layer, session, frame);
        });
        // The window factory is left empty here, so this registration supplies the Create function
        // and the name but opens no window.
        views.Register(Partitioning::kTypeId,
                       ViewKindRecord{{}, [] { return Partitioning::Create(true, nullptr); }, true, true,
                                      "Partitioning"});
        RegisterMultivariateViewKinds();

        // Indexed by kind id like the sets and the names. Another kind needs an entry here, a
        // larger array in SetOfKind, a higher loop limit and its names in AllBarNames.
        static const int menus[6] = {129, 133, 429, 585, 459, 346};
        ToolBarKindRegistry& toolbars = ToolBarKindRegistry::Instance();
        for (int id = 0; id < 6; ++id) {
            ToolBarKind kind;
            kind.set = &SetOfKind(id);
            kind.barNames = ToolBarNames(id);
            kind.menuId = menus[id];
            // Only the data-matrix kind gets functions to create and reset its bars; kinds 1 to 5
            // are registered with their set, names and menu id alone.
            if (id == 0) {
                kind.create = CreateMainBar;
                kind.reset = ResetMainBars;
            }
            toolbars.Register(id, std::move(kind));
        }
    });
}

} // namespace frame
