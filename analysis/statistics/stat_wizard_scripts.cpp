// The statistics wizard's entries from extension modules.
#include "analysis/statistics/stat_wizard_scripts.h"

#include <utility>

std::vector<StatWizardScript>& StatWizardScripts() {
    // A function-local static is built on the first call, so a module may register at whatever
    // moment its loader runs.
    static std::vector<StatWizardScript> list;
    return list;
}

void RegisterWizardStatistic(int kind, std::string functionName, std::string name, std::string description,
                             std::string script, std::string extraArgs) {
    // The vector may move its entries here, so keep no reference to one across a registration.
    StatWizardScripts().push_back({kind, std::move(functionName), std::move(name), std::move(description),
                                   std::move(script), std::move(extraArgs)});
}
