// The program's string table: interface texts under their resource ids.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace resources {

// The text under `id`, or an empty view when the table has no such entry.
std::string_view StringTableText(std::uint32_t id);

// Ids that more than one fragment defines (the table keeps one of them, so each is a mistake).
std::vector<std::uint32_t> DuplicateStringIds();

} // namespace resources
