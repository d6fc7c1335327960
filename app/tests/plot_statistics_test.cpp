// The plot window's statistics tests: each command's figures on two profiles over eight arrays against
// values worked out by hand from the textbook formulas, the too-few messages, the report's head and the
// busy rule.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <cmath>
#include <gtest/gtest.h>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/plot_statistics.h"
#include "foundation/color_ref.h"
#include "foundation/progress_link.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"

namespace frame {
namespace {

using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// x = row 1, y = row 2 over eight arrays; the column grouping puts arrays 1-4 in "A" and 5-8 in "B".
const char* kSession = R"(CreateSession(3, 8, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1.2, 0, 2.3, 0, 2.9, 0, 4.1, 0, 5.0, 0, 6.2, 0, 6.8, 0, 8.1, 0));
SetRow(l, 2, MakeVector(2.0, 0, 1.8, 0, 3.5, 0, 3.9, 0, 6.1, 0, 5.8, 0, 7.9, 0, 8.4, 0));
)";

class PlotStatisticsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        S().RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run(kSession);
        previous_ = SetStatisticsReportShower([this](const DoStatistics& test) {
            reports_.push_back(test.ReportText());
            figures_.emplace_back(test.Statistic(), test.PValue());
        });
        plot_ = std::make_unique<views::PlotFrame>(*S().CompleteSet(), S(), true);
    }
    void TearDown() override {
        plot_.reset();
        SetStatisticsReportShower(previous_);
        WorkbenchTest::TearDown();
    }
    session::Session& S() { return frame_->GetSession(); }
    void Run(const std::string& source) {
        script::KProgram program = S().NewProgram();
        ASSERT_TRUE(program.SetSource(source)) << source;
        program.Run(ProgressLink());
    }
    void AddProfiles(int count) {
        for (int r = 1; r <= count; ++r)
            plot_->AddScriptProfile("Row(expr, " + std::to_string(r) + ")", ColorRef(), S());
    }
    void MakeGroups(bool two) {
        const std::string g = S().GetCurrentGroups(false)->Name();
        Run("GroupAdd(" + g + ", \"A\", SetQuery(1, 2, 3, 4));");
        if (two) Run("GroupAdd(" + g + ", \"B\", SetQuery(5, 6, 7, 8));");
    }
    // Runs the command, accepting its option dialog as it comes (or with `choose` applied first).
    bool Command(int command, std::function<void(QDialog&)> choose = {}) {
        OnNextModal accept([&](QWidget* w) {
            auto* dialog = static_cast<QDialog*>(w);
            if (choose) choose(*dialog);
            dialog->accept();
        });
        return OnStatisticsCommand(*plot_, command);
    }

    std::unique_ptr<views::PlotFrame> plot_;
    std::vector<std::string> reports_;
    std::vector<std::pair<double, double>> figures_;
    StatisticsReportShower previous_;
};

TEST_F(PlotStatisticsTest, TooFewProfilesOrGroupsAreSaidBeforeAnyDialog) {
    ScopedBoxAnswers boxes;
    EXPECT_TRUE(OnStatisticsCommand(*plot_, 762));
    AddProfiles(1);
    EXPECT_TRUE(OnStatisticsCommand(*plot_, 757));
    EXPECT_TRUE(OnStatisticsCommand(*plot_, 756));
    MakeGroups(false);
    EXPECT_TRUE(OnStatisticsCommand(*plot_, 763));
    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].text, "There must be at least one profile for the Kolmogorov test for normality.");
    EXPECT_EQ(asked[1].text, "There must be at least two profiles for the T-test for paired samples.");
    EXPECT_EQ(asked[2].text, "There must be at least two groups for the T-test for independent samples.");
    EXPECT_EQ(asked[3].text, "There must be at least two groups for the One way ANOVA test.");
    EXPECT_TRUE(reports_.empty());
    EXPECT_FALSE(OnStatisticsCommand(*plot_, 32770)) << "not a statistics command";
}

// Reference figures from the textbook formulas (pooled and Welch t with the Welch-Satterthwaite degrees
// of freedom, Pearson's r with its t, Spearman's rho, Kruskal-Wallis' H, the rank tests' normal
// approximations, the Kolmogorov distance), computed apart.
TEST_F(PlotStatisticsTest, EachTestGivesTheTextbookFigures) {
    AddProfiles(2);
    MakeGroups(true);
    ASSERT_EQ(S().GetCurrentGroupsConst(false)->GetCount(), 2u);
    const auto groups = [](QDialog& d) {
        d.findChild<QComboBox*>("1070")->setCurrentIndex(0);
        d.findChild<QComboBox*>("1071")->setCurrentIndex(1);
    };
    struct Case {
        int command;
        const char* name;
        double statistic;  // NaN: not compared
        double p;
        bool absolute;     // the sign depends on the order of the samples
    } cases[] = {
        {757, "T-test for paired samples", 1.5172387, 0.1729937, true},
        // Pearson's p is the one-sided p of |r|: half the two-sided 9.469884e-05.
        {760, "Pearson correlation test", 0.9661285, 4.734942e-05, false},
        {761, "Spearman rank-order correlation test", 0.9523810, NAN, false},
        {756, "T-test for independent samples", 4.4123463, 0.0045079, true},
        {33477, "Welch T-test for independent samples", 4.4123463, 0.0045522, true},
        {763, "One way ANOVA test", 19.4688, 0.0045079, false},
        {765, "Kruskal-Wallis test", 5.3333333, 0.0209213, false},
        // D against the normal of the sample's mean and (n - 1) deviation; p of (sqrt n + 0.12 + 0.11 / sqrt n) D.
        {762, "Kolmogorov test for normality", 0.1338179, 0.9972169, false},
        // Normal approximations without tie or continuity correction: W+ = 28 of 36, U = 0 of 16.
        {759, "Wilcoxon signed-ranks test", 1.4002801, 0.1614295, true},
        {758, "Mann-Witney test", 2.3094011, 0.0209213, true},
    };
    for (const Case& c : cases) {
        reports_.clear();
        figures_.clear();
        const bool twoGroups = c.command == 756 || c.command == 33477 || c.command == 758;
        ASSERT_TRUE(Command(c.command, twoGroups ? std::function<void(QDialog&)>(groups) : nullptr)) << c.name;
        ASSERT_EQ(reports_.size(), 1u) << c.name;
        const std::string head = std::string("~5") + c.name + "\r\n\r\n~1";
        EXPECT_EQ(reports_[0].substr(0, head.size()), head);
        EXPECT_GT(reports_[0].size(), head.size()) << "the test's own report follows";
        const double statistic = c.absolute ? std::fabs(figures_[0].first) : figures_[0].first;
        if (!std::isnan(c.statistic)) {
            EXPECT_NEAR(statistic, c.statistic, 2e-5 * std::fabs(c.statistic)) << c.name;
        }
        if (!std::isnan(c.p)) {
            EXPECT_NEAR(figures_[0].second, c.p, 1e-4 * c.p + 1e-7) << c.name;
        }
    }
}

// The dialogs start with the plot's x-axis profile (and y-axis profile); the group tests of the whole
// grouping never offer a simulated p-value.
TEST_F(PlotStatisticsTest, DialogsStartWithTheAxisProfilesAndHideSimulationWhereNotOffered) {
    AddProfiles(2);
    MakeGroups(true);
    auto& items = plot_->Profiles().Items();
    plot_->Settings().xAxisProfile = &items.back();
    plot_->Settings().yAxisProfile = &items.front();
    struct Seen {
        int first = -2, second = -2;
        bool simulateShown = false;
    };
    const auto look = [](Seen& seen) {
        return [&seen](QDialog& d) {
            seen.first = d.findChild<QComboBox*>("1069")->currentIndex();
            if (auto* second = d.findChild<QComboBox*>("1070")) seen.second = second->currentIndex();
            seen.simulateShown = !d.findChild<QCheckBox*>("1074")->isHidden();
        };
    };
    Seen kolmogorov, paired, anova, kruskal, wilcoxon;
    ASSERT_TRUE(Command(762, look(kolmogorov)));
    ASSERT_TRUE(Command(757, look(paired)));
    ASSERT_TRUE(Command(763, look(anova)));
    ASSERT_TRUE(Command(765, look(kruskal)));
    ASSERT_TRUE(Command(759, look(wilcoxon)));
    EXPECT_EQ(kolmogorov.first, 1);
    EXPECT_FALSE(kolmogorov.simulateShown);
    EXPECT_EQ(paired.first, 1);
    EXPECT_EQ(paired.second, 0);
    EXPECT_FALSE(paired.simulateShown);
    EXPECT_FALSE(anova.simulateShown);
    EXPECT_FALSE(kruskal.simulateShown);
    EXPECT_TRUE(wilcoxon.simulateShown);
    EXPECT_EQ(reports_.size(), 5u);
}

TEST_F(PlotStatisticsTest, TheBusyRuleHoldsForEveryTest) {
    S().RunningFlag()->store(true);
    for (int command : kStatisticsMenu) {
        if (command == 0) continue;
        EXPECT_FALSE(StatisticsCommandEnabled(command, S())) << command;
    }
    AddProfiles(2);
    EXPECT_TRUE(OnStatisticsCommand(*plot_, 33477));
    EXPECT_TRUE(reports_.empty()) << "nothing runs while a program does";
    S().RunningFlag()->store(false);
    for (int command : kStatisticsMenu) {
        if (command == 0) continue;
        EXPECT_TRUE(StatisticsCommandEnabled(command, S())) << command;
    }
}

} // namespace
} // namespace frame
