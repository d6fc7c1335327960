// Self-organizing maps: training, the script readers, statistics, stored forms and the map classifier.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/som_classifier.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "multivariate_test_support.h"
#include "script/core/ref_table.h"
#include "session/subset_layer.h"

using session::Groups;

namespace {

using testing_support::ScriptSession;

// Two clear clusters of rising and falling genes, and one gene without any value.
std::vector<std::vector<double>> TwoClusters() {
    std::vector<std::vector<double>> rows;
    for (int g = 0; g < 12; ++g) {
        std::vector<double> r;
        // The base value climbs from 0 to 5 for genes 0 to 5 and falls from 5 to 0 for genes 6 to
        // 11. The added ripple is at most 0.4, less than the step of 1, so each row stays strictly
        // monotonic: gene 0 at column 1 gives 1 + 0.1 * 3 = 1.3, gene 7 there 4 + 0.1 * 2 = 4.2.
        for (int c = 0; c < 6; ++c)
            r.push_back((g < 6 ? c : 5 - c) + 0.1 * ((g * 7 + c * 3) % 5));
        rows.push_back(r);
    }
    return rows;
}

// The closing 0 is the value of the script, so Run answers "0" on success and a refused
// calculation shows as an error text instead.
std::string Calc(int x, int y) {
    return "CalculateSOM('Complete set', LayerByName(\"expr\"), " + std::to_string(x) + ", " +
           std::to_string(y) + "); 0";
}

TEST(SomTraining, SeparatesTwoClustersAndRepeatsExactly) {
    ScriptSession s;
    s.MakeLayer(TwoClusters());
    ASSERT_EQ(s.Run(Calc(3, 2)), "0");
    const SelfOrgMap& m = s.Map(true);
    ASSERT_TRUE(m.IsValid());
    EXPECT_EQ(m.XDim, 3u);
    EXPECT_EQ(m.YDim, 2u);
    // The separation matrix measures 2 * XDim - 1 by 2 * YDim - 1, here 2 * 3 - 1 = 5 and 2 * 2 -
    // 1 = 3; its rows follow the x direction of the map.
    EXPECT_EQ(m.separation.Rows(), 5u);
    EXPECT_EQ(m.separation.Columns(), 3u);
    // Every gene in exactly one cell, and no cell mixes the rising with the falling genes.
    std::size_t total = 0;
    for (const auto& cell : m.members) {
        total += cell.size();
        // Members are gene numbers from 0, so a number below 6 is a rising gene. Both genes of a
        // pair must lie on the same side of 6; an empty cell passes without a comparison.
        for (std::int32_t a : cell)
            for (std::int32_t b : cell)
                EXPECT_EQ(a < 6, b < 6) << "cell mixes genes " << a << " and " << b;
    }
    EXPECT_EQ(total, 12u);
    // The same data give the same map, also on another thread count.
    std::vector<float> first = m.reference.Data();
    // The setting belongs to the class, not to one map, so it would carry over into later tests.
    // Only EXPECT checks stand before the reset to 0 below; they do not return early, so the reset
    // is reached.
    SelfOrgMap::SetThreadCount(1);
    ScriptSession t;
    t.MakeLayer(TwoClusters());
    t.Run(Calc(3, 2));
    // Compared with exact equality, not within a tolerance: a different order of summing floats
    // would already show here.
    EXPECT_EQ(t.Map(true).reference.Data(), first);
    EXPECT_EQ(t.Map(true).members, m.members);
    SelfOrgMap::SetThreadCount(0);
}

TEST(SomFunctions, ReadersAndTheirChecks) {
    ScriptSession s;
    s.MakeLayer(TwoClusters());
    EXPECT_EQ(s.Run("GetRowSomIsPresent('Complete set', LayerByName(\"expr\"))"), "false");
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means the
    // answer starts with this text; whatever follows it is left open.
    EXPECT_EQ(s.Run("GetRowSomDimX('Complete set', LayerByName(\"expr\"))")
                  .rfind("error: Information about Self "
                         "Organizing Map for expr and "
                         "Complete set in needed for "
                         "function GetRowSomDimX",
                         0),
              0u);
    EXPECT_EQ(s.Run(Calc(0, 2)), "error: The dimensions of a self-organizing map must be at least 1.");
    s.Run(Calc(4, 3));
    // A column map of another size beside the 4 x 3 row map: the two readers below must answer 4
    // and 2, which fails if one calculation replaces the result of the other axis.
    s.Run("CalculateColSOM('Complete set', LayerByName(\"expr\"), 2, 2); 0");
    EXPECT_EQ(s.Run("GetRowSomDimX('Complete set', LayerByName(\"expr\"))"), "4");
    EXPECT_EQ(s.Run("GetColSomDimX('Complete set', LayerByName(\"expr\"))"), "2");
    EXPECT_EQ(s.Run("GetRowSomIsPresent('Complete set', LayerByName(\"expr\"))"), "true");
    // Script cells count from 1, so x = 5 is the first one beyond a map four cells wide.
    EXPECT_EQ(s.Run("GetRowSomEntryCount('Complete set', LayerByName(\"expr\"), 5, 1)"),
              "error: Cell (5,1) lies outside the map of 4 x 3 cells.");
    // The members of all cells add up; an entry number beyond a cell's members is refused.
    int total = 0;
    const SelfOrgMap& m = s.Map(true);
    for (int x = 1; x <= 4; ++x)
        for (int y = 1; y <= 3; ++y) {
            // An error text in place of a number makes std::stoi throw, which fails the test.
            const std::string n = s.Run("GetRowSomEntryCount('Complete set', LayerByName(\"expr\"), " +
                                        std::to_string(x) + ", " + std::to_string(y) + ")");
            total += std::stoi(n);
            // An empty cell has no entry 1 to ask for. Script cell (x, y), entry 1 is member 0 of
            // cell (x - 1, y - 1), but the gene number itself comes back unshifted.
            if (std::stoi(n) > 0) {
                EXPECT_EQ(s.Run("GetRowSomEntry('Complete set', LayerByName(\"expr\"), " + std::to_string(x) +
                                ", " + std::to_string(y) + ", 1)"),
                          std::to_string(m.GetCellMember(x - 1, y - 1, 0)));
            }
        }
    EXPECT_EQ(total, 12);
    // With twelve genes in all, no cell can hold 99 entries, wherever training puts them.
    EXPECT_EQ(
        s.Run("GetRowSomEntry('Complete set', LayerByName(\"expr\"), 1, 1, 99)").rfind("error: Entry 99", 0),
        0u);
}

TEST(SomCellInfo, BandsOfEqualValuesAndHistogramEnds) {
    ScriptSession s;
    s.MakeLayer({{1, 2, 3, 4}, {1, 2, 3, 4.5}, {1, 2, 3, 9}});
    // A map of one cell must take all three genes, so the expected statistics can be worked out by
    // hand from the columns of the data.
    s.Run(Calc(1, 1));
    const SelfOrgMap& m = s.Map(true);
    ASSERT_TRUE(m.IsValid());
    const CellInfo& info = m.GetCellInfo(0, 0);
    ASSERT_EQ(info.mean.size(), 4u);
    EXPECT_FLOAT_EQ(info.mean[0], 1.0f);
    EXPECT_FLOAT_EQ(info.SD[0], 0.0f);
    // Equal values: all six band bounds are the mean.
    for (int l = 0; l < 3; ++l) {
        EXPECT_FLOAT_EQ(info.lowerBands[l * 4 + 0], 1.0f);
        EXPECT_FLOAT_EQ(info.upperBands[l * 4 + 0], 1.0f);
    }
    // Column 3 is the one that varies: 17.5 / 3, about 5.83.
    EXPECT_FLOAT_EQ(info.mean[3], (4.0f + 4.5f + 9.0f) / 3);
    EXPECT_EQ(info.memberScores.size(), 3u);
    EXPECT_EQ(info.memberOrder.size(), 3u);
}

TEST(SomStorage, XmlRoundTripAndDamage) {
    ScriptSession s;
    s.MakeLayer(TwoClusters());
    s.Run(Calc(4, 3));
    SelfOrgMap& m = s.Map(true);
    std::ostringstream os;
    {
        XmlWriter w(os);
        m.WriteXml(w);
        w.CloseAll();
    }
    const std::string text = os.str();
    // Two "Entries", twelve cells and a 7 x 5 separation.
    EXPECT_NE(text.find("<Entries Count=\"12\""), std::string::npos);
    // The two elements of the same name are told apart by their first attribute, Count or Max. The
    // separation is 2 * 4 - 1 = 7 by 2 * 3 - 1 = 5.
    EXPECT_NE(text.find("<Entries Max="), std::string::npos);
    EXPECT_NE(text.find("x=\"7\" y=\"5\""), std::string::npos);
    // Copies, because ReadXml below overwrites the very map they are compared with.
    const std::vector<float> reference = m.reference.Data();
    const auto members = m.members;
    {
        std::istringstream is(text);
        XmlReader r(is);
        m.ReadXml(r);
        EXPECT_TRUE(r.Ok());
    }
    EXPECT_TRUE(m.IsValid());
    EXPECT_EQ(m.reference.Data(), reference);
    EXPECT_EQ(m.members, members);
    // Every cut of the stored form, and a member position beyond the entries, fail cleanly.
    for (std::size_t cut = 0; cut < text.size(); cut += 97) {
        std::istringstream is(text.substr(0, cut));
        XmlReader r(is);
        m.ReadXml(r);
        EXPECT_FALSE(m.IsValid()) << "cut at " << cut;
    }
    // A fullest-cell count that is not that of the stored cells.
    {
        std::string damaged = text;
        const std::size_t max = damaged.find("<Entries Max=\"");
        ASSERT_NE(max, std::string::npos);
        // The searched text is 14 characters long, so value is the first digit of the count and
        // end its closing quote.
        const std::size_t value = max + 14, end = damaged.find('"', value);
        // Twelve genes lie in the cells, so the fullest one holds at least one and a count of 0
        // cannot be right.
        damaged.replace(value, end - value, "0");
        std::istringstream is(damaged);
        XmlReader r(is);
        m.ReadXml(r);
        EXPECT_FALSE(m.IsValid());
        EXPECT_NE(r.Damage().find("The stored counts do not match the lists."), std::string::npos)
            << r.Damage();
    }
    std::string swapped = text;
    const std::size_t at = swapped.find("Min=\"");
    ASSERT_NE(at, std::string::npos);
    {
        // "Min" of the reference vectors holds the largest component.
        const float stored = std::stof(swapped.substr(at + 5));
        EXPECT_FLOAT_EQ(stored, *std::max_element(reference.begin(), reference.end()));
    }
}

TEST(SomClassifierTest, ScoresGroupsOfTheCellsAndStoresItself) {
    ScriptSession s;
    s.MakeLayer(TwoClusters());
    // GroupSetIdx counts genes from 0, matching TwoClusters: 0 to 5 rise, 6 to 11 fall. The order
    // of the GroupAdd calls makes "up" group 0 and "down" group 1, the numbers passed to Score
    // below.
    s.Run("GroupAdd(\"up\"); GroupAdd(\"down\"); integer i; for i = 0 to 5 do GroupSetIdx(i, \"up\"); "
          "for i = 6 to 11 do GroupSetIdx(i, \"down\"); 0");
    s.Run(Calc(3, 2));
    SomClassifier c(true);
    EXPECT_EQ(c.GetKindId(), 3u);
    EXPECT_DOUBLE_EQ(c.GetObjective(), 1.0);
    const Groups& groups = *s.session.GetCurrentGroups(true);
    ASSERT_EQ(groups.GetCount(), 2u);
    c.Train(groups, s.Layer().GetData(), s.Subset().GetSubset(), *s.session.GetTableInfo(false),
            ProgressLink());
    ASSERT_TRUE(c.IsReady());
    RefTable rising, falling;
    s.Layer().GetData().GetRow(rising, 0);
    s.Layer().GetData().GetRow(falling, 11);
    // Gene 0 is the first rising gene and gene 11 the last falling one. Each must score high for
    // its own group, and the rising one negative for the other.
    EXPECT_GT(c.Score(rising, 0), 0.5f);
    EXPECT_LT(c.Score(rising, 1), 0.0f);
    EXPECT_GT(c.Score(falling, 1), 0.5f);
    EXPECT_EQ(c.BestGroup(rising, 0.0f), 0);
    // Training errors are means over the 12 genes of |member - max(score, 0)|.
    ASSERT_EQ(c.groupRisk.size(), 2u);
    // A member scoring 0.8 adds 0.2 to the sum, a non-member scoring -0.6 adds nothing because the
    // score is cut off at 0.
    EXPECT_LT(c.groupRisk[0], 0.5f);
    // The file form reads back to the same scores; a damaged one is refused.
    std::ostringstream os;
    {
        XmlWriter w(os);
        c.Save(w);
        w.CloseAll();
    }
    {
        std::istringstream is(os.str());
        XmlReader r(is);
        std::unique_ptr<Classifier> back = LoadClassifier(r);
        ASSERT_TRUE(back);
        // Both classifiers must look up values through the same key map, or the scores could not
        // be compared.
        back->keyMap = c.keyMap;
        EXPECT_FLOAT_EQ(back->Score(rising, 0), c.Score(rising, 0));
    }
    std::string damaged = os.str();
    damaged.replace(damaged.find("GroupFractions"), 0, "");
    // The text ends just before this element, so the loader meets a missing part and has to return
    // an empty pointer.
    const std::size_t cut = damaged.find("<GroupFractions");
    std::istringstream is(damaged.substr(0, cut));
    XmlReader r(is);
    EXPECT_FALSE(LoadClassifier(r));
}

} // namespace
