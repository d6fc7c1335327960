// The selections as commands: interactive changes and the Edit menu's clear and invert become the
// selection variable's program, one undo step each.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace session {
class ActionImpl;
class CalcGuiElement;
class CalculationInterface;
} // namespace session

namespace script {
class KProgram;
}
namespace quon {
class Tquery;
}

namespace frame {

class CMainFrame;

// Installs a program for the variable it assigns first: with at most one variable written by that
// variable's unblocked programs and more than `position` of them, the programs from `position` on are
// replaced by it (a ReplaceScriptAction); otherwise it is added (a NewScriptAction). Null when the
// session refuses it.
std::shared_ptr<session::ActionImpl> ReplaceVariablePrograms(CMainFrame& frame, script::KProgram& program,
                                                             int position);

// The current row (column) selection as the program behind its defining one, recorded as one
// "Replace Selection(s)" step; both axes as one step.
void AdaptRowSelections(CMainFrame& frame);
void AdaptColSelections(CMainFrame& frame);
void AdaptSelections(CMainFrame& frame);
// Commits the selections changed by hand and adapts the axes that were.
void RefreshQuerySelections(CMainFrame& frame);

// The views' hand changes (rows true, columns false): flags change at once, no undo step yet; every view
// is told. Each gives the new state. RefreshQuerySelections makes the program when the change is done.
bool ToggleEntry(CMainFrame& frame, bool rows, std::size_t entry);
bool ToggleEntries(CMainFrame& frame, bool rows, std::span<const std::uint32_t> entries);
bool ToggleRange(CMainFrame& frame, bool rows, std::size_t first, std::size_t last,
                 std::span<const std::uint32_t> order);
void SetRange(CMainFrame& frame, bool rows, std::size_t first, std::size_t last,
              std::span<const std::uint32_t> order, bool state);
// Select all, or clear when everything is selected; then the axis is adapted (one undo step).
void ToggleAll(CMainFrame& frame, bool rows);
// Applies the queries (either may be null) to the selections with a mode (0 replace, 1 and, 2 or, 3 xor)
// and adapts the axes given: one undo step; nothing without a query.
void ApplyQueries(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery, int mode);

// A window that lets the queries run on the calculation worker while it waits: it shows their progress,
// keeps the calculation and adapts the selections itself once the calculation has finished.
class QueryProgressHost {
public:
    virtual ~QueryProgressHost() = default;
    virtual session::CalcGuiElement& ProgressElement() = 0;
    virtual void HoldCalculation(std::unique_ptr<session::CalculationInterface> calculation) = 0;
};
// The same in the background: one query calculation per given query, started on the worker; false when
// nothing was started (no query, a calculation running, the worker not started).
bool ApplyQueries(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery, int mode,
                  QueryProgressHost& host);

// Clear Selection (32903), Clear _GENE_/_CHAR_ Selection (727, 728), Invert (32907, 32906); false for
// another id.
bool HandleSelectionCommand(CMainFrame& frame, int id);

} // namespace frame
