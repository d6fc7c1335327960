// Operator functions: integer, float, string, measurement and vector arithmetic and comparisons.
#include "script/core/operator_functions.h"

#include <climits>
#include <functional>

#include "script/core/arithmetic_rules.h"

namespace script {

// Supplies the division and modulo rules with their zero checks, and fills the function table with
// the operators for integers, floats, measurements, strings and vectors. One operator name is
// added many times, once for each operand combination, so the operand types and their number tell
// the entries apart. Division by zero in the scalar rules is thrown as std::overflow_error.
int checked_divides<int>::operator()(int a, int b) const {
    if (b == 0) throw std::overflow_error("Division by zero.");
    // The true quotient, 2147483648, does not fit an int and the plain division would be undefined
    // behaviour; the answer is the wrapped value INT_MIN.
    if (a == INT_MIN && b == -1) return INT_MIN;
    return a / b;
}

float checked_divides<float>::operator()(float a, float b) const {
    if (b == 0.0f) throw std::overflow_error("Division by zero.");
    // The quotient is formed in double and rounded to float once at the end.
    return static_cast<float>(static_cast<double>(a) / b);
}

KElement checked_divides<KElement>::operator()(const KElement& a, const KElement& b) const {
    // Only a divisor with both value and error zero is refused here. A zero value with a nonzero
    // error, such as (0, 0.5), goes on to Divide.
    if (b.value == 0.0f && b.error == 0.0f) throw std::overflow_error("Division by zero.");
    return a.Divide(b);
}

namespace {

// Adds the six comparisons for a type whose own C++ operators give the wanted order; measurements
// are registered separately with their own rules.
template <class T> void AddComparisons(FunctionTable& table) {
    table.Add(std::make_shared<BinaryClass<std::equal_to<T>, T, bool>>("=="));
    table.Add(std::make_shared<BinaryClass<std::not_equal_to<T>, T, bool>>("<>"));
    table.Add(std::make_shared<BinaryClass<std::greater<T>, T, bool>>(">"));
    table.Add(std::make_shared<BinaryClass<std::greater_equal<T>, T, bool>>(">="));
    table.Add(std::make_shared<BinaryClass<std::less<T>, T, bool>>("<"));
    table.Add(std::make_shared<BinaryClass<std::less_equal<T>, T, bool>>("<="));
}

// The four entries share one class and differ only in the RefTable member function they are given,
// so A and B decide just the operand types.
template <class A, class B> void AddVectorArithmetic(FunctionTable& table) {
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetSum, "+"));
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetDifference, "-"));
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetProduct, "*"));
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetQuotient, "/"));
}

} // namespace

KIntMod::KIntMod() : KFunction("Modulo", "Returns the reminder of 'nr' divided by 'divider'.", 0) {
    SetReturnType<int>();
    AddParameter<int>("i", false, true);
    AddParameter<int>("i", false, true);
    BuildSignature();
    AddCategory(Category(kCategoryMathematics));
}

// A divisor of -1 is answered with 0 directly, because INT_MIN % -1 is undefined behaviour in C++.
// Otherwise the sign follows the dividend: -7 modulo 3 gives -1.
void KIntMod::Compute(KObject& result, ArgumentList& arguments) {
    const int a = *CheckedRef<int>::Get(arguments[0]);
    const int b = *CheckedRef<int>::Get(arguments[1]);
    int* r = CheckedRef<int>::Get(result);
    if (b == 0) throw std::overflow_error("Division by zero.");
    *r = b == -1 ? 0 : a % b;
}

void RegisterOperatorFunctions(FunctionTable& table) {
    table.Add(std::make_shared<BinaryClass<WrappingPlus, int, int>>("+"));
    table.Add(std::make_shared<BinaryClass<WrappingMinus, int, int>>("-"));
    table.Add(std::make_shared<BinaryClass<WrappingTimes, int, int>>("*"));
    table.Add(std::make_shared<BinaryClass<checked_divides<int>, int, int>>("/"));
    AddComparisons<int>(table);
    table.Add(std::make_shared<UnaryClass<IntNegate, int, int>>("-"));
    table.Add(std::make_shared<UnaryClass<unary_plus<int>, int, int>>("+"));

    table.Add(std::make_shared<BinaryClass<FloatPlus, float, float>>("+"));
    table.Add(std::make_shared<BinaryClass<FloatMinus, float, float>>("-"));
    table.Add(std::make_shared<BinaryClass<FloatTimes, float, float>>("*"));
    table.Add(std::make_shared<BinaryClass<checked_divides<float>, float, float>>("/"));
    AddComparisons<float>(table);
    table.Add(std::make_shared<UnaryClass<std::negate<float>, float, float>>("-"));
    table.Add(std::make_shared<UnaryClass<unary_plus<float>, float, float>>("+"));

    table.Add(std::make_shared<BinaryClass<ElementPlus, KElement, KElement>>("+"));
    table.Add(std::make_shared<BinaryClass<ElementMinus, KElement, KElement>>("-"));
    table.Add(std::make_shared<BinaryClass<ElementTimes, KElement, KElement>>("*"));
    table.Add(std::make_shared<BinaryClass<checked_divides<KElement>, KElement, KElement>>("/"));
    table.Add(std::make_shared<BinaryClass<ElementEqual, KElement, bool>>("=="));
    table.Add(std::make_shared<BinaryClass<ElementLess, KElement, bool>>("<"));
    table.Add(std::make_shared<BinaryClass<ElementLessEqual, KElement, bool>>("<="));
    // The last three comparisons are negations of the first three, so a change to ElementLess also
    // changes ">=", and one to ElementLessEqual also changes ">".
    table.Add(std::make_shared<BinaryClass<Negation<ElementEqual>, KElement, bool>>("<>"));
    table.Add(std::make_shared<BinaryClass<Negation<ElementLessEqual>, KElement, bool>>(">"));
    table.Add(std::make_shared<BinaryClass<Negation<ElementLess>, KElement, bool>>(">="));
    table.Add(std::make_shared<UnaryClass<ElementNegate, KElement, KElement>>("-"));
    table.Add(std::make_shared<UnaryClass<unary_plus<KElement>, KElement, KElement>>("+"));

    table.Add(std::make_shared<BinaryClass<std::plus<std::string>, std::string, std::string>>("+"));
    // Strings compare by character codes, as std::string does, so "Z" comes before "a" and "10"
    // before "9".
    AddComparisons<std::string>(table);

    // The three calls cover vector with measurement, vector with vector, and measurement with
    // vector. The order of the type arguments is the operand order, which matters for "-" and "/".
    AddVectorArithmetic<RefTable, KElement>(table);
    AddVectorArithmetic<RefTable, RefTable>(table);
    AddVectorArithmetic<KElement, RefTable>(table);

    table.Add(std::make_shared<KIntMod>());
}

} // namespace script
