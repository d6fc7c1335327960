// Result store and calculation framework at session size: the histogram and the row medians of a
// 20,000 x 100 layer over its complete subset, palette lookups for 1,000,000 cells, and a worker that runs
// a stack of 1,000 small programs with its step messages.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "platform/messages.h"
#include "script/core/calculator.h"
#include "script/core/function_table.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"
#include "session/calculation_session.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/palette.h"
#include "session/program_results.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::CalcGuiElement;
using session::CalculationInterface;
using session::CalculationSession;
using session::Histogram;
using session::KLayerAccess;
using session::KPalette;
using session::LayerData;
using session::ProgramResults;
using session::RegisterSessionTypes;
using session::Subset;
using session::SubsetLayer;

namespace {

// With kColumns this makes 2,000,000 cells, the item count per round of both layer benchmarks.
constexpr std::uint32_t kRows = 20000;
constexpr std::uint32_t kColumns = 100;

// A layer of kRows x kColumns with 5 % missing cells, paired with the subset of all its rows and columns.
struct Pairing {
    KLayerAccess layer;
    Subset subset;
    std::atomic<int> layerCounter{0};
    std::atomic<int> subsetCounter{0};
    // Declared last because Init hands it pointers to the layer, the subset and both counters:
    // members are destroyed in reverse order, so the pairing goes before what it points to. Keep
    // it last.
    SubsetLayer pairing;

    Pairing() {
        // A fixed seed, so both layer benchmarks and every run work on the same cells.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-5.0f, 12.0f);
        std::bernoulli_distribution gap(0.05);
        LayerData& d = layer.GetData();
        d.Resize(kRows, kColumns);
        // A value is drawn only for a cell that is present; about 100,000 of the 2,000,000 cells
        // come out absent.
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                d.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.2f);
        // Both counts must match the size of the layer, as the subset is meant to cover it
        // completely.
        subset.Rows().InitAll(kRows);
        subset.Columns().InitAll(kColumns);
        pairing.Init(layer.Shared().get(), &subset, &layerCounter, &subsetCounter);
    }
};

void BM_HistogramOfALayer(benchmark::State& state) {
    Pairing p;
    Histogram& h = *p.pairing.HistogramPart();
    for (auto _ : state) {
        // Set again in every round; without it, Calculate could keep the result of the round
        // before and the loop would time nothing.
        h.SetForced(true);
        h.Calculate(ProgressLink());
        benchmark::DoNotOptimize(h.Max());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    state.SetLabel("20,000 x 100 cells");
}
BENCHMARK(BM_HistogramOfALayer)->Unit(benchmark::kMillisecond);

void BM_RowMediansOfALayer(benchmark::State& state) {
    Pairing p;
    RefTable out;
    for (auto _ : state) {
        // The 50th percentile of a row is its median. The output table is declared outside the
        // loop and used again by every round.
        p.pairing.RowPercentiles(out, 50.0f);
        benchmark::DoNotOptimize(out.Elements().data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    state.SetLabel("20,000 x 100 cells");
}
BENCHMARK(BM_RowMediansOfALayer)->Unit(benchmark::kMillisecond);

void BM_PaletteLookups(benchmark::State& state) {
    KPalette palette;
    palette.ApplyBuiltIn(KPalette::kGreenRed2);
    std::vector<float> values(1000000);
    std::mt19937 random(3);
    // The range reaches past 0 and 1 on both sides, so about one value in six (0.2 of 1.2) lies
    // outside them and those lookups are timed too.
    std::uniform_real_distribution<float> value(-0.1f, 1.1f);
    for (float& v : values)
        v = value(random);
    for (auto _ : state) {
        // Adding up the colours makes every lookup count, so the compiler cannot drop any. The
        // unsigned sum may wrap round, which is harmless as nobody reads it as a number.
        std::uint32_t sum = 0;
        for (float v : values)
            sum += palette.ColourAt(v).Value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
    state.SetLabel("1,000,000 cells");
}
BENCHMARK(BM_PaletteLookups)->Unit(benchmark::kMillisecond);

// A calculator without data: the programs run here only touch the variable x of their scope, so it
// reports no rows or columns and ignores selections and variables.
class BenchCalculator : public script::Calculator {
public:
    void LoadSelection(XmlReader&, script::VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(script::VariableRecord&) override {}
};

// Connects the worker to the calculator: the running flag, the running program and the failed
// program are all kept by the calculator, and the session only passes them on. The settings are
// constants and their setters do nothing.
class BenchSession : public CalculationSession {
public:
    std::atomic<bool>& CalculationRunningFlag() override { return *calculator.RunningFlag(); }
    int RunningProgramId() const override { return calculator.RunningProgram(); }
    void SetFailedProgramId(int id) override { calculator.SetFailedProgram(id); }
    int GetRecalcMode() const override { return 0; }
    void SetRecalcMode(int) override {}
    int GetResultsModeSetting() const override { return 0; }
    void SetResultsModeSetting(int) override {}
    int GetSaveMode() const override { return 2; }
    ProgramResults& GetProgramResults() override { return results; }
    // The way from the calculation to the programs: the stack and its step reports go straight to
    // the calculator.
    void RecalcProgramStack(script::RecalcProgress& steps,
                            const std::vector<script::KProgram>& programs) override {
        calculator.Recalc(steps, programs);
    }
    BenchCalculator calculator;
    ProgramResults results;
};

// Stands in for the progress window. The display calls do nothing, and what is posted lands in a
// recording queue on which the benchmark can wait and count.
class QueueElement : public CalcGuiElement {
public:
    platform::MessageTarget* GetWindow() override { return &window; }
    void EndNotice() override {}
    void ClearSteps() override {}
    void AddStep(const thread::Calculation*, const std::string&) override {}
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    // Uses the same queue that GetWindow() returns, so messages sent by either way end up
    // together.
    void PostToOwner(platform::Message message) override { window.Post(std::move(message)); }
    void DestroyWindow() override {}
    platform::RecordingMessageQueue window;
};

void BM_WorkerRunsAProgramStack(benchmark::State& state) {
    RegisterSessionTypes();
    script::FunctionTable builtins;
    script::RegisterOperatorFunctions(builtins);
    script::Scope scope(&builtins);
    scope.DeclareVariable(script::GetType<int>(), "x");
    // Nothing here resets x, so it grows by 1,000 per round while the work stays the same.
    std::vector<std::string> sources(1000, "x = x + 1");
    std::vector<script::KProgram> programs;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The programs get the ids 1 to 1,000 and share one scope, so each adds to the x left by
        // the one before.
        script::KProgram p = script::KProgram::Create(&scope, static_cast<int>(i + 1), nullptr, "bench", "");
        // Compiled before the loop, so the rounds time running and messages only.
        p.Compile(sources[i].data(), sources[i].data() + sources[i].size());
        programs.push_back(p);
    }
    BenchSession session;
    for (auto _ : state) {
        // A new element per round starts with an empty queue, so the wait below cannot be ended by
        // the finish message of an earlier round. It is declared before calc, which holds its
        // address, and so is destroyed after it.
        QueueElement element;
        CalculationInterface calc(&session);
        calc.AddCalculation(std::make_unique<thread::ProgramStackCalculation>(&calc, &session, programs));
        // The calculation and the element are both in place before Start.
        calc.SetGuiElement(&element);
        calc.Start();
        // The programs run on the worker, so this thread waits here for the finish message; only
        // then is Finish called and the round's objects are freed.
        element.window.WaitFor(calc_message::kFinished);
        calc.Finish();
        benchmark::DoNotOptimize(element.window.Count(calc_message::kStepDone));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(programs.size()));
    state.SetLabel("1,000 programs, 2,001 messages per run");
}
BENCHMARK(BM_WorkerRunsAProgramStack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
