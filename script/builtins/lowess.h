// Lowess normalisation: locally weighted polynomial regression of ratios on intensities, fitted block by
// block over the points sorted by intensity, optionally per print-tip group of rows.
//
// The fit (LowessFit): the fit points are sorted by intensity and cut into blocks of `step` points
// (step = n / 200 clamped to [1, 50]); each block gets one local polynomial of degree 0, 1 or 2, fitted by
// weighted least squares with tricube weights w = (1 - u^3)^3, u = |mean - x| / h, over a window of
// k = trunc(f n) sorted points grown outward from the block's middle towards the block mean, h being the
// window's half width plus 0.001. The block's points get the fitted values; prediction points take the
// coefficients of the first block whose last intensity lies above theirs. Sums are double, intensities,
// ratios, block means and the bandwidth float.
//
// Choices where the method leaves a gap: a window of k = 0 points (f n below 1) is the block's middle point
// alone; a degree-2 system whose determinant is 0 falls back to the degree-1 fit (which falls back to the
// weighted mean when its own determinant is 0).
//
// NaN and infinity: a NaN intensity sorts after every number and is never fitted or predicted; infinite
// values take part as they are and spoil the fits they reach.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace session {
class LayerData;
} // namespace session
class RefTable;

namespace script {

inline constexpr const char* kLowessSmoothingText = "A smoothing parameter must be between 0 and 1.";
inline constexpr const char* kPrintTipTooSmallText = "Printer-tip groups too small.";

using RowGroups = std::vector<std::vector<std::uint32_t>>;

// Writes (fitted value, 0) at the row of every fit point (fitRows with both vectors present and an
// intensity above minValue), of every low fit row and of every present prediction row whose intensity lies
// below the highest fitted one. Vectors are read by the vector rule. KError kLowessSmoothingText unless
// 0 < f < 1, raised before anything is written.
void LowessFit(RefTable& result, const RefTable& ratio, const RefTable& intensity,
               std::span<const std::uint32_t> predictionRows, float f, float minValue, int degree,
               std::span<const std::uint32_t> fitRows);

// One group per distinct text, in ascending byte order of the texts; each group lists the entries holding
// its text. KError kPrintTipTooSmallText when a group has fewer than texts.size() / 100 entries.
RowGroups PrintTipGroups(const std::vector<std::string>& texts);

// Normalises every column of the groups' rows: the destination pair becomes the ratio minus the fit over
// the group's subset rows, with the ratio's error; missing where the ratio or the fit is missing. Rows of
// no group keep their destination pairs. A discarded destination raises the discarded-layer error.
void LowessLayer(session::LayerData& destination, const session::LayerData& ratio,
                 const session::LayerData& intensity, std::span<const std::uint32_t> subsetRows, float f,
                 float minValue, int degree, const RowGroups& groups);

} // namespace script
