// Tests of the operators, mathematical functions and named constants, run as scripts.
#include <gtest/gtest.h>

#include "builtin_test_support.h"

namespace script {
namespace {

using testing_support::BuiltinCalculator;
using testing_support::ErrorOf;

// One table row: the label shown on failure, the script, and the expected text, which is either
// the printed result or the message of the error raised.
struct ScriptCase {
    const char* name;
    const char* text;
    const char* result;
};

// Runs the half-open range of cases from begin up to end. A failed expectation does not stop the
// loop, so the remaining cases still run.
void RunCases(const ScriptCase* begin, const ScriptCase* end) {
    for (const ScriptCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        // Scripts declare the same names again and again, so each case gets its own calculator and
        // starts without variables.
        BuiltinCalculator calc;
        std::string out;
        // If the script throws, the assignment to out never happens and the error text is compared
        // instead. An unexpected error therefore shows up as a readable mismatch.
        const std::string error = ErrorOf([&] { out = calc.Run(c->text); });
        EXPECT_EQ(error.empty() ? out : error, c->result);
    }
}

// Integer and float operators: truncating division, wrapping, IEEE comparisons, division by zero.
TEST(OperatorFunctions, IntegersAndFloats) {
    // The smallest 32-bit integer is built by subtraction because 2147483648 itself does not fit.
    // Division truncates toward zero, so -7 / 2 is -3, while floor(-1.5) goes down to -2. Square
    // roots of -1 and acos(2.0) supply NaN, recognised by being unequal to itself; sign gives 1
    // for NaN. Float division by zero raises an error and does not produce infinity.
    const ScriptCase cases[] = {
        {"int division truncates", "7 / 2", "3"},
        {"negative division truncates toward zero", "(0 - 7) / 2", "-3"},
        {"int division by zero", "7 / 0", "Division by zero."},
        {"smallest int by -1 wraps", "(0 - 2147483647 - 1) / (0 - 1)", "-2147483648"},
        {"int addition wraps", "2147483647 + 1", "-2147483648"},
        {"unary minus wraps", "-(0 - 2147483647 - 1)", "-2147483648"},
        {"float division", "1.0 / 4.0", "0.25"},
        {"float division by zero", "1.0 / 0.0", "Division by zero."},
        {"NaN is not equal to itself", "sqrt(0.0 - 1.0) == sqrt(0.0 - 1.0)", "false"},
        {"NaN differs from itself", "sqrt(0.0 - 1.0) <> sqrt(0.0 - 1.0)", "true"},
        {"NaN is not less", "sqrt(0.0 - 1.0) < 1.0", "false"},
        {"int comparison", "3 >= 3", "true"},
        {"int sign of smallest", "sign(0 - 2147483647 - 1)", "-1"},
        {"int abs", "abs(0 - 5)", "5"},
        {"float sign of negative zero", "sign(0.0 - 0.0)", "0"},
        {"float sign of NaN", "sign(sqrt(0.0 - 1.0))", "1"},
        {"float sign of negative", "sign(0.0 - 2.5)", "-1"},
        {"floor", "floor(0.0 - 1.5)", "-2"},
        {"atan of 1 is a quarter of pi", "atan(1.0) * 4.0", "3.14159"},
        {"acos outside its domain is NaN", "acos(2.0) == acos(2.0)", "false"},
        {"tan", "tan(0.0)", "0"},
        {"exp", "exp(0.0)", "1"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Measurement operators: error propagation, absent operands, equality on errors, values-only ordering.
TEST(OperatorFunctions, Measurements) {
    // A negative error marks a measurement as absent. Equality of absents looks at the errors and
    // ignores the values, whereas less-than compares values alone. Less-or-equal is less or
    // equal-with-errors, and greater is its negation, so (1, 0.1) against (1, 0.2) is greater and
    // not less-or-equal although the values match. The sum's error is sqrt(0.09 + 0.16) = 0.5.
    // Dividing by zero raises only if the zero has error 0; with error 0.5 the quotient is absent.
    const ScriptCase cases[] = {
        {"sum adds errors in quadrature", "Element(2, 0.3) + Element(3, 0.4)", "(5.0,0.50)"},
        {"product with absent", "Element(2, 0.3) * Element(0, 0 - 1)", "Absent"},
        {"division by exact zero raises", "Element(1, 0.1) / Element(0, 0)", "Division by zero."},
        {"division by uncertain zero is absent", "Element(1, 0.1) / Element(0, 0.5)", "Absent"},
        {"division by absent", "Element(1, 0.1) / Element(0, 0 - 1)", "Absent"},
        {"absents with different errors differ", "Element(0, 0 - 1) == Element(5, 0 - 2)", "false"},
        {"absents with equal errors are equal", "Element(0, 0 - 1) == Element(5, 0 - 1)", "true"},
        {"equality needs equal errors", "Element(1, 0.1) == Element(1, 0.2)", "false"},
        {"absent less compares values", "Element(0, 0 - 1) < Element(1, 0.1)", "true"},
        {"less or equal is less or equality", "Element(1, 0.1) <= Element(1, 0.2)", "false"},
        {"greater negates less or equal", "Element(1, 0.1) > Element(1, 0.2)", "true"},
        {"greater or equal negates less", "Element(1, 0.1) >= Element(1, 0.2)", "true"},
        {"not equal negates equality", "Element(1, 0.1) <> Element(1, 0.2)", "true"},
        {"negating absent keeps its value", "Value(-Element(3, 0 - 1))", "3"},
        {"negating present", "-Element(3, 0.5)", "(-3.0,0.50)"},
        {"log of a tiny value is absent", "log(Element(0.00000000001, 0.1))", "Absent"},
        {"log propagates relative error", "log(Element(1, 0.5))", "(0.000,0.50)"},
        {"exp", "exp(Element(0, 0.5))", "(1.0,0.50)"},
        {"abs keeps error", "abs(Element(0 - 2, 0.5))", "(2.0,0.50)"},
        {"absent is not defined", "IsDefined(Element(0, 0 - 1))", "false"},
        {"error of absent", "GetError(Element(4, 0 - 1))", "-1"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Vector operators: the length rule, the adapting one-element vector and comparisons into queries.
TEST(OperatorFunctions, Vectors) {
    // Prefix shared by the cases: five values, three values ending in zero, one value, an empty
    // vector, and w to receive results. The added values are floats because an integer second
    // argument to Add is a repeat count.
    const char* setup = "VECTOR a, b, one, none; Add(a, 1.0, 2.0, 3.0, 4.0, 5.0); Add(b, 2.0, 2.0, 0.0); "
                        "Add(one, 10.0); VECTOR w; ";
    // Results take the shorter length, min(5, 3) = 3, except that a one-element vector stretches
    // to its partner; an empty one still gives length 0. The sum of two single elements reports
    // -1, the length of any one-element vector. Dividing 3 by the zero in b leaves that position
    // absent and does not stop the script. Comparisons return the one-based positions that hold: a
    // <= b is true for 1 <= 2 and 2 <= 2 but not for 3 <= 0.
    const ScriptCase cases[] = {
        {"shorter length wins", "length(a + b)", "3"},
        {"one element adapts", "length(a + one)", "5"},
        {"empty wins", "length(a + none)", "0"},
        {"two single elements", "length(one + one)", "-1"},
        {"single element applies everywhere", "w = a * one; Value(w[4])", "40"},
        {"division by a zero value is absent", "w = a / b; IsDefined(w[3])", "false"},
        {"measurement operand", "w = Element(1, 0) + a; Value(w[2])", "3"},
        {"measurement on the left", "w = Element(10, 0) - a; Value(w[5])", "5"},
        {"comparison selects present positions", "a > Element(2, 0)", "SetQuery(3,4,5)"},
        {"comparison of vectors", "a <= b", "SetQuery(1,2)"},
        {"equality needs equal errors", "a == b", "SetQuery(2)"},
        {"measurement left of a vector", "Element(3, 0) < a", "SetQuery(4,5)"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCalculator calc;
        std::string out;
        // The setup is joined to each case's text and run as one script, since the calculator is
        // new and knows none of the vectors.
        const std::string error = ErrorOf([&] { out = calc.Run(std::string(setup) + c.text); });
        EXPECT_EQ(error.empty() ? out : error, c.result);
    }
}

TEST(OperatorFunctions, StringsAndConstants) {
    // Strings order by byte, so "B" (66) comes before "a" (97) despite the alphabet. In script
    // text "~t" stands for a tab. String results print with their quotes, which the expected text
    // must include.
    const ScriptCase cases[] = {
        {"concatenation", "\"\" + \"ab\" + \"c\"", "\"abc\""},
        {"byte order", "\"B\" < \"a\"", "true"},
        {"newline is one line feed", "length(newline)", "1"},
        {"tab", "tab == \"\" + \"~t\"", "true"},
        {"quote", "length(quote)", "1"},
        {"true is a function", "true and not false", "true"},
        {"cluster code", "clustAlgoFunc_6 + CustomSimil", "13"},
        {"statistics switch", "statTestpValueFunc_", "true"},
        {"pca switch", "pcaDiscrUsecovariance_0", "false"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// The mathematics functions of the library: start values, remainders, domain errors, measurement power.
TEST(MathFunctions, Values) {
    // max starts from -2147483647 or the lowest finite float, so an argument below that returns
    // the start value. The remainder takes the sign of the first operand: -7 = -2 * 3 - 1 gives
    // -1. A float power refuses a negative base, but a measurement accepts one with a whole
    // exponent: -2 cubed is -8 with error 3 * 4 * 0.1 = 1.2. Avg leaves absents out; its error for
    // 1 and 3 is sqrt(1 + 0.02 / 4) = 1.0025, from the spread and the two errors. WeightAvg passes
    // over measurements with error 0 and is absent if none remain.
    const ScriptCase cases[] = {
        {"int max", "max(0 - 5, 0 - 3)", "-3"},
        {"int min", "min(4, 2, 9)", "2"},
        {"int max start value wins", "max(0 - 2147483647 - 1)", "-2147483647"},
        {"float max start value wins", "max(log(0.0))", "-3.40282e+38"},
        {"float min", "min(2.5, 0.5, 1.5)", "0.5"},
        {"remainder keeps the first sign", "Modulo(0 - 7, 3)", "-1"},
        {"remainder with negative divisor", "Modulo(7, 0 - 3)", "1"},
        {"remainder by zero", "Modulo(7, 0)", "Division by zero."},
        {"remainder of smallest by -1", "Modulo(0 - 2147483647 - 1, 0 - 1)", "0"},
        {"log of zero", "log(0.0)", "-inf"},
        {"log of a negative number", "log(0.0 - 1.0)", "Logarithm of a negative number."},
        {"power of zero to -1", "0.0 ^ (0.0 - 1.0)", "inf"},
        {"negative base", "(0.0 - 2.0) ^ 2.0", "Negative base is not allowed."},
        {"pyth", "pyth(3.0, 4.0)", "5"},
        {"float sqrt", "sqrt(2.25)", "1.5"},
        {"measurement sqrt", "sqrt(Element(4, 0.4))", "(2.0,0.10)"},
        {"measurement sqrt of zero", "sqrt(Element(0, 0.1))", "Absent"},
        {"measurement sqrt of absent", "sqrt(Element(4, 0 - 1))", "Absent"},
        {"measurement power", "Element(0 - 2, 0.1) ^ 3.0", "(-8.0,1.2)"},
        {"fractional power of a negative value", "Element(0 - 2, 0.1) ^ 0.5", "Absent"},
        {"element keeps a negative error", "GetError(Element(3, 0 - 2))", "-2"},
        {"average value", "Value(Avg(Element(1, 0.1), Element(3, 0.1), Element(0, 0 - 1)))", "2"},
        {"average error", "GetError(Avg(Element(1, 0.1), Element(3, 0.1), Element(0, 0 - 1)))", "1.0025"},
        {"average of nothing present", "Avg(Element(1, 0 - 1))", "Absent"},
        {"weighted average skips error 0", "WeightAvg(Element(1, 0), Element(3, 0.1))", "(3.0,0.10)"},
        {"weighted average without errors", "WeightAvg(Element(1, 0), Element(3, 0))", "Absent"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(MathFunctions, ObjectFunctions) {
    // Length -1 tells a one-element vector from an empty one, which has length 0. In a vector, Add
    // with an integer second argument repeats the value, and a negative count adds nothing; for an
    // integer array the further integers are elements. Assigning to index 4 of an empty array
    // makes its length 4. Averages over an array must agree with the argument-list form, hence the
    // same 1.0025.
    const ScriptCase cases[] = {
        {"length of one element", "VECTOR v; Add(v, 1.0); length(v)", "-1"},
        {"length of empty", "VECTOR v; length(v)", "0"},
        {"add several", "VECTOR v; Add(v, 1.0, 2.0, 3.0); length(v)", "3"},
        {"add repeated", "VECTOR v; Add(v, 2.0, 4); Value(v[4])", "2"},
        {"add none", "VECTOR v; Add(v, 2.0, 0 - 1); length(v)", "0"},
        {"clear", "VECTOR v; Add(v, 1.0, 2.0); clear(v); length(v)", "0"},
        {"array length", "integer a[]; a[4] = 1; length(a)", "4"},
        {"array add", "integer a[]; Add(a, 5, 6, 7); a[2]", "6"},
        {"type without add", "bool b; Add(b, true)", "Type \"bool\" does not support function \"Add\".\n"},
        {"average over an array",
         "MEASUREMENT m[]; m[1] = Element(1, 0.1); m[2] = Element(3, 0.1); "
         "GetError(Avg(m))",
         "1.0025"},
        {"weighted average over an array",
         "MEASUREMENT m[]; m[1] = Element(1, 0.5); m[2] = Element(3, 0.5); "
         "Value(WeightAvg(m))",
         "2"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

} // namespace
} // namespace script
