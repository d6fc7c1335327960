// Report text: runs and styles, computed tab stops, and the links' targets.
#include "analysis/statistics/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace statistics;

namespace {

// Checks how marked-up report text becomes styled runs, tab stops and link targets. A tilde and a
// digit switch the style, and LayoutReportText returns both the runs and the tab stops for one
// text. Small helpers reduce that layout to plain pairs or integers, so that tables of cases can
// be compared with ==. ResolveReportLink is tested apart from the layout: it joins a link template
// and a clicked text into a target, or gives a status that explains why there is none.
std::vector<std::pair<int, std::string>> Runs(std::string_view text) {
    std::vector<std::pair<int, std::string>> runs;
    for (const ReportRun& r : LayoutReportText(text).runs)
        runs.emplace_back(r.style, r.text);
    return runs;
}

using RunList = std::vector<std::pair<int, std::string>>;

TEST(ReportText, SwitchesCutTheTextIntoStyledRuns) {
    // Text before the first switch has style 0. An unknown digit is swallowed and still starts a
    // new run, but the style before it goes on. A switch followed directly by another leaves no
    // empty run behind.
    struct Case {
        const char* name;
        const char* text;
        RunList runs;
    } cases[] = {
        {"title then body", "~5Title~1\r\nleft\tright", {{5, "Title"}, {1, "\r\nleft\tright"}}},
        {"no switch", "plain\ttext\r\n", {{0, "plain\ttext\r\n"}}},
        {"unknown switch keeps the style", "~2a~9b~7c", {{2, "a"}, {2, "b"}, {2, "c"}}},
        {"trailing tilde dropped", "x~", {{0, "x"}}},
        {"link ends at the next switch", "~6GENE1~1 rest", {{6, "GENE1"}, {1, " rest"}}},
        {"consecutive switches", "~1~3name", {{3, "name"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Runs(c.text), c.runs);
    }
    // Only the switches are removed; the padding blank in front of 1.5 and the line break stay.
    EXPECT_EQ(ReportPlainText("~5Title~1\r\n~2 1.5~1"), "Title\r\n 1.5");
}

TEST(ReportText, StylesAsTheWindowShowsThem) {
    const ReportStyle& title = GetReportStyle(5);
    EXPECT_STREQ(title.face, "Courier New");
    EXPECT_EQ(title.points, 11.5);
    // The title is underlined without being a link, so underlining alone does not mark something
    // to click.
    EXPECT_TRUE(title.underline);
    EXPECT_FALSE(title.link);
    const ReportStyle& notes = GetReportStyle(0);
    EXPECT_STREQ(notes.face, "Arial");
    EXPECT_EQ(notes.points, 8.0);
    EXPECT_EQ(notes.red, 128);
    EXPECT_TRUE(GetReportStyle(3).italic);
    EXPECT_EQ(GetReportStyle(4).red, 192);
    EXPECT_TRUE(GetReportStyle(6).link);
    for (int s = 0; s < kReportStyleCount; ++s)
        EXPECT_EQ(GetReportStyle(s).link, s == 6) << s;
}

// Copies the stops into a vector, so that they compare directly with the expected list.
std::vector<int> Stops(std::string_view text) {
    const auto stops = LayoutReportText(text).tabStops;
    return {stops.begin(), stops.end()};
}

// Fills the computed stops up to the fixed count with regular ones 1200 apart, starting at base.
// The cases pass the last computed stop plus 1200 as base, for example 600 and then 1800, or 1200
// when nothing was computed.
std::vector<int> Regular(std::vector<int> computed, int base) {
    while (computed.size() < kReportTabStopCount) {
        computed.push_back(base);
        base += 1200;
    }
    return computed;
}

// A column is 120 units wide, so a widest field of 5 columns puts its stop at 600.
TEST(ReportText, TabStopsFollowTheWidestFields) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> stops;
    } cases[] = {
        // The second line's field counts from its line feed: widths 1 and 5, one column of 5.
        {"two lines", "a\t\r\nabcd\t\r\n", Regular({600}, 1800)},
        {"no tabs", "just text\r\n", Regular({}, 1200)},
        // Columns 3 then 2 + 4 + 2: stops at 3 and 9 columns, then (9 + 10) columns.
        {"two columns", "abc\tdef\t\r\n", Regular({360, 1080}, 2280)},
        // Widths of a last line without a line feed are not merged.
        {"open last line", "ab\t\r\nlonger line\t", Regular({240}, 1440)},
        // Switch characters count in the positions.
        {"switches count", "~3ab~1\t\r\n", Regular({720}, 1920)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stops(c.text), c.stops);
    }
}

TEST(ReportText, AtMost32ComputedStops) {
    std::string line;
    // Forty fields are more than the 32 stops, so the last eight get none.
    for (int i = 0; i < 40; ++i)
        line += "x\t";
    const std::vector<int> stops = Stops(line + "\r\n");
    ASSERT_EQ(stops.size(), 32u);
    // First field 1 column, every further one 2 (the tab before it counts), plus the gap of 2.
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ(stops[j], (1 + 4 * j) * 120) << j;
}

TEST(ReportText, LinksOpenOnlyWebAddressesWithEncodedText) {
    // The placeholder ### is replaced once, by the percent-encoded text. Quotes around the
    // template are stripped, and the scheme is compared without regard to case but kept as
    // written. Each status other than Open comes with an empty target.
    struct Case {
        const char* name;
        const char* linkTemplate;
        const char* text;
        ReportLinkStatus status;
        const char* target;
    } cases[] = {
        {"empty template", "", "ABC", ReportLinkStatus::None, ""},
        {"no placeholder", "http://example.org/", "ABC", ReportLinkStatus::NoPlaceholder, ""},
        {"plain", "http://example.org/q?term=###", "ABC-1", ReportLinkStatus::Open,
         "http://example.org/q?term=ABC-1"},
        {"first placeholder only", "https://x.org/###/###", "a", ReportLinkStatus::Open,
         "https://x.org/a/###"},
        {"quoted template", "\"http://x.org/?g=###\"", "p53", ReportLinkStatus::Open, "http://x.org/?g=p53"},
        {"text cannot break out", "http://x.org/?g=###", "a\" & rm -rf ~ #", ReportLinkStatus::Open,
         "http://x.org/?g=a%22%20%26%20rm%20-rf%20~%20%23"},
        {"upper-case scheme", "HTTPS://x.org/###", "b", ReportLinkStatus::Open, "HTTPS://x.org/b"},
        {"file path refused", "/usr/bin/###", "x", ReportLinkStatus::NotWeb, ""},
        {"other scheme refused", "javascript:###", "x", ReportLinkStatus::NotWeb, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportLink link = ResolveReportLink(c.linkTemplate, c.text);
        EXPECT_EQ(link.status, c.status);
        EXPECT_EQ(link.target, c.target);
    }
    EXPECT_EQ(ResolveReportLink("http://x/", "a").message, "Link contains no ###!");
    EXPECT_EQ(ResolveReportLink("file:///###", "a").message,
              "Only web addresses (http or https) can be opened from a report: file:///a");
}

} // namespace
