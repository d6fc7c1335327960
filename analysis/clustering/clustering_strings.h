// String-table ids of the clustering and partitioning texts (rows in resources/strings/clustering.inc).
#pragma once

#include <cstdint>

namespace clustering {

// Gives each clustering message a distinct number, from 29001 to 29010, by which callers load its
// text.
inline constexpr std::uint32_t kStrUnknownLinkage = 29001;
inline constexpr std::uint32_t kStrUnknownCoefficient = 29002;
inline constexpr std::uint32_t kStrMinEntriesTooSmall = 29003;
inline constexpr std::uint32_t kStrBootstrapCustom = 29004;
inline constexpr std::uint32_t kStrTreeDoesNotFit = 29005;
inline constexpr std::uint32_t kStrStaleNode = 29006;
inline constexpr std::uint32_t kStrForeignNode = 29007;
inline constexpr std::uint32_t kStrStaleCell = 29008;
inline constexpr std::uint32_t kStrPartitioningBusy = 29009;
// ThrowOutOfMemoryFor fills this text with five arguments: entries, linkage, mebibytes and two
// other linkages.
inline constexpr std::uint32_t kStrClusteringMemory = 29010;

} // namespace clustering
