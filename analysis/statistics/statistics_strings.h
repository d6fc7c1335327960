// String-table ids of the statistics texts (rows in resources/strings/statistics.inc).
#pragma once

#include <cstdint>

namespace statistics {

// Ties the statistics code to its message texts: an id goes to LoadResString or SetTestError,
// which look up the text. Each number must match its table row, since a wrong one still compiles.
inline constexpr std::uint32_t kStrInvalidCovariance = 196;
inline constexpr std::uint32_t kStrTooFewGroups = 4589;
inline constexpr std::uint32_t kStrEmptyGroups = 4590;
inline constexpr std::uint32_t kStrGroupTooFewSamples = 4591;
inline constexpr std::uint32_t kStrInconsistentSamples = 4592;
inline constexpr std::uint32_t kStrTooFewSamples = 4593;
inline constexpr std::uint32_t kStrInvalidSourceData = 4594;
inline constexpr std::uint32_t kStrPermutationsCancelled = 28001;
inline constexpr std::uint32_t kStrTooFewPermutations = 28002;
inline constexpr std::uint32_t kStrEigenNoConvergence = 28003;
inline constexpr std::uint32_t kStrLinkNotWeb = 28004;
inline constexpr std::uint32_t kStrSampleIndexOutside = 28005;
inline constexpr std::uint32_t kStrArrayTooShort = 28006;
// GroupPosition fills in two arguments, the refused number and then the group count.
inline constexpr std::uint32_t kStrNoSuchGroup = 28007;
inline constexpr std::uint32_t kStrTooManyPermutations = 28008;

} // namespace statistics
