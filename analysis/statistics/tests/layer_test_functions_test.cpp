// Layer-form tests: one value per row or column, reference values in both orientations, the sample lists of
// the per-entry tests and the degenerate entries.
#include "analysis/statistics/layer_test_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "oracle_data_set.h"

using session::LayerData;

using namespace testing_support;

namespace {

// "#" stands for the layer and its partner, the subset, the grouping of two and of three groups and the
// orientation: the call runs on L (samples are columns) and on its transpose LT (samples are rows).
std::string Fill(std::string text, bool transposed) {
    // The orientation flag belongs to the same choice as the names: it is 'true' when the samples
    // are rows, as in the transposed layers.
    const std::pair<const char*, const char*> names[] = {
        {"L#", transposed ? "LT" : "L"}, {"Q#", transposed ? "QT" : "Q"},
        {"S#", transposed ? "ST" : "S"}, {"G3#", transposed ? "GT3" : "G3"},
        {"G#", transposed ? "GT" : "G"}, {"o#", transposed ? "true" : "false"},
    };
    // The search starts again from the front after each replacement. It ends because no
    // replacement contains a '#'. With 'transposed' set, "StatPearson(L#, Q#, false, S#, o#,
    // true)" becomes "StatPearson(LT, QT, false, ST, true, true)".
    for (const auto& [from, to] : names)
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from))
            text.replace(at, std::string(from).size(), to);
    return text;
}

// The last flag of a call chooses between the statistic (false) and the p-value (true).
// StatErrorTTestIndep differs: there it is the last but one, and the final flag turns on
// weighting.
TEST(LayerFormTests, MatchTheReferenceValuesInBothOrientations) {
    StatisticsCalculator calc;
    // One calculator serves both orientations, so the data set has to define each name that Fill
    // can produce.
    BuildOracleData(calc);
    // 'expected' is a pointer to a member and names the column of the reference table to read. The
    // Welch statistic shares the column pooledT, because the two t values coincide for groups of
    // equal size; only the degrees of freedom, and with them the p-values, differ.
    struct Case {
        const char* call;
        double RowOracle::*expected;
    } cases[] = {
        {"StatTTestIndep(L#, S#, G#, 1, 2, false)", &RowOracle::pooledT},
        {"StatTTestIndep(L#, S#, G#, 1, 2, true)", &RowOracle::pooledP},
        {"StatWelchTTestIndep(L#, S#, G#, 1, 2, false)", &RowOracle::pooledT},
        {"StatWelchTTestIndep(L#, S#, G#, 1, 2, true)", &RowOracle::welchP},
        {"StatMannWitney(L#, false, S#, G#, 1, 2, false)", &RowOracle::rankSumZ},
        {"StatMannWitney(L#, true, S#, G#, 1, 2, true)", &RowOracle::rankSumP},
        {"StatBws(L#, S#, G#, 1, 2, false)", &RowOracle::bws},
        {"StatBws(L#, S#, G#, 1, 2, true)", &RowOracle::bwsP},
        {"StatAnova(L#, false, S#, G3#, false)", &RowOracle::anovaF},
        {"StatAnova(L#, false, S#, G3#, true)", &RowOracle::anovaP},
        {"StatKruskalWallis(L#, false, S#, G3#, false)", &RowOracle::kruskalH},
        {"StatKruskalWallis(L#, false, S#, G3#, true)", &RowOracle::kruskalP},
        {"StatTTestPaired(L#, Q#, S#, o#, false)", &RowOracle::pairedT},
        {"StatTTestPaired(L#, Q#, S#, o#, true)", &RowOracle::pairedP},
        {"StatWilcoxonPaired(L#, Q#, true, S#, o#, false)", &RowOracle::signedRankT},
        {"StatWilcoxonPaired(L#, Q#, true, S#, o#, true)", &RowOracle::signedRankExactP},
        {"StatWilcoxonPaired(L#, Q#, false, S#, o#, true)", &RowOracle::signedRankZP},
        {"StatPearson(L#, Q#, false, S#, o#, false)", &RowOracle::pearsonR},
        {"StatPearson(L#, Q#, false, S#, o#, true)", &RowOracle::pearsonP},
        {"StatSpearman(L#, Q#, false, S#, o#, false)", &RowOracle::spearmanRho},
        {"StatSpearman(L#, Q#, false, S#, o#, true)", &RowOracle::spearmanP},
        {"StatKolmogorovNormal(L#, S#, o#, false)", &RowOracle::ksD},
        {"StatKolmogorovNormal(L#, S#, o#, true)", &RowOracle::ksP},
        {"StatErrorTTestIndep(L#, S#, G#, 1, 2, false, false)", &RowOracle::errorT},
        {"StatErrorTTestIndep(L#, S#, G#, 1, 2, true, false)", &RowOracle::errorLayerP},
        {"StatErrorTTestIndep(L#, S#, G#, 1, 2, false, true)", &RowOracle::weightedErrorT},
        {"StatErrorTTestIndep(L#, S#, G#, 1, 2, true, true)", &RowOracle::weightedErrorLayerP},
    };
    for (const bool transposed : {false, true})
        for (const Case& c : cases) {
            // The trace shows the filled-in call, so a failure also tells the orientation.
            const std::string call = Fill(c.call, transposed);
            SCOPED_TRACE(call);
            const RefTable r = calc.VectorOf(call);
            // Stops the test on a wrong length, since the loop below reads elements 0 to 2.
            ASSERT_EQ(r.Count(), 3u);
            for (int e = 0; e < 3; ++e) {
                ExpectClose(r.At(e).value, kOracle[e].*c.expected, call.c_str());
                EXPECT_EQ(r.At(e).error, 0.0f);
            }
        }
}

// The length of the result comes from the layer, not from the subset: S holds two of the six
// columns, yet a test over rows returns six elements. For the independent tests the direction
// follows from the grouping, for the paired test from its own flag.
TEST(LayerFormTests, OneElementPerEntryOfTheLayerWhateverTheSubset) {
    StatisticsCalculator calc;
    calc.Layer("L", 4, 6, [](std::uint32_t r, std::uint32_t c) { return KElement(float(r * 7 % 5 + c), 0); });
    calc.SubsetVariable("S", {0, 1, 2, 3}, {1, 2});
    // The second argument tells whether rows are grouped. Grouped rows are the samples, which
    // leaves the six columns as entries; grouped columns leave the four rows.
    calc.Grouping("Rows", true, 4, {{"A", {0, 1}}, {"B", {2, 3}}});
    calc.Grouping("Columns", false, 6, {{"A", {1}}, {"B", {2}}});
    EXPECT_EQ(calc.VectorOf("StatTTestIndep(L, S, Rows, 1, 2, true)").Count(), 6u);
    EXPECT_EQ(calc.VectorOf("StatTTestIndep(L, S, Columns, 1, 2, true)").Count(), 4u);
    EXPECT_EQ(calc.VectorOf("StatTTestPaired(L, L, S, true, true)").Count(), 6u);
    EXPECT_EQ(calc.VectorOf("StatTTestPaired(L, L, S, false, true)").Count(), 4u);
}

TEST(LayerFormTests, DegenerateEntriesOfThePerEntryTests) {
    StatisticsCalculator calc;
    // Row 0: {1, 2} against {3, 4}. Row 1: group A has a single present value. Row 2: no spread.
    calc.Layer("L", 3, 4, [](std::uint32_t r, std::uint32_t c) {
        if (r == 1 && c == 1) return KElement(0, -1);
        if (r == 2) return KElement(5, 0);
        return KElement(float(c + 1), 0);
    });
    calc.SubsetVariable("S", {0, 1, 2}, {0, 1, 2, 3});
    calc.Grouping("G", false, 4, {{"A", {0, 1}}, {"B", {2, 3}}});
    const RefTable z = calc.VectorOf("StatMannWitney(L, false, S, G, 1, 2, false)");
    // By hand: no value of A exceeds one of B, so U = 0 with mean 2 * 2 / 2 = 2 and variance 2 * 2
    // * 5 / 12 = 5/3. That gives z = -1.549 without a continuity correction, and a two-sided
    // p-value of 0.1213.
    EXPECT_NEAR(z.At(0).value, -2.0 / std::sqrt(5.0 / 3.0), 1e-6);
    EXPECT_NEAR(calc.VectorOf("StatMannWitney(L, false, S, G, 1, 2, true)").At(0).value, 0.12133525035848211,
                1e-6);
    // Both t-tests answer an entry they cannot compute, with too few values or no spread, by t = 0
    // and p = 1. The error of 0 makes these present values, so the entry reads as not significant
    // and not as absent.
    for (const char* test : {"StatTTestIndep", "StatWelchTTestIndep"}) {
        SCOPED_TRACE(test);
        const RefTable t = calc.VectorOf(std::string(test) + "(L, S, G, 1, 2, false)");
        const RefTable p = calc.VectorOf(std::string(test) + "(L, S, G, 1, 2, true)");
        // The sign is that of A minus B: 1.5 - 3.5 is negative.
        EXPECT_LT(t.At(0).value, 0.0f);
        for (int e : {1, 2}) {
            EXPECT_EQ(t.At(e), KElement(0, 0)) << e;
            EXPECT_EQ(p.At(e), KElement(1, 0)) << e;
        }
    }
}

// The values are 0, 1, 4 in A, 2, 2, 4 in B, 1, 0 in C and 1 in column 8. B and C together have
// the mean 1.8 against 5/3 in A. With column 8 the second mean would also be 5/3 and t would be 0,
// so the comparison notices a column that slips in.
TEST(LayerFormTests, AllOtherGroupsAsTheSecondGroup) {
    StatisticsCalculator calc;
    calc.Layer("L", 1, 9, [](std::uint32_t, std::uint32_t c) { return KElement(float(c * c % 7), 0); });
    calc.SubsetVariable("S", {0}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // Column 8 is in no group and stays out of the second sample.
    calc.Grouping("G", false, 9, {{"A", {0, 1, 2}}, {"B", {3, 4, 5}}, {"C", {6, 7}}});
    // "Two" joins B and C by hand, which gives the second sample that AllOtherGroups_ has to
    // collect.
    calc.Grouping("Two", false, 9, {{"A", {0, 1, 2}}, {"Rest", {3, 4, 5, 6, 7}}});
    EXPECT_FLOAT_EQ(calc.VectorOf("StatTTestIndep(L, S, G, 1, AllOtherGroups_, false)").At(0).value,
                    calc.VectorOf("StatTTestIndep(L, S, Two, 1, 2, false)").At(0).value);
    EXPECT_FLOAT_EQ(calc.VectorOf("StatMannWitney(L, false, S, G, 1, AllOtherGroups_, false)").At(0).value,
                    calc.VectorOf("StatMannWitney(L, false, S, Two, 1, 2, false)").At(0).value);
    // The BWS test has no such rule: its second sample is empty.
    EXPECT_EQ(calc.VectorOf("StatBws(L, S, G, 1, AllOtherGroups_, false)").At(0), KElement(0, 0));
    EXPECT_EQ(calc.VectorOf("StatBws(L, S, G, 1, AllOtherGroups_, true)").At(0), KElement(1, 0));
}

TEST(LayerFormTests, ErrorTTestLeavesEntriesWithoutErrorAbsentAndFollowsTheSubsetQuery) {
    StatisticsCalculator calc;
    // Row 1 has error 0 everywhere and equal values in each group: the combined error is 0.
    calc.Layer("L", 2, 4, [](std::uint32_t r, std::uint32_t c) {
        // Row 0 has a positive error on each value and so a usable combined error; row 1 would
        // divide the difference of 2 by 0.
        return r == 0 ? KElement(float(c), 0.5f) : KElement(c < 2 ? 1.0f : 3.0f, 0.0f);
    });
    calc.SubsetVariable("S", {0, 1}, {0, 1, 2, 3});
    calc.Grouping("G", false, 4, {{"A", {0, 1}}, {"B", {2, 3}}});
    const RefTable t = calc.VectorOf("StatErrorTTestIndep(L, S, G, 1, 2, false, false)");
    EXPECT_TRUE(t.At(0).IsPresent());
    // Unlike the t-tests on values, which report 0 and 1 for an entry without spread, this test
    // writes nothing there.
    EXPECT_TRUE(Absent(t.At(1)));
    // Group A against every column its query rejects is A against B here.
    EXPECT_EQ(calc.VectorOf("StatErrorTTestIndep(L, S, G, 1, AllOtherGroups_, true, false)").At(0),
              calc.VectorOf("StatErrorTTestIndep(L, S, G, 1, 2, true, false)").At(0));
}

// With 'true' the columns are the entries, and the result covers those of the first layer. Big has
// five and Small four, so entry 4 has no partner; that S stops at column 3 does not help. The
// other way round each column of Small exists in Big, and the call succeeds.
TEST(LayerFormTests, SecondLayerShorterThanTheFirstRaisesTheRangeError) {
    StatisticsCalculator calc;
    calc.Layer("Big", 3, 5, [](std::uint32_t r, std::uint32_t c) { return KElement(float(r + c), 0); });
    calc.Layer("Small", 3, 4, [](std::uint32_t r, std::uint32_t c) { return KElement(float(r * c), 0); });
    calc.SubsetVariable("S", {0, 1, 2}, {0, 1, 2, 3});
    // Only the presence of an error is required, not its wording.
    EXPECT_NE(ErrorOf([&] { calc.VectorOf("StatTTestPaired(Big, Small, S, true, false)"); }), "");
    EXPECT_EQ(ErrorOf([&] { calc.VectorOf("StatTTestPaired(Small, Big, S, true, false)"); }), "");
}

// Each row offers three samples, too few for the test. The second call must use the same
// calculator, because a message kept from the first could only show up there; its five samples are
// enough.
TEST(LayerFormTests, NormalityFailureIsRaisedAfterEveryEntry) {
    StatisticsCalculator calc;
    calc.Layer("L", 2, 3, [](std::uint32_t r, std::uint32_t c) { return KElement(float(r + c), 0); });
    calc.SubsetVariable("S", {0, 1}, {0, 1, 2});
    EXPECT_EQ(ErrorOf([&] { calc.VectorOf("StatKolmogorovNormal(L, S, false, true)"); }),
              "Too few samples\n");
    // The message does not stay behind for the next call.
    calc.Layer("M", 1, 5, [](std::uint32_t, std::uint32_t c) { return KElement(float(c * c), 0); });
    calc.SubsetVariable("T", {0}, {0, 1, 2, 3, 4});
    EXPECT_EQ(ErrorOf([&] { calc.VectorOf("StatKolmogorovNormal(M, T, false, true)"); }), "");
}

TEST(LayerFormTests, DiscardedLayerReadsAsAbsent) {
    StatisticsCalculator calc;
    LayerData& l =
        calc.Layer("L", 2, 4, [](std::uint32_t r, std::uint32_t c) { return KElement(float(r + c), 0); });
    // The layer keeps its name and its size, so it can still be passed to a test, but each of its
    // values now reads as absent.
    l.Discard();
    calc.SubsetVariable("S", {0, 1}, {0, 1, 2, 3});
    calc.Grouping("G", false, 4, {{"A", {0, 1}}, {"B", {2, 3}}});
    const RefTable p = calc.VectorOf("StatTTestIndep(L, S, G, 1, 2, true)");
    // The two rows still count as entries. Both samples are empty in each, which gives the p-value
    // of 1 used for entries that cannot be tested.
    ASSERT_EQ(p.Count(), 2u);
    EXPECT_EQ(p.At(0), KElement(1, 0));
    EXPECT_EQ(p.At(1), KElement(1, 0));
}

} // namespace
