// The dendrogram engine end to end: entries of a subset, calculated trees, failed and cancelled
// runs, codes, script-filled matrices, reroot, clip and mirror.
#include "analysis/clustering/dendrogram/dendrogram_core.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/similarity_computation.h"
#include "analysis/clustering/table_pairing.h"
#include "analysis/clustering/tests/test_progress.h"
#include "analysis/clustering/tests/tree_text.h"
#include "foundation/debug_stream.h"
#include "script/core/error.h"

namespace {

using namespace clustering;

TablePairing Table(std::vector<std::vector<float>> rows, bool rowsAreEntries = true) {
    std::vector<Measurement> cells;
    for (const auto& r : rows)
        for (float v : r)
            cells.push_back(std::isnan(v) ? Measurement() : Measurement(v, 0.0f));
    return TablePairing(cells, static_cast<std::int32_t>(rows.size()),
                        static_cast<std::int32_t>(rows[0].size()), rowsAreEntries);
}

TablePairing RandomTable(std::int32_t rows, std::int32_t columns, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<std::vector<float>> data(static_cast<std::size_t>(rows), std::vector<float>(columns));
    for (auto& r : data)
        for (auto& v : r)
            v = value(rng);
    return Table(data);
}

std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const KError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(DendrogramCore, CalculatesTheSubsetsRowsWithSessionIndices) {
    // Rows 0 and 2 rise alike, row 4 falls; the subset takes rows 4, 0, 2 and columns 0, 1, 3.
    TablePairing t = Table({{1, 2, 9, 4}, {0, 0, 0, 0}, {1, 2, -9, 5}, {0, 0, 0, 0}, {4, 3, 9, 1}});
    t.SetEntries({4, 0, 2});
    t.SetOthers({0, 1, 3});
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    EXPECT_TRUE(d.IsValid());
    EXPECT_EQ(d.Entries(), (std::vector<std::int32_t>{4, 0, 2}));
    EXPECT_EQ(d.Local(), (std::vector<std::int32_t>{2, -1, 3, -1, 1}));
    const DendroNode* row0 = d.Root()->FindLeaf(0);
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(row0->parent->leafCount, 2);
    EXPECT_TRUE(d.Root()->FindLeaf(2)->IsInSubtree(row0->parent));
    EXPECT_GT(d.Root()->distance, 16000);
    // Leaves top to bottom after ordering: the single row (distance 0) first.
    EXPECT_EQ(d.EndPoints().front(), 4);
    EXPECT_EQ(d.Matrix().Size(), 3);
    EXPECT_FALSE(d.Data().HasStorage());
}

TEST(DendrogramCore, ColumnsAreClusteredOverRows) {
    TablePairing t = Table({{1, 1, 5}, {2, 2, 4}, {3, 3.1f, 3}}, false);
    DendrogramCore d(false);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    EXPECT_EQ(d.Root()->FindLeaf(0)->parent, d.Root()->FindLeaf(1)->parent);
    EXPECT_EQ(d.Local().size(), 3u);
}

TEST(DendrogramCore, NoTreeIsLeftFromAFailedOrCancelledRun) {
    TablePairing t = RandomTable(40, 6, 3);
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    const std::uint64_t generation = d.Generation();

    // Too few entries: the earlier tree does not stay behind as if it belonged to them.
    TablePairing one = RandomTable(1, 6, 4);
    EXPECT_FALSE(d.Calculate(one, ProgressLink()));
    EXPECT_FALSE(d.HasTree());
    EXPECT_GT(d.Generation(), generation);

    // Cancelled after every possible number of status texts.
    RecordingProgress all;
    ASSERT_TRUE(d.Calculate(t, all.Link()));
    for (int stop = 1; stop < static_cast<int>(all.texts.size()); ++stop) {
        SCOPED_TRACE(stop);
        RecordingProgress cancel(stop);
        EXPECT_FALSE(d.Calculate(t, cancel.Link()));
        EXPECT_FALSE(d.HasTree());
        EXPECT_FALSE(d.IsValid());
    }
}

TEST(DendrogramCore, ALargeTableIsStoppedWhileItIsCoded) {
    // Coding a whole chip takes a while: a stop at its first checks ends the run there, before the
    // similarities begin, with neither a tree nor cells kept from the run before.
    const TablePairing t = RandomTable(6000, 8, 5);
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    for (const long at : {1L, 2L}) {
        SCOPED_TRACE(at);
        RecordingProgress stop(-1, at);
        EXPECT_FALSE(d.Calculate(t, stop.Link()));
        EXPECT_EQ(stop.texts, std::vector<std::string>{"Preparing data matrix."});
        EXPECT_FALSE(d.HasTree());
        EXPECT_FALSE(d.Matrix().HasCells());
    }
}

TEST(DendrogramCore, RecalculationsWriteEveryCellOfTheKeptMatrix) {
    // A recalculation of the same size writes over the cells of the last one, and a large work
    // square comes back from the last run with its cells: what it gives must be what a new
    // dendrogram gives, whatever was there before, after a cancelled run too.
    const TablePairing before = RandomTable(1500, 7, 31), after = RandomTable(1500, 7, 32);
    for (std::int32_t coefficient : {kPearson, kEuclidean, kJaccard}) {
        SCOPED_TRACE(CoefficientName(coefficient));
        DendrogramCore fresh(true), reused(true);
        fresh.SetCoefficient(coefficient);
        reused.SetCoefficient(coefficient);
        ASSERT_TRUE(fresh.Calculate(after, ProgressLink()));
        ASSERT_TRUE(reused.Calculate(before, ProgressLink()));
        RecordingProgress cancel(2);
        EXPECT_FALSE(reused.Calculate(after, cancel.Link()));
        EXPECT_FALSE(reused.Matrix().HasCells());
        ASSERT_TRUE(reused.Calculate(before, ProgressLink()));
        ASSERT_TRUE(reused.Calculate(after, ProgressLink()));
        const auto a = fresh.Matrix().Cells(), b = reused.Matrix().Cells();
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
        EXPECT_EQ(TreeText(fresh.Root()), TreeText(reused.Root()));
    }
}

TEST(DendrogramCore, CodesOutsideTheirRangesAreErrors) {
    DendrogramCore d(true);
    EXPECT_EQ(ErrorText([&] { d.SetLinkage(7); }),
              "Unknown linkage code 7: the linkage codes run from 0 to 6.\n");
    EXPECT_EQ(ErrorText([&] { d.SetLinkage(-1); }),
              "Unknown linkage code -1: the linkage codes run from 0 to 6.\n");
    EXPECT_EQ(ErrorText([&] { d.SetCoefficient(8); }),
              "Unknown similarity code 8: the similarity codes run from 0 to 7.\n");
    EXPECT_EQ(d.Linkage(), kUpgma);
    EXPECT_EQ(d.Coefficient(), kPearson);
    EXPECT_EQ(std::string(LinkageName(6)), "UPGMA (large N/p)");
    EXPECT_EQ(std::string(CoefficientName(2)), "Euclidian distance");
    EXPECT_EQ(std::string(LinkageName(9)), "");
}

TEST(DendrogramCore, ScriptFilledMatrices) {
    TablePairing t = RandomTable(3, 4, 5);
    DendrogramCore d(true);
    d.PrepareCustomSimilarity(t);
    ASSERT_EQ(d.Matrix().Size(), 3);
    EXPECT_EQ(d.Matrix().Cell(1, 2), SimilarityMatrix::kUnknown);

    d.SetSimilarity(0, 1, 0.75f);
    EXPECT_FLOAT_EQ(d.SimilarityPercent(1, 2), 75.0f);
    EXPECT_FLOAT_EQ(d.SimilarityPercent(2, 1), 75.0f);
    EXPECT_FLOAT_EQ(d.SimilarityPercent(3, 3), 100.0f);
    d.SetSimilarity(2, 2, 0.1f);
    d.SetSimilarity(2, 0, -3.0f);
    EXPECT_EQ(d.Matrix().Cell(3, 1), 32000);
    d.SetSimilarity(2, 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(d.Matrix().Cell(3, 2), SimilarityMatrix::kUnknown);

    const std::string range =
        "Row or columns out of range in while settings correlation.\nDid you forget to call "
        "CluInitColSimil/CluInitSimil?\n";
    EXPECT_EQ(ErrorText([&] { d.SetSimilarity(3, 0, 0.5f); }), range);
    EXPECT_EQ(ErrorText([&] { d.SetSimilarity(0, -1, 0.5f); }), range);
    EXPECT_EQ(ErrorText([&] { d.SimilarityPercent(0, 1); }), range);
    EXPECT_EQ(ErrorText([&] { d.SimilarityPercent(1, 4); }), range);

    // Coefficient 7 clusters the matrix as the script left it: 1 and 2 at 4000, then entry 3 at
    // the mean of 32000 and 8000.
    d.SetSimilarity(2, 1, 0.5f);
    d.SetCoefficient(kCustom);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    EXPECT_EQ(d.Root()->FindLeaf(0)->parent, d.Root()->FindLeaf(1)->parent);
    EXPECT_EQ(d.Root()->FindLeaf(0)->parent->distance, 4000);
    EXPECT_EQ(d.Root()->distance, 20000);
}

TEST(DendrogramCore, EveryLinkageAndCoefficientGivesACompleteTree) {
    TablePairing t = RandomTable(30, 7, 8);
    for (std::int32_t linkage = 0; linkage < kLinkageCount; ++linkage)
        for (std::int32_t coefficient = 0; coefficient < kCustom; ++coefficient) {
            SCOPED_TRACE(testing::Message() << LinkageName(linkage) << " / " << CoefficientName(coefficient));
            DendrogramCore d(true);
            d.SetLinkage(linkage);
            d.SetCoefficient(coefficient);
            ASSERT_TRUE(d.Calculate(t, ProgressLink()));
            EXPECT_EQ(d.Root()->leafCount, 30);
            std::vector<std::int32_t> leaves = d.EndPoints();
            std::sort(leaves.begin(), leaves.end());
            for (int i = 0; i < 30; ++i)
                EXPECT_EQ(leaves[static_cast<std::size_t>(i)], i);
            EXPECT_EQ(d.Matrix().HasCells(), !IsLargeSetLinkage(linkage));
        }
}

TEST(DendrogramCore, TreeDoesNotDependOnTheThreadCount) {
    TablePairing t = RandomTable(500, 12, 9);
    DendrogramCore one(true), many(true);
    one.SetThreadCount(1);
    many.SetThreadCount(8);
    ASSERT_TRUE(one.Calculate(t, ProgressLink()));
    ASSERT_TRUE(many.Calculate(t, ProgressLink()));
    EXPECT_EQ(TreeText(one.Root()), TreeText(many.Root()));
}

TEST(DendrogramCore, RerootMovesTheRootOfNeighbourJoiningTrees) {
    TablePairing t = RandomTable(6, 5, 10);
    DendrogramCore d(true);
    d.SetLinkage(kNeighbourJoining);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    const std::string before = TreeText(d.Root());

    // Position 0, no tree change; a leaf's edge under the root: only the two root edges change.
    d.Reroot(d.Root()->first.get(), 0);
    EXPECT_EQ(TreeText(d.Root()), before);
    DendroNode* child = d.Root()->first.get();
    DendroNode* sibling = d.Root()->second.get();
    const int sum = child->branchLength + sibling->branchLength;
    d.Reroot(child, 1);
    EXPECT_EQ(child->branchLength, 1);
    EXPECT_EQ(child->branchLength + sibling->branchLength, sum);
    EXPECT_EQ(TreeText(d.Root()), before);

    // A deeper node: it becomes the second child of a new root with branch a; the rest of the tree
    // hangs off the first child, the old root's two edges merged into one.
    DendroNode* deep = d.Root()->first->IsLeaf() ? d.Root()->second.get() : d.Root()->first.get();
    ASSERT_FALSE(deep->IsLeaf());
    DendroNode* p = deep->first.get();
    const std::string subtree = TreeText(p);
    const int length = p->branchLength;
    std::string debug;
    DebugSink previous = SetDebugSink([&](std::string_view text) { debug += text; });
    d.Reroot(p, 1);
    SetDebugSink(previous);
    EXPECT_EQ(debug, "0, 1, 2, 3, 4, 5\n");
    EXPECT_EQ(TreeText(d.Root()->second.get()), subtree);
    EXPECT_EQ(d.Root()->second->branchLength, 1);
    EXPECT_EQ(d.Root()->first->branchLength, length - 1);
    EXPECT_EQ(d.Root()->leafCount, 6);
    EXPECT_EQ(d.Root()->first->leafCount + d.Root()->second->leafCount, 6);
    EXPECT_EQ(d.EndPoints().size(), 6u);
    EXPECT_TRUE(d.IsValid());

    // Other linkages are left alone.
    DendrogramCore upgma(true);
    ASSERT_TRUE(upgma.Calculate(t, ProgressLink()));
    const std::string fixed = TreeText(upgma.Root());
    upgma.Reroot(upgma.Root()->first->first.get() ? upgma.Root()->first->first.get()
                                                  : upgma.Root()->second->first.get(),
                 5);
    EXPECT_EQ(TreeText(upgma.Root()), fixed);
}

TEST(DendrogramCore, ClipMirrorAndCopy) {
    TablePairing t = RandomTable(12, 6, 11);
    DendrogramCore d(true);
    d.Clip(0, 1, false);
    EXPECT_FALSE(d.HasTree());
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    d.Clip(0, 2, true);
    std::vector<DendroNode*> blocks;
    d.Root()->CollectCollapsed(blocks);
    for (auto* b : blocks) {
        EXPECT_LE(b->distance, 16000);
        EXPECT_GE(b->leafCount, 2);
    }

    const std::vector<std::int32_t> order = d.EndPoints();
    d.MirrorNode(d.Root());
    std::vector<std::int32_t> mirrored = d.EndPoints();
    const auto firstCount = static_cast<std::size_t>(d.Root()->second->leafCount);
    std::rotate(mirrored.begin(), mirrored.begin() + static_cast<std::ptrdiff_t>(order.size() - firstCount),
                mirrored.end());
    EXPECT_EQ(mirrored, order);

    // A branch copied into the dendrogram of another subset.
    DendrogramCore branch(true);
    branch.SetTree(*d.Root()->first, t);
    EXPECT_TRUE(branch.IsValid());
    EXPECT_EQ(branch.Root()->parent, nullptr);
    EXPECT_EQ(TreeText(branch.Root()), TreeText(d.Root()->first.get()));
    DendrogramCore copy(true);
    d.SetMinCorr(0.25);
    copy.CopyFrom(d, t);
    EXPECT_EQ(TreeText(copy.Root()), TreeText(d.Root()));
    EXPECT_EQ(copy.MinCorr(), 0.25);
    EXPECT_FALSE(copy.Matrix().HasCells());
}

TEST(DendrogramCore, ScriptMatrixWithALargeSetLinkageAndHugeSquares) {
    // The data table of a script-filled matrix is binary coded with scale 0: every similarity 0.
    TablePairing t = RandomTable(4, 3, 12);
    DendrogramCore d(true);
    d.SetCoefficient(kCustom);
    d.SetLinkage(kUpgmaLargeN);
    d.PrepareCustomSimilarity(t);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    EXPECT_EQ(d.Root()->distance, 16000);
    // The table is released after a run; a second run has nothing to cluster.
    EXPECT_FALSE(d.Calculate(t, ProgressLink()));

    SimilarityMatrix huge;
    EXPECT_EQ(ErrorText([&] { huge.Allocate(2'000'000'000); }), std::string(kOutOfMemoryText) + "\n");
    EXPECT_FALSE(huge.HasCells());
}

TEST(DendrogramCore, ASmallSetsCellsAreMadeWhenFirstReadUnlessItsTableTakesMoreRoom) {
    // 300 entries of 4 dimensions: a 5 kB table against 90 kB of cells; 40 of 300: 48 kB against 1.6 kB.
    const struct {
        std::int32_t entries, dimensions;
        bool toMake;
    } cases[] = {{300, 4, true}, {40, 300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " x " << c.dimensions);
        TablePairing t = RandomTable(c.entries, c.dimensions, 7);
        DendrogramCore d(true);
        ASSERT_TRUE(d.Calculate(t, ProgressLink()));
        EXPECT_TRUE(d.HasCells());
        EXPECT_EQ(d.CellsToMake(), c.toMake);
        DendrogramCore coded(true);
        coded.PrepareData(t);
        const SimilarityMatrix& m = d.Matrix();
        EXPECT_FALSE(d.CellsToMake());
        ASSERT_EQ(m.Size(), c.entries);
        for (std::int32_t i = 1; i < c.entries; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                ASSERT_EQ(m.Cell(i + 1, j + 1), SimilarityMatrix::Encode(clustering::PairSimilarity(
                                                    coded.Data(), clustering::kPearson, i, j)))
                    << i << " " << j;
    }
}

TEST(DendrogramCore, ALargeSetsCellsAreThereAgainAfterItsClustering) {
    // Above the size that keeps its cells, the linkage works in the matrix's block and the cells are
    // made again from the run's table when first read: every sampled cell is the pair's similarity by
    // the run's coefficient, asked for one pair before they are made and read from them after.
    constexpr std::int32_t n = clustering::kKeptCellsEntries + 16;
    TablePairing t = RandomTable(n, 4, 16);
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    EXPECT_EQ(d.Root()->leafCount, n);
    EXPECT_TRUE(d.HasCells());
    // The next run's coefficient does not change the cells of this one.
    d.SetCoefficient(clustering::kEuclidean);
    DendrogramCore coded(true);
    coded.PrepareData(t);
    std::mt19937 rng(16);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int k = 0; k < 2000; ++k) {
        const auto i = static_cast<std::int32_t>(rng() % n), j = static_cast<std::int32_t>(rng() % n);
        if (i != j) pairs.emplace_back(i, j);
    }
    const auto percent = [](std::uint16_t cell) { return static_cast<float>((1.0 - cell * 0.0000625) * 100.0); };
    for (const auto& [i, j] : pairs) {
        const std::uint16_t cell =
            SimilarityMatrix::Encode(clustering::PairSimilarity(coded.Data(), clustering::kPearson, i, j));
        ASSERT_EQ(d.SimilarityPercent(i + 1, j + 1), percent(cell)) << i << " " << j;
    }
    const std::string outside = ErrorText([&] { d.SimilarityPercent(n + 1, 1); });
    EXPECT_FALSE(outside.empty());
    EXPECT_EQ(outside, ErrorText([&] { DendrogramCore(true).SimilarityPercent(1, 2); }));
    // Cells made on one thread while another asks for pairs: every answer is the same either way.
    std::thread maker([&] { EXPECT_EQ(d.Matrix().Size(), n); });
    for (const auto& [i, j] : pairs) {
        const std::uint16_t cell =
            SimilarityMatrix::Encode(clustering::PairSimilarity(coded.Data(), clustering::kPearson, i, j));
        ASSERT_EQ(d.SimilarityPercent(i + 1, j + 1), percent(cell)) << i << " " << j;
    }
    maker.join();
    for (const auto& [i, j] : pairs) {
        const std::uint16_t cell =
            SimilarityMatrix::Encode(clustering::PairSimilarity(coded.Data(), clustering::kPearson, i, j));
        ASSERT_EQ(d.Matrix().Cell(i + 1, j + 1), cell) << i << " " << j;
        ASSERT_EQ(d.SimilarityPercent(i + 1, j + 1), percent(cell)) << i << " " << j;
    }
    EXPECT_EQ(d.Matrix().Size(), n);
    d.SetCoefficient(clustering::kPearson);

    // Stopped during the clustering: neither a tree nor cells of no calculation. The stop comes with the
    // clustering's tenth text: how many the similarities give depends on how the threads share them.
    struct StopInTheClustering : RecordingProgress {
        void StatusText(std::string text) override {
            const bool clustering = text.rfind("Calculating dendrogram: ", 0) == 0;
            RecordingProgress::StatusText(std::move(text));
            if (clustering && ++seen == 10) SetRunning(false);
        }
        int seen = 0;
    } stop;
    EXPECT_FALSE(d.Calculate(t, stop.Link()));
    EXPECT_NE(std::find(stop.texts.begin(), stop.texts.end(), "Calculating dendrogram."), stop.texts.end());
    EXPECT_FALSE(d.HasTree());
    EXPECT_FALSE(d.HasCells());
    EXPECT_FALSE(d.Matrix().HasCells());
}

TEST(DendrogramCore, ARunBeyondTheMemoryLimitIsRefusedAtOnceWithWhatItNeeds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space beyond any limit";
#else
    TablePairing t = RandomTable(6000, 4, 60);
    DendrogramCore d(true);
    // Room for a few tens of megabytes more: 6000 entries take 103 MiB.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t size = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) size = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    rlimit tight = saved;
    tight.rlim_cur = size + (rlim_t(48) << 20);
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < tight.rlim_cur) GTEST_SKIP() << "a lower limit";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const std::string text = ErrorText([&] { d.Calculate(t, ProgressLink()); });
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(text, std::string(kOutOfMemoryText) +
                        "\nClustering 6000 entries with UPGMA needs about 103 MB of memory. UPGMA (large N) and "
                        "UPGMA (large N/p) need much less: they do not calculate the similarity matrix.\n");
    EXPECT_FALSE(d.HasTree());
#endif
}
