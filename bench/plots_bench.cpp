// One paint of a plot window's line plot, through the window: 2,000 gene profiles over 100 arrays (drawn
// as the box summary with the current profile on top), the same after the profiles changed (ranges and
// box statistics recomputed), and 150 profiles drawn as lines. The window is 1200 x 800.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "bench/plot_bench_session.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_view.h"

namespace {

constexpr int kGenes = 2000;
constexpr int kArrays = 100;

// The session is declared before the frame built from it, so at destruction the frame goes first.
struct Plot {
    std::unique_ptr<session::Session> session;
    std::unique_ptr<views::PlotFrame> frame;

    explicit Plot(int profiles) {
        // The value climbs by 0.03 per array on top of a repeating pattern of 11 steps: gene 1 at
        // array 1 gives 0.03 + 0.3 * 10 - 1.5 = 1.53.
        session = plot_bench::MakeSession(kGenes, kArrays, "0.03 * j + 0.3 * Modulo(i * 7 + j * 3, 11) - 1.5");
        frame = std::make_unique<views::PlotFrame>(*session->CompleteSet(), *session, true);
        plot_bench::AddProfiles(*frame, *session, "Row", plot_bench::FirstNumbers(profiles));
        // This takes a pointer into the frame's own list, so it must follow AddProfiles, and the
        // count of profiles must be at least 1.
        frame->ToggleCurrentProfile(&frame->Profiles().Items().front());
        frame->resize(1200, 800);
        frame->show();
        QApplication::processEvents();
    }
    void Paint() {
        frame->View().DropPicture();
        // repaint() paints before it returns, where update() would only queue the event and let
        // the drawing escape the timing.
        frame->View().repaint();
    }
};

// The windows go before the application does.
std::vector<std::unique_ptr<Plot>>& Plots() {
    static std::vector<std::unique_ptr<Plot>> plots;
    return plots;
}

// The reference stays valid when a later benchmark adds its window, since a growing vector moves
// the pointers and not the Plot objects.
Plot& MakePlot(int profiles) {
    Plots().push_back(std::make_unique<Plot>(profiles));
    return *Plots().back();
}

void BM_LinePlot2000ProfilesPaint(benchmark::State& state) {
    // The library calls this function several times to find its iteration count; the static keeps
    // one window for all of them, built outside the timed loop.
    static Plot& plot = MakePlot(kGenes);
    for (auto _ : state) {
        plot.Paint();
        benchmark::DoNotOptimize(plot.frame->View().Picture().constBits());
    }
    state.counters["renders"] = plot.frame->View().RenderCount();
}

void BM_LinePlot2000ProfilesChangedPaint(benchmark::State& state) {
    static Plot& plot = MakePlot(kGenes);
    for (auto _ : state) {
        // Invalidating and refreshing belong to the timed work here, so the difference from the
        // plain paint is the price of changed profiles.
        for (session::CurveItem& c : plot.frame->Profiles().Items())
            c.Invalidate();
        plot.frame->Refresh();
        plot.Paint();
        benchmark::DoNotOptimize(plot.frame->View().Picture().constBits());
    }
}

void BM_LinePlot150ProfilesPaint(benchmark::State& state) {
    static Plot& plot = MakePlot(150);
    for (auto _ : state) {
        plot.Paint();
        benchmark::DoNotOptimize(plot.frame->View().Picture().constBits());
    }
    state.counters["renders"] = plot.frame->View().RenderCount();
}

BENCHMARK(BM_LinePlot2000ProfilesPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePlot2000ProfilesChangedPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePlot150ProfilesPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Left to static destruction, the widgets would be deleted after main has already destroyed
    // the application.
    Plots().clear();
    return 0;
}
