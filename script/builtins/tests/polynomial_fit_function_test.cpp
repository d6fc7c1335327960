// Tests of PolynomFit: exact polynomials, absent points, the coefficient array, errors and the robust fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/polynomial_fit_function.h"
#include "script/builtins/vector_functions.h"

namespace {

using testing_support::ErrorOf;

// Gives each test its own script scope in which MakeVector builds the points inline and PolynomFit
// fits them, so a case is one line of script.
struct FitEnvironment : testing_support::ScriptEnvironment {
    FitEnvironment() {
        script::RegisterVectorConstructionFunctions(builtins);
        script::RegisterPolynomFitFunction(builtins);
    }
    // Runs the text after declaring the coefficient array c; gives its elements.
    std::vector<float> Coefficients(const std::string& text) {
        // Compiled and run by hand because the fit is read from the array c afterwards, not from
        // the value of the script. The caller must have declared c as a float array: the casts
        // below check neither the name nor the type.
        KProgram p = Compile(text);
        p.Run(ProgressLink());
        const auto& a = *static_cast<const script::ArrayValue*>(variables.FindVariable("c")->Value());
        const float* e = static_cast<const float*>(a.elements);
        // A copy, so the numbers stay valid when a later run overwrites c.
        return std::vector<float>(e, e + a.count);
    }
    using KProgram = script::KProgram;
};

// A size mismatch ends only this helper, before the loop can index past the shorter vector; the
// calling test goes on.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "coefficient " << i;
}

TEST(PolynomialFitTest, FitsThroughPresentPoints) {
    // MakeVector takes pairs of value and error, and a negative error marks the value absent, as
    // in (9, -1).
    struct Case {
        const char* name;
        const char* script;
        // Constant term first: {1, 0, 1} is 1 + x², which gives 1, 2, 5 at x = 0, 1, 2. The length
        // is compared too.
        std::vector<float> coefficients;
        float tolerance;
    } cases[] = {
        {"line",
         "PolynomFit(MakeVector(0, 0, 1, 0, 2, 0), MakeVector(1, 0, 3, 0, 5, 0), 1, c, 0)",
         {1, 2},
         1e-5f},
        {"absent point skipped",
         "PolynomFit(MakeVector(0, 0, 1, 0, 2, 0), MakeVector(1, 0, 9, -1, 5, 0), 1, c, 0)",
         {1, 2},
         1e-5f},
        {"parabola",
         "PolynomFit(MakeVector(0, 0, 1, 0, 2, 0), MakeVector(1, 0, 2, 0, 5, 0), 2, c, 0)",
         {1, 0, 1},
         1e-4f},
        {"constant is the mean",
         "PolynomFit(MakeVector(0, 0, 1, 0, 5, 0), MakeVector(2, 0, 4, 0, 9, 0), 0, c, 0)",
         {5},
         1e-5f},
        {"longer array keeps its tail",
         "c[5] = 7; PolynomFit(MakeVector(0, 0, 1, 0), MakeVector(1, 0, 3, 0), 1, c, 0)",
         {1, 2, 0, 0, 7},
         1e-5f},
        {"no points give zeros",
         "PolynomFit(MakeVector(0, -1, 1, -1), MakeVector(1, 0, 3, 0), 2, c, 0)",
         {0, 0, 0},
         0.0f},
        // One abscissa for a line: the second pivot vanishes, its coefficient is 0 and the constant the mean.
        {"singular", "PolynomFit(MakeVector(2, 0, 2, 0), MakeVector(1, 0, 3, 0), 1, c, 0)", {2, 0}, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh c for each case: the five elements of the longer array would otherwise remain
        // for the cases after it.
        FitEnvironment env;
        env.Declare(script::ArrayOf<float>(), "c");
        ExpectNear(env.Coefficients(c.script), c.coefficients, c.tolerance);
    }
}

TEST(PolynomialFitTest, ResultIsZeroAndBadDegreesLeaveTheArray) {
    FitEnvironment env;
    env.Declare(script::ArrayOf<float>(), "c");
    EXPECT_EQ(env.Run("PolynomFit(MakeVector(0, 0, 1, 0), MakeVector(1, 0, 3, 0), 1, c, 0)"), "0");
    // The assignment before the failing call does take effect, so c goes from {1, 2} to {4, 2}; a
    // fit that wrote anything before rejecting the degree would show below.
    EXPECT_EQ(ErrorOf([&] {
                  env.Run("c[1] = 4; PolynomFit(MakeVector(0, 0, 1, 0), MakeVector(1, 0, 3, 0), -1, c, 0)");
              }),
              "Negative indices or a zero index are not supported: indices start at one!\n");
    // The script only names c, which reads it without changing it.
    EXPECT_EQ(env.Coefficients("c"), (std::vector<float>{4, 2}));
    EXPECT_EQ(ErrorOf([&] { env.Run("PolynomFit(MakeVector(0, 0), MakeVector(1, 0), 5000, c, 0)"); }),
              "The degree 5000 of the polynomial is above the largest degree 1000 that can be fitted.\n");
}

// Nine points on y = 2x + 1 and one far above: the plain fit is pulled up, the robust one stays close.
TEST(PolynomialFitTest, RobustFitResistsAnOutlier) {
    std::string x = "MakeVector(", y = "MakeVector(";
    // The point at x = 4 has y = 60 instead of 9. That excess of 51 moves the plain line's slope
    // by 51 · (4 - 4.5) / 82.5 = -0.31 and its constant by 5.1 + 0.31 · 4.5, about 6.5, well over
    // the 3 required below.
    for (int i = 0; i < 10; ++i) {
        x += std::to_string(i) + ", 0" + (i < 9 ? ", " : ")");
        y += std::to_string(i == 4 ? 60 : 2 * i + 1) + ", 0" + (i < 9 ? ", " : ")");
    }
    FitEnvironment env;
    env.Declare(script::ArrayOf<float>(), "c");
    const std::vector<float> plain = env.Coefficients("PolynomFit(" + x + ", " + y + ", 1, c, 0)");
    // Only the last argument differs, which switches the robust fit on.
    const std::vector<float> robust = env.Coefficients("PolynomFit(" + x + ", " + y + ", 1, c, 1)");
    ASSERT_EQ(robust.size(), 2u);
    EXPECT_GT(std::fabs(plain[0] - 1.0f), 3.0f);
    EXPECT_NEAR(robust[0], 1.0f, 0.5f);
    EXPECT_NEAR(robust[1], 2.0f, 0.1f);
}

} // namespace
