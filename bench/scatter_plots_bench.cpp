// The value plots through the plot window, 20,000 genes along x over 4 arrays, the window 1200 x 800: a
// scatter of three array profiles, an MA plot of two and a histogram of three, each painted as it stands
// and after its profiles changed (ranges and bins recomputed); and the fold-change viewer made on the same
// layer (its two script calls, the range and a paint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "bench/plot_bench_session.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "views/plots/lfc_dialogs.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_view.h"

namespace {

constexpr int kGenes = 20000;
constexpr int kArrays = 4;

// Made on the first call and kept until the process ends, because every plot frame and viewer here
// is built on its complete subset.
session::Session& TheSession() {
    // The formula has no random part, so every run draws the same values: i = 1 and j = 1 give 2 +
    // 0.0001 + 0.3 * 10 = 5.0001.
    static std::unique_ptr<session::Session> session =
        plot_bench::MakeSession(kGenes, kArrays, "2 + 0.0001 * i + 0.3 * Modulo(i * 7 + j * 3, 11)");
    return *session;
}

struct Plot {
    std::unique_ptr<views::PlotFrame> frame;

    Plot(int kind, std::vector<int> arrays) {
        session::Session& s = TheSession();
        frame = std::make_unique<views::PlotFrame>(*s.CompleteSet(), s, false);
        // A kind is chosen as the menu would do it, by a command number counted from the first
        // kind's command.
        frame->OnPlotKind(views::PlotFrame::kFirstKindCommand + kind);
        plot_bench::AddProfiles(*frame, s, "Column", arrays);
        frame->Refresh();
        frame->resize(1200, 800);
        frame->show();
        // Handles the events left by resizing and showing, so that they do not fall into a later
        // paint.
        QApplication::processEvents();
    }
    // Drops the kept picture first, so that the repaint has to draw it again. repaint() paints at
    // once, while update() would only queue a paint event.
    void Paint() {
        frame->View().DropPicture();
        frame->View().repaint();
        benchmark::DoNotOptimize(frame->View().Picture().constBits());
    }
    // Invalidates each profile before the refresh, so that ranges and bins are computed again,
    // then paints exactly as Paint() does. The gap between the two benchmarks of a plot is
    // therefore the cost of recomputing.
    void ChangedPaint() {
        for (session::CurveItem& c : frame->Profiles().Items())
            c.Invalidate();
        frame->Refresh();
        Paint();
    }
};

// Holds pointers, not plots: a growing vector moves its elements, and the references kept by
// Scatter(), Ma() and Histogram() must stay valid.
std::vector<std::unique_ptr<Plot>>& Plots() {
    static std::vector<std::unique_ptr<Plot>> plots;
    return plots;
}

Plot& MakePlot(int kind, std::vector<int> arrays) {
    Plots().push_back(std::make_unique<Plot>(kind, std::move(arrays)));
    return *Plots().back();
}

// The window is made by the first call and shared by both scatter benchmarks.
Plot& Scatter() {
    static Plot& p = MakePlot(views::PlotFrame::kScatter, {1, 2, 3});
    return p;
}
Plot& Ma() {
    static Plot& p = MakePlot(views::PlotFrame::kMa, {1, 2});
    return p;
}
Plot& Histogram() {
    static Plot& p = MakePlot(views::PlotFrame::kHisto, {1, 2, 3});
    return p;
}

void BM_ScatterPaint(benchmark::State& state) {
    for (auto _ : state)
        Scatter().Paint();
}
void BM_ScatterChangedPaint(benchmark::State& state) {
    for (auto _ : state)
        Scatter().ChangedPaint();
}
void BM_MaPaint(benchmark::State& state) {
    for (auto _ : state)
        Ma().Paint();
}
void BM_HistogramPaint(benchmark::State& state) {
    for (auto _ : state)
        Histogram().Paint();
}
void BM_HistogramChangedPaint(benchmark::State& state) {
    for (auto _ : state)
        Histogram().ChangedPaint();
}
void BM_FoldChangeViewerOpen(benchmark::State& state) {
    session::Session& s = TheSession();
    for (auto _ : state) {
        // A new viewer in each round, so that its construction and destruction are timed with the
        // rest.
        views::LfcViewDlg viewer(*s.CompleteSet(), "expr", true, s);
        viewer.placementSaving = false;
        viewer.show();
        // show() leaves the paint event in the queue; handling it here brings the paint into the
        // round.
        QApplication::processEvents();
        benchmark::DoNotOptimize(viewer.Settings().xMax);
    }
}

BENCHMARK(BM_ScatterPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatterChangedPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramChangedPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldChangeViewerOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The windows must go while the application object still exists. Left to the static vector,
    // they would be destroyed after main returns, when it is gone.
    Plots().clear();
    return 0;
}
