// Tests of the layer statistics and normalisation functions over hand-computed rows.
#include <gtest/gtest.h>

#include "builtin_test_support.h"

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::LayerCalculator;

// Row 0: 1, 2, 3, 4 with errors 0.1 .. 0.4; row 1: 1, 2, 3, 10; row 2: 5, -, -, 7; row 3: 6, -, -, -.
KElement Fill(std::uint32_t r, std::uint32_t c) {
    // A negative entry marks a cell without a measurement and becomes Absent. Present cells below
    // the first row share the error 0.5, which is why the median of the single cell 6 prints as
    // (6.0,0.50).
    static const float values[4][4] = {{1, 2, 3, 4}, {1, 2, 3, 10}, {5, -1, -1, 7}, {6, -1, -1, -1}};
    const float v = values[r][c];
    if (v < 0) return KElement::Absent();
    return KElement(v, r == 0 ? 0.1f * static_cast<float>(c + 1) : 0.5f);
}

// Each fixture owns a calculator whose layers and subsets scripts reach by name. Subset indices
// are zero-based while scripts count from 1, so the row 3 given to "single" is position 4 in a
// script.
class LayerStatisticsTest : public ::testing::Test {
public:
    // TEST_F overrides this in the class it generates. The empty body makes the fixture itself
    // concrete, which the table tests need in order to create one inside their loops.
    void TestBody() override {}
    LayerStatisticsTest() : calc(4, 4) {
        calc.Layer("l", Fill);
        calc.Layer("d");
        // With no index lists the subset spans the whole layer: the column mean at position 4
        // averages 4, 10 and 7 to 7.
        calc.SubsetOf("s");
        calc.SubsetOf("first", {0});
        // The second list picks columns, leaving 1, 2 and 3 of the first row, with mean 2 and
        // deviation 1.
        calc.SubsetOf("three", {0}, {0, 1, 2});
        calc.SubsetOf("single", {3});
        calc.SubsetOf("top", {0, 1});
    }
    // Returns the printed result, or the error text if the script throws, so one expected string
    // covers both outcomes. Error texts are compared whole, including a trailing line feed.
    std::string Run(const std::string& text) {
        std::string out;
        const std::string error = ErrorOf([&] { out = calc.Run(text); });
        return error.empty() ? out : error;
    }
    LayerCalculator calc;
};

struct ScriptCase {
    const char* name;
    const char* text;
    const char* result;
};

TEST_F(LayerStatisticsTest, RowAndColumnStatistics) {
    // Deviations divide by n - 1: 4 and 10 give sqrt(18 / 1) = 4.24264. The mean absolute
    // deviation is taken around the median: 1, 2, 3, 10 lie 1.5, 0.5, 0.5 and 7.5 from 2.5, which
    // averages 2.5. The 25 percent point of 5 and 7 is 5 + 0.25 * 2 = 5.5. A single present value
    // yields 0 for the row deviation, root mean square and error percentile, while the column
    // error percentile returns that one error.
    const ScriptCase cases[] = {
        {"row mean", "Value(RowMean(l, s), 1)", "2.5"},
        {"row mean covers every layer row", "length(RowMean(l, first))", "4"},
        {"row deviation of 1, 2, 3", "Value(RowDev(l, three), 1)", "1"},
        {"row deviation of one value", "Value(RowDev(l, s), 4)", "0"},
        {"row median", "Value(RowMedian(l, s, 50.0), 1)", "2.5"},
        {"row quartile interpolates", "Value(RowMedian(l, s, 25.0), 3)", "5.5"},
        {"row mean absolute deviation", "Value(RowMad(l, s), 2)", "2.5"},
        {"row error percentile", "Value(RowErrPerc(l, s, 50.0), 1)", "0.25"},
        {"row error percentile of one error", "Value(RowErrPerc(l, s, 50.0), 4)", "0"},
        {"column error percentile of one error", "Value(ColErrPerc(l, first, 50.0), 2)", "0.2"},
        {"row error mean", "Value(RowErrMean(l, s), 1)", "0.25"},
        {"column mean", "Value(ColMean(l, s), 4)", "7"},
        {"column deviation", "Value(ColDev(l, top), 4)", "4.24264"},
        {"row root mean square", "Value(RowRms(l, s), 1)", "2.73861"},
        {"root mean square of one value", "Value(RowRms(l, s), 4)", "0"},
        {"column root mean square", "Value(ColRms(l, top), 1)", "1"},
        {"absent fraction", "Value(RowAbsentFraction(l, s), 3)", "0.5"},
        {"column absent fraction", "Value(ColAbsentFraction(l, s), 2)", "0.5"},
        {"coefficient of variation", "Value(RowCoefOfVariation(l, three), 1)", "0.5"},
        {"column coefficient of variation", "Value(ColCoefOfVariation(l, top), 1)", "0"},
        {"results carry error 0", "GetError(Element(RowMean(l, s), 1))", "0"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps variables and layer changes of one script out of the
        // next.
        LayerStatisticsTest fresh;
        EXPECT_EQ(fresh.Run(c.text), c.result);
    }
}

TEST_F(LayerStatisticsTest, SubsetExtremesFillOnlyTheSubset) {
    // The third row has present cells, yet its maximum is undefined because "top" holds the first
    // two rows only. Fold change is maximum over minimum: 10 / 1 in row 2 and 10 / 4 = 2.5 in
    // column 4.
    const ScriptCase cases[] = {
        {"row minimum", "Value(RowMinVal(l, top), 2)", "1"},
        {"absolute expression is the minimum", "Value(AbsExpressValue(l, top), 1)", "1"},
        {"row maximum", "Value(RowMaxVal(l, top), 2)", "10"},
        {"rows outside the subset are missing", "IsDefined(Element(RowMaxVal(l, top), 3))", "false"},
        {"fold change", "Value(HighestFoldChange(l, top), 2)", "10"},
        {"column minimum", "Value(ColMinVal(l, top), 4)", "4"},
        {"column maximum", "Value(ColMaxVal(l, top), 4)", "10"},
        {"column absolute expression", "Value(AbsExpressValueCol(l, top), 3)", "3"},
        {"column fold change", "Value(HighestFoldChangeCol(l, top), 4)", "2.5"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerStatisticsTest fresh;
        EXPECT_EQ(fresh.Run(c.text), c.result);
    }
}

TEST_F(LayerStatisticsTest, OverallMeanAndMedian) {
    // The error of the mean combines squared deviations (sum 5) and squared errors (sum 0.3) over
    // n squared: sqrt(5.3 / 16) = 0.575543. One present cell gives a zero mean, not the cell's
    // value. The median of an even count is not interpolated: 1, 2, 3, 4 gives 3 with its own
    // error.
    const ScriptCase cases[] = {
        {"mean", "Value(Mean(l, first))", "2.5"},
        {"mean error from spread and errors", "GetError(Mean(l, first))", "0.575543"},
        {"mean of one present cell", "Mean(l, single)", "(0.000,0.000)"},
        {"median takes the upper middle with its error", "Median(l, first)", "(3.0,0.30)"},
        {"median of one cell", "Median(l, single)", "(6.0,0.50)"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerStatisticsTest fresh;
        EXPECT_EQ(fresh.Run(c.text), c.result);
    }
}

// SetMin and SetMax from the histogram range [1, 4] of the first row; NormalizeRow with them maps that
// range onto [min, max].
TEST_F(LayerStatisticsTest, ScaleFactorsMapTheHistogramRange) {
    // SetMin yields the amount to subtract and SetMax the divisor, not the target bounds: (1 - 1)
    // / 3 = 0 and (4 - 1) / 3 = 1.
    EXPECT_EQ(Run("Value(SetMin(l, first, 0.0, 1.0), 1)"), "1");
    EXPECT_EQ(Run("Value(SetMax(l, first, 0.0, 1.0), 1)"), "3");
    // For the target 2 to 4 the divisor is 3 / 2 = 1.5 and the shift is -2, so 1 maps to 2 and 4
    // maps to 4, which sum to 6.
    EXPECT_EQ(Run("NormalizeRow(d, l, SetMin(l, first, 2.0, 4.0), SetMax(l, first, 2.0, 4.0)); "
                  "Value(Row(d, 1), 1) + Value(Row(d, 1), 4)"),
              "6");
    // A vector of one element reports length -1, so this shows that a single factor is returned
    // for the layer.
    EXPECT_EQ(Run("length(SetMax(l, first, 0.0, 1.0))"), "-1");
}

TEST_F(LayerStatisticsTest, NormalizationAndErrors) {
    // The third argument is subtracted and the fourth divides: the first column averages 13 / 4 =
    // 3.25, and (1 - 3.25) / 2 = -1.125.
    EXPECT_EQ(Run("NormalizeColumn(d, l, ColMean(l, s), Const(2.0)); GetDataVal(d, 1, 1)"), "-1.125");
    // Must follow the normalisation above, which reads this layer. Afterwards normalising raises
    // an error, but a row mean still returns a value of 0.
    calc.LayerNamed("l").Discard();
    EXPECT_EQ(Run("NormalizeRow(d, l, Const(0.0), Const(1.0))"),
              "You cannot preform calculations on a discarded layer.\n");
    EXPECT_EQ(Run("Value(RowMean(l, s), 1)"), "0");
    EXPECT_EQ(Run("SUBSET t; RowAbsentFraction(l, t)"), "You are using an uninitialized subset!\n");
    EXPECT_EQ(Run("SUBSET t; RowMean(l, t)"), "Accessing undefined reference!\n");
}

} // namespace
} // namespace script
