// The main frame's side of interactive selections: a change made in a view becomes the selection's
// program ("RowSetSel" or "ColSetSel" over its query), so it is reproducible, saved and one undo step.
#pragma once

#include <cstddef>

#include "script/core/program.h"
#include "session/action_manager.h"

class Session;

namespace frame {

class CMainFrame;

// Installs the program for the variable it assigns: the variable's programs from `position` on are
// replaced when one variable alone writes it, else the program is added. The action to record, or none
// when the session refuses the program.
ActionPtr ReplaceVariablePrograms(Session& session, const script::KProgram& program, std::size_t position);

// The row (column) selection recorded as its selection program, one step; the views are told.
void AdaptRowSelections(CMainFrame& frame);
void AdaptColSelections(CMainFrame& frame);
// Both axes as one step.
void AdaptSelections(CMainFrame& frame);
// Commits the selections changed by hand and records the axes that were.
void RefreshQuerySelections(CMainFrame& frame);

} // namespace frame
