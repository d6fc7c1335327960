// The dialog selects through ApplyQueries and ranks through the session's arrange, which records the
// arrangement as its own undo step; the ranking's profile in the data view joins that step, so one Undo
// takes the whole ranking back.
#include "app/workbench/commands/pattern_matching_command.h"

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/windows/time_window.h"
#include "app/workbench/windows/view_opening.h"
#include "query/tquery.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "views/plots/pattern_matching_dlg.h"

namespace frame {

namespace {

// The ranking program as a profile of the subset's data view, in the next default colour at two thirds.
void AddRankingProfile(CMainFrame& frame, session::KSubsetAccess subset, const script::KProgram& program, bool rows) {
    session::Session& session = frame.GetSession();
    if (subset.IsEmpty() || !subset.GetVariable()) return;
    session::Updateable* main = subset.FindAnalysisView(session::kMainViewKind, true);
    if (!main) main = OpenView(frame, session::kMainViewKind, subset, session.CurrentLayerVariable(), true);
    if (!main) return;
    const ColorRef colour = session::GetDefaultColourDark(session::NextDefaultColourIndex());
    session::CurveItem* added =
        main->AddProfile(session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false), rows);
    if (!added) return;
    session::ActionList actions;
    // The arrangement may already keep the program as its order.
    if (!session.FindProgramById(added->GetProgram().Counter())) session.AddCurveProgram(*added, actions);
    actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(
        *added, rows, main, subset.GetVariable(), static_cast<std::uint32_t>(session::kMainViewKind)));
    session.AddImplicit(std::make_shared<session::ImplicitAction>(std::move(actions)));
}

} // namespace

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
    const session::KSubsetAccess ranked = *subset;
    host.rankBy = [&frame, &session, subsetVariable, ranked](script::KProgram program, bool rows) {
        if (!subsetVariable || !session.ArrangeSubset(*subsetVariable, program, rows, false)) return;
        AddRankingProfile(frame, ranked, program, rows);
        frame.RefreshSessionState();
    };
    // The matrix's orientation chooses the axis: rows while they run down the matrix, columns when flipped.
    const bool rows = frame.Graphics().vertical;
    host.timeAnalysis = [&frame, &session, ranked, rows](script::KProgram pattern,
                                                         const std::string& layerName) {
        script::VariableRecord* chosen = session.FindVariable(layerName);
        StartPatternTimeAnalysis(frame, pattern, ranked, chosen ? chosen : session.CurrentLayerVariable(),
                                 rows);
    };
    views::PatternMatchingDlg dialog(*subset, layer ? layer->name : std::string(), session, rows, true,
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
