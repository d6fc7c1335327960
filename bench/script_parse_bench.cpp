// Script core speed: compiling a 10,000-line script, a sum of 200,000 terms, text nested deep, and
// element-wise arithmetic over 1,000,000 measurements.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"

namespace {

using namespace script;

struct Environment {
    FunctionTable builtins;
    Scope variables{&builtins};
    Environment() {
        RegisterOperatorFunctions(builtins);
        RegisterLogicFunctions(builtins);
    }
};

// Ten kinds of line, repeated: assignments with operators and calls, conditions, loops, declarations.
std::string ScriptOf(int lines) {
    static const char* kinds[] = {
        "x = (a + b) * c - d / 2;",
        "y = x * x + 2 * x * a - (b - c) / 3;",
        "if x > y then z = x - y else z = y - x;",
        "s = s + \"line ~\" text\";",
        "for i = 1 to 3 do x = x + i;",
        "while x > 100 do x = x / 2;",
        "f = f * 1.5 + 0.25 - a;",
        "flag = (x < y) and (y <> z) or not(flag);",
        "z = Modulo(x + 7, 5) + (-a);",
        "x = ((a + 1) * (b + 2) - (c + 3)) * 2; // note",
    };
    std::string text = "integer a = 1, b = 2, c = 3, d = 4, x, y, z, i; float f; string s; bool flag;\n";
    for (int i = 0; i < lines; ++i) {
        text += kinds[i % 10];
        text += '\n';
    }
    return text;
}

void BM_CompileScript(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string text = ScriptOf(lines);
    for (auto _ : state) {
        // Only the compilation is timed, not making the scope or freeing the program.
        state.PauseTiming();
        auto env = std::make_unique<Environment>();
        KProgram p = KProgram::Create(&env->variables, 1, nullptr, "bench", "");
        state.ResumeTiming();
        p.Compile(text.data(), text.data() + text.size());
        benchmark::DoNotOptimize(p.GetExpression().get());
        state.PauseTiming();
        p.ClearExpression();
        env.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetLabel("lines of script");
}
BENCHMARK(BM_CompileScript)->Arg(10000)->Unit(benchmark::kMillisecond);

// A new program of the text in a fresh environment, compiled and run once.
void CompileAndRun(const std::string& text) {
    Environment env;
    KProgram p = KProgram::Create(&env.variables, 1, nullptr, "bench", "");
    p.Compile(text.data(), text.data() + text.size());
    p.Run(ProgressLink());
    benchmark::DoNotOptimize(p.GetResultValue());
}

// One flat expression of many terms, a + 1 + a + 1 ..., compiled and run: the time must grow with the
// number of terms, not with its square.
void BM_LongSum(benchmark::State& state) {
    const auto terms = static_cast<int>(state.range(0));
    std::string text = "integer a = 1;\na";
    for (int i = 1; i < terms; ++i)
        text += i % 2 ? "+1" : "+a";
    for (auto _ : state)
        CompileAndRun(text);
    state.SetItemsProcessed(state.iterations() * terms);
    state.SetLabel("terms");
}
BENCHMARK(BM_LongSum)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Text nested as deep as the parser allows half of: operands in parentheses, and braced ifs, compiled and
// run. The time must grow with the depth, not with its square or cube.
void BM_DeepNesting(benchmark::State& state) {
    const auto depth = static_cast<int>(state.range(1));
    const std::string text = state.range(0) == 0
                                 ? Repeated("1 + (", depth) + "1" + Repeated(")", depth)
                                 : Repeated("if 1 < 2 then { ", depth) + "1" + Repeated(" }", depth);
    for (auto _ : state)
        CompileAndRun(text);
    state.SetItemsProcessed(state.iterations() * depth);
    state.SetLabel(state.range(0) == 0 ? "levels of parentheses" : "levels of if");
}
BENCHMARK(BM_DeepNesting)
    ->Args({0, 250})
    ->Args({0, 1000})
    ->Args({1, 250})
    ->Args({1, 1000})
    ->Unit(benchmark::kMillisecond);

// A text nested a million levels deep: refused without walking it once per level.
void BM_NestingRefused(benchmark::State& state) {
    const std::string text = Repeated("(", 1000000) + "1" + Repeated(")", 1000000);
    for (auto _ : state) {
        Environment env;
        KProgram p = KProgram::Create(&env.variables, 1, nullptr, "bench", "");
        try {
            p.Compile(text.data(), text.data() + text.size());
        } catch (const SyntaxError&) {
        }
        benchmark::DoNotOptimize(p.GetExpression().get());
    }
    state.SetLabel("refusals of a million levels");
}
BENCHMARK(BM_NestingRefused)->Unit(benchmark::kMillisecond);

RefTable Filled(std::size_t n, float offset) {
    RefTable t;
    t.Reserve(static_cast<std::int64_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        t.Set(i, offset + static_cast<float>(i % 97), 0.01f * static_cast<float>(i % 13));
    return t;
}

// Ten operators over VECTOR variables: each operator is one pass over all measurements.
void BM_VectorArithmetic(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Environment env;
    for (const char* name : {"a", "b", "c", "d"}) {
        VariableRecord* v = env.variables.DeclareVariable(GetType<RefTable>(), name);
        *static_cast<RefTable*>(v->Value()) = Filled(n, static_cast<float>(name[0] - 'a' + 1));
    }
    env.variables.DeclareVariable(GetType<RefTable>(), "r");
    KProgram p = KProgram::Create(&env.variables, 1, nullptr, "bench", "");
    p.SetSource("r = ((a + b) * c - d) / (a + 1.5) + b * c - a / d + c * 0.5");
    for (auto _ : state) {
        p.Reset();
        p.Run(ProgressLink());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * 10);
    state.SetLabel("measurement operations");
}
BENCHMARK(BM_VectorArithmetic)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same ten operators as one MEASUREMENT tree evaluated once per element, as a layer assignment does.
void BM_MeasurementTreePerElement(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Environment env;
    const RefTable sources[4] = {Filled(n, 1), Filled(n, 2), Filled(n, 3), Filled(n, 4)};
    KElement* cells[4];
    const char* names[4] = {"a", "b", "c", "d"};
    for (int k = 0; k < 4; ++k)
        cells[k] =
            static_cast<KElement*>(env.variables.DeclareVariable(GetType<KElement>(), names[k])->Value());
    KElement* r = static_cast<KElement*>(env.variables.DeclareVariable(GetType<KElement>(), "r")->Value());
    KProgram p = KProgram::Create(&env.variables, 1, nullptr, "bench", "");
    p.SetSource("r = ((a + b) * c - d) / (a + 1.5) + b * c - a / d + c * 0.5");
    RefTable out;
    out.Resize(n);
    const ProgressLink link;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k)
                *cells[k] = sources[k].At(static_cast<std::int64_t>(i));
            p.GetExpression()->Evaluate(link);
            out.Elements()[i] = *r;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * 10);
    state.SetLabel("measurement operations");
}
BENCHMARK(BM_MeasurementTreePerElement)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
