// The script functions that answer from the histogram of a layer over a subset: extremes of the values and
// errors, and approximate counts and percentages in an interval.
#pragma once

#include "script/core/function.h"

namespace session {

class Histogram;

} // namespace session

namespace script {

class FunctionTable;

// The layer and subset arguments and the up-to-date histogram of their pairing.
class HistogramFunction : public KFunction {
public:
    // `interval` adds the float parameters 'lower' and 'upper'.
    HistogramFunction(const char* name, const char* returnTypeName, const char* help, bool interval);

protected:
    // The pairing's histogram, calculated when stale; "Accessing undefined reference!" for an empty
    // argument or a layer and subset the session did not pair.
    static session::Histogram& HistogramOf(ArgumentList& arguments);
    static float Lower(ArgumentList& arguments);
    static float Upper(ArgumentList& arguments);
};

class KMaxLayerValue : public HistogramFunction {
public:
    KMaxLayerValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMinLayerValue : public HistogramFunction {
public:
    KMinLayerValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMaxLayerError : public HistogramFunction {
public:
    KMaxLayerError();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "HistoCountInterval".
class KHistoValue : public HistogramFunction {
public:
    KHistoValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "HistoPercentInterval" of the values.
class KHistoValPercent : public HistogramFunction {
public:
    KHistoValPercent();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "HistoCountErrorInterval".
class KHistoError : public HistogramFunction {
public:
    KHistoError();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The percentage of the errors. It is filed under "HistoPercentInterval" with the signature and help of
// the value percentage, after it, so a call by that name reaches the value percentage; the object serves
// whoever holds it directly.
class KHistoErrPercent : public HistogramFunction {
public:
    KHistoErrPercent();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Adds the seven objects in their registration order: "MaxLayerValue", "MinLayerValue",
// "HistoCountInterval", "HistoPercentInterval" (values), "MaxLayerError", "HistoCountErrorInterval",
// "HistoPercentInterval" (errors).
void RegisterHistogramFunctions(FunctionTable& table);

} // namespace script
