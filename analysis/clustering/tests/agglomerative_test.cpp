// Agglomerative linkages: hand-computed merge orders and heights, tie rules, unknown distances, and
// every merge of random cases checked against a brute-force search of its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/merge_kernels.h"
#include "analysis/clustering/tests/test_progress.h"
#include "analysis/clustering/tests/tree_text.h"

namespace {

using namespace clustering;

int FirstWrongMerge(const DendroNode* root, const SimilarityMatrix& m, std::int32_t linkage);

std::unique_ptr<DendroNode> Cluster(const SimilarityMatrix& m, std::int32_t linkage,
                                    const ProgressLink& link = ProgressLink(), int threads = 1) {
    SimilarityMatrix work;
    work.CopyFrom(m);
    return ClusterAgglomerative(work, linkage, link, threads);
}

// d12 = 1000, d13 = 4000, d23 = 3000, d14 = 9000, d24 = 8000, d34 = 2000.
SimilarityMatrix FourEntries() {
    return MatrixOf(4, {{2, 1, 1000}, {3, 1, 4000}, {3, 2, 3000}, {4, 1, 9000}, {4, 2, 8000}, {4, 3, 2000}});
}

} // namespace

TEST(Agglomerative, HandComputedLinkages) {
    // Step 1 joins 1 and 2 at 1000, step 2 joins 3 and 4 at 2000 (first child the cluster with the
    // lower number), step 3 joins them with the new cluster first:
    // UPGMA (3500 + 8500) / 2; single min(8000, 3000); complete max(9000, 4000); Ward through T.
    struct Case {
        std::int32_t linkage;
        const char* tree;
    } cases[] = {
        {kUpgma, "((L3,L4:2000),(L1,L2:1000):6000)"},
        {kSingleLinkage, "((L3,L4:2000),(L1,L2:1000):3000)"},
        {kCompleteLinkage, "((L3,L4:2000),(L1,L2:1000):9000)"},
        {kWard, "((L3,L4:2000),(L1,L2:1000):9669)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LinkageName(c.linkage));
        const auto tree = Cluster(FourEntries(), c.linkage);
        EXPECT_EQ(TreeText(tree.get()), c.tree);
    }
    const auto upgma = Cluster(FourEntries(), kUpgma);
    EXPECT_EQ(BranchText(upgma.get()), "0 4000 2000 2000 5000 1000 1000");
    EXPECT_EQ(upgma->leafCount, 4);
    EXPECT_EQ(upgma->first->parent, upgma.get());
}

TEST(Agglomerative, AverageLinkageKeepsExactMeans) {
    // A chain: 1-2 at 100, 3 joins at 2001, 4 at 9004/3. The outsiders' exact means to {1..4} are
    // 5001.5 (entry 5) and 5001.25 (entry 6), so 6 joins next; truncating each merge to whole cells
    // would see 5000 and 5001 and take 5 instead. The root is 29006/5, stored as its floor (the script
    // in data/README.md computed the tree with exact fractions).
    const SimilarityMatrix m = MatrixOf(6, {{2, 1, 100},
                                            {3, 1, 2000},
                                            {3, 2, 2002},
                                            {4, 1, 3000},
                                            {4, 2, 3002},
                                            {4, 3, 3002},
                                            {5, 1, 5000},
                                            {5, 2, 5001},
                                            {5, 3, 5002},
                                            {5, 4, 5003},
                                            {6, 1, 5003},
                                            {6, 2, 5001},
                                            {6, 3, 5000},
                                            {6, 4, 5001},
                                            {6, 5, 9000}});
    const auto tree = Cluster(m, kUpgma);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(TreeText(tree.get()), "(((((L1,L2:100),L3:2001),L4:3001),L6:5001),L5:5801)");
    EXPECT_EQ(tree->distance, 5801);
    EXPECT_EQ(FirstWrongMerge(tree.get(), m, kUpgma), -1);
}

TEST(Agglomerative, TiesGoToTheFirstClusterNumber) {
    struct Case {
        const char* name;
        SimilarityMatrix matrix;
        const char* tree;
    } cases[] = {
        {"all equal", MatrixOf(3, {{2, 1, 5000}, {3, 1, 5000}, {3, 2, 5000}}), "((L1,L2:5000),L3:5000)"},
        {"two pairs at the minimum",
         MatrixOf(4, {{2, 1, 7000}, {3, 1, 9000}, {3, 2, 9000}, {4, 1, 9000}, {4, 2, 9000}, {4, 3, 7000}}),
         "((L3,L4:7000),(L1,L2:7000):9000)"},
        {"nearest pair above cluster 1", MatrixOf(3, {{2, 1, 9000}, {3, 1, 9000}, {3, 2, 5000}}),
         "((L2,L3:5000),L1:9000)"},
        // 3's neighbour 1 merges first; 3 is picked next and takes the last of its equal neighbours 4, 5.
        {"a new neighbour among equal ones",
         MatrixOf(5, {{2, 1, 100}, {3, 1, 200}, {3, 2, 1000}, {4, 1, 5000}, {4, 2, 5000}, {4, 3, 300},
                      {5, 1, 5000}, {5, 2, 5000}, {5, 3, 300}, {5, 4, 5000}}),
         "(((L3,L5:300),L4:2650),(L1,L2:100):3533)"},
        // 3, 4 and 5 lose their neighbour 1 in the first merge; 5 is picked next and takes the last
        // of its equal neighbours 6, 7.
        {"a new neighbour among equal ones, found at the pick",
         []() {
             SimilarityMatrix m = MatrixOf(7, {{2, 1, 100}});
             for (int i = 3; i <= 7; ++i)
                 for (int j = 1; j < i; ++j)
                     if (j > 1 || i > 5) m.SetCell(i, j, 5000);
             for (int x = 3; x <= 5; ++x) {
                 m.SetCell(x, 1, 200);
                 m.SetCell(x, 2, 1000);
             }
             m.SetCell(6, 5, 300);
             m.SetCell(7, 5, 300);
             return m;
         }(),
         "(((L5,L7:300),L6:2650),(((L1,L2:100),L3:600),L4:2066):4266)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TreeText(Cluster(c.matrix, kUpgma).get()), c.tree);
    }
}

TEST(Agglomerative, SmallAndUnknownCases) {
    EXPECT_EQ(Cluster(MatrixOf(1, {}), kUpgma), nullptr);
    EXPECT_EQ(Cluster(SimilarityMatrix(), kUpgma), nullptr);

    const auto two = Cluster(MatrixOf(2, {{2, 1, 1234}}), kWard);
    EXPECT_EQ(TreeText(two.get()), "(L1,L2:1234)");
    EXPECT_EQ(BranchText(two.get()), "0 1234 1234");

    // The known distance stands in for an unknown one.
    const SimilarityMatrix gap = MatrixOf(3, {{2, 1, 1000}, {3, 2, 4000}});
    for (std::int32_t linkage : {kUpgma, kSingleLinkage, kCompleteLinkage}) {
        SCOPED_TRACE(linkage);
        EXPECT_EQ(TreeText(Cluster(gap, linkage).get()), "((L1,L2:1000),L3:4000)");
    }

    // Ward clamps distances of 29999 and above before the transform.
    const SimilarityMatrix far = MatrixOf(3, {{2, 1, 1000}, {3, 1, 32000}, {3, 2, 31000}});
    EXPECT_EQ(TreeText(Cluster(far, kWard).get()), "((L1,L2:1000),L3:29999)");

    // Nothing known at all, or a part of the set cut off: no tree rather than a partial one.
    EXPECT_EQ(Cluster(MatrixOf(3, {}), kUpgma), nullptr);
    EXPECT_EQ(Cluster(MatrixOf(4, {{2, 1, 100}, {4, 3, 200}}), kSingleLinkage), nullptr);
}

TEST(Agglomerative, CancelGivesNoTree) {
    RecordingProgress stop(3);
    EXPECT_EQ(Cluster(FourEntries(), kUpgma, stop.Link()), nullptr);
    EXPECT_EQ(stop.texts.front(), "Calculating dendrogram.");
    EXPECT_EQ(stop.texts[1], "Calculating dendrogram: 0% completed.");
}

namespace {

// Replays a tree against a brute-force search: at every step some inner node not yet replayed must
// join two current clusters at the smallest distance any pair of current clusters has (its height
// that distance), with the distances of the merged cluster updated by the
// linkage's rule. UPGMA distances are exact fractions (the sum of the cells between two clusters
// over the number of pairs), compared by cross-multiplication; a node's height is their floor.
// Answers the first step that disagrees, or -1.
int FirstWrongMerge(const DendroNode* root, const SimilarityMatrix& m, std::int32_t linkage) {
    std::vector<const DendroNode*> inner;
    std::vector<const DendroNode*> stack{root};
    while (!stack.empty()) {
        const DendroNode* n = stack.back();
        stack.pop_back();
        if (n->IsLeaf()) continue;
        inner.push_back(n);
        stack.push_back(n->first.get());
        stack.push_back(n->second.get());
    }
    // A distance as numerator over denominator (the denominator 1 but for UPGMA).
    struct Fraction {
        long long num = 0, den = 1;
        bool operator<(const Fraction& o) const { return __int128(num) * o.den < __int128(o.num) * den; }
        bool operator==(const Fraction& o) const { return __int128(num) * o.den == __int128(o.num) * den; }
    };
    // Cluster ids: leaves by leaf index, inner nodes by address.
    std::map<const DendroNode*, int> id;
    std::map<int, int> size;
    std::map<std::pair<int, int>, Fraction> d;
    const int n = m.Size();
    std::function<int(const DendroNode*)> idOf = [&](const DendroNode* x) {
        return x->IsLeaf() ? x->leafIndex : id.at(x);
    };
    std::set<int> current;
    for (int i = 1; i <= n; ++i) {
        current.insert(i);
        size[i] = 1;
        for (int j = 1; j < i; ++j)
            d[{i, j}] = d[{j, i}] = Fraction{m.Cell(i, j), 1};
    }
    int next = n + 1;
    std::vector<bool> done(inner.size());
    for (int step = 0; step < static_cast<int>(inner.size()); ++step) {
        Fraction best{1LL << 60, 1};
        for (int i : current)
            for (int j : current)
                if (i < j && !(d[{i, j}] == Fraction{SimilarityMatrix::kUnknown, 1}) && d[{i, j}] < best)
                    best = d[{i, j}];
        // A node whose children are current clusters at the smallest distance (ties of the
        // brute force may be taken in any order).
        int pick = -1;
        for (int k = 0; k < static_cast<int>(inner.size()) && pick < 0; ++k) {
            if (done[k]) continue;
            const DendroNode* x = inner[k];
            const bool ready = (x->first->IsLeaf() || id.count(x->first.get())) &&
                               (x->second->IsLeaf() || id.count(x->second.get()));
            if (ready && d[{idOf(x->first.get()), idOf(x->second.get())}] == best) pick = k;
        }
        if (pick < 0) return step;
        done[pick] = true;
        const DendroNode* x = inner[pick];
        const int a = idOf(x->first.get()), b = idOf(x->second.get());
        if (best.num / best.den != x->distance) return step;
        const int c = next++;
        id[x] = c;
        current.erase(a);
        current.erase(b);
        for (int k : current) {
            const Fraction u = d[{k, b}], v = d[{k, a}];
            Fraction merged;
            if (linkage == kSingleLinkage) merged = std::min(u, v);
            if (linkage == kCompleteLinkage) merged = std::max(u, v);
            // UPGMA: the sums of the cells add up over the |k| (|a| + |b|) pairs.
            if (linkage == kUpgma)
                merged = {v.num + u.num, static_cast<long long>(size[k]) * (size[a] + size[b])};
            d[{k, c}] = d[{c, k}] = merged;
        }
        size[c] = size[a] + size[b];
        current.insert(c);
    }
    return -1;
}

} // namespace

TEST(Agglomerative, EveryMergeIsTheMinimumOfItsStep) {
    for (std::int32_t linkage : {kSingleLinkage, kCompleteLinkage, kUpgma}) {
        for (unsigned seed : {11u, 12u, 13u}) {
            SCOPED_TRACE(testing::Message() << LinkageName(linkage) << " seed " << seed);
            constexpr int n = 60;
            // Distinct cells, so the brute force has one answer per step.
            std::vector<int> cells(n * (n - 1) / 2);
            for (std::size_t i = 0; i < cells.size(); ++i)
                cells[i] = static_cast<int>(100 + 7 * i);
            std::shuffle(cells.begin(), cells.end(), std::mt19937(seed));
            SimilarityMatrix m;
            m.Allocate(n);
            std::size_t next = 0;
            for (int i = 2; i <= n; ++i)
                for (int j = 1; j < i; ++j)
                    m.SetCell(i, j, static_cast<std::uint16_t>(cells[next++]));
            const auto tree = Cluster(m, linkage);
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->leafCount, n);
            EXPECT_EQ(FirstWrongMerge(tree.get(), m, linkage), -1);
        }
    }
}

TEST(Agglomerative, AverageLinkageMatchesAnExactOracleWithManyTies) {
    // 40 distinct cell values over 7,140 pairs: whole-cell ties everywhere and means that differ
    // only in their fractions, the case where a truncated mean picks the wrong pair.
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        constexpr int n = 120;
        std::mt19937 rng(seed);
        SimilarityMatrix m;
        m.Allocate(n);
        for (int i = 2; i <= n; ++i)
            for (int j = 1; j < i; ++j)
                m.SetCell(i, j, static_cast<std::uint16_t>(1000 + 37 * (rng() % 40)));
        const auto tree = Cluster(m, kUpgma);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->leafCount, n);
        EXPECT_EQ(FirstWrongMerge(tree.get(), m, kUpgma), -1);
    }
}

TEST(Agglomerative, TreeDoesNotDependOnTheThreadCount) {
    // Large enough for the merge steps to run on several threads, with 200 distinct cell values so
    // that ties between the threads' shares have to be settled by cluster number.
    constexpr int n = 4300;
    std::mt19937 rng(4300);
    SimilarityMatrix m;
    m.Allocate(n);
    for (auto& c : m.Cells())
        c = static_cast<std::uint16_t>(100 * (1 + rng() % 200));
    for (std::int32_t linkage : {kUpgma, kSingleLinkage}) {
        SCOPED_TRACE(LinkageName(linkage));
        const auto one = Cluster(m, linkage, ProgressLink(), 1);
        const auto four = Cluster(m, linkage, ProgressLink(), 4);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->leafCount, n);
        EXPECT_EQ(TreeText(one.get()), TreeText(four.get()));
    }
}

TEST(Agglomerative, VectorMergesGiveTheTreeOfTheClusterByClusterUpdate) {
    if (!UpgmaMergeVectorAvailable()) GTEST_SKIP() << "no vector pass on this processor";
    // Above the size where merges run on several threads and the live clusters move together when
    // the dead ones outnumber them; 150 cell values give ties everywhere, and 1 % unknown cells send
    // clusters to the one-by-one update within the vector pass.
    constexpr int n = 2600;
    std::mt19937 rng(2600);
    SimilarityMatrix m;
    m.Allocate(n);
    for (auto& c : m.Cells())
        c = rng() % 100 == 0 ? SimilarityMatrix::kUnknown
                             : static_cast<std::uint16_t>(3000 + 61 * (rng() % 150));
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        UseUpgmaMergeVector(false);
        const auto single = Cluster(m, kUpgma, ProgressLink(), threads);
        UseUpgmaMergeVector(true);
        const auto vector = Cluster(m, kUpgma, ProgressLink(), threads);
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->leafCount, n);
        EXPECT_EQ(TreeText(single.get()), TreeText(vector.get()));
        EXPECT_EQ(BranchText(single.get()), BranchText(vector.get()));
    }
}

TEST(Agglomerative, MergesStayExactWhenTheClustersMoveTogether) {
    // 300 entries: the merged clusters use up the spare columns twice, so every cluster moves to a
    // new position while pairs of recent clusters are still read from the newer one's row. Many ties
    // make the moves matter for the tie rules and the exact means.
    constexpr int n = 300;
    std::mt19937 rng(300);
    SimilarityMatrix m;
    m.Allocate(n);
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j)
            m.SetCell(i, j, static_cast<std::uint16_t>(2000 + 53 * (rng() % 30)));
    for (std::int32_t linkage : {kUpgma, kSingleLinkage, kCompleteLinkage}) {
        SCOPED_TRACE(LinkageName(linkage));
        const auto tree = Cluster(m, linkage);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->leafCount, n);
        EXPECT_EQ(FirstWrongMerge(tree.get(), m, linkage), -1);
    }
}
