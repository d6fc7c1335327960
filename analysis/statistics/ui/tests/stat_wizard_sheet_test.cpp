// The statistics wizard: the statistics it offers, the call its pages build and what that call computes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>

#include "analysis/statistics/stat_wizard_scripts.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/function.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"

using session::Session;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

int RowOf(const StatWizardSheet& w, const std::string& name) {
    for (std::size_t i = 0; i < w.Entries().size(); ++i)
        if (w.Entries()[i].name == name) return static_cast<int>(i);
    return -1;
}

class StatWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = testing_support::MakeStatWizardSession();
        saved_ = StatWizardScripts();
    }
    void TearDown() override { StatWizardScripts() = saved_; }
    std::unique_ptr<Session> session_;
    std::vector<StatWizardScript> saved_;
};

TEST_F(StatWizardTest, TheListHoldsTheStatisticsOverALayerAndTheModulesEntries) {
    StatWizardScripts().push_back(
        {kStatScriptFunctionCall, "StatTTestIndep", "Module t", "from a module", "", ""});
    StatWizardScripts().push_back({kStatScriptOnePopulation, "NoSuchStatistic", "Missing", "", "x", ""});
    StatWizardSheet wizard(*session_, nullptr, session_->FindVariable("Complete set"), nullptr, false);
    EXPECT_EQ(wizard.windowTitle(), "Statistics Wizard");
    const auto& entries = wizard.Entries();
    ASSERT_GE(entries.size(), 3u);
    for (const StatWizardEntry& e : entries) {
        if (e.kind != 0) continue;
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.function, nullptr);
        EXPECT_TRUE(e.function->ReturnType()->IsSameType(script::GetType<RefTable>()));
    }
    EXPECT_NE(RowOf(wizard, "StatTTestIndep(lyr, sub, grp, group1, group2, pvalue)"), -1) << [&] {
        std::string all;
        for (const auto& e : entries)
            all += e.name + "\n";
        return all;
    }();
    // The modules' entries follow the table's, in load order; one whose function is not there says so.
    EXPECT_EQ(entries[entries.size() - 2].name, "Module t");
    ASSERT_NE(entries[entries.size() - 2].function, nullptr);
    EXPECT_EQ(entries.back().function, nullptr);
    wizard.List()->setCurrentRow(static_cast<int>(entries.size()) - 2);
    EXPECT_EQ(FindControl<QLabel>(&wizard, StatWizardSheet::kDescriptionId)->text(), "from a module");
    wizard.List()->setCurrentRow(static_cast<int>(entries.size()) - 1);
    std::string reason;
    EXPECT_EQ(wizard.BuildCall(reason), "");
    EXPECT_EQ(reason, "The function NoSuchStatistic is not defined.");
}

TEST_F(StatWizardTest, FinishHoldsTheCallOfTheArgumentsChosenAndItComputesTheTest) {
    StatWizardSheet wizard(*session_, nullptr, session_->FindVariable("Complete set"), nullptr, false);
    const int row = RowOf(wizard, "StatTTestIndep(lyr, sub, grp, group1, group2, pvalue)");
    ASSERT_GE(row, 0);
    ScopedBoxAnswers boxes;
    OnNextModal act([&](QWidget*) {
        wizard.List()->setCurrentRow(row);
        wizard.next();
        EXPECT_TRUE(FindControl<QRadioButton>(&wizard, StatWizardSheet::kColumnsId)->isChecked());
        auto* groups = FindControl<QComboBox>(&wizard, StatWizardSheet::kFirstArgumentId + 2);
        if (!groups) return wizard.reject();
        EXPECT_EQ(groups->currentText(), "Array_group") << "the groupings of the arrays";
        EXPECT_EQ(FindControl<QSpinBox>(&wizard, StatWizardSheet::kFirstArgumentId + 4)->value(), 2);
        QTest::mouseClick(FindControl<QPushButton>(&wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        if (wizard.isVisible()) wizard.reject();
    });
    ASSERT_EQ(wizard.exec(), QDialog::Accepted) << (boxes.Count() ? boxes.Asked()[0].text : std::string());
    EXPECT_EQ(wizard.program, "StatTTestIndep('expr', 'Complete set', 'Array_group', 1, 2, false)");
    EXPECT_TRUE(wizard.rows) << "a test over the arrays gives one value per gene";
    // The pooled t of each gene, as SciPy gives it (analysis/statistics/tests/data/README.md).
    script::KProgram p = session_->NewProgram();
    ASSERT_TRUE(p.SetSource(wizard.program));
    ASSERT_TRUE(session_->RunProgram(p));
    const auto* t = static_cast<const RefTable*>(p.GetResultValue()->value);
    ASSERT_EQ(t->Count(), 3u);
    EXPECT_NEAR(t->At(0).value, -3.3924695, 1e-4);
    EXPECT_NEAR(t->At(1).value, 0.52255205, 1e-4);
    EXPECT_NEAR(t->At(2).value, -0.5694948, 1e-4);
    // The next wizard offers the statistic chosen last.
    StatWizardSheet again(*session_, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(again.List()->currentRow(), row);
}

TEST_F(StatWizardTest, AModulesExtraArgumentsEndTheCallAndAreNotAsked) {
    StatWizardScripts().push_back(
        {kStatScriptFunctionCall, "StatTTestIndep", "t of A and B", "", "", "1;2; true"});
    StatWizardSheet wizard(*session_, nullptr, session_->FindVariable("Complete set"), nullptr, false);
    wizard.List()->setCurrentRow(static_cast<int>(wizard.Entries().size()) - 1);
    wizard.show();
    wizard.next();
    EXPECT_NE(FindControl<QComboBox>(&wizard, StatWizardSheet::kFirstArgumentId + 2), nullptr);
    EXPECT_EQ(FindControl<QSpinBox>(&wizard, StatWizardSheet::kFirstArgumentId + 3), nullptr)
        << "the groups' numbers come with the entry";
    std::string reason;
    EXPECT_EQ(wizard.BuildCall(reason), "StatTTestIndep('expr', 'Complete set', 'Array_group', 1, 2, true)")
        << reason;
}

TEST_F(StatWizardTest, FinishWithoutAGroupingSaysWhatIsMissing) {
    StatWizardSheet wizard(*session_, nullptr, session_->FindVariable("Complete set"), nullptr, true);
    const int row = RowOf(wizard, "StatTTestIndep(lyr, sub, grp, group1, group2, pvalue)");
    ASSERT_GE(row, 0);
    ScopedBoxAnswers boxes;
    OnNextModal act([&](QWidget*) {
        wizard.List()->setCurrentRow(row);
        wizard.next();
        // Only the genes' groupings are offered; with none chosen Finish keeps the wizard open.
        auto* groups = FindControl<QComboBox>(&wizard, StatWizardSheet::kFirstArgumentId + 2);
        EXPECT_LT(groups->findText("Array_group"), 0);
        groups->setCurrentIndex(-1);
        QTest::mouseClick(FindControl<QPushButton>(&wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        EXPECT_TRUE(wizard.isVisible());
        wizard.reject();
    });
    EXPECT_EQ(wizard.exec(), QDialog::Rejected);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Choose the grp.");
    EXPECT_EQ(wizard.program, "");
}

} // namespace
