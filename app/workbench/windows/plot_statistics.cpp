// The plot window's statistics tests. The option dialogs show the profiles by their report text; the tests
// themselves are the sample test drivers, which raise their errors as script errors.
#include "app/workbench/windows/plot_statistics.h"

#include <QApplication>
#include <QDialog>
#include <utility>
#include <vector>

#include "analysis/statistics/sample_test_drivers.h"
#include "analysis/statistics/test_kernel.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "analysis/statistics/ui/stat_test_dlgs.h"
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

// The default is set up on first use and shows the report in a modal window, so Execute returns
// only after that window is closed. A replacement can take the finished test without any window.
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

// The previous shower is returned so that a caller can put it back. An empty function must not be
// installed: Execute calls the shower without testing it and outside its try block.
StatisticsReportShower SetStatisticsReportShower(StatisticsReportShower shower) {
    return std::exchange(Shower(), std::move(shower));
}

// ---------------------------------------------------------------- the bases

DoStatistics::DoStatistics(CurveList& profiles, const session::KSubsetAccess& subset, bool axis)
    : profiles_(&profiles), subset_(&subset), axis_(axis) {}

// axis_ is true for column profiles, whose x entries are the subset's rows, and false for row
// profiles, whose x entries are its columns. The reference points to the subset's own list, so the
// subset must stay unchanged while a test uses it.
const std::vector<std::uint32_t>& DoStatistics::XEntries() const {
    const session::Subset& s = subset_->GetSubset();
    return axis_ ? s.Rows().Entries() : s.Columns().Entries();
}

void DoStatistics::Warn(std::uint32_t id) const {
    ShowMessageBox(ArgMessageBox(id, message_box::Ok | message_box::IconWarning).Arg(TestName()));
}

// The name and the report each get their own mark in front, with an empty line between them. The
// ANOVA test gives "~5One way ANOVA test", the empty line, then "~1" and the report, which has its
// text only once Compute has run.
std::string DoStatistics::ReportText() const {
    return "~5" + TestName() + "\r\n\r\n~1" + report_;
}

bool DoStatistics::Execute() {
    // The options are asked before the wait cursor is set, so the dialog is used with the normal
    // pointer. A false result covers both a cancelled dialog and data that failed the check.
    if (!Run()) return false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor takes the wait cursor off on every way out of the block, also when
        // Compute throws. An override cursor left on Qt's stack would stay for the whole
        // application.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            report_.clear();
            Compute();
        } catch (const std::exception& e) {
            session::ShowErrorBox(e);
            return false;
        }
    }
    // The block above has ended, so the normal cursor is back before the report appears. A failed
    // test returned earlier and shows only its error box, never a partly filled report.
    Shower()(*this);
    return true;
}

bool DoSingleStatistics::CheckSelection() {
    if (!profiles_->Empty()) return true;
    Warn(178);
    return false;
}

// CheckSelection is virtual, so a group test that uses this method gets the check for groups as
// well as the one for profiles. An accepted dialog without a profile counts as cancelled, and the
// profile the test started with is kept in that case.
bool DoSingleStatistics::Run() {
    if (!CheckSelection()) return false;
    StatTest1Dlg dialog(TestName(), *profiles_, profile_, nullptr, OffersSimulation());
    if (dialog.exec() != QDialog::Accepted || !dialog.profile) return false;
    simulate_ = OffersSimulation() && dialog.simulate;
    profile_ = dialog.profile;
    // The text is appended to the stream, so a second Run on the same object would leave both
    // names in it. The menu commands build a new test object each time.
    name_ << ReportForm(*profile_);
    return true;
}

DoInpedStatistics::DoInpedStatistics(CurveItem* initial, CurveList& profiles, const session::KSubsetAccess& subset,
                                     bool axis, session::Session& session)
    : DoSingleStatistics(initial, profiles, subset, axis), groups_(session.GetCurrentGroupsConst(axis)) {}

bool DoInpedStatistics::CheckSelection() {
    if (profiles_->Empty()) {
        Warn(178);
        return false;
    }
    // The session may have no current grouping for this axis, so the pointer is tested before the
    // count. A single group is not enough either: there must be at least two to compare. The
    // methods that dereference groups_ later rely on this check.
    if (groups_ && groups_->GetCount() > 1) return true;
    Warn(180);
    return false;
}

bool DoInpedStatistics::RunTwoGroups(bool takeSimulate) {
    if (!CheckSelection()) return false;
    IndepTTestDlg dialog(TestName(), *profiles_, profile_, *groups_, nullptr, true);
    if (dialog.exec() != QDialog::Accepted || !dialog.profile || dialog.group1 < 0 || dialog.group2 < 0)
        return false;
    profile_ = dialog.profile;
    group1_ = dialog.group1;
    // Both group numbers are at least 0 here, since a dialog accepted without one of the groups
    // has already returned false. GroupName depends on that when it casts the number to an
    // unsigned index.
    group2_ = dialog.group2;
    // The box is shown for every two-group test; only the rank test reads it.
    simulate_ = takeSimulate && dialog.simulate;
    return true;
}

std::string DoInpedStatistics::GroupName(int group) const {
    return groups_->GetName(static_cast<std::size_t>(group));
}

// Makes its own check for two profiles instead of going through CheckSelection, whose default for
// this branch of classes accepts anything. With one profile it shows warning 179 and no dialog.
bool DoPairedStatistics::Run() {
    if (profiles_->Size() < 2) {
        Warn(179);
        return false;
    }
    StatTest2Dlg dialog(TestName(), *profiles_, first_, second_, nullptr, OffersSimulation());
    if (dialog.exec() != QDialog::Accepted || !dialog.profile1 || !dialog.profile2) return false;
    first_ = dialog.profile1;
    second_ = dialog.profile2;
    name1_ << ReportForm(*first_);
    name2_ << ReportForm(*second_);
    // For a test that offers no simulation this becomes false whatever the dialog holds, which
    // replaces the member's initial true.
    simulate_ = OffersSimulation() && dialog.simulate;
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
        // The driver leaves its error in a text outside this object, so the text is emptied first;
        // ThrowTestError then judges this run alone and not something an earlier test left there.
        statistics::TestErrorText().clear();
        statistics::TestNormality(profile_->GetValue(), XEntries(), statistic_, pValue_, &report_);
        statistics::ThrowTestError();
    }
};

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
    // Only the paired T-test has no simulation, and its driver call below takes no such argument.
    // The other three pass simulate_ on as the dialog set it.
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
    bool OffersSimulation() const override { return false; }
    // Only the rank test takes over the dialog's simulation box. With the box ticked, simulate_ is
    // true for kManWitney and false for kT and kWelch.
    bool Run() override { return RunTwoGroups(kind_ == kManWitney); }
    // The T-test and the Welch test share one driver and differ only in its last argument, which
    // is true for Welch. The sample names here are the names of the two groups, not those of
    // profiles as in the paired tests.
    void Compute() override {
        const statistics::SampleNames names{GroupName(group1_), GroupName(group2_)};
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
    // Skips the two-group dialog, as these tests compare all groups at once and need only a
    // profile. The base class's Run still calls the CheckSelection that demands two or more
    // groups, so groups_ is not null in Compute.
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

// Also serves as the list of known commands: the two functions below take an empty text to mean
// that a command is not a statistics one. A new test therefore needs its text here, or it stays
// disabled and is never run.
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

// While a program runs, this is false for every test, 33477 included; for an unknown command it is
// always false.
bool StatisticsCommandEnabled(int command, const session::Session& session) {
    return *StatisticsMenuText(command) != '\0' && !session.IsRunning();
}

bool OnStatisticsCommand(views::PlotFrame& plot, int command) {
    // False tells the caller that the command belongs to someone else. Every known command gives
    // true, even if the session is busy, the dialog is cancelled or the test fails, because the
    // result of Execute is not passed on.
    if (*StatisticsMenuText(command) == '\0') return false;
    // A test reads the profiles' values and the subset, which a running program changes.
    if (plot.GetSession().IsRunning()) return true;
    CurveList& list = plot.Profiles();
    const session::KSubsetAccess& subset = plot.Subset();
    const bool axis = !plot.IsRows();
    session::Session& session = plot.GetSession();
    // The default profiles are only what the dialogs start with; the test uses the ones chosen
    // there. The paired tests take the y profile as their second one.
    CurveItem* x = plot.DefaultXProfile();
    switch (command) {
    case 762:
        KolgomorovTest(x, list, subset, axis).Execute();
        break;
    case 757:
    case 759:
    case 760:
    case 761: {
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
        const TwoGroupTest::Kind kind = command == 756     ? TwoGroupTest::kT
                                        : command == 33477 ? TwoGroupTest::kWelch
                                                           : TwoGroupTest::kManWitney;
        TwoGroupTest(kind, x, list, subset, axis, session).Execute();
        break;
    }
    // Only 763 and 765 can arrive here, since unknown commands were turned away at the top. 763
    // gives ANOVA and 765 Kruskal-Wallis; a newly added command without its own case would also
    // run as Kruskal-Wallis.
    default:
        GroupsTest(command == 763, x, list, subset, axis, session).Execute();
        break;
    }
    return true;
}

} // namespace frame
