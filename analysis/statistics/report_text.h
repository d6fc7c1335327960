// Report text: plain 8-bit text with "\r\n" line ends, tab-separated fields and two-character style switches
// ("~" and a digit 0 to 6), cut into styled runs with one set of computed tab stops, and the link targets of
// its style-6 runs. The report window of the workbench shows what LayoutReportText gives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace statistics {

struct ReportStyle {
    const char* face;
    double points;
    std::uint8_t red, green, blue;
    bool italic, underline, link;
};

inline constexpr int kReportStyleCount = 7;
inline constexpr int kReportTabStopCount = 32;
inline constexpr int kTwipsPerColumn = 120;

// Style 0 (the default, before any switch) to 6; no style is bold and only style 6 is a link.
const ReportStyle& GetReportStyle(int style);

struct ReportRun {
    int style = 0;
    std::string text;
};

struct ReportLayout {
    std::vector<ReportRun> runs;                     // in text order, switches removed, empty runs left out
    std::array<int, kReportTabStopCount> tabStops{}; // twips, for every paragraph of the text
};

// Cuts the text at its switches. A switch character other than 0 to 6 keeps the style in force (both
// characters are removed); a "~" at the very end is dropped.
ReportLayout LayoutReportText(std::string_view text);

// The text without its switches, as the report window copies it.
std::string ReportPlainText(std::string_view text);

// What a click on link text does with the window's link template.
enum class ReportLinkStatus {
    None,          // empty template: links do nothing
    NoPlaceholder, // the template holds no "###": `message` is "Link contains no ###!"
    NotWeb,        // the filled-in target is not an http or https address: `message` says so
    Open,          // `target` is the address to hand to the desktop's opener
};

struct ReportLink {
    ReportLinkStatus status = ReportLinkStatus::None;
    std::string target;
    std::string message;
};

// The template's first "###" replaced by the link text, percent-encoded so that names cannot change the
// address beyond their own place in it; double quotes around the template are removed. Only http and https
// addresses are opened, by the desktop's opener with an argument vector, never through a command line.
ReportLink ResolveReportLink(std::string_view linkTemplate, std::string_view linkText);

} // namespace statistics
