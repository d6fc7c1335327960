// The plot windows in the main frame: the frame's side of a plot window (activation, selections, the
// placement element) and the factory that makes them for "Plot View" and for a stored window layout.
#pragma once

#include <cstdint>
#include <vector>

#include "app/workbench/windows/child_windows.h"
#include "views/plots/plot_frame.h"

class QMdiSubWindow;
class XmlReader;
class XmlWriter;

namespace session {
class KSubsetAccess;
}
namespace views {
class PlotFrame;
}

namespace frame {

class CMainFrame;

// What the host of every window that shows a plot (the plot window, the time analysis) does the same way:
// the plot bars follow the plot in front, and its entries toggle in the session.
class PlotViewHost : public ChildHost<views::PlotFrameHost> {
public:
    PlotViewHost(CMainFrame& frame, views::PlotFrame& plot) : ChildHost(plot), frame_(frame), plot_(plot) {}

    bool IsActivePlotFrame(const views::PlotFrame& plot) const override { return IsInFront(plot); }
    void Refreshed() override;
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override;
    void ClearSelections() override;

protected:
    CMainFrame& frame_;
    views::PlotFrame& plot_;
};

// Installs the plot-window factory (frame::SetPlotWindowFactory).
void RegisterPlotWindows();

// A plot window of the subset in the frame's MDI area, not yet shown; null for an empty subset.
views::PlotFrame* CreatePlotWindow(CMainFrame& frame, const session::KSubsetAccess& subset, bool rows);

// The window layout's "Plots" element of a subset: one "Plot" with "Row" per plot window, holding its state.
void WritePlotWindows(XmlWriter& writer, const session::KSubsetAccess& subset);
// One "Plot" element: a plot window made, joined to the subset's views and given its state; null when none
// could be made. `focus` tells whether it had the focus, `minimized` whether it was minimized.
QMdiSubWindow* ReadPlotWindow(CMainFrame& frame, const session::KSubsetAccess& subset, XmlReader& reader,
                              bool& focus, bool& minimized);

// Command 774: the plot wizard on the session's current subset and layer; on Finish a plot window of the
// chosen subset shows the lines it describes. False when it was cancelled or no window could be made.
bool RunPlotWizard(CMainFrame& frame);

} // namespace frame
