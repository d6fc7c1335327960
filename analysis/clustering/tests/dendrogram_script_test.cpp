// Dendrograms calculated by scripts: every coefficient and every linkage against hand-computed cells,
// merge orders and heights; the codes a part carries; recalculation inside programs; custom matrices.
//
// The expected values follow the published formulas by hand (in double precision, as the cells are
// computed). Data D (rows are the entries, NAN missing):
//   r1 = -2 -1 0 1 2,  r2 = -1 1 2 3 4,  r3 = 3 2 1 -1 -2,  r4 = 1 -1 . 2 0
// For example Euclidean: one min-max scaling over the table (-2..4), r1 = 0 3333 6666 10000 13333,
// r2 = 3333 10000 13333 16666 20000; S(1,2) = 188891112, S div 5 = 37778222, s = 0.905554445,
// cell trunc(0.094445555 * 16000) = 1511. UPGMA then joins (1,2) at 1511, (12) with r4 at
// trunc((1555 + 2778) / 2) = 2166 and r3 at trunc((2 * 5555 + 2888) / 3) = 4666; ordering the children
// puts a leaf before an inner node.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/test_progress.h"
#include "analysis/clustering/tests/tree_text.h"

using namespace testing_support;

namespace {

const float kNaN = NAN;

std::vector<std::vector<float>> DataD() {
    return {{-2, -1, 0, 1, 2}, {-1, 1, 2, 3, 4}, {3, 2, 1, -1, -2}, {1, -1, kNaN, 2, 0}};
}

// The six cells (2,1), (3,1), (3,2), (4,1), (4,2), (4,3).
std::vector<int> Cells(const Dendrogram& d) {
    const SimilarityMatrix& m = d.Matrix();
    if (m.Size() != 4) return {};
    return {m.Cell(2, 1), m.Cell(3, 1), m.Cell(3, 2), m.Cell(4, 1), m.Cell(4, 2), m.Cell(4, 3)};
}

std::string Calc(ClusteringSession& s, int linkage, int coefficient, bool rows = true) {
    return s.Run(std::string(rows ? "CalculateDendro" : "CalculateColDendro") + "(S, L, clustAlgoFunc_" +
                 std::to_string(linkage) + ", clustMetricFunc_" + std::to_string(coefficient) + ")");
}

} // namespace

TEST(DendrogramScript, EveryCoefficientWithUpgma) {
    struct Case {
        int coefficient;
        std::vector<int> cells;
        const char* tree;
    } const cases[] = {
        {0, {217, 31859, 31442, 13469, 14959, 19858}, "(L3,(L4,(L1,L2:217):14214):27719)"},
        // Root: the exact mean (31089 + 22592 + 17674) / 3.
        {1, {5095, 31089, 22592, 13690, 10753, 17674}, "(L3,(L4,(L1,L2:5095):12221):23785)"},
        {2, {1511, 4888, 6222, 1555, 2778, 2888}, "(L3,(L4,(L1,L2:1511):2166):4666)"},
        {3, {432, 279, 1094, 15599, 15932, 15069}, "(L4,(L2,(L1,L3:279):763):15533)"},
        {4, {8000, 16000, 9600, 10666, 12000, 10666}, "((L1,L2:8000),(L3,L4:10666):12066)"},
        {5, {5333, 16000, 6857, 8000, 9600, 8000}, "((L1,L2:5333),(L3,L4:8000):10114)"},
        {6, {6400, 16000, 9600, 8000, 12000, 8000}, "((L1,L2:6400),(L3,L4:8000):11400)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coefficient);
        ClusteringSession s(DataD());
        Calc(s, 0, c.coefficient);
        const Dendrogram& d = s.Dendro();
        ASSERT_TRUE(d.IsValid());
        EXPECT_EQ(Cells(d), c.cells);
        EXPECT_EQ(TreeText(d.Root()), c.tree);
        EXPECT_EQ(d.Linkage(), 0);
        EXPECT_EQ(d.Coefficient(), c.coefficient);
        EXPECT_FALSE(d.IsStale());
    }
}

TEST(DendrogramScript, EveryLinkageWithPearson) {
    struct Case {
        int linkage;
        const char* tree;
        const char* branches;
    } const cases[] = {
        {0, "(L3,(L4,(L1,L2:217):14214):27719)", "0 27719 13505 14214 13997 217 217"},
        {1, "(L3,(L4,(L1,L2:217):16387):29998)", "0 29998 13611 16387 16170 217 217"},
        {2, "(L3,(L4,(L1,L2:217):13469):19858)", "0 19858 6389 13469 13252 217 217"},
        {3, "(L3,(L4,(L1,L2:217):14959):31859)", "0 31859 16900 14959 14742 217 217"},
        // Branch lengths by the joining rule, not by heights.
        {4, "(L4,(L3,(L2,L1:217):31650):17036)", "0 605 605 18647 12895 217 0"},
        {5, "(L3,(L4,(L2,L1:217):14572):27462)", "0 27462 12890 14572 14355 217 217"},
        {6, "(L3,(L4,(L2,L1:217):14572):27462)", "0 27462 12890 14572 14355 217 217"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkage);
        ClusteringSession s(DataD());
        Calc(s, c.linkage, 0);
        const Dendrogram& d = s.Dendro();
        ASSERT_TRUE(d.IsValid());
        EXPECT_EQ(TreeText(d.Root()), c.tree);
        EXPECT_EQ(BranchText(d.Root()), c.branches);
        EXPECT_EQ(d.Linkage(), c.linkage);
        // The large-set linkages build no matrix.
        EXPECT_EQ(d.Matrix().HasCells(), c.linkage < 5);
    }
}

TEST(DendrogramScript, NeighbourJoiningBranchLengthsOfBinaryData) {
    // Jaccard cells 5333, 12000, 16000, 16000, 16000, 8000: all three pairs tie at the second join,
    // so the joined pair is (12) with r3; two clusters left share the rest of the length.
    ClusteringSession s({{1, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 1}});
    Calc(s, 4, 4);
    const Dendrogram& d = s.Dendro();
    EXPECT_EQ(Cells(d), (std::vector<int>{5333, 12000, 16000, 16000, 16000, 8000}));
    EXPECT_EQ(TreeText(d.Root()), "(L4,(L3,(L2,L1:5333):14000):12000)");
    EXPECT_EQ(BranchText(d.Root()), "0 2500 2500 3000 8334 3666 1666");
}

TEST(DendrogramScript, ColumnsOfASubsetKeepSessionIndices) {
    // The columns 4, 0, 2 of the layer: as entries they are the rows of the transposed table.
    ClusteringSession s({{1, 9, 2, 9, 1}, {2, 9, 4, 9, 2}, {3, 9, 1, 9, 3}}, {}, {4, 0, 2});
    Calc(s, 0, 0, false);
    const Dendrogram& d = s.Dendro(false);
    ASSERT_TRUE(d.IsValid());
    // Columns 4 and 0 are identical: they join first and keep their session indices + 1.
    // Their node has distance 0 like a leaf, so the order of the root's children stays.
    EXPECT_EQ(TreeText(d.Root()->first.get()), "(L5,L1:0)");
    EXPECT_EQ(d.Root()->second->leafIndex, 3);
    EXPECT_EQ(d.EndPoints(), (std::vector<std::int32_t>{4, 0, 2}));
    EXPECT_FALSE(s.Dendro(true).HasTree());
}

TEST(DendrogramScript, CustomSimilarityFromAScriptFunction) {
    ClusteringSession s(DataD());
    s.Run(
        "function integer MySim(SUBSET sb, LAYER ly) {"
        "  CluInitSimil(sb, ly);"
        "  CluSetSimil(sb, ly, 1, 2, 0.75); CluSetSimil(sb, ly, 4, 3, 0.5); CluSetSimil(sb, ly, 1, 3, 0.25);"
        "  CluSetSimil(sb, ly, 1, 4, 0); CluSetSimil(sb, ly, 2, 3, 0); CluSetSimil(sb, ly, 2, 4, -0.5);"
        "  CluSetSimil(sb, ly, 2, 2, -1);"
        "  return CustomSimil };"
        "CalculateDendro(S, L, clustAlgoFunc_0, MySim(S, L))");
    const Dendrogram& d = s.Dendro();
    EXPECT_EQ(d.Coefficient(), clustering::kCustom);
    EXPECT_EQ(Cells(d), (std::vector<int>{4000, 12000, 16000, 16000, 24000, 8000}));
    EXPECT_EQ(TreeText(d.Root()), "((L1,L2:4000),(L3,L4:8000):17000)");
    EXPECT_EQ(s.Run("CluGetSimil(S, L, 1, 2)"), "75");
    EXPECT_EQ(s.Run("CluGetSimil(S, L, 2, 1)"), "75");
    EXPECT_EQ(s.Run("CluGetSimil(S, L, 3, 3)"), "100");
}

TEST(DendrogramScript, SimilarityPositionsOutsideTheMatrixAreRefused) {
    const std::string range =
        "Row or columns out of range in while settings correlation.\nDid you forget to call "
        "CluInitColSimil/CluInitSimil?\n";
    ClusteringSession s(DataD());
    EXPECT_EQ(ErrorOf([&] { s.Run("CluSetSimil(S, L, 1, 2, 0.5)"); }), range);
    s.Run("CluInitSimil(S, L)");
    for (const char* text :
         {"CluSetSimil(S, L, 0, 2, 0.5)", "CluSetSimil(S, L, 1, 5, 0.5)", "CluSetSimil(S, L, -1, 2, 0.5)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorOf([&] { s.Run(text); }), range);
    }
    Calc(s, 0, 2);
    EXPECT_EQ(ErrorOf([&] { s.Run("CluGetSimil(S, L, 5, 1)"); }), range);
    // The large-set linkages keep no matrix to read.
    Calc(s, 5, 0);
    EXPECT_EQ(ErrorOf([&] { s.Run("CluGetSimil(S, L, 1, 2)"); }), range);
}

TEST(DendrogramScript, CodesOutsideTheirRangesAreRefusedAndChangeNothing) {
    ClusteringSession s(DataD());
    Calc(s, 0, 2);
    const std::string tree = TreeText(s.Dendro().Root());
    struct Case {
        int linkage, coefficient;
        const char* message;
    } const cases[] = {
        {7, 0, "Unknown linkage code 7: the linkage codes run from 0 to 6.\n"},
        {-1, 0, "Unknown linkage code -1: the linkage codes run from 0 to 6.\n"},
        {0, 8, "Unknown similarity code 8: the similarity codes run from 0 to 7.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorOf([&] {
                      s.Run("CalculateDendro(S, L, " + std::to_string(c.linkage) + ", " +
                            std::to_string(c.coefficient) + ")");
                  }),
                  c.message);
        EXPECT_EQ(TreeText(s.Dendro().Root()), tree);
        EXPECT_EQ(s.Dendro().Linkage(), 0);
        EXPECT_EQ(s.Dendro().Coefficient(), 2);
    }
}

TEST(DendrogramScript, CancelledRunLeavesNoTreeAndTheOldCodes) {
    ClusteringSession s(DataD());
    Calc(s, 0, 2);
    // Stopped at the first status text of the run.
    RecordingProgress stopped(1);
    s.Run("CalculateDendro(S, L, clustAlgoFunc_3, clustMetricFunc_4)", stopped.Link());
    ASSERT_FALSE(stopped.texts.empty());
    const Dendrogram& d = s.Dendro();
    EXPECT_FALSE(d.IsValid());
    EXPECT_FALSE(d.HasTree());
    EXPECT_EQ(d.Linkage(), 0);
    EXPECT_EQ(d.Coefficient(), 2);
    EXPECT_EQ(d.RequestedLinkage(), 0);
    EXPECT_EQ(ErrorOf([&] { s.Run("RowDendrogramToVec(S, L)"); }),
              "Information about Dendrogram for L and S in needed for function RowDendrogramToVec not yet "
              "calculated.\n \n");
}

TEST(DendrogramScript, InsideAProgramOnlyAChangeRecalculates) {
    ClusteringSession s(DataD());
    s.session.runningProgram = 5;
    Calc(s, 0, 2);
    Dendrogram& d = s.Dendro();
    ASSERT_TRUE(d.IsValid());
    EXPECT_EQ(d.LastProgram(), 5);
    const std::uint64_t first = d.Generation();
    Calc(s, 0, 2);
    EXPECT_EQ(d.Generation(), first);
    // Other codes rebuild the tree and become the part's codes with it.
    Calc(s, 2, 2);
    EXPECT_GT(d.Generation(), first);
    EXPECT_EQ(d.Linkage(), 2);
    EXPECT_EQ(TreeText(d.Root()), "(L3,(L4,(L1,L2:1511):1555):2888)");
    // So does a change of the layer.
    const std::uint64_t second = d.Generation();
    ++s.layerCounter;
    Calc(s, 2, 2);
    EXPECT_GT(d.Generation(), second);
    // A part another program made is that program's to recalculate.
    s.session.runningProgram = 6;
    const std::uint64_t third = d.Generation();
    Calc(s, 0, 0);
    EXPECT_EQ(d.Generation(), third);
    EXPECT_EQ(d.Linkage(), 2);
    EXPECT_EQ(d.RequestedLinkage(), 2);
}

TEST(DendrogramScript, FewerThanTwoEntriesGiveNoTree) {
    ClusteringSession s(DataD(), {2});
    Calc(s, 0, 0);
    EXPECT_FALSE(s.Dendro().HasTree());
    EXPECT_FALSE(s.Dendro().IsValid());
}
