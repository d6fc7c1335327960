// The frame's current layer and subset, the layer and subset trees, the group follow-up, plot views and
// the deletion of a variable with what depends on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/action_manager.h"

namespace session {
class KSubsetAccess;
class Updateable;
} // namespace session

namespace script {
class VariableRecord;
}
namespace views {
class KDendrFrame;
}

namespace frame {

class CMainFrame;
class LayerBar;
class PlotFrame;
class SubsetNavControlBar;

// The frame's bars, when the data-matrix set has made them. The subset tree is the subset navigator's.
LayerBar* FindLayerBar(CMainFrame& frame);
SubsetNavControlBar* FindSubsetBar(CMainFrame& frame);
// Wires the layer tree's notices to the frame (the navigator's reach it through its owner).
void ConnectSessionBars(CMainFrame& frame, LayerBar* bar);
// The subset navigator shows the subset and refreshes its tree.
void RefreshSubsetTree(CMainFrame& frame, const session::KSubsetAccess& subset);

// Store the choice in the graphic parameters and the session; the tab strip's titles follow.
void NoteCurrentLayer(CMainFrame& frame, script::VariableRecord* layer);
void NoteCurrentSubset(CMainFrame& frame, script::VariableRecord* subset);
// Makes the subset current and brings its data-matrix window to the front (opened when it has none);
// nothing without a current layer.
void SelectSubset(CMainFrame& frame, const session::KSubsetAccess& subset);
// Makes the layer current everywhere (none: no layer).
void SelectLayer(CMainFrame& frame, script::VariableRecord* layer);

// The subset tree's notices. `previous` is only compared, never read.
void OnSubsetTreeSelChanged(CMainFrame& frame, script::VariableRecord* now, script::VariableRecord* previous);
void OnLayerTreeSelChanged(CMainFrame& frame, script::VariableRecord* layer);
// A name typed in a tree: the session renames the variable; only a rename that succeeded is recorded as
// an undo step. False when the name was refused.
bool OnSubsetTreeEndLabelEdit(CMainFrame& frame, script::VariableRecord& subset, const std::string& text);
bool OnLayerTreeEndLabelEdit(CMainFrame& frame, script::VariableRecord& layer, const std::string& text);

// The group band of an axis follows the largest number of groups one entry is in; the windows redraw.
void RowGroupsChanged(CMainFrame& frame);
void ColumnGroupsChanged(CMainFrame& frame);

// A new plot window of a subset for row or column profiles, among the subset's views; null (with the
// reason in the status bar) when no plot window can be made.
PlotFrame* OpenPlotView(CMainFrame& frame, const session::KSubsetAccess& subset, bool rows);
// The data-matrix windows keep their pane sizes in the layout settings (before a new window takes them).
void StorePaneSizes(CMainFrame& frame);

// Calls the operation on every subset's data-matrix window.
void ForEachMainView(CMainFrame& frame, const std::function<void(views::KDendrFrame&)>& operation);

// Deletes the variable and what depends on it, after the warning when that is more than the one; the step
// goes into `actions` when given, else it is recorded as one undo step. False when nothing was deleted.
bool DeleteVariableWithDependents(CMainFrame& frame, const std::string& name,
                                  session::ActionList* actions = nullptr);
// The names that deletion would take with it, the variable first.
std::vector<std::string> DependentsOf(CMainFrame& frame, const std::string& name);

// Commands 464 and 496.
bool OnPlotViewCommand(CMainFrame& frame, int id);

// Window > Views: which items have a result to show.
void UpdateViewsItems(CMainFrame& frame);

} // namespace frame
