// Report text: styled runs, computed tab stops and link targets.
#include "analysis/statistics/report_text.h"

#include <algorithm>
#include <cctype>

#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"

namespace statistics {
namespace {

// Turns marked-up report text into styled runs and tab stops, and link text into addresses. One
// scan cuts the text at its "~" switches and measures the fields between tabs; the widest fields
// then set the stops for the whole text. Plain text comes from the same scan, so both outputs drop
// the same characters. Links take a separate path that fills in a template and tests the result.
// Nothing is kept between calls.
constexpr ReportStyle kStyles[kReportStyleCount] = {
    {"Arial", 8.0, 128, 128, 128, false, false, false},    // default, notes
    {"Courier New", 9.5, 0, 0, 0, false, false, false},    // running text
    {"Courier New", 9.5, 0, 0, 192, false, false, false},  // numbers
    {"Courier New", 9.5, 0, 0, 0, true, false, false},     // names and column headings
    {"Courier New", 9.5, 192, 0, 0, false, false, false},  // significance lines
    {"Courier New", 11.5, 50, 50, 50, false, true, false}, // titles
    {"Courier New", 11.5, 0, 0, 192, false, true, true},   // links
};

constexpr int kTwipsBetweenDefaultStops = 1200;
// Space after the last computed column before the regular stops begin, in character columns.
constexpr int kColumnsAfterLast = 10;
// Space between two computed columns, in character columns.
constexpr int kColumnGap = 2;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // The unsigned copy keeps bytes above 127 non-negative, as isalnum requires, and keeps the
        // shifted value within the 16 hex digits.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

const ReportStyle& GetReportStyle(int style) {
    return kStyles[std::clamp(style, 0, kReportStyleCount - 1)];
}

ReportLayout LayoutReportText(std::string_view text) {
    ReportLayout layout;
    int style = 0;
    std::string run;
    // Closes the run under the style it was collected in, so it must be called before the style
    // changes.
    const auto flush = [&] {
        if (!run.empty()) layout.runs.push_back({style, std::move(run)});
        run.clear();
    };
    std::vector<int> columnMax, lineWidths;
    std::size_t fieldStart = 0; // position of the previous tab or line feed; the first line counts from 0
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '~') {
            flush();
            if (pos + 1 < text.size()) {
                const char d = text[pos + 1];
                // The second character is consumed whatever it is, so a tab or line feed right
                // after "~" neither ends a field nor reaches a run.
                if (d >= '0' && d < '0' + kReportStyleCount) style = d - '0';
                ++pos;
            }
            continue;
        }
        if (c == '\t') {
            // The width is a distance in source positions and includes the separator before the
            // field, except at the start of the text: "ab\tcde\t" gives 2, then 4.
            lineWidths.push_back(static_cast<int>(pos - fieldStart));
            fieldStart = pos;
        } else if (c == '\n') {
            if (lineWidths.size() > columnMax.size()) columnMax.resize(lineWidths.size(), 0);
            for (std::size_t j = 0; j < lineWidths.size(); ++j)
                columnMax[j] = std::max(columnMax[j], lineWidths[j]);
            lineWidths.clear();
            fieldStart = pos;
        }
        run += c;
    }
    flush();
    const int k = std::min(static_cast<int>(columnMax.size()), kReportTabStopCount);
    int column = 0;
    for (int j = 0; j < k; ++j) {
        // Widest fields of 10 and 6 columns give stops at columns 10 and 10 + 6 + 2 = 18, that is
        // 1200 and 2160 twips.
        column = j == 0 ? columnMax[0] : column + columnMax[j] + kColumnGap;
        layout.tabStops[j] = column * kTwipsPerColumn;
    }
    // After a last computed column of 18, the regular stops begin at (18 + 10) * 120 = 3360 twips
    // and go on to 4560.
    const int base = k > 0 ? (column + kColumnsAfterLast) * kTwipsPerColumn : kTwipsBetweenDefaultStops;
    for (int j = k; j < kReportTabStopCount; ++j)
        layout.tabStops[j] = base + (j - k) * kTwipsBetweenDefaultStops;
    return layout;
}

std::string ReportPlainText(std::string_view text) {
    std::string plain;
    for (const ReportRun& run : LayoutReportText(text).runs)
        plain += run.text;
    return plain;
}

ReportLink ResolveReportLink(std::string_view linkTemplate, std::string_view linkText) {
    ReportLink link;
    if (linkTemplate.empty()) return link;
    const std::size_t at = linkTemplate.find("###");
    if (at == std::string_view::npos) {
        link.status = ReportLinkStatus::NoPlaceholder;
        link.message = "Link contains no ###!";
        return link;
    }
    std::string target(linkTemplate.substr(0, at));
    // Only the link text is encoded; "a b&c" goes in as "a%20b%26c", while the template's own
    // characters stay as written.
    target += PercentEncode(linkText);
    target += linkTemplate.substr(at + 3);
    // Templates may come enclosed in double quotes, as the command line of old wanted them.
    const auto notSpace = [](unsigned char ch) { return !std::isspace(ch); };
    // Trimming has to come before the quote test, which looks only at the outermost characters.
    target.erase(target.begin(), std::find_if(target.begin(), target.end(), notSpace));
    target.erase(std::find_if(target.rbegin(), target.rend(), notSpace).base(), target.end());
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    const bool web = StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://");
    // Encoding has already removed spaces and control characters from the link text, so one found
    // here comes from the template. Bytes above 127 pass.
    const bool printable =
        std::all_of(target.begin(), target.end(), [](unsigned char ch) { return ch > ' ' && ch != 127; });
    if (!web || !printable) {
        link.status = ReportLinkStatus::NotWeb;
        link.message = ArgString(LoadResString(kStrLinkNotWeb)).Arg(target).Text();
        return link;
    }
    link.status = ReportLinkStatus::Open;
    link.target = std::move(target);
    return link;
}

} // namespace statistics
