// Mathematics script functions: "length", "clear" and "Add" on any value, integer and float minima and
// maxima, logarithm, power, square roots, Pythagorean length, measurement power, square root, averages and
// composition, the symmetric eigen decomposition "SymEigenVal", and the plain one-argument wrappers the
// registration hands to the operator templates.
#pragma once

#include "script/core/element.h"
#include "script/core/function.h"

namespace script {

// -1, 0 or 1 by the sign; the smallest integer gives -1.
int IntSign(int x);
// 0 for 0.0 and -0.0, -1 below 0.0, 1 otherwise (also for NaN).
int FloatSign(float x);
// Computed in double precision, returned as float; outside the arc cosine's domain NaN, never an error.
float FloatAcos(float x);
// atan2(x, 1).
float FloatAtan(float x);
float FloatTan(float x);
float FloatExp(float x);
float FloatAbs(float x);
float FloatFloor(float x);
float FloatSin(float x);
float FloatCos(float x);
float FloatAsin(float x);
int IntAbs(int x);

// The registration's measurement accessors.
float MeasurementValue(const KElement& m);
float MeasurementError(const KElement& m);
KElement MeasurementExp(const KElement& m);
KElement MeasurementLog(const KElement& m);
KElement MeasurementAbs(const KElement& m);
bool MeasurementIsDefined(const KElement& m);

class KLength : public KFunction {
public:
    KLength();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KAdd : public KFunction {
public:
    KAdd();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KAddMulti : public KFunction {
public:
    KAddMulti();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClear : public KFunction {
public:
    KClear();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KIntMax : public KFunction {
public:
    KIntMax();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KIntMin : public KFunction {
public:
    KIntMin();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KLog : public KFunction {
public:
    KLog();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KPower : public KFunction {
public:
    KPower();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KSqrt : public KFunction {
public:
    KSqrt();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KPyth : public KFunction {
public:
    KPyth();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KFloatMax : public KFunction {
public:
    KFloatMax();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KFloatMin : public KFunction {
public:
    KFloatMin();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMeasPow : public KFunction {
public:
    KMeasPow();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMeasSqrt : public KFunction {
public:
    KMeasSqrt();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KElementGet : public KFunction {
public:
    KElementGet();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMeasAvg : public KFunction {
public:
    KMeasAvg();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMeasWeightedAvg : public KFunction {
public:
    KMeasWeightedAvg();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMeasAvg2 : public KFunction {
public:
    KMeasAvg2();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMeasWeightedAvg2 : public KFunction {
public:
    KMeasWeightedAvg2();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "SymEigenVal": true with the eigenvalues and eigenvectors written; false, with both arrays untouched,
// when the iteration does not converge or the matrix holds a value that is not finite.
class EigenVec : public KFunction {
public:
    EigenVec();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

inline constexpr const char* kNotSquareMatrixText =
    "The array does not represent a square matrix: must have n*n elements!";
inline constexpr const char* kLogNegativeText = "Logarithm of a negative number.";
inline constexpr const char* kNegativeBaseText = "Negative base is not allowed.";

} // namespace script
