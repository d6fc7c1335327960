// The pools are the session's named profiles of the rows and of the columns.
#include "app/workbench/commands/profile_commands.h"

#include <memory>
#include <sstream>

#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/commands/selection_commands.h"
#include "dialogs/entries/profile_dialogs.h"
#include "foundation/arg_string.h"
#include "foundation/text_streams.h"
#include "query/advanced_query.h"
#include "query/query_type.h"
#include "query/ui/profile_to_query_dlg.h"
#include "session/curve_list.h"
#include "session/session.h"

using session::ActionList;
using session::CurveItem;
using session::ImplicitAction;
using session::KSubsetAccess;
using session::Session;

namespace frame {

// The dialog is handed pointers to the session's two pools, the row pool first, and leaves the
// changes it made in its `actions`.
void OnEditStoredProfiles(CMainFrame& frame) {
    Session& session = frame.GetSession();
    EditCurveDlg dialog(session, &session.NamedCurves(true), &session.NamedCurves(false), &frame, false);
    dialog.exec();
    // The result of exec() is not consulted: whatever stands in `actions` is recorded however the
    // dialog was closed, and an empty list adds no undo step.
    if (!dialog.actions.empty()) session.RecordAction(std::make_shared<ImplicitAction>(dialog.actions));
    frame.RefreshSessionState();
}

bool HandleProfileCommand(CMainFrame& frame, int id) {
    if (id != 474) return false;
    OnEditStoredProfiles(frame);
    return true;
}

bool AddProfileToPlotView(CMainFrame& frame, const KSubsetAccess& subset, const CurveItem& profile, bool rows,
                          ActionList& actions) {
    // A profile of the row list holds one value per row, so it is drawn over the rows: in the plot of
    // column profiles, whose x entries are the rows (and the other way round).
    PlotFrame* plot = OpenPlotView(frame, subset, !rows);
    // Nothing has been put into `actions` yet, so a failed opening leaves the caller's undo list
    // as it was.
    if (!plot) return false;
    plot->AddProfile(profile, actions);
    return true;
}

bool ProfileToQuery(CMainFrame& frame, const CurveItem& profile, bool rows) {
    Session& session = frame.GetSession();
    std::ostringstream printed;
    profile.GetProgram().Print(printed);
    // The command end is stripped from the printed text so that a comparison can be typed straight
    // behind the expression.
    ProfileToQueryDlg dialog(script::KProgram::StripCommandEnd(printed.str()), &frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    script::KProgram program = session.NewProgram();
    try {
        program.SetSource(dialog.expression);
    } catch (const std::exception& e) {
        auto lock = SyntaxStreamLock();
        SyntaxStream() << e.what() << std::endl;
        return false;
    }
    const script::KType* query = QueryType();
    const script::KType* result = program.ResultType();
    // An exact QUERY passes, and so does a type that QUERY can be converted from; a missing type
    // on either side is refused.
    if (!query || !result || !(result->IsSameType(query) || query->IsConvertibleFrom(result))) {
        std::ostringstream text;
        program.Print(text);
        auto lock = SyntaxStreamLock();
        SyntaxStream() << LoadResString(61253) << script::KProgram::StripCommandEnd(text.str())
                       << LoadResString(61254) << (query ? query->TypeName() : "QUERY") << std::endl;
        return false;
    }
    // ApplyQueries works on a clone, so this local may end with the function. Mode 0 replaces; for
    // rows the call is (&selection, nullptr), which leaves the column selection alone.
    const KAdvancedQuery selection(program);
    ApplyQueries(frame, rows ? &selection : nullptr, rows ? nullptr : &selection, 0);
    return true;
}

} // namespace frame
