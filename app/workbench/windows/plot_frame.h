// The plot window as the frame's profile commands reach it, and the one factory through which the plot
// windows come into the frame once they are registered.
#pragma once

#include <functional>

#include "session/action_manager.h"

namespace session {
class CurveItem;
class KSubsetAccess;
class Updateable;
} // namespace session

namespace frame {

class CMainFrame;

class PlotFrame {
public:
    virtual ~PlotFrame() = default;
    // The window's update side: it joins the subset's views.
    virtual session::Updateable& View() = 0;
    // A profile curve added to the plot; its undoable step goes into `actions`.
    virtual void AddProfile(const session::CurveItem& profile, session::ActionList& actions) = 0;
    // The plot kind by its script number (0 scatter, 1 line, 2 bar, ...).
    virtual void SetPlotType(int /*kind*/) {}
};

// Makes the plot window of a subset for its rows or columns with its MDI child; null when it cannot.
using PlotWindowFactory =
    std::function<PlotFrame*(CMainFrame& frame, const session::KSubsetAccess& subset, bool rows)>;

// Installs the factory (empty: none, so no plot window can be made) and gives the previous one.
PlotWindowFactory SetPlotWindowFactory(PlotWindowFactory factory);
const PlotWindowFactory& GetPlotWindowFactory();

} // namespace frame
