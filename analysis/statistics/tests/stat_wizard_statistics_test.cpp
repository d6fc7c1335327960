// The Statistics Wizard's statistics and the calls it writes: the table of statistics, the call and the
// permutation template of every page kind, the multiple-testing step and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/statistics/stat_wizard_scripts.h"
#include "analysis/statistics/stat_wizard_statistics.h"

namespace stat_wizard_statistics_test {

using namespace stat_wizard;

// Checks the script text that the wizard writes for a chosen statistic. A Statistic from the table
// and a Choice of layers, subset and groups go into WriteStatistic, which gives a direct call and,
// for group tests, a permutation template with the marks @NAME@ and @PERM@. ApplyTestingProcedure
// then keeps the call, wraps it in a correction, fills in the template, or refuses. Module scripts
// extend both the statistics and the procedures through one shared list, which a fixture saves and
// restores. Texts are compared character by character, so spacing and argument order count.
const Statistic& Named(const std::string& name) {
    for (const Statistic& s : BuiltinStatistics())
        if (s.name == name) return s;
    throw std::runtime_error("no statistic " + name);
}

// A choice with every name filled in, so that a test only has to change what it is about. The
// remaining fields keep their defaults, which write calls per row, with p-values and without
// simulation.
Choice Base() {
    Choice c;
    c.layer = "A";
    c.layer2 = "A2";
    c.subset = "B";
    c.grouping = "G";
    c.group1 = "g1";
    c.group2 = "g2";
    return c;
}

// The pieces copy the spacing of the written calls: a blank follows the first group but not the
// second. N1 + N2 fits where more arguments follow, and N1 + N3 where the group numbers end the
// call.
const std::string N1 = "GroupGetNumber('G',\"g1\"), ";
const std::string N2 = "GroupGetNumber('G',\"g2\"),";
const std::string N3 = "GroupGetNumber('G',\"g2\"))";

TEST(StatWizardStatistics, TheTableHoldsTheTwentySixStatisticsWithTheirKindsAndOptions) {
    const std::vector<Statistic>& all = BuiltinStatistics();
    ASSERT_EQ(all.size(), 26u);
    EXPECT_EQ(all[0].name, "Mean");
    EXPECT_EQ(all[14].name, "Mann-Witney test");
    EXPECT_EQ(all[25].name, "Absolute expression value");
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // The kind follows from the position: 0 to 10 and 21 to 25 are descriptive, 11 to 14
        // compare two groups, 15 and 16 several groups, and 17 to 20 are paired. A statistic
        // inserted in the middle shifts these limits.
        const int kind = i <= 10 || i >= 21 ? kDescriptive
                         : i <= 14          ? kTwoGroups
                         : i <= 16          ? kMultipleGroups
                                            : kPaired;
        EXPECT_EQ(all[i].Kind(), kind);
        // Every test but the normality test offers the multiple-testing page; the group tests resample.
        EXPECT_EQ(all[i].multipleTesting, i >= 11 && i <= 20);
        EXPECT_EQ(all[i].resampling, i >= 11 && i <= 16);
    }
    // "sim" and "w" as the table gives them.
    std::string simulated, weighted;
    // Names are collected in table order with a blank after each, so the comparison checks order
    // as well as membership.
    for (const Statistic& s : all) {
        if (s.simulation) simulated += s.rowFunction + " ";
        if (s.weights) weighted += s.rowFunction + " ";
    }
    EXPECT_EQ(simulated,
              "StatMannWitney StatAnova StatKruskalWallis StatWilcoxonPaired StatPearson StatSpearman ");
    EXPECT_EQ(weighted, "StatErrorTTestIndep ");
    // Four paragraphs of a test's description.
    EXPECT_EQ(
        Named("Independent Welch t-test").description,
        "The p-value associated with the t-test for independent samples, with a Welch correction for unequal "
        "variances.\r\n\r\nIn Tarvex Orbo independent samples for each gene or array are taken from one "
        "layer, "
        "characterizing the independent samples by different non-overlapping groups.\r\n\r\nThe t-test tests "
        "whether the mean of the two samples are equal or not.\r\n\r\nThe t-test assumes normality of the "
        "data.");
    const std::string two = CategoryDescription(kTwoGroupsItem),
                      many = CategoryDescription(kMultipleGroupsItem);
    EXPECT_EQ(many.substr(0, many.find("\r\n")),
              "The p-value associated with a statistic for two or more independent samples.");
    // Everything from the first line break on has to be identical, so a change to the shared
    // paragraphs must reach both categories.
    EXPECT_EQ(two.substr(two.find("\r\n")), many.substr(many.find("\r\n")))
        << "only the first sentence differs";
}

// One written call: adjust changes a fresh Base() choice before the statistic is written. It is a
// plain function pointer, so the lambdas in the table cannot capture anything. An empty
// permutationTemplate demands that none is written, while a null one leaves it unchecked.
struct CallCase {
    const char* name;
    const char* statistic;
    void (*adjust)(Choice&);
    const char* expression;
    const char* permutationTemplate;
};

TEST(StatWizardStatistics, EachPageWritesTheCallWithTheNamedConstants) {
    const std::string t = "StatTTestIndep";
    // Orientation 1 turns Row into Col in descriptive calls, and ArraysFunc_ into GenesFunc_ in
    // calls that take the direction as an argument. The median ignores the chosen percentile and
    // writes 50; the percentile statistics clamp it to 0 to 100. The templates bind the test with
    // NoArg("LAYER") in the place of the layer, and ask for test values even where the direct call
    // asks for p-values.
    const CallCase cases[] = {
        {"mean per row", "Mean", [](Choice&) {}, "RowMean('A','B')", ""},
        {"mean per column", "Mean", [](Choice& c) { c.orientation = 1; }, "ColMean('A','B')", ""},
        {"median writes 50", "Median", [](Choice& c) { c.percentile = 12; }, "RowMedian('A','B',50)", ""},
        {"percentile clamped", "Percentile", [](Choice& c) { c.percentile = 150; }, "RowMedian('A','B',100)",
         ""},
        {"percentile below 0", "Error Percentile", [](Choice& c) { c.percentile = -3; },
         "RowErrPerc('A','B',0)", ""},
        {"percentile digits", "Percentile", [](Choice& c) { c.percentile = 100.0f / 3; },
         "RowMedian('A','B',33.3333)", ""},
        {"fold change per column", "Highest fold change", [](Choice& c) { c.orientation = 1; },
         "HighestFoldChangeCol('A','B')", ""},
        {"normality", "Kolmogorov test of normality", [](Choice&) {},
         "StatKolmogorovNormal('A','B',ArraysFunc_,statTestpValueFunc_)", ""},
        {"paired without simulation", "Paired t-test",
         [](Choice& c) {
             c.orientation = 1;
             c.pValue = false;
             // Asking for simulation has no effect here, because the paired t-test is not among
             // the statistics that offer it: the expected call has no simulation argument.
             c.simulated = true;
         },
         "StatTTestPaired('A','A2','B',GenesFunc_,statTestTestValueFunc_)", ""},
        {"paired simulated", "Wilcoxon Paired test", [](Choice& c) { c.simulated = true; },
         "StatWilcoxonPaired('A','A2',statTestSimFunc_,'B',ArraysFunc_,statTestpValueFunc_)", ""},
        {"pooled t", "Independent t-test", [](Choice&) {},
         "StatTTestIndep('A','B','G',GroupGetNumber('G',\"g1\"), "
         "GroupGetNumber('G',\"g2\"),statTestpValueFunc_)",
         "@NAME@('A','B','G',bind(\"StatTTestIndep\",NoArg(\"LAYER\"),'B','G',GroupGetNumber('G',\"g1\"), "
         "GroupGetNumber('G',\"g2\"),statTestTestValueFunc_),@PERM@,GroupGetNumber('G',\"g1\"), "
         "GroupGetNumber('G',\"g2\"))"},
        {"error t against all other groups", "Independent error t-test",
         [](Choice& c) {
             // Without a second group the first is compared with AllOtherGroups_, in the call as
             // well as in both places of the template.
             c.group2.clear();
             // The weighting flag becomes the last argument of the test, so in the template it
             // stands inside the bind.
             c.weighted = true;
         },
         "StatErrorTTestIndep('A','B','G',GroupGetNumber('G',\"g1\"), AllOtherGroups_,statTestpValueFunc_,"
         "statTestWeightedFunc_)",
         "@NAME@('A','B','G',bind(\"StatErrorTTestIndep\",NoArg(\"LAYER\"),'B','G',GroupGetNumber('G',\"g1\")"
         ", "
         "AllOtherGroups_,statTestTestValueFunc_,statTestWeightedFunc_),@PERM@,GroupGetNumber('G',\"g1\"), "
         "AllOtherGroups_)"},
        {"rank sum simulated", "Mann-Witney test", [](Choice& c) { c.simulated = true; },
         "StatMannWitney('A',statTestSimFunc_,'B','G',GroupGetNumber('G',\"g1\"), GroupGetNumber('G',\"g2\"),"
         "statTestpValueFunc_)",
         "@NAME@('A','B','G',bind(\"StatMannWitney\",NoArg(\"LAYER\"),statTestSimFunc_,'B','G',"
         "GroupGetNumber('G',\"g1\"), GroupGetNumber('G',\"g2\"),statTestTestValueFunc_),@PERM@,"
         "GroupGetNumber('G',\"g1\"), GroupGetNumber('G',\"g2\"))"},
        {"anova test values", "ANOVA test", [](Choice& c) { c.pValue = false; },
         "StatAnova('A',StatTestNotSimFunc_,'B','G',statTestTestValueFunc_)",
         "@NAME@('A','B','G',bind(\"StatAnova\",NoArg(\"LAYER\"),StatTestNotSimFunc_,'B','G',"
         "statTestTestValueFunc_),@PERM@)"},
        {"a group name is a string constant", "Independent Welch t-test",
         [](Choice& c) {
             // The tilde is the escape character in script strings: each quote becomes ~" and a
             // tilde itself becomes ~~, so the name cannot end the string constant early.
             c.group1 = "say \"hi\"~";
             c.group2.clear();
         },
         "StatWelchTTestIndep('A','B','G',GroupGetNumber('G',\"say ~\"hi~\"~~\"), AllOtherGroups_,"
         "statTestpValueFunc_)",
         nullptr},
    };
    for (const CallCase& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh choice for each case keeps one adjustment from leaking into the next.
        Choice c = Base();
        k.adjust(c);
        const Written w = WriteStatistic(Named(k.statistic), c);
        EXPECT_EQ(w.expression, k.expression);
        // The null pointer has to be tested first, since comparing a std::string with a null const
        // char* is undefined.
        if (k.permutationTemplate) {
            EXPECT_EQ(w.permutationTemplate, k.permutationTemplate);
        }
    }
}

TEST(StatWizardStatistics, AMissingChoiceWritesNothing) {
    struct Missing {
        const char* statistic;
        void (*clear)(Choice&);
    };
    // Each entry clears one name that its kind of page needs: layer and subset for a descriptive
    // call, the second layer for a paired one, the grouping for group tests and the first group
    // for a two-group test. The second group is left out because an empty one has a meaning of its
    // own.
    const Missing cases[] = {
        {"Mean", [](Choice& c) { c.layer.clear(); }},
        {"Mean", [](Choice& c) { c.subset.clear(); }},
        {"Pearson test", [](Choice& c) { c.layer2.clear(); }},
        {"Independent t-test", [](Choice& c) { c.grouping.clear(); }},
        {"Independent t-test", [](Choice& c) { c.group1.clear(); }},
        {"Kruskal-Wallis test", [](Choice& c) { c.grouping.clear(); }},
    };
    for (const Missing& m : cases) {
        SCOPED_TRACE(m.statistic);
        Choice c = Base();
        m.clear(c);
        const Written w = WriteStatistic(Named(m.statistic), c);
        // Both texts stay empty, so a half-filled page cannot yield a template without a call.
        EXPECT_EQ(w.expression, "");
        EXPECT_EQ(w.permutationTemplate, "");
    }
    // A one-layer page needs no second layer, a group test no groups of its own.
    Choice c = Base();
    c.layer2.clear();
    c.group1.clear();
    EXPECT_NE(WriteStatistic(Named("Mean"), c).expression, "");
    EXPECT_NE(WriteStatistic(Named("ANOVA test"), c).expression, "");
}

// StatWizardScripts() hands out the shared list itself, so an assignment in a test changes what
// the wizard functions see afterwards. The fixture puts the old content back; otherwise later
// tests would count extra statistics and procedures.
class ModuleStatistics : public ::testing::Test {
protected:
    void SetUp() override { saved_ = StatWizardScripts(); }
    void TearDown() override { StatWizardScripts() = saved_; }
    std::vector<StatWizardScript> saved_;
};

TEST_F(ModuleStatistics, ModuleEntriesFollowTheBuiltinsAndWriteTheirExtraArguments) {
    // The correction stands in the middle of the list on purpose of the index checks: it must be
    // skipped without leaving a gap among the statistics.
    StatWizardScripts() = {
        {kDescriptive, "MyMean", "My mean", "d", "", ""},
        {kDescriptive, "MyTrim", "", "", "\"0.1\"", "0.1,true"},
        {kCorrectionKind, "MyFdr", "My FDR", "fdr", "", ""},
        {kPaired, "MyPaired", "Mine", "", "", "7"},
        {kTwoGroups, "MyTwo", "Two", "", "", ""},
        {kMultipleGroups, "MyMany", "Many", "", "", "x"},
    };
    const std::vector<Statistic> all = WizardStatistics();
    // 26 built-in entries plus five of the six scripts; MyPaired, fourth in the list, therefore
    // gets index 28.
    ASSERT_EQ(all.size(), 31u) << "the correction is a procedure, not a statistic";
    EXPECT_EQ(all[26].name, "My mean");
    EXPECT_EQ(all[27].name, "MyTrim") << "a module statistic without a name shows its function";
    EXPECT_EQ(all[29].Kind(), kTwoGroups);
    EXPECT_TRUE(all[29].resampling);
    // Only module tests that compare groups can be resampled, since a paired test has no group
    // labels to permute.
    EXPECT_FALSE(all[28].resampling) << "paired module tests offer the corrections only";

    Choice c = Base();
    EXPECT_EQ(WriteStatistic(all[26], c).expression, "MyMean('A','B',ArraysFunc_)") << "no trailing comma";
    // Set by hand to the text of the entry's last field, as is done again below for the other
    // entries with arguments of their own. The text is appended unchanged, so one string can hold
    // several arguments.
    c.extraArgs = "0.1,true";
    EXPECT_EQ(WriteStatistic(all[27], c).expression, "MyTrim('A','B',ArraysFunc_,0.1,true)");
    c.extraArgs = "7";
    EXPECT_EQ(WriteStatistic(all[28], c).expression,
              "MyPaired('A','A2','B',ArraysFunc_,statTestpValueFunc_,7)");
    // Cleared because the choice is reused; otherwise the 7 of the paired test would end up in the
    // next call.
    c.extraArgs.clear();
    const Written two = WriteStatistic(all[29], c);
    EXPECT_EQ(two.expression, "MyTwo('A','B','G'," + N1 + N2 + "statTestpValueFunc_)");
    // The group numbers appear twice: inside the bind for the test, and after @PERM@ for the
    // permuting function.
    EXPECT_EQ(two.permutationTemplate, "@NAME@('A','B','G',bind(\"MyTwo\",NoArg(\"LAYER\"),'B','G'," + N1 +
                                           N2 + "statTestTestValueFunc_),@PERM@," + N1 + N3);
    c.extraArgs = "x";
    const Written many = WriteStatistic(all[30], c);
    EXPECT_EQ(many.expression, "MyMany('A','B','G',statTestpValueFunc_,x)");
    // The extra argument belongs to the test, so it stands inside the bind and not after @PERM@.
    EXPECT_EQ(
        many.permutationTemplate,
        "@NAME@('A','B','G',bind(\"MyMany\",NoArg(\"LAYER\"),'B','G',statTestTestValueFunc_,x),@PERM@)");

    const std::vector<TestingProcedure> procedures = TestingProcedures();
    ASSERT_EQ(procedures.size(), 10u);
    EXPECT_EQ(procedures.back().name, "My FDR");
    // Index 9 is the module's correction, placed after the nine built-in procedures. Neither the
    // permutation count 10 nor the empty template leaves a trace, because nothing is permuted
    // here. The mean offers no multiple-testing page of its own, but this step wraps whatever call
    // it is given.
    const TestingResult r = ApplyTestingProcedure(procedures, 9, Named("Mean"), {"RowMean('A','B')", ""},
                                                  true, false, 10, "B", 0);
    EXPECT_EQ(r.expression, "MyFdr(RowMean('A','B'),'B',ArraysFunc_)") << "applied like a correction";
}

TEST(StatWizardStatistics, TheMultipleTestingStepWrapsPermutesOrRefuses) {
    const std::vector<TestingProcedure> procedures = TestingProcedures();
    ASSERT_EQ(procedures.size(), 9u);
    EXPECT_EQ(procedures[0].name, "None");
    EXPECT_EQ(procedures[0].function, "");
    EXPECT_TRUE(procedures[8].permutation);
    // Positions in the procedure list; reordering that list would make the cases below test other
    // procedures than their names say.
    const std::size_t kSidak = 1, kBonferroni = 2, kHolm = 3, kBh = 6, kWy = 8;

    const Statistic& t = Named("Independent t-test");
    Choice c = Base();
    c.grouping = "G";
    const Written w = WriteStatistic(t, c);
    // The template of w after its marks are filled in, without the function name: @PERM@ has
    // become 1000, and the name is put in front in each case.
    const std::string templ = "('A','B','G',bind(\"StatTTestIndep\",NoArg(\"LAYER\"),'B','G'," + N1 + N2 +
                              "statTestTestValueFunc_),1000," + N1 + N3;

    // One run of the step on the same written t-test. The two flags say whether p-values are
    // wanted and whether the permutation box is ticked.
    struct StepCase {
        const char* name;
        std::size_t procedure;
        bool pValues, permute;
        int orientation;
        std::string expected;
    };
    // Ticking the box replaces the direct call by PermutPValue2, whatever the flag for p-values
    // says, and a correction goes round the result. The maxT procedure permutes by itself, so it
    // gives the same call with or without the box and takes no wrapper. The per-column case shows
    // that the orientation passed in decides the direction of the correction, not the one w was
    // written with.
    const StepCase cases[] = {
        {"raw p-values", 0, true, false, 0, w.expression},
        {"raw test values", 0, false, false, 0, w.expression},
        {"permutation p-values", 0, true, true, 0, "PermutPValue2" + templ},
        {"Bonferroni around the permutation", kBonferroni, true, true, 0,
         "Bonferroni(PermutPValue2" + templ + ",'B',ArraysFunc_)"},
        {"FDR of a statistic per column", kBh, true, false, 1, "BhFdr(" + w.expression + ",'B',GenesFunc_)"},
        {"maxT without the box", kWy, true, false, 0, "WyMaxTPValue2" + templ},
        {"maxT of test values", kWy, false, true, 0, "WyMaxTPValue2" + templ},
        {"test values resampled before the correction", kHolm, false, true, 0,
         "Holm(PermutPValue2" + templ + ",'B',ArraysFunc_)"},
    };
    for (const StepCase& k : cases) {
        SCOPED_TRACE(k.name);
        const TestingResult r = ApplyTestingProcedure(procedures, k.procedure, t, w, k.pValues, k.permute,
                                                      1000, "B", k.orientation);
        // Checked along with the expression because a refusal and a call exclude each other.
        EXPECT_EQ(r.refusal, "");
        EXPECT_EQ(r.expression, k.expected);
    }

    // Corrections work on p-values. Test values without resampling give them nothing to correct,
    // so the step refuses; ticking the box would have produced p-values first, as in the Holm case
    // above.
    const TestingResult refused = ApplyTestingProcedure(procedures, kSidak, t, w, false, false, 1000, "B", 0);
    EXPECT_EQ(refused.refusal, kResampleTestValuesText);
    EXPECT_EQ(refused.expression, "");

    // A paired test has nothing to permute: the box counts for nothing, maxT is refused.
    const Statistic& paired = Named("Pearson test");
    // A paired test is written without a permutation template, which leaves the step nothing to
    // fill in.
    const Written p = WriteStatistic(paired, c);
    EXPECT_EQ(ApplyTestingProcedure(procedures, kSidak, paired, p, true, true, 50, "B", 0).expression,
              "Sidak(" + p.expression + ",'B',ArraysFunc_)");
    // The ticked box does not help here: without permuting, the test values stay test values, and
    // the correction is refused as it was for the t-test.
    EXPECT_EQ(ApplyTestingProcedure(procedures, kSidak, paired, p, false, true, 50, "B", 0).refusal,
              kResampleTestValuesText);
    EXPECT_EQ(
        ApplyTestingProcedure(procedures, kWy, paired, p, true, false, 50, "B", 0).refusal,
        "The Westfall & Young maxT procedure relabels the samples of groups, and the Pearson test has no "
        "groups to relabel: choose another procedure.");
    // An index beyond the list is "None".
    EXPECT_EQ(ApplyTestingProcedure(procedures, 99, t, w, true, false, 1000, "B", 0).expression,
              w.expression);

    // The three parts are joined without blanks, and the limit is taken as text, so its digits
    // stay as given.
    EXPECT_EQ(CompareExpression("RowMean('A','B')", "<", "0.01"), "RowMean('A','B')<0.01");
}

TEST(StatWizardStatistics, PercentilesAreWrittenWithSixSignificantDigits) {
    EXPECT_EQ(PercentileText(50), "50");
    EXPECT_EQ(PercentileText(2.5f), "2.5");
    // Below 0.0001 the six-digit format changes to an exponent, so a script may receive 1.25e-05
    // instead of a plain decimal.
    EXPECT_EQ(PercentileText(0.0000125f), "1.25e-05");
}

} // namespace stat_wizard_statistics_test
