// Calculator speed: recalculating a chain of 2,000 dependent programs after a change at its head, and
// placing 10,000 out-of-date programs in run order.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/core/calculator.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"

namespace {

using namespace script;

class BenchCalculator : public Calculator {
public:
    BenchCalculator() {
        RegisterOperatorFunctions(BuiltinScope());
        RegisterLogicFunctions(BuiltinScope());
        RestoreSettings({false, 0, 2, 60});
    }
    void LoadSelection(XmlReader&, VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(VariableRecord&) override {}
};

class NoProgress : public RecalcProgress {
public:
    void StepStarted(std::size_t) override {}
    void StepDone(std::size_t) override {}
    CalculationInterfaceBase* Context() override { return nullptr; }
};

enum class Shape {
    ascending,  // program i computes x_i from x_{i-1}: each writer was made before its readers
    descending, // program i computes x_i from x_{i+1}: each writer was made after its readers
    blocks,     // chains of ten, each block in descending order, blocks in ascending order
    modifying,  // every program adds to x0: one variable with n writers
};

// n programs over variables x0..xn, stored as a session file would bring them in, all up to date.
std::vector<KProgram> MakeChain(BenchCalculator& calc, int n, Shape shape) {
    for (int i = 0; i <= n; ++i)
        calc.CreateVariable(GetType<int>(), "x" + std::to_string(i));
    std::vector<KProgram> programs;
    programs.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        int source = i - 1;
        if (shape == Shape::descending) source = i == n ? 0 : i + 1;
        if (shape == Shape::blocks) source = i % 10 == 0 ? i - 10 : i + 1;
        if (source < 0) source = 0;
        KProgram p = calc.NewProgram();
        if (shape == Shape::modifying)
            p.SetSource("x0 = x0 + " + std::to_string(i));
        else
            p.SetSource("x" + std::to_string(i) + " = x" + std::to_string(source) + " + 1");
        p.Info().UpToDate = true;
        programs.push_back(p);
    }
    calc.InsertPrograms(programs);
    calc.RebuildVariableIndex();
    return programs;
}

void MarkAll(const std::vector<KProgram>& programs, bool upToDate) {
    for (const KProgram& p : programs)
        p.Info().UpToDate = upToDate;
}

// Running the stack of a 2,000-program chain with trivial bodies: the stack is built outside the timing.
void BM_RecalcChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BenchCalculator calc;
    const std::vector<KProgram> programs = MakeChain(calc, n, Shape::ascending);
    calc.RunningFlag()->store(true);
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        MarkAll(programs, false);
        ProgramStack stack;
        calc.MakeProgramStack(stack);
        state.ResumeTiming();
        calc.Recalc(progress, stack);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("programs run (2,000-program chain)");
}
BENCHMARK(BM_RecalcChain)->Arg(2000)->Unit(benchmark::kMillisecond);

// The whole way after a change at the head: invalidating what follows, placing and running it.
void BM_ChangeAtHeadOfChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BenchCalculator calc;
    const std::vector<KProgram> programs = MakeChain(calc, n, Shape::ascending);
    calc.RunningFlag()->store(true);
    NoProgress progress;
    VariableRecord* head = calc.FindVariable("x0");
    for (auto _ : state) {
        state.PauseTiming();
        MarkAll(programs, true);
        state.ResumeTiming();
        DependencyList changed{head};
        calc.InvalidateVariables(changed);
        programs.front().Info().UpToDate = false;
        ProgramStack stack;
        calc.MakeProgramStack(stack);
        calc.Recalc(progress, stack);
        benchmark::DoNotOptimize(stack.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("programs invalidated, placed and run (2,000-program chain)");
}
BENCHMARK(BM_ChangeAtHeadOfChain)->Arg(2000)->Unit(benchmark::kMillisecond);

// Placing 10,000 out-of-date programs; the planning marks are reset by the builder itself.
void BM_MakeProgramStack(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto shape = static_cast<Shape>(state.range(1));
    BenchCalculator calc;
    const std::vector<KProgram> programs = MakeChain(calc, n, shape);
    MarkAll(programs, false);
    for (auto _ : state) {
        ProgramStack stack;
        calc.MakeProgramStack(stack);
        benchmark::DoNotOptimize(stack.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    static const char* labels[] = {"programs placed (10,000, writers first)",
                                   "programs placed (10,000, readers first)",
                                   "programs placed (10,000, blocks of ten readers first)",
                                   "programs placed (10,000 writers of one variable)"};
    state.SetLabel(labels[state.range(1)]);
}
BENCHMARK(BM_MakeProgramStack)
    ->Args({10000, static_cast<int>(Shape::ascending)})
    ->Args({10000, static_cast<int>(Shape::blocks)})
    ->Args({10000, static_cast<int>(Shape::descending)})
    ->Args({10000, static_cast<int>(Shape::modifying)})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
