// A PCA window registers with its subset as the analysis view of kind 1 in its direction; the shared bars
// follow the MDI area's activation, so they always show the active PCA window.
#include "app/workbench/windows/pca_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_calc_dlg.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/windows/analysis_windows.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/debug_stream.h"
#include "query/advanced_query.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"

using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

namespace {

// Connects PCA windows to the main frame. The host turns what a window asks for, such as toggled
// entries, a selection query or the main view, into calls on the frame, and the functions below it
// make windows and answer command 421. RegisterPcaWindows hands over the menu and two ways to make
// a window, so it must run before one is expected from a registry. PcaWindowFactory passes no
// layer, while OpenPcaWindow passes one and moves an already open window to it.
class PcaWindowHost : public AnalysisWindowHost<PcaFrameHost, PcaToolbarFrame> {
public:
    PcaWindowHost(CMainFrame& frame, PCAFrame& pca) : AnalysisWindowHost(frame, pca), pca_(pca) {}

    // The qualified call is needed: inside the class the bare name would find this method instead
    // of the free function. The query selections are refreshed after the toggle, so that they see
    // the changed selection.
    void ToggleEntry(bool rows, std::uint32_t entry) override {
        frame::ToggleEntry(frame_, rows, entry);
        RefreshQuerySelections(frame_);
    }
    // The whole list goes down in one call, so a group costs one refresh of the query selections,
    // not one per entry.
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override {
        frame::ToggleEntries(frame_, rows, entries);
        RefreshQuerySelections(frame_);
    }
    void ClearSelections() override { frame_.RunCommand(32903); }
    void OpenEntry(bool rows, std::uint32_t entry) override {
        try {
            RunOpenEntryScript(frame_, rows, entry);
        } catch (const std::exception& e) {
            // A failing script ends as a debug line and the window stays usable. Exceptions not
            // derived from std::exception still pass through.
            DebugStream() << "PCA open entry: " << e.what() << '\n';
        }
    }
    void RefreshBars(PCAFrame* frame) override { RefreshPcaBars(frame_, frame); }
    void SwitchViewMenu(bool in3D) override {
        if (window_) window_->SwitchViewMenu(in3D);
    }
    // Exactly one of the two query slots is filled: rows true gives (&query, nullptr), false gives
    // (nullptr, &query). The query is a local, so the pointer holds only during the call.
    void ApplySelectionQuery(bool rows, const script::KProgram& program, int mode) override {
        const KAdvancedQuery query(program);
        ApplyQueries(frame_, rows ? &query : nullptr, rows ? nullptr : &query, mode);
    }
    void OpenMainView() override {
        KSubsetAccess subset = pca_.Subset();
        if (!subset.IsEmpty()) OpenView(frame_, session::kMainViewKind, subset, pca_.LayerVariable(), true);
    }
    void EditStoredProfiles() override { OnEditStoredProfiles(frame_); }
    void ResetToolBars() override {
        if (window_) window_->ResetToolBars();
        // Comes after the reset, so that the newly arranged bars show this window.
        RefreshPcaBars(frame_, &pca_);
    }

private:
    // Held by reference, so the window must outlive its host.
    PCAFrame& pca_;
};

Updateable* PcaWindowFactory(bool rows, script::VariableRecord* variable, Session* session, MainFrame* mainFrame) {
    return AnalysisWindowFactory(PCAFrame::kViewKind, rows, variable, session, mainFrame,
                                 [rows](CMainFrame& frame, const KSubsetAccess& subset) -> Updateable* {
                                     return MakeAnalysisWindow<PCAFrame, PcaWindowHost, PcaToolbarFrame>(
                                                frame, subset, nullptr, rows, kPcaBarCount)
                                         .view;
                                 });
}

} // namespace

PCAFrame* OpenPcaWindow(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer, bool rows) {
    return OpenAnalysisWindow<PCAFrame, PcaWindowHost, PcaToolbarFrame>(
        frame, subset, layer, rows, kPcaBarCount, [](PCAFrame& pca, script::VariableRecord* to) { pca.SubsetChanged(to); });
}

void RegisterPcaWindows() {
    RegisterKindMenu(kPcaMenuId, PcaMenu());
    RegisterAnalysisWindows(Pca::kTypeId, PcaWindowFactory, OpenPcaWindow);
}

bool RunPcaCommand(CMainFrame& frame) {
    return RunAnalysisDialog<PcaCalcDlg>(frame);
}

// Id 421 counts as handled even when the dialog is cancelled, because the result of RunPcaCommand
// is dropped.
bool HandlePcaCommand(CMainFrame& frame, int id) {
    if (id != 421) return false;
    RunPcaCommand(frame);
    return true;
}

} // namespace frame
