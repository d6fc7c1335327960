// The correlation functions of two vectors: squared Euclidean distance, inner product, Pearson and cosine
// correlation, and the Jaccard, Dice and simple-match coefficients of presence data.
//
// The positions are walked in step by the vector rule; a position counts when both elements are present.
// Sums are single precision, as the stored results were made. Quotients are not guarded beyond what
// each function states: a constant vector gives a Pearson correlation that is not a number, and so on.
#pragma once

#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"

namespace script {

// The counted positions of two vectors, in order.
template <class Visit> void ForCountedPositions(const RefTable& a, const RefTable& b, Visit&& visit) {
    const std::size_t n = ElementwiseCount(a.Length(), b.Length());
    for (std::size_t k = 0; k < n; ++k) {
        const KElement x = a.At(static_cast<std::int64_t>(k));
        const KElement y = b.At(static_cast<std::int64_t>(k));
        if (x.IsPresent() && y.IsPresent()) visit(x.value, y.value);
    }
}

float EuclidDistanceSquared(const RefTable& a, const RefTable& b);
float DotProduct(const RefTable& a, const RefTable& b);
float PearsonCorrelation(const RefTable& a, const RefTable& b);
float CosineCorrelation(const RefTable& a, const RefTable& b);
float JaccardSimilarity(const RefTable& a, const RefTable& b);
float DiceSimilarity(const RefTable& a, const RefTable& b);
float SimpleMatchSimilarity(const RefTable& a, const RefTable& b);

// Float result, parameters "v1" and "v2" (VECTOR), categories "Mathematics", "Vector", "Correlation".
class CorrelationFunction : public KFunction {
public:
    using Measure = float (*)(const RefTable&, const RefTable&);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    CorrelationFunction(const char* name, const char* help, Measure measure);

private:
    Measure measure_;
};

class EuclidDistFunc : public CorrelationFunction {
public:
    EuclidDistFunc();
};
class DotFunc : public CorrelationFunction {
public:
    DotFunc();
};
class PearsonCorrFunc : public CorrelationFunction {
public:
    PearsonCorrFunc();
};
class SqPearsonCorrFunc : public CorrelationFunction {
public:
    SqPearsonCorrFunc();
};
class CosineCorrFunc : public CorrelationFunction {
public:
    CosineCorrFunc();
};
class JaccardCorrFunc : public CorrelationFunction {
public:
    JaccardCorrFunc();
};
class DiceCorrFunc : public CorrelationFunction {
public:
    DiceCorrFunc();
};
class SimpleMatchCorrFunc : public CorrelationFunction {
public:
    SimpleMatchCorrFunc();
};

// "EuclidDistance", "PearsonCorr", "SqPearsonCorr", "CosineCorr", "JaccardSimilarity", "DiceSimilarity",
// "SimpleMatchSimilarity", "Dot", in this order.
void RegisterCorrelationFunctions(FunctionTable& table);

} // namespace script
