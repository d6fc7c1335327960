// Support analyses of a finished dendrogram: bootstrap of 2,000 rows over 100 columns with 10
// simulations (each one codes, computes a similarity matrix and clusters again), and the Euclidean
// distance analysis of 2,000 rows over 100 columns with 5 simulations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/table_pairing.h"

namespace {

constexpr std::int32_t kRows = 2000, kColumns = 100;

// A few hundred profile shapes plus noise, 2 % of the cells absent.
std::vector<Measurement> GeneratedTable() {
    std::mt19937 rng(2000);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    std::uniform_int_distribution<int> shape(0, 199);
    std::uniform_real_distribution<float> absent(0.0f, 1.0f);
    std::vector<Measurement> cells(static_cast<std::size_t>(kRows) * kColumns);
    for (std::int32_t r = 0; r < kRows; ++r) {
        const int s = shape(rng);
        for (std::int32_t c = 0; c < kColumns; ++c) {
            Measurement& m = cells[static_cast<std::size_t>(r) * kColumns + c];
            m.value = std::sin(0.05f * static_cast<float>(s) * static_cast<float>(c + 1)) + noise(rng);
            m.error = absent(rng) < 0.02f ? -1.0f : 0.1f;
        }
    }
    return cells;
}

void BM_Bootstrap_2000Rows_100Columns_10Simulations(benchmark::State& state) {
    const TablePairing pairing(GeneratedTable(), kRows, kColumns, true);
    DendrogramCore dendrogram(true);
    dendrogram.SetThreadCount(static_cast<int>(state.range(0)));
    if (!dendrogram.Calculate(pairing, ProgressLink())) state.SkipWithError("no tree");
    for (auto _ : state) {
        const bool done = dendrogram.Bootstrap(pairing, 10, ProgressLink(), 7);
        benchmark::DoNotOptimize(done);
    }
}

void BM_EuclideanAnalysis_2000Rows_100Columns_5Simulations(benchmark::State& state) {
    const TablePairing pairing(GeneratedTable(), kRows, kColumns, true);
    for (auto _ : state) {
        DendrogramCore dendrogram(true);
        const bool done = dendrogram.EuclideanAnalysis(pairing, 5, ProgressLink(), 7);
        benchmark::DoNotOptimize(done);
        if (!done) state.SkipWithError("no tree");
    }
}

} // namespace

BENCHMARK(BM_Bootstrap_2000Rows_100Columns_10Simulations)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EuclideanAnalysis_2000Rows_100Columns_5Simulations)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
