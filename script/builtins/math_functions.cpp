// Mathematics script functions and the plain wrappers of the one-argument mathematical functions.
//
// Floats are computed in double precision and stored as float. The eigen decomposition is the shared
// Householder + QL routine of the statistics library over float storage (sums and roots in double).
#include "script/builtins/math_functions.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/symmetric_eigen.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/layer_arithmetic.h"

using session::MeanAccumulator;
using session::WeightedMeanAccumulator;

namespace script {

int IntSign(int x) {
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}
// Negative zero equals 0.0f and gives 0. NaN fails both comparisons and gives 1.
int FloatSign(float x) {
    if (x == 0.0f) return 0;
    return x < 0.0f ? -1 : 1;
}
// An argument outside -1 to 1 is not refused and gives NaN; FloatAsin behaves the same.
float FloatAcos(float x) {
    return static_cast<float>(std::acos(static_cast<double>(x)));
}
// With a second argument of 1.0, atan2 equals the plain arc tangent, between -pi/2 and pi/2.
float FloatAtan(float x) {
    return static_cast<float>(std::atan2(static_cast<double>(x), 1.0));
}
float FloatTan(float x) {
    return static_cast<float>(std::tan(static_cast<double>(x)));
}
// From about 88.7 on, the result exceeds the largest float although the double still holds it.
float FloatExp(float x) {
    return static_cast<float>(std::exp(static_cast<double>(x)));
}
// Stays in float, as taking the absolute value loses no precision; the same goes for FloatFloor.
float FloatAbs(float x) {
    return std::fabs(x);
}
float FloatFloor(float x) {
    return std::floor(x);
}
float FloatSin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
float FloatCos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
float FloatAsin(float x) {
    return static_cast<float>(std::asin(static_cast<double>(x)));
}
// The smallest integer keeps its value: its absolute value does not fit.
int IntAbs(int x) {
    // Negating as unsigned avoids signed overflow, which is undefined: -5 becomes 4294967291, and
    // 0 minus that wraps to 5.
    return x < 0 ? static_cast<int>(0u - static_cast<unsigned>(x)) : x;
}

float MeasurementValue(const KElement& m) {
    return m.value;
}
float MeasurementError(const KElement& m) {
    return m.error;
}
KElement MeasurementExp(const KElement& m) {
    return m.Exp();
}
KElement MeasurementLog(const KElement& m) {
    return m.Log();
}
KElement MeasurementAbs(const KElement& m) {
    return m.Abs();
}
bool MeasurementIsDefined(const KElement& m) {
    return m.IsPresent();
}

namespace {

// A second category of 0 means there is none.
void Categories(KFunction& f, int first, int second = 0) {
    f.AddCategory(Category(first));
    if (second) f.AddCategory(Category(second));
}

} // namespace

KLength::KLength() : KFunction("", "", 0) {
    // The signature is written out as text here, so no BuildSignature call follows as it does for
    // functions with typed parameters only.
    SetTexts("length", "integer length(any)", "Returns the length of an object.");
    SetReturnType<int>();
    AddAnyParameter("obj");
}

void KLength::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    const KObject& a = arguments[0];
    if (!a.value || !a.type) ThrowUndefinedReference();
    // The argument's own type does the counting, so this function needs no knowledge of the kinds
    // of objects.
    r = a.type->Length(a.value);
}

// The object is written, so that an untyped argument reaches the caller's variable.
KAdd::KAdd() : KFunction("", "", 0) {
    SetTexts("Add", "Add(any 'obj',any 'toadd',...)", "Adds all the 'toadd'-arguments to the object 'obj'.");
    SetReturnType<int>();
    AddAnyParameter("obj", true, true);
    AddAnyParameter("toadd");
    // Lets the call carry further 'toadd' arguments after the two declared ones.
    fixedArguments = false;
}

void KAdd::Compute(KObject& result, ArgumentList& arguments) {
    if (!result.value) ThrowUndefinedReference();
    const KObject& target = arguments[0];
    if (!target.value || !target.type) ThrowUndefinedReference();
    // Argument 0 is the target, so Add(obj, a, b) adds arguments 1 and 2 in that order. The check
    // sits inside the loop: values ahead of an undefined one have already been added when the
    // error is raised.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].value) ThrowUndefinedReference();
        target.type->Add(arguments[i], target.value);
    }
}

// Shares the name Add with KAdd, but takes exactly three arguments, the last being a count and not
// a value to add.
KAddMulti::KAddMulti() : KFunction("", "", 0) {
    SetTexts("Add", "Add(any 'obj',any 'toadd',integer number)",
             "Adds 'number' of 'toadd' to the object 'obj'.");
    SetReturnType<int>();
    AddAnyParameter("obj", true, true);
    AddAnyParameter("toadd");
    AddParameter<int>("i");
}

void KAddMulti::Compute(KObject& result, ArgumentList& arguments) {
    if (!result.value) ThrowUndefinedReference();
    const KObject& target = arguments[0];
    if (!target.value || !target.type || !arguments[1].value) ThrowUndefinedReference();
    const int times = Arg<int>(arguments, 2);
    // A count of zero or less adds nothing. The same argument object is handed over in each round.
    for (int i = 0; i < times; ++i)
        target.type->Add(arguments[1], target.value);
}

KClear::KClear() : KFunction("", "", 0) {
    SetTexts("clear", "clear(any)", "Empties an object.");
    SetReturnType<int>();
    AddAnyParameter("obj", true, true);
}

void KClear::Compute(KObject& result, ArgumentList& arguments) {
    if (!result.value) ThrowUndefinedReference();
    const KObject& target = arguments[0];
    if (!target.value || !target.type) ThrowUndefinedReference();
    // ResetValue wants the address of a value pointer, and the target is const here, so the
    // pointer is first copied to a local. A change to the local pointer itself would not reach the
    // target.
    void* cell = target.value;
    ValueTypeOf(target.type)->ResetValue(&cell);
}

KIntMax::KIntMax() : KFunction("max", "Returns the maximum of a sequence of integers.", 0) {
    SetReturnType<int>();
    AddParameter<int>("i");
    fixedArguments = false;
    BuildSignature();
}

// The start value is -2147483647, not the smallest integer, as the function has always answered.
void KIntMax::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    // This is also the answer for a call without arguments. The smallest integer as sole argument
    // gives -2147483647, since the start value is already greater.
    int running = -INT_MAX;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const int x = Arg<int>(arguments, i);
        if (!(running > x)) running = x;
    }
    r = running;
}

KIntMin::KIntMin() : KFunction("min", "Returns the minimum of a sequence of integers.", 0) {
    SetReturnType<int>();
    AddParameter<int>("i");
    fixedArguments = false;
    BuildSignature();
}

void KIntMin::Compute(KObject& result, ArgumentList& arguments) {
    int& r = Result<int>(result);
    // The largest integer is a neutral start: no argument can exceed it, and a call without
    // arguments returns it.
    int running = INT_MAX;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const int x = Arg<int>(arguments, i);
        if (!(running < x)) running = x;
    }
    r = running;
}

KLog::KLog() : KFunction("log", "Returns the natural logarithm of the argument.", 0) {
    SetReturnType<float>();
    AddParameter<float>("f");
    BuildSignature();
    Categories(*this, kCategoryMathematics);
}

// Zero passes the test and gives minus infinity; NaN passes too and stays NaN. Only numbers below
// zero raise the error.
void KLog::Compute(KObject& result, ArgumentList& arguments) {
    const float x = Arg<float>(arguments, 0);
    float& r = Result<float>(result);
    if (x < 0.0f) throw std::runtime_error(kLogNegativeText);
    r = static_cast<float>(std::log(static_cast<double>(x)));
}

KPower::KPower() : KFunction("^", "Returns a to the power b.", 0) {
    SetReturnType<float>();
    AddParameter<float>("f");
    AddParameter<float>("f");
    BuildSignature();
    Categories(*this, kCategoryMathematics);
}

// A negative base is refused whatever the exponent, so (-2) ^ 2 raises the error although its
// power is a real number.
void KPower::Compute(KObject& result, ArgumentList& arguments) {
    const float base = Arg<float>(arguments, 0);
    const float exponent = Arg<float>(arguments, 1);
    float& r = Result<float>(result);
    if (base < 0.0f) throw std::runtime_error(kNegativeBaseText);
    r = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

KSqrt::KSqrt() : KFunction("sqrt", "Returns the sqaure root of a float.", 0) {
    SetReturnType<float>();
    AddParameter<float>("f");
    BuildSignature();
}

// Unlike log, a negative argument raises no error here and gives NaN.
void KSqrt::Compute(KObject& result, ArgumentList& arguments) {
    const float x = Arg<float>(arguments, 0);
    Result<float>(result) = static_cast<float>(std::sqrt(static_cast<double>(x)));
}

KPyth::KPyth() : KFunction("pyth", "Returns the pythagoras length of two numbers.", 0) {
    SetReturnType<float>();
    AddParameter<float>("f");
    AddParameter<float>("f");
    BuildSignature();
}

void KPyth::Compute(KObject& result, ArgumentList& arguments) {
    // The squares are formed in long double, so they do not overflow where float would: the
    // largest float squared is about 1.2e77. The arguments 3 and 4 give 5.
    const long double a = Arg<float>(arguments, 0);
    const long double b = Arg<float>(arguments, 1);
    Result<float>(result) = static_cast<float>(std::sqrt(b * b + a * a));
}

KFloatMax::KFloatMax() : KFunction("max", "Returns the maximum of a sequence of floats.", 0) {
    SetReturnType<float>();
    AddParameter<float>("f");
    fixedArguments = false;
    BuildSignature();
}

void KFloatMax::Compute(KObject& result, ArgumentList& arguments) {
    float& r = Result<float>(result);
    // The lowest finite float is the start, so a call without arguments returns it, and so does a
    // call with minus infinity alone.
    float running = -FLT_MAX;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const float x = Arg<float>(arguments, i);
        // The negated comparison lets NaN in and lets the next number replace it: max(1, NaN) is
        // NaN, while max(NaN, 1) is 1. Rewriting it as x > running would change both.
        if (!(running > x)) running = x;
    }
    r = running;
}

KFloatMin::KFloatMin() : KFunction("min", "Returns the minimum of a sequence of floats.", 0) {
    SetReturnType<float>();
    AddParameter<float>("f");
    fixedArguments = false;
    BuildSignature();
}

void KFloatMin::Compute(KObject& result, ArgumentList& arguments) {
    float& r = Result<float>(result);
    // Mirrors KFloatMax: a call without arguments returns the largest finite float, and so does a
    // call with plus infinity alone.
    float running = FLT_MAX;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const float x = Arg<float>(arguments, i);
        // As in KFloatMax, NaN replaces the running value and is itself replaced by the next
        // argument, so the result depends on the order.
        if (!(running < x)) running = x;
    }
    r = running;
}

// Shares the name ^ with KPower; the base is a measurement here. This function does not test the
// sign of the base itself but leaves the computation to KElement.
KMeasPow::KMeasPow() : KFunction("^", "Returns a to the power b.", 0) {
    SetReturnType<KElement>();
    AddParameter<KElement>("a");
    AddParameter<float>("f");
    BuildSignature();
}

void KMeasPow::Compute(KObject& result, ArgumentList& arguments) {
    const KElement& m = Arg<KElement>(arguments, 0);
    const float p = Arg<float>(arguments, 1);
    Result<KElement>(result) = m.Power(p);
}

KMeasSqrt::KMeasSqrt() : KFunction("sqrt", "Returns the sqaure root of a measurement.", 0) {
    SetReturnType<KElement>();
    AddParameter<KElement>("a");
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMeasurement);
}

void KMeasSqrt::Compute(KObject& result, ArgumentList& arguments) {
    const KElement& m = Arg<KElement>(arguments, 0);
    // Goes through Power, so value and error come out the same as for the measurement raised to
    // 0.5 with ^.
    Result<KElement>(result) = m.Power(0.5f);
}

KElementGet::KElementGet()
    : KFunction("Element", "Returns a measurement composed of a value 'v' and error 'e'.", 0) {
    SetReturnType<KElement>();
    AddParameter<float>("v");
    AddParameter<float>("e");
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMeasurement);
}

void KElementGet::Compute(KObject& result, ArgumentList& arguments) {
    const float v = Arg<float>(arguments, 0);
    const float e = Arg<float>(arguments, 1);
    Result<KElement>(result) = KElement(v, e);
}

KMeasAvg::KMeasAvg() : KFunction("Avg", "Returns the average of a number of measurements.", 0) {
    SetReturnType<KElement>();
    AddParameter<KElement>("a");
    // One declared parameter stands for a whole sequence of measurements, which Compute reads up
    // to the number of arguments passed.
    fixedArguments = false;
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMeasurement);
}

void KMeasAvg::Compute(KObject& result, ArgumentList& arguments) {
    KElement& r = Result<KElement>(result);
    // The accumulator is given the full number of arguments before the first Add, absent
    // measurements included.
    MeanAccumulator mean(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        mean.Add(Arg<KElement>(arguments, i));
    r = mean.Result();
}

KMeasWeightedAvg::KMeasWeightedAvg()
    : KFunction(
          "WeightAvg",
          "Returns the average of a number of measurements weighted by the inverse sqaure of their errors.",
          0) {
    SetReturnType<KElement>();
    AddParameter<KElement>("a");
    fixedArguments = false;
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMeasurement);
}

// Same walk as KMeasAvg; only the accumulator differs, and the weighting happens inside it.
void KMeasWeightedAvg::Compute(KObject& result, ArgumentList& arguments) {
    KElement& r = Result<KElement>(result);
    WeightedMeanAccumulator mean(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        mean.Add(Arg<KElement>(arguments, i));
    r = mean.Result();
}

KMeasAvg2::KMeasAvg2() : KFunction("Avg", "Returns the average of a number of measurements.", 0) {
    SetReturnType<KElement>();
    // Takes one array instead of a sequence of arguments, so the argument number stays fixed,
    // unlike in KMeasAvg.
    AddParameter(ArrayRefOf<KElement>(), "a");
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMeasurement);
}

void KMeasAvg2::Compute(KObject& result, ArgumentList& arguments) {
    KElement& r = Result<KElement>(result);
    ArrayValue& a = ArrayArg(arguments, 0);
    // The size comes from the array's element count, as arguments.size() would be 1 here.
    MeanAccumulator mean(a.count);
    for (const KElement& m : ArrayElements<KElement>(a))
        mean.Add(m);
    r = mean.Result();
}

KMeasWeightedAvg2::KMeasWeightedAvg2()
    : KFunction("WeightAvg", "Returns the average of a number of measurements.", 0) {
    SetReturnType<KElement>();
    AddParameter(ArrayRefOf<KElement>(), "a");
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMeasurement);
}

// The array counterpart of KMeasWeightedAvg, using the same accumulator, so equal measurements in
// equal order give equal results.
void KMeasWeightedAvg2::Compute(KObject& result, ArgumentList& arguments) {
    KElement& r = Result<KElement>(result);
    ArrayValue& a = ArrayArg(arguments, 0);
    WeightedMeanAccumulator mean(a.count);
    for (const KElement& m : ArrayElements<KElement>(a))
        mean.Add(m);
    r = mean.Result();
}

EigenVec::EigenVec()
    : KFunction("SymEigenVal", "Computes eigenvectors and eigenvalues of a symmetrical matrix.", 0) {
    SetReturnType<bool>();
    AddParameter(ArrayRefOf<float>(), "matrix");
    AddParameter(ArrayRefOf<float>(), "eigenvals", true, false);
    AddParameter(ArrayRefOf<float>(), "eigenvecs", true, false);
    BuildSignature();
    Categories(*this, kCategoryMathematics, kCategoryMatrix);
}

// The decomposition works on local copies and the results are stored at the end. The eigenvalues
// go to argument 1, the eigenvectors to argument 2, and the returned flag tells whether the
// routine succeeded.
void EigenVec::Compute(KObject& result, ArgumentList& arguments) {
    ArrayValue& matrix = ArrayArg(arguments, 0);
    ArrayArg(arguments, 1);
    ArrayArg(arguments, 2);
    bool& converged = Result<bool>(result);
    const std::uint32_t count = matrix.count;
    // The root is truncated and then squared again to test for a square: 9 elements give n = 3 and
    // pass, 10 also give 3 but 9 differs from 10, so the error is raised.
    const auto n = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(count)));
    if (std::uint64_t{n} * n != count) throw KError(kNotSquareMatrixText);
    // An empty matrix passes the test; its element 0 is refused by the array as a zero index.
    if (n == 0) ArrayElement<float>(arguments[1], 0);

    // A copy of the matrix, so that the results do not depend on whether an output argument names
    // the same array.
    const std::vector<float> input(ArrayElements<float>(matrix).begin(), ArrayElements<float>(matrix).end());
    std::vector<float> values(n);
    std::vector<float> vectors(std::size_t{n} * n);
    if (!statistics::SymmetricEigen<float>(input, n, values, vectors)) {
        // On failure the output arrays are left as they were; the caller has to look at the
        // returned flag before using them.
        converged = false;
        return;
    }
    // Reaching the last elements grows the arrays to n and n * n elements; elements beyond stay.
    ArrayElement<float>(arguments[1], static_cast<int>(n));
    ArrayElement<float>(arguments[2], static_cast<int>(n * n));
    // The spans must be taken after both arrays have grown, as growing may move the elements and
    // leave an earlier span dangling.
    std::span<float> outValues = ArrayElements<float>(ArrayArg(arguments, 1));
    std::span<float> outVectors = ArrayElements<float>(ArrayArg(arguments, 2));
    std::copy(values.begin(), values.end(), outValues.begin());
    std::copy(vectors.begin(), vectors.end(), outVectors.begin());
    converged = true;
}

} // namespace script
