// Tests of imputation, layer text files and the Lowess functions, run as scripts over a small session
// stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builtin_test_support.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/text_streams.h"

using session::Subset;

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::LayerCalculator;

// 4 x 3 pairs (10 r + c, 0.5) with the pairs (1, 1) and (3, 0) missing.
KElement Fill(std::uint32_t r, std::uint32_t c) {
    if ((r == 1 && c == 1) || (r == 3 && c == 0)) return KElement::Absent();
    return KElement(static_cast<float>(10 * r + c), 0.5f);
}

// Scripts read layer l and write layer d, which starts out missing everywhere. The row keys g0 to
// g3 and column keys a0 to a2 are what the layer files use to name rows and columns.
class LayerFileFunctionsTest : public ::testing::Test {
public:
    void TestBody() override {}
    LayerFileFunctionsTest() : calc(4, 3) {
        calc.Layer("l", Fill);
        calc.Layer("d");
        Subset& all = calc.SubsetOf("all");
        // Rows 0 and 2 with the full subset as parent. LowessCol fits on the former and predicts
        // on the rows of the root, so the parent link matters there.
        calc.SubsetOf("s", {0, 2}).SetParent(&all);
        // AddField's result is one above the index that SetValue and SetKeyField take, hence the
        // subtraction.
        const int rowField = calc.rowTable.AddField("Key") - 1;
        for (std::uint32_t r = 0; r < 4; ++r)
            calc.rowTable.SetValue(rowField, r, "g" + std::to_string(r));
        calc.rowTable.SetKeyField(rowField);
        const int columnField = calc.columnTable.AddField("Array") - 1;
        for (std::uint32_t c = 0; c < 3; ++c)
            calc.columnTable.SetValue(columnField, c, "a" + std::to_string(c));
        calc.columnTable.SetKeyField(columnField);
    }
    // Returns the script's output, or the error text if it failed, so a single comparison covers
    // both outcomes. Where a test ignores the result, a failing script shows up only in the checks
    // that follow.
    std::string Run(const std::string& text) {
        std::string out;
        const std::string error = ErrorOf([&] { out = calc.Run(text); });
        return error.empty() ? out : error;
    }
    // Indices here count from 0, whereas scripts count from 1: Pair("l", 0, 1) is
    // GetDataElement(l, 1, 2).
    KElement Pair(const char* layer, std::uint32_t r, std::uint32_t c) {
        return calc.LayerNamed(layer).At(r, c);
    }
    LayerCalculator calc;
};

TEST_F(LayerFileFunctionsTest, ImputationFromVectorsAndMeasurements) {
    Run("ImputeRow(d, l, AverageRow(l, s))");
    // The subset's column average: values 1 and 21 spread the error to sqrt(200 / 2 + 0.5 / 4).
    EXPECT_FLOAT_EQ(Pair("d", 1, 1).value, 11.0f);
    // Under the root, 200 is the sum of squared distances of 1 and 21 from 11, and 0.5 is the sum
    // of the two squared errors of 0.5. Together that is 100 + 0.125.
    EXPECT_NEAR(Pair("d", 1, 1).error, std::sqrt(100.125), 1e-4);
    // A pair that is present is copied with its error, whatever the substitute vector holds at
    // that position.
    EXPECT_EQ(Pair("d", 2, 2), Pair("l", 2, 2));
    Run("ImputeCol(d, l, Const(7.0))");
    EXPECT_EQ(Pair("d", 3, 0), KElement(7, 0));
    // ImputeCol looks up the substitute by row. Row 3 is past the two elements, and the result is
    // a present zero, not a missing pair.
    Run("VECTOR v; Add(v, 1.0); Add(v, 2.0); ImputeCol(d, l, v)");
    EXPECT_EQ(Pair("d", 3, 0), KElement(0, 0)) << "a substitute past the vector's end";
    // An error of -1 makes the substitute itself missing. The previous run left a present pair at
    // (1, 1), so finding it absent shows that the cell was written.
    Run("ImputeMeas(d, l, Element(0, 0 - 1))");
    EXPECT_FALSE(Pair("d", 1, 1).IsPresent());
    Run("ImputeMeas(d, l, Element(4, 1))");
    EXPECT_EQ(Pair("d", 1, 1), KElement(4, 1));
}

TEST_F(LayerFileFunctionsTest, NearestNeighbours) {
    // With no neighbours to average, the gaps are filled with a present zero.
    Run("ImputeKnnEuclid(d, l, 0)");
    EXPECT_EQ(Pair("d", 1, 1), KElement(0, 0));
    EXPECT_EQ(Pair("d", 3, 0), KElement(0, 0));
    // Rows 0 and 2 are equally near to row 1; the first in row order is taken.
    Run("ImputeKnnEuclid(d, l, 1)");
    // Over the shared columns 0 and 2, row 1 (10, 12) differs by 10 in each from both row 0 (0, 2)
    // and row 2 (20, 22). Row 0 wins the tie and supplies its value 1.
    EXPECT_FLOAT_EQ(Pair("d", 1, 1).value, 1.0f);
    Run("ImputeKnnPearson(d, l, 0 - 1)");
    EXPECT_TRUE(Pair("d", 1, 1).IsPresent());
}

TEST_F(LayerFileFunctionsTest, LayerFilesRoundTrip) {
    const std::filesystem::path dir = testing_support::TestTempDir();
    const std::string keyed = (dir / "keyed.txt").string();
    const std::string plain = (dir / "plain.txt").string();
    Run("LayerToFile(l, all, \"" + keyed + "\", true)");
    // Binary mode keeps the line ends as written, so the comparison below also pins the carriage
    // returns.
    std::ifstream in(keyed, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "\ta0\ta1\ta2\r\ng0\t0\t1\t2\r\ng1\t10\t0\t12\r\ng2\t20\t21\t22\r\ng3\t0\t31\t32\r\n");
    // The file holds values only. With true as the last argument the cells read get error 0, which
    // turns the missing cells of d into present ones.
    Run("LayerFromFile(d, \"" + keyed + "\", true)");
    EXPECT_EQ(Pair("d", 0, 2), KElement(2, 0));
    EXPECT_EQ(Pair("d", 3, 2), KElement(32, 0));
    EXPECT_EQ(Pair("d", 1, 1), KElement(0, 0)) << "a missing pair is written as its value";
    // Without the header the first row is lost when reading back.
    Run("LayerToFile(l, all, \"" + plain + "\")");
    // A marker in the first row: it survives the next read only if that row's line is skipped as
    // the header.
    calc.LayerNamed("d").At(0, 0) = KElement(-5, -1);
    // With false the errors of d are left alone; the 0 expected at (2, 1) comes from the earlier
    // read.
    Run("LayerFromFile(d, \"" + plain + "\", false)");
    EXPECT_EQ(Pair("d", 0, 0), KElement(-5, -1));
    EXPECT_EQ(Pair("d", 2, 1), KElement(21, 0));
}

TEST_F(LayerFileFunctionsTest, LayerFileReadingIsChecked) {
    const std::filesystem::path file = testing_support::TestTempDir() / "damaged.txt";
    // The g2 line has a bad field for column 1, yet 8 still lands in column 2, because a bad field
    // keeps its place. 9 and 10 are the two fields beyond the last column, and the blank last line
    // is not counted as an unknown key.
    std::ofstream(file, std::ios::binary) << "header\n\"g1\"\t5\t6\n"
                                          << "unknown\t1\t2\n"
                                          << "g2\t7\tx\t8\t9\t10\n\n";
    calc.LayerNamed("d").At(1, 0) = KElement(1, -1);
    std::string status;
    const StatusSink old = SetStatusSink([&](const std::string& t) { status = t; });
    Run("LayerFromFile(d, \"" + file.string() + "\", false)");
    // The sink captures the local status by reference, so the old one has to be back before this
    // test returns.
    SetStatusSink(old);
    EXPECT_EQ(Pair("d", 1, 0), KElement(5, -1)) << "quoted key; errors kept";
    EXPECT_EQ(Pair("d", 2, 0), KElement(7, -1));
    EXPECT_EQ(Pair("d", 2, 2), KElement(8, -1));
    EXPECT_EQ(status,
              "LayerFromFile skipped 1 lines with an unknown key, 2 fields beyond the last column and 1 "
              "fields that are not numbers.");
    // A file that cannot be read changes nothing; one that cannot be written is refused.
    EXPECT_EQ(Run("LayerFromFile(d, \"" + (file.parent_path() / "none.txt").string() + "\", true)"), "false");
    // The failed read asked for errors to be reset, so the kept -1 shows that it stopped before
    // touching the layer.
    EXPECT_EQ(Pair("d", 1, 0), KElement(5, -1));
    EXPECT_EQ(Run("LayerToFile(l, all, \"" + (file.parent_path() / "no" / "such.txt").string() + "\")"),
              "Could noy open file in LayerToFile.\n");
}

TEST_F(LayerFileFunctionsTest, LowessFunctions) {
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) {
            // A constant l makes the fit exactly 2 everywhere, and the 9 in d marks cells that
            // Lowess leaves alone.
            calc.LayerNamed("l").At(r, c) = KElement(2.0f, 0.5f);
            calc.LayerNamed("d").At(r, c) = KElement(9.0f, 0.0f);
        }
    // Intensity is row + 1, so a fit on rows 0 and 2 covers intensities 1 to 3: row 1 lies inside
    // that range and row 3, at 4, outside.
    calc.Layer("i", [](std::uint32_t r, std::uint32_t) { return KElement(static_cast<float>(r) + 1.0f, 0); });
    EXPECT_EQ(Run("Lowess(d, l, i, all, 0.0, 0.0, 0, 0)"),
              "A smoothing parameter must be between 0 and 1.\n");
    // Tip field 0: one group, the subset's rows; the others keep their pairs.
    Run("Lowess(d, l, i, s, 0.5, 0.0, 0, 0)");
    // Lowess stores the value minus the fit, here 2 - 2, whereas LowessCol below returns the fit
    // itself.
    EXPECT_NEAR(Pair("d", 0, 1).value, 0.0f, 1e-6f);
    EXPECT_EQ(Pair("d", 1, 1), KElement(9, 0));
    // LowessCol predicts the root's rows outside the subset: row 1 lies between the fitted rows 0 and 2.
    EXPECT_EQ(Run("VECTOR f; f = LowessCol(Column(l, 1), Column(i, 1), s, 0.5, 0.0, 0, 0); Value(f, 2)"),
              "2");
    // Position 4 is row 3, whose intensity 4 is above the fitted range, so it gets no prediction.
    EXPECT_EQ(Run("VECTOR f; f = LowessCol(Column(l, 1), Column(i, 1), s, 0.5, 0.0, 0, 0); "
                  "IsDefined(Element(f, 4))"),
              "false");
    // Tip field 1 (the row keys): groups of one row each, smaller than 4 / 100 never.
    Run("Lowess(d, l, i, all, 0.5, 0.0, 1, 0)");
    // A group of one row is fitted by its own value, which leaves 0.
    EXPECT_NEAR(Pair("d", 3, 2).value, 0.0f, 1e-6f);
    EXPECT_EQ(Run("SUBSET t; Lowess(d, l, i, t, 0.5, 0.0, 0, 0)"),
              "You are using an uninitialized subset!\n");
}

} // namespace
} // namespace script
