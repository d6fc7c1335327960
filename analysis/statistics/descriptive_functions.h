// Descriptive statistics of one sample of a vector: mean, median, corrected standard deviation, mean absolute
// deviation from the median, ranks and sorted values, over the row or column index set of a subset.
//
// A value is present when its error is 0 or more; errors decide presence only (StatSort carries them along).
// Mean, median and deviations of a sample without present values are 0; the standard deviation of fewer than
// two present values is 0. Ranks and sorted order put NaN values after every number.
#pragma once

#include <cstdint>
#include <span>

#include "script/core/function.h"

class RefTable;

namespace script {

// Over the elements of `vector` at the indices (RefTable::At: one element answers every index, an index past
// the end is absent).
float SampleMean(const RefTable& vector, std::span<const std::uint32_t> indices);
float SampleStdDevCorr(const RefTable& vector, std::span<const std::uint32_t> indices);
float SampleMedian(const RefTable& vector, std::span<const std::uint32_t> indices);
float SampleMeanAbsDeviation(const RefTable& vector, std::span<const std::uint32_t> indices);

// The quantile x of the values: sorted partially, interpolated between the two order statistics around
// position (n - 1) x; 0 for no values. Reorders the values.
float FloatQuantile(std::span<float> values, float x);

// "StatMean"(vector 'v', subset 's', bool 'row') and the other five, float or VECTOR results.
class KTableMean : public KFunction {
public:
    KTableMean();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KTableMedian : public KFunction {
public:
    KTableMedian();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KTableStdDev : public KFunction {
public:
    KTableStdDev();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KTableMad : public KFunction {
public:
    KTableMad();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Rank (from 0, ties sharing the mean rank) written at each sample index; other elements are left alone.
class KTableRank : public KFunction {
public:
    KTableRank();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The sample's values in increasing order, placed at the sample's indices in increasing index order; every
// other element absent.
class KTableSort : public KFunction {
public:
    KTableSort();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

} // namespace script
