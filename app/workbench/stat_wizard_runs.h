// The Statistics Wizard of the plot windows: the statistic it writes is computed in the background and
// becomes a profile of the plot.
#pragma once

namespace views {
class PlotFrame;
}

namespace frame {

class CMainFrame;

// Command 846 of a plot window. A statistic of each column for a plot of row profiles (their x entries are
// the columns), of each row otherwise; the wizard starts on the plotted subset. False when it was
// cancelled or nothing could start; the profile arrives when the calculation has run through.
bool RunPlotStatisticsWizard(CMainFrame& frame, views::PlotFrame& plot);

} // namespace frame
