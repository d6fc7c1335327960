// The "Statistics" menu of a plot window: a test on one or two of the shown profiles at the plot's x
// entries, split by the x entries' current grouping for the group tests; each command builds a test,
// asks its options, runs it and shows its report.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace session {
class CurveItem;
class CurveList;
class Groups;
class KSubsetAccess;
class Session;
} // namespace session
namespace views {
class PlotFrame;
}

namespace frame {

class DoStatistics {
public:
    DoStatistics(session::CurveList& profiles, const session::KSubsetAccess& subset, bool axis);
    virtual ~DoStatistics() = default;

    virtual std::string TestName() const = 0;
    // Fills statistic, p-value and report; raises the test's errors.
    virtual void Compute() = 0;
    // Checks the data and asks the options; false cancels.
    virtual bool Run() = 0;
    virtual bool OffersSimulation() const { return true; }
    // Enough profiles (and groups); shows why not otherwise.
    virtual bool CheckSelection() { return true; }

    // Runs the test and shows its report; false when it was cancelled or failed.
    bool Execute();
    // The report window's text.
    std::string ReportText() const;

    float Statistic() const { return statistic_; }
    float PValue() const { return pValue_; }
    const std::string& Report() const { return report_; }

protected:
    // A warning box with string `id`, %1 the test name.
    void Warn(std::uint32_t id) const;
    // The x entries: the columns for row profiles, the rows for column profiles.
    const std::vector<std::uint32_t>& XEntries() const;

    session::CurveList* profiles_;
    const session::KSubsetAccess* subset_;
    bool axis_;
    bool simulate_ = true;
    std::string report_;
    float statistic_ = 0;
    float pValue_ = 0;
};

class DoSingleStatistics : public DoStatistics {
public:
    DoSingleStatistics(session::CurveItem* initial, session::CurveList& profiles,
                       const session::KSubsetAccess& subset, bool axis)
        : DoStatistics(profiles, subset, axis), profile_(initial) {}
    bool Run() override;
    bool CheckSelection() override;
    session::CurveItem* Profile() const { return profile_; }

protected:
    std::ostringstream name_;
    session::CurveItem* profile_;
};

class DoInpedStatistics : public DoSingleStatistics {
public:
    DoInpedStatistics(session::CurveItem* initial, session::CurveList& profiles,
                      const session::KSubsetAccess& subset, bool axis, session::Session& session);
    bool CheckSelection() override;

protected:
    // The two-group tests' dialog: a profile and two groups.
    bool RunTwoGroups(bool takeSimulate);
    std::string GroupName(int group) const;

    const session::Groups* groups_;
    int group1_ = -1;
    int group2_ = -1;
};

class DoPairedStatistics : public DoStatistics {
public:
    DoPairedStatistics(session::CurveItem* first, session::CurveItem* second, session::CurveList& profiles,
                       const session::KSubsetAccess& subset, bool axis)
        : DoStatistics(profiles, subset, axis), first_(first), second_(second) {}
    bool Run() override;

protected:
    std::ostringstream name1_;
    std::ostringstream name2_;
    session::CurveItem* first_;
    session::CurveItem* second_;
};

// Shows a finished test's report (by default the modal report window without parent); gives the previous.
using StatisticsReportShower = std::function<void(const DoStatistics& test)>;
StatisticsReportShower SetStatisticsReportShower(StatisticsReportShower shower);

// The commands of the "Statistics" menu in their order; 0 stands for a separator.
inline constexpr int kStatisticsMenu[] = {762, 0, 757, 759, 760, 761, 0, 756, 33477, 758, 763, 765};
// The menu text of a statistics command; empty for other commands.
const char* StatisticsMenuText(int command);
// Every test but "Welch t-Test" waits while the session runs a program.
bool StatisticsCommandEnabled(int command, const session::Session& session);
// Runs the command's test on the plot with the frame's default profiles; false for other commands.
bool OnStatisticsCommand(views::PlotFrame& plot, int command);

} // namespace frame
