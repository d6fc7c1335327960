// Layer kernels at session size: the element-wise expression l2 = log(l1) + 1 and row ranks over a
// 20,000 x 100 layer, and nearest-neighbour imputation of 5 % missing cells in a 5,000 x 100 layer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "session/knn_impute.h"
#include "session/layer.h"
#include "session/layer_arithmetic.h"
#include "session/layer_type.h"

using session::KLayerAccess;
using session::KnnImputeEuclid;
using session::KnnImputePearson;
using session::LayerData;
using session::RankRows;
using session::RegisterSessionTypes;

namespace {

// Natural logarithm of a measurement, as the script function does it.
class LogFunction : public script::KFunction {
public:
    // The return type and the parameter are set first, because BuildSignature works from what has
    // been declared up to then.
    LogFunction() : KFunction("log", "", 0) {
        SetReturnType<KElement>();
        AddParameter<KElement>("m");
        BuildSignature();
    }
    // Works on one measurement at a time. The casts are unchecked and rely on the KElement types
    // declared in the constructor.
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        *static_cast<KElement*>(result.value) = static_cast<const KElement*>(arguments[0].value)->Log();
    }
};

// Each cell first draws whether it is a gap, and draws a value only if it is not. With 0.05 over
// 20,000 x 100 cells, about 100,000 become absent; with 0.0 none do. Values start at 0.5, so a
// logarithm never meets zero.
void Fill(LayerData& d, std::uint32_t rows, std::uint32_t columns, double missing, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.5f, 1000.0f);
    std::bernoulli_distribution gap(missing);
    d.Resize(rows, columns);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            d.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.1f);
}

void BM_ElementwiseLogPlusOne(benchmark::State& state) {
    RegisterSessionTypes();
    // The table is declared before the scope that is given its address, and so outlives it. It
    // holds the operators and log, which is what the expression calls.
    script::FunctionTable builtins;
    script::RegisterOperatorFunctions(builtins);
    builtins.Add(std::make_shared<LogFunction>());
    script::Scope scope(&builtins);
    const script::KType* layerType = script::GetType<KLayerAccess>();
    // Both layers get the same size and, through the same seed, the same cells, so l2 already has
    // its full size before the first assignment.
    for (const char* name : {"l1", "l2"}) {
        script::VariableRecord* v = scope.DeclareVariable(layerType, name);
        auto& data = static_cast<KLayerAccess*>(v->Value())->GetData();
        data.SetVariable(v);
        Fill(data, 20000, 100, 0.0, 1);
    }
    const std::string text = "l2 = log(l1) + 1";
    script::KProgram program = script::KProgram::Create(&scope, 1, nullptr, "bench", "");
    // Compiled once ahead of the loop, so the timing covers running the expression and not parsing
    // it.
    program.Compile(text.data(), text.data() + text.size());
    for (auto _ : state)
        program.Run(ProgressLink());
    // Counts cells, not operations: one run is 2,000,000 items, although each cell passes through
    // a logarithm, an addition and an assignment.
    state.SetItemsProcessed(state.iterations() * 20000 * 100);
    state.SetLabel("20000 x 100 cells");
}
BENCHMARK(BM_ElementwiseLogPlusOne)->Unit(benchmark::kMillisecond);

void BM_RankRows(benchmark::State& state) {
    LayerData source;
    Fill(source, 20000, 100, 0.05, 2);
    LayerData destination;
    // Sized ahead of the loop, to keep this allocation out of the measured time.
    destination.Resize(20000, 100);
    for (auto _ : state) {
        RankRows(destination, source);
        benchmark::DoNotOptimize(destination.RawPairs());
    }
    state.SetItemsProcessed(state.iterations() * 20000 * 100);
    state.SetLabel("20000 x 100 cells");
}
BENCHMARK(BM_RankRows)->Unit(benchmark::kMillisecond);

void BM_KnnImpute(benchmark::State& state) {
    // The benchmark argument picks the distance: 0 runs Euclid, 1 runs Pearson. Both fill the
    // layer from seed 3, so they face the same gaps, about 25,000 of 500,000 cells.
    const bool pearson = state.range(0) != 0;
    LayerData source;
    Fill(source, 5000, 100, 0.05, 3);
    LayerData destination;
    destination.Resize(5000, 100);
    for (auto _ : state) {
        if (pearson)
            KnnImputePearson(destination, source, 10, ProgressLink());
        else
            KnnImputeEuclid(destination, source, 10, ProgressLink());
        benchmark::DoNotOptimize(destination.RawPairs());
    }
    state.SetLabel(pearson ? "Pearson, 5000 x 100, 5 % missing, k 10"
                           : "Euclid, 5000 x 100, 5 % missing, k 10");
}
// The fixed count of two replaces the library's own search for an iteration count, which bounds
// the running time of this slow kernel.
BENCHMARK(BM_KnnImpute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
