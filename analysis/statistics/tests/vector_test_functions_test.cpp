// Vector-form tests and their sample drivers: reference values, the grouping and orientation forms, and the
// drivers' refusals.
#include "analysis/statistics/vector_test_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/statistics/sample_test_drivers.h"
#include "oracle_data_set.h"

using session::Groups;

using namespace testing_support;

namespace {

// Fills the row number into a call pattern: with row 1, "StatPearson(v#, w#" becomes
// "StatPearson(v1, w1". The search restarts at the front after each replacement and still ends,
// because a replacement puts a digit where the # stood.
std::string With(std::string text, int row) {
    for (const char* name : {"v", "w"})
        for (std::size_t at = text.find(std::string(name) + "#"); at != std::string::npos;
             at = text.find(std::string(name) + "#"))
            text.replace(at, 2, name + std::to_string(row));
    return text;
}

// Runs the same table of calls on rows 0 to 2, so a new reference value needs a field in RowOracle
// and a line in the table.
TEST(VectorFormTests, MatchTheReferenceValues) {
    StatisticsCalculator calc;
    BuildOracleData(calc);
    for (int row = 0; row < 3; ++row) {
        const RowOracle& o = kOracle[row];
        // The Welch statistic is held against the pooled t: with equal group sizes both standard
        // errors come to the same number, and only the degrees of freedom, and with them the
        // p-value, differ. Groups of unequal size in the oracle data would break that line.
        struct Case {
            const char* call;
            double expected;
        } cases[] = {
            {"StatTTestIndep(v#, S, G, 1, 2, false)", o.pooledT},
            {"StatTTestIndep(v#, S, G, 1, 2, true)", o.pooledP},
            {"StatWelchTTestIndep(v#, S, G, 1, 2, false)", o.pooledT},
            {"StatWelchTTestIndep(v#, S, G, 1, 2, true)", o.welchP},
            {"StatMannWitney(v#, false, S, G, 1, 2, false)", o.rankSumZ},
            {"StatMannWitney(v#, false, S, G, 1, 2, true)", o.rankSumP},
            {"StatAnova(v#, false, S, G3, false)", o.anovaF},
            {"StatAnova(v#, false, S, G3, true)", o.anovaP},
            {"StatKruskalWallis(v#, false, S, G3, false)", o.kruskalH},
            {"StatKruskalWallis(v#, false, S, G3, true)", o.kruskalP},
            {"StatTTestPaired(v#, w#, S, false, false)", o.pairedT},
            {"StatTTestPaired(v#, w#, S, false, true)", o.pairedP},
            {"StatWilcoxonPaired(v#, w#, true, S, false, false)", o.signedRankT},
            {"StatWilcoxonPaired(v#, w#, true, S, false, true)", o.signedRankExactP},
            {"StatWilcoxonPaired(v#, w#, false, S, false, false)", o.signedRankZ},
            {"StatWilcoxonPaired(v#, w#, false, S, false, true)", o.signedRankZP},
            {"StatPearson(v#, w#, false, S, false, false)", o.pearsonR},
            {"StatPearson(v#, w#, false, S, false, true)", o.pearsonP},
            {"StatSpearman(v#, w#, false, S, false, false)", o.spearmanRho},
            {"StatSpearman(v#, w#, false, S, false, true)", o.spearmanP},
            {"StatKolmogorovNormal(v#, S, false, false)", o.ksD},
            {"StatKolmogorovNormal(v#, S, false, true)", o.ksP},
            {"StatErrorTTestIndep(v#, S, G, 1, 2, false, false)", o.errorT},
            {"StatErrorTTestIndep(v#, S, G, 1, 2, true, false)", o.errorVectorP},
            {"StatErrorTTestIndep(v#, S, G, 1, 2, false, true)", o.weightedErrorT},
            {"StatErrorTTestIndep(v#, S, G, 1, 2, true, true)", o.weightedErrorVectorP},
        };
        for (const Case& c : cases) {
            const std::string call = With(c.call, row);
            // Names the expanded call in a failure message, since the loops run many calls through
            // one assertion.
            SCOPED_TRACE(call);
            ExpectClose(calc.Float(call), c.expected, call.c_str());
        }
    }
}

// Here a bool stands where the grouping's name stood: false reads currentColumnGroups, true reads
// currentRowGroups. The calls depend on which pointers have been set before them, so the order of
// the steps matters.
TEST(VectorFormTests, OrientationFormReadsTheCurrentGroupsOfItsDirection) {
    StatisticsCalculator calc;
    BuildOracleData(calc);
    // The cast is unchecked, so "G" has to hold a Groups. Taking a reference makes the
    // calculator's pointer refer to the variable's own object and not to a local copy.
    Groups& columns = *static_cast<Groups*>(calc.FindVariable("G")->Value());
    calc.currentColumnGroups = &columns;
    EXPECT_FLOAT_EQ(calc.Float("StatTTestIndep(v0, S, false, 1, 2, false)"),
                    calc.Float("StatTTestIndep(v0, S, G, 1, 2, false)"));
    EXPECT_FLOAT_EQ(calc.Float("StatMannWitney(v0, false, S, false, 1, 2, true)"),
                    static_cast<float>(kOracle[0].rankSumP));
    // true means rows: the subset's rows (0..2) and the current row groups, which are not set here.
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatTTestIndep(v0, S, true, 1, 2, false)"); }),
              "Accessing undefined reference!\n");
    // The rows of the transposed data have their own current groups.
    calc.currentRowGroups = static_cast<Groups*>(calc.FindVariable("GT")->Value());
    calc.Values("c0", {5.1f, 4.8f, 6.0f, 5.7f, 5.3f, 6.2f, 5.9f, 6.8f, 6.1f, 7.0f});
    ExpectClose(calc.Float("StatTTestIndep(c0, ST, true, 1, 2, false)"), kOracle[0].pooledT, "rows");
}

// Checks the simulated p-values for their resolution and rough size, then the limit on the number
// of indices from both sides.
TEST(VectorFormTests, SimulatedPValuesComeFromTenThousandRunsAndStopAtThirtyIndices) {
    StatisticsCalculator calc;
    BuildOracleData(calc);
    const float p = calc.Float("StatMannWitney(v0, true, S, G, 1, 2, true)");
    // A p-value counted over 10000 runs is a whole multiple of 0.0001, so 0.0123 scales to 123.
    // The tolerance takes up the rounding of float.
    EXPECT_NEAR(p * 10000.0f, std::round(p * 10000.0f), 1e-3);
    // Ten sigma of the simulation's spread around the normal approximation.
    EXPECT_NEAR(p, kOracle[0].rankSumP, 0.05);
    EXPECT_NEAR(calc.Float("StatAnova(v0, true, S, G3, true)"), kOracle[0].anovaP, 0.05);

    // 29 indices run, 30 are refused even when most values are absent.
    std::vector<float> many(30, 0.0f);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<float>(i % 7);
    // The reference is kept so that entries can be marked absent after the variable has been
    // created.
    RefTable& big = calc.Values("big", many);
    // A negative error marks an entry as absent. Only entries 0 to 8 stay present, far below the
    // limit, so a refusal of S30 must come from the number of indices and not from the number of
    // values.
    for (std::size_t i = 9; i < 30; ++i)
        big.Element(i).error = -1.0f;
    calc.Values("partner", std::vector<float>(30, 1.0f));
    std::vector<std::uint32_t> first29(29), first30(30);
    for (std::uint32_t i = 0; i < 30; ++i) {
        // The two lists differ by index 29 alone, which puts the subsets right on either side of
        // the limit.
        if (i < 29) first29[i] = i;
        first30[i] = i;
    }
    calc.SubsetVariable("S29", {}, first29);
    calc.SubsetVariable("S30", {}, first30);
    // The groups cover just the nine present entries, four in A and five in B, so the accepted
    // calls below have values in both samples.
    calc.Grouping("H", false, 30, {{"A", {0, 2, 4, 6}}, {"B", {1, 3, 5, 7, 8}}});
    const char* tooLarge = "Data set too large to simulate\n";
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatMannWitney(big, true, S30, H, 1, 2, true)"); }), tooLarge);
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatWilcoxonPaired(big, partner, true, S30, false, true)"); }),
              tooLarge);
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatSpearman(big, partner, true, S30, false, true)"); }), tooLarge);
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatPearson(big, partner, true, S30, false, true)"); }), tooLarge);
    // Anova and Kruskal-Wallis word their refusal differently from the tests above, so the text is
    // spelled out here.
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatAnova(big, true, S30, H, true)"); }),
              "Data set too large to calculate simulated result\n");
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatKruskalWallis(big, true, S30, H, true)"); }),
              "Data set too large to calculate simulated result\n");
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatMannWitney(big, true, S29, H, 1, 2, true)"); }), "");
    // Without simulation the size does not matter.
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatMannWitney(big, false, S30, H, 1, 2, true)"); }), "");
}

TEST(SampleTestDrivers, GroupTestsNeedTwoSeparateGroups) {
    StatisticsCalculator calc;
    calc.Values("v", {1, 2, 3, 4, 5, 6, 7, 8});
    calc.SubsetVariable("S", {}, {0, 1, 2, 3, 4, 5, 6, 7});
    // A single group holding the whole sample leaves nothing to compare it with.
    calc.Grouping("One", false, 8, {{"A", {0, 1, 2, 3, 4, 5, 6, 7}}});
    // Entry 3 belongs to both A and B, which is enough for a refusal.
    calc.Grouping("Overlap", false, 8, {{"A", {0, 1, 2, 3}}, {"B", {3, 4, 5, 6, 7}}});
    // Group C has no member in the sample: the test runs on A and B.
    calc.Grouping("Three", false, 10, {{"A", {0, 1, 2, 3}}, {"C", {9}}, {"B", {4, 5, 6, 7}}});
    calc.Grouping("Two", false, 8, {{"A", {0, 1, 2, 3}}, {"B", {4, 5, 6, 7}}});
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatAnova(v, false, S, One, true)"); }),
              "There must be at least 2 groups present for this test.\n");
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatAnova(v, false, S, Overlap, true)"); }),
              "Anova requieres non-overlapping groups.\n");
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatKruskalWallis(v, false, S, Overlap, true)"); }),
              "Kruskal-Wallis requieres non-overlapping groups.\n");
    // Were the empty group C counted, the degrees of freedom between groups would be 2 instead of
    // 1 and F would change.
    EXPECT_FLOAT_EQ(calc.Float("StatAnova(v, false, S, Three, false)"),
                    calc.Float("StatAnova(v, false, S, Two, false)"));
    // {1,2,3,4} against {5,6,7,8}: SSA 32, SSW 10, F = 32 / (10 / 6).
    EXPECT_NEAR(calc.Float("StatAnova(v, false, S, Two, false)"), 19.2, 1e-4);
}

// Shows that a sample is built per group from its own list, so an entry may be used twice.
TEST(SampleTestDrivers, TwoGroupSamplesFollowTheMembershipLists) {
    StatisticsCalculator calc;
    // Each pair is a value and its error. The 99 is far from the rest, so it would shift the
    // second mean visibly if the absent entry were read.
    calc.Vector("v", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {99, -1}, {6, 0}});
    calc.SubsetVariable("S", {}, {0, 1, 2, 3, 4, 5, 6});
    // Entry 2 is in both groups and counts in both samples; the absent entry 5 is left out.
    calc.Grouping("G", false, 7, {{"A", {0, 1, 2}}, {"B", {2, 3, 4, 5, 6}}});
    calc.Grouping("Sep", false, 7, {{"A", {0, 1, 2}}, {"B", {3, 4, 5, 6}}});
    // The same test on the plain samples {1,2,3} and {3,4,5,6}.
    calc.Values("joined", {1, 2, 3, 3, 4, 5, 6});
    // Means 2 and 4.5 with squared deviations 2 and 5 give a t of size 2.5 / sqrt((1/3 + 1/4) * 7
    // / 5), about 2.77.
    EXPECT_FLOAT_EQ(calc.Float("StatTTestIndep(v, S, G, 1, 2, false)"),
                    calc.Float("StatTTestIndep(joined, S, Sep, 1, 2, false)"));
    // All other groups are no group for the drivers: the second sample is empty.
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatTTestIndep(v, S, G, 1, AllOtherGroups_, false)"); }),
              "At least one of the groups has too few samples\n");
}

TEST(SampleTestDrivers, PairedTestsCountAnAbsentValueAsZero) {
    StatisticsCalculator calc;
    calc.Vector("x", {{1, 0}, {7, -1}, {3, 0}, {4, 0}});
    calc.Values("y", {2, 1, 1, 5});
    calc.Values("xz", {1, 0, 3, 4});
    // The indices stand in the row list, which goes with the orientation flag true in the calls
    // below.
    calc.SubsetVariable("S", {0, 1, 2, 3}, {});
    // With the absent value as 0 the differences are -1, -1, 2, -1, and t has size 0.25 / 0.75, a
    // third. Dropping the pair would leave -1, 2, -1 and t = 0, so the data tells the two
    // treatments apart.
    EXPECT_FLOAT_EQ(calc.Float("StatTTestPaired(x, y, S, true, false)"),
                    calc.Float("StatTTestPaired(xz, y, S, true, false)"));
    // Identical samples: t = 0 and p = 1.
    EXPECT_FLOAT_EQ(calc.Float("StatTTestPaired(y, y, S, true, false)"), 0.0f);
    // The differences have no spread, so the formula would be 0 / 0; the driver has to answer with
    // "no difference" instead of NaN.
    EXPECT_FLOAT_EQ(calc.Float("StatTTestPaired(y, y, S, true, true)"), 1.0f);
}

TEST(StatErrorTTestIndep, MembersComeFromTheGroupQueries) {
    StatisticsCalculator calc;
    calc.Vector("v", {{1, 0.1f}, {2, 0.1f}, {3, 0.2f}, {5, 0.1f}, {6, 0.3f}});
    calc.SubsetVariable("S", {}, {0, 1, 2, 3, 4});
    // Group A's query accepts nothing of the sample.
    calc.Grouping("G", false, 5, {{"A", {}}, {"B", {2, 3, 4}}, {"C", {0, 1}}});
    // An empty group gives t = 0 and p = 1 here, where StatTTestIndep reports too few samples.
    EXPECT_FLOAT_EQ(calc.Float("StatErrorTTestIndep(v, S, G, 1, 2, false, false)"), 0.0f);
    EXPECT_FLOAT_EQ(calc.Float("StatErrorTTestIndep(v, S, G, 1, 2, true, false)"), 1.0f);
    // Group 3 against all other entries: {1, 2} against {3, 5, 6}, as groups 3 and 2 give.
    EXPECT_FLOAT_EQ(calc.Float("StatErrorTTestIndep(v, S, G, 3, AllOtherGroups_, false, false)"),
                    calc.Float("StatErrorTTestIndep(v, S, G, 3, 2, false, false)"));
    // Group numbers count from 1, so 4 is the first number past the three groups.
    EXPECT_EQ(ErrorOf([&] { calc.Float("StatErrorTTestIndep(v, S, G, 4, 1, false, false)"); }),
              "There is no group number 4: the grouping has 3 groups.\n");
}

} // namespace
