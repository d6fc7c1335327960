// "RowIntensitySigma" and "ColIntensitySigma": ratios as numbers of intensity-dependent standard
// deviations, on vectors with the windows from a subset's rows or columns, and on layers with a rank.
#pragma once

#include "script/core/function.h"
#include "script/core/function_table.h"

namespace script {

// (ratio, intensity, subset, f) on vectors; rows selects the subset's row list for the windows.
class IntensitySigmaVectorFunction : public KFunction {
public:
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;

protected:
    explicit IntensitySigmaVectorFunction(bool rows);

private:
    bool rows_;
};

class RowIntensitySigmaTblFunc : public IntensitySigmaVectorFunction {
public:
    RowIntensitySigmaTblFunc() : IntensitySigmaVectorFunction(true) {}
};
class ColIntensitySigmaTblFunc : public IntensitySigmaVectorFunction {
public:
    ColIntensitySigmaTblFunc() : IntensitySigmaVectorFunction(false) {}
};

// (ratio layer, intensity layer, subset, rank, f): per row the rank-th largest score over the subset's
// columns.
class RowIntensitySigmaFunc : public KFunction {
public:
    RowIntensitySigmaFunc();
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

// "RowIntensitySigma" (vectors), "ColIntensitySigma", "RowIntensitySigma" (layers), among the layer
// functions.
void RegisterIntensitySigmaFunctions(FunctionTable& table);

} // namespace script
