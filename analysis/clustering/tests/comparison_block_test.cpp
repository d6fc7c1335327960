// The dendrogram blocks of comparison files: a written block read back, and damaged blocks refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/table_pairing.h"
#include "analysis/clustering/tests/tree_text.h"
#include "foundation/tsx_binfile.h"

namespace {

// Writes a dendrogram block field by field to a temporary file and has DendrogramCore read it
// back, first whole and then with one kind of damage at a time. Node records run in pre-order: a
// parent, then its whole first subtree, then its second. The similarity matrix follows the tree in
// the file, so ReadCompTree has to run before ReadCompMatrix on the same open file.
struct Node {
    int branch;
    double similarity;
    int leaves;
    // 0 marks an inner node; a leaf holds its session index + 1, so row 0 is written as 1.
    int leafIndex;
    int bootstrap;
};

// The caller removes the file. Failures use EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::filesystem::path WriteBlock(const char* name, int linkage, int coefficient,
                                 const std::vector<Node>& nodes, int matrixRows) {
    const auto path = std::filesystem::temp_directory_path() / name;
    TSXbinfile f;
    EXPECT_EQ(f.OpenWrite(path), 1);
    f.WriteInt(linkage);
    f.WriteInt(coefficient);
    for (const Node& n : nodes) {
        f.WriteInt(n.branch);
        f.WriteDouble(n.similarity);
        f.WriteInt(n.leaves);
        f.WriteInt(7);
        f.WriteInt(n.leafIndex);
        f.WriteInt(n.leafIndex == 0 ? 1 : 0);
        f.WriteInt(n.bootstrap);
        for (int i = 0; i < 3; ++i)
            f.WriteInt(0);
    }
    // Comes back as MinCorr.
    f.WriteScaledValue(0.5);
    // Row k holds k cells, for columns 0 to k - 1, and each value tells its place. Three rows give
    // 100, 200, 201, 300, 301, 302.
    for (int k = 1; k <= matrixRows; ++k)
        for (int j = 0; j < k; ++j) {
            const std::uint16_t cell = static_cast<std::uint16_t>(100 * k + j);
            f.BlockWrite(&cell, 2);
        }
    // Closed here so that the whole block is on disk before a test opens it for reading.
    f.Close();
    return path;
}

// ((rows 0, 1), row 2) as session indices + 1, similarities 0.875 and 0.25.
const std::vector<Node> kTree{
    {0, 0.25, 3, 0, -1}, {10, 0.875, 2, 0, 80}, {5, 1, 1, 1, -1}, {5, 1, 1, 2, -1}, {20, 1, 1, 3, -1}};

// The cells are all value-initialized; these tests depend on the number of rows.
TablePairing Session(int rows) {
    return TablePairing(std::vector<Measurement>(static_cast<std::size_t>(rows) * 2), rows, 2, true);
}

} // namespace

TEST(ComparisonBlock, TreeAndMatrixReadBack) {
    // Coefficient 19 is the stored form of code 2.
    const auto path = WriteBlock("cl_block_good.bin", 1, 19, kTree, 3);
    TablePairing t = Session(3);
    DendrogramCore d(true);
    TSXbinfile f;
    ASSERT_EQ(f.OpenRead(path), 1);
    ASSERT_TRUE(d.ReadCompTree(f, t));
    // The linkage written as 1 is read as code 0.
    EXPECT_EQ(d.Linkage(), 0);
    EXPECT_EQ(d.Coefficient(), 2);
    // Distances are (1 - similarity) * 16000: 0.875 gives 2000 and 0.25 gives 12000.
    EXPECT_EQ(TreeText(d.Root()), "((L1,L2:2000),L3:12000)");
    EXPECT_TRUE(d.Root()->first->collapsed);
    EXPECT_EQ(d.Root()->first->bootstrap, 80);
    EXPECT_EQ(d.Root()->first->first->parent, d.Root()->first.get());
    EXPECT_EQ(d.EndPoints(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(d.IsValid());
    // Continues from where ReadCompTree stopped in the file.
    ASSERT_TRUE(d.ReadCompMatrix(f));
    EXPECT_DOUBLE_EQ(d.MinCorr(), 0.5);
    ASSERT_EQ(d.Matrix().Size(), 3);
    EXPECT_EQ(d.Matrix().Cell(3, 1), 301);
    EXPECT_EQ(d.Matrix().Cell(2, 1), 201);
    EXPECT_EQ(d.Data().EntryCount(), 3);
    f.Close();
    std::filesystem::remove(path);
}

// Damage in the tree must leave no tree at all, while a short matrix keeps the tree already read.
// Leaf index 9 means session row 8, where there are 3 rows; six inner nodes are too many because a
// binary tree over 3 leaves has 2.
TEST(ComparisonBlock, DamagedBlocksAreRefused) {
    struct Case {
        const char* name;
        int linkage;
        int coefficient;
        std::vector<Node> nodes;
        int sessionRows;
        int matrixRows;
        // The expected results of ReadCompTree and ReadCompMatrix; the second counts when the
        // first is true.
        bool tree;
        bool matrix;
    } cases[] = {
        {"coefficient 10 gives no code", 1, 10, kTree, 3, 3, false, false},
        {"linkage 8", 8, 1, kTree, 3, 3, false, false},
        {"leaf beyond the session",
         1,
         1,
         {{0, 0.2, 2, 0, -1}, {1, 1, 1, 1, -1}, {1, 1, 1, 9, -1}},
         3,
         3,
         false,
         false},
        {"tree cut short",
         1,
         1,
         {{0, 0.2, 3, 0, -1}, {1, 0.5, 2, 0, -1}, {1, 1, 1, 1, -1}},
         3,
         0,
         false,
         false},
        {"more inner nodes than the entries allow",
         1,
         1,
         {{0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0}},
         3,
         0,
         false,
         false},
        {"matrix cut short", 1, 1, kTree, 3, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = WriteBlock("cl_block_bad.bin", c.linkage, c.coefficient, c.nodes, c.matrixRows);
        TablePairing t = Session(c.sessionRows);
        DendrogramCore d(true);
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path), 1);
        EXPECT_EQ(d.ReadCompTree(f, t), c.tree);
        EXPECT_EQ(d.HasTree(), c.tree);
        if (c.tree) {
            EXPECT_EQ(d.ReadCompMatrix(f), c.matrix);
            // No partly read matrix may remain.
            EXPECT_FALSE(d.Matrix().HasCells());
        }
        // Closed before removal, since some platforms refuse to delete an open file.
        f.Close();
        std::filesystem::remove(path);
    }
}
