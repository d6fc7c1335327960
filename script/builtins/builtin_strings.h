// String-table ids of the built-in function library's messages.
#pragma once

#include <cstdint>

namespace script {

inline constexpr std::uint32_t kStrNoObjectOfType = 209;
inline constexpr std::uint32_t kStrReadLayerRefused = 32001;
inline constexpr std::uint32_t kStrLayerFileSkipped = 32002;

} // namespace script
