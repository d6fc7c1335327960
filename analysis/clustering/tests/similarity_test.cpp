// Pairwise coefficients into matrix cells: hand-computed pairs, a plain re-computation of every
// formula as the oracle for random tables, thread-count independence and cancel.
#include "analysis/clustering/dendrogram/similarity_computation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/clustering/dendrogram/agglomeration_storage.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"
#include "analysis/clustering/tests/test_progress.h"

namespace {

using clustering::kCosine;
using clustering::kDice;
using clustering::kEuclidean;
using clustering::kJaccard;
using clustering::kPearson;
using clustering::kSimpleMatching;
using clustering::kSquaredPearson;

TempDataMatrix Coded(std::vector<std::vector<std::int32_t>> rows, std::vector<double> scales = {},
                     std::vector<std::int32_t> counts = {}) {
    TempDataMatrix t;
    t.Resize(static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows[0].size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::copy(rows[i].begin(), rows[i].end(), t.Row(static_cast<std::int32_t>(i)));
        t.Scale(static_cast<std::int32_t>(i)) = scales.empty() ? 0.0 : scales[i];
        t.Count(static_cast<std::int32_t>(i)) = counts.empty() ? 0 : counts[i];
    }
    return t;
}

std::uint16_t Cell21(const TempDataMatrix& t, std::int32_t coefficient) {
    SimilarityMatrix m;
    EXPECT_TRUE(clustering::ComputeSimilarities(t, coefficient, m, ProgressLink(), 1));
    return m.Cell(2, 1);
}

// The formulas written out plainly, one pair at a time.
double Oracle(const TempDataMatrix& t, std::int32_t c, std::int32_t i, std::int32_t j) {
    const std::int32_t* a = t.Row(i);
    const std::int32_t* b = t.Row(j);
    const std::int32_t m = t.DimensionCount();
    double s = 0;
    if (c == kPearson || c == kCosine || c == kSquaredPearson) {
        long long dot = 0;
        for (int k = 0; k < m; ++k)
            dot += static_cast<long long>(a[k]) * b[k];
        const int n = std::min(t.Count(i), t.Count(j));
        s = n < 1 ? 0 : t.Scale(i) * t.Scale(j) * static_cast<double>(dot) / n;
        if (c == kSquaredPearson) s *= s;
    } else if (c == kEuclidean) {
        long long sum = 0, n = 0;
        for (int k = 0; k < m; ++k)
            if (a[k] >= 0 && b[k] >= 0) {
                sum += static_cast<long long>(a[k] - b[k]) * (a[k] - b[k]);
                ++n;
            }
        s = n < 1 ? 0 : 1 - static_cast<double>(sum / n) * 2.5e-9;
    } else {
        int both = 0, ni = 0, nj = 0, zeros = 0, shared = 0;
        for (int k = 0; k < m; ++k) {
            if (a[k] < 0 || b[k] < 0) continue;
            ++shared;
            both += a[k] == 1 && b[k] == 1;
            zeros += a[k] == 0 && b[k] == 0;
            ni += a[k] == 1;
            nj += b[k] == 1;
        }
        if (c == kJaccard) s = ni + nj - both < 1 ? 0 : double(both) / (ni + nj - both);
        if (c == kDice) s = ni + nj == 0 ? 0 : 2.0 * both / (ni + nj);
        if (c == kSimpleMatching) s = shared == 0 ? 0 : double(both + zeros) / shared;
    }
    s = std::max(-1.0, std::min(1.0, s));
    return std::trunc((1 - s) * 16000);
}

TempDataMatrix RandomTable(std::int32_t n, std::int32_t m, std::int32_t coefficient, unsigned seed) {
    std::mt19937 rng(seed);
    TempDataMatrix t;
    t.Resize(n, m);
    const bool binary = coefficient >= kJaccard;
    std::uniform_int_distribution<int> code(binary ? -1 : (coefficient == kEuclidean ? -1 : -20000),
                                            binary ? 1 : 20000);
    std::uniform_real_distribution<double> scale(0.2e-5, 2e-5);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t k = 0; k < m; ++k)
            t.Row(i)[k] = code(rng);
        t.Scale(i) = scale(rng);
        t.Count(i) = std::max(0, m - static_cast<std::int32_t>(rng() % 4));
    }
    return t;
}

// The cells of `m` that differ from the oracle's, the first few reported.
int CellsOffTheFormula(const TempDataMatrix& t, std::int32_t c, const SimilarityMatrix& m) {
    int wrong = 0;
    for (std::int32_t i = 1; i < t.EntryCount(); ++i)
        for (std::int32_t j = 0; j < i; ++j)
            if (m.Cell(i + 1, j + 1) != Oracle(t, c, i, j) && ++wrong < 5)
                ADD_FAILURE() << "coefficient " << c << " pair " << i << "," << j << ": "
                              << m.Cell(i + 1, j + 1) << " vs " << Oracle(t, c, i, j);
    return wrong;
}

} // namespace

TEST(Similarity, HandComputedPairs) {
    const TempDataMatrix binary = Coded({{1, 1, 0, 0, -1}, {1, 0, 0, 1, 1}});
    // Over the 4 shared dimensions: A = 1, N_i = 2, N_j = 2, D = 1.
    EXPECT_EQ(Cell21(binary, kJaccard), 10666);       // 1/3
    EXPECT_EQ(Cell21(binary, kDice), 8000);           // 2/4
    EXPECT_EQ(Cell21(binary, kSimpleMatching), 8000); // 2/4
    EXPECT_EQ(Cell21(binary, clustering::kCustom), 16000);

    // S = 4e8 + 1e4 over c = 3: s = 1 - (400010000 div 3) * 2.5e-9 = 0.666658...
    const TempDataMatrix euclid = Coded({{0, 20000, 100, -1}, {20000, 20000, 0, 5}});
    EXPECT_EQ(Cell21(euclid, kEuclidean), 5333);

    // sum ab = 6e8, min count 2: s = 0.5e-4 * 0.4e-4 * 6e8 / 2 = 0.6.
    const TempDataMatrix corr = Coded({{20000, 0, -20000}, {10000, 10000, -20000}}, {0.5e-4, 0.4e-4}, {3, 2});
    EXPECT_NEAR(Cell21(corr, kPearson), 6400, 1);
    EXPECT_NEAR(Cell21(corr, kSquaredPearson), 10240, 1);
}

TEST(Similarity, EdgeCases) {
    struct Case {
        const char* name;
        TempDataMatrix table;
        std::int32_t coefficient;
        int cell;
    } cases[] = {
        {"entry without present values", Coded({{5, 5}, {0, 0}}, {1e-4, 1e-4}, {2, 0}), kPearson, 16000},
        {"no shared dimension", Coded({{5, -1}, {-1, 5}}), kEuclidean, 16000},
        {"two all-zero entries", Coded({{0, 0, 0}, {0, 0, 0}}), kJaccard, 16000},
        {"nothing shared for matching", Coded({{1, -1}, {-1, 0}}), kSimpleMatching, 16000},
        {"below -1 is clamped", Coded({{20000, 20000}, {-20000, -20000}}, {1e-4, 1e-4}, {2, 2}), kPearson,
         32000},
        {"above 1 is clamped", Coded({{20000, 20000}, {20000, 20000}}, {1e-4, 1e-4}, {2, 2}), kPearson, 0},
        {"squared of below -1", Coded({{20000, 20000}, {-20000, -20000}}, {1e-4, 1e-4}, {2, 2}),
         kSquaredPearson, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cell21(c.table, c.coefficient), c.cell);
    }
}

TEST(Similarity, IdenticalProfilesLieJustBelowOne) {
    TempDataMatrix t;
    const std::vector<Measurement> cells{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0},
                                         {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}};
    const std::vector<std::int32_t> entries{0, 1}, dims{0, 1, 2, 3, 4, 5, 6};
    clustering::CodeDataMatrix(t, {cells, 2, 7}, entries, dims, true, kPearson);
    const auto cell = Cell21(t, kPearson);
    EXPECT_GE(cell, 0);
    EXPECT_LT(cell, 5);
}

TEST(Similarity, EveryCellMatchesTheFormulaOnRandomTables) {
    for (std::int32_t c :
         {kPearson, kCosine, kEuclidean, kSquaredPearson, kJaccard, kDice, kSimpleMatching}) {
        // 203 entries cut tiles unevenly; 70 dimensions are not a multiple of the vector width.
        const unsigned seed = 1000 + static_cast<unsigned>(c);
        SCOPED_TRACE(testing::Message() << "coefficient " << c << " seed " << seed);
        const TempDataMatrix t = RandomTable(203, 70, c, seed);
        SimilarityMatrix m;
        ASSERT_TRUE(clustering::ComputeSimilarities(t, c, m, ProgressLink(), 3));
        EXPECT_EQ(CellsOffTheFormula(t, c, m), 0);
    }
}

TEST(Similarity, CodesAtAndBeyondTheLimitKeepExactSums) {
    // Rows of +-20000 over 300 dimensions: every 32-bit partial sum of the 16-bit kernel is at its
    // largest. A code beyond 20000 (possible in a table made by hand) takes the table to the double
    // kernel, with the same formula.
    for (const int extreme : {20000, 20001}) {
        SCOPED_TRACE(extreme);
        constexpr std::int32_t n = 9, m = 300;
        TempDataMatrix t;
        t.Resize(n, m);
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t k = 0; k < m; ++k)
                t.Row(i)[k] = ((k * (i + 1)) % 7 < 3 ? -20000 : 20000) * (i % 3 == 0 ? 1 : -1);
            t.Scale(i) = 3.1e-5;
            t.Count(i) = m;
        }
        t.Row(4)[7] = extreme;
        SimilarityMatrix matrix;
        ASSERT_TRUE(clustering::ComputeSimilarities(t, kPearson, matrix, ProgressLink(), 1));
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                EXPECT_EQ(matrix.Cell(i + 1, j + 1), Oracle(t, kPearson, i, j)) << i << "," << j;
    }
}

TEST(Similarity, CorrelationSumsStayExactAtTheBoundsOfTheirBlocks) {
    // Rows of one code magnitude with random signs, each odd row the one before or its negation, so that
    // some dot products over blocks of 16 or 8 codes reach the block's sum of squares: just below 2^31 for
    // 11585 (16 codes) and 16383 (8 codes), just above for 11586 and 16384, where the sums must be taken
    // in shorter blocks; at 20000 every step's term is at its largest. 200 dimensions end in half a block.
    for (const int magnitude : {11585, 11586, 16383, 16384, 20000}) {
        for (const std::int32_t m : {200, 70}) {
            SCOPED_TRACE(testing::Message() << "magnitude " << magnitude << " dimensions " << m);
            constexpr std::int32_t n = 70;
            std::mt19937 rng(static_cast<unsigned>(magnitude + m));
            TempDataMatrix t;
            t.Resize(n, m);
            for (std::int32_t i = 0; i < n; ++i) {
                const bool negated = rng() % 2 == 0;
                for (std::int32_t k = 0; k < m; ++k) {
                    // A row of one sign throughout takes a block's whole sum of squares with every row alike.
                    const int sign = i % 6 == 0 || rng() % 2 == 0 ? 1 : -1;
                    t.Row(i)[k] =
                        i % 2 == 1 ? (negated ? -t.Row(i - 1)[k] : t.Row(i - 1)[k]) : sign * magnitude;
                }
                // Identical rows give s = 0.81: a dot product off by 2^32 moves the cell far.
                t.Scale(i) = 0.9 / (magnitude * std::sqrt(static_cast<double>(m)));
                t.Count(i) = i == 9 ? m - 3 : m;
            }
            SimilarityMatrix matrix;
            ASSERT_TRUE(clustering::ComputeSimilarities(t, kPearson, matrix, ProgressLink(), 1));
            EXPECT_EQ(CellsOffTheFormula(t, kPearson, matrix), 0);
        }
    }
}

TEST(Similarity, CorrelationsOnTheEdgeOfTwoCellsEncodeAsTheFormula) {
    // Scales of 2^-7 and codes 16384 and k give s = k / count, many of them exactly on the border of two
    // cells (k / 5 is 0.2, 0.4, ...), where a quotient off by one unit in its last place truncates into
    // the next cell. Counts differ between entries, and between the lanes of a group or not.
    for (const bool mixed : {true, false}) {
        SCOPED_TRACE(mixed ? "counts mixed" : "one count per group");
        constexpr std::int32_t m = 200;
        std::vector<std::vector<std::int32_t>> rows;
        std::vector<std::int32_t> counts;
        for (std::int32_t count = 2; count <= m; ++count)
            for (std::int32_t k = -count; k <= count; k += std::max(1, count / 6)) {
                rows.push_back(std::vector<std::int32_t>(m, 0));
                rows.back()[0] = k;
                counts.push_back(mixed ? count : 5 + static_cast<std::int32_t>(rows.size() / 64) * 5);
            }
        rows[0][0] = 16384;
        if (mixed) counts[0] = m;
        const std::vector<double> scales(rows.size(), 1.0 / 128);
        const TempDataMatrix t = Coded(rows, scales, counts);
        for (const std::int32_t c : {kPearson, kSquaredPearson}) {
            SimilarityMatrix matrix;
            ASSERT_TRUE(clustering::ComputeSimilarities(t, c, matrix, ProgressLink(), 1));
            EXPECT_EQ(CellsOffTheFormula(t, c, matrix), 0);
        }
    }
}

TEST(Similarity, EightCorrelationCellsAtOnceEncodeAsOneAtATime) {
    // Lanes beyond +-1 (clamped), at 0, with no common count, a not-a-number scale, squared or not,
    // and random ones: each must be the cell the one-pair formula gives.
    std::mt19937 rng(88);
    std::uniform_real_distribution<double> scale(0.0, 1e-4);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        double dots[8], scaleI[2], scaleJ[4];
        std::int32_t countI[2], countJ[4];
        for (double& d : dots)
            d = static_cast<double>(static_cast<std::int64_t>(rng() % 4000000000u) - 2000000000) * 4.0;
        for (double& f : scaleI)
            f = scale(rng);
        for (double& f : scaleJ)
            f = scale(rng);
        for (auto& c : countI)
            c = static_cast<std::int32_t>(rng() % 40);
        for (auto& c : countJ)
            c = static_cast<std::int32_t>(rng() % 40);
        if (round % 7 == 0) scaleJ[2] = std::nan("");
        if (round % 5 == 0) dots[3] = 0.0;
        const bool squared = round % 2 == 1;
        std::uint16_t cells[8];
        clustering::CorrelationCells2x4(dots, scaleI, scaleJ, countI, countJ, squared, cells);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t m = std::min(countI[r], countJ[c]);
                double x = m < 1 ? 0.0 : scaleI[r] * scaleJ[c] * dots[4 * r + c] / m;
                if (squared) x = x * x;
                EXPECT_EQ(cells[4 * r + c], SimilarityMatrix::Encode(x)) << "lane " << 4 * r + c;
            }
    }
}

TEST(Similarity, CellsDoNotDependOnTheThreadCount) {
    for (std::int32_t c : {kPearson, kEuclidean, kDice}) {
        SCOPED_TRACE(c);
        const TempDataMatrix t = RandomTable(700, 40, c, 77);
        SimilarityMatrix one, many;
        ASSERT_TRUE(clustering::ComputeSimilarities(t, c, one, ProgressLink(), 1));
        ASSERT_TRUE(clustering::ComputeSimilarities(t, c, many, ProgressLink(), 8));
        EXPECT_TRUE(std::equal(one.Cells().begin(), one.Cells().end(), many.Cells().begin()));
    }
}

TEST(Similarity, EntryRowsFilledBesideTheMatrixHoldItsCells) {
    // 203 entries: whole tiles, edge tiles and diagonal ones; Pearson takes the 16-bit kernel, a code
    // beyond its limit the double one, Euclidean a kernel of its own.
    for (const int extreme : {0, 20001}) {
        for (std::int32_t c : {kPearson, kEuclidean}) {
            SCOPED_TRACE(testing::Message() << "coefficient " << c << " extreme " << extreme);
            TempDataMatrix t = RandomTable(203, 70, c, 31);
            if (extreme) t.Row(100)[5] = extreme;
            clustering::EntryRows rows;
            rows.Allocate(203, 3);
            SimilarityMatrix m;
            ASSERT_TRUE(clustering::ComputeSimilarities(t, c, m, ProgressLink(), 3, &rows));
            int wrong = 0;
            for (std::int32_t i = 0; i < 203; ++i)
                for (std::size_t j = 0; j < rows.Stride(); ++j) {
                    const auto k = static_cast<std::int32_t>(j);
                    const std::uint16_t expected =
                        k >= 203 || k == i ? 0xFFFF : m.Cell(std::max(i, k) + 1, std::min(i, k) + 1);
                    if (rows.Row(i)[j] != expected && ++wrong < 5)
                        ADD_FAILURE() << "row " << i << " column " << j << ": " << rows.Row(i)[j] << " vs "
                                      << expected;
                }
            EXPECT_EQ(wrong, 0);

            // Rows alone: the same rows, the matrix without cells.
            clustering::EntryRows alone;
            alone.Allocate(203, 3);
            SimilarityMatrix none;
            none.Allocate(4);
            ASSERT_TRUE(clustering::ComputeSimilarities(t, c, none, ProgressLink(), 3, &alone, true));
            EXPECT_FALSE(none.HasCells());
            for (std::int32_t i = 0; i < 203; ++i)
                ASSERT_TRUE(std::equal(alone.Row(i), alone.Row(i) + alone.Stride(), rows.Row(i))) << "row " << i;
        }
    }
}

TEST(Similarity, ReportsProgressAndStopsOnCancel) {
    const TempDataMatrix t = RandomTable(300, 10, kPearson, 5);
    RecordingProgress all;
    SimilarityMatrix m;
    ASSERT_TRUE(clustering::ComputeSimilarities(t, kPearson, m, all.Link(), 1));
    ASSERT_GE(all.texts.size(), 3u);
    EXPECT_EQ(all.texts.front(), "Calculating similarity values.");
    EXPECT_EQ(all.texts.back(), "Calculating similarity values: 100% completed.");

    RecordingProgress stop(3);
    EXPECT_FALSE(clustering::ComputeSimilarities(t, kPearson, m, stop.Link(), 1));
    EXPECT_EQ(stop.texts.size(), 3u);
}
