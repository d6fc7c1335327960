// The subset commands of the main frame that change the program defining a subset.
#pragma once

#include <string>

namespace script {
class KProgram;
class VariableRecord;
} // namespace script

namespace frame {

class CMainFrame;

// Edit Subset's last step: the subset's defining program (the last one assigning it) is replaced by
// `program`, one undoable step, and recalculated. When the new one is refused or raises, the old program
// is put back and the reason is shown; false then.
bool ReplaceSubsetProgram(CMainFrame& frame, script::VariableRecord& subset, script::KProgram& program);

// Edit Subset: the shown subset's row and column queries in the builder sheet ("Edit Subset: " + name);
// after OK its program becomes MakeSubset over the edited queries (TrivialQuery for a side left empty).
void OnEditSubset(CMainFrame& frame);

// Why the subset cannot be edited ("You cannot edit the complete set."), or empty.
std::string EditSubsetRefusal(CMainFrame& frame, const std::string& subsetName);

} // namespace frame
