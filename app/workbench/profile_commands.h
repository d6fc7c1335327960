// The main frame's stored-profile commands.
#pragma once

namespace frame {

class CMainFrame;

// "Profiles > Stored Profiles > Edit..." (474): the profile editor over the session's two pools; what it
// changed is one undo step.
void OnEditStoredProfiles(CMainFrame& frame);
// 474; false for another id.
bool HandleProfileCommand(CMainFrame& frame, int id);

} // namespace frame
