// The Groups menu's selection commands and the selection report commands of the Edit menu.
#pragma once

namespace frame {

class CMainFrame;

// "From _GENE_ Selection..." (33040) / "From _CHAR_ Selection..." (620): the selection into a group of the
// axis's current grouping, one undo step.
void OnSelectionToGroup(CMainFrame& frame, bool rows);

// "Edit _GENE_ Groups..." (32961) / "Edit _CHAR_ Groups..." (32962): the groups dialog; what it changed is
// one undo step.
void OnEditGroups(CMainFrame& frame, bool rows);

// 32961, 32962, 33040, 620, and the selection reports 33507 and 33508; false for another id.
bool HandleGroupCommand(CMainFrame& frame, int id);

} // namespace frame
