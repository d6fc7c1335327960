// One paint of the row information-field view of a data-matrix window on a session of 12,625 genes
// (a probe text each, a fifth of them selected, two groups, a clustered tree with collapsed branches),
// at the default cell size scrolled to the middle and at the size where all rows fit. 60 Hz is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"

using session::AxisBlockLayout;
using session::KSelection;
using session::KTableInfo;
using session::Session;

namespace {

// Times how long one pane takes to render into an image, on a window that is built once and shared
// by both benchmarks. TheWindow creates the session and its frame on first use; PaintRowFields
// then sets the row layout, refreshes, scrolls and renders in a loop. Layout and scroll position
// stay in the shared window, so each benchmark sets them afresh before it measures. The
// QApplication in main has to exist before any of this, as the window consists of widgets.
constexpr int kRows = 12625;

// Members are destroyed in reverse order: the frame goes before the session it was built on, and
// the temporary settings folder goes last.
struct Window {
    QTemporaryDir settings;
    std::unique_ptr<Session> owned;
    std::unique_ptr<views::KDendrFrame> frame;
    Window() {
        platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
        script::InstallBuiltinFunctions();
        owned = std::make_unique<Session>();
        Session& session = *owned;
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram p = session.NewProgram();
        p.SetSource("CreateSession(" + std::to_string(kRows) +
                    ", 4, \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n"
                    "RowAddField(\"Probe\"); GroupAdd(\"up\"); GroupAdd(\"down\"); CreateLayer(\"expr\");\n");
        p.Run(ProgressLink());
        KTableInfo& rows = *session.GetTableInfo(true);
        KSelection& sel = *session.GetSelection(true);
        for (int i = 0; i < kRows; ++i) {
            rows.SetValue(0, static_cast<std::size_t>(i), std::to_string(31000 + i) + "_at");
            // Rows 0, 5, 10 up to 12,620 are toggled, 2,525 in all. Each is visited once, so no
            // toggle undoes another.
            if (i % 5 == 0) sel.Toggle(static_cast<std::size_t>(i));
        }
        frame = std::make_unique<views::KDendrFrame>(session, session.FindVariable("expr"),
                                                     *session.CompleteSet());
        frame->resize(1920, 1080);
        frame->show();
        // Delivers the events pending from resize and show before the window is used.
        QApplication::processEvents();
    }
};

Window& TheWindow() {
    static Window w;
    return w;
}

void PaintRowFields(benchmark::State& state, int block, int skip) {
    Window& w = TheWindow();
    AxisBlockLayout& layout = w.frame->Repr().GetRowBlock();
    layout.block = block;
    layout.skip = skip;
    w.frame->Refresh();
    // With a block of 16 the offset is 16 * 6,312 = 100,992, the middle row; any other block size
    // starts at the top.
    w.frame->ScrollRows(block == 16 ? 16 * (kRows / 2) : 0);
    w.frame->SetCurrentCell(0, -1, w.frame->RowPos() + 40, false);
    views::KRowTextTabWnd* pane = w.frame->RowTextPane();
    QWidget* view = pane->CurrentView();
    QImage image(view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The block size goes into the file name, so the two benchmarks write separate pictures,
    // ending in -16.png and -1.png. Saving comes after the loop and is not timed.
    if (qEnvironmentVariableIsSet("TARVEX_BENCH_PICTURE"))
        image.save(qEnvironmentVariable("TARVEX_BENCH_PICTURE") + QString("-%1.png").arg(block));
    state.counters["rows"] = static_cast<double>(w.frame->Source().rowEntries.size());
    (void)pane;
}

void BM_RowFieldViewDefaultCells(benchmark::State& state) {
    PaintRowFields(state, 16, 1);
}
void BM_RowFieldViewAllRowsFit(benchmark::State& state) {
    // Integer division gives 13,625 / 1,000 = 13, and 12,625 rows divided by 13 come to about 971,
    // which stays below the 1,000 of the divisor.
    PaintRowFields(state, 1, (kRows + 1000) / 1000);
}

BENCHMARK(BM_RowFieldViewDefaultCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowFieldViewAllRowsFit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin when the QApplication is constructed, so the variable has to
    // be set before that. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
