// The dialog selects through ApplyQueries and ranks through the session's arrange, which records the
// arrangement as its own undo step.
#include "app/workbench/pattern_matching_command.h"

#include "app/workbench/main_frame.h"
#include "app/workbench/selection_commands.h"
#include "query/tquery.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/plots/pattern_matching_dlg.h"

namespace frame {

void OnPatternMatching(CMainFrame& frame) {
    session::Session& session = frame.GetSession();
    session::KSubsetAccess* subset = session.CurrentSubset();
    if (!subset || subset->IsEmpty()) subset = session.CompleteSet();
    if (!subset || subset->IsEmpty()) return;
    const script::VariableRecord* layer = session.CurrentLayerVariable();
    views::PatternMatchingHost host;
    host.applyQuery = [&frame](std::unique_ptr<quon::Tquery> query, bool rows) {
        ApplyQueries(frame, rows ? query.get() : nullptr, rows ? nullptr : query.get(), 0);
    };
    // A row pattern has one value per column: the profiles of the column list.
    host.storedProfiles = [&session](bool rows) {
        std::vector<script::KProgram> programs;
        for (const session::CurveItem& c : session.NamedCurves(!rows).Items())
            programs.push_back(c.GetProgram());
        return programs;
    };
    script::VariableRecord* subsetVariable = subset->GetVariable();
    host.rankBy = [&session, subsetVariable](script::KProgram program, bool rows) {
        if (subsetVariable) session.ArrangeSubset(*subsetVariable, program, rows, false);
    };
    views::PatternMatchingDlg dialog(*subset, layer ? layer->name : std::string(), session, true, true,
                                     std::move(host), &frame);
    dialog.exec();
    frame.RefreshSessionState();
}

bool HandlePatternMatchingCommand(CMainFrame& frame, int id) {
    if (id != 439) return false;
    OnPatternMatching(frame);
    return true;
}

} // namespace frame
