// The Statistics Wizard on a session of 12,625 x 128 (5 % absent) whose arrays form two groups of 64:
// opening it to the statistic tree (26 parameter pages built, the tree filled), and the road a scientist
// takes for a false-discovery-rate list, Welch t-test and Benjamini-Hochberg, from the pages to the
// computed p-value of every gene, with and without 100 permutations.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "bench/dialog_bench_session.h"
#include "dialogs/dialog_setting.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "session/session.h"

using session::Session;

namespace {

using dialog_bench::kColumns;
using dialog_bench::kRows;

Session& GroupedSession() {
    static const bool grouped = [] {
        Session& s = *dialog_bench::Shared().session;
        script::KProgram p = s.NewProgram();
        p.SetSource("ColGroupAdd(\"A\"); ColGroupAdd(\"B\"); integer c; for c = 0 to " +
                    std::to_string(kColumns / 2 - 1) + " do ColGroupSetIdx(c, \"A\"); for c = " +
                    std::to_string(kColumns / 2) + " to " + std::to_string(kColumns - 1) +
                    " do ColGroupSetIdx(c, \"B\");");
        return s.RunProgram(p);
    }();
    (void)grouped;
    return *dialog_bench::Shared().session;
}

// Walks the wizard to the multiple-testing page of the Welch t-test and finishes with Benjamini-Hochberg.
std::string WelchBhExpression(Session& s, int permutations) {
    StatWizardSheet wizard(s, std::string("expr"), std::string("Complete set"), nullptr, 0, true, false);
    wizard.show();
    wizard.next();
    QTreeWidget* tree = wizard.StatisticPage()->Tree();
    tree->setCurrentItem(
        tree->findItems("Independent Welch t-test", Qt::MatchExactly | Qt::MatchRecursive).front());
    wizard.next();
    wizard.next();
    QWidget* page = wizard.MultipleTestingPage();
    platform::qt::FindControl<QListWidget>(page, StatWizMultiple::kProcedureListId)->setCurrentRow(6);
    platform::qt::FindControl<QCheckBox>(page, StatWizMultiple::kPermutationId)->setChecked(permutations > 0);
    if (permutations > 0)
        platform::qt::FindControl<QSpinBox>(page, StatWizMultiple::kPermutationCountId)->setValue(permutations);
    wizard.button(QWizard::FinishButton)->click();
    return wizard.Expression();
}

void BM_StatWizardOpening12625x128(benchmark::State& state) {
    Session& s = GroupedSession();
    for (auto _ : state) {
        StatWizardSheet wizard(s, std::string("expr"), std::string("Complete set"), nullptr, 0, true, false);
        wizard.show();
        wizard.next();
        benchmark::DoNotOptimize(wizard.StatisticPage()->Tree()->topLevelItemCount());
    }
}
BENCHMARK(BM_StatWizardOpening12625x128)->Unit(benchmark::kMillisecond);

void WelchBh(benchmark::State& state, int permutations) {
    Session& s = GroupedSession();
    std::size_t genes = 0;
    for (auto _ : state) {
        const std::string expression = WelchBhExpression(s, permutations);
        script::KProgram program = s.NewProgram();
        if (!program.SetSource(expression) || !s.RunProgram(program)) {
            state.SkipWithError(("the written call does not run: " + expression).c_str());
            return;
        }
        const script::KObject* r = program.GetResultValue();
        genes = r && r->value ? static_cast<const RefTable*>(r->value)->Count() : 0;
    }
    state.counters["genes"] = static_cast<double>(genes);
    state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kColumns);
}
BENCHMARK_CAPTURE(WelchBh, NoPermutations12625x128, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WelchBh, Permutations100x12625x128, 100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The wizard's remembered choices go to a file of the run's own, never to the user's settings.
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("stat-wizard-bench-" + std::to_string(::getpid()) + ".ini");
    auto profile = std::make_unique<platform::Profile>(settings);
    DialogSetting::SetStore(profile.get());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DialogSetting::SetStore(nullptr);
    profile.reset();
    std::filesystem::remove(settings);
    return 0;
}
