// Column map of an import: column names to their positions in a source row.
#include "import/column_map.h"

#include "script/core/error.h"

namespace import {

bool AddColumn(ColumnMap& map, std::string_view name, int position) {
    return map.emplace(std::string(name), position).second;
}

int FindColumn(const ColumnMap& map, std::string_view name, std::string_view context) {
    const auto it = map.find(name);
    if (it != map.end()) return it->second;
    if (context.empty()) return -1;
    throw ImportError("Could not find " + std::string(context));
}

} // namespace import
