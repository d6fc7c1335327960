// The main frame's clustering and partitioning commands: Analysis > Cluster Analysis... for the entries of
// the vertical axis (390) or of the horizontal one (391), and Analysis > Partitioning... (584).
#pragma once

namespace frame {

class CMainFrame;

// Runs 390, 391 or 584; false for any other id. Without a current subset and layer they do nothing.
bool HandleClusterCommand(CMainFrame& frame, int id);

} // namespace frame
