// Removing 1,000 of 20,000 rows and remaking the complete set, as the Remove command's script call runs;
// the selection statistics report over 20,000 genes in 50 overlapping groups with 2,000 selected, as the
// Edit menu's report computes it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "app/workbench/commands/selection_report.h"
#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/groups.h"
#include "session/session.h"

using session::Group;
using session::Groups;
using session::Session;
using session::SetSessionFunctionRegistration;

namespace {

// Times two computations, each on data prepared before its measured loop. The first goes through
// the script layer: one program builds the session, and a second, whose text is set once, is run
// again in each iteration. The second calls the report builder directly on groups and index lists
// held in memory, with neither session nor script. Both count items as kRows per iteration, so the
// reported rate is in table rows, not in rows removed or genes selected.
constexpr std::uint32_t kRows = 20000;

void BM_RemoveRow1000Of20000AndCompleteSet(benchmark::State& state) {
    script::InstallBuiltinFunctions();
    Session session;
    SetSessionFunctionRegistration(nullptr);
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    const auto run = [&](const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    };
    run("CreateSession(" + std::to_string(kRows) +
        ", 100, \"Gene\", \"Array\"); "
        "MakeCompleteSet('Complete set', 'Tarvex Session')");
    std::string call = "RemoveRow(";
    // The numbers run 1, 21, 41 and so on up to 1 + 20 * 999 = 19,981: 1,000 different rows spread
    // over the table, the last still within its 20,000.
    for (int i = 0; i < 1000; ++i)
        call += (i ? ", " : "") + std::to_string(1 + 20 * i);
    call += "); MakeCompleteSet('Complete set', 'Tarvex Session')";
    script::KProgram p = session.NewProgram();
    p.SetSource(call);
    // After the first run the rows are removed already: every run checks all 1,000 and remakes the set.
    for (auto _ : state)
        p.Run(ProgressLink());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RemoveRow1000Of20000AndCompleteSet)->Unit(benchmark::kMicrosecond);

void BM_SelectionReport20000Genes50Groups(benchmark::State& state) {
    Groups groups(kRows);
    groups.overlap = true;
    for (int g = 0; g < 50; ++g)
        groups.AddGroup(KQuery(), "G" + std::to_string(g));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, 49);
    for (std::uint32_t e = 0; e < kRows; ++e)
        for (int k = 0; k < 2; ++k) {
            // Two draws per gene may hit the same group. The membership check then drops the
            // second, so a gene ends up in one or two groups and never twice in one.
            Group* g = groups.order[static_cast<std::size_t>(pick(random))];
            if (!groups.IsMember(e, g)) groups.membership[e].push_back(g);
        }
    std::vector<std::uint32_t> population(kRows), selected;
    for (std::uint32_t e = 0; e < kRows; ++e) {
        population[e] = e;
        // Takes 0, 10, 20 up to 19,990, which makes 2,000 genes in ascending order.
        if (e % 10 == 0) selected.push_back(e);
    }
    for (auto _ : state) {
        const frame::SelectionReport r =
            frame::BuildSelectionReport("G", "", "Complete set", population, groups, selected);
        benchmark::DoNotOptimize(r.text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SelectionReport20000Genes50Groups)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
