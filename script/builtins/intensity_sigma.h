// Intensity-dependent deviation: every ratio expressed as a number of standard deviations from the mean of
// the ratios at similar intensity, with the windows of neighbouring intensities cut from an index list.
//
// IntensitySigma orders the index list by intensity and cuts it into windows of w = d f + 1 entries
// (clamped to [1, 1000]); the mean and the deviation (divisor k) of each window's present ratios
// standardise, in one forward pass over all entries ordered by intensity, the entries up to the window's
// last intensity. Entries above the last window take the last window's values. Sums are double, the window
// mean and deviation float.
//
// Choices where the method leaves a gap: an entry that would be divided by a deviation of 0 (after a
// window whose ratios are all equal) is left missing; IntensitySigmaRank with a rank outside 1 .. number of
// columns gives missing elements.
//
// NaN intensities sort after every number; NaN ratios count as present and spoil their window.
#pragma once

#include <cstdint>
#include <span>

namespace session {
class LayerData;
} // namespace session
class RefTable;

namespace script {

// result: one element per entry of the intensity vector, (standardised ratio, 0) for entries with a
// present ratio that a window reached, missing otherwise. Vectors are read by the vector rule.
void IntensitySigma(RefTable& result, const RefTable& ratio, const RefTable& intensity,
                    std::span<const std::uint32_t> indexList, float f);

// For every row: the value of the given rank (1 = largest) among IntensitySigma of each subset column of
// the ratio layer, standardised against the row means of the intensity layer over the subset columns;
// entries without a value count as 0.
void IntensitySigmaRank(RefTable& result, const session::LayerData& intensity,
                        const session::LayerData& ratio, std::span<const std::uint32_t> subsetRows,
                        std::span<const std::uint32_t> subsetColumns, std::uint32_t rank, float f);

} // namespace script
