// The main frame's profile operations: the stored-profile editor, a profile sent to a plot window, and a
// query made of a profile.
#pragma once

#include "session/action_manager.h"

namespace session {
class CurveItem;
class KSubsetAccess;
} // namespace session

namespace frame {

class CMainFrame;

// "Profiles > Stored Profiles > Edit..." (474): the profile editor over the session's two pools; what it
// changed is one undo step.
void OnEditStoredProfiles(CMainFrame& frame);
// 474; false for another id.
bool HandleProfileCommand(CMainFrame& frame, int id);

// The profile of the row (or column) list into a new plot window of the subset that runs over the rows
// (or columns); the window's undo steps go into `actions`. False when no plot window could be opened (the
// status bar says why).
bool AddProfileToPlotView(CMainFrame& frame, const session::KSubsetAccess& subset,
                          const session::CurveItem& profile, bool rows, session::ActionList& actions);

// "Profile to Query": a comparison typed after the profile's expression becomes the selection query of
// the axis (rows: the row selection), replacing it as one undo step. A text that does not compile or gives
// no QUERY is reported on the warning stream and selects nothing. True when a selection was made.
bool ProfileToQuery(CMainFrame& frame, const session::CurveItem& profile, bool rows);

} // namespace frame
