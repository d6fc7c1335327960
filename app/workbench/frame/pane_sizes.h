// The pane sizes of the data-matrix window, shared program-wide and kept in section "Windows".
#pragma once

namespace frame {

struct PaneSizes {
    // Until the settings are read.
    int xPane1 = 150, xPane3 = 350, yPane1 = 150, ySubPane = 50;
};
PaneSizes& SharedPaneSizes();

} // namespace frame
