// The Statistics Wizard as a person drives it: the population page, the statistic tree, the parameter
// pages, the multiple-testing and compare pages, the calls they write and what those calls compute.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "analysis/statistics/permutation_seed.h"
#include "analysis/statistics/stat_wizard_scripts.h"
#include "analysis/statistics/ui/stat_arg_reader.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "dialogs/tests/dialog_test_support.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"

namespace stat_wizard_sheet_test {

using platform::qt::FindControl;
using session::Session;
using testing_support::ChooseStatistic;
using testing_support::ScopedBoxAnswers;
using testing_support::ScopedProfile;
using testing_support::WizardButton;

// The wizard's settings section, as a test reads and presets it.
struct DialogSettingProbe : testing_support::NamedSetting {
    // The probe addresses the same settings section as the wizard, so a value written before Open
    // presets a page, and a value read later shows what the page stored.
    DialogSettingProbe() : NamedSetting("StatWizard") {}
};

// Each test runs on its own fixture object, with its own session and profile. The statistics table
// and the permutation seed live outside the fixture, so SetUp and TearDown must handle them, or
// one test would change the wizards and random draws of the next.
class StatWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = testing_support::MakeStatWizardSession();
        // This is a copy of the table, because some tests assign a new table through the reference
        // that StatWizardScripts() returns.
        saved_ = StatWizardScripts();
        // The permutation calls of the wizard and of the hand-written call draw the same relabellings.
        statistics::SetPermutationSeed(4242);
    }
    // GoogleTest calls TearDown even after a failed ASSERT in the test body, so the table and the
    // seed are put back on that path too.
    void TearDown() override {
        StatWizardScripts() = saved_;
        statistics::SetPermutationSeed(std::nullopt);
    }

    // Opens the wizard on the layer "expr". The sheet has no parent, so the returned pointer is
    // its sole owner. With choice false the opener's orientation is fixed; with compare true the
    // compare page ends the wizard.
    std::unique_ptr<StatWizardSheet> Open(int orientation, bool choice, bool compare,
                                          const std::string& subset = "Complete set") {
        auto w = std::make_unique<StatWizardSheet>(*session_, std::string("expr"), subset, nullptr,
                                                   orientation, choice, compare);
        // The sheet must really be shown and its events handled: Click and several tests ask
        // isVisible(), which is false for a widget whose window was never shown.
        w->show();
        QApplication::processEvents();
        return w;
    }
    // A failed ASSERT here leaves this helper but not the calling test, so callers check the
    // outcome of the click themselves, by the result, the current page or the number of boxes.
    static void Click(StatWizardSheet& w, int id) {
        QPushButton* b = WizardButton(w, id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << "button " << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // From the population page to the parameters of the statistic.
    static StatArgReader* ToParameters(StatWizardSheet& w, const std::string& statistic) {
        // The wizard must stand on the population page with a subset selected, because Next is
        // disabled without one.
        w.next();
        EXPECT_EQ(w.currentId(), StatWizardSheet::kStatisticPage);
        EXPECT_TRUE(ChooseStatistic(w, statistic)) << statistic;
        w.next();
        // The cast gives null when the wizard did not arrive at a parameter page, for example
        // because the statistic was not found.
        return dynamic_cast<StatArgReader*>(w.currentPage());
    }
    // Compiles and runs the text in the test's session, so names such as 'expr' or 'Array_group'
    // resolve to the fixture's objects. Without a result it returns an empty table, which
    // ExpectSame would accept against another empty one; the EXPECTs on compiling and running
    // report such a failure.
    RefTable Compute(const std::string& text) {
        script::KProgram p = session_->NewProgram();
        EXPECT_TRUE(p.SetSource(text)) << text;
        EXPECT_TRUE(session_->RunProgram(p)) << text;
        const script::KObject* r = p.GetResultValue();
        // The cast is unchecked, so the text must yield a RefTable; a comparison, which yields a
        // QUERY, must not be passed here. The table is copied because the program ends with this
        // function.
        return r && r->value ? *static_cast<const RefTable*>(r->value) : RefTable();
    }
    // Compares for exact equality, errors included. That is possible because both calls are meant
    // to do the same arithmetic on the same draws. A NaN on both sides would still fail, since NaN
    // never equals itself.
    void ExpectSame(const RefTable& a, const RefTable& b) {
        ASSERT_EQ(a.Count(), b.Count());
        for (std::size_t i = 0; i < a.Count(); ++i) {
            EXPECT_EQ(a.At(i).value, b.At(i).value) << i;
            EXPECT_EQ(a.At(i).error, b.At(i).error) << i;
        }
    }

    // Declared before the session, so it is constructed before SetUp makes the session and
    // destroyed after the session is gone.
    ScopedProfile profile_;
    std::unique_ptr<Session> session_;
    std::vector<StatWizardScript> saved_;
};

// Uses two wizards: the first is opened for columns with no choice, the second with the choice and
// a stored orientation that contradicts the opener.
TEST_F(StatWizardTest, ThePopulationPageOffersTheSubsetsAndOnlyTheOpenersOrientationWithoutAChoice) {
    auto w = Open(1, false, false);
    EXPECT_EQ(w->windowTitle(), "Statistics Wizard");
    EXPECT_EQ(w->currentId(), StatWizardSheet::kPopulationPage);
    EXPECT_EQ(w->currentPage()->title(), "Population");
    auto* rows = FindControl<QRadioButton>(w->PopulationPage(), StatWiz1::kRowsId);
    auto* columns = FindControl<QRadioButton>(w->PopulationPage(), StatWiz1::kColumnsId);
    // "Gene" and "Array" come from the session, which the fixture creates with these two names.
    // The space at the end belongs to the expected text.
    EXPECT_EQ(rows->text(),
              "Calculate a statistic for each Gene, i.e. the statistical population consists of Arrays ");
    EXPECT_TRUE(columns->isChecked());
    EXPECT_FALSE(rows->isEnabled()) << "no population choice: the other orientation is disabled";
    auto* subsets = FindControl<QListWidget>(w->PopulationPage(), StatWiz1::kSubsetListId);
    // The fixture's script makes a single subset, so the list has one row.
    ASSERT_EQ(subsets->count(), 1);
    EXPECT_EQ(subsets->currentItem()->text(), "Complete set");
    EXPECT_FALSE(WizardButton(*w, StatWizardSheet::kBackId)->isVisible());
    EXPECT_FALSE(WizardButton(*w, StatWizardSheet::kFinishId)->isVisible());

    // With the choice the stored orientation is taken; without a subset the wizard cannot go on.
    {
        DialogSettingProbe probe;
        // The value 0 stands for rows and 1 for columns. The opener below asks for 1, so finding
        // the rows button checked proves that the stored value won.
        probe.WriteValue("IsGene", 0);
    }
    auto chosen = Open(1, true, false, "");
    EXPECT_TRUE(FindControl<QRadioButton>(chosen->PopulationPage(), StatWiz1::kRowsId)->isChecked());
    EXPECT_TRUE(FindControl<QRadioButton>(chosen->PopulationPage(), StatWiz1::kColumnsId)->isEnabled());
    // No row is selected at first, and selecting row 0 is what enables Next.
    EXPECT_EQ(FindControl<QListWidget>(chosen->PopulationPage(), StatWiz1::kSubsetListId)->currentRow(), -1);
    EXPECT_FALSE(WizardButton(*chosen, StatWizardSheet::kNextId)->isEnabled());
    FindControl<QListWidget>(chosen->PopulationPage(), StatWiz1::kSubsetListId)->setCurrentRow(0);
    EXPECT_TRUE(WizardButton(*chosen, StatWizardSheet::kNextId)->isEnabled());
    FindControl<QRadioButton>(chosen->PopulationPage(), StatWiz1::kColumnsId)->setChecked(true);
    chosen->next();
    EXPECT_EQ(chosen->Orientation(), 1);
    EXPECT_EQ(chosen->Subset(), "Complete set");
    std::string stored;
    // The wizard is still open and unfinished here, so the value must have been written when the
    // page was left and not on Finish.
    DialogSettingProbe().ReadString("IsGene", stored);
    EXPECT_EQ(stored, "1") << "the orientation is remembered when the page is left";
}

TEST_F(StatWizardTest, TheStatisticTreeHasFourCategoriesWithTheirPicturesAndDescriptions) {
    auto w = Open(0, true, false);
    w->next();
    QTreeWidget* tree = w->StatisticPage()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    const char* names[] = {"Summarizing", "Independent test (two groups)",
                           "Independent test (multiple groups)", "Paired tests"};
    // Indexed like names, one count for each category. A statistic added to or taken from the
    // built-in table must be matched here.
    const int counts[] = {16, 4, 2, 4};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(tree->topLevelItem(i)->text(0), names[i]);
        EXPECT_EQ(tree->topLevelItem(i)->childCount(), counts[i]);
        EXPECT_FALSE(tree->topLevelItem(i)->icon(0).isNull());
    }
    // ChooseStatistic matches the whole label, so this exact spelling is also what the rank sum
    // road below has to pass.
    EXPECT_EQ(tree->topLevelItem(1)->child(3)->text(0), "Mann-Witney test");
    auto* description = FindControl<QPlainTextEdit>(w->StatisticPage(), StatWizType::kDescriptionId);
    // Selecting a category shows the category's own description but leaves Next disabled, unlike
    // selecting one of its children.
    tree->setCurrentItem(tree->topLevelItem(3));
    EXPECT_TRUE(description->toPlainText().startsWith(
        "The p-value associated with a statistics for paired samples.\n\nIn Tarvex Orbo paired samples"));
    EXPECT_FALSE(WizardButton(*w, StatWizardSheet::kNextId)->isEnabled()) << "a category is no statistic";
    ASSERT_TRUE(ChooseStatistic(*w, "Coefficient of Variation (CV)"));
    EXPECT_EQ(description->toPlainText(),
              "Coefficient of variation of a population: i.e. the standard deviation divided by the mean.");
    w->next();
    EXPECT_EQ(w->currentPage()->title(), "Parameters");

    // The next wizard opens on the statistic chosen last, its category expanded.
    auto again = Open(0, true, false);
    // The first wizard was left on its parameter page without Finish, so the choice is remembered
    // before the wizard is completed.
    again->next();
    QTreeWidgetItem* current = again->StatisticPage()->Tree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "Coefficient of Variation (CV)");
    EXPECT_TRUE(current->parent()->isExpanded());
}

// One road through the wizard: the population, the statistic, what the parameter page is set to, the
// procedure (-1: no multiple-testing page), the box and the count, then the call it must write and the
// call a person would write, whose result must be the same.
struct Road {
    const char* name;
    // 0 computes a statistic for each row, 1 for each column; the same values as
    // StatWizardSheet::Orientation() returns.
    int orientation;
    // The label in the tree, matched exactly by ChooseStatistic.
    const char* statistic;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the page is
    // their sole input.
    void (*parameters)(StatArgReader&);
    // The row in the procedure list. As the expected calls show, 0 leaves the p-values raw, 1 is
    // Sidak, 2 Bonferroni, 3 Holm, 6 BhFdr and 8 the maxT procedure.
    int procedure;
    bool permute;
    // 0 leaves the count box as the page set it up. The maxT road gives a count with permute
    // false, because maxT permutes without the box.
    int permutations;
    // Compared character by character with the wizard's text, including where it puts a space
    // after a comma and where it does not.
    const char* expected;
    // Spells out the values behind the wizard's named constants and group lookups, so a wrong
    // constant shows up as a different result.
    const char* byHand;
};

// For roads that take the parameter page as it opens, which for the tests with an output choice
// means p-values.
void NoChange(StatArgReader&) {}

// Each road is checked twice: the text against expected, then the computed table against the call
// by hand. Read side by side, the two calls show the values: group "A" is 1, "B" is 2,
// AllOtherGroups_ is 0, ArraysFunc_ is false, GenesFunc_ is true, and a p-value is true where a
// test value is false.
TEST_F(StatWizardTest, EachRoadWritesTheCallAPersonWouldWriteAndItComputesTheSame) {
    const Road roads[] = {
        {"mean of each row", 0, "Mean", NoChange, -1, false, 0, "RowMean('expr','Complete set')",
         "RowMean(LayerByName(\"expr\"),SubsetByName(\"Complete set\"))"},
        {"median of each column", 1, "Median", NoChange, -1, false, 0, "ColMedian('expr','Complete set',50)",
         "ColMedian('expr','Complete set',50.0)"},
        {"percentile beyond 100", 0, "Percentile",
         [](StatArgReader& p) { FindControl<QLineEdit>(&p, StatArgReader::kPercentileId)->setText("150"); },
         -1, false, 0, "RowMedian('expr','Complete set',100)", "RowMaxVal('expr','Complete set')"},
        {"normality of each row", 0, "Kolmogorov test of normality", NoChange, -1, false, 0,
         "StatKolmogorovNormal('expr','Complete set',ArraysFunc_,statTestpValueFunc_)",
         "StatKolmogorovNormal('expr','Complete set',false,true)"},
        {"pooled t, no correction", 0, "Independent t-test", NoChange, 0, false, 0,
         "StatTTestIndep('expr','Complete set','Array_group',GroupGetNumber('Array_group',\"A\"), "
         "GroupGetNumber('Array_group',\"B\"),"
         "statTestpValueFunc_)",
         "StatTTestIndep('expr','Complete set','Array_group',1,2,true)"},
        {"Welch t, Benjamini-Hochberg, 10000 permutations", 0, "Independent Welch t-test", NoChange, 6, true,
         10000,
         "BhFdr(PermutPValue2('expr','Complete "
         "set','Array_group',bind(\"StatWelchTTestIndep\",NoArg(\"LAYER\"),"
         "'Complete set','Array_group',GroupGetNumber('Array_group',\"A\"), "
         "GroupGetNumber('Array_group',\"B\"),statTestTestValueFunc_),10000,"
         "GroupGetNumber('Array_group',\"A\"), GroupGetNumber('Array_group',\"B\")),'Complete "
         "set',ArraysFunc_)",
         "BhFdr(PermutPValue2('expr','Complete "
         "set','Array_group',bind(\"StatWelchTTestIndep\",NoArg(\"LAYER\"),"
         "'Complete set','Array_group',1,2,false),10000,1,2),'Complete set',false)"},
        {"rank sum against all other groups, maxT", 0, "Mann-Witney test",
         [](StatArgReader& p) { FindControl<QComboBox>(&p, StatArgReader::kGroup2Id)->setCurrentIndex(0); },
         8, false, 200,
         "WyMaxTPValue2('expr','Complete "
         "set','Array_group',bind(\"StatMannWitney\",NoArg(\"LAYER\"),StatTestNotSimFunc_,"
         "'Complete set','Array_group',GroupGetNumber('Array_group',\"A\"), "
         "AllOtherGroups_,statTestTestValueFunc_),200,"
         "GroupGetNumber('Array_group',\"A\"), AllOtherGroups_)",
         "WyMaxTPValue2('expr','Complete "
         "set','Array_group',bind(\"StatMannWitney\",NoArg(\"LAYER\"),false,'Complete set',"
         "'Array_group',1,0,false),200,1,0)"},
        {"weighted error t, Holm", 0, "Independent error t-test",
         [](StatArgReader& p) { FindControl<QCheckBox>(&p, StatArgReader::kWeightedId)->setChecked(true); },
         3, false, 0,
         "Holm(StatErrorTTestIndep('expr','Complete set','Array_group',GroupGetNumber('Array_group',\"A\"), "
         "GroupGetNumber('Array_group',\"B\"),"
         "statTestpValueFunc_,statTestWeightedFunc_),'Complete set',ArraysFunc_)",
         "Holm(StatErrorTTestIndep('expr','Complete set','Array_group',1,2,true,true),'Complete set',false)"},
        {"ANOVA, Bonferroni", 0, "ANOVA test", NoChange, 2, false, 0,
         "Bonferroni(StatAnova('expr',StatTestNotSimFunc_,'Complete "
         "set','Array_group',statTestpValueFunc_),'Complete set',"
         "ArraysFunc_)",
         "Bonferroni(StatAnova('expr',false,'Complete set','Array_group',true),'Complete set',false)"},
        {"Kruskal-Wallis test values permuted", 0, "Kruskal-Wallis test",
         [](StatArgReader& p) {
             // The permutation call binds the statistic with statTestTestValueFunc_ in any case:
             // the Welch road leaves the page at p-values and its bound call has the same
             // constant.
             FindControl<QRadioButton>(&p, StatArgReader::kTestValueId)->setChecked(true);
         },
         0, true, 300,
         "PermutPValue2('expr','Complete "
         "set','Array_group',bind(\"StatKruskalWallis\",NoArg(\"LAYER\"),StatTestNotSimFunc_,"
         "'Complete set','Array_group',statTestTestValueFunc_),300)",
         "PermutPValue2('expr','Complete "
         "set','Array_group',bind(\"StatKruskalWallis\",NoArg(\"LAYER\"),false,"
         "'Complete set','Array_group',false),300)"},
        {"paired t of each row, Sidak", 0, "Paired t-test",
         [](StatArgReader& p) {
             // Row 1 of the second-layer list is "expr2", as the expected call confirms.
             FindControl<QComboBox>(&p, StatArgReader::kSecondLayerId)->setCurrentIndex(1);
         },
         1, false, 0,
         "Sidak(StatTTestPaired('expr','expr2','Complete set',ArraysFunc_,statTestpValueFunc_),'Complete "
         "set',"
         "ArraysFunc_)",
         "Sidak(StatTTestPaired('expr','expr2','Complete set',false,true),'Complete set',false)"},
        {"Spearman of each column, raw", 1, "Spearman test",
         [](StatArgReader& p) {
             // For a statistic of each column the paired samples are the genes, so each array is
             // tested on three pairs of values and the direction argument turns to GenesFunc_.
             FindControl<QComboBox>(&p, StatArgReader::kSecondLayerId)->setCurrentIndex(1);
         },
         0, false, 0,
         "StatSpearman('expr','expr2',StatTestNotSimFunc_,'Complete set',GenesFunc_,statTestpValueFunc_)",
         "StatSpearman('expr','expr2',false,'Complete set',true,true)"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A new recorder for each road, so the count below concerns this road alone.
        ScopedBoxAnswers boxes;
        auto w = Open(road.orientation, true, false);
        // Set explicitly, because with the choice a stored orientation beats the opener's. The
        // percentile road asks for rows right after the median road left columns stored. Open is
        // given choice true so that both buttons are enabled.
        FindControl<QRadioButton>(w->PopulationPage(),
                                  road.orientation == 1 ? StatWiz1::kColumnsId : StatWiz1::kRowsId)
            ->setChecked(true);
        StatArgReader* page = ToParameters(*w, road.statistic);
        ASSERT_NE(page, nullptr);
        road.parameters(*page);
        if (road.procedure < 0) {
            EXPECT_FALSE(WizardButton(*w, StatWizardSheet::kNextId)->isVisible())
                << "the statistic ends the wizard";
            Click(*w, StatWizardSheet::kFinishId);
        } else {
            w->next();
            ASSERT_EQ(w->currentId(), StatWizardSheet::kMultipleTestingPage);
            // The procedure comes first because it decides whether the permutation box is enabled:
            // row 8 disables it.
            FindControl<QListWidget>(w->MultipleTestingPage(), StatWizMultiple::kProcedureListId)
                ->setCurrentRow(road.procedure);
            // Set in both directions, so the road does not depend on the state in which the page
            // opened.
            FindControl<QCheckBox>(w->MultipleTestingPage(), StatWizMultiple::kPermutationId)
                ->setChecked(road.permute);
            if (road.permutations > 0)
                FindControl<QSpinBox>(w->MultipleTestingPage(), StatWizMultiple::kPermutationCountId)
                    ->setValue(road.permutations);
            Click(*w, StatWizardSheet::kFinishId);
        }
        // GoogleTest evaluates the streamed message only when the check fails, so Asked()[0] is
        // not touched while there are no boxes.
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
        ASSERT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(w->Expression(), road.expected);
        EXPECT_EQ(w->Orientation(), road.orientation);
        // The percentile road is the one that compares two different functions: percentile 100 of
        // a row must equal its maximum.
        ExpectSame(Compute(w->Expression()), Compute(road.byHand));
    }
}

// The roads compare the script functions with themselves, so an error inside a function would pass
// there. This test holds a few of them against numbers obtained elsewhere.
TEST_F(StatWizardTest, TheComputedStatisticsAgreeWithAnIndependentReference) {
    // Gene 1: the mean of its ten values; array 1: the median of 5.1, 2.3 and 10.
    EXPECT_NEAR(Compute("RowMean('expr','Complete set')").At(0).value, 5.89, 1e-5);
    EXPECT_NEAR(Compute("ColMedian('expr','Complete set',50)").At(0).value, 5.1, 1e-6);
    // The pooled t of each gene, as SciPy gives it (analysis/statistics/tests/data/README.md).
    const RefTable t =
        Compute("StatTTestIndep('expr','Complete set','Array_group',GroupGetNumber('Array_group',\"A\"), "
                "GroupGetNumber('Array_group',\"B\"),statTestTestValueFunc_)");
    // Must be an ASSERT, since the three At() calls below need the three entries to exist.
    ASSERT_EQ(t.Count(), 3u);
    // The sign is first group minus second. For gene 1 the means are 5.38 and 6.4, the squared
    // deviations sum to 0.908 and 0.9, and the pooled variance is 1.808 / 8 = 0.226, so t = -1.02
    // / sqrt(0.226 * 0.4), about -3.392.
    EXPECT_NEAR(t.At(0).value, -3.3924695, 1e-4);
    EXPECT_NEAR(t.At(1).value, 0.52255205, 1e-4);
    EXPECT_NEAR(t.At(2).value, -0.5694948, 1e-4);
}

// A correction works on p-values, so uncorrected test values must stop the wizard at Finish. The
// same choice goes through once the permutation box is ticked.
TEST_F(StatWizardTest, CorrectingTestValuesIsRefusedOnTheMultipleTestingPage) {
    ScopedBoxAnswers boxes;
    auto w = Open(0, true, false);
    StatArgReader* page = ToParameters(*w, "Independent t-test");
    FindControl<QRadioButton>(page, StatArgReader::kTestValueId)->setChecked(true);
    w->next();
    ASSERT_EQ(w->currentId(), StatWizardSheet::kMultipleTestingPage);
    // Row 7 is the procedure that writes ByFdr, as the last check shows.
    FindControl<QListWidget>(w->MultipleTestingPage(), StatWizMultiple::kProcedureListId)->setCurrentRow(7);
    Click(*w, StatWizardSheet::kFinishId);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text,
              "You cannot resample test values: choose p-values in the previous tab or resample.");
    // The refusal must keep the wizard open on this page, so that the next click on Finish can
    // succeed without going through the pages again.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->currentId(), StatWizardSheet::kMultipleTestingPage);
    // Resampled, the test values become permutation p-values, which may be corrected.
    FindControl<QCheckBox>(w->MultipleTestingPage(), StatWizMultiple::kPermutationId)->setChecked(true);
    Click(*w, StatWizardSheet::kFinishId);
    // Still 1: the second Finish raised no further box.
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // rfind with position 0 can match at the start alone, so this tests the prefix: the correction
    // wraps the permutation call.
    EXPECT_EQ(w->Expression().rfind("ByFdr(PermutPValue2(", 0), 0u) << w->Expression();
}

// Goes through the page twice in one wizard, first with a test of two groups and then with a
// paired test, to see the permutation controls follow the statistic.
TEST_F(StatWizardTest, TheMultipleTestingPageEnablesThePermutationsForStatisticsThatCanBeResampled) {
    auto w = Open(0, true, false);
    ToParameters(*w, "Independent t-test");
    w->next();
    auto* list = FindControl<QListWidget>(w->MultipleTestingPage(), StatWizMultiple::kProcedureListId);
    auto* box = FindControl<QCheckBox>(w->MultipleTestingPage(), StatWizMultiple::kPermutationId);
    auto* count = FindControl<QSpinBox>(w->MultipleTestingPage(), StatWizMultiple::kPermutationCountId);
    // The roads select procedures by row number, so a change in the number or order of rows also
    // changes what they test.
    ASSERT_EQ(list->count(), 9);
    EXPECT_EQ(list->item(8)->text(), "Westfall & Young maxT procedure");
    // Defaults without stored settings.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(count->value(), 1000);
    EXPECT_EQ(FindControl<QPlainTextEdit>(w->MultipleTestingPage(), StatWizMultiple::kDescriptionId)
                  ->toPlainText()
                  .toStdString(),
              "Use the raw p-values.");
    EXPECT_TRUE(box->isEnabled());
    list->setCurrentRow(8);
    EXPECT_FALSE(box->isEnabled()) << "maxT permutes anyway";
    // The count stays enabled because maxT still takes its number of permutations from it.
    EXPECT_TRUE(count->isEnabled());

    // A paired test has no permutation template: neither box nor count.
    w->back();
    // Two steps back lead from the procedures over the parameters to the statistic tree.
    w->back();
    ASSERT_TRUE(ChooseStatistic(*w, "Pearson test"));
    w->next();
    FindControl<QComboBox>(w->currentPage(), StatArgReader::kSecondLayerId)->setCurrentIndex(1);
    w->next();
    // The pointers list, box and count were taken on the first visit, so the page and its widgets
    // have to survive going back and choosing another statistic. Row 2 rules out maxT as the
    // reason why the box is disabled.
    list->setCurrentRow(2);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(count->isEnabled());
    // maxT is listed but has nothing to relabel.
    ScopedBoxAnswers boxes;
    // The row can be selected for any statistic; the refusal comes at Finish, and the wizard stays
    // open.
    list->setCurrentRow(8);
    Click(*w, StatWizardSheet::kFinishId);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Asked()[0].text.find("has no groups to relabel"), std::string::npos);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(StatWizardTest, TwoGroupPagesListTheGroupsByNameAndRefuseWhatCannotBeTested) {
    ScopedBoxAnswers boxes;
    auto w = Open(0, true, false);
    StatArgReader* page = ToParameters(*w, "Independent Welch t-test");
    auto* grouping = FindControl<QComboBox>(page, StatArgReader::kGroupingId);
    auto* first = FindControl<QComboBox>(page, StatArgReader::kGroup1Id);
    auto* second = FindControl<QComboBox>(page, StatArgReader::kGroup2Id);
    EXPECT_EQ(grouping->currentText(), "Array_group") << "the current grouping of the arrays";
    EXPECT_EQ(first->currentText(), "A");
    // "All other groups" is always the first row, ahead of A and B, so group numbers and row
    // numbers agree.
    ASSERT_EQ(second->count(), 3);
    EXPECT_EQ(second->itemText(0), "All other groups");
    EXPECT_EQ(second->currentText(), "B");
    // isVisibleTo(page) asks whether the page itself hides the box, whatever the state of the
    // windows around it.
    EXPECT_FALSE(FindControl<QCheckBox>(page, StatArgReader::kSimulatedId)->isVisibleTo(page));
    EXPECT_FALSE(FindControl<QCheckBox>(page, StatArgReader::kWeightedId)->isVisibleTo(page));

    // A grouping of one group: "All other groups" is the second, and the test is refused.
    grouping->setCurrentIndex(grouping->findText("one"));
    // Changing the grouping must refill both group lists at once, without leaving the page.
    EXPECT_EQ(first->currentText(), "only");
    EXPECT_EQ(second->currentIndex(), 0);
    w->next();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "There must be at least two groups for the Independent Welch t-test.");
    // Next was refused, so the same page object is still current.
    EXPECT_EQ(w->currentPage(), page);

    // One array in the second group: no variance for a t-test.
    grouping->setCurrentIndex(grouping->findText("few"));
    // Here "y" holds array 10 alone while "x" holds the other nine, so one small group is enough
    // for the refusal.
    EXPECT_EQ(second->currentText(), "y");
    w->next();
    // The recorder keeps the earlier box, so the new message is the second one.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked()[1].text, "At least one of the groups has too few samples");
    EXPECT_EQ(w->currentPage(), page);
}

TEST_F(StatWizardTest, GoingBackRebuildsThePagesAfterIt) {
    ScopedBoxAnswers boxes;
    auto w = Open(0, true, true);
    // Leads over the statistic, its parameters and the procedures to the compare page, so that
    // every kind of page is in the history before going back.
    ToParameters(*w, "Independent t-test");
    w->next();
    w->next();
    ASSERT_EQ(w->currentId(), StatWizardSheet::kComparePage);
    // Kept for comparison: if leaving the procedures page wrapped the finished expression instead
    // of rebuilding it, the second text would be longer.
    const std::string once = w->Expression();
    // Back to the procedures and on again: the correction is not applied twice.
    w->back();
    w->next();
    EXPECT_EQ(w->Expression(), once);
    // Back to the statistics: another statistic, its own page, no page twice in the history.
    w->back();
    w->back();
    // Three steps back: procedures, parameters, statistics.
    w->back();
    ASSERT_EQ(w->currentId(), StatWizardSheet::kStatisticPage);
    ASSERT_TRUE(ChooseStatistic(*w, "Mean"));
    w->next();
    w->next();
    ASSERT_EQ(w->currentId(), StatWizardSheet::kComparePage) << "descriptive statistics skip the procedures";
    const QList<int> history = w->visitedIds();
    // The multiple-testing page from the first way through must be gone, and the parameter page
    // must be the one for "Mean" and appear once.
    EXPECT_EQ(history, (QList<int>{StatWizardSheet::kPopulationPage, StatWizardSheet::kStatisticPage,
                                   StatWizardSheet::kFirstParameterPage, StatWizardSheet::kComparePage}));
    Click(*w, StatWizardSheet::kFinishId);
    // The operator and value were not touched, so these are the defaults "<" and 0.01 that the
    // next test reads from the widgets.
    EXPECT_EQ(w->Expression(), "RowMean('expr','Complete set')<0.01");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StatWizardTest, TheComparePagePrintsTheStatisticAndEndsWithTheComparison) {
    ScopedBoxAnswers boxes;
    auto w = Open(0, true, true);
    // A descriptive statistic, so the page after the parameters is already the compare page.
    ToParameters(*w, "Maximum Value");
    w->next();
    ASSERT_EQ(w->currentId(), StatWizardSheet::kComparePage);
    // Printed back as a report: the names without their quotes.
    EXPECT_EQ(FindControl<QLabel>(w->ComparePage(), StatWizComp::kStatisticTextId)->text().toStdString(),
              "RowMaxVal(expr, Complete set)");
    auto* op = FindControl<QComboBox>(w->ComparePage(), StatWizComp::kOperatorId);
    auto* value = FindControl<QLineEdit>(w->ComparePage(), StatWizComp::kValueId);
    EXPECT_EQ(op->currentText(), "<");
    EXPECT_EQ(value->text(), "0.01");
    EXPECT_EQ(op->count(), 6);
    value->setText("many");
    // Text that is no number is refused with a box, and the wizard stays open for the correction
    // below.
    Click(*w, StatWizardSheet::kFinishId);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Please enter a number.");
    op->setEditText(">=");
    value->setText("6.5");
    Click(*w, StatWizardSheet::kFinishId);
    ASSERT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->Expression(), "RowMaxVal('expr','Complete set')>=6.5");
    // The comparison is a query of the genes whose maximum reaches 6.5: genes 1 and 3.
    script::KProgram p = session_->NewProgram();
    ASSERT_TRUE(p.SetSource(w->Expression()));
    // The program is compiled but not run: the result type is known once the source is set.
    // Compute cannot be used here, because it expects a RefTable.
    EXPECT_STREQ(p.ResultType()->TypeName(), "QUERY");

    // The next wizard starts with the comparison chosen last.
    auto again = Open(0, true, true);
    // The compare page is filled when the wizard opens, so its widgets can be read without
    // stepping to it.
    EXPECT_EQ(FindControl<QComboBox>(again->ComparePage(), StatWizComp::kOperatorId)->currentText(), ">=");
    EXPECT_EQ(FindControl<QLineEdit>(again->ComparePage(), StatWizComp::kValueId)->text(), "6.5");
}

TEST_F(StatWizardTest, AnExpressionThatDoesNotCompileIsShownAsItStandsOnTheComparePage) {
    // The table must be replaced before Open, so that the new wizard's tree is built from it. The
    // function name does not exist, which makes the expression fail to compile.
    StatWizardScripts() = {{stat_wizard::kDescriptive, "NoSuchStatistic", "Missing", "", "", ""}};
    ScopedBoxAnswers boxes;
    auto w = Open(0, true, true);
    ToParameters(*w, "Missing");
    w->next();
    ASSERT_EQ(w->currentId(), StatWizardSheet::kComparePage);
    // The box appears on entering the compare page, where the expression is compiled in order to
    // print it; no Finish is needed.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text.rfind("Internal error : ", 0), 0u) << boxes.Asked()[0].text;
    // The label falls back to the raw text, quotes included. An entry of this kind also gets the
    // direction as its last argument.
    EXPECT_EQ(FindControl<QLabel>(w->ComparePage(), StatWizComp::kStatisticTextId)->text(),
              "NoSuchStatistic('expr','Complete set',ArraysFunc_)");
}

// The settings are written before Open, because the pages take their state from them. The paired
// page reads the output, simulation and second layer, the percentile page its own value.
TEST_F(StatWizardTest, OneLayerAndPairedPagesRememberTheirOptions) {
    {
        DialogSettingProbe probe;
        probe.WriteValue("PVal", 0);
        probe.WriteValue("Simul", true);
        probe.WriteString("Layer2", "expr2");
        // Out of range on purpose: the page must show 100 and not the stored 250.
        probe.WriteString("Percentile", "250");
    }
    auto w = Open(0, true, false);
    StatArgReader* page = ToParameters(*w, "Wilcoxon Paired test");
    EXPECT_TRUE(FindControl<QWidget>(page, StatArgReader::kOutputGroupId)->isVisibleTo(page));
    EXPECT_TRUE(FindControl<QRadioButton>(page, StatArgReader::kTestValueId)->isChecked());
    EXPECT_TRUE(FindControl<QCheckBox>(page, StatArgReader::kSimulatedId)->isChecked());
    EXPECT_EQ(FindControl<QComboBox>(page, StatArgReader::kSecondLayerId)->currentText(), "expr2");
    EXPECT_EQ(FindControl<QComboBox>(page, StatArgReader::kLayerId)->currentText(), "expr");
    EXPECT_FALSE(FindControl<QWidget>(page, StatArgReader::kPercentileGroupId)->isVisibleTo(page));
    // One step back is enough to choose another statistic, which then gets a page with other
    // controls: a percentile but no output choice.
    w->back();
    ASSERT_TRUE(ChooseStatistic(*w, "Percentile"));
    w->next();
    page = dynamic_cast<StatArgReader*>(w->currentPage());
    EXPECT_EQ(FindControl<QLineEdit>(page, StatArgReader::kPercentileId)->text(), "100")
        << "read back clamped";
    EXPECT_FALSE(FindControl<QWidget>(page, StatArgReader::kOutputGroupId)->isVisibleTo(page));
    // Below the range this time. The limit is applied both to the number in the call and to the
    // one stored on Finish.
    FindControl<QLineEdit>(page, StatArgReader::kPercentileId)->setText("-7.5");
    Click(*w, StatWizardSheet::kFinishId);
    EXPECT_EQ(w->Expression(), "RowMedian('expr','Complete set',0)");
    std::string stored;
    DialogSettingProbe().ReadString("Percentile", stored);
    EXPECT_EQ(stored, "0");
}

TEST_F(StatWizardTest, AModuleStatisticTakesTheExtraArgumentsItsScriptGives) {
    // The fifth field is a script whose string result becomes the extra arguments. The first entry
    // joins "2" and "5" to the string 25, the second fails to compile, and the third is a
    // correction and not a statistic.
    StatWizardScripts() = {
        {stat_wizard::kDescriptive, "RowMedian", "Module median", "From a module.", "\"2\" + \"5\"", ""},
        {stat_wizard::kDescriptive, "RowMedian", "Broken", "", "NoSuchFunction(1)", ""},
        {stat_wizard::kCorrectionKind, "Bonferroni", "Module correction", "", "", ""},
    };
    ScopedBoxAnswers boxes;
    auto w = Open(0, true, false);
    StatArgReader* page = ToParameters(*w, "Module median");
    auto* extra = FindControl<QPushButton>(page, StatArgReader::kExtraParametersId);
    ASSERT_TRUE(extra->isVisibleTo(page));
    // Opening the page does not run the script; either Finish or the button does.
    EXPECT_FALSE(page->ScriptHasRun());
    // Finish runs the script first; its string result ends the call.
    Click(*w, StatWizardSheet::kFinishId);
    EXPECT_TRUE(page->ScriptHasRun());
    // The string is appended as it is, without quotes, after the direction argument.
    EXPECT_EQ(w->Expression(), "RowMedian('expr','Complete set',ArraysFunc_,25)");
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;

    auto broken = Open(0, true, false);
    StatArgReader* bad = ToParameters(*broken, "Broken");
    QTest::mouseClick(FindControl<QPushButton>(bad, StatArgReader::kExtraParametersId), Qt::LeftButton);
    ASSERT_EQ(boxes.Count(), 1u) << "the script's error is shown";
    // A failed script counts as run, and its extra arguments stay empty.
    EXPECT_TRUE(bad->ScriptHasRun());
    EXPECT_EQ(bad->ExtraArguments(), "");
}

} // namespace stat_wizard_sheet_test
