// The Groups menu's selection commands and the selection report commands of the Edit menu.
#pragma once

class QPoint;
namespace script {
class KProgram;
}

namespace frame {

class CMainFrame;

// "From _GENE_ Selection..." (33040) / "From _CHAR_ Selection..." (620): the selection into a group of the
// axis's current grouping, one undo step.
void OnSelectionToGroup(CMainFrame& frame, bool rows);

// The program of a group change from the selection: validated, one undo step, run at once, then what
// depends on it recalculated; nothing when the session refuses it.
void RunGroupProgram(CMainFrame& frame, script::KProgram& program);
// The toolbar's drop-down of the groups (GroupMenu ids): a group adds the selection to it (GroupAddTo),
// "None" takes it out of all groups (GroupClear). False when nothing was written.
bool ApplyGroupMenuChoice(CMainFrame& frame, bool rows, int id);
void DropGroupMenu(CMainFrame& frame, bool rows, const QPoint& at);

// "Edit _GENE_ Groups..." (32961) / "Edit _CHAR_ Groups..." (32962): the groups dialog; what it changed is
// one undo step.
void OnEditGroups(CMainFrame& frame, bool rows);

// 32961, 32962, 33040, 620, and the selection reports 33507 and 33508; false for another id.
bool HandleGroupCommand(CMainFrame& frame, int id);

} // namespace frame
