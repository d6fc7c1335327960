// Tests of the layer functions: access and range errors, setters, averages, vectors, whole-layer
// operations, run as scripts over a 3 x 4 layer l with pairs (10 r + c, 0.1) and a missing pair (2, 3).
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "builtin_test_support.h"
#include "script/builtins/layer_functions.h"

using session::LayerData;

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::LayerCalculator;

// One table entry: a label for failure traces, the script, and the text expected from Run, which
// is either printed output or an error message.
struct ScriptCase {
    const char* name;
    const char* text;
    const char* result;
};

KElement Fill(std::uint32_t r, std::uint32_t c) {
    // Scripts count from 1, so they address this missing pair as (3, 4).
    if (r == 2 && c == 3) return KElement::Absent();
    return KElement(static_cast<float>(10 * r + c), 0.1f);
}

class LayerFunctionsTest : public ::testing::Test {
public:
    // RunCases constructs the fixture directly, which needs a concrete class; gtest declares
    // TestBody pure virtual.
    void TestBody() override {}

protected:
    LayerFunctionsTest() : calc(3, 4) {
        calc.Layer("l", Fill);
        // A second layer with the same pairs, used as the target of whole-layer operations so that
        // l stays available as the source.
        calc.Layer("m", Fill);
        // Rows 0 and 2 with all four columns, as the subset averages show: over the columns, row 2
        // gives (10 + 11 + 12 + 13) / 4 = 11.5.
        calc.SubsetOf("s", {0, 2});
    }
    // Folds output and error text into one string, which lets a case table hold both kinds of
    // expectation in one field.
    std::string Run(const std::string& text) {
        std::string out;
        const std::string error = ErrorOf([&] { out = calc.Run(text); });
        return error.empty() ? out : error;
    }
    void RunCases(std::initializer_list<ScriptCase> cases) {
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case gets its own layers, so setters, swaps and discards in one case cannot
            // affect the next and the cases can be reordered.
            LayerFunctionsTest fresh;
            EXPECT_EQ(fresh.Run(c.text), c.result);
        }
    }
    LayerCalculator calc;
};

// Index 0 and an index past the end give the same message, and the number in it is the layer's row
// count, not the index asked for.
const char* kRowError = "Overflow error: you tried to access beyond  the last row number 3.\n";
const char* kColumnError = "Overflow error: you tried to access beyond  the last column number 4.\n";

TEST_F(LayerFunctionsTest, AccessAndRangeErrors) {
    // When both indices are bad, as in (4, 5), the row message comes out, which fixes the order of
    // the two checks.
    RunCases({
        {"row element", "Value(Row(l, 2), 3)", "12"},
        {"column element", "Value(Column(l, 4), 2)", "13"},
        {"row 0", "Row(l, 0)", kRowError},
        {"row past the last", "Row(l, 4)", kRowError},
        {"column past the last", "Column(l, 5)", kColumnError},
        {"get element", "GetDataElement(l, 2, 3)", "(12,0.10)"},
        {"get value", "GetDataVal(l, 3, 1)", "20"},
        {"get error of missing", "GetDataErr(l, 3, 4)", "-1"},
        {"row checked before column", "GetDataVal(l, 4, 5)", kRowError},
        {"column checked", "GetDataErr(l, 1, 0)", kColumnError},
        {"set with a bad row changes nothing", "SetDataVal(l, 0, 1, 5.0)", kRowError},
    });
}

TEST_F(LayerFunctionsTest, Setters) {
    // A negative error is what marks a pair as missing, and the value beneath it stays.
    // SetUndefined on (1, 2) therefore leaves value 1 with error -1, which add up to 0. SetDataVal
    // on a missing pair sets the error to 0 and so makes it present, and a vector shorter than the
    // row writes missing pairs at the remaining positions.
    RunCases({
        {"set value makes a missing pair present", "SetDataVal(l, 3, 4, 5.0); GetDataElement(l, 3, 4)",
         "(5.0,0.000)"},
        {"set undefined keeps the value", "SetUndefined(l, 1, 2); GetDataVal(l, 1, 2) + GetDataErr(l, 1, 2)",
         "0"},
        {"set error keeps the value", "SetDataErr(l, 2, 2, 0.5); GetDataElement(l, 2, 2)", "(11,0.50)"},
        {"set element", "SetDataElement(l, 1, 1, 2.0, 0.25); GetDataElement(l, 1, 1)", "(2.0,0.25)"},
        {"set measurement", "SetDataElement(l, 1, 1, Element(3, 0 - 1)); IsDefined(GetDataElement(l, 1, 1))",
         "false"},
        {"set row from a constant", "SetRow(l, 2, Const(7.0)); GetDataVal(l, 2, 4)", "7"},
        {"set column from a row", "SetColumn(l, 1, Column(l, 2)); GetDataVal(l, 3, 1)", "21"},
        {"set row checks its row", "SetRow(l, 4, Const(7.0))", kRowError},
        {"set row checks row 0", "SetRow(l, 0, Const(7.0))", kRowError},
        {"set column checks its column", "SetColumn(l, 5, Const(7.0))", kColumnError},
        {"short vector fills with missing",
         "VECTOR v; Add(v, 1.0, 2.0); SetRow(l, 1, v); GetDataErr(l, 1, 3)", "-1"},
    });
}

TEST_F(LayerFunctionsTest, Averages) {
    // Averaging row 2 with itself has no spread, so only the errors count: sqrt(0.01 + 0.01) / 2 =
    // 0.0707107. A query selects the rows or columns where it holds: column 1 at least 10 picks
    // rows 2 and 3, giving (10 + 20) / 2 = 15. With equal errors the weighted form gives the plain
    // mean, (11 + 21) / 2 = 16, while a pair whose error is 0 gets no weight, so a selection of
    // only such pairs is absent.
    RunCases({
        {"a repeated row", "GetError(Element(AverageRow(l, 2, 2), 1))", "0.0707107"},
        {"two rows", "Value(AverageRow(l, 1, 3), 2)", "11"},
        {"a missing pair takes no part", "Element(AverageRow(l, 1, 3), 4)", "(3.0,0.10)"},
        {"row index 0", "AverageRow(l, 0)", kRowError},
        {"column past the last carries the count", "AverageCol(l, 1, 5)", kColumnError},
        {"columns", "Value(AverageCol(l, 1, 2), 3)", "20.5"},
        {"subset rows, the first included", "Value(AverageRow(l, s), 2)", "11"},
        {"subset columns", "Value(AverageCol(l, s), 2)", "11.5"},
        {"query rows", "Value(AverageRow(l, Column(l, 1) >= Element(10, 0)), 1)", "15"},
        {"weighted query rows", "Value(WeightAverageRow(l, Column(l, 1) >= Element(10, 0)), 2)", "16"},
        {"query columns", "Value(AverageCol(l, Row(l, 1) < Element(2, 0)), 3)", "20.5"},
        {"weighted without errors above 0",
         "SetDataErr(l, 1, 1, 0.0); Element(WeightAverageCol(l, "
         "Row(l, 1) < Element(1, 0)), 1)",
         "Absent"},
    });
}

TEST_F(LayerFunctionsTest, VectorsAndMeasurements) {
    // A vector with one element answers for every position and reports length -1; with two or
    // more, positions outside the vector are missing. LogBase first raises 0.001 to the threshold
    // 0.01, so the value is -2 and the error 0.01 / (0.01 * ln 10) = 0.434294, divided by the
    // raised value and not the original. Base 1 has logarithm 0, which cannot divide, and yields a
    // missing pair.
    RunCases({
        {"one element answers every position", "Element(Const(2.5), 3)", "(2.5,0.000)"},
        {"two elements: past the end is missing", "VECTOR v; Add(v, 1.0, 2.0); Element(v, 3)", "Absent"},
        {"position 0 reads past the end", "VECTOR v; Add(v, 1.0, 2.0); Element(v, 0)", "Absent"},
        {"value", "VECTOR v; Add(v, 1.0, 2.0); Value(v, 2)", "2"},
        {"const adapts", "length(Const(1.0))", "-1"},
        {"log base raises to the threshold", "GetError(LogBase(Element(0.001, 0.01), 10.0, 0.01))",
         "0.434294"},
        {"log base value", "Value(LogBase(Element(0.001, 0.01), 10.0, 0.01))", "-2"},
        {"log base 1", "LogBase(Element(5, 0.1), 1.0, 0.0)", "Absent"},
        {"log of missing", "LogBase(Element(5, 0 - 1), 2.0, 0.0)", "Absent"},
        {"log of a tiny value", "LogBase(Element(0, 0.1), 2.0, 0.0)", "Absent"},
        {"layer as placeholder", "m = LogBase(l, 10.0, 1.0); GetDataVal(m, 2, 1)", "1"},
    });
}

TEST_F(LayerFunctionsTest, WholeLayers) {
    // Ranks start at 0: 13 is the largest of four in its row and gets 3, and 22 is the largest of
    // the eleven present pairs and gets 10. SetErrorToLayer takes only the value of its error
    // source, so the missing pair, with value 0, ends up present with error 0.
    RunCases({
        {"swap", "SetDataVal(m, 1, 1, 99.0); Swap(l, m); GetDataVal(l, 1, 1)", "99"},
        {"discard reads missing", "DiscardLayer(l); GetDataErr(l, 2, 2)", "-1"},
        {"discarded layer cannot be set", "DiscardLayer(l); SetDataVal(l, 1, 1, 1.0)",
         "You cannot preform calculations on a discarded layer.\n"},
        {"values become errors", "SetErrorToLayer(m, l, l); GetDataElement(m, 2, 3)", "(12,12)"},
        {"the error source's own error is ignored", "SetErrorToLayer(m, l, l); GetDataElement(m, 3, 4)",
         "(0.000,0.000)"},
        {"row ranks", "TransformToRowRank(m, l); GetDataVal(m, 2, 4)", "3"},
        {"column ranks keep missing", "TransformToColRank(m, l); GetDataErr(m, 3, 4)", "-1"},
        {"layer ranks", "TransformToRank(m, l); GetDataVal(m, 3, 3)", "10"},
        {"read layer refuses", "ReadLayer(m, \"x.txt\")",
         "ReadLayer does not read layers: use LayerFromFile to read a layer text file.\n"},
    });
}

TEST_F(LayerFunctionsTest, RandomLayerDrawsForEveryCell) {
    // The assignment evaluates RandomLayer anew for each of the 3 x 4 cells.
    Run("m = RandomLayer");
    const LayerData& m = calc.LayerNamed("m");
    std::set<float> values;
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(m.At(r, c).error, 0.0f);
            values.insert(m.At(r, c).value);
        }
    // A single draw shared by the layer would leave one value in the set, and one draw per row or
    // column would leave three or four.
    EXPECT_EQ(values.size(), 12u);
}

TEST_F(LayerFunctionsTest, UndefinedArguments) {
    // The reference is declared but never bound to a layer, and the error is raised when Row uses
    // it.
    EXPECT_EQ(Run("LAYER *r; Row(r, 1)"), "Accessing undefined reference!\n");
    EXPECT_EQ(Run("VECTOR *v; Element(v, 1)"), "Accessing undefined reference!\n");
}

// These accessors hand the built-in functions to C++ code; true selects the row form and false the
// column form.
TEST(LayerFunctionInstances, ProcessWideAveragesAreTheIndexAndQueryForms) {
    EXPECT_EQ(GetAverageFunction(true).GetName(), "AverageRow");
    EXPECT_EQ(GetAverageFunction(false).GetName(), "AverageCol");
    // The index form takes a varying number of row numbers, as in AverageRow(l, 1, 3), so its
    // argument count must not be fixed.
    EXPECT_FALSE(GetAverageFunction(true).fixedArguments);
    // Comparing addresses pins that repeated calls return the same object, so a reference held by
    // a caller and a later one agree.
    EXPECT_EQ(&GetAverageFunction(true), &GetAverageFunction(true));
    EXPECT_EQ(GetQueryAverageFunction(false).GetSignature(),
              "VECTOR AverageCol(LAYER* 'source', QUERY* 'q')");
}

} // namespace
} // namespace script
