// The 3-D plot through the plot window, 20,000 genes along x over 4 arrays, the window 1200 x 800: four
// array profiles (x, y and two heights, 40,000 points, so the scene is dense), with the scene rebuilt as a
// new current entry does it, drawn by OpenGL (Mesa's software renderer on a display of its own), turned
// by one arrow-key step and drawn again, and picked at the mouse.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/plot_bench_session.h"
#include "platform/qt/testing/xvfb_display.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "views/plots/plot_3d.h"
#include "views/plots/plot_frame.h"

namespace {

constexpr int kGenes = 20000;
constexpr int kArrays = 4;

struct Fixture {
    std::unique_ptr<session::Session> session;
    std::unique_ptr<views::PlotFrame> frame;

    Fixture() {
        session = plot_bench::MakeSession(kGenes, kArrays, "2 + 0.0001 * i + 0.3 * Modulo(i * 7 + j * 3, 11)");
        frame = std::make_unique<views::PlotFrame>(*session->CompleteSet(), *session, false);
        plot_bench::AddProfiles(*frame, *session, "Column", plot_bench::FirstNumbers(kArrays));
        frame->resize(1200, 800);
        frame->show();
        frame->OnPlotKind(views::PlotFrame::k3DCommand);
        QApplication::processEvents();
    }
    views::Plot3DWnd& Window() { return *frame->ThreeDWindow(); }
};

Fixture& The() {
    static Fixture f;
    return f;
}

void BM_Plot3DNewCurrentEntry(benchmark::State& state) {
    std::int32_t e = 0;
    for (auto _ : state) {
        The().frame->SetCurrentEntry(e++ % kGenes);
        benchmark::DoNotOptimize(The().Window().Scene().Size());
    }
    state.counters["points"] = The().Window().Scene().Size();
}
// One frame as the window draws it, read back from its framebuffer.
void BM_Plot3DPaint(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(The().Window().Canvas().Picture());
}
void BM_Plot3DRotateStep(benchmark::State& state) {
    for (auto _ : state) {
        The().Window().HandleKey(Qt::Key_Left);
        benchmark::DoNotOptimize(The().Window().Canvas().Picture());
    }
}
void BM_Plot3DPick(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(The().Window().Scene().Pick(The().Window().Renderer(), 600, 400));
}

BENCHMARK(BM_Plot3DNewCurrentEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plot3DPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plot3DRotateStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plot3DPick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window draws as on a desktop: an OpenGL widget in a window of a display server of its own.
    std::string error;
    if (testing_support::StartXvfbDisplay(error))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        std::fprintf(stderr, "no OpenGL display: %s\n", error.c_str());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The window, its context and the first frame are made before anything is timed.
    The().Window().Canvas().Picture();
    benchmark::RunSpecifiedBenchmarks();
    The().frame.reset();
    return 0;
}
