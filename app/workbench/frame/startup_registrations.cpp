// The kinds are registered once, on first use; a later issue's window registers its factory in its place.
#include "app/workbench/frame/startup_registrations.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <functional>
#include <map>
#include <mutex>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/clustering_kinds.h"
#include "analysis/multivariate/multivariate_kinds.h"
#include "app/workbench/frame/accessibility_records.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/windows/pca_window.h"
#include "app/workbench/windows/som_window.h"
#include "app/workbench/windows/time_window.h"
#include "app/workbench/windows/partition_window.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_window.h"
#include "app/workbench/scripting/script_editor.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/row_column_words.h"
#include "platform/qt/gui_thread.h"
#include "query/ui/select_advanced_dlg.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/window_work.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"
#include "views/plots/pattern_matching_dlg.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

namespace {

// Maps a toolbar kind to its bar names, in bar order. The order matters: counted from 0, entry 6
// of kinds 1 and 4 is "3D Toolbar", the index SwitchViewPopup shows and hides, so a name inserted
// earlier would shift it. Spelling differs between kinds ("File Bar" in kind 1, "File bar" in kind
// 2), so a name has to be taken from the list of its own kind.
const std::map<int, std::vector<std::string>>& AllBarNames() {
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

// The sets live until the program ends, so the pointers put into the registered kinds stay valid,
// and all windows of one kind share one set. The index is not checked: id must be 0 to 5.
KToolBarSet& SetOfKind(int id) {
    static KToolBarSet sets[6];
    return sets[id];
}

// The data-matrix window of a subset on a layer: the open one is refreshed (built first when it is not yet),
// else a new one joins the frame's windows.
Updateable* OpenMatrixWindowOn(const KSubsetAccess& subset, script::VariableRecord* layer, Session* session,
                               MainFrame* mainFrame) {
    // Null tells the caller that no window was opened. It is the answer for a missing session or
    // layer, for an empty subset and for one without a variable.
    if (!session || !layer || subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    // The window reads the variable as a layer: a stored window layout may hand any variable here.
    if (!layer->content.type || !layer->content.type->IsSameType(script::GetType<KLayerAccess>())) return nullptr;
    // This comes before the search, so that a window still waiting to be built is found below and
    // reused instead of getting a second one beside it.
    BuildMatrixWindowOf(subset);
    // A null result of the search passes through dynamic_cast as null and leads on to making a new
    // window.
    if (auto* open = dynamic_cast<views::KDendrFrame*>(subset.FindAnalysisView(Dendrogram::kTypeId, true))) {
        // One data-matrix window per subset: it takes the layer of the new result.
        if (open->LayerVariable() != layer) open->SetLayer(layer);
        // The refresh runs even when the layer stayed the same, because the data behind it may
        // have been calculated anew.
        open->Refresh();
        open->Activate();
        return open;
    }
    // The cast also gives null for a null mainFrame. The matrix then opens as a top-level window
    // of its own, without toolbars around it, and WA_DeleteOnClose frees it because it has no
    // parent to do so.
    auto* f = dynamic_cast<CMainFrame*>(mainFrame);
    if (!f) {
        auto* window = new views::KDendrFrame(*session, layer, subset, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    }
    // The records object is created before the window is built and is given the window only after
    // Open has returned the MDI child.
    WindowAccessibilityRecords records;
    MatrixToolbarFrame* holder = MakeMatrixWindow(*f, subset, layer);
    records.SetWindow(holder->Open(*f));
    // The caller gets the matrix inside the holder, not the holder: the same type of object that
    // the search above finds for an open window.
    views::KDendrFrame* window = &holder->Matrix();
    window->show();
    return window;
}

// A request that names no subset is served with the session's complete set; without one, nothing
// opens. The first argument has no influence.
Updateable* OpenMatrixWindow(bool, script::VariableRecord* layer, Session* session, MainFrame* mainFrame) {
    if (!session || !session->CompleteSet()) return nullptr;
    return OpenMatrixWindowOn(*session->CompleteSet(), layer, session, mainFrame);
}

} // namespace

// Both results are references to static data, so the caller may keep them. An unknown id, such as
// 6, gives the shared empty list rather than an exception.
const std::vector<std::string>& ToolBarNames(int id) {
    static const std::vector<std::string> none;
    auto it = AllBarNames().find(id);
    return it == AllBarNames().end() ? none : it->second;
}

void RegisterStartupKinds() {
    static std::once_flag once;
    // call_once makes threads that arrive together wait until the registration is complete. If the
    // body throws, the flag stays unset and the next call runs it again from the start. Nothing
    // called in the body may call RegisterStartupKinds, as it would wait for itself.
    std::call_once(once, [] {
        // Scripts on the calculation worker reach the windows on the GUI thread.
        session::SetWindowWorkRunner(
            [](const std::function<void()>& work) { return platform::qt::RunOnGuiThread(work); });
        RegisterPlotWindows();
        views::RegisterPatternEditors();
        ViewKindRegistry& views = ViewKindRegistry::Instance();
        RegisterClusteringViewKinds();
        // The clustering kinds are registered first, then the dendrogram kind gets its two
        // factories. This one opens on the complete set, the next one on the subset it is handed;
        // both end in OpenMatrixWindowOn, so the rule of one window per subset holds for either
        // way in.
        views.SetWindowFactory(Dendrogram::kTypeId, OpenMatrixWindow);
        views.SetSubsetWindowFactory(Dendrogram::kTypeId, [](bool, const KSubsetAccess& subset,
                                                             script::VariableRecord* layer, Session* session,
                                                             MainFrame* frame) {
            return OpenMatrixWindowOn(subset, layer, session, frame);
        });
        RegisterPartitionWindows();
        RegisterMultivariateViewKinds();
        RegisterPcaWindows();
        RegisterSomWindows();
        RegisterTimeWindows();
        RegisterScriptEditor();
        InstallCustomQueryEditor();

        // Indexed by kind id: kind 0 takes menu 129, kind 5 takes 346.
        static const int menus[6] = {129, 133, 429, 585, 459, 346};
        ToolBarKindRegistry& toolbars = ToolBarKindRegistry::Instance();
        // The bound 6 is shared with the array in SetOfKind, the menus above and the keys 0 to 5
        // of AllBarNames. Another kind needs an entry in each of them as well as a branch below.
        for (int id = 0; id < 6; ++id) {
            ToolBarKind kind;
            kind.set = &SetOfKind(id);
            kind.barNames = ToolBarNames(id);
            kind.menuId = menus[id];
            // Each branch supplies how a bar is made and how the set returns to its default
            // layout. A kind that matched no branch would be registered with both left empty;
            // ResetToolBars tests for an empty reset before calling it.
            if (id == 0) {
                kind.create = CreateDataMatrixBar;
                kind.reset = ResetDataMatrixBars;
            } else if (id == kPcaToolBarKind) {
                kind.create = CreatePcaBar;
                // The lambda fits a two-argument function to the one-argument reset and fixes the
                // second argument to false; the plot kind does the same.
                kind.reset = [](KToolBarSet& set) { ResetPcaToolbars(set, false); };
            } else if (id == kSomToolBarKind) {
                kind.create = CreateSomBar;
                kind.reset = ResetSomToolbars;
            } else if (id == kPartitionToolBarKind) {
                kind.create = CreatePartitionToolBar;
                kind.reset = ResetPartitionToolbars;
            } else if (id == kScriptEditorToolBarKind) {
                kind.create = CreateScriptEditorBar;
                kind.reset = ResetScriptEditorToolbars;
            } else if (id == kPlotToolBarKind) {
                kind.create = CreatePlotBar;
                kind.reset = [](KToolBarSet& set) { ResetPlotToolbars(set, false); };
            }
            toolbars.Register(id, std::move(kind));
        }
    });
}

} // namespace frame
