// Cells of the 16-bit similarity matrix: layout, encoding and allocation.
#include "analysis/clustering/dendrogram/similarity_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "analysis/clustering/clustering_error.h"
#include "script/core/error.h"

TEST(SimilarityMatrix, RowKHoldsKCellsFromPositionZero) {
    SimilarityMatrix m;
    m.Allocate(4);
    // Four rows of 1, 2, 3 and 4 cells make 10. Entries count from 1, so no pair uses position 0
    // of a row.
    ASSERT_EQ(m.Cells().size(), 10u);
    // Row k starts at k(k-1)/2: rows 1..4 at 0, 1, 3, 6.
    m.SetCell(3, 1, 31);
    // The smaller number may come first: the pair still lands in row 4, at 6 + 2 = 8.
    m.SetCell(2, 4, 42);
    EXPECT_EQ(m.Cells()[3 + 1], 31);
    EXPECT_EQ(m.Cells()[6 + 2], 42);
    EXPECT_EQ(m.Cell(1, 3), 31);
    EXPECT_EQ(m.Cell(4, 2), 42);
    EXPECT_EQ(m.Row(3), m.Cells().data() + 3);
}

TEST(SimilarityMatrix, NewCellsAreUnknownAndCopiesAreDeep) {
    SimilarityMatrix m;
    m.Allocate(3);
    for (auto c : m.Cells())
        EXPECT_EQ(c, SimilarityMatrix::kUnknown);
    m.SetCell(2, 1, 7);
    SimilarityMatrix copy;
    copy.CopyFrom(m);
    // Changed only after the copy, so a shared buffer would show 8 in the copy.
    m.SetCell(2, 1, 8);
    EXPECT_EQ(copy.Size(), 3);
    EXPECT_EQ(copy.Cell(1, 2), 7);
    m.Clear();
    EXPECT_FALSE(m.HasCells());
    EXPECT_EQ(m.Size(), 0);
}

TEST(SimilarityMatrix, EncodingClampsAndMarksNaNUnknown) {
    struct Case {
        double s;
        int cell;
    } cases[] = {
        {1.0, 0},          {0.0, 16000},  {-1.0, 32000},
        {0.75, 4000},      {-3.0, 32000}, {2.0, 0},
        {-2.75625, 32000}, {0.99999, 0},  {std::numeric_limits<double>::quiet_NaN(), 60100},
    };
    // In range, a cell is (1 - s) * 16000 truncated: 0.99999 gives 0.16, so 0. Unclamped, -2.75625
    // would give 3.75625 * 16000 = 60100, the very cell that marks NaN.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(SimilarityMatrix::Encode(c.s), c.cell);
    }
}

TEST(SimilarityMatrix, MatrixBeyondMemoryFailsWithTheOutOfMemoryText) {
    SimilarityMatrix m;
    try {
        // About 2e18 cells of two bytes each.
        m.Allocate(2'000'000'000);
        FAIL() << "allocated " << m.Cells().size() << " cells";
    } catch (const KError& e) {
        EXPECT_EQ(e.what(), std::string(clustering::kOutOfMemoryText) + "\n");
    }
    // A failed allocation must not leave a size without cells behind it.
    EXPECT_EQ(m.Size(), 0);
}
