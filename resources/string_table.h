// The program's string table: interface texts under their resource ids.
#pragma once

#include <cstdint>
#include <string_view>

namespace resources {

// The text under `id`, or an empty view when the table has no such entry.
std::string_view StringTableText(std::uint32_t id);

} // namespace resources
