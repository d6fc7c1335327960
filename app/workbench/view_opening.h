// Opening and activating the result windows of a subset through the view kinds' registered factories.
#pragma once

class KSubsetAccess;
class Updateable;

namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;

// Opens the window of a view kind for a layer of the subset; a kind's factory refreshes the window it has
// open already. Null when the kind has no window in this version (said in the status bar).
Updateable* OpenView(CMainFrame& frame, int kind, KSubsetAccess& subset, script::VariableRecord* layer, bool rows);

// Shows the subset's window of a kind: on the current layer when its pairing holds that result, else on
// the first layer that does; nothing when no layer has one.
void ActivateView(CMainFrame& frame, KSubsetAccess& subset, int kind, bool rows);

// The windows of the results the complete set holds with the current layer, in kind order.
void OpenResultViews(CMainFrame& frame);

} // namespace frame
