// The statistics wizard's entries from extension modules.
#include "analysis/statistics/stat_wizard_scripts.h"

std::vector<StatWizardScript>& StatWizardScripts() {
    static std::vector<StatWizardScript> list;
    return list;
}
