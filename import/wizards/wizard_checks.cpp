// Names of new definitions, checked before they are kept.
#include "import/wizards/wizard_checks.h"

namespace import {

std::string FormatNameProblem(const Formats& formats, const std::string& name) {
    if (name.empty()) return "Please specify a name for your format.";
    if (formats.Contains(name)) return "A format with the same name already exists: please change the format name.";
    return {};
}

std::string MappingNameProblem(const Mappings& mappings, const Mapping& mapping, int ownIndex) {
    // A name of blanks is no name a person can tell from none in the list.
    if (mapping.Name.find_first_not_of(" \t\r\n") == std::string::npos)
        return "Please specify a name for your mapping.";
    for (std::size_t i = 0; i < mappings.size(); ++i)
        if (static_cast<int>(i) != ownIndex && mappings[i].Name == mapping.Name && mappings[i].Format == mapping.Format)
            return "A mapping with the same name already exists for this format: please change the mapping name.";
    return {};
}

} // namespace import
