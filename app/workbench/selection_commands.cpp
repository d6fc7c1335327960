// A selection keeps its defining program first and at most one selection program behind it; every
// interactive change replaces that one.
#include "app/workbench/selection_commands.h"

#include <sstream>

#include "app/workbench/main_frame.h"
#include "foundation/debug_stream.h"
#include "script/core/variable_info.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"

namespace frame {

namespace {

// The steps of one axis into `actions`.
void AdaptAxis(Session& session, bool rows, ActionList& actions) {
    KSelection* selection = session.GetSelection(rows);
    if (!selection) return;
    script::KProgram program = session.MakeSelectProgram(rows);
    if (program.IsDefined()) {
        // The flags already hold what the program would give.
        program.Info().UpToDate = true;
        if (rows) {
            std::ostringstream text;
            program.Print(text);
            DebugStream() << " AdaptRowSelections " << text.str() << "\n";
        }
    }
    // In recalculation mode 2 the backup goes in ahead of any program action, so it comes first in
    // the list that the one undo step receives.
    if (session.GetRecalcMode() == 2) actions.push_back(std::make_shared<BackupSelectAction>(*selection));
    if (program.IsDefined()) {
        // Position 1 spares writer 0, the defining program, and replaces what stands behind it.
        if (ActionPtr action = ReplaceVariablePrograms(session, program, 1)) actions.push_back(action);
        return;
    }
    // No query any more: the selection program behind the defining one goes.
    script::VariableRecord* variable = selection->GetVariable();
    script::VariableInfo* info = variable ? session.GetVarInfo(variable) : nullptr;
    if (!info) return;
    script::DependencyList writes;
    info->CollectWriterOutputs(writes);
    // Removal needs a second writer, and writers that together write exactly one variable;
    // otherwise other variables would lose a program too.
    if (writes.size() != 1 || info->writers.size() < 2) return;
    // The copy is made before RemovePrograms, which may change info->writers. For writers {P0, P1}
    // it holds P1, and the action then takes it over.
    std::vector<script::KProgram> behind(info->writers.begin() + 1, info->writers.end());
    session.RemovePrograms(behind);
    actions.push_back(std::make_shared<DeleteScriptAction>(session, std::move(behind)));
}

void Tell(Session& session, bool rows) {
    for (const KSubsetAccess& s : session.Subsets())
        s.NotifyViews(rows ? 1 : 0, false);
}

void Adapt(CMainFrame& frame, bool rows, bool columns) {
    Session& session = frame.GetSession();
    // Both axes add to one list, so a change of rows and columns is undone as a single step. The
    // views are told only after every program is in place and the step is recorded.
    ActionList actions;
    if (rows) AdaptAxis(session, true, actions);
    if (columns) AdaptAxis(session, false, actions);
    session.RecordAction(std::make_shared<UndoSelectAction>(std::move(actions)));
    if (rows) Tell(session, true);
    if (columns) Tell(session, false);
    frame.UpdateCommandUI();
}

} // namespace

ActionPtr ReplaceVariablePrograms(Session& session, const script::KProgram& program, std::size_t position) {
    script::VariableList assigned;
    program.GetAssignedVariables(assigned);
    script::VariableRecord* target = nullptr;
    // Entries without a variable are passed over; the first real one decides whose writers are
    // looked at.
    for (const script::VariableEntry& e : assigned)
        if (e.variable) {
            target = e.variable;
            break;
        }
    script::VariableInfo* info = target ? session.GetVarInfo(target) : nullptr;
    if (info) {
        script::DependencyList writes;
        info->CollectWriterOutputs(writes);
        // With position 1, writers {P0, P1} lose P1 and keep P0. With P0 alone, 1 is not greater
        // than 1 and the program is added further down instead.
        if (writes.size() < 2 && info->writers.size() > position) {
            // Validation comes before the removal, so a refused program leaves the old ones in
            // place.
            if (!session.ValidateProgram(program)) return nullptr;
            std::vector<script::KProgram> old(info->writers.begin() + std::ptrdiff_t(position),
                                              info->writers.end());
            session.RemovePrograms(old);
            // The flag is read before the insertion and written back after it, so a program whose
            // result already stands keeps that state whatever InsertProgram does to it.
            const bool upToDate = program.Info().UpToDate;
            session.InsertProgram(program);
            program.Info().UpToDate = upToDate;
            return std::make_shared<ReplaceScriptAction>(session, std::vector<script::KProgram>{program},
                                                         std::move(old));
        }
    }
    const bool upToDate = program.Info().UpToDate;
    if (!session.AddProgram(program)) return nullptr;
    program.Info().UpToDate = upToDate;
    return std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{program});
}

void AdaptRowSelections(CMainFrame& frame) {
    Adapt(frame, true, false);
}

void AdaptColSelections(CMainFrame& frame) {
    Adapt(frame, false, true);
}

void AdaptSelections(CMainFrame& frame) {
    Adapt(frame, true, true);
}

void RefreshQuerySelections(CMainFrame& frame) {
    Session& session = frame.GetSession();
    KSelection* rows = session.GetSelection(true);
    KSelection* columns = session.GetSelection(false);
    // Both flags are read before either Commit, because they decide afterwards which axes are
    // adapted.
    const bool rowsDirty = rows && rows->IsDirty();
    const bool columnsDirty = columns && columns->IsDirty();
    if (rowsDirty) rows->Commit();
    if (columnsDirty) columns->Commit();
    if (rowsDirty || columnsDirty) Adapt(frame, rowsDirty, columnsDirty);
}

} // namespace frame
