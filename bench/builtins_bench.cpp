// Lowess of one 20,000-row column at f = 0.3; NormalizeRow over a 20,000 x 100 layer; the row statistics
// functions over that layer, each run as a script call on a session with the whole built-in library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/builtins/lowess.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/session.h"

using session::KLayerAccess;
using session::LayerData;
using session::Session;
using session::SetSessionFunctionRegistration;

namespace {

// The script text, the fill loops and the item counts take their sizes from these two constants;
// only the benchmark names repeat them as text.
constexpr std::uint32_t kRows = 20000;
constexpr std::uint32_t kColumns = 100;

void BM_LowessColumn20000AtF03(benchmark::State& state) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> intensity(4.0f, 16.0f);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    RefTable a, m;
    a.Resize(kRows);
    m.Resize(kRows);
    std::vector<std::uint32_t> rows(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        // The same x becomes the entry of a and the argument of the sine in m, which gives the fit
        // a real curve to follow: amplitude 0.2 under noise with a standard deviation of 0.3.
        const float x = intensity(random);
        a.Set(i, x, 0.0f);
        m.Set(i, 0.2f * std::sin(x) + noise(random), 0.0f);
        // Every row is listed in order, and the list is passed twice below, so the points fitted
        // and the rows evaluated are the same.
        rows[i] = i;
    }
    RefTable fit;
    for (auto _ : state) {
        // With f = 0.3 each local fit draws on about 6,000 of the 20,000 points, which is what
        // makes the span weigh on the running time.
        script::LowessFit(fit, m, a, rows, 0.3f, -1.0e30f, 1, rows);
        benchmark::DoNotOptimize(fit.Elements().data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LowessColumn20000AtF03)->Unit(benchmark::kMillisecond);

// A session of 20,000 x 100 with the layer "expr" of random values (5 % absent), a destination layer "z"
// and the row centres and scales "m" and "d".
struct LayerSession {
    // The steps depend on each other: the built-ins are installed before the session is made, Run
    // compiles through that session, and the layers must exist before they are filled.
    LayerSession() {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        SetSessionFunctionRegistration(nullptr);
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        // This one script sizes the session, makes the set that the row statistics name as
        // 'Complete set', and creates both layers. The names here must match those in the
        // benchmark calls.
        Run("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kColumns) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); CreateLayer(\"z\")");
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(0.0f, 16.0f);
        std::bernoulli_distribution gap(0.05);
        LayerData& data = Layer("expr");
        // Cells are written in place without a resize, so the loops rely on the layer having the
        // size the script gave the session.
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.2f);
        // Both tables get one entry per row, drawn from 0 to 16 and raised by 1. No entry falls
        // below 1, so no row has a scale of zero.
        for (const char* name : {"m", "d"}) {
            script::VariableRecord* v = session->CreateVariable(script::GetType<RefTable>(), name);
            RefTable& t = *static_cast<RefTable*>(v->Value());
            t.Resize(kRows);
            for (std::uint32_t r = 0; r < kRows; ++r)
                t.Set(r, value(random) + 1.0f, 0.0f);
        }
    }
    // The name must belong to an existing variable that holds a layer: the result of the lookup is
    // used directly and the static cast does not test the type.
    LayerData& Layer(const char* name) {
        return static_cast<KLayerAccess*>(session->FindVariable(name)->Value())->GetData();
    }
    void Run(const std::string& text) {
        script::KProgram p = Compile(text);
        p.Run(ProgressLink());
    }
    // The program comes from the session, so its text can name the session's layers, sets and
    // tables.
    script::KProgram Compile(const std::string& text) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        return p;
    }
    std::unique_ptr<Session> session;
};

// Made on first use and kept for the rest of the process, so NormalizeRow and the row statistics
// work on the same expr layer without building it again.
LayerSession& SharedSession() {
    static LayerSession s;
    return s;
}

// The session and the program are prepared before the loop, so neither the random fill nor setting
// the source is timed.
void RunCall(benchmark::State& state, const std::string& call) {
    LayerSession& s = SharedSession();
    script::KProgram p = s.Compile(call);
    for (auto _ : state)
        p.Run(ProgressLink());
    // Counts layer cells, 2,000,000 per run, even for calls that give one value per row; this
    // keeps the rates of all these benchmarks comparable.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kColumns);
}

// The destination z is a separate layer, and each iteration writes to it again, so expr stays the
// same input throughout.
void BM_NormalizeRow20000x100(benchmark::State& state) {
    RunCall(state, "NormalizeRow(z, expr, m, d)");
}
BENCHMARK(BM_NormalizeRow20000x100)->Unit(benchmark::kMillisecond);

// The capture macro passes the script text as the second argument and appends the short name,
// giving for example BM_RowStatistic20000x100/RowMean in the report.
void BM_RowStatistic20000x100(benchmark::State& state, const char* call) {
    RunCall(state, call);
}
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowMean, "RowMean(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowDev, "RowDev(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowMedian, "RowMedian(expr, 'Complete set', 50.0)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowMad, "RowMad(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowCoefOfVariation, "RowCoefOfVariation(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowAbsentFraction, "RowAbsentFraction(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowErrMean, "RowErrMean(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowErrPerc, "RowErrPerc(expr, 'Complete set', 50.0)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowStatistic20000x100, RowRms, "RowRms(expr, 'Complete set')")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
