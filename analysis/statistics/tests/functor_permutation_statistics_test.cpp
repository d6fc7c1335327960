// Caller-computed permutation statistics agree with the built-in one and never touch the layer.
#include "analysis/statistics/functor_permutation_statistics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "analysis/statistics/two_group_permutation_statistic.h"

using namespace statistics;

namespace {

// The smallest element with a value and an error. The memberwise comparison lets a whole layer be
// compared with an earlier copy of itself.
struct Cell {
    float value = 0, error = 0;
    bool operator==(const Cell&) const = default;
};

// 6 samples (rows) × 5 entries (columns) of small integers: every sum is exact, so any summation order gives
// the same statistic bit for bit.
struct Fixture {
    std::vector<Cell> cells;
    const std::vector<int> group1{0, 1, 2}, group2{3, 4, 5}, members{0, 1, 2, 3, 4, 5};
    Fixture() {
        // Each line is one sample and the cells are appended line by line, so entry e of sample r
        // is cells[5 * r + e]: sample 3, entry 0 is cells[15] = 6. Entry 0 separates the groups
        // clearly, while entry 3 has 2, 3, 1 in both and a t of 0.
        const int v[6][5] = {{1, 4, 9, 2, 7}, {2, 4, 8, 3, 6}, {1, 5, 9, 1, 8},
                             {6, 3, 2, 2, 7}, {7, 5, 3, 3, 9}, {5, 2, 2, 1, 6}};
        for (const auto& row : v)
            for (const int x : row)
                cells.push_back({float(x), 0});
    }
    LayerShape<Cell> Shape() const { return {cells, 6, 5, true}; }
    // Each run starts from the same seed and count. The p-values are compared exactly, so the
    // statistics must see the same rearrangements in the same order.
    PermutationSettings Settings() const {
        PermutationSettings s;
        s.permutations = 2000;
        s.seed = 31;
        return s;
    }
    // The reference for both procedures: per-entry p-values, or max-T adjusted ones when maxT is
    // true.
    std::vector<double> BuiltIn(bool maxT) const {
        const TwoGroupPermutationStatistic builtIn(
            TwoSampleTest::PooledT, TwoGroupPermutationStatistic::DenseValues<Cell>(cells, 6, 5, true), 6,
            group1, group2, members);
        return (maxT ? WestfallYoungMaxT(builtIn, Settings()) : PermutationPValues(builtIn, Settings()))
            .pValues;
    }
};

TEST(EntryVectorPermutationStatistic, AgreesWithTheBuiltInStatistic) {
    const Fixture f;
    // The span holds one entry across the samples, and the group lists index into it. The
    // statistic has to be the pooled t, since BuiltIn uses PooledT.
    const auto t = [&f](std::span<const Cell> v) {
        std::vector<double> a, b;
        for (const int k : f.group1)
            a.push_back(v[k].value);
        for (const int k : f.group2)
            b.push_back(v[k].value);
        return TStatistic(a, b, false);
    };
    const EntryVectorPermutationStatistic<Cell> all(f.Shape(), f.members, {0, 1, 2, 3, 4}, t);
    EXPECT_EQ(PermutationPValues(all, f.Settings()).pValues, f.BuiltIn(false));
    EXPECT_EQ(WestfallYoungMaxT(all, f.Settings()).pValues, f.BuiltIn(true));
    // A tested subset: its results in its own order, the same numbers as for all entries.
    const EntryVectorPermutationStatistic<Cell> some(f.Shape(), f.members, {3, 1}, t);
    // Only per-entry p-values can be compared with the full run. Max-T takes the maximum over the
    // tested entries, so its adjusted values may change when fewer are tested.
    const std::vector<double> p = PermutationPValues(some, f.Settings()).pValues;
    const std::vector<double> full = f.BuiltIn(false);
    EXPECT_EQ(p, (std::vector<double>{full[3], full[1]}));
}

TEST(LayerPermutationStatistic, AgreesWithTheBuiltInStatisticAndLeavesTheLayerAlone) {
    const Fixture f;
    const std::vector<Cell> before = f.cells;
    const auto perEntry = [&f](std::span<const Cell> layer, std::span<double> out) {
        // The per-entry test also writes p-values and needs room for them; only the statistics in
        // 'out' are used.
        std::vector<double> p(out.size());
        PerEntryTwoSampleTest<Cell>(TwoSampleTest::PooledT, layer, 6, 5, true, f.group1, f.group2, out, p);
    };
    const LayerPermutationStatistic<Cell> statistic(f.Shape(), f.members, perEntry, true);
    EXPECT_EQ(PermutationPValues(statistic, f.Settings()).pValues, f.BuiltIn(false));
    EXPECT_EQ(WestfallYoungMaxT(statistic, f.Settings()).pValues, f.BuiltIn(true));
    // The rearranging done for each permutation must not reach the caller's cells.
    EXPECT_EQ(f.cells, before);
}

// Index 6 is one past the six samples and 5 one past the five entries. In the second case the
// members 0 and 1 are valid, so the exception can only come from the tested entry. Both are thrown
// on construction, before any permutation runs.
TEST(LayerPermutationStatistic, RejectsMembersOutsideTheLayer) {
    const Fixture f;
    const auto none = [](std::span<const Cell>, std::span<double>) {};
    EXPECT_THROW(LayerPermutationStatistic<Cell>(f.Shape(), {0, 6}, none), std::out_of_range);
    const auto zero = [](std::span<const Cell>) { return 0.0; };
    EXPECT_THROW(EntryVectorPermutationStatistic<Cell>(f.Shape(), {0, 1}, {5}, zero), std::out_of_range);
}

} // namespace
