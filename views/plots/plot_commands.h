// The plot window's command table: which commands the window answers itself, and how each menu item or
// button of them is enabled, checked or marked, so that the menu, the bars and the tests read one rule.
#pragma once

#include "platform/qt/command_rule.h"

namespace views {

class PlotFrame;

using PlotCommandState = platform::qt::CommandRule;

// The state of the command's items for this plot window; `busy` is the session's busy flag.
PlotCommandState PlotCommandUpdate(const PlotFrame& frame, int id, bool busy);
// The commands that act on the 3-D window (point styles, zoom, object size, opacity, fog, grid,
// background, z caption).
bool IsThreeDCommand(int id);
// Carries out a command the window answers itself; false leaves it to the main frame.
bool RunPlotCommand(PlotFrame& frame, int id);

} // namespace views
