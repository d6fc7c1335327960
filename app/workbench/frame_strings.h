// String-table ids of the main frame's texts.
#pragma once

#include <cstdint>

namespace frame {

inline constexpr std::uint32_t kStrMetaScriptNotString = 166;
inline constexpr std::uint32_t kStrMetaScriptChangesGlobal = 167;
inline constexpr std::uint32_t kStrMenuPathTaken = 168;
inline constexpr std::uint32_t kStrNamelessSession = 186;
// The widest texts of the mode and flipped indicators, which size their panes.
inline constexpr std::uint32_t kStrIndicatorAutomatic = 61227;
inline constexpr std::uint32_t kStrIndicatorFlipped = 61228;

} // namespace frame
