// The one set of shared pane sizes.
#include "app/workbench/frame/pane_sizes.h"

namespace frame {

PaneSizes& SharedPaneSizes() {
    static PaneSizes sizes;
    return sizes;
}

} // namespace frame
