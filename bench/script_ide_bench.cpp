// The Expression Builder opened and painted on a session of 2,000 variables with every built-in function,
// and its two trees refilled alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <QApplication>

#include "script/core/calculator.h"
#include "script/core/type_registry.h"
#include "script/ide/easy_edit.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/variable_tree_ctrl.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace {

// The built-in functions are installed before the session is made, which takes them over.
struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

// Inherits from Installed because a base is constructed before the members: the functions are in
// place by the time the member session is made.
struct Fixture : Installed {
    static constexpr int kVariables = 2000;
    Fixture() {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        // Integers, texts and floats in one kind node, the order of creation not the order of names.
        for (int i = 0; i < kVariables; ++i) {
            std::string name = "v";
            // 7919 shares no factor with 2,000, so each name from v0 to v1999 comes up exactly
            // once, in mixed order: i = 1 gives v1919 and i = 2 gives v1838. A count sharing a
            // factor with 7919 would repeat names.
            name += std::to_string((i * 7919) % kVariables);
            // The types take turns by order of creation: 667 integers, 667 texts and 666 floats.
            const script::KType* type = i % 3 == 0   ? script::GetType<int>()
                                        : i % 3 == 1 ? script::GetType<std::string>()
                                                     : script::GetType<float>();
            session.CreateVariable(type, name);
        }
        session.ListVariables(nullptr, variables);
    }
    session::Session session;
    // Plain pointers to records, listed once after the last variable was created; creating more
    // variables later would not add them here.
    std::vector<script::VariableRecord*> variables;
};

void BM_ExpressionBuilder_Open2000Variables(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // Each round makes its own builder, so building and freeing the window count as part of
        // opening it.
        KEasyEdit builder(f.session, nullptr);
        builder.expression = "'v1' + ";
        builder.show();
        // grab() renders the window into a pixmap straight away, so the paint is timed without
        // running an event loop.
        benchmark::DoNotOptimize(builder.grab());
        builder.hide();
    }
    // Counted after the loop, so it costs no time; it tells how many functions the tree had to
    // hold.
    state.counters["functions"] =
        static_cast<double>(FuncClassTreeCtrl::ListFunctions(f.session.BuiltinScope(), nullptr).size());
}
BENCHMARK(BM_ExpressionBuilder_Open2000Variables)->Unit(benchmark::kMillisecond);

void BM_FunctionTree_RefillBuiltins(benchmark::State& state) {
    Fixture f;
    FuncTreeCtrl tree(&f.session.BuiltinScope(), nullptr, nullptr);
    for (auto _ : state) {
        tree.Refill();
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}
BENCHMARK(BM_FunctionTree_RefillBuiltins)->Unit(benchmark::kMillisecond);

void BM_VariableTree_Refill2000(benchmark::State& state) {
    Fixture f;
    VariableTreeCtrl tree;
    for (auto _ : state) {
        // back() needs a list that is not empty, which the 2,000 variables ensure.
        tree.SetVariables(f.variables, f.variables.back());
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}
BENCHMARK(BM_VariableTree_Refill2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is only the default: a value set by the user wins. It has to be set
    // before QApplication is made, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
