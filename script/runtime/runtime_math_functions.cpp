// The mathematics script functions of the runtime library: angle, factorials, random deviates, special
// functions and the distribution values of the chi-square, t and F tests.
//
// The numbers come from the statistics routines (regularised incomplete gamma and beta by series and
// continued fractions); each result is computed in double and rounded once to the script's float. NaN
// arguments flow through to NaN results; the argument checks below are the only errors.
#include "script/runtime/runtime_math_functions.h"

#include <cmath>
#include <mutex>

#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/generator_state.h"
#include "script/core/error.h"
#include "script/runtime/runtime_function.h"

namespace script {

namespace {

// The factorial table is filled whenever a "Fact" function is made, possibly by a session being made on
// another thread while a script reads it.
std::mutex factorialMutex;
// Indexed directly by n. Being static, it holds zeros until the first FillFactorials, and each
// access takes factorialMutex.
float factorials[100];

// Every run writes the same values, so refilling the table for another session leaves a reader's
// results unchanged. The lock is held over the whole loop, so a reader never meets a half-written
// table.
void FillFactorials() {
    std::lock_guard lock(factorialMutex);
    double a = 1.0;
    factorials[0] = 1.0f;
    // floor(i * a + 0.1) keeps the exact integers while they are representable.
    for (int i = 1; i < 100; ++i) {
        // With i = 4 and a = 6 this gives floor(24.1) = 24. From 19! on the product exceeds 2^53,
        // where a double has no fraction left, so neither the 0.1 nor the floor changes it.
        a = std::floor(i * a + 0.1);
        // The running product stays in double, which holds even 99! (about 9.3e155), so rounding
        // an entry to float never feeds into the next one. 34!, about 2.95e38, is the last to fit
        // a float; on IEEE targets later entries become infinity.
        factorials[i] = static_cast<float>(a);
    }
}

// Common base giving a float result and two categories: mathematics and `second`. Subclasses add
// their parameters in the constructor, and Compute reads them by position, so the AddParameter
// order must match the indices and types passed to rt::Arg.
class MathFunction : public KFunction {
protected:
    MathFunction(std::string name, std::string help, int second)
        : KFunction(std::move(name), std::move(help), 0) {
        SetReturnType<float>();
        rt::AddCategories(*this, {kCategoryMathematics, second});
    }
};

} // namespace

// Accepts 1 to 99. The range is tested before the lock is taken, since it depends on n alone. The
// table must have been filled by making a Fact first.
float FactorialEntry(int n) {
    if (n < 1 || n > 99) throw KError("fact: invalid argument");
    std::lock_guard lock(factorialMutex);
    return factorials[n];
}

class Angle : public MathFunction {
public:
    Angle()
        : MathFunction("Angle", "Returns the angular direction of a point (in radians)",
                       kCategoryTrigonometry) {
        AddParameter(GetType<float>(), "x");
        AddParameter(GetType<float>(), "y");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = rt::Arg<float>(a, 0);
        const float y = rt::Arg<float>(a, 1);
        // atan2 takes y first, the reverse of the script's order. It uses both signs to find the
        // quadrant, giving -pi to pi: x = 0, y = 1 yields about 1.5708, and x = -1, y = 0 yields
        // pi.
        rt::Result<float>(result) =
            static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    }
};

class Fact : public MathFunction {
public:
    Fact() : MathFunction("Fact", "Returns the factorial of n", kCategorySpecialFunctions) {
        AddParameter(GetType<int>(), "n");
        // Filling here means the table is ready before Compute can run on this object.
        FillFactorials();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const int n = rt::Arg<int>(a, 0);
        float& r = rt::Result<float>(result);
        r = FactorialEntry(n);
    }
};

class Random : public MathFunction {
public:
    Random()
        : MathFunction("Random", "Returns a uniform random deviate between 0 and 1", kCategoryStatistics) {}
    void Compute(KObject& result, ArgumentList&) override {
        float& r = rt::Result<float>(result);
        // The generator stays below 1 - 1.2e-7, so the float stays below 1 too.
        r = static_cast<float>(statistics::UniformRandom());
    }
};

class Gaussrandom : public MathFunction {
public:
    Gaussrandom()
        : MathFunction("GaussRandom", "Returns a standard Gaussian random deviate", kCategoryStatistics) {}
    void Compute(KObject& result, ArgumentList&) override {
        float& r = rt::Result<float>(result);
        r = static_cast<float>(statistics::GaussianRandom());
    }
};

class Incomplgamma : public MathFunction {
public:
    Incomplgamma()
        : MathFunction("IncomplGamma", "Returns the incomplete Gamma function", kCategorySpecialFunctions) {
        AddParameter(GetType<float>(), "a");
        AddParameter(GetType<float>(), "x");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float alpha = rt::Arg<float>(a, 0);
        const float x = rt::Arg<float>(a, 1);
        float& r = rt::Result<float>(result);
        // Written as tests for bad values because comparisons with NaN are false, which lets NaN
        // through; demanding x >= 0 instead would turn NaN into an error. x = 0 is accepted, alpha
        // = 0 is not.
        if (x < 0 || alpha <= 0) throw KError("Incomplete Gamma function: invalid argument(s)");
        r = static_cast<float>(statistics::IncompleteGammaP(alpha, x));
    }
};

class Incomplbeta : public MathFunction {
public:
    Incomplbeta()
        : MathFunction("IncomplBeta", "Returns the incomplete Beta function", kCategorySpecialFunctions) {
        AddParameter(GetType<float>(), "a");
        AddParameter(GetType<float>(), "b");
        AddParameter(GetType<float>(), "x");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float alpha = rt::Arg<float>(a, 0);
        const float beta = rt::Arg<float>(a, 1);
        const float x = rt::Arg<float>(a, 2);
        float& r = rt::Result<float>(result);
        // Both ends of the range, 0 and 1, are valid, and NaN passes as in IncomplGamma.
        if (x < 0 || x > 1) throw KError("Incomplete Beta function: invalid argument(s)");
        r = static_cast<float>(statistics::IncompleteBeta(alpha, beta, x));
    }
};

class Erf : public MathFunction {
public:
    Erf() : MathFunction("Erf", "Returns the error function", kCategoryStatistics) {
        AddParameter(GetType<float>(), "x");
    }
    // Uses the identity erf(x) = P(1/2, x * x) for x >= 0 and the odd symmetry of erf for the
    // rest. For x = -1, P(1/2, 1) is about 0.8427 and the result is -0.8427.
    void Compute(KObject& result, ArgumentList& a) override {
        // Widened to double before squaring: the square of a float is then exact and cannot
        // overflow.
        const double x = rt::Arg<float>(a, 0);
        float& r = rt::Result<float>(result);
        const double p = statistics::IncompleteGammaP(0.5, x * x);
        // Squaring dropped the sign, so it is put back here.
        r = static_cast<float>(x < 0 ? -p : p);
    }
};

class Test_chisq : public MathFunction {
public:
    Test_chisq()
        : MathFunction("ChiSqTest", "Returns the Chi Square test with n degrees of freedom",
                       kCategoryStatistics) {
        AddParameter(GetType<int>(), "n");
        AddParameter(GetType<float>(), "x");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const int n = rt::Arg<int>(a, 0);
        const float x = rt::Arg<float>(a, 1);
        float& r = rt::Result<float>(result);
        if (x < 0) throw KError("ChiSqTest: invalid argument");
        // The routine takes x before n, the reverse of the script's order; a swap would still
        // compile, as int and float convert silently.
        r = static_cast<float>(statistics::ChiSquareProbability(x, n));
    }
};

class Test_t : public MathFunction {
public:
    Test_t() : MathFunction("TTest", "Returns the t-test with n degrees of freedom", kCategoryStatistics) {
        AddParameter(GetType<float>(), "n");
        AddParameter(GetType<float>(), "x");
    }
    // n is a float here, unlike in ChiSqTest, so fractional degrees of freedom reach the routine
    // unrounded.
    void Compute(KObject& result, ArgumentList& a) override {
        const float n = rt::Arg<float>(a, 0);
        const float x = rt::Arg<float>(a, 1);
        rt::Result<float>(result) = static_cast<float>(statistics::StudentTProbability(x, n));
    }
};

class Test_F : public MathFunction {
public:
    Test_F() : MathFunction("Ftest", "Returns the F test value", kCategoryStatistics) {
        AddParameter(GetType<float>(), "n1");
        AddParameter(GetType<float>(), "n2");
        AddParameter(GetType<float>(), "x");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float n1 = rt::Arg<float>(a, 0);
        const float n2 = rt::Arg<float>(a, 1);
        const float x = rt::Arg<float>(a, 2);
        // x moves to the front, while n1 and n2 keep their order; exchanging those two would give
        // a different distribution.
        rt::Result<float>(result) = static_cast<float>(statistics::FDistributionPValue(x, n1, n2));
    }
};

// Making Fact here also fills the factorial table, so FactorialEntry depends on this having run,
// even for callers that never use the script function.
void RegisterRuntimeMathFunctions(FunctionTable& t) {
    t.Add(std::make_shared<Angle>());
    t.Add(std::make_shared<Fact>());
    t.Add(std::make_shared<Random>());
    t.Add(std::make_shared<Gaussrandom>());
    t.Add(std::make_shared<Incomplgamma>());
    t.Add(std::make_shared<Incomplbeta>());
    t.Add(std::make_shared<Erf>());
    t.Add(std::make_shared<Test_chisq>());
    t.Add(std::make_shared<Test_t>());
    t.Add(std::make_shared<Test_F>());
}

} // namespace script
