// The PCA windows in the main frame: the frame's side of a PCA window (activation, selections, entry
// scripts, profiles sent to other views, the placement element), the factories that make them for a
// result and for a stored window layout, and Analysis > Principal Components Analysis... (421).
#pragma once

#include "session/subset.h"

class PCAFrame;

namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;

// Registers menu 133 and the window factories of view kind 1.
void RegisterPcaWindows();

// A PCA window of the subset for the layer's result in a direction, in the frame's MDI area; the open one
// when the subset has one, moved to the layer. Null for an empty subset.
PCAFrame* OpenPcaWindow(CMainFrame& frame, const session::KSubsetAccess& subset, script::VariableRecord* layer,
                        bool rows);

// 421: the calculation dialog on the current subset and layer, then the analysis road. False when nothing
// was started (no current subset or layer, Cancel, or a refusal of the road).
bool RunPcaCommand(CMainFrame& frame);

// 421; false for another id.
bool HandlePcaCommand(CMainFrame& frame, int id);

} // namespace frame
