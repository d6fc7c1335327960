// Counting, for the distance analysis, simulated clusters of comparable size and lower compactness.
#pragma once

#include <cstdint>
#include <span>

namespace clustering {

struct ClusterSize {
    std::int32_t leaves = 0;
    double compactness = 0.0;
};

// For every real cluster r: comparable[r] grows by the number of simulated clusters whose leaf
// count lies in [0.7142857142857143 x, 1.4 x] of r's, and exceeding[r] by those of them whose
// compactness is strictly above r's. Sorting and a counting tree make it O((R + S) log S) instead
// of comparing every pair.
void CountComparableClusters(std::span<const ClusterSize> real, std::span<const ClusterSize> simulated,
                             std::span<std::int32_t> comparable, std::span<std::int32_t> exceeding);

} // namespace clustering
