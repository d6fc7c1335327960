// One paint of the row profile view of a 1920 x 1080 data-matrix window on a session of 12,625 genes by
// 20 arrays with 200 row profiles, at the default cell size and at the size where all rows fit. A frame
// at 60 Hz is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>

#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/session.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/side_panes.h"

using session::CurveItem;
using session::KLayerAccess;
using session::LayerData;
using session::Session;

namespace {

constexpr std::uint32_t kRows = 12625;
constexpr std::uint32_t kColumns = 20;
constexpr int kProfiles = 200;

// Members are destroyed in reverse order: the window first, then the session it was built on, then
// the temporary folder. Keep this order when adding members.
struct ProfileWindow {
    QTemporaryDir settings;
    std::unique_ptr<Session> session;
    std::unique_ptr<views::KDendrFrame> window;

    ProfileWindow() {
        // The config folder points into the temporary directory before the session and the window
        // exist, so a run does not depend on the user's own settings folder.
        platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        // The script creates the "expr" layer and the complete set that the rest of this
        // constructor looks up, so it has to run first.
        Run("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kColumns) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\")");
        // The fixed seed gives the same random sequence on each run, which keeps timings
        // comparable. About 5% of the 252,500 cells, some 12,600, become absent.
        std::mt19937 random(11);
        std::normal_distribution<float> value(0.0f, 1.0f);
        std::bernoulli_distribution gap(0.05);
        LayerData& data = static_cast<KLayerAccess*>(session->FindVariable("expr")->Value())->GetData();
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.2f);
        window = std::make_unique<views::KDendrFrame>(*session, session->FindVariable("expr"),
                                                      *session->CompleteSet());
        window->resize(1920, 1080);
        // Each profile scales one array, so that the curves spread over the value axis.
        for (int k = 0; k < kProfiles; ++k) {
            script::KProgram p = session->NewProgram();
            // Script columns count from 1: k = 0 gives Column(expr, 1) * 1.00 and k = 199 gives
            // Column(expr, 20) * 2.99. Each array is used ten times, with a different factor each
            // time.
            p.SetSource("Column(expr, " + std::to_string(k % kColumns + 1) + ") * " +
                        std::to_string(1.0 + 0.01 * k));
            // A program that fails adds no profile; PaintProfiles notices the shortfall by
            // comparing the count with kProfiles.
            if (session->RunProfileProgram(p)) window->AddProfile(CurveItem(p, 0, false), true);
        }
        window->show();
        // Handles the events queued by showing the window, so that this work does not fall into
        // the first measured paint.
        QApplication::processEvents();
    }
    void Run(const std::string& text) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
};

// Made on first use and closed before the application object goes.
std::unique_ptr<ProfileWindow>& WindowHolder() {
    // Being static, the holder would otherwise be destroyed only after main returns, when the
    // application object is already gone; main therefore empties it.
    static std::unique_ptr<ProfileWindow> w;
    return w;
}
ProfileWindow& TheWindow() {
    if (!WindowHolder()) WindowHolder() = std::make_unique<ProfileWindow>();
    return *WindowHolder();
}

// Both benchmarks share one window, so each call sets block and skip itself and relies on nothing
// left by the previous one.
void PaintProfiles(benchmark::State& state, int block, int skip) {
    ProfileWindow& w = TheWindow();
    w.window->Repr().GetRowBlock().block = block;
    w.window->Repr().GetRowBlock().skip = skip;
    w.window->Refresh();
    // Scrolled to the middle of the rows when they do not all fit.
    w.window->ScrollRows(skip == 1 ? block * static_cast<int>(kRows / 2) : 0);
    views::KRowCurvesView* view = w.window->Side().rowCurves;
    if (static_cast<int>(w.window->ProfileList(true)->Size()) != kProfiles)
        state.SkipWithError("profiles missing");
    // The image is allocated once, outside the timed loop, so only the rendering is measured.
    QImage image(view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Height over block is the number of blocks, and each stands for skip rows: a height of 900
    // gives 56.25 rows at 16 and 1, and 13,500 at 1 and 15. The figure is not capped at kRows.
    state.counters["rows_shown"] = static_cast<double>(view->height()) / block * skip;
}

void BM_RowProfileView200ProfilesDefaultCells(benchmark::State& state) {
    PaintProfiles(state, 16, 1);
}
void BM_RowProfileView200ProfilesAllRowsFit(benchmark::State& state) {
    // Rounds up for a view about 900 high: 13,524 / 900 gives 15. With 14, only 12,600 of the
    // 12,625 rows would fit.
    PaintProfiles(state, 1, static_cast<int>((kRows + 899) / 900));
}
BENCHMARK(BM_RowProfileView200ProfilesDefaultCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowProfileView200ProfilesAllRowsFit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform when the application object is constructed, so the variable must be
    // set before that; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WindowHolder().reset();
    return 0;
}
