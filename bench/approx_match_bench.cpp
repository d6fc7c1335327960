// Approximate matching of a pattern in a text: time and memory grow with text length x pattern length.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/approx_match.h"
#include "foundation/crt_random.h"

// Text of state.range(0) letters, pattern of state.range(1) letters taken from its middle with one typo.
static void BM_ApproxMatch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto m = static_cast<std::size_t>(state.range(1));
    CrtRandom rng(5);
    std::string text(n, 'a');
    for (char& c : text)
        c = static_cast<char>('a' + rng.Next() % 26);
    std::string pattern = text.substr(n / 2, m);
    pattern[m / 2] = pattern[m / 2] == 'q' ? 'r' : 'q';
    const ApproxMatch am;
    int start = 0, end = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(am.Match(text, pattern, start, end));
    state.SetItemsProcessed(static_cast<long long>(state.iterations() * n * m));
}
BENCHMARK(BM_ApproxMatch)->Args({100, 20})->Args({10000, 20})->Args({10000, 200});

BENCHMARK_MAIN();
