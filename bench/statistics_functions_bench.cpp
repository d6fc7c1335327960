// Statistics script functions: per-gene tests, a correction and permutation p-values called from a script,
// at the sizes of a gene study (the cost of the script layer over the kernels' own benchmarks).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/statistics/generator_state.h"
#include "analysis/statistics/tests/statistics_script_support.h"

namespace {

using testing_support::StatisticsCalculator;

// A calculator holding layer L of rows x columns (Gaussian values around 8), subset S of every row and
// column, grouping G of the columns into the first and the second half, and p-values P, one per row.
std::unique_ptr<StatisticsCalculator> GeneStudy(std::uint32_t rows, std::uint32_t columns) {
    auto calc = std::make_unique<StatisticsCalculator>();
    statistics::GeneratorState g(7);
    calc->Layer("L", rows, columns, [&](std::uint32_t, std::uint32_t) {
        return KElement(static_cast<float>(8.0 + g.Gaussian()), 0.1f);
    });
    std::vector<std::uint32_t> allRows(rows), allColumns(columns);
    std::iota(allRows.begin(), allRows.end(), 0u);
    std::iota(allColumns.begin(), allColumns.end(), 0u);
    calc->SubsetVariable("S", allRows, allColumns);
    std::vector<std::int32_t> first(columns / 2), second(columns - columns / 2);
    std::iota(first.begin(), first.end(), 0);
    std::iota(second.begin(), second.end(), static_cast<std::int32_t>(columns / 2));
    calc->Grouping("G", false, columns, {{"A", first}, {"B", second}});
    std::vector<float> p(rows);
    for (float& x : p)
        x = static_cast<float>(g.Uniform());
    calc->Values("P", p);
    return calc;
}

// One call of a layer-form test over every row of a 20,000 x 40 layer, 20 columns against 20.
void LayerFormTest(benchmark::State& state, const std::string& call) {
    const auto calc = GeneStudy(20000, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(calc->VectorOf(call).At(0).value);
    state.SetLabel("20000 x 40");
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK_CAPTURE(LayerFormTest, Welch, std::string("StatWelchTTestIndep(L, S, G, 1, 2, true)"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayerFormTest, MannWhitney, std::string("StatMannWitney(L, false, S, G, 1, 2, true)"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayerFormTest, Bws, std::string("StatBws(L, S, G, 1, 2, true)"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayerFormTest, ErrorT, std::string("StatErrorTTestIndep(L, S, G, 1, 2, true, false)"))
    ->Unit(benchmark::kMillisecond);

// Benjamini-Hochberg over a family of 20,000 p-values.
void BM_BhFdrScript(benchmark::State& state) {
    const auto calc = GeneStudy(20000, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(calc->VectorOf("BhFdr(P, S, false)").At(0).value);
    state.SetLabel("20000 p-values");
}
BENCHMARK(BM_BhFdrScript)->Unit(benchmark::kMillisecond);

// PermutPValue2 and WyMaxTPValue2 of the layer-form Welch t, 200 permutations of 2,000 x 40.
void PermutationScript(benchmark::State& state, const std::string& function) {
    const auto calc = GeneStudy(2000, 40);
    const std::string call =
        function + "(L, S, G, bind(\"StatWelchTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false), 200)";
    for (auto _ : state)
        benchmark::DoNotOptimize(calc->VectorOf(call).At(0).value);
    state.SetLabel("2000 x 40, 200 permutations");
}
BENCHMARK_CAPTURE(PermutationScript, PermutPValue2, std::string("PermutPValue2"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PermutationScript, WyMaxTPValue2, std::string("WyMaxTPValue2"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// The leukaemia study's size: 3,051 genes x 38 arrays, 27 against 11, 10,000 permutations of the pooled t,
// on the given number of cores; the layer forms and the vector forms.
void LeukaemiaPermutations(benchmark::State& state, const std::string& function) {
    auto calc = std::make_unique<StatisticsCalculator>();
    statistics::GeneratorState g(38);
    calc->Layer("L", 3051, 38, [&](std::uint32_t r, std::uint32_t c) {
        const double shift = (r % 10 == 0 && c >= 27) ? 1.5 : 0.0;
        return KElement(static_cast<float>(8.0 + shift + g.Gaussian()), 0.1f);
    });
    std::vector<std::uint32_t> allRows(3051), allColumns(38);
    std::iota(allRows.begin(), allRows.end(), 0u);
    std::iota(allColumns.begin(), allColumns.end(), 0u);
    calc->SubsetVariable("S", allRows, allColumns);
    std::vector<std::int32_t> all(27), aml(11);
    std::iota(all.begin(), all.end(), 0);
    std::iota(aml.begin(), aml.end(), 27);
    calc->Grouping("G", false, 38, {{"ALL", all}, {"AML", aml}});
    // The layer forms bind the test to the layer, the vector forms to one gene's values.
    const char* open = function.back() == '2' ? "LAYER" : "VECTOR";
    const std::string call =
        function + "(L, S, G, bind(\"StatTTestIndep\", NoArg(\"" + open + "\"), S, G, 1, 2, false), 10000)";
    const CoreLimit limit(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(calc->VectorOf(call).At(0).value);
    state.SetLabel("3051 x 38, 10000 permutations");
}
BENCHMARK_CAPTURE(LeukaemiaPermutations, PermutPValue2, std::string("PermutPValue2"))
    ->Arg(8)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LeukaemiaPermutations, WyMaxTPValue2, std::string("WyMaxTPValue2"))
    ->Arg(8)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LeukaemiaPermutations, PermutPValue, std::string("PermutPValue"))
    ->Arg(8)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LeukaemiaPermutations, WyMaxTPValue, std::string("WyMaxTPValue"))
    ->Arg(8)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
