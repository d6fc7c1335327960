// A selection's variable keeps its defining program first and at most one selection program behind it, so
// a session's history of clicks stays one program long.
#include "app/workbench/commands/selection_commands.h"

#include <utility>
#include <vector>

#include "app/workbench/frame/main_frame.h"
#include "foundation/debug_stream.h"
#include "query/tquery.h"
#include "script/core/dependency_list.h"
#include "session/action_manager.h"
#include "session/calculation_interface.h"
#include "session/query_calc.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"

using session::ActionImpl;
using session::ActionList;
using session::BackupSelectAction;
using session::DeleteScriptAction;
using session::KSelection;
using session::KSubsetAccess;
using session::NewScriptAction;
using session::ReplaceScriptAction;
using session::Session;
using session::UndoSelectAction;

namespace frame {

namespace {

// Keeps the order CollectWriters gives, which the callers depend on: the first one left is taken
// as the variable's defining program, those behind it as replaceable.
std::vector<script::KProgram> UnblockedWriters(Session& session, const script::VariableRecord& variable) {
    std::vector<script::KProgram> all, out;
    session.CollectWriters(all, variable);
    for (const script::KProgram& p : all)
        if (!p.Info().Blocked) out.push_back(p);
    return out;
}

// Duplicates must go before counting, since several programs may assign the same variable: three
// programs that all write one variable count as 1. A result of 2 or more means that removing them
// would touch another variable as well.
std::size_t VariablesWrittenBy(Session& session, const std::vector<script::KProgram>& programs) {
    script::DependencyList list;
    session.CollectAssigned(list, programs);
    list.SortUnique();
    return list.size();
}

// Steps 1 to 4 of adapting one axis, into `actions`.
void AdaptAxis(CMainFrame& frame, bool rows, ActionList& actions) {
    Session& session = frame.GetSession();
    KSelection* selection = session.GetSelection(rows);
    if (!selection) return;
    script::KProgram program = session.MakeSelectProgram(rows);
    // The program is derived from the selection as it already stands, so it goes in marked as up
    // to date.
    program.Info().UpToDate = true;
    if (rows) {
        std::ostringstream text;
        program.Print(text);
        DebugStream() << " AdaptRowSelections " << text.str();
    }
    // In recalculation mode 2 the backup goes in ahead of the script action; `backedUp` then stops
    // keepOld from adding a second one.
    const bool backedUp = session.GetRecalcMode() == 2;
    if (backedUp) actions.push_back(std::make_shared<BackupSelectAction>(*selection));
    // Without a program of its own to take back (a selection read from a file, whose programs belong to
    // the session's starting point), the step keeps the selection as it was, or undo would bring nothing.
    const auto keepOld = [&] {
        if (!backedUp) actions.push_back(std::make_shared<BackupSelectAction>(*selection));
    };
    // Position 1 spares the defining program at index 0 and replaces what stands behind it. A null
    // answer means that no program was installed, so the step falls back on a backup.
    if (program.IsDefined()) {
        if (auto a = ReplaceVariablePrograms(frame, program, 1))
            actions.push_back(a);
        else
            keepOld();
        return;
    }
    script::VariableRecord* variable = selection->GetVariable();
    if (!variable) return;
    std::vector<script::KProgram> writers = UnblockedWriters(session, *variable);
    // Programs are removed only while they write this one variable, as another would lose its
    // writers with them. With writers D, S1, S2 the list `behind` is S1, S2 and D stays; with D
    // alone there is nothing to remove and the old state is kept instead.
    if (VariablesWrittenBy(session, writers) == 1 && writers.size() > 1) {
        std::vector<script::KProgram> behind(writers.begin() + 1, writers.end());
        session.RemovePrograms(behind);
        actions.push_back(std::make_shared<DeleteScriptAction>(session, behind));
        return;
    }
    keepOld();
}

// The state a command starts from is what its undo step brings back (a hand edit keeps it already).
void KeepStateBefore(KSelection& selection) {
    if (!selection.IsDirty()) selection.Backup();
}

// The parts of a command are wrapped in one UndoSelectAction, so one undo takes them back
// together.
void Record(CMainFrame& frame, ActionList actions) {
    frame.GetSession().RecordAction(std::make_shared<UndoSelectAction>(std::move(actions)));
    frame.RefreshSessionState();
}

} // namespace

std::shared_ptr<ActionImpl> ReplaceVariablePrograms(CMainFrame& frame, script::KProgram& program,
                                                    int position) {
    Session& session = frame.GetSession();
    script::VariableList assigned;
    program.GetAssignedVariables(assigned);
    // The first assigned variable alone decides what is replaced. A program that assigns none is
    // turned down before the session is touched.
    if (assigned.empty() || !assigned.front().variable) return nullptr;
    const std::vector<script::KProgram> writers = UnblockedWriters(session, *assigned.front().variable);
    const auto from = static_cast<std::size_t>(position);
    // The size test also keeps the iterator below in range. With position 1, writers D and S give
    // `old` = S; with D alone, 1 > 1 fails and the program is added instead.
    if (VariablesWrittenBy(session, writers) < 2 && writers.size() > from) {
        std::vector<script::KProgram> old(writers.begin() + static_cast<std::ptrdiff_t>(from), writers.end());
        // Validation has to come before the removal: a refused program then leaves the old ones in
        // place, and null tells the caller that there is nothing to undo.
        if (!session.ValidateProgram(program)) return nullptr;
        session.RemovePrograms(old);
        session.InsertProgram(program);
        return std::make_shared<ReplaceScriptAction>(session, std::vector<script::KProgram>{program}, old);
    }
    if (!session.AddProgram(program)) return nullptr;
    return std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{program});
}

void AdaptRowSelections(CMainFrame& frame) {
    ActionList actions;
    AdaptAxis(frame, true, actions);
    Record(frame, std::move(actions));
}

void AdaptColSelections(CMainFrame& frame) {
    ActionList actions;
    AdaptAxis(frame, false, actions);
    Record(frame, std::move(actions));
}

// Both axes write into one list, rows first, so a single undo restores the two together.
void AdaptSelections(CMainFrame& frame) {
    ActionList actions;
    AdaptAxis(frame, true, actions);
    AdaptAxis(frame, false, actions);
    Record(frame, std::move(actions));
}

void RefreshQuerySelections(CMainFrame& frame) {
    Session& session = frame.GetSession();
    KSelection* rows = session.GetSelection(true);
    KSelection* columns = session.GetSelection(false);
    // Both flags are read before either Commit, because the choice of axes below needs the state
    // from before it. With neither axis changed, no step is recorded.
    const bool r = rows && rows->IsDirty();
    const bool c = columns && columns->IsDirty();
    if (r) rows->Commit();
    if (c) columns->Commit();
    if (r && c)
        AdaptSelections(frame);
    else if (r)
        AdaptRowSelections(frame);
    else if (c)
        AdaptColSelections(frame);
}

namespace {

void Notify(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    // The selection belongs to the session, not to one subset, so the views of each subset have to
    // hear of the change.
    for (const KSubsetAccess& s : session.Subsets())
        s.NotifyViews(rows ? 1 : 0, true);
}

} // namespace

bool ToggleEntry(CMainFrame& frame, bool rows, std::size_t entry) {
    KSelection* s = frame.GetSession().GetSelection(rows);
    // An entry past the end changes nothing and tells no view. The false it gives is the same
    // answer as for an entry just switched off.
    if (!s || entry >= s->Size()) return false;
    const bool state = s->Toggle(entry);
    Notify(frame, rows);
    return state;
}

bool ToggleEntries(CMainFrame& frame, bool rows, std::span<const std::uint32_t> entries) {
    KSelection* s = frame.GetSession().GetSelection(rows);
    if (!s) return false;
    const bool state = s->ToggleEntries(entries);
    Notify(frame, rows);
    return state;
}

bool ToggleRange(CMainFrame& frame, bool rows, std::size_t first, std::size_t last,
                 std::span<const std::uint32_t> order) {
    KSelection* s = frame.GetSession().GetSelection(rows);
    if (!s) return false;
    const bool state = s->ToggleRange(first, last, order);
    Notify(frame, rows);
    return state;
}

void SetRange(CMainFrame& frame, bool rows, std::size_t first, std::size_t last,
              std::span<const std::uint32_t> order, bool state) {
    KSelection* s = frame.GetSession().GetSelection(rows);
    if (!s) return;
    s->SetRange(first, last, order, state);
    Notify(frame, rows);
}

void ToggleAll(CMainFrame& frame, bool rows) {
    KSelection* s = frame.GetSession().GetSelection(rows);
    if (!s) return;
    KeepStateBefore(*s);
    s->SelectAll();
    rows ? AdaptRowSelections(frame) : AdaptColSelections(frame);
}

void ApplyQueries(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery,
                  int mode) {
    Session& session = frame.GetSession();
    if (rowQuery)
        if (KSelection* s = session.GetSelection(true)) {
            // The backup must precede Select, which changes the flags. Select gets a clone, so the
            // caller's query stays its own.
            KeepStateBefore(*s);
            s->Select(rowQuery->CloneQuery(), mode);
        }
    if (columnQuery)
        if (KSelection* s = session.GetSelection(false)) {
            KeepStateBefore(*s);
            s->Select(columnQuery->CloneQuery(), mode);
        }
    // The choice follows the queries given, so two queries become one undo step and not two.
    if (rowQuery && columnQuery)
        AdaptSelections(frame);
    else if (rowQuery)
        AdaptRowSelections(frame);
    else if (columnQuery)
        AdaptColSelections(frame);
}

bool ApplyQueries(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery, int mode,
                  QueryProgressHost& host) {
    Session& session = frame.GetSession();
    if ((!rowQuery && !columnQuery) || session.IsRunning()) return false;
    auto calculation = std::make_unique<session::CalculationInterface>(&session);
    for (const auto& [query, rows] : {std::pair{rowQuery, true}, std::pair{columnQuery, false}}) {
        KSelection* selection = query ? session.GetSelection(rows) : nullptr;
        // The old state is kept here, before the worker starts on the selection.
        if (selection) KeepStateBefore(*selection);
        if (selection)
            calculation->AddCalculation(
                std::make_unique<thread::QueryCalc>(calculation.get(), *selection, query->CloneQuery(), mode));
    }
    // The element is attached before Start so that it is there when the work begins. It is
    // detached when Start fails, because the host stays while the calculation goes with this
    // return.
    calculation->SetGuiElement(&host.ProgressElement());
    if (!calculation->Start()) {
        calculation->SetGuiElement(nullptr);
        return false;
    }
    // Moving the unique_ptr leaves the calculation at the same address, so the raw pointer given
    // to each QueryCalc stays valid.
    host.HoldCalculation(std::move(calculation));
    return true;
}

bool HandleSelectionCommand(CMainFrame& frame, int id) {
    Session& session = frame.GetSession();
    const bool complete = session.CompleteSet() != nullptr;
    switch (id) {
    case 32903:
        // The command counts as handled even without a complete set; false would mean that the id
        // is not one of these commands.
        if (!complete) return true;
        for (bool rows : {true, false})
            if (KSelection* s = session.GetSelection(rows)) {
                KeepStateBefore(*s);
                s->Clear();
            }
        // Every view is told, as after a hand change: windows that keep marks of their own (the 3-D scenes)
        // would otherwise show the old selection.
        Notify(frame, true);
        Notify(frame, false);
        AdaptSelections(frame);
        return true;
    case 727:
    case 728:
        if (!complete) return true;
        // 727 is the rows, 728 the columns. The same test picks the selection, the notice to the
        // views and the axis to adapt, so the three must agree.
        if (KSelection* s = session.GetSelection(id == 727)) {
            KeepStateBefore(*s);
            s->Clear();
        }
        Notify(frame, id == 727);
        id == 727 ? AdaptRowSelections(frame) : AdaptColSelections(frame);
        return true;
    case 32907:
    case 32906:
        // Unlike the clear commands, inverting does not ask for the complete set; 32907 takes the
        // rows, 32906 the columns.
        if (KSelection* s = session.GetSelection(id == 32907)) {
            KeepStateBefore(*s);
            s->Invert();
        }
        Notify(frame, id == 32907);
        id == 32907 ? AdaptRowSelections(frame) : AdaptColSelections(frame);
        return true;
    default:
        return false;
    }
}

} // namespace frame
