// The cluster dialog ends in the common analysis road; the partitioning dialog only opens a window, which
// calculates by itself.
#include "app/workbench/commands/cluster_commands.h"

#include <QDialog>

#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/calc_part_dlg.h"
#include "analysis/clustering/ui/dendro_calc_dlg.h"
#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/updateable.h"

using session::KSubsetAccess;
using session::Session;

namespace frame {
namespace {

// The callers read the names of both variables straight after this test, so it must come before
// either dialog is built.
bool HasCurrentChoice(const Session& session) {
    return session.CurrentSubsetVariable() && session.CurrentLayerVariable();
}

// The command picks an axis relative to how the matrix is drawn, not a fixed one. With
// Graphics().vertical true, 390 gives rows = true and 391 gives false; with it false the two swap,
// so the commands always cover opposite axes.
void ClusterAnalysis(CMainFrame& frame, bool vertical) {
    Session& session = frame.GetSession();
    if (!HasCurrentChoice(session)) return;
    // 390 clusters the entries shown down the matrix, 391 those shown across it.
    const bool rows = vertical ? frame.Graphics().vertical : !frame.Graphics().vertical;
    DendroCalcDlg dialog(session, session.CurrentSubsetVariable()->name, session.CurrentLayerVariable()->name,
                         &frame, rows);
    if (dialog.exec() != QDialog::Accepted) return;
    // The maker belongs to the dialog, so the analysis is started while the dialog is still in
    // scope.
    RunAnalysis(frame, dialog.Maker());
}

// The current subset and layer only name the dialog's starting choice. Everything after it works
// on the subset, layer and axis picked there, which may differ.
void OpenPartitioning(CMainFrame& frame) {
    Session& session = frame.GetSession();
    if (!HasCurrentChoice(session)) return;
    CalcPartDlg dialog(session, session.CurrentSubsetVariable()->name, session.CurrentLayerVariable()->name, &frame,
                       true);
    if (dialog.exec() != QDialog::Accepted || !dialog.subsetChoice || !dialog.layerChoice) return;
    const script::VariableRecord* chosen = dialog.subsetChoice;
    // Value() is cast without a check of its own, so this type comparison is what makes the cast
    // below valid. A variable of another type ends the command silently.
    if (!chosen->Type() || !chosen->Type()->IsSameType(script::GetType<KSubsetAccess>())) return;
    KSubsetAccess subset = *static_cast<const KSubsetAccess*>(chosen->Value());
    if (subset.IsEmpty()) return;
    const bool rows = dialog.Maker().rows;
    // An open window is looked up by subset and axis, not by layer. Asking again with another
    // layer therefore moves the existing window to that layer and brings it forward, while the
    // other axis gets a window of its own.
    if (session::Updateable* open = subset.FindAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows)) {
        open->SubsetChanged(dialog.layerChoice);
        open->Activate();
        return;
    }
    OpenView(frame, Partitioning::kTypeId, subset, dialog.layerChoice, rows);
}

} // namespace

// True means the id belongs here, not that something was calculated: a cancelled dialog also gives
// true.
bool HandleClusterCommand(CMainFrame& frame, int id) {
    try {
        switch (id) {
        case 390: ClusterAnalysis(frame, true); return true;
        case 391: ClusterAnalysis(frame, false); return true;
        case 584: OpenPartitioning(frame); return true;
        default: return false;
        }
    } catch (const std::exception& e) {
        // A current subset or layer without value: the dialog could not open.
        platform::qt::ShowBox(&frame, e.what(), message_box::Ok | message_box::IconWarning);
        // The id was recognised, so the failure still counts as handled once the user has seen the
        // message.
        return true;
    }
}

} // namespace frame
