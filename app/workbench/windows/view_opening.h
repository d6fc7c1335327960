// Opening and activating the result windows of a subset through the view kinds' registered factories.
#pragma once

namespace session {
class KSubsetAccess;
class Session;
class Updateable;
} // namespace session

namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;

// Whether a new MDI child opens maximized: always in tabbed mode, else like the active child, else (when
// asked to) as the stored layout says.
bool NewChildMaximized(const CMainFrame& frame, bool consultSetting);

// Opens the window of a view kind for a layer of the subset, or activates the one it has open already.
// Null when the session has no layer or the kind's factory makes no window for it.
session::Updateable* OpenView(CMainFrame& frame, int kind, session::KSubsetAccess& subset,
                              script::VariableRecord* layer, bool rows);

// The layer a window opens on when no result names one: the current layer, else the newest that is not
// internal; null without layers.
script::VariableRecord* LayerForNewWindow(session::Session& session);

// Shows the subset's window of a kind: on the current layer when its pairing holds that result, else on
// the first layer that does; nothing when no layer has one. The data-matrix window needs no result.
void ActivateView(CMainFrame& frame, session::KSubsetAccess& subset, int kind, bool rows);

// The windows of the results the complete set holds with the current layer, in kind order.
void OpenResultViews(CMainFrame& frame);

// Window > Views, ids 33363 upward: the kinds' views, then after a gap the transposed ones, shown for the
// current subset. False for an id outside the submenu.
bool OnViewsCommand(CMainFrame& frame, int id);

} // namespace frame
