// Clustering the rows of 12,625 genes x 128 arrays as a scientist starts it: the cluster analysis dialog
// opened by Analysis > Cluster Analysis..., OK pressed, the program written and recorded, the calculation
// run on the worker with the Calculation dialog, and the result shown as the row tree of the data-matrix
// window. The time runs from OK to the shown trees, the answer to the large-matrix question included; the
// undo between runs is not timed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <random>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/matrix/dendr_frame.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;

namespace {

constexpr int kRows = 12625;
constexpr int kCols = 128;

struct Workbench {
    QTemporaryDir settings;
    std::unique_ptr<frame::CTarvexOrboApp> app;
    frame::CMainFrame* frame = nullptr;

    Workbench() {
        platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        app = std::make_unique<frame::CTarvexOrboApp>();
        app->InitInstance("", false);
        frame = app->Frame();
        frame->show();
        Session& s = frame->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram p = s.NewProgram();
        p.SetSource("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kCols) +
                    ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
                    "CreateLayer(\"expr\");");
        p.Run(ProgressLink());
        script::VariableRecord* layer = s.FindVariable("expr");
        LayerData& data = static_cast<KLayerAccess*>(layer->Value())->GetData();
        // Profiles of a few families with noise, as an expression set gives them.
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.4f);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                data.At(r, c) = KElement(static_cast<float>((r % 7) * ((c * 13) % 17)) * 0.1f + noise(rng), 0.2f);
        s.SetCurrentSubset(s.FindVariable("Complete set"));
        s.SetCurrentLayer(layer);
        KSubsetAccess complete = *s.CompleteSet();
        frame::OpenView(*frame, Dendrogram::kTypeId, complete, layer, true);
        frame->UpdateCommandUI();
    }
    bool TreeShown() {
        views::KDendrFrame* window = frame::ActiveMatrixWindow(*frame);
        return window && window->RowDendrogram() && window->RowDendrogram()->HasTree();
    }
};

Workbench& Shared() {
    static Workbench w;
    return w;
}

// Runs the event loop as the program's own does, asleep between events (a timer looks at `done` every
// 5 ms): a loop that polls without sleeping would take a core from the calculation's threads.
template <class Done> void WaitUntil(Done done) {
    QTimer tick;
    tick.start(5);
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void BM_ClusterDialogToTrees_12625x128(benchmark::State& state) {
    Workbench& w = Shared();
    int run = 0;
    for (auto _ : state) {
        QElapsedTimer sinceOk;
        {
            // More than 2,000 entries: the dialog asks before it builds the matrix, and the scientist says yes.
            testing_support::ScopedBoxAnswers yes({}, message_box::IdYes);
            // The clock starts when OK is pressed, as the dialog shows.
            testing_support::OnNextModal ok([&sinceOk](QWidget* d) {
                sinceOk.start();
                QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, 1), Qt::LeftButton);
            }, 60000);
            w.frame->RunCommand(390);
        }
        WaitUntil([&] {
            return w.TreeShown() && !w.frame->Calculations().IsBusy() && !w.frame->Calculations().ProgressElementNow();
        });
        const double seconds = static_cast<double>(sinceOk.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        // The process's first run also pays for the first touch of its 400 MB of rows.
        std::printf("run %d: %.3f s from OK to the trees\n", ++run, seconds);
        std::fflush(stdout);
        w.frame->RunCommand(frame::ID_UNDO);
        WaitUntil([&] { return !w.frame->Calculations().IsBusy() && !w.frame->Calculations().ProgressElementNow(); });
    }
    state.SetLabel("12625 x 128, Pearson, UPGMA");
}

BENCHMARK(BM_ClusterDialogToTrees_12625x128)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Shared().app->ExitInstance();
    return 0;
}
