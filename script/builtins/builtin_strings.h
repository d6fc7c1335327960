// String-table ids of the built-in function library's messages.
#pragma once

#include <cstdint>

namespace script {

// Gives the built-in functions' messages their string-table numbers, for lookup through the same
// table as the ids in resources/string_ids.h. The constants live in namespace script, but their
// numbers share one space with that header, so a new value must be unused in both.
inline constexpr std::uint32_t kStrNoObjectOfType = 209;
inline constexpr std::uint32_t kStrReadLayerRefused = 32001;
inline constexpr std::uint32_t kStrLayerFileSkipped = 32002;
inline constexpr std::uint32_t kStrVariableNotOfType = 32003;
inline constexpr std::uint32_t kStrVariableNotLayer = 32004;
inline constexpr std::uint32_t kStrVariableNotSubset = 32005;
inline constexpr std::uint32_t kStrVariableMissing = 32006;
inline constexpr std::uint32_t kStrStringNameTaken = 32007;
inline constexpr std::uint32_t kStrQueryNameTaken = 32008;
inline constexpr std::uint32_t kStrIntegerNameTaken = 32009;
inline constexpr std::uint32_t kStrPaletteNumberRange = 32010;
inline constexpr std::uint32_t kStrPaletteValueRange = 32011;

} // namespace script
