// Names the person gives to new definitions in the import wizard, checked before they are kept.
#pragma once

#include <string>

#include "import/formats.h"
#include "import/mappings.h"

namespace import {

// An empty name, or one that a listed format has already: the message; empty when the name is free.
std::string FormatNameProblem(const Formats& formats, const std::string& name);
// An empty or blank name, or one that another mapping of the same format has (the mapping at `ownIndex`
// is the one being edited): the message; empty when it is free.
std::string MappingNameProblem(const Mappings& mappings, const Mapping& mapping, int ownIndex);

} // namespace import
