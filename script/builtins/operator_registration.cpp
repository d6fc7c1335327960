// The operators, one-argument mathematical functions and named constants, registered block by block in
// the fixed registration order.
#include <functional>
#include <string>

#include "script/builtins/family_registration.h"
#include "script/builtins/math_functions.h"
#include "script/builtins/operator_templates.h"
#include "script/core/arithmetic_rules.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/operator_functions.h"

namespace script {

namespace {

// Registers a two-operand operator whose operands both have type T and whose result has type R. Op
// alone supplies the computation, so the comparisons reuse this template with R = bool. Names
// repeat across the blocks: "+" is added for int, float, KElement and std::string, so a name alone
// does not identify an entry.
template <class Op, class T, class R> void AddBinary(FunctionTable& table, const char* name) {
    table.Add(std::make_shared<BinaryClass<Op, T, R>>(name));
}
// One-operand counterpart in which argument and result share the type T. A function whose result
// type differs from its argument goes through MakeUnaryFunction instead. "-" and "+" enter the
// table with one and with two operands for int, float and KElement.
template <class Op, class T> void AddUnary(FunctionTable& table, const char* name) {
    table.Add(std::make_shared<UnaryClass<Op, T, T>>(name));
}

// "==", "<>", ">", ">=", "<", "<=" over the standard comparisons.
template <class T> void AddComparisons(FunctionTable& table) {
    // Every operator gets its own standard functor instead of being derived from another. For
    // float this matters with NaN: "x > NaN" and "x <= NaN" are both false and only "<>" is true,
    // which negating the opposite comparison would not give.
    AddBinary<std::equal_to<T>, T, bool>(table, "==");
    AddBinary<std::not_equal_to<T>, T, bool>(table, "<>");
    AddBinary<std::greater<T>, T, bool>(table, ">");
    AddBinary<std::greater_equal<T>, T, bool>(table, ">=");
    AddBinary<std::less<T>, T, bool>(table, "<");
    AddBinary<std::less_equal<T>, T, bool>(table, "<=");
}

// A and B are the operand kinds, RefTable for a vector and KElement for a single measurement, in
// the order left, right. Subtraction, division and ordering depend on the side, so a mixed pair
// needs one instantiation for each order.
template <class A, class B> void AddVectorOperators(FunctionTable& table) {
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetSum, "+"));
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetDifference, "-"));
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetProduct, "*"));
    table.Add(std::make_shared<BinaryReftable<A, B>>(&RefTable::SetQuotient, "/"));
    // From here on the result is a QUERY. The comparison fills one flag per position and
    // LogicalReftable keeps the zero-based indices of the set ones, so flags 0, 1, 1 give a query
    // over positions 1 and 2.
    table.Add(std::make_shared<LogicalReftable<A, B>>(&CompareLess, "<"));
    table.Add(std::make_shared<LogicalReftable<A, B>>(&CompareLessEqual, "<="));
    table.Add(std::make_shared<LogicalReftable<A, B>>(&CompareGreater, ">"));
    table.Add(std::make_shared<LogicalReftable<A, B>>(&CompareGreaterEqual, ">="));
    table.Add(std::make_shared<LogicalReftable<A, B>>(&CompareEqual, "=="));
    table.Add(std::make_shared<LogicalReftable<A, B>>(&CompareNotEqual, "<>"));
}

// The int and float versions share these texts; the measurement "abs" has its own wording.
constexpr const char* kAbsHelp = "Returns the absolute value of 'arg'.";
constexpr const char* kSignHelp = "Returns the sign of 'arg'.";

} // namespace

// These classes set their own names and parameters in their constructors, so nothing is passed
// here.
void RegisterAnyValueFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KLength>());
    table.Add(std::make_shared<KAdd>());
    table.Add(std::make_shared<KAddMulti>());
    table.Add(std::make_shared<KClear>());
}

void RegisterIntegerFunctions(FunctionTable& table) {
    AddBinary<WrappingPlus, int, int>(table, "+");
    AddBinary<WrappingMinus, int, int>(table, "-");
    AddBinary<WrappingTimes, int, int>(table, "*");
    // The result type is int as well, so the quotient of 7 and 2 cannot carry a fraction.
    AddBinary<checked_divides<int>, int, int>(table, "/");
    AddComparisons<int>(table);
    AddUnary<IntNegate, int>(table, "-");
    AddUnary<unary_plus<int>, int>(table, "+");
    // Held in a variable because its category list is replaced between construction and the
    // handover to the table.
    auto modulo = std::make_shared<KIntMod>();
    // "Modulo" has no category.
    modulo->SetCategories(std::vector<CategoryEntry>(1));
    table.Add(modulo);
    table.Add(std::make_shared<KIntMax>());
    table.Add(std::make_shared<KIntMin>());
    // Parameter and return type are deduced from the function pointer, here int for both, so
    // changing the C++ signature changes what scripts see. The final 0 means no second category:
    // UnaryFunctionClass skips AddCategory for it.
    table.Add(MakeUnaryFunction(&IntAbs, "abs", kAbsHelp, kCategoryMathematics, 0));
    table.Add(MakeUnaryFunction(&IntSign, "sign", kSignHelp, kCategoryMathematics, 0));
}

void RegisterFloatFunctions(FunctionTable& table) {
    AddBinary<FloatPlus, float, float>(table, "+");
    AddBinary<FloatMinus, float, float>(table, "-");
    AddBinary<FloatTimes, float, float>(table, "*");
    AddBinary<checked_divides<float>, float, float>(table, "/");
    AddComparisons<float>(table);
    AddUnary<std::negate<float>, float>(table, "-");
    AddUnary<unary_plus<float>, float>(table, "+");
    const int math = kCategoryMathematics;
    const int trig = kCategoryTrigonometry;
    // The wrapped functions are called with no check before or after, so the NaN of acos(2)
    // reaches the script as a value and not as an error.
    table.Add(MakeUnaryFunction(&FloatExp, "exp", "Returns the exponential of 'arg'.", math, 0));
    table.Add(MakeUnaryFunction(&FloatAbs, "abs", kAbsHelp, math, 0));
    table.Add(MakeUnaryFunction(
        &FloatFloor, "floor", "Returns the largest integral value smaller than or equal to 'arg'.", math, 0));
    // The pointer type is int (*)(float), so "sign" of a float returns an int: -2.5 gives -1.
    table.Add(MakeUnaryFunction(&FloatSign, "sign", kSignHelp, math, 0));
    // The six trigonometric functions pass a nonzero second category and so carry both.
    table.Add(MakeUnaryFunction(&FloatSin, "sin", "Returns the sine of 'arg' (in radians).", math, trig));
    table.Add(MakeUnaryFunction(&FloatCos, "cos", "Returns the cosine of 'arg' (in radians).", math, trig));
    table.Add(MakeUnaryFunction(&FloatTan, "tan", "Returns the tangent of 'arg' (in radians).", math, trig));
    table.Add(
        MakeUnaryFunction(&FloatAsin, "asin", "Returns the arc sine of 'arg' (in radians).", math, trig));
    table.Add(
        MakeUnaryFunction(&FloatAcos, "acos", "Returns the arc cosine of 'arg' (in radians).", math, trig));
    table.Add(
        MakeUnaryFunction(&FloatAtan, "atan", "Returns the arc tangent of 'arg' (in radians).", math, trig));
    // From here the entries are classes with their own Compute instead of wrapped function
    // pointers; names, parameters and categories are up to their constructors.
    table.Add(std::make_shared<KLog>());
    table.Add(std::make_shared<KPower>());
    table.Add(std::make_shared<KSqrt>());
    table.Add(std::make_shared<KPyth>());
    table.Add(std::make_shared<KFloatMax>());
    table.Add(std::make_shared<KFloatMin>());
}

void RegisterMeasurementFunctions(FunctionTable& table) {
    AddBinary<ElementPlus, KElement, KElement>(table, "+");
    AddBinary<ElementMinus, KElement, KElement>(table, "-");
    AddBinary<ElementTimes, KElement, KElement>(table, "*");
    AddBinary<checked_divides<KElement>, KElement, KElement>(table, "/");
    AddBinary<ElementEqual, KElement, bool>(table, "==");
    AddBinary<Negation<ElementEqual>, KElement, bool>(table, "<>");
    // ">" is built as the negation of "<=", and ">=" as that of "<", so exactly one of each pair
    // is true. This differs from the float block: where two measurements have no order and "<="
    // yields false, ">" yields true. A change to ElementLess or ElementLessEqual therefore alters
    // two operators at once.
    AddBinary<Negation<ElementLessEqual>, KElement, bool>(table, ">");
    AddBinary<Negation<ElementLess>, KElement, bool>(table, ">=");
    AddBinary<ElementLess, KElement, bool>(table, "<");
    AddBinary<ElementLessEqual, KElement, bool>(table, "<=");
    AddUnary<ElementNegate, KElement>(table, "-");
    AddUnary<unary_plus<KElement>, KElement>(table, "+");
    const int math = kCategoryMathematics;
    const int meas = kCategoryMeasurement;
    // The accessor takes a const KElement&; UnaryFunctionClass strips const and reference for the
    // parameter type, so scripts pass a measurement and get a float back.
    table.Add(
        MakeUnaryFunction(&MeasurementValue, "Value", "Returns the value of measurement 'arg'.", math, meas));
    table.Add(MakeUnaryFunction(&MeasurementError, "GetError", "Returns the error of measurement 'arg'.",
                                math, meas));
    // "exp", "log" and "abs" return a KElement, so their result is again a measurement and can
    // feed the operators above.
    table.Add(MakeUnaryFunction(&MeasurementExp, "exp", "Returns the exponential of measurement 'arg'.", math,
                                meas));
    table.Add(MakeUnaryFunction(&MeasurementLog, "log", "Returns the natural logarithm of measurement 'arg'.",
                                math, meas));
    table.Add(MakeUnaryFunction(&MeasurementAbs, "abs", "Returns the absolute value of measurement 'arg'.",
                                math, meas));
    table.Add(MakeUnaryFunction(&MeasurementIsDefined, "IsDefined",
                                "Is the measurement 'arg' an absent value?", math, meas));
    table.Add(std::make_shared<KMeasPow>());
    table.Add(std::make_shared<KMeasSqrt>());
    table.Add(std::make_shared<KElementGet>());
}

void RegisterNamedConstants(FunctionTable& table) {
    // The template argument is spelled out because a literal would otherwise be deduced as const
    // char*. The order is name, help text, value; with three strings, swapping the last two would
    // still compile.
    table.Add(MakeParameterFunction<std::string>("tab", "A tab", "\t"));
    table.Add(MakeParameterFunction<std::string>("quote", "A quote", "\""));
    table.Add(MakeParameterFunction<std::string>("newline", "A newline", "\n"));
    table.Add(MakeParameterFunction<int>("AllOtherGroups_", "all other groups", 0));
    struct Flag {
        const char* name;
        bool value;
        const char* text;
    };
    // The rows form pairs, each naming the two sides of one bool choice. The true side is not
    // consistently first: "GenesFunc_" is true and precedes its partner, while
    // "statTestUnweightedFunc_" is false and does.
    static const Flag flags[] = {
        {"GenesFunc_", true, "Genes"},
        {"ArraysFunc_", false, "Arrays"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"statTestSimFunc_", true, "simulated"},
        {"StatTestNotSimFunc_", false, "not simulated"},
        {"statTestTestValueFunc_", false, "test value"},
        {"statTestpValueFunc_", true, "p-value"},
        {"statTestUnweightedFunc_", false, "unweighted"},
        {"statTestWeightedFunc_", true, "weighted"},
    };
    // Rows hold name, value, text, while MakeParameterFunction expects name, text, value, so the
    // last two change places in the call.
    for (const Flag& f : flags)
        table.Add(MakeParameterFunction<bool>(f.name, f.text, f.value));
    struct Code {
        const char* name;
        int value;
        const char* text;
    };
    // Two independent numberings, algorithms 0 to 6 and metrics 0 to 7, both plain int:
    // "clustAlgoFunc_2" and "clustMetricFunc_2" both yield 2, and only the place of use tells them
    // apart. "CustomSimil" continues the metrics with 7 despite its different name.
    static const Code codes[] = {
        {"clustAlgoFunc_0", 0, "UPGMA"},
        {"clustAlgoFunc_1", 1, "Ward"},
        {"clustAlgoFunc_2", 2, "Single linkage"},
        {"clustAlgoFunc_3", 3, "Complete linkage"},
        {"clustAlgoFunc_4", 4, "Neighbor Joining"},
        {"clustAlgoFunc_5", 5, "UPGMA (large N)"},
        {"clustAlgoFunc_6", 6, "UPGMA (large N/p)"},
        {"clustMetricFunc_0", 0, "Pearson correlation"},
        {"clustMetricFunc_1", 1, "Cosine correlation"},
        {"clustMetricFunc_2", 2, "Euclidian distance"},
        {"clustMetricFunc_3", 3, "Squared Pearson correlation"},
        {"clustMetricFunc_4", 4, "Jaccard"},
        {"clustMetricFunc_5", 5, "Dice"},
        {"clustMetricFunc_6", 6, "Simple Matching"},
        {"CustomSimil", 7, "Custom Matching"},
    };
    for (const Code& c : codes)
        table.Add(MakeParameterFunction<int>(c.name, c.text, c.value));
    // The suffix mirrors the value, _1 for true and _0 for false. This is a separate array so that
    // its entries follow the clustering codes in the registration order.
    static const Flag pca[] = {
        {"pcaQuantFunc_1", true, "quantitative values"},
        {"pcaMeanRowFunc_1", true, "mean of genes subtracted"},
        {"pcaStddevRowFunc_1", true, "scaled by standard deviation of genes"},
        {"pcaMeanColFunc_1", true, "mean of arrays subtracted"},
        {"pcaStddevColFunc_1", true, "scaled by standard deviation of arrays"},
        {"pcaDiscrUsevariance_0", false, "not using variances"},
        {"pcaDiscrUsecovariance_0", false, "not using covariances"},
        {"pcaQuantFunc_0", false, "qualitative values"},
        {"pcaMeanRowFunc_0", false, ""},
        {"pcaStddevRowFunc_0", false, ""},
        {"pcaMeanColFunc_0", false, ""},
        {"pcaStddevColFunc_0", false, ""},
        {"pcaDiscrUsevariance_1", true, "using variances"},
        {"pcaDiscrUsecovariance_1", true, "using covariances"},
    };
    for (const Flag& f : pca)
        table.Add(MakeParameterFunction<bool>(f.name, f.text, f.value));
}

void RegisterVectorOperators(FunctionTable& table) {
    // Three pairings of ten operators each. Measurement with measurement is left out because
    // RegisterMeasurementFunctions already adds those operators.
    AddVectorOperators<RefTable, KElement>(table);
    AddVectorOperators<RefTable, RefTable>(table);
    AddVectorOperators<KElement, RefTable>(table);
}

void RegisterStringOperators(FunctionTable& table) {
    // "+" concatenates, left operand first.
    AddBinary<std::plus<std::string>, std::string, std::string>(table, "+");
    // Strings compare character by character, not by number or by dictionary: "10" < "9" is true,
    // and in ASCII so is "B" < "a".
    AddComparisons<std::string>(table);
}

void RegisterMeasurementAverages(FunctionTable& table) {
    table.Add(std::make_shared<KMeasAvg>());
    table.Add(std::make_shared<KMeasWeightedAvg>());
    table.Add(std::make_shared<KMeasAvg2>());
    table.Add(std::make_shared<KMeasWeightedAvg2>());
}

// The class is EigenVec, but scripts call it under the name "SymEigenVal".
void RegisterMatrixFunctions(FunctionTable& table) {
    table.Add(std::make_shared<EigenVec>());
}

} // namespace script
