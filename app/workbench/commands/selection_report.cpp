// Counts are taken over memberships, so with overlapping groups an entry counts in every group it is in.
#include "app/workbench/commands/selection_report.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"

using session::Group;
using session::Groups;
using session::KSelection;
using session::KSubsetAccess;
using session::Session;
using session::Subset;

namespace frame {

// A plain text search that gives an empty string as soon as a tag or a quote is missing, so one
// emptiness test tells BuildSelectionReport whether there is a link.
std::string LinkTemplateOf(const std::string& hiddenComment) {
    const std::size_t open = hiddenComment.find("<Link>");
    if (open == std::string::npos) return {};
    const std::size_t close = hiddenComment.find("</Link>", open);
    if (close == std::string::npos) return {};
    // The opening tag is six characters long. With it at 0 and a quoted abc after it, close is 11,
    // the body is the 5 characters from 6 on, and the quotes at 0 and 4 leave abc.
    const std::string body = hiddenComment.substr(open + 6, close - open - 6);
    const std::size_t q1 = body.find('"');
    const std::size_t q2 = q1 == std::string::npos ? q1 : body.find('"', q1 + 1);
    return q2 == std::string::npos ? std::string() : body.substr(q1 + 1, q2 - q1 - 1);
}

SelectionReport BuildSelectionReport(const std::string& groupingName, const std::string& groupingComment,
                                     const std::string& subsetName,
                                     const std::vector<std::uint32_t>& population, const Groups& groups,
                                     const std::vector<std::uint32_t>& selected) {
    SelectionReport report;
    const float N = static_cast<float>(population.size());
    const float n = static_cast<float>(selected.size());
    // Comparing sizes is enough only because the selected entries are drawn from the population,
    // as ReportSelection does; the function itself does not check it.
    report.allSelected = selected.size() == population.size();
    report.linkTemplate = LinkTemplateOf(groupingComment);
    const std::size_t G = groups.GetCount();
    std::vector<int> total(G, 0), partial(G, 0);
    // Adds one to each group an entry belongs to, so the totals can sum to more than the
    // population. Null groups and indices outside 0 to G-1 are skipped, which keeps the writes
    // inside the vectors.
    const auto count = [&](const std::vector<std::uint32_t>& entries, std::vector<int>& into) {
        for (std::uint32_t e : entries)
            for (const Group* g : groups.GroupsOf(e))
                if (g && g->index >= 0 && static_cast<std::size_t>(g->index) < G)
                    ++into[static_cast<std::size_t>(g->index)];
    };
    count(population, total);
    count(selected, partial);
    const float h = 1.0f / N;
    const float e = h * n;
    for (std::size_t k = 0; k < G; ++k) {
        SelectionReportRow row;
        row.name = groups.GetName(k);
        row.total = total[k];
        row.partial = partial[k];
        row.ratio = total[k] ? static_cast<double>(partial[k]) / total[k] : 0.0;
        // Each excluded case would put a zero under the fraction bar: no members, nothing
        // selected, everything selected, or N - 1 for a population of one.
        if (total[k] != 0 && !report.allSelected && n > 0 && N > 1) {
            const float T = static_cast<float>(total[k]);
            // For 100 entries, 20 selected and a group of 10 with 5 selected, 2 are expected and
            // the variance is 10 * (1 - 9/99) * 0.8 * 0.2 = 1.45, so z is 3 / 1.21 = 2.49 and p
            // about 0.013.
            row.z = (static_cast<float>(partial[k]) - T * h * n) /
                    std::sqrt(T * (1.0f - (T - 1.0f) / (N - 1.0f)) * (1.0f - e) * h * n);
            row.p = static_cast<float>(std::erfc(std::fabs(static_cast<double>(row.z)) / std::sqrt(2.0)));
        }
        report.rows.push_back(row);
    }
    // Groups with equal p keep their group order, and untested groups, with p 2, sort behind the
    // tested ones.
    std::stable_sort(report.rows.begin(), report.rows.end(),
                     [](const SelectionReportRow& a, const SelectionReportRow& b) { return a.p < b.p; });

    std::ostringstream os;
    os << "~5Statistics report ~1\r\n\r\nGrouping :" << groupingName << "\r\n";
    os << "~3Subset:~1 " << subsetName << "\r\n\r\n";
    os << "~3Total number of items:~1 " << N << "\r\n";
    os << "~3Selected number of items:~1 " << n << "\r\n";
    // This is the selected share of the population, 0.2 for 20 of 100, the value to compare each
    // group's ratio with.
    os << "~3Expected ratio:~1 " << e << "\r\n\r\n";
    os << "~3Category~1\t~3Total~1\t~3Partial~1\t~3Ratio~1\t~3z-Score~1\t~3p-Value~1\r\n";
    for (const SelectionReportRow& r : report.rows) {
        // The rows are sorted, so the first untested one ends the table. The groups left out of
        // the text are still in report.rows.
        if (!(r.p <= 1.0f)) break;
        if (report.linkTemplate.empty())
            os << r.name;
        else
            os << "~6" << r.name << "~1";
        os << "\t" << r.total << "\t" << r.partial << "\t" << r.ratio << "\t" << r.z << "\t" << r.p << "\r\n";
    }
    report.text = os.str();
    return report;
}

void ShowSelectionReport(CMainFrame& frame, const SelectionReport& report) {
    Tstatreportdialog dialog(&frame, report.text);
    dialog.linkTemplate = report.linkTemplate;
    dialog.exec();
}

void ReportSelection(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    const KSelection* selection = session.GetSelectionConst(rows);
    // The subset and the grouping are checked before anything is counted; a missing one is raised
    // to the caller and no window opens.
    KSubsetAccess* subset = session.CurrentSubset();
    if (!subset || subset->IsEmpty()) throw KError("Accessing undefined reference!");
    Groups* groups = session.GetCurrentGroups(rows);
    if (!groups) throw KError("Accessing undefined reference!");
    const Subset& s = subset->GetSubset();
    const std::vector<std::uint32_t>& population = rows ? s.Rows().Entries() : s.Columns().Entries();
    // Only selected entries of the current subset count. Without a selection object the list stays
    // empty, no group is tested and the table has no rows.
    std::vector<std::uint32_t> chosen;
    for (std::uint32_t e : population)
        if (selection && selection->IsSelected(e)) chosen.push_back(e);
    // A grouping without an owning variable is reported under its own name and without links,
    // since the link template comes from the owner's hidden comment.
    const script::VariableRecord* owner = groups->owner;
    const SelectionReport report = BuildSelectionReport(owner ? owner->name : groups->Name(),
                                                        owner ? owner->hiddenComment : std::string(),
                                                        subset->GetName(), population, *groups, chosen);
    // This is a notice, not a stop: the report still opens, with its totals but no table rows,
    // because no group was tested.
    if (report.allSelected)
        platform::qt::ShowBox(&frame,
                              "The number of items meeting the criterion equals the total number of items.",
                              message_box::Ok);
    ShowSelectionReport(frame, report);
}

} // namespace frame
