// Dendrogram calculation from the value matrix to the finished tree: Pearson similarity and UPGMA, as a
// script calls it on a session ("CalculateDendro" through the function table) and on the engine alone.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cmath>
#include <random>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/table_pairing.h"
#include "analysis/clustering/tests/clustering_script_env.h"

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

// Limits the calling thread, and the workers it starts, to the first `cores` processors; restores on exit.
class CoreLimit {
public:
    explicit CoreLimit(int cores) {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t set;
        CPU_ZERO(&set);
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &saved_)) {
                CPU_SET(c, &set);
                ++taken;
            }
        sched_setaffinity(0, sizeof(set), &set);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof(saved_), &saved_); }

private:
    cpu_set_t saved_;
};

// The script call on a session of 12,625 genes x 128 arrays: layer to tree, on the given number of cores.
void BM_CalculateDendroScript_12625Rows_128Columns(benchmark::State& state) {
    constexpr std::int32_t kRows = 12625, kColumns = 128;
    const std::vector<Measurement> cells = GeneratedTable(kRows, kColumns);
    std::vector<std::vector<float>> rows(kRows, std::vector<float>(kColumns));
    for (std::int32_t r = 0; r < kRows; ++r)
        for (std::int32_t c = 0; c < kColumns; ++c) {
            const Measurement& m = cells[static_cast<std::size_t>(r) * kColumns + c];
            rows[r][c] = m.error < 0 ? NAN : m.value;
        }
    testing_support::ClusteringSession session(rows);
    const CoreLimit limit(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string error = testing_support::ErrorOf(
            [&] { session.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0)"); });
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.SetLabel("12625 x 128, Pearson, UPGMA");
}

} // namespace

BENCHMARK(BM_CalculateDendroScript_12625Rows_128Columns)
    ->Arg(8)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PearsonUpgma_12625Rows_128Columns)
    ->Arg(8)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PearsonUpgma_128Columns_12625Rows)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
