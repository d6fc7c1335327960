// Building message texts: string streams and placeholder filling (one message per iteration).
#include <benchmark/benchmark.h>

#include "foundation/arg_string.h"
#include "foundation/string_stream.h"

// Times two ways of building text: filling two placeholders in an ArgString constructed anew each
// iteration, and formatting floats into one stream shared by all iterations.
static void BM_ArgStringTwoPlaceholders(benchmark::State& state) {
    for (auto _ : state) {
        ArgString a("You cannot \"Add\" type \"%1\" to type \"%2\".");
        a.Arg("string").Arg(12345);
        benchmark::DoNotOptimize(a.text);
    }
}
BENCHMARK(BM_ArgStringTwoPlaceholders);

static void BM_SignificantDigits(benchmark::State& state) {
    stringstr s;
    float v = 0.001234f;
    for (auto _ : state) {
        s << SignificantDigits(v, 2) << std::flush;
        // The input drifts by 0.01% per pass, so no single constant is formatted repeatedly.
        v *= 1.0001f;
    }
}
BENCHMARK(BM_SignificantDigits);

BENCHMARK_MAIN();
