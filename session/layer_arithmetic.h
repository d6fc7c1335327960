// Whole-layer kernels: averaging accumulators with propagated errors, clipping, replacement of missing
// measurements, normalisation, coefficients of variation, subset minima, maxima and fold changes, ranks.
//
// Every kernel treats a pair with a negative (or NaN) error as missing and writes (0, -1) where its result
// is missing. Pairs are reached through the row stride, so a discarded layer reads as its single missing
// row; the kernels that need real pairs (clipping, normalising, column and whole-layer ranks) raise the
// discarded-layer error instead. Two layers of different shapes (possible only with layers no session
// installed) are processed over the rows and columns both have, never beyond either.
//
// NaN values: a NaN value of a present pair takes part as it is in clipping and sums (and so yields NaN);
// the rank and order kernels sort NaN after every number, and equal NaNs share one rank.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "script/core/element.h"

class RefTable;

namespace session {

class LayerData;

// The plain mean of measurements: mean of the values, error from their spread and their own errors,
// v = s / (n (n - 1)) + sum(e^2) / n^2.
class MeanAccumulator {
public:
    explicit MeanAccumulator(std::size_t reserve = 0) { values_.reserve(reserve); }
    // Accepted when e >= 0.
    void Add(float value, float error) {
        if (!(error >= 0.0f)) return;
        values_.push_back(value);
        sum_ += value;
        errorSquares_ += error * error;
    }
    void Add(const KElement& m) { Add(m.value, m.error); }
    // (0, -1) for no accepted pair; one pair gives itself back.
    KElement Result();
    std::size_t Count() const { return values_.size(); }

private:
    float sum_ = 0.0f;
    float spread_ = 0.0f;
    float errorSquares_ = 0.0f;
    std::vector<float> values_;
};

// The inverse-variance weighted mean: weights w = 1 / e^2 over pairs with e > 0 (an error of 0 is not
// accepted); v = 1 / W + sum((x - mean)^2 / e^2) / (W n).
class WeightedMeanAccumulator {
public:
    explicit WeightedMeanAccumulator(std::size_t reserve = 0) {
        values_.reserve(reserve);
        squaredErrors_.reserve(reserve);
    }
    void Add(float value, float error) {
        if (!(error > 0.0f)) return;
        const float e2 = error * error;
        const float w = 1.0f / e2;
        values_.push_back(value);
        squaredErrors_.push_back(e2);
        sum_ += value * w;
        weights_ += w;
    }
    void Add(const KElement& m) { Add(m.value, m.error); }
    KElement Result();
    std::size_t Count() const { return values_.size(); }

private:
    float sum_ = 0.0f;
    float spread_ = 0.0f;
    float weights_ = 0.0f;
    std::vector<float> values_;
    std::vector<float> squaredErrors_;
};

// Values (errors) outside [minimum, maximum] move to the bound, or become missing when invalidate is set;
// missing pairs pass unchanged.
void ClipLayerValues(LayerData& destination, const LayerData& source, float minimum, float maximum,
                     bool invalidate);
void ClipLayerErrors(LayerData& destination, const LayerData& source, float minimum, float maximum,
                     bool invalidate);

// Missing pairs replaced: by the measurement as it is; by element j (column) or i (row) of the vector,
// where a missing element gives (0, 0).
void ImputeWithElement(LayerData& destination, const LayerData& source, const KElement& replacement);
void ImputeWithRowVector(LayerData& destination, const LayerData& source, const RefTable& byColumn);
void ImputeWithColumnVector(LayerData& destination, const LayerData& source, const RefTable& byRow);

// (x - m) / d per pair, m and d taken by row (NormalizeRows) or by column; the subtraction adds the
// errors in quadrature, the division is the measurement division.
void NormalizeRows(LayerData& destination, const LayerData& source, const RefTable& m, const RefTable& d);
void NormalizeColumns(LayerData& destination, const LayerData& source, const RefTable& m, const RefTable& d);

// s / mean of the present values of every row over the subset's columns (every column over its rows);
// (0, 0) with at most one value or a zero mean.
void RowCoefficientsOfVariation(const LayerData& layer, std::span<const std::uint32_t> subsetColumns,
                                RefTable& result);
void ColumnCoefficientsOfVariation(const LayerData& layer, std::span<const std::uint32_t> subsetRows,
                                   RefTable& result);

// Per subset row (column), over the subset's columns (rows): the smallest and the largest present value,
// and their quotient; (0, 0) without a value, missing outside the subset. The row fold change needs
// |smallest| > 0.001; the column fold change has no such guard.
void SubsetRowMinimum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns);
void SubsetRowMaximum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns);
void SubsetRowFoldChange(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                         std::span<const std::uint32_t> columns);
void SubsetColMinimum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns);
void SubsetColMaximum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns);
void SubsetColFoldChange(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                         std::span<const std::uint32_t> columns);

// Ranks counted from 0 within each row, each column or the whole layer; ties share their average place.
// A missing source pair gets error -1 in the destination and keeps the destination's value.
void RankRows(LayerData& destination, const LayerData& source);
void RankColumns(LayerData& destination, const LayerData& source);
void RankLayer(LayerData& destination, const LayerData& source);

} // namespace session
