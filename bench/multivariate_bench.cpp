// Principal components, self-organizing maps and time shifts called from a script on a session, at the sizes
// of a gene study: a 12,625 x 128 layer (both directions of the PCA), a 6 x 6 map of 2,000 genes over 128
// arrays, and the time courses of 12,625 genes over 24 arrays with the two profiles the time analysis
// window reads. Every iteration finds the part invalid, so the call calculates it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/self_org_map.h"
#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;

namespace {

// The built-in functions are installed before the session, which registers them, is made.
struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

struct Study : Installed {
    Study(std::uint32_t rows, std::uint32_t columns) {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(rows) + ", " + std::to_string(columns) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); 0");
        LayerData& layer = Layer().GetData();
        // Expression-like values: a gene level, a few array effects and deterministic noise.
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c) {
                const double v = 8.0 + std::sin(0.013 * r) * 2 + std::cos(0.7 * c + 0.002 * r) +
                                 0.3 * std::sin(double(r) * 12.9898 + double(c) * 78.233);
                layer.At(r, c) = KElement(static_cast<float>(v), 0.1f);
            }
    }
    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    KSubsetAccess& Subset() {
        return *static_cast<KSubsetAccess*>(session.FindVariable("Complete set")->Value());
    }
    KLayerAccess& Layer() { return *static_cast<KLayerAccess*>(session.FindVariable("expr")->Value()); }
    Session session;
};

void PcaCall(benchmark::State& state, bool rows, int threads) {
    static Study study(12625, 128);
    Pca::SetThreadCount(threads);
    const std::string call = std::string(rows ? "CalculatePca" : "CalculateTransPca") +
                             "('Complete set', LayerByName(\"expr\"), true, false, false, true, false); 0";
    for (auto _ : state) {
        state.PauseTiming();
        Pca::Find(study.Subset(), study.Layer(), rows)->Clear();
        state.ResumeTiming();
        study.Run(call);
    }
    benchmark::DoNotOptimize(Pca::Find(study.Subset(), study.Layer(), rows)->K);
    state.SetLabel(std::string(rows ? "12625 genes" : "128 samples") + " of 12625 x 128, threads " +
                   (threads ? std::to_string(threads) : std::string("all")));
    Pca::SetThreadCount(0);
}
BENCHMARK_CAPTURE(PcaCall, Samples1, false, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PcaCall, Samples3, false, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PcaCall, Genes1, true, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PcaCall, Genes3, true, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void SomCall(benchmark::State& state, int threads) {
    static Study study(2000, 128);
    SelfOrgMap::SetThreadCount(threads);
    for (auto _ : state) {
        state.PauseTiming();
        FindSomResult(study.Subset(), study.Layer(), true)->Clear();
        state.ResumeTiming();
        study.Run("CalculateSOM('Complete set', LayerByName(\"expr\"), 6, 6); 0");
    }
    state.SetLabel(std::string("6 x 6 on 2000 x 128, threads ") +
                   (threads ? std::to_string(threads) : "all"));
    SelfOrgMap::SetThreadCount(0);
}
BENCHMARK_CAPTURE(SomCall, One, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SomCall, Three, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void TimeShiftCall(benchmark::State& state) {
    static Study* study = [] {
        auto* s = new Study(12625, 24);
        session::KTableInfo& arrays = *s->session.GetTableInfo(false);
        arrays.SetHasTimes(true);
        // Sampled every half hour for the first six hours, then every two hours.
        for (int c = 0; c < 24; ++c) arrays.SetTime(static_cast<std::size_t>(c), c < 12 ? 1800 * c : 21600 + 7200 * (c - 12));
        return s;
    }();
    // Two patterns in turn: a new pattern makes the call calculate again.
    const std::string calls[2] = {
        "CalculateTimeShift('Complete set', LayerByName(\"expr\"), Row(LayerByName(\"expr\"), 1)); "
        "RowTimeShift('Complete set', LayerByName(\"expr\")); RowTimeCorr('Complete set', LayerByName(\"expr\")); 0",
        "CalculateTimeShift('Complete set', LayerByName(\"expr\"), Row(LayerByName(\"expr\"), 2)); "
        "RowTimeShift('Complete set', LayerByName(\"expr\")); RowTimeCorr('Complete set', LayerByName(\"expr\")); 0"};
    int turn = 0;
    for (auto _ : state) study->Run(calls[turn++ % 2]);
    state.SetLabel("12625 genes over 24 times, shifts and correlations read");
}
BENCHMARK(TimeShiftCall)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
