// The Statistics Wizard of the plot and map windows: the statistic it writes is computed in the background
// and becomes a profile of the window.
#pragma once

class SOMFrame;

namespace views {
class PlotFrame;
}

namespace frame {

class CMainFrame;

// Command 846 of a plot window. A statistic of each column for a plot of row profiles (their x entries are
// the columns), of each row otherwise; the wizard starts on the plotted subset. False when it was
// cancelled or nothing could start; the profile arrives when the calculation has run through.
bool RunPlotStatisticsWizard(CMainFrame& frame, views::PlotFrame& plot);

// Command 846 of a map window: a statistic of each entry of the map's other direction on the map's subset
// and layer, computed in the background; it becomes the window profile in one undo step.
bool RunSomStatisticsWizard(CMainFrame& frame, SOMFrame& som);

} // namespace frame
