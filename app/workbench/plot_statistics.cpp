// The plot window's statistics tests. The option dialogs show the profiles by their report text; the tests
// themselves are the sample test drivers, which raise their errors as script errors.
#include "app/workbench/plot_statistics.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <iterator>
#include <utility>
#include <vector>

#include "analysis/statistics/sample_test_drivers.h"
#include "analysis/statistics/test_kernel.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "dialogs/curve_list_box.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/question.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/plots/plot_frame.h"

using session::CurveItem;
using session::CurveList;

namespace frame {

namespace {

// The option dialogs 766 (one profile), 764 (two profiles) and 767 (a profile and two groups).
class StatOptionsDlg : public QDialog {
public:
    // The layout depends on the arguments: one or two profile lists, two group lists when `groups`
    // is given, and the Simulate box. The object names count up from 1069 for profiles and from
    // 1070 for groups. They would meet at 1070 with two profile lists and groups together, but the
    // tests here never ask for both.
    StatOptionsDlg(int id, const std::string& caption, CurveList& profiles, int profileLists,
                   bool simulation, const session::Groups* groups)
        : QDialog(nullptr), profiles_(profiles) {
        setObjectName(QString::number(id));
        setWindowTitle(QString::fromStdString(caption));
        auto* layout = new QVBoxLayout(this);
        auto* sample = new QGroupBox(profileLists == 2 ? tr("Samples") : tr("Sample"), this);
        auto* sampleLayout = new QVBoxLayout(sample);
        // Each list holds all profiles in the order of Items(). Select and Chosen rely on this,
        // since they turn a row number into a profile and back.
        for (int i = 0; i < profileLists; ++i) {
            auto* list = new QComboBox(sample);
            list->setObjectName(QString::number(1069 + i));
            for (const CurveItem& c : profiles.Items())
                list->addItem(QString::fromStdString(CurveItemText(c)));
            sampleLayout->addWidget(list);
            lists_.push_back(list);
        }
        layout->addWidget(sample);
        if (groups) {
            auto* split = new QGroupBox(tr("Differentiating Groups"), this);
            auto* splitLayout = new QVBoxLayout(split);
            splitLayout->addWidget(
                new QLabel(tr("These groups provide the entries which belong to the two independent samples"), split));
            for (int i = 0; i < 2; ++i) {
                auto* list = new QComboBox(split);
                list->setObjectName(QString::number(1070 + i));
                for (std::size_t g = 0; g < groups->GetCount(); ++g)
                    list->addItem(QString::fromStdString(groups->GetName(g)));
                // The lists start on the first and second group. With a single group the second
                // list gets -1, meaning no choice, which RunTwoGroups refuses.
                list->setCurrentIndex(static_cast<int>(i) < list->count() ? i : -1);
                splitLayout->addWidget(list);
                groupLists_.push_back(list);
            }
            layout->addWidget(split);
        }
        simulate_ = new QCheckBox(tr("Simulate"), this);
        simulate_->setObjectName("1074");
        // The box is made in every case and only hidden when not wanted, so Simulate() needs no
        // null check.
        simulate_->setVisible(simulation);
        layout->addWidget(simulate_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    // The profile is found by its address, so it must be an element of this very list. With three
    // profiles, a pointer to the second stops at row 1. A pointer from elsewhere runs on to row 3,
    // which is not below the size, so nothing is selected; null ends the same way.
    void Select(int list, const CurveItem* profile) {
        int row = 0;
        for (const CurveItem& c : profiles_.Items()) {
            if (&c == profile) break;
            ++row;
        }
        lists_[static_cast<std::size_t>(list)]->setCurrentIndex(
            profile && row < static_cast<int>(profiles_.Size()) ? row : -1);
    }
    // Returns the list's own element, not a copy, so the pointer stays usable after the dialog is
    // gone. Null means that no row is chosen.
    CurveItem* Chosen(int list) const {
        const int row = lists_[static_cast<std::size_t>(list)]->currentIndex();
        if (row < 0 || row >= static_cast<int>(profiles_.Size())) return nullptr;
        return &*std::next(profiles_.Items().begin(), row);
    }
    // Gives -1 when no group is chosen. Call it only on a dialog made with groups, as the vector
    // is empty otherwise.
    int Group(int list) const { return groupLists_[static_cast<std::size_t>(list)]->currentIndex(); }
    // This is read after exec() has returned, when the closed dialog makes every child invisible.
    // isHidden() still tells whether the box itself was hidden, while isVisible() would then be
    // false in every case.
    bool Simulate() const { return !simulate_->isHidden() && simulate_->isChecked(); }

private:
    // A reference to the caller's list, which must keep its length and order while the dialog is
    // in use.
    CurveList& profiles_;
    std::vector<QComboBox*> lists_;
    std::vector<QComboBox*> groupLists_;
    QCheckBox* simulate_ = nullptr;
};

// Holds the function that shows a finished report. By default that is a modal dialog;
// SetStatisticsReportShower puts another in its place.
StatisticsReportShower& Shower() {
    static StatisticsReportShower shower = [](const DoStatistics& test) {
        Tstatreportdialog dialog(nullptr, test.ReportText());
        dialog.exec();
    };
    return shower;
}

std::string ReportForm(const CurveItem& profile) {
    std::ostringstream os;
    profile.GetProgram().PrintReport(os);
    return os.str();
}

} // namespace

// Returns the function used so far, so that the caller can put it back later.
StatisticsReportShower SetStatisticsReportShower(StatisticsReportShower shower) {
    return std::exchange(Shower(), std::move(shower));
}

// ---------------------------------------------------------------- the bases

DoStatistics::DoStatistics(CurveList& profiles, const session::KSubsetAccess& subset, bool axis)
    : profiles_(&profiles), subset_(&subset), axis_(axis) {}

// The entries the test runs over: the subset's rows when axis_ is set, otherwise its columns.
// OnStatisticsCommand passes !IsRows(), so a plot of rows is tested over the columns.
const std::vector<std::uint32_t>& DoStatistics::XEntries() const {
    const session::Subset& s = subset_->GetSubset();
    return axis_ ? s.Rows().Entries() : s.Columns().Entries();
}

void DoStatistics::Warn(std::uint32_t id) const {
    ShowMessageBox(ArgMessageBox(id, message_box::Ok | message_box::IconWarning).Arg(TestName()));
}

std::string DoStatistics::ReportText() const {
    return "~5" + TestName() + "\r\n\r\n~1" + report_;
}

// The frame of every test: Run asks for the options, Compute does the work and writes report_, and
// the shower presents the result. False means the test was cancelled, lacked its input or failed,
// and in those cases no report is shown.
bool DoStatistics::Execute() {
    if (!Run()) return false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor takes the wait cursor away on every way out of the block, the failing one
        // included. The block ends before the shower runs, so the report does not open under a
        // wait cursor.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            // Compute hands out the address of report_, so it is emptied first and nothing from an
            // earlier run can remain in it.
            report_.clear();
            Compute();
        } catch (const std::exception& e) {
            session::ShowErrorBox(e);
            return false;
        }
    }
    Shower()(*this);
    return true;
}

// One profile is enough here; the tests on groups check more.
bool DoSingleStatistics::CheckSelection() {
    if (!profiles_->Empty()) return true;
    Warn(178);
    return false;
}

bool DoSingleStatistics::Run() {
    if (!CheckSelection()) return false;
    StatOptionsDlg dialog(766, TestName(), *profiles_, 1, OffersSimulation(), nullptr);
    // The profile given to the constructor is only a suggestion. If it is null the list starts
    // without a choice, and pressing OK without choosing one ends the test.
    dialog.Select(0, profile_);
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen(0)) return false;
    simulate_ = dialog.Simulate();
    profile_ = dialog.Chosen(0);
    // The text is added to name_, which is not emptied here. OnStatisticsCommand makes a new test
    // object for each command, so it starts empty there.
    name_ << ReportForm(*profile_);
    return true;
}

DoInpedStatistics::DoInpedStatistics(CurveItem* initial, CurveList& profiles, const session::KSubsetAccess& subset,
                                     bool axis, session::Session& session)
    : DoSingleStatistics(initial, profiles, subset, axis), groups_(session.GetCurrentGroupsConst(axis)) {}

// Profiles are checked before groups, so only one warning appears. At least two groups are needed;
// no current groups at all counts as too few and gives the same warning.
bool DoInpedStatistics::CheckSelection() {
    if (profiles_->Empty()) {
        Warn(178);
        return false;
    }
    if (groups_ && groups_->GetCount() > 1) return true;
    Warn(180);
    return false;
}

// Shared by the three tests that compare two groups. The members are set only after the dialog is
// accepted with a profile and both groups chosen, so a cancelled dialog changes none of them.
bool DoInpedStatistics::RunTwoGroups(bool takeSimulate) {
    if (!CheckSelection()) return false;
    StatOptionsDlg dialog(767, TestName(), *profiles_, 1, true, groups_);
    dialog.Select(0, profile_);
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen(0) || dialog.Group(0) < 0 || dialog.Group(1) < 0)
        return false;
    profile_ = dialog.Chosen(0);
    group1_ = dialog.Group(0);
    group2_ = dialog.Group(1);
    // The box is shown for every two-group test; only the rank test reads it.
    simulate_ = takeSimulate && dialog.Simulate();
    return true;
}

// The index must come from an accepted dialog, as a missing choice of -1 would turn into a huge
// number in the cast.
std::string DoInpedStatistics::GroupName(int group) const {
    return groups_->GetName(static_cast<std::size_t>(group));
}

// A pair needs two profiles in the list, so a single one is turned away before the dialog opens.
bool DoPairedStatistics::Run() {
    if (profiles_->Size() < 2) {
        Warn(179);
        return false;
    }
    StatOptionsDlg dialog(764, TestName(), *profiles_, 2, OffersSimulation(), nullptr);
    dialog.Select(0, first_);
    dialog.Select(1, second_);
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen(0) || !dialog.Chosen(1)) return false;
    first_ = dialog.Chosen(0);
    second_ = dialog.Chosen(1);
    // Compute passes these two texts to the drivers as the names of the samples.
    name1_ << ReportForm(*first_);
    name2_ << ReportForm(*second_);
    simulate_ = dialog.Simulate();
    return true;
}

// ---------------------------------------------------------------- the tests

namespace {

class KolgomorovTest : public DoSingleStatistics {
public:
    using DoSingleStatistics::DoSingleStatistics;
    std::string TestName() const override { return "Kolmogorov test for normality"; }
    bool OffersSimulation() const override { return false; }
    void Compute() override {
        // This driver reports through the shared error text. The text is emptied first, so that
        // one left by an earlier test is not taken for this one's. ThrowTestError then turns an
        // error into an exception, which Execute catches.
        statistics::TestErrorText().clear();
        statistics::TestNormality(profile_->GetValue(), XEntries(), statistic_, pValue_, &report_);
        statistics::ThrowTestError();
    }
};

// One class serves the four paired tests: kind_ picks the name, the driver and whether simulation
// is offered. A new kind needs a case in both switches.
class PairedTest : public DoPairedStatistics {
public:
    enum Kind { kT, kWilcoxon, kPearson, kSpearman };
    PairedTest(Kind kind, CurveItem* a, CurveItem* b, CurveList& list, const session::KSubsetAccess& s, bool axis)
        : DoPairedStatistics(a, b, list, s, axis), kind_(kind) {}
    std::string TestName() const override {
        switch (kind_) {
        case kT:
            return "T-test for paired samples";
        case kWilcoxon:
            return "Wilcoxon signed-ranks test";
        case kPearson:
            return "Pearson correlation test";
        case kSpearman:
            return "Spearman rank-order correlation test";
        }
        return {};
    }
    // The t-test's driver takes no simulate argument, so the box is hidden for it.
    bool OffersSimulation() const override { return kind_ != kT; }
    void Compute() override {
        const RefTable& a = first_->GetValue();
        const RefTable& b = second_->GetValue();
        const statistics::SampleNames names{name1_.str(), name2_.str()};
        switch (kind_) {
        case kT:
            statistics::TestPairedT(a, b, XEntries(), statistic_, pValue_, names, &report_);
            break;
        case kWilcoxon:
            statistics::TestPairedSignedRank(a, b, simulate_, XEntries(), statistic_, pValue_, names, &report_);
            break;
        case kPearson:
            statistics::TestPairedPearson(a, b, simulate_, XEntries(), statistic_, pValue_, names, &report_);
            break;
        case kSpearman:
            statistics::TestPairedSpearman(a, b, simulate_, XEntries(), statistic_, pValue_, names, &report_);
            break;
        }
    }

private:
    Kind kind_;
};

class TwoGroupTest : public DoInpedStatistics {
public:
    enum Kind { kT, kWelch, kManWitney };
    TwoGroupTest(Kind kind, CurveItem* initial, CurveList& list, const session::KSubsetAccess& s, bool axis,
                 session::Session& session)
        : DoInpedStatistics(initial, list, s, axis, session), kind_(kind) {}
    std::string TestName() const override {
        return kind_ == kT ? "T-test for independent samples"
               : kind_ == kWelch ? "Welch T-test for independent samples"
                                 : "Mann-Witney test";
    }
    // Has no effect on the dialog of this class, because RunTwoGroups shows the box without
    // asking.
    bool OffersSimulation() const override { return false; }
    // Only the rank test passes true, so a ticked box is dropped for both t-tests.
    bool Run() override { return RunTwoGroups(kind_ == kManWitney); }
    void Compute() override {
        // The samples are named after the two chosen groups, not after the profile.
        const statistics::SampleNames names{GroupName(group1_), GroupName(group2_)};
        // The Welch test and the independent t-test share one driver; its last argument is true
        // for Welch.
        if (kind_ == kManWitney)
            statistics::TestTwoGroupsRankSum(profile_->GetValue(), simulate_, XEntries(), *groups_, group1_, group2_,
                                             statistic_, pValue_, names, &report_);
        else
            statistics::TestTwoGroupsT(profile_->GetValue(), XEntries(), *groups_, group1_, group2_, statistic_,
                                       pValue_, names, &report_, kind_ == kWelch);
    }

private:
    Kind kind_;
};

class GroupsTest : public DoInpedStatistics {
public:
    GroupsTest(bool anova, CurveItem* initial, CurveList& list, const session::KSubsetAccess& s, bool axis,
               session::Session& session)
        : DoInpedStatistics(initial, list, s, axis, session), anova_(anova) {}
    std::string TestName() const override { return anova_ ? "One way ANOVA test" : "Kruskal-Wallis test"; }
    bool OffersSimulation() const override { return false; }
    // These tests compare all groups at once, so the dialog with a single profile list is enough
    // and no pair of groups is asked for.
    bool Run() override { return DoSingleStatistics::Run(); }
    void Compute() override {
        // From the plot window these never simulate.
        if (anova_)
            statistics::TestGroupsAnova(profile_->GetValue(), false, XEntries(), *groups_, statistic_, pValue_,
                                        &report_);
        else
            statistics::TestGroupsKruskalWallis(profile_->GetValue(), false, XEntries(), *groups_, statistic_,
                                                pValue_, &report_);
    }

private:
    bool anova_;
};

} // namespace

// Also decides which ids are tests at all: an empty text means the id is unknown, and
// StatisticsCommandEnabled and OnStatisticsCommand both rely on that.
const char* StatisticsMenuText(int command) {
    switch (command) {
    case 762:
        return "Kolmogorov Normal";
    case 757:
        return "T-Test (paired)";
    case 759:
        return "Wilcoxon Paired";
    case 760:
        return "Pearson";
    case 761:
        return "Spearman";
    case 756:
        return "T-Test (independent)";
    case 33477:
        return "Welch t-Test";
    case 758:
        return "Man-Witney";
    case 763:
        return "Anova";
    case 765:
        return "Kruskal Wallis";
    default:
        return "";
    }
}

bool StatisticsCommandEnabled(int command, const session::Session& session) {
    return *StatisticsMenuText(command) != '\0' && !session.IsRunning();
}

// The result tells whether the id is a test, not whether the test succeeded. A cancelled or failed
// test, or one refused because a program is running, still returns true.
bool OnStatisticsCommand(views::PlotFrame& plot, int command) {
    if (*StatisticsMenuText(command) == '\0') return false;
    // A test reads the profiles' values and the subset, which a running program changes.
    if (plot.GetSession().IsRunning()) return true;
    CurveList& list = plot.Profiles();
    const session::KSubsetAccess& subset = plot.Subset();
    // The same flag picks the entries in XEntries and the current groups in DoInpedStatistics, so
    // both refer to the same axis.
    const bool axis = !plot.IsRows();
    session::Session& session = plot.GetSession();
    CurveItem* x = plot.DefaultXProfile();
    switch (command) {
    case 762:
        // The test is a temporary that lives until Execute returns. It keeps only pointers to the
        // plot's profiles and subset, so both must last that long.
        KolgomorovTest(x, list, subset, axis).Execute();
        break;
    case 757:
    case 759:
    case 760:
    case 761: {
        // For example 759 gives kWilcoxon, and 761 matches none of the comparisons and falls
        // through to kSpearman.
        const PairedTest::Kind kind = command == 757   ? PairedTest::kT
                                      : command == 759 ? PairedTest::kWilcoxon
                                      : command == 760 ? PairedTest::kPearson
                                                       : PairedTest::kSpearman;
        PairedTest(kind, x, plot.DefaultYProfile(), list, subset, axis).Execute();
        break;
    }
    case 756:
    case 33477:
    case 758: {
        // 758 is what remains after the two comparisons and gives kManWitney.
        const TwoGroupTest::Kind kind = command == 756     ? TwoGroupTest::kT
                                        : command == 33477 ? TwoGroupTest::kWelch
                                                           : TwoGroupTest::kManWitney;
        TwoGroupTest(kind, x, list, subset, axis, session).Execute();
        break;
    }
    // Only 763 and 765 arrive here, as unknown ids were turned away at the top. An id added to
    // StatisticsMenuText without a case of its own would run as the Kruskal-Wallis test.
    default:
        GroupsTest(command == 763, x, list, subset, axis, session).Execute();
        break;
    }
    return true;
}

} // namespace frame
