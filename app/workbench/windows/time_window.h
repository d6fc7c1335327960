// The time analysis windows in the main frame: the frame's side of a time analysis window (a plot window
// in the plot windows' toolbar set), the factories that make one for a result and for a stored layout,
// Analysis > Time Course Analysis... (698) and the start of a time analysis from pattern matching.
#pragma once

#include <string>

#include "script/core/program.h"

class QWidget;
class TimeAnaFrame;

namespace script {
class VariableRecord;
}
namespace session {
class KSubsetAccess;
}

namespace frame {

class CMainFrame;

void RegisterTimeWindows();
// The subset's time analysis window of the direction, shown on the layer; made and opened when missing.
TimeAnaFrame* OpenTimeWindow(CMainFrame& frame, const session::KSubsetAccess& subset,
                             script::VariableRecord* layer, bool rows);
// The time analysis window in an MDI child, or null.
TimeAnaFrame* TimeInSubWindow(const QWidget* sub);

// 698: the time analysis dialog on the current subset and layer, then the analysis road. False when
// nothing was started.
bool RunTimeAnalysisCommand(CMainFrame& frame);
// The analysis of the subset's rows (columns) on the layer with the pattern program's value, without the
// dialog. False when nothing was started.
bool StartPatternTimeAnalysis(CMainFrame& frame, const script::KProgram& pattern,
                              const session::KSubsetAccess& subset, script::VariableRecord* layer, bool rows);
bool HandleTimeCommand(CMainFrame& frame, int id);

} // namespace frame
