// String-table ids of the clustering and partitioning texts (rows in resources/strings/clustering.inc).
#pragma once

#include <cstdint>

namespace clustering {

inline constexpr std::uint32_t kStrUnknownLinkage = 29001;
inline constexpr std::uint32_t kStrUnknownCoefficient = 29002;
inline constexpr std::uint32_t kStrMinEntriesTooSmall = 29003;

} // namespace clustering
