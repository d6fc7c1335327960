// The query dialog on a session of 12,625 x 128 (5 % absent): opening it, which proposes the range of the
// current layer over the current subset from a histogram counted afresh, and OK on the Value page, whose
// query the session's row selection evaluates for every gene.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <random>

#include "bench/dialog_bench_session.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "query/tquery.h"
#include "query/ui/query_dialog.h"
#include "query/ui/query_pages.h"
#include "script/registration/builtin_registration.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset_layer.h"

using session::KLayerAccess;
using session::LayerData;
using session::Session;

namespace {

using dialog_bench::kColumns;
using dialog_bench::kRows;
using dialog_bench::Shared;

// Finds the layer "expr" and marks its histogram over the complete subset as forced, so that the
// next use has to count the cells again and cannot take the result of an earlier round. If there
// is no histogram, nothing is marked.
void ForceHistogram(Session& s) {
    auto* layer = static_cast<KLayerAccess*>(s.FindVariable("expr")->Value());
    if (session::Histogram* h = session::GetLayerHistogram(*layer, *s.CompleteSet())) h->SetForced(true);
}

void BM_QueryDialogOpening12625x128(benchmark::State& state) {
    Session& s = *Shared().session;
    // Built once before the loop, so that the rounds time the showing of the dialog and not its
    // construction.
    QueryDialog dialog(true, s, nullptr, "Gene Query", nullptr, QueryDialog::kValuePage);
    for (auto _ : state) {
        state.PauseTiming();
        // Calling show() on a visible widget does nothing, so the dialog is hidden first. In the
        // first round it is hidden already, which does no harm.
        dialog.hide();
        ForceHistogram(s);
        state.ResumeTiming();
        dialog.show();
    }
    // Items are cells: 12,625 x 128 = 1,616,000 per round.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kColumns);
}
BENCHMARK(BM_QueryDialogOpening12625x128)->Unit(benchmark::kMillisecond);

void BM_QueryDialogValueOk12625x128(benchmark::State& state) {
    Session& s = *Shared().session;
    QueryDialog dialog(true, s, nullptr, "Gene Query", nullptr, QueryDialog::kValuePage);
    // Receives the row query and the mode, ignores the column query and gives the row query away
    // to the row selection. The session is captured by reference and must outlive the dialog.
    dialog.SetApplier([&s](std::unique_ptr<quon::Tquery> rows, std::unique_ptr<quon::Tquery>, int mode) {
        s.GetSelection(true)->Select(std::move(rows), mode);
    });
    std::size_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The dialog is shown and its three fields are filled in anew while the clock stands, so
        // no round depends on what the previous one left in them.
        dialog.show();
        QWidget* page = dialog.Tabs()->widget(QueryDialog::kValuePage);
        // Most genes have a few values outside (-2, 10); two mismatches let some through.
        platform::qt::FindControl<QLineEdit>(page, QueryPage1::kMinId)->setText("-2");
        platform::qt::FindControl<QLineEdit>(page, QueryPage1::kMaxId)->setText("10");
        platform::qt::FindControl<QLineEdit>(page, QueryPage1::kMismatchId)->setText("30");
        state.ResumeTiming();
        // The click runs its handler before it returns, so the count read next belongs to this
        // round. That count is timed too.
        platform::qt::FindControl<QPushButton>(&dialog, 1)->click();
        selected = s.GetSelection(true)->CountSelected();
    }
    state.counters["selected"] = static_cast<double>(selected);
    state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kColumns);
}
BENCHMARK(BM_QueryDialogValueOk12625x128)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
