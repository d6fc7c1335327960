// The selection statistics report against values worked out independently of it. For a population of N,
// n selected and a group of T members of which P are selected, the hypergeometric count has mean T n/N and
// variance T (n/N)(1 - n/N)(N - T)/(N - 1); z is the standardised count and p = erfc(|z| / sqrt 2). The
// reference figures come from Python's math module (no code of this program):
//   N 100, n 10, T 20, P 8: z = 4.9749371855331,    p = 6.526880098391152e-07
//   N 100, n 10, T 30, P 1: z = -1.4474937289114918, p = 0.1477586915571727
//   N 30,  n 12, T 5,  P 1: z = -0.983192080250175, p = 0.32551291189437714
#include <gtest/gtest.h>

#include "app/workbench/commands/selection_report.h"
#include "session/groups.h"

using session::Group;
using session::Groups;

namespace frame {
namespace {

std::vector<std::uint32_t> Range(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

// Entries [from, to) become members of the group.
void Join(Groups& g, const std::string& name, std::uint32_t from, std::uint32_t to) {
    Group& group = g.GetGroup(name);
    for (std::uint32_t e = from; e < to; ++e)
        g.membership[e].push_back(&group);
}

class SelectionReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Empty", "Rare", "Common", "Enriched"})
            g.AddGroup(KQuery(), name);
        // Selected: entries 0..9. "Enriched": 8 of them and 12 others; "Common": 1 of them and 29 others.
        Join(g, "Enriched", 2, 22);
        Join(g, "Common", 9, 39);
        Join(g, "Rare", 99, 100);
    }
    Groups g{100};
};

TEST_F(SelectionReportTest, ZAndPMatchTheHypergeometricReferenceAndSortByP) {
    const SelectionReport r = BuildSelectionReport("G", "", "Complete set", Range(0, 100), g, Range(0, 10));
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].name, "Enriched");
    EXPECT_EQ(r.rows[0].total, 20);
    EXPECT_EQ(r.rows[0].partial, 8);
    EXPECT_NEAR(r.rows[0].z, 4.9749371855331, 1e-5);
    EXPECT_NEAR(r.rows[0].p / 6.526880098391152e-07, 1.0, 1e-4) << "small p keep their digits";
    EXPECT_EQ(r.rows[1].name, "Common");
    EXPECT_NEAR(r.rows[1].z, -1.4474937289114918, 1e-5);
    EXPECT_NEAR(r.rows[1].p, 0.1477586915571727, 1e-6);
    // "Rare" has no selected member: z below zero, listed; "Empty" has no member and is never listed.
    EXPECT_EQ(r.rows[2].name, "Rare");
    EXPECT_EQ(r.rows[3].name, "Empty");
    EXPECT_EQ(r.rows[3].p, 2.0f);
    EXPECT_EQ(r.text.find("Empty"), std::string::npos);
    EXPECT_EQ(r.text.substr(0, r.text.find("~3Category")),
              "~5Statistics report ~1\r\n\r\nGrouping :G\r\n~3Subset:~1 Complete set\r\n\r\n"
              "~3Total number of items:~1 100\r\n~3Selected number of items:~1 10\r\n"
              "~3Expected ratio:~1 0.1\r\n\r\n");
    EXPECT_NE(r.text.find("Enriched\t20\t8\t0.4\t4.97494\t6.5"), std::string::npos) << r.text;
}

TEST_F(SelectionReportTest, SecondReferenceCase) {
    Groups small(30);
    small.AddGroup(KQuery(), "A");
    Join(small, "A", 11, 16); // 5 members, 1 of them (entry 11) among the 12 selected
    const SelectionReport r = BuildSelectionReport("G", "", "S", Range(0, 30), small, Range(0, 12));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_NEAR(r.rows[0].z, -0.983192080250175, 1e-5);
    EXPECT_NEAR(r.rows[0].p, 0.32551291189437714, 1e-5);
}

TEST_F(SelectionReportTest, OverlappingMembershipsCountInEveryGroup) {
    const SelectionReport r = BuildSelectionReport("G", "", "S", Range(0, 100), g, Range(0, 10));
    int partial = 0;
    for (const SelectionReportRow& row : r.rows)
        partial += row.partial;
    EXPECT_EQ(partial, 9) << "entry 9 is in Enriched and Common";
}

TEST_F(SelectionReportTest, NoTestWithoutASelectionOrWithEverything) {
    for (const auto& selected : {Range(0, 100), std::vector<std::uint32_t>{}}) {
        const SelectionReport r = BuildSelectionReport("G", "", "S", Range(0, 100), g, selected);
        for (const SelectionReportRow& row : r.rows) {
            EXPECT_EQ(row.z, 0.0f);
            EXPECT_EQ(row.p, 2.0f);
        }
        EXPECT_EQ(r.text.find("Enriched"), std::string::npos) << "an empty table";
    }
    EXPECT_TRUE(BuildSelectionReport("G", "", "S", Range(0, 100), g, Range(0, 100)).allSelected);
}

TEST_F(SelectionReportTest, LinkTemplateMarksTheNames) {
    EXPECT_EQ(LinkTemplateOf("<Grouping><Link>\"http://x/?q=%s\"</Link></Grouping>"), "http://x/?q=%s");
    EXPECT_EQ(LinkTemplateOf("<Grouping><Link>no quotes</Link></Grouping>"), "");
    EXPECT_EQ(LinkTemplateOf("not xml"), "");
    const SelectionReport r =
        BuildSelectionReport("G", "<a><Link>\"u\"</Link></a>", "S", Range(0, 100), g, Range(0, 10));
    EXPECT_NE(r.text.find("~6Enriched~1\t20"), std::string::npos);
}

} // namespace
} // namespace frame
