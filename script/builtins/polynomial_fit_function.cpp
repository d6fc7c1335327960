// "PolynomFit" over the statistics library's polynomial fitter.
#include "script/builtins/polynomial_fit_function.h"

#include "analysis/statistics/polynomial_fitter.h"
#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/ref_table.h"

namespace script {

namespace {

// A degree of 1000 is still accepted and means 1001 * 1001, about a million, matrix cells; 1001 is
// refused.
constexpr int kMaxPolynomialDegree = 1000;

} // namespace

PolynomFit::PolynomFit()
    : KFunction(
          "PolynomFit",
          "Fits a polynomial of degree 'n' to the points of vectors 'x' and 'y' and puts the coefficients in "
          "'coef'. Robust fit if 'robust'.",
          0) {
    SetReturnType<int>();
    // Compute reads the arguments by position, 0 to 4, so a change of order here has to be made
    // there too.
    AddParameter(GetType<RefTable>(), "x");
    AddParameter(GetType<RefTable>(), "y");
    AddParameter(GetType<int>(), "n");
    AddParameter(ArrayRefOf<float>(), "coeff");
    AddParameter(GetType<bool>(), "robust");
    AddCategory(Category(kCategoryMathematics));
    AddCategory(Category(kCategoryVector));
}

void PolynomFit::Compute(KObject& result, ArgumentList& a) {
    const RefTable& x = Arg<RefTable>(a, 0);
    const RefTable& y = Arg<RefTable>(a, 1);
    const int degree = Arg<int>(a, 2);
    ArrayArg(a, 3);
    const bool robust = Arg<bool>(a, 4);
    Result<int>(result);
    // The array access of index degree + 1 is what refuses a negative degree, before anything is fitted.
    if (degree < 0) throw KError("Negative indices or a zero index are not supported: indices start at one!");
    // The normal matrix has (degree + 1)² cells; far beyond any useful degree it would only exhaust memory.
    if (degree > kMaxPolynomialDegree)
        throw KError(ArgString(LoadResString(kStrPolynomialDegreeTooHigh)).Arg(degree).Arg(kMaxPolynomialDegree).Text());

    statistics::PolynomialFitter fitter;
    const std::size_t n = ElementwiseCount(x.Length(), y.Length());
    for (std::size_t k = 0; k < n; ++k) {
        const KElement px = x.At(static_cast<std::int64_t>(k));
        const KElement py = y.At(static_cast<std::int64_t>(k));
        // Points are paired by index, and a gap in either vector drops the pair: with x present at
        // 0, 1 and 2 and y absent at 1, two points are fitted. Each has weight 1, so the elements'
        // errors play no part.
        if (px.IsPresent() && py.IsPresent()) fitter.AddPoint(px.value, py.value, 1.0f);
    }
    if (robust)
        fitter.RobustFit(degree);
    else
        fitter.Fit(degree);
    // The fit must leave at least degree + 1 coefficients, as the loop below indexes them without
    // a bounds check.
    const std::vector<float>& c = fitter.Coefficients();
    // Touching the highest index first means that, if the access is refused, no coefficient has
    // been written yet.
    ArrayElement<float>(a[3], degree + 1);
    // Script arrays start at 1, so coefficient i goes to element i + 1: degree 2 fills elements 1
    // to 3.
    for (int i = 0; i <= degree; ++i)
        ArrayElement<float>(a[3], i + 1) = c[static_cast<std::size_t>(i)];
}

void RegisterPolynomFitFunction(FunctionTable& table) {
    table.Add(std::make_shared<PolynomFit>());
}

} // namespace script
