// The storage of the agglomerative linkages: the cold leaves' triangle, the row pools, and trees that
// do not depend on how many leaves hold rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "analysis/clustering/dendrogram/agglomeration_storage.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/merge_kernels.h"
#include "analysis/clustering/dendrogram/similarity_computation.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"
#include "analysis/clustering/tests/tree_text.h"

namespace {

using namespace clustering;

// Every field the linkages set, in preorder.
std::uint64_t Fingerprint(const DendroNode* root) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::int64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= static_cast<std::uint64_t>(v >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    std::vector<const DendroNode*> stack{root};
    while (!stack.empty()) {
        const DendroNode* x = stack.back();
        stack.pop_back();
        for (std::int64_t v : {x->leafIndex, x->distance, x->branchLength, x->depth, x->leafCount})
            mix(v);
        if (!x->IsLeaf()) {
            stack.push_back(x->second.get());
            stack.push_back(x->first.get());
        }
    }
    return h;
}

// 150 cell values and 1 % unknown cells: ties everywhere and the one-by-one update within the passes.
SimilarityMatrix Ties(int n, unsigned seed) {
    std::mt19937 rng(seed);
    SimilarityMatrix m;
    m.Allocate(n);
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j)
            m.SetCell(i, j,
                      rng() % 100 == 0 ? SimilarityMatrix::kUnknown
                                       : static_cast<std::uint16_t>(3000 + 61 * (rng() % 150)));
    return m;
}

// Pearson similarities of 30 profile shapes with noise and 2 % missing values, as genes cluster;
// with `rows` also every entry's row of cells.
// `absent` percent of the cells absent (0: one in fifty).
SimilarityMatrix Profiles(int n, int m, unsigned seed, EntryRows* rows = nullptr, unsigned absent = 0) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.6f);
    std::vector<std::vector<float>> shapes(30, std::vector<float>(static_cast<std::size_t>(m)));
    for (auto& s : shapes)
        for (auto& v : s)
            v = 2.0f * noise(rng);
    std::vector<Measurement> cells(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
    for (int i = 0; i < n; ++i) {
        const auto& s = shapes[rng() % 30];
        for (int k = 0; k < m; ++k)
            cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(k)] =
                (absent == 0 ? rng() % 50 == 0 : rng() % 100 < absent)
                    ? Measurement(0.0f, -1.0f)
                    : Measurement(s[static_cast<std::size_t>(k)] + noise(rng), 0.0f);
    }
    std::vector<std::int32_t> entries(static_cast<std::size_t>(n)), dims(static_cast<std::size_t>(m));
    std::iota(entries.begin(), entries.end(), 0);
    std::iota(dims.begin(), dims.end(), 0);
    TempDataMatrix table;
    CodeDataMatrix(table, MeasurementGrid{cells, n, m}, entries, dims, true, kPearson);
    SimilarityMatrix out;
    if (rows) rows->Allocate(n, 2);
    ComputeSimilarities(table, kPearson, out, ProgressLink(), 2, rows);
    return out;
}

std::unique_ptr<DendroNode> Tree(const SimilarityMatrix& m, std::int32_t linkage, int threads,
                                 std::int32_t leafRows) {
    SimilarityMatrix work;
    work.CopyFrom(m);
    return ClusterAgglomerative(work, linkage, ProgressLink(), threads, leafRows < 0, std::max(leafRows, 0));
}

} // namespace

TEST(AgglomerativeStorage, TreesAreThoseOfFullRowsForEveryLeaf) {
    // The fingerprints were taken with a full row of the square matrix for every leaf from the start,
    // which needs twice the matrix, as the run that keeps the cells (-1) still does. The sets are
    // large enough for merges on several threads, for the large clusters' 32-bit remainders and for
    // the rows to narrow; with the rows that the storage share allows (0), a few hundred or a few
    // dozen, rows come and go in batches and the triangle is packed often.
    struct Case {
        const char* name;
        std::int32_t linkage;
        std::uint64_t fingerprint;
    };
    const SimilarityMatrix ties = Ties(5000, 5000);
    const SimilarityMatrix profiles = Profiles(6000, 40, 6000);
    const Case tieCases[] = {{"UPGMA", kUpgma, 0xe3adacb4ccf21e36ull},
                             {"Ward", kWard, 0xf36164bbacccfcb2ull},
                             {"single", kSingleLinkage, 0xb2515a697b4cc8daull},
                             {"complete", kCompleteLinkage, 0x505e407c446d393cull}};
    const Case profileCases[] = {{"UPGMA", kUpgma, 0xcf416c04892f28c7ull},
                                 {"Ward", kWard, 0xbea0c685dd4264e9ull},
                                 {"single", kSingleLinkage, 0x91593d44617c4dcdull},
                                 {"complete", kCompleteLinkage, 0x634c6d83af196d92ull}};
    for (const auto& [set, cases] : {std::pair{&ties, std::span<const Case>(tieCases)},
                                     std::pair{&profiles, std::span<const Case>(profileCases)}})
        for (const Case& c : cases)
            for (const std::int32_t leafRows : {-1, 0, 300, 40}) {
                SCOPED_TRACE(testing::Message() << set->Size() << " entries, " << c.name << ", " << leafRows
                                                << " leaves with rows");
                const auto tree = Tree(*set, c.linkage, 4, leafRows);
                ASSERT_NE(tree, nullptr);
                EXPECT_EQ(tree->leafCount, set->Size());
                EXPECT_EQ(Fingerprint(tree.get()), c.fingerprint);
            }
}

TEST(AgglomerativeStorage, SparseProfilesGiveTheTreeOfFullRowsForEveryLeaf) {
    // Nine cells in ten absent: most pairs share no dimension or one, so thousands of cells are 0 or
    // 16000 and a run of merges at one distance takes a leaf without a row at nearly every step.
    const SimilarityMatrix sparse = Profiles(3000, 50, 3000, nullptr, 90);
    for (const std::int32_t linkage : {kUpgma, kWard, kSingleLinkage, kCompleteLinkage}) {
        const auto full = Tree(sparse, linkage, 4, -1);
        ASSERT_NE(full, nullptr);
        for (const std::int32_t leafRows : {0, 300, 40}) {
            SCOPED_TRACE(testing::Message()
                         << LinkageName(linkage) << ", " << leafRows << " leaves with rows");
            const auto tree = Tree(sparse, linkage, 4, leafRows);
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(Fingerprint(tree.get()), Fingerprint(full.get()));
        }
    }
}

TEST(AgglomerativeStorage, RowsFilledBesideTheCellsGiveTheSameTree) {
    EntryRows rows;
    SimilarityMatrix profiles = Profiles(6000, 40, 6000, &rows);
    const SimilarityMatrix before = [&] {
        SimilarityMatrix copy;
        copy.CopyFrom(profiles);
        return copy;
    }();
    const auto tree = ClusterAgglomerative(profiles, kUpgma, ProgressLink(), 4, true, 0, &rows);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Fingerprint(tree.get()), 0xcf416c04892f28c7ull);
    EXPECT_TRUE(std::equal(before.Cells().begin(), before.Cells().end(), profiles.Cells().begin()));
}

TEST(AgglomerativeStorage, OneThreadWithoutTheVectorPassGivesTheSameTree) {
    const SimilarityMatrix profiles = Profiles(6000, 40, 6000);
    UseUpgmaMergeVector(false);
    const auto tree = Tree(profiles, kUpgma, 1, 200);
    UseUpgmaMergeVector(true);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Fingerprint(tree.get()), 0xcf416c04892f28c7ull);
}

TEST(AgglomerativeStorage, NearestNeighboursFromTheRowsListsGiveTheTreeOfFullScans) {
    // Many ties and unknown cells; every leaf with a row, and rows for a few dozen at once, with the
    // compactions that move the lists' positions.
    const SimilarityMatrix ties = Ties(3000, 3000);
    for (const std::int32_t linkage : {kUpgma, kWard, kSingleLinkage, kCompleteLinkage})
        for (const std::int32_t leafRows : {-1, 40}) {
            SCOPED_TRACE(testing::Message() << LinkageName(linkage) << ", " << leafRows << " leaves with rows");
            UseNearestLists(false);
            const auto scans = Tree(ties, linkage, 3, leafRows);
            UseNearestLists(true);
            const auto lists = Tree(ties, linkage, 3, leafRows);
            ASSERT_NE(scans, nullptr);
            EXPECT_EQ(scans->leafCount, ties.Size());
            EXPECT_EQ(Fingerprint(scans.get()), Fingerprint(lists.get()));
        }
}

TEST(AgglomerativeStorage, ColdLeavesGiveCellsNearestNeighboursAndPack) {
    // Leaves 0..5; the cell of a > b is 100 a + b, but (3, 2) and (5, 0) are 105 and (5, 4) is unknown.
    constexpr int n = 6;
    SimilarityMatrix m;
    m.Allocate(n);
    for (int a = 1; a < n; ++a)
        for (int b = 0; b < a; ++b)
            m.SetCell(a + 1, b + 1, static_cast<std::uint16_t>(100 * a + b));
    m.SetCell(4, 3, 105);
    m.SetCell(6, 1, 105);
    m.SetCell(6, 5, SimilarityMatrix::kUnknown);
    ColdLeaves cold(m);
    StepPool pool(2);
    std::vector<std::uint16_t> distance;
    std::vector<std::int32_t> neighbour;
    cold.Nearest(distance, neighbour, pool);
    EXPECT_EQ(distance, (std::vector<std::uint16_t>{100, 100, 105, 105, 400, 105}));
    EXPECT_EQ(neighbour, (std::vector<std::int32_t>{1, 0, 3, 2, 0, 0}));

    // Leaves 1 and 4 take rows, with positions 10..15 for the indices 0..5.
    std::vector<std::int32_t> position{10, 11, 12, 13, 14, 15};
    std::vector<std::uint16_t> row1(16, 7), row4(16, 7);
    std::vector<std::uint16_t*> rows{row1.data(), row4.data()};
    const std::vector<std::int32_t> picked{1, 4};
    cold.TakeOut(picked, rows, position, pool);
    EXPECT_EQ(std::vector<std::uint16_t>(row1.begin() + 10, row1.end()),
              (std::vector<std::uint16_t>{100, 7, 201, 301, 401, 501}));
    EXPECT_EQ(std::vector<std::uint16_t>(row4.begin() + 10, row4.end()),
              (std::vector<std::uint16_t>{400, 401, 402, 403, 7, SimilarityMatrix::kUnknown}));
    ASSERT_TRUE(cold.WantsPacking());
    const std::vector<std::int32_t> index = cold.Pack(pool);
    EXPECT_EQ(index, (std::vector<std::int32_t>{0, -1, 1, 2, -1, 3}));
    EXPECT_EQ(cold.Count(), 4);
    EXPECT_EQ(cold.Cell(1, 0), 200);
    EXPECT_EQ(cold.Cell(2, 1), 105);
    EXPECT_EQ(cold.Cell(3, 0), 105);
    EXPECT_EQ(cold.Cell(2, 3), 503);

    // Leaves 4 and 1 go back at once: their cells to the cold leaves come from their rows at their
    // positions, and the cell between them from the second one's row.
    std::vector<std::int32_t> packedPosition{10, 12, 13, 15, 14};
    row1[14] = 401;
    const std::vector<const std::uint16_t*> back{row4.data(), row1.data()};
    EXPECT_EQ(cold.PutBack(back, packedPosition, pool), 4);
    EXPECT_EQ(cold.Count(), 6);
    EXPECT_EQ(cold.Cell(4, 0), 400);
    EXPECT_EQ(cold.Cell(4, 2), 403);
    EXPECT_EQ(cold.Cell(3, 4), SimilarityMatrix::kUnknown);
    EXPECT_EQ(cold.Cell(5, 0), 100);
    EXPECT_EQ(cold.Cell(5, 3), 501);
    EXPECT_EQ(cold.Cell(5, 4), 401);
}

TEST(AgglomerativeStorage, TakingOutAFewLeavesGivesTheirCellsToEveryLeafStillInTheTriangle) {
    // More indices than one block of rows after the picks, some of them taken out before: one, two and
    // three picks (a leaf or two read the triangle in blocks of thousands of rows), on one and on several
    // threads.
    constexpr int n = 9000;
    const SimilarityMatrix cells = Ties(n, 3);
    std::vector<std::int32_t> position(static_cast<std::size_t>(n));
    std::iota(position.begin(), position.end(), 0);
    std::shuffle(position.begin(), position.end(), std::mt19937(8));
    const std::vector<std::int32_t> before{5, 4100, 4101, 8999};
    for (const std::vector<std::int32_t>& picked :
         {std::vector<std::int32_t>{17}, std::vector<std::int32_t>{3, 6000},
          std::vector<std::int32_t>{0, 2, 4500}})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << picked.size() << " picked, " << threads << " threads");
            SimilarityMatrix m;
            m.CopyFrom(cells);
            ColdLeaves cold(m);
            StepPool pool(threads);
            std::vector<std::vector<std::uint16_t>> scratch(before.size(), std::vector<std::uint16_t>(n));
            std::vector<std::uint16_t*> earlier;
            for (auto& r : scratch)
                earlier.push_back(r.data());
            cold.TakeOut(before, earlier, position, pool);
            std::vector<std::vector<std::uint16_t>> rows(picked.size(), std::vector<std::uint16_t>(n, 7));
            std::vector<std::uint16_t*> to;
            for (auto& r : rows)
                to.push_back(r.data());
            cold.TakeOut(picked, to, position, pool);
            for (std::size_t k = 0; k < picked.size(); ++k)
                for (int b = 0; b < n; ++b) {
                    const bool gone =
                        b == picked[k] || std::find(before.begin(), before.end(), b) != before.end();
                    const std::uint16_t want = gone ? 7 : cells.Cell(picked[k] + 1, b + 1);
                    ASSERT_EQ(rows[k][static_cast<std::size_t>(position[static_cast<std::size_t>(b)])], want)
                        << "pick " << picked[k] << ", index " << b;
                }
        }
}

TEST(AgglomerativeStorage, TakingLeavesOutWhilePackingGivesWhatTakingOutThenPackingGives) {
    // Leaves taken out before (not yet packed) and picks spread over the triangle, with positions in
    // another order, on one and on several threads: the same rows, indices and packed cells.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        constexpr int n = 700;
        SimilarityMatrix one = Ties(n, 11), two;
        two.CopyFrom(one);
        ColdLeaves first(one), second(two);
        StepPool pool(threads);
        std::vector<std::int32_t> position(static_cast<std::size_t>(n));
        std::iota(position.begin(), position.end(), 0);
        std::shuffle(position.begin(), position.end(), std::mt19937(5));
        std::vector<std::uint16_t> least;
        const auto take = [&](ColdLeaves& cold, const std::vector<std::int32_t>& picked, bool packing) {
            std::vector<std::vector<std::uint16_t>> rows(picked.size(), std::vector<std::uint16_t>(n, 7));
            std::vector<std::uint16_t*> to;
            for (auto& r : rows)
                to.push_back(r.data());
            std::vector<std::int32_t> index;
            if (packing) {
                index = cold.TakeOutAndPack(picked, to, position, pool, ProgressLink(), nullptr, 300, &least);
            } else {
                cold.TakeOut(picked, to, position, pool);
                index = cold.Pack(pool);
            }
            return std::make_pair(rows, index);
        };
        std::vector<std::int32_t> before, picked;
        for (int a = 3; a < n; a += 41)
            before.push_back(a);
        std::vector<std::vector<std::uint16_t>> earlier(before.size(), std::vector<std::uint16_t>(n));
        std::vector<std::uint16_t*> rows;
        for (auto& r : earlier)
            rows.push_back(r.data());
        first.TakeOut(before, rows, position, pool);
        second.TakeOut(before, rows, position, pool);
        for (int a = 0; a < n; ++a)
            if ((a % 7 == 2 || a == n - 1) && std::find(before.begin(), before.end(), a) == before.end())
                picked.push_back(a);
        ASSERT_TRUE(second.WantsPackingAfter(picked.size()));
        const auto expected = take(first, picked, false);
        const auto got = take(second, picked, true);
        EXPECT_EQ(got.second, expected.second);
        ASSERT_EQ(got.first.size(), expected.first.size());
        for (std::size_t k = 0; k < got.first.size(); ++k)
            ASSERT_EQ(got.first[k], expected.first[k]) << "leaf " << picked[k];
        ASSERT_EQ(second.Count(), first.Count());
        for (int a = 0; a < first.Count(); ++a)
            for (int b = 0; b < a; ++b)
                ASSERT_EQ(second.Cell(a, b), first.Cell(a, b)) << a << " " << b;
        // The packing answers every index's least known cell to the others that stay.
        ASSERT_EQ(least.size(), static_cast<std::size_t>(second.Count()));
        for (int a = 0; a < second.Count(); ++a) {
            std::uint16_t expected = 0xFFFF;
            for (int b = 0; b < second.Count(); ++b)
                if (b != a && second.Cell(a, b) < SimilarityMatrix::kUnknown)
                    expected = std::min(expected, second.Cell(a, b));
            ASSERT_EQ(least[static_cast<std::size_t>(a)], expected) << a;
        }
    }
}

TEST(AgglomerativeStorage, APackingKeepsRoomForTheLeavesToComeBack) {
    SimilarityMatrix m = Ties(3000, 4), before;
    before.CopyFrom(m);
    ColdLeaves cold(m);
    StepPool pool(2);
    std::vector<std::int32_t> picked, position(3000);
    std::iota(position.begin(), position.end(), 0);
    for (int a = 0; a < 3000; a += 3)
        picked.push_back(a);
    std::vector<std::vector<std::uint16_t>> rows(picked.size(), std::vector<std::uint16_t>(3000));
    std::vector<std::uint16_t*> to;
    for (auto& r : rows)
        to.push_back(r.data());
    SlabSource source;
    cold.TakeOutAndPack(picked, to, position, pool, ProgressLink(), &source, 700);
    EXPECT_EQ(cold.Count(), 2000);
    EXPECT_GE(cold.Capacity(), 2700);
    EXPECT_LE(cold.Capacity(), 2764);
    // The 700 leaves fit back, written beyond the indices that stayed.
    std::vector<const std::uint16_t*> back;
    std::vector<std::int32_t> at;
    for (int a = 0; a < 3000; ++a)
        if (a % 3 != 0) at.push_back(a);
    for (std::size_t k = 0; k < 700; ++k) {
        back.push_back(rows[k].data());
        at.push_back(picked[k]);
    }
    EXPECT_EQ(cold.PutBack(back, at, pool), 2000);
    EXPECT_EQ(cold.Count(), 2700);
    EXPECT_EQ(cold.Cell(2000, 0), before.Cell(2, 1));
    EXPECT_EQ(cold.Cell(2699, 1999), before.Cell(3000, 2098));
}

TEST(AgglomerativeStorage, ARowLowersItsColumnsLeastByItsKnownCells) {
    // Lengths that end inside a vector and past it; unknown and hidden cells never count.
    std::mt19937 rng(9);
    for (const std::size_t count : {0u, 1u, 15u, 16u, 17u, 33u, 100u}) {
        SCOPED_TRACE(count);
        std::vector<std::uint16_t> row(count), least(count + 1, 0xFFFF), expected(count + 1, 0xFFFF);
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned r = rng() % 10;
            row[k] = r == 0 ? SimilarityMatrix::kUnknown : r == 1 ? 0xFFFF : static_cast<std::uint16_t>(rng() % 500);
            least[k] = expected[k] = static_cast<std::uint16_t>(rng() % 600);
        }
        std::uint16_t smallest = 0xFFFF;
        for (std::size_t k = 0; k < count; ++k)
            if (row[k] < SimilarityMatrix::kUnknown) {
                smallest = std::min(smallest, row[k]);
                expected[k] = std::min(expected[k], row[k]);
            }
        EXPECT_EQ(RowIntoColumnLeast(row.data(), count, least.data()), smallest);
        EXPECT_EQ(least, expected);
    }
}

TEST(AgglomerativeStorage, ARunInTheMatrixBlockTakesAtMostASeventhOfTheMatrixBesides) {
    // 12000 leaves: 144 MB of cells, a few hundred rows per batch of leaves. Before its triangle packs,
    // a batch holds its rows on top of it; beyond a seventh of the matrix (and the slabs' rounding for
    // each pool) they would come from fresh blocks.
    constexpr int n = 12000;
    const SimilarityMatrix profiles = Profiles(n, 40, 12);
    for (const std::int32_t linkage : {kUpgma, kSingleLinkage}) {
        SCOPED_TRACE(LinkageName(linkage));
        SimilarityMatrix work;
        work.CopyFrom(profiles);
        AgglomerationMemory memory;
        const auto tree = ClusterAgglomerative(work, linkage, ProgressLink(), 4, false, 0, nullptr, &memory);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->leafCount, n);
        const double matrix = double(n) * (n + 1);
        EXPECT_GT(memory.ownBytes, 0u);
        EXPECT_LE(double(memory.ownBytes), matrix / 7 + 3.0 * SlabSource::kSlabBytes);
    }
}

TEST(AgglomerativeStorage, KeptBytesMoveToTheFrontInOrderAndNothingPastThem) {
    // Masks empty, full and mixed, over lengths that end inside a block of eight, a word and a whole one.
    std::mt19937 rng(3);
    for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 31u, 32u, 33u, 100u, 259u}) {
        for (const int fill : {0, 1, 2, 100}) {
            SCOPED_TRACE(std::to_string(count) + " " + std::to_string(fill));
            std::vector<std::uint8_t> from(count);
            for (auto& b : from)
                b = static_cast<std::uint8_t>(rng());
            std::vector<std::uint32_t> keep((count + 31) / 32 + 1, 0);
            std::vector<std::uint8_t> expected;
            for (std::size_t i = 0; i < count; ++i)
                if (fill == 100 || (fill > 0 && static_cast<int>(rng() % 3) < fill)) {
                    keep[i / 32] |= std::uint32_t(1) << (i % 32);
                    expected.push_back(from[i]);
                }
            std::vector<std::uint8_t> to(count + 16, 0xAB);
            EXPECT_EQ(CopyKeptBytes(to.data(), from.data(), keep.data(), count), expected.size());
            EXPECT_EQ(std::vector<std::uint8_t>(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                      expected);
            for (std::size_t i = expected.size(); i < to.size(); ++i)
                ASSERT_EQ(to[i], 0xAB) << i;
        }
    }
}

TEST(AgglomerativeStorage, ColdNearestNeighboursAreTheFirstSmallestKnownCells) {
    // Few cell values and some unknown ones, so most rows tie; 2100 leaves split the pass into parts.
    for (const int n : {37, 2100}) {
        SCOPED_TRACE(n);
        SimilarityMatrix m = Ties(n, static_cast<unsigned>(n));
        ColdLeaves cold(m);
        StepPool pool(4);
        std::vector<std::uint16_t> distance;
        std::vector<std::int32_t> neighbour;
        cold.Nearest(distance, neighbour, pool);
        int wrong = 0;
        for (int a = 0; a < n; ++a) {
            std::uint16_t best = 0xFFFF;
            std::int32_t who = -1;
            for (int b = 0; b < n; ++b) {
                const std::uint16_t c = a == b ? 0xFFFF : m.Cell(std::max(a, b) + 1, std::min(a, b) + 1);
                if (c < SimilarityMatrix::kUnknown && c < best) best = c, who = b;
            }
            if ((distance[static_cast<std::size_t>(a)] != best || neighbour[static_cast<std::size_t>(a)] != who) &&
                ++wrong < 5)
                ADD_FAILURE() << "leaf " << a << ": " << distance[static_cast<std::size_t>(a)] << " at "
                              << neighbour[static_cast<std::size_t>(a)] << ", expected " << best << " at " << who;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(AgglomerativeStorage, TheSearchForADistanceNotAboveABarFindsTheFirst) {
    // Distances far above the bar, with one or two at or below it: in the first, a middle and the last
    // lane of a block of vectors, in the one-by-one tail, and none; from every start and to every end.
    constexpr std::size_t n = 83;
    for (const std::vector<std::size_t>& hits :
         std::vector<std::vector<std::size_t>>{{}, {0}, {15}, {16}, {37}, {47, 48}, {63}, {64, 80}, {82}}) {
        for (const double at : {2.0, 2.5}) {
            std::vector<double> values(n, 9.0);
            for (const std::size_t h : hits)
                values[h] = at;
            for (std::size_t from = 0; from <= n; ++from)
                for (const std::size_t end : {from, std::min(n, from + 5), std::min(n, from + 17), n}) {
                    std::size_t expected = end;
                    for (std::size_t k = from; k < end; ++k)
                        if (values[k] <= 2.5) {
                            expected = k;
                            break;
                        }
                    ASSERT_EQ(FirstAtMost(values.data(), from, end, 2.5), expected)
                        << "hits at " << (hits.empty() ? n : hits[0]) << ", from " << from << " to " << end;
                }
        }
    }
}

TEST(AgglomerativeStorage, ARowKeepsItsSmallestCellsAndABarUnderEveryOtherCell) {
    // Few values, so the list's last place ties often; unknown and hidden cells, which never enter. A
    // row taken in two pieces holds what the whole row gives.
    constexpr std::size_t n = 320, capacity = 8;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<std::uint16_t> row(n), mask(n, 0);
        for (std::size_t k = 0; k < n; ++k) {
            row[k] = rng() % 20 == 0 ? SimilarityMatrix::kUnknown : static_cast<std::uint16_t>(100 + rng() % 12);
            // The last row shows fewer cells than the list holds.
            if (seed == 4 ? rng() % 50 != 0 : rng() % 4 == 0) mask[k] = 0xFFFF;
        }
        std::vector<std::uint16_t> seen;
        for (std::size_t k = 0; k < n; ++k)
            if ((row[k] | mask[k]) < SimilarityMatrix::kUnknown) seen.push_back(row[k]);
        std::sort(seen.begin(), seen.end());
        for (const std::size_t split : {n, std::size_t{0}, std::size_t{96}}) {
            SCOPED_TRACE(split);
            std::int32_t at[capacity];
            std::uint16_t cell[capacity];
            std::uint16_t bar = SimilarityMatrix::kUnknown;
            std::size_t count = MaskedRowSmallest(row.data(), mask.data(), split, 0, capacity, at, cell, 0, bar);
            count = MaskedRowSmallest(row.data() + split, mask.data() + split, n - split,
                                      static_cast<std::int32_t>(split), capacity, at, cell, count, bar);
            ASSERT_EQ(count, std::min(capacity, seen.size()));
            std::vector<bool> held(n, false);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(cell[i], seen[i]);
                ASSERT_FALSE(held[static_cast<std::size_t>(at[i])]);
                held[static_cast<std::size_t>(at[i])] = true;
                EXPECT_EQ(row[static_cast<std::size_t>(at[i])], cell[i]);
                EXPECT_EQ(mask[static_cast<std::size_t>(at[i])], 0);
            }
            // The least cell left out, or unknown when none is.
            EXPECT_EQ(bar, count < seen.size() ? seen[count] : SimilarityMatrix::kUnknown);
        }
    }
}

TEST(AgglomerativeStorage, NarrowedRowsKeepTheirCells) {
    RowPool<std::uint32_t> rows;
    rows.Reset(512, 100);
    StepPool pool(2);
    std::vector<std::uint32_t*> live;
    for (std::uint32_t r = 0; r < 100; ++r) {
        std::uint32_t* row = rows.Take();
        for (std::uint32_t k = 0; k < 512; ++k)
            row[k] = r * 1000 + k;
        live.push_back(row);
    }
    // Every other row is dropped; the others keep their first 200 cells in rows of 224.
    for (std::size_t r = 1; r < live.size(); r += 2)
        live[r] = nullptr;
    const std::size_t before = rows.Bytes();
    rows.Narrow(224, live, 200, pool);
    EXPECT_EQ(rows.Stride(), 224u);
    EXPECT_LT(rows.Bytes(), before);
    for (std::uint32_t r = 0; r < 100; r += 2)
        for (std::uint32_t k = 0; k < 200; ++k)
            ASSERT_EQ(live[r][k], r * 1000 + k) << r << " " << k;
    // Rows taken after the narrowing do not overlap the kept ones.
    std::uint32_t* fresh = rows.Take();
    for (std::uint32_t r = 0; r < 100; r += 2) {
        const bool apart = fresh + 224 <= live[r] || live[r] + 224 <= fresh;
        EXPECT_TRUE(apart) << r;
    }
}

TEST(AgglomerativeStorage, RowsMovedIntoWiderOnesKeepTheirBytesInNoMoreSlabsThanTheyNeed) {
    // 10,000 rows of 1,000 bytes fill three slabs; as rows of 3,000 they need eight, and one more, as
    // the last slab's rows need their room before it is empty. The slabs the move empties are taken
    // again, the six more are fresh.
    SlabSource source;
    RowPool<std::uint8_t> rows;
    rows.Reset(1000, 10000, &source);
    StepPool pool(3);
    std::vector<std::uint8_t*> live;
    for (std::uint32_t r = 0; r < 10000; ++r) {
        std::uint8_t* row = rows.Take();
        for (std::uint32_t k = 0; k < 1000; ++k)
            row[k] = static_cast<std::uint8_t>(r * 7 + k);
        live.push_back(row);
    }
    ASSERT_EQ(source.OwnBytes(), 3 * SlabSource::kSlabBytes);
    live[5] = nullptr;
    rows.Move(3000, live, pool, ProgressLink(), [](std::uint8_t* to, const std::uint8_t* from) {
        std::memcpy(to + 2000, from, 1000);
    });
    EXPECT_EQ(rows.Stride(), 3000u);
    EXPECT_EQ(source.OwnBytes(), 9 * SlabSource::kSlabBytes);
    EXPECT_EQ(source.FreeBytes(), SlabSource::kSlabBytes);
    std::set<const std::uint8_t*> starts;
    for (std::uint32_t r = 0; r < 10000; ++r) {
        if (r == 5) continue;
        ASSERT_TRUE(starts.insert(live[r]).second) << r;
        for (std::uint32_t k = 0; k < 1000; k += 37)
            ASSERT_EQ(live[r][2000 + k], static_cast<std::uint8_t>(r * 7 + k)) << r << " " << k;
    }
    // Rows apart: sorted starts lie a row's width apart at least.
    for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
        ASSERT_GE(*std::next(it) - *it, 3000);
}

TEST(AgglomerativeStorage, ARunInTheMatrixBlockTakesItsRowsFromTheTrianglesFreedEndAndKeepsThem) {
    // 6000 leaves: 36 MB of cells. Half the leaves leave the triangle, which packs and hands the whole
    // slabs behind its new end (and its room for more indices) to the rows.
    constexpr int n = 6000;
    SimilarityMatrix m = Ties(n, 6);
    const SimilarityMatrix before = [&] {
        SimilarityMatrix copy;
        copy.CopyFrom(m);
        return copy;
    }();
    ColdLeaves cold(m);
    StepPool pool(2);
    std::vector<std::int32_t> picked, position(static_cast<std::size_t>(n));
    std::iota(position.begin(), position.end(), 0);
    for (int s = 0; s < n; s += 2)
        picked.push_back(s);
    std::vector<std::vector<std::uint16_t>> taken(picked.size(), std::vector<std::uint16_t>(n));
    std::vector<std::uint16_t*> rows;
    for (auto& r : taken)
        rows.push_back(r.data());
    cold.TakeOut(picked, rows, position, pool);
    SlabSource source;
    cold.Pack(pool, ProgressLink(), &source);
    ASSERT_EQ(cold.Count(), n / 2);
    EXPECT_GE(cold.Capacity(), cold.Count());
    EXPECT_LE(cold.Capacity(), cold.Count() + cold.Count() / 64 + 64);
    const auto* block = reinterpret_cast<const char*>(m.Cells().data());
    const std::size_t room = static_cast<std::size_t>(cold.Capacity()) * (cold.Capacity() + 1) / 2 * 2;
    ASSERT_GT(source.FreeBytes(), 0u);
    EXPECT_EQ(source.OwnBytes(), 0u);
    // The packed triangle holds the odd leaves' cells, below every slab handed over.
    for (int a = 1; a < n / 2; a += 97)
        for (int b = 0; b < a; b += 31)
            ASSERT_EQ(cold.Cell(a, b), before.Cell(2 * a + 2, 2 * b + 2)) << a << " " << b;

    // Rows of 20000 cells: the handed-over slabs first, each within the block behind the triangle's
    // room; a narrowing moves the rows slab by slab into one slab more, and the slabs it empties wait
    // for the next rows.
    RowPool<std::uint16_t> pool16;
    pool16.Reset(20000, 100, &source);
    std::vector<std::uint16_t*> live;
    const std::size_t slabs = source.FreeBytes() / SlabSource::kSlabBytes;
    const std::size_t count = slabs * (SlabSource::kSlabBytes / (20000 * sizeof(std::uint16_t)));
    for (std::size_t r = 0; r < count; ++r) {
        std::uint16_t* row = pool16.Take();
        const auto at = static_cast<std::size_t>(reinterpret_cast<const char*>(row) - block);
        ASSERT_GE(at, room) << r;
        ASSERT_LE(at + 20000 * sizeof(std::uint16_t), m.Cells().size_bytes()) << r;
        for (std::size_t k = 0; k < 20000; ++k)
            row[k] = static_cast<std::uint16_t>(r + k);
        live.push_back(row);
    }
    EXPECT_EQ(source.OwnBytes(), 0u);
    EXPECT_EQ(source.FreeBytes(), 0u);
    pool16.Narrow(12000, live, 12000, pool);
    EXPECT_EQ(source.OwnBytes(), SlabSource::kSlabBytes);
    EXPECT_GT(source.FreeBytes(), 0u);
    for (std::size_t r = 0; r < count; ++r)
        for (std::size_t k = 0; k < 12000; k += 101)
            ASSERT_EQ(live[r][k], static_cast<std::uint16_t>(r + k)) << r << " " << k;
    // Past what was handed over, the source takes blocks of its own.
    while (source.FreeBytes() > 0)
        pool16.Take();
    for (int r = 0; r < 400; ++r)
        pool16.Take();
    EXPECT_GT(source.OwnBytes(), 0u);
}

namespace {

// Stops its calculation at the given check for a stop (counting from 1; 0: never) and counts them all.
class StopAtCheck : public CalculationInterfaceBase {
public:
    explicit StopAtCheck(long at) : at_(at) {}
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override {
        if (++checks_ == at_) running_ = false;
        return &running_;
    }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override {}
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    long Checks() const { return checks_; }

private:
    const long at_;
    mutable std::atomic<bool> running_{true};
    mutable std::atomic<long> checks_{0};
};

} // namespace

TEST(AgglomerativeStorage, AStopAtAnyCheckEndsTheRunWithoutATree) {
    // Few leaves with rows: the passes over the rows and the triangle (rows given and taken back, the
    // triangle packed, the rows moved together and narrowed) come often, and each checks for a stop.
    const SimilarityMatrix profiles = Profiles(2500, 20, 2500);
    for (const std::int32_t linkage : {kUpgma, kWard}) {
        SCOPED_TRACE(linkage);
        long total = 0;
        {
            StopAtCheck never(0);
            SimilarityMatrix work;
            work.CopyFrom(profiles);
            ASSERT_NE(ClusterAgglomerative(work, linkage, ProgressLink(&never), 4, false, 60), nullptr);
            total = never.Checks();
        }
        ASSERT_GT(total, 2500);
        for (long at = 1; at < total; at += total / 17 + 1) {
            SCOPED_TRACE(at);
            StopAtCheck stop(at);
            SimilarityMatrix work;
            work.CopyFrom(profiles);
            EXPECT_EQ(ClusterAgglomerative(work, linkage, ProgressLink(&stop), 4, false, 60), nullptr);
        }
    }
}
