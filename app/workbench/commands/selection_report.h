// The selection statistics report: how the selected entries fall into the groups of their axis, with a
// z-score and a two-sided p-value per group for over- or under-representation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace session {
class Groups;
} // namespace session

namespace frame {

class CMainFrame;

struct SelectionReportRow {
    std::string name;
    int total = 0;   // memberships over the population
    int partial = 0; // memberships over the selected entries
    double ratio = 0;
    float z = 0;
    float p = 2;
};

struct SelectionReport {
    bool allSelected = false; // the selection is the whole population
    std::string linkTemplate;
    std::vector<SelectionReportRow> rows; // every group, ascending p (stable)
    std::string text;                     // in the report window's "~n" codes
};

// Hypergeometric model with the normal approximation: z = (P - T n/N) / sqrt(T (N-T)/(N-1) (1-n/N) n/N),
// p = 2 (1 - Phi(|z|)), computed as erfc(|z| / sqrt 2) so that small p keep their digits. A group without
// members, a selection of everything or of nothing, and a population of one give z 0 and p 2 (no test).
SelectionReport BuildSelectionReport(const std::string& groupingName, const std::string& groupingComment,
                                     const std::string& subsetName,
                                     const std::vector<std::uint32_t>& population,
                                     const session::Groups& groups,
                                     const std::vector<std::uint32_t>& selected);

// The text between double quotes of the "Link" element of the grouping's hidden comment; empty when there
// is none.
std::string LinkTemplateOf(const std::string& hiddenComment);

// "_GENE_ Selection to Statistics Report" (33507) and the column form (33508).
void ReportSelection(CMainFrame& frame, bool rows);
// The report window, modal, over a finished report.
void ShowSelectionReport(CMainFrame& frame, const SelectionReport& report);

} // namespace frame
