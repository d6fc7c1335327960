// Whole-layer kernels: accumulators, clipping, replacement, normalisation, subset statistics and ranks,
// checked against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "script/core/ref_table.h"
#include "session/layer_arithmetic.h"
#include "session_test_support.h"

using session::ClipLayerErrors;
using session::ClipLayerValues;
using session::ColumnCoefficientsOfVariation;
using session::ImputeWithColumnVector;
using session::ImputeWithElement;
using session::ImputeWithRowVector;
using session::kDiscardedLayerText;
using session::LayerData;
using session::MeanAccumulator;
using session::NormalizeColumns;
using session::NormalizeRows;
using session::RankColumns;
using session::RankLayer;
using session::RankRows;
using session::RowCoefficientsOfVariation;
using session::SubsetColFoldChange;
using session::SubsetColMaximum;
using session::SubsetColMinimum;
using session::SubsetRowFoldChange;
using session::SubsetRowMaximum;
using session::SubsetRowMinimum;
using session::WeightedMeanAccumulator;

using namespace testing_support;

namespace {

// Tests compare against this with EXPECT_EQ, so two missing elements have to be equal to each
// other.
const KElement kMissing = KElement::Absent();

// One row of the given pairs.
LayerData Row(const std::vector<KElement>& pairs) {
    // The row index is ignored because the layer has exactly one row, and the column index picks
    // the pair.
    return MakeLayer(1, static_cast<std::uint32_t>(pairs.size()), [&](auto, auto c) { return pairs[c]; });
}

// Rows of values with error 0.1; NaN stands for a missing pair.
LayerData Grid(const std::vector<std::vector<float>>& rows) {
    // The column count comes from the first row, so at least one row is needed and no later row
    // may be shorter.
    return MakeLayer(static_cast<std::uint32_t>(rows.size()), static_cast<std::uint32_t>(rows[0].size()),
                     [&](auto r, auto c) {
                         const float v = rows[r][c];
                         // Because NaN is turned into a missing pair here, a pair that is present
                         // with a NaN value cannot be built this way; the rank test uses Row for
                         // that.
                         return std::isnan(v) ? KElement::Absent() : KElement(v, 0.1f);
                     });
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(Accumulators, MeanAndWeightedMean) {
    MeanAccumulator mean(3);
    mean.Add(1.0f, 0.1f);
    mean.Add(3.0f, 0.1f);
    // A missing pair is not counted: the mean stays (1 + 3) / 2 = 2 instead of being divided by
    // three.
    mean.Add(kMissing);
    const KElement m = mean.Result();
    // In the error below, the first 2 is the sum of squared deviations, 1 + 1, and 0.02 is 0.1^2 +
    // 0.1^2, divided by the squared count, 4.
    EXPECT_FLOAT_EQ(m.value, 2.0f);
    // sqrt(2 / 2 + 0.02 / 4)
    EXPECT_NEAR(m.error, std::sqrt(1.005), 1e-6);

    MeanAccumulator one;
    one.Add(4.0f, 0.25f);
    // With one sample there is no scatter, so the sample's own error comes back unchanged.
    EXPECT_EQ(one.Result(), KElement(4.0f, 0.25f));
    EXPECT_EQ(MeanAccumulator().Result(), kMissing);

    WeightedMeanAccumulator weighted;
    weighted.Add(2.0f, 1.0f);
    weighted.Add(4.0f, 2.0f);
    // Weights are 1 / error^2, which has no finite value for error 0. Such a sample is left out,
    // otherwise the 7 would pull the mean away from 2.4.
    weighted.Add(7.0f, 0.0f);
    const KElement w = weighted.Result();
    // W = 1 + 1/4; mean = (2 + 4/4) / W; v = 1/W + ((2-2.4)^2 + (4-2.4)^2/4) / (2 W) = 0.8 + 0.32.
    EXPECT_FLOAT_EQ(w.value, 2.4f);
    EXPECT_NEAR(w.error, std::sqrt(1.12), 1e-6);
    WeightedMeanAccumulator none;
    // When no sample has a usable weight the result is missing, the same as for an empty
    // accumulator.
    none.Add(1.0f, 0.0f);
    EXPECT_EQ(none.Result(), kMissing);
}

TEST(Clipping, ValuesAndErrorsMoveToTheBoundsOrGoMissing) {
    // Against the value bounds 0 to 1 the pairs lie below, inside and above. Against the error
    // bounds 0.3 to 1 the same pairs lie inside, above and below, so one input reaches both ends
    // in both modes.
    const std::vector<KElement> input = {KElement(-5, 0.5f), KElement(0.5f, 2), KElement(5, 0.25f), kMissing};
    struct Case {
        const char* name;
        bool errors;
        // False moves an outlying number to the nearer bound and keeps the other half of the pair;
        // true makes the whole pair missing.
        bool invalidate;
        std::vector<KElement> expected;
    } cases[] = {
        {"values to bounds",
         false,
         false,
         {KElement(0, 0.5f), KElement(0.5f, 2), KElement(1, 0.25f), kMissing}},
        {"values invalidated", false, true, {kMissing, KElement(0.5f, 2), kMissing, kMissing}},
        {"errors to bounds",
         true,
         false,
         {KElement(-5, 0.5f), KElement(0.5f, 1), KElement(5, 0.3f), kMissing}},
        {"errors invalidated", true, true, {KElement(-5, 0.5f), kMissing, kMissing, kMissing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerData source = Row(input);
        // The destination starts with default elements, so pairs that are in range must be copied
        // over from the source as well.
        LayerData destination = Row(std::vector<KElement>(4));
        if (c.errors)
            ClipLayerErrors(destination, source, 0.3f, 1.0f, c.invalidate);
        else
            ClipLayerValues(destination, source, 0.0f, 1.0f, c.invalidate);
        EXPECT_EQ(destination.Pairs(), c.expected);
    }
}

TEST(Imputation, ReplacementsOfMissingPairs) {
    // The gaps are at (0, 1) and (1, 0), off the diagonal, so indexing a vector by row or by
    // column picks different elements.
    const LayerData source = Grid({{1, kNaN}, {kNaN, 4}});
    LayerData d = Grid({{0, 0}, {0, 0}});
    ImputeWithElement(d, source, KElement(9, 1));
    EXPECT_EQ(d.At(0, 1), KElement(9, 1));
    EXPECT_EQ(d.At(1, 1), KElement(4, 0.1f));
    // A missing replacement is allowed. It overwrites the (9, 1) that the previous call left in
    // the destination.
    ImputeWithElement(d, source, kMissing);
    EXPECT_EQ(d.At(1, 0), kMissing);

    // An empty vector has no element for either gap, and both become (0, 0) instead of staying
    // missing.
    ImputeWithRowVector(d, source, RefTable());
    EXPECT_EQ(d.At(0, 1), KElement(0, 0));
    EXPECT_EQ(d.At(1, 0), KElement(0, 0));
    RefTable byColumn;
    byColumn.Set(0, 7, 0.5f);
    // A negative error marks the element as missing.
    byColumn.Set(1, 0, -1);
    // The vector is indexed by column: the gap at (1, 0) takes element 0, the gap at (0, 1) takes
    // element 1.
    ImputeWithRowVector(d, source, byColumn);
    EXPECT_EQ(d.At(1, 0), KElement(7, 0.5f));
    // A missing element gives (0, 0).
    EXPECT_EQ(d.At(0, 1), KElement(0, 0));
    RefTable byRow;
    // Element 0 is never set, so the gap in row 0 has nothing to take and becomes (0, 0).
    byRow.Set(1, 3, 0.2f);
    ImputeWithColumnVector(d, source, byRow);
    EXPECT_EQ(d.At(1, 0), KElement(3, 0.2f));
    EXPECT_EQ(d.At(0, 1), KElement(0, 0));
}

TEST(Normalisation, SubtractThenDivideWithPropagatedErrors) {
    const LayerData source = Row({KElement(5, 0.3f), KElement(5, 0.3f), kMissing});
    LayerData d = Row({KElement(), KElement(), KElement()});
    RefTable m;
    m.Set(0, 1, 0.4f);
    m.Set(1, 1, 0.4f);
    m.Set(2, 1, 0.4f);
    RefTable div;
    div.Set(0, 2, 0.1f);
    // A zero divisor, which must give a missing result and not an infinite one.
    div.Set(1, 0, 0.1f);
    div.Set(2, 2, 0.1f);
    NormalizeColumns(d, source, m, div);
    // t = (4, 0.5); 4 / 2 with error 0.1 * 4 / 4 + 0.5 / 2.
    EXPECT_FLOAT_EQ(d.At(0, 0).value, 2.0f);
    // The subtraction combines errors in quadrature, sqrt(0.3^2 + 0.4^2) = 0.5, while the division
    // adds its two terms linearly: 0.1 + 0.25.
    EXPECT_FLOAT_EQ(d.At(0, 0).error, 0.35f);
    EXPECT_FALSE(d.At(0, 1).IsPresent());
    EXPECT_FALSE(d.At(0, 2).IsPresent());

    // By rows the single row reads element 0 of the vectors.
    NormalizeRows(d, source, m, div);
    // Column 1 was missing under NormalizeColumns because of its zero divisor; here it is divided
    // by element 0, which is 2.
    EXPECT_FLOAT_EQ(d.At(0, 1).value, 2.0f);
}

TEST(Kernels, DiscardedLayersAreRefusedWhereRealPairsAreNeeded) {
    const std::string error = std::string(kDiscardedLayerText) + "\n";
    LayerData discarded = Grid({{1, 2}, {3, 4}});
    discarded.Discard();
    LayerData present = Grid({{1, 2}, {3, 4}});
    const RefTable v(KElement(1, 0));
    // The refusal applies to either side: some of these calls pass the discarded layer as source,
    // others as destination.
    EXPECT_EQ(ErrorOf([&] { ClipLayerValues(present, discarded, 0, 1, false); }), error);
    EXPECT_EQ(ErrorOf([&] { ClipLayerErrors(discarded, present, 0, 1, false); }), error);
    EXPECT_EQ(ErrorOf([&] { NormalizeRows(present, discarded, v, v); }), error);
    EXPECT_EQ(ErrorOf([&] { RankColumns(present, discarded); }), error);
    EXPECT_EQ(ErrorOf([&] { RankLayer(discarded, present); }), error);
    // Ranking rows reads a discarded source as missing.
    RankRows(present, discarded);
    // A missing source pair changes only the error of the destination, to -1; the value 4 that was
    // there before stays.
    EXPECT_EQ(present.At(1, 1).error, -1.0f);
    EXPECT_EQ(present.At(1, 1).value, 4.0f);
}

TEST(SubsetStatistics, CoefficientsOfVariation) {
    const LayerData layer = Grid({{1, 2, 3, 100}, {-1, -2, -3, 100}, {5, kNaN, kNaN, 100}, {-1, 1, kNaN, 0}});
    // Column 3 is left out, so its values of 100 must not affect the row results.
    const std::vector<std::uint32_t> columns = {0, 1, 2};
    RefTable rows;
    RowCoefficientsOfVariation(layer, columns, rows);
    ASSERT_EQ(rows.Count(), 4u);
    // Values 1, 2, 3 have mean 2 and sample deviation 1, giving 0.5. The negated row keeps the
    // sign of its mean.
    EXPECT_FLOAT_EQ(rows.At(0).value, 0.5f);
    EXPECT_FLOAT_EQ(rows.At(1).value, -0.5f);
    // Row 2 has a single value and so no deviation; row 3 has mean 0 and cannot be divided by it.
    // Both give (0, 0), not a missing element.
    EXPECT_EQ(rows.At(2), KElement(0, 0));
    EXPECT_EQ(rows.At(3), KElement(0, 0));

    const std::vector<std::uint32_t> subsetRows = {0, 2};
    RefTable cols;
    ColumnCoefficientsOfVariation(layer, subsetRows, cols);
    ASSERT_EQ(cols.Count(), 4u);
    // Column 0 over rows 0 and 2: 1 and 5, mean 3, s = sqrt(8).
    EXPECT_FLOAT_EQ(cols.At(0).value, static_cast<float>(std::sqrt(8.0) / 3.0));
    EXPECT_EQ(cols.At(1), KElement(0, 0));
    // Both values are 100, so the deviation itself is 0.
    EXPECT_EQ(cols.At(3), KElement(0, 0));
}

TEST(SubsetStatistics, MinimaMaximaAndFoldChanges) {
    const LayerData layer = Grid({{2, 8, kNaN}, {0.0005f, 1, 9}, {kNaN, kNaN, kNaN}, {0, 3, 3}});
    const std::vector<std::uint32_t> rows = {0, 1, 2};
    const std::vector<std::uint32_t> columns = {0, 1};
    RefTable r;
    SubsetRowMinimum(r, layer, rows, columns);
    EXPECT_EQ(r.At(0), KElement(2, 0));
    EXPECT_EQ(r.At(1), KElement(0.0005f, 0));
    // A row without any present pair gives (0, 0).
    EXPECT_EQ(r.At(2), KElement(0, 0));
    SubsetRowMaximum(r, layer, rows, columns);
    EXPECT_EQ(r.At(0), KElement(8, 0));
    SubsetRowFoldChange(r, layer, rows, columns);
    EXPECT_EQ(r.At(0), KElement(4, 0));
    // The smallest value, 0.0005, is too close to zero for the row kernel, which returns (0, 0)
    // where the plain quotient would be 2000.
    EXPECT_EQ(r.At(1), KElement(0, 0));

    RefTable c;
    c.Resize(5);
    const std::vector<std::uint32_t> allRows = {0, 1, 3};
    SubsetColFoldChange(c, layer, allRows, columns);
    // Column 0: the smallest value is 0, and the column kernel has no guard.
    EXPECT_TRUE(std::isinf(c.At(0).value));
    // Rows 0, 1 and 3 hold 8, 1 and 3, so the quotient is 8 / 1.
    EXPECT_FLOAT_EQ(c.At(1).value, 8.0f);
    // Outside the subset the elements stay missing; the vector keeps its length.
    EXPECT_EQ(c.Count(), 5u);
    EXPECT_FALSE(c.At(2).IsPresent());
    SubsetColMinimum(c, layer, allRows, columns);
    EXPECT_EQ(c.At(1), KElement(1, 0));
    SubsetColMaximum(c, layer, allRows, columns);
    EXPECT_EQ(c.At(0), KElement(2, 0));
}

TEST(Ranks, TiesShareTheirAveragePlace) {
    const LayerData source = Row({KElement(5, 1), KElement(1, 1), KElement(5, 1), kMissing});
    LayerData d = Row({KElement(7, 7), KElement(7, 7), KElement(7, 7), KElement(7, 7)});
    // Places count from 0. Sorted as 1, 5, 5, the two fives occupy places 1 and 2 and share 1.5.
    // The missing pair takes no place and keeps its old value 7.
    RankRows(d, source);
    EXPECT_EQ(d.Pairs(),
              (std::vector<KElement>{KElement(1.5f, 0), KElement(0, 0), KElement(1.5f, 0), KElement(7, -1)}));

    // These NaN values belong to present pairs. They rank after all numbers and tie with each
    // other: places 2 and 3 give 2.5.
    const LayerData nan = Row({KElement(2, 0), KElement(kNaN, 0), KElement(1, 0), KElement(kNaN, 0)});
    LayerData n = Row(std::vector<KElement>(4));
    RankRows(n, nan);
    EXPECT_EQ(n.At(0, 0).value, 1.0f);
    EXPECT_EQ(n.At(0, 2).value, 0.0f);
    EXPECT_EQ(n.At(0, 1).value, 2.5f);
    EXPECT_EQ(n.At(0, 3).value, 2.5f);
}

TEST(Ranks, ColumnsAndTheWholeLayer) {
    const LayerData source = Grid({{3, 1}, {1, kNaN}, {3, 2}});
    LayerData columns = Grid({{0, 0}, {0, 0}, {0, 0}});
    // Every column is ranked on its own. In column 1 the missing pair is skipped, so the 2 follows
    // the 1 directly and gets rank 1.
    RankColumns(columns, source);
    EXPECT_EQ(columns.At(0, 0), KElement(1.5f, 0));
    EXPECT_EQ(columns.At(1, 0), KElement(0, 0));
    EXPECT_EQ(columns.At(2, 0), KElement(1.5f, 0));
    EXPECT_EQ(columns.At(0, 1), KElement(0, 0));
    EXPECT_EQ(columns.At(1, 1).error, -1.0f);
    EXPECT_EQ(columns.At(2, 1), KElement(1, 0));

    LayerData all = Grid({{0, 0}, {0, 0}, {0, 0}});
    RankLayer(all, source);
    // Sorted: 1 (0,1), 1 (1,0), 2, 3, 3.
    EXPECT_EQ(all.At(0, 1), KElement(0.5f, 0));
    EXPECT_EQ(all.At(1, 0), KElement(0.5f, 0));
    EXPECT_EQ(all.At(2, 1), KElement(2, 0));
    // The two threes occupy places 3 and 4 of the whole layer, hence 3.5.
    EXPECT_EQ(all.At(0, 0), KElement(3.5f, 0));
    EXPECT_EQ(all.At(2, 0), KElement(3.5f, 0));
    EXPECT_EQ(all.At(1, 1).error, -1.0f);

    // In place: the keys are taken before anything is written.
    LayerData same = Grid({{3, 1}, {1, kNaN}, {3, 2}});
    RankLayer(same, same);
    EXPECT_EQ(same.Pairs(), all.Pairs());
}
