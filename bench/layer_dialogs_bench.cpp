// A layer dialog confirmed on a session of 12,625 x 128 (5 % absent): the new layer declared, the command
// written and checked, then run by the session as the frame runs it. Each round removes the layer again,
// so that the next OK finds the name free.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <random>

#include "bench/dialog_bench_session.h"
#include "dialogs/layer/clip_dlgs.h"
#include "dialogs/layer/rank_lowess_dlgs.h"
#include "dialogs/layer/standard_dlgs.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "script/registration/builtin_registration.h"
#include "session/action_manager.h"
#include "session/layer.h"
#include "session/session.h"

using session::ActionList;
using session::KLayerAccess;
using session::LayerData;
using session::Session;

namespace {

using dialog_bench::kColumns;
using dialog_bench::kRows;
using dialog_bench::Shared;

// Times a dialog from its construction to the finished layer, without running a modal loop.
// ConfirmIntoNewLayer does all the work, and each benchmark supplies only a factory for its dialog
// type. The steps follow a user's order: the dialog gets its target name, is initialised, has a
// radio button clicked and is accepted, and the shared session then runs the program it holds. The
// layer stays in that session until the untimed end of the round.
template <class Dialog>
void ConfirmIntoNewLayer(benchmark::State& state, std::function<std::unique_ptr<Dialog>(Session&)> make) {
    Session& s = *Shared().session;
    for (auto _ : state) {
        std::unique_ptr<Dialog> dialog = make(s);
        dialog->targetName = "Layer_1";
        dialog->InitDialog();
        // All three dialog types must have a radio button with this control ID. Calling click()
        // sends the same signals as a user's click, so the dialog's own handlers run.
        auto* radio = platform::qt::FindControl<QRadioButton>(dialog.get(), 1056);
        radio->click();
        dialog->accept();
        // The program runs only if the dialog was accepted. A refusal at either step marks the
        // benchmark as failed and leaves the loop, so no time is reported for work that was not
        // done.
        if (dialog->result() != QDialog::Accepted || !s.RunProgram(dialog->program)) {
            state.SkipWithError("the command was refused");
            break;
        }
        state.PauseTiming();
        std::vector<std::string> names{"Layer_1"};
        // The list is local to the round, so what the deletion records does not pile up from one
        // round to the next.
        ActionList discarded;
        s.DeleteVariables(names, discarded);
        state.ResumeTiming();
    }
    // Items are cells, 12,625 * 128 = 1,616,000 per round, multiplied in 64 bits.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kColumns);
}

void BM_NormalizeRowsDialog12625x128(benchmark::State& state) {
    ConfirmIntoNewLayer<StandardRowDlg>(state,
                                        [](Session& s) { return std::make_unique<StandardRowDlg>(s); });
}
BENCHMARK(BM_NormalizeRowsDialog12625x128)->Unit(benchmark::kMillisecond);

void BM_ClipValuesPercentDialog12625x128(benchmark::State& state) {
    ConfirmIntoNewLayer<KClipValueDlg>(
        state, [](Session& s) { return std::make_unique<KClipValueDlg>(s, 1.0f, 0.0f); });
}
BENCHMARK(BM_ClipValuesPercentDialog12625x128)->Unit(benchmark::kMillisecond);

void BM_RankRowsDialog12625x128(benchmark::State& state) {
    ConfirmIntoNewLayer<RankDlg>(state, [](Session& s) { return std::make_unique<RankDlg>(s); });
}
BENCHMARK(BM_RankRowsDialog12625x128)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
