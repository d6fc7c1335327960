// The script type PLOTVIEW and the frame-level plot-view functions, which open, find and drive the plot
// windows from a script. A value names a window without keeping it: every function first tests whether it
// is still open, and a closed plot is no error.
#pragma once

#include "script/core/type_templates.h"

namespace session {
class Updateable;
} // namespace session

namespace script {
class FunctionTable;
class VariableRecord;

// A plot window of a subset, or none.
struct PlotView {
    session::Updateable* frame = nullptr;
    VariableRecord* subset = nullptr;
};

class KPlotViewType : public KConcreteType<PlotView> {
public:
    const char* TypeName() const override { return "PLOTVIEW"; }
    // A PLOTVIEW variable keeps its type in a session file but no value: nothing is written or read.
    std::ostream& PrintValue(std::ostream& os, const void*) const override { return os << "PLOTVIEW"; }
};

// Whether the plot is open: its window is set, its subset variable is not internal, holds a subset
// ("Accessing undefined reference!" when it holds nothing) and lists the window.
bool PlotIsOpen(const PlotView& plot);

void RegisterPlotViewType();
// Rows 9 to 40 of the frame-level functions, in their order.
void RegisterPlotViewFunctions(FunctionTable& table);

} // namespace script
