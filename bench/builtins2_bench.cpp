// The row pattern matching of a 20,000 x 100 layer (unweighted, weighted, significance), Max_Elements over
// 20,000 entries, and a regular-expression call site in a loop of 20,000 evaluations.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/builtins/pattern_match_functions.h"
#include "script/builtins/string_functions.h"
#include "script/builtins/vector_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/scope.h"
#include "session/layer.h"
#include "session/layer_type.h"

using session::LayerData;
using session::RegisterSessionTypes;

namespace {

// Both sizes also enter the item counts below, so changing them keeps the reported rates right,
// but the benchmark names carry the numbers as text.
constexpr std::uint32_t kRows = 20000;
constexpr std::uint32_t kColumns = 100;

struct Data {
    // The fixed seed makes the data the same in each run with the same standard library. All
    // values come from one generator, so adding or reordering a draw changes everything drawn
    // after it.
    Data() {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(0.5f, 1000.0f);
        std::bernoulli_distribution gap(0.05);
        layer.Resize(kRows, kColumns);
        // The gap is drawn first and a value only for present cells. At 5 % about 100,000 of the
        // 2,000,000 cells are absent.
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                layer.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.1f);
        for (std::uint32_t i = 0; i < kRows; ++i)
            rows.push_back(i);
        for (std::uint32_t c = 0; c < kColumns; ++c) {
            columns.push_back(c);
            // The upper bound is built from the stored lower one, so every column has a range 10
            // wide: a lower value of 200 gives 200 to 210.
            lower.Set(c, value(random), 0.5f);
            upper.Set(c, lower.At(c).value + 10.0f, 0.5f);
        }
    }
    LayerData layer;
    std::vector<std::uint32_t> rows, columns;
    RefTable lower, upper;
};

// Built on the first call, which MatchRows makes before its timed loop, and then shared unchanged
// by the three matching benchmarks.
const Data& SharedData() {
    static const Data d;
    return d;
}

void MatchRows(benchmark::State& state, script::PatternMatchKind kind) {
    const Data& d = SharedData();
    script::PatternMatchInput in;
    in.layer = &d.layer;
    in.rows = d.rows;
    in.columns = d.columns;
    in.pattern = &d.lower;
    in.upper = &d.upper;
    // Both flags are set for every kind, so the three benchmarks differ only in the kind passed to
    // MatchPattern.
    in.average = true;
    in.rms = true;
    // One result table serves all iterations; handing its data to DoNotOptimize keeps the compiler
    // from dropping the work.
    RefTable result;
    for (auto _ : state) {
        script::MatchPattern(kind, in, result);
        benchmark::DoNotOptimize(result.Elements().data());
    }
    // An item is one layer cell, so one iteration counts 20,000 x 100 = 2,000,000 items.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kColumns);
}

void BM_MatchUnweighted20000x100(benchmark::State& state) {
    MatchRows(state, script::PatternMatchKind::Unweighted);
}
void BM_MatchWeighted20000x100(benchmark::State& state) {
    MatchRows(state, script::PatternMatchKind::Weighted);
}
void BM_MatchSignificance20000x100(benchmark::State& state) {
    MatchRows(state, script::PatternMatchKind::Significance);
}
BENCHMARK(BM_MatchUnweighted20000x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchWeighted20000x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchSignificance20000x100)->Unit(benchmark::kMillisecond);

// Provides a bare scope with just the function groups registered here, without a session. A script
// that calls a function from another group needs that group's registration added in the
// constructor.
struct ScriptBench {
    ScriptBench() {
        RegisterQueryType();
        RegisterSessionTypes();
        script::RegisterOperatorFunctions(functions);
        script::RegisterVectorConstructionFunctions(functions);
        script::RegisterVectorCombiningFunctions(functions);
        script::RegisterRegExprFunctions(functions);
    }
    script::KProgram Compile(const std::string& text) {
        script::KProgram p = script::KProgram::Create(&scope, 1, nullptr, "", "");
        p.SetSource(text);
        return p;
    }
    script::FunctionTable functions;
    // The scope is constructed with the table's address. Declaring the table first means it is
    // constructed before the scope and destroyed after it.
    script::Scope scope{&functions};
};

void BM_MaxElementsOf20000(benchmark::State& state) {
    ScriptBench bench;
    // The variable must carry the name t that the script uses, and its declared type is what makes
    // the cast on the next line valid.
    script::VariableRecord* t = bench.scope.DeclareVariable(script::GetType<RefTable>(), "t");
    RefTable& values = *static_cast<RefTable*>(t->Value());
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (std::uint32_t i = 0; i < kRows; ++i)
        values.Set(i, value(random), 0.0f);
    // The program is made and given its source once, outside the timing; the loop holds nothing
    // but Run.
    script::KProgram p = bench.Compile("Max_Elements(t, 500)");
    for (auto _ : state)
        p.Run(ProgressLink());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MaxElementsOf20000)->Unit(benchmark::kMicrosecond);

void BM_RegExprLoopOf20000(benchmark::State& state) {
    ScriptBench bench;
    script::VariableRecord* n = bench.scope.DeclareVariable(script::GetType<int>(), "n");
    // Setting n to 0 inside the script restarts the sum on each run, so its final value does not
    // depend on how many iterations the benchmark makes. The pattern and text are constants, so
    // the one call site sees the same arguments 20,000 times.
    script::KProgram p =
        bench.Compile("integer i; n = 0; for i = 1 to 20000 do n = n + regexpr(\"gene_0042_x\", \"[0-9]+\")");
    for (auto _ : state) {
        p.Run(ProgressLink());
        benchmark::DoNotOptimize(n->Value());
    }
    // Counts evaluations of the call, matching the loop bound written in the script text; the two
    // must be changed together.
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_RegExprLoopOf20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
