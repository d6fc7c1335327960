// Column map of an import: column names to their 0-based positions in a source row.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace import {

using ColumnMap = std::map<std::string, int, std::less<>>;

// Inserts the name unless present, so the first column of a name wins; true when inserted.
bool AddColumn(ColumnMap& map, std::string_view name, int position);

// The position of the name. A missing name gives -1 when the context is empty, else ImportError
// "Could not find " followed by the context (e.g. "gene ID in database file.").
int FindColumn(const ColumnMap& map, std::string_view name, std::string_view context);

} // namespace import
