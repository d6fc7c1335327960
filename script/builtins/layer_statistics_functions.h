// Layer statistics and normalisation functions: per-row and per-column statistics of a layer over a
// subset, the overall mean and median, the scale factors "SetMin" and "SetMax", and "NormalizeRow" /
// "NormalizeColumn".
//
// The row (column) statistics cover every row (column) of the layer and read the pairs of the subset's
// columns (rows); the ones the pairing of the result store offers (means, deviations, percentiles, error
// means and percentiles, mean absolute deviations) come from it, the others are computed here in long
// double and stored as float with error 0. A missing pair takes no part; NaN values of present pairs take
// part as they are.
#pragma once

#include <cstdint>
#include <span>

#include "script/core/function.h"

namespace session {
class LayerData;
} // namespace session
class RefTable;

namespace script {

// The statistics over the pairing: one class per name, the axis and the statistic chosen by the subclass.
class PairingStatisticFunction : public KFunction {
public:
    enum class Statistic { Mean, StdDev, Percentile, MeanAbsDev, ErrorPercentile, ErrorMean };
    PairingStatisticFunction(const char* name, const char* help, bool rows, Statistic statistic);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool rows_;
    Statistic statistic_;
};

class KRowMean : public PairingStatisticFunction {
public:
    KRowMean();
};
class KColMean : public PairingStatisticFunction {
public:
    KColMean();
};
class KRowDev : public PairingStatisticFunction {
public:
    KRowDev();
};
class KColDev : public PairingStatisticFunction {
public:
    KColDev();
};
class KRowMed : public PairingStatisticFunction {
public:
    KRowMed();
};
class KColMed : public PairingStatisticFunction {
public:
    KColMed();
};
class KRowMedDev : public PairingStatisticFunction {
public:
    KRowMedDev();
};
class KColMedDev : public PairingStatisticFunction {
public:
    KColMedDev();
};
class KRowErrPerc : public PairingStatisticFunction {
public:
    KRowErrPerc();
};
class KColErrPerc : public PairingStatisticFunction {
public:
    KColErrPerc();
};
class KRowErrMean : public PairingStatisticFunction {
public:
    KRowErrMean();
};
class KColErrMean : public PairingStatisticFunction {
public:
    KColErrMean();
};

// sqrt(sum x^2 / n) over the n present values; 0 when n is at most 1.
class KRowRms : public KFunction {
public:
    KRowRms();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KColRms : public KFunction {
public:
    KColRms();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Missing pairs over the number of subset columns (rows); 0 when the subset has none.
class KRowAbsentFraction : public KFunction {
public:
    KRowAbsentFraction();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KColAbsentFraction : public KFunction {
public:
    KColAbsentFraction();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KRowCoefVar : public KFunction {
public:
    KRowCoefVar();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KColCoefVar : public KFunction {
public:
    KColCoefVar();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The subset minima, maxima and fold changes: one kernel per class, filled only for the subset's rows
// (columns).
class SubsetExtremeFunction : public KFunction {
public:
    using Kernel = void (*)(RefTable&, const session::LayerData&, std::span<const std::uint32_t>,
                            std::span<const std::uint32_t>);
    SubsetExtremeFunction(const char* name, const char* help, bool rows, Kernel kernel);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    Kernel kernel_;
};

class KMinValue : public SubsetExtremeFunction {
public:
    KMinValue();
};
class KAbsExpressValue : public SubsetExtremeFunction {
public:
    KAbsExpressValue();
};
class KMaxValue : public SubsetExtremeFunction {
public:
    KMaxValue();
};
class KHighFoldChange : public SubsetExtremeFunction {
public:
    KHighFoldChange();
};
class KColAbsExpressValue : public SubsetExtremeFunction {
public:
    KColAbsExpressValue();
};
class KColMinValue : public SubsetExtremeFunction {
public:
    KColMinValue();
};
class KColMaxValue : public SubsetExtremeFunction {
public:
    KColMaxValue();
};
class KHighFoldChangeCol : public SubsetExtremeFunction {
public:
    KHighFoldChangeCol();
};

// Over the subset's cells: (mean, sqrt(sum(e^2 + (x - mean)^2)) / n), (0, 0) for at most one present pair.
class KMean : public KFunction {
public:
    KMean();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// The present pair at place n / 2 of the subset's cells ordered by value, with its own error; (0, 0)
// without one.
class KMedian : public KFunction {
public:
    KMedian();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// ((hmin max - hmax min) / (max - min), 0) and ((hmax - hmin) / (max - min), 0) from the pairing's
// histogram: with them "NormalizeRow" maps [hmin, hmax] onto [min, max].
class KMin : public KFunction {
public:
    KMin();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KDelta : public KFunction {
public:
    KDelta();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStandardizeRow : public KFunction {
public:
    KStandardizeRow();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KStandardizeCol : public KFunction {
public:
    KStandardizeCol();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

} // namespace script
