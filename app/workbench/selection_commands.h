// The selections as commands: interactive changes and the Edit menu's clear and invert become the
// selection variable's program, one undo step each.
#pragma once

#include <memory>

class ActionImpl;

namespace script {
class KProgram;
}

namespace frame {

class CMainFrame;

// Installs a program for the variable it assigns first: with at most one variable written by that
// variable's unblocked programs and more than `position` of them, the programs from `position` on are
// replaced by it (a ReplaceScriptAction); otherwise it is added (a NewScriptAction). Null when the
// session refuses it.
std::shared_ptr<ActionImpl> ReplaceVariablePrograms(CMainFrame& frame, script::KProgram& program, int position);

// The current row (column) selection as the program behind its defining one, recorded as one
// "Replace Selection(s)" step; both axes as one step.
void AdaptRowSelections(CMainFrame& frame);
void AdaptColSelections(CMainFrame& frame);
void AdaptSelections(CMainFrame& frame);
// Commits the selections changed by hand and adapts the axes that were.
void RefreshQuerySelections(CMainFrame& frame);

// Clear Selection (32903), Clear _GENE_/_CHAR_ Selection (727, 728), Invert (32907, 32906); false for
// another id.
bool HandleSelectionCommand(CMainFrame& frame, int id);

} // namespace frame
