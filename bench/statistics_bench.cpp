// Statistics engine: per-row tests over a layer and permutation p-values, at the sizes of a gene study.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "analysis/statistics/generator_state.h"
#include "analysis/statistics/permutation_p_values.h"
#include "analysis/statistics/rank_tests.h"
#include "analysis/statistics/two_group_permutation_statistic.h"
#include "analysis/statistics/two_sample_tests.h"

namespace {

struct Cell {
    float value;
    float error;
};

std::vector<Cell> RandomLayer(std::size_t rows, std::size_t cols, std::int32_t seed) {
    statistics::GeneratorState g(seed);
    std::vector<Cell> cells(rows * cols);
    for (Cell& c : cells)
        c = {static_cast<float>(8.0 + g.Gaussian()), 0.1f};
    return cells;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v(static_cast<std::size_t>(to - from));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Welch t-test of every row of a 20,000 × 40 layer, columns 0-19 against 20-39.
void BM_WelchTestPerRow(benchmark::State& state) {
    const std::size_t rows = 20000, cols = 40;
    const std::vector<Cell> cells = RandomLayer(rows, cols, 1);
    const std::vector<int> s1 = Range(0, 20), s2 = Range(20, 40);
    std::vector<double> t(rows), p(rows);
    for (auto _ : state) {
        statistics::PerEntryTwoSampleTest<Cell>(statistics::TwoSampleTest::WelchT, cells, rows, cols, false,
                                                s1, s2, t, p);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetLabel("20000 x 40");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_WelchTestPerRow)->Unit(benchmark::kMillisecond);

// Westfall-Young maxT of the Welch t with 10,000 permutations of 38 samples (19 against 19) over 3,000 rows,
// on every core.
void BM_MaxTWelch(benchmark::State& state) {
    const std::size_t rows = 3000, cols = 38;
    const std::vector<Cell> cells = RandomLayer(rows, cols, 2);
    const statistics::TwoGroupPermutationStatistic statistic(
        statistics::TwoSampleTest::WelchT,
        statistics::TwoGroupPermutationStatistic::DenseValues<Cell>(cells, rows, cols, false), cols,
        Range(0, 19), Range(19, 38), Range(0, 38));
    statistics::PermutationSettings settings;
    settings.permutations = 10000;
    settings.seed = 1;
    settings.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const statistics::PermutationResult r = statistics::WestfallYoungMaxT(statistic, settings);
        benchmark::DoNotOptimize(r.pValues.data());
    }
    state.SetLabel("3000 x 38, 10000 permutations");
}
BENCHMARK(BM_MaxTWelch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Exact signed-rank p-value at the largest size the tests use it for (29 differences).
void BM_SignedRankExact(benchmark::State& state) {
    double t = 100.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(statistics::SignedRankExactPValue(t, 29));
        t = t < 200.0 ? t + 1.0 : 100.0;
    }
    state.SetLabel("n = 29");
}
BENCHMARK(BM_SignedRankExact);

// BWS p-value of the statistic's limiting distribution, across its range.
void BM_BwsPValue(benchmark::State& state) {
    double b = 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(statistics::BwsPValue(b));
        b = b < 19.0 ? b + 0.37 : 0.5;
    }
    state.SetLabel("b in 0.5 .. 19");
}
BENCHMARK(BM_BwsPValue);

} // namespace

BENCHMARK_MAIN();
