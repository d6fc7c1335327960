/*
 * Keeps the one plot window factory, empty at first; installing another hands back the old one for
 * later restoring.
 */
#include "app/workbench/windows/plot_frame.h"

#include <utility>

namespace frame {
namespace {

PlotWindowFactory& Factory() {
    static PlotWindowFactory factory;
    return factory;
}

} // namespace

PlotWindowFactory SetPlotWindowFactory(PlotWindowFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

const PlotWindowFactory& GetPlotWindowFactory() {
    return Factory();
}

} // namespace frame
