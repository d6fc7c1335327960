// The Groups menu's selection commands and the selection report commands of the Edit menu.
#pragma once

namespace frame {

class CMainFrame;

// "From _GENE_ Selection..." (33040) / "From _CHAR_ Selection..." (620): the selection into a group of the
// axis's current grouping, one undo step.
void OnSelectionToGroup(CMainFrame& frame, bool rows);

// 33040, 620, and the selection reports 33507 and 33508; false for another id.
bool HandleGroupCommand(CMainFrame& frame, int id);

} // namespace frame
