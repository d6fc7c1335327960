// Dendrogram calculation from the value matrix to the finished tree: Pearson similarity and UPGMA.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/table_pairing.h"

namespace {

// An expression-like table: a few hundred profile shapes plus noise, 2 % of the cells absent.
std::vector<Measurement> GeneratedTable(std::int32_t rows, std::int32_t columns) {
    std::mt19937 rng(12625);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    std::uniform_int_distribution<int> shape(0, 299);
    std::uniform_real_distribution<float> absent(0.0f, 1.0f);
    std::vector<Measurement> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (std::int32_t r = 0; r < rows; ++r) {
        const int s = shape(rng);
        for (std::int32_t c = 0; c < columns; ++c) {
            Measurement& m = cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + c];
            m.value = std::sin(0.05f * static_cast<float>(s) * static_cast<float>(c + 1)) + noise(rng);
            m.error = absent(rng) < 0.02f ? -1.0f : 0.1f;
        }
    }
    return cells;
}

void Run(benchmark::State& state, bool rowsAreEntries) {
    constexpr std::int32_t kRows = 12625, kColumns = 128;
    const TablePairing pairing(GeneratedTable(kRows, kColumns), kRows, kColumns, rowsAreEntries);
    for (auto _ : state) {
        DendrogramCore dendrogram(rowsAreEntries);
        dendrogram.SetThreadCount(static_cast<int>(state.range(0)));
        const bool done = dendrogram.Calculate(pairing, ProgressLink());
        benchmark::DoNotOptimize(done);
        if (!done) state.SkipWithError("no tree");
    }
}

// 12,625 rows x 128 columns: the rows are clustered.
void BM_PearsonUpgma_12625Rows_128Columns(benchmark::State& state) {
    Run(state, true);
}
// The same table, its 128 columns clustered over 12,625 rows.
void BM_PearsonUpgma_128Columns_12625Rows(benchmark::State& state) {
    Run(state, false);
}

} // namespace

BENCHMARK(BM_PearsonUpgma_12625Rows_128Columns)
    ->Arg(8)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PearsonUpgma_128Columns_12625Rows)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
