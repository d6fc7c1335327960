// Imputation functions: a layer copied into a destination with its missing measurements filled from a
// vector of one substitute per column or per row, from one measurement, or from the nearest rows.
#pragma once

#include "script/core/function.h"

namespace script {

class KUndefToRow : public KFunction {
public:
    KUndefToRow();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KUndefToCol : public KFunction {
public:
    KUndefToCol();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KUndefToElement : public KFunction {
public:
    KUndefToElement();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The nearest-neighbour forms work in Evaluate, which hands the calculation's progress link to the kernel;
// a cancel ends in CalculationCancelled, so the program stays out of date.
class KImputeKNNEuclidFunc : public KFunction {
public:
    KImputeKNNEuclidFunc();
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
};
class KImputeKNNPearsonFunc : public KFunction {
public:
    KImputeKNNPearsonFunc();
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
};

} // namespace script
