// Coding layer values into the data table for each coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/temp_data_matrix.h"
#include "script/core/error.h"

namespace {

// Checks how measurements turn into the integer codes, scales and counts of a TempDataMatrix,
// mostly against numbers worked out by hand. Make builds a small table from rows of floats, Grid
// hands it to CodeDataMatrix, and Codes copies one coded entry out for comparison. Index lists
// choose the entries and dimensions, and a bool says whether entries are the rows or the columns
// of the grid. The last test compares coding on one thread with coding on four.
constexpr float kAbsent = -1.0f;

// Cells are stored row by row: cell (i, j) is at i * columns + j.
struct Table {
    std::vector<Measurement> cells;
    std::int32_t rows, columns;
    MeasurementGrid Grid() const { return {cells, rows, columns}; }
};

// Rows of values; NaN marks an absent cell.
Table Make(std::initializer_list<std::initializer_list<float>> rows) {
    // The column count comes from the first row, so there must be at least one row and all rows
    // need the same length, or later cells shift.
    Table t{{}, static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows.begin()->size())};
    for (const auto& r : rows)
        for (float v : r)
            t.cells.push_back(std::isnan(v) ? Measurement{0.0f, kAbsent} : Measurement{v, 0.1f});
    return t;
}

std::vector<std::int32_t> Iota(std::int32_t n) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

// The braces select the vector's iterator-range constructor, because pointers do not convert to
// int32_t elements.
std::vector<std::int32_t> Codes(const TempDataMatrix& t, std::int32_t e) {
    return {t.Row(e), t.Row(e) + t.DimensionCount()};
}

const float kNa = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(DataCoding, CorrelationCentresAndScalesEachEntry) {
    // Entry 0: 1, 2, 3: mean 2, range 1 (max - mean on a tie), sd sqrt(2/3).
    // Entry 1: 0, 0, 6, absent: mean 2, range 4 (max - mean), sd sqrt(8).
    const Table t = Make({{1, 2, 3, 2}, {0, 0, 6, kNa}});
    TempDataMatrix table;
    clustering::CodeDataMatrix(table, t.Grid(), Iota(2), std::vector<std::int32_t>{0, 1, 2}, true,
                               clustering::kPearson);
    // A code is (value - mean) / range * 20000. In entry 1 the value 0 gives (0 - 2) / 4 * 20000 =
    // -10000.
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{-20000, 0, 20000}));
    EXPECT_EQ(Codes(table, 1), (std::vector<std::int32_t>{-10000, -10000, 20000}));
    // The scale is range / sd * 0.00005, so code times scale is the standardized value (value -
    // mean) / sd, as 20000 * 0.00005 is 1.
    EXPECT_NEAR(table.Scale(0), 1.0 / std::sqrt(2.0 / 3.0) * 0.00005, 1e-15);
    EXPECT_NEAR(table.Scale(1), 4.0 / std::sqrt(8.0) * 0.00005, 1e-15);
    EXPECT_EQ(table.Count(0), 3);
    EXPECT_EQ(table.Count(1), 3);

    // The fourth column: entry 1 absent codes 0 and is not counted.
    clustering::CodeDataMatrix(table, t.Grid(), Iota(2), Iota(4), true, clustering::kPearson);
    // A present value equal to the mean also codes 0, so the count is what shows that a cell is
    // absent.
    EXPECT_EQ(table.Row(1)[3], 0);
    EXPECT_EQ(table.Count(1), 3);
}

TEST(DataCoding, CosineTakesTheMeanAsZero) {
    const Table t = Make({{1, 2, 4}, {-3, 1, 1}});
    TempDataMatrix table;
    clustering::CodeDataMatrix(table, t.Grid(), Iota(2), Iota(3), true, clustering::kCosine);
    // Range = max - 0 = 4; for the second entry 0 - min = 3 wins.
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{5000, 10000, 20000}));
    // Codes are cut toward zero, not rounded: 1 / 3 * 20000 = 6666.67 becomes 6666.
    EXPECT_EQ(Codes(table, 1), (std::vector<std::int32_t>{-20000, 6666, 6666}));
    // sd about the mean 0: sqrt((1 + 4 + 16) / 3).
    EXPECT_NEAR(table.Scale(0), 4.0 / std::sqrt(7.0) * 0.00005, 1e-15);
}

// Neither entry has a spread to divide by, so both must code to zeros without a division by zero.
// Count tells the empty entry from the constant one.
TEST(DataCoding, EmptyAndConstantEntriesCodeZero) {
    const Table t = Make({{kNa, kNa, kNa}, {5, 5, 5}});
    TempDataMatrix table;
    clustering::CodeDataMatrix(table, t.Grid(), Iota(2), Iota(3), true, clustering::kPearson);
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(table.Count(0), 0);
    EXPECT_EQ(Codes(table, 1), (std::vector<std::int32_t>{0, 0, 0}));
    // A constant entry: range 1, sd 1.
    EXPECT_DOUBLE_EQ(table.Scale(1), 0.00005);
}

TEST(DataCoding, EuclideanScalesTheWholeTableAndMarksMissing) {
    const Table t = Make({{0, 10, kNa}, {-10, 30, 5}});
    TempDataMatrix table;
    clustering::CodeDataMatrix(table, t.Grid(), Iota(2), Iota(3), true, clustering::kEuclidean);
    // One minimum and one range serve all entries: (value + 10) / 40 * 20000, so 0 gives 5000 and
    // 5 gives 7500. Present values code from 0 to 20000, which leaves -1 free to mark a missing
    // cell.
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{5000, 10000, -1}));
    EXPECT_EQ(Codes(table, 1), (std::vector<std::int32_t>{0, 20000, 7500}));
    // Code differences times the scale are differences in the original values: 5000 * 0.002 = 10.
    EXPECT_DOUBLE_EQ(table.Scale(0), 40 * 0.00005);
    // Count stays 0 for this coefficient, although all three cells of entry 1 are present.
    EXPECT_EQ(table.Count(1), 0);
}

TEST(DataCoding, BinaryCodesByTheSignOfPresentValues) {
    const Table t = Make({{0.5f, 0, -2, kNa}});
    for (std::int32_t coefficient :
         {clustering::kJaccard, clustering::kDice, clustering::kSimpleMatching, clustering::kCustom}) {
        SCOPED_TRACE(coefficient);
        TempDataMatrix table;
        clustering::CodeDataMatrix(table, t.Grid(), Iota(1), Iota(4), true, coefficient);
        // Above zero codes 1, zero and below code 0, and an absent cell codes -1.
        EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{1, 0, 0, -1}));
    }
}

TEST(DataCoding, ColumnEntriesReadTheTransposedCells) {
    // Columns as entries: entry 0 is column 0 = (1, 2, 3) over the rows.
    const Table t = Make({{1, 7}, {2, 7}, {3, 7}});
    TempDataMatrix table;
    // With false, the first index list counts columns and the second counts rows: two entries of
    // three dimensions.
    clustering::CodeDataMatrix(table, t.Grid(), Iota(2), Iota(3), false, clustering::kPearson);
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{-20000, 0, 20000}));
    EXPECT_EQ(Codes(table, 1), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(DataCoding, NonFiniteValuesCountAsMissing) {
    const float inf = std::numeric_limits<float>::infinity();
    Table t = Make({{1, 2, 3, 0}});
    // Just the value changes; the cell keeps its second field of 0.1 and so is not marked absent.
    // The infinity itself must exclude it.
    t.cells[3].value = inf;
    TempDataMatrix table;
    clustering::CodeDataMatrix(table, t.Grid(), Iota(1), Iota(4), true, clustering::kPearson);
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{-20000, 0, 20000, 0}));
    EXPECT_EQ(table.Count(0), 3);
    // Values so large that their float statistics overflow still give codes in range.
    Table huge = Make({{3e38f}, {-3e38f}, {3e38f}});
    // The mean is 1e38, so the lowest value lies 4e38 below it, beyond the float maximum of about
    // 3.4e38. The check is therefore on the bound and not on exact codes.
    clustering::CodeDataMatrix(table, huge.Grid(), Iota(1), Iota(3), false, clustering::kPearson);
    for (std::int32_t c : Codes(table, 0))
        EXPECT_LE(std::abs(c), 20000);
}

TEST(DataCoding, ResampleOrderPicksPositionsFromTheGenerator) {
    // floor(r * m / 32767), capped at m - 1: r = 0 -> 0, 16384 -> 2, 32767 -> 3 (cap) for m = 4.
    std::vector<int> draws{0, 16384, 32767, 8191};
    std::size_t next = 0;
    // One draw is taken for each position, in order. The last, 8191, gives 8191 * 4 / 32767 =
    // 0.9999, which is cut to 0.
    const auto order = clustering::DrawResampleOrder(4, [&] { return draws[next++]; });
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 2, 3, 0}));

    TempDataMatrix table;
    // Position p reads column shuffled[p]. Column 3, the one positive value, is taken twice, and
    // column 2 not at all.
    const std::vector<std::int32_t> shuffled{3, 3, 0, 1};
    const Table signs = Make({{-1, -1, -1, 1}});
    clustering::CodeDataMatrix(table, signs.Grid(), Iota(1), Iota(4), true, clustering::kJaccard, shuffled);
    EXPECT_EQ(Codes(table, 0), (std::vector<std::int32_t>{1, 1, 0, 0}));
}

TEST(DataCoding, CoefficientOutsideItsRangeIsAnError) {
    const Table t = Make({{1, 2}});
    TempDataMatrix table;
    // The nearest codes outside the range on either side.
    for (std::int32_t code : {-1, 8}) {
        SCOPED_TRACE(code);
        try {
            clustering::CodeDataMatrix(table, t.Grid(), Iota(1), Iota(2), true, code);
            // Reached when nothing was thrown; FAIL ends the test there.
            FAIL();
        } catch (const KError& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown similarity code " + std::to_string(code) +
                                                 ": the similarity codes run from 0 to 7.\n");
        }
    }
}

TEST(DataCoding, ATableCodedOnSeveralThreadsIsTheTableCodedOnOne) {
    // 9000 entries of their own spread, a few cells absent; columns as entries code in single
    // precision, and the Euclidean scaling is one over the whole table.
    constexpr std::int32_t n = 9000, m = 13;
    // A fixed seed repeats the same data on each run with a given standard library.
    std::mt19937 rng(7);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<Measurement> cells;
    for (std::int32_t i = 0; i < n * m; ++i) {
        // i / m % 50 is (i / m) % 50. Read as rows, entry 0 is multiplied by 1, entry 49 by 50 and
        // entry 50 by 1 again.
        const float v = value(rng) * static_cast<float>(1 + i / m % 50);
        cells.push_back(rng() % 17 == 0 ? Measurement{0.0f, kAbsent} : Measurement{v, 0.1f});
    }
    for (const bool rows : {true, false})
        for (const std::int32_t coefficient :
             {clustering::kPearson, clustering::kCosine, clustering::kEuclidean, clustering::kJaccard}) {
            SCOPED_TRACE(std::to_string(coefficient) + (rows ? " rows" : " columns"));
            // The same cells are read in two shapes, so both directions have 9000 entries of 13
            // dimensions.
            const Table t = rows ? Table{cells, n, m} : Table{cells, m, n};
            const std::int32_t entries = n, dimensions = m;
            TempDataMatrix one, four;
            ASSERT_TRUE(clustering::CodeDataMatrix(one, t.Grid(), Iota(entries), Iota(dimensions), rows,
                                                   coefficient, {}, ProgressLink(), 1));
            ASSERT_TRUE(clustering::CodeDataMatrix(four, t.Grid(), Iota(entries), Iota(dimensions), rows,
                                                   coefficient, {}, ProgressLink(), 4));
            for (std::int32_t e = 0; e < entries; ++e) {
                // Exact equality, even for the floating-point scales: the number of threads may
                // not change a single bit. ASSERT stops at the first entry that differs.
                ASSERT_EQ(Codes(one, e), Codes(four, e)) << e;
                ASSERT_EQ(one.Scale(e), four.Scale(e)) << e;
                ASSERT_EQ(one.Count(e), four.Count(e)) << e;
            }
        }
}
