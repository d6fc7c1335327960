// "Arrange Row..." and "Arrange Column...": the arrange sheet over the current subset and layer.
#pragma once

namespace frame {

class CMainFrame;

// Rows (true) or columns of the current subset.
void OnArrange(CMainFrame& frame, bool rows);
// 32942 and 32943; false for another id.
bool HandleArrangeCommand(CMainFrame& frame, int id);

} // namespace frame
