// Drawing through the device context as a view does: a heat map of cells with row labels and a value axis,
// into an image of a screen's size, and the same picture recorded and played into SVG.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "platform/qt/dc.h"
#include "platform/qt/picture.h"
#include "session/default_colours.h"
#include "session/ui/drawing_utilities.h"

using session::RampColour;

namespace {

namespace pq = platform::qt;

// rows x columns cells of 6 x 12 pixels, a label per row, an axis along the top.
void DrawHeatMap(pq::DC& dc, int rows, int columns) {
    pq::LogFont font;
    font.height = -9;
    dc.SelectFont(font);
    dc.SetBkMode(pq::gdi::TRANSPARENT);
    dc.SetTextAlign(pq::gdi::TA_RIGHT | pq::gdi::TA_TOP);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double v = ((r * 7 + c * 13) % 100) / 100.0;
            dc.FillSolidRect(pq::Rect::XYWH(80 + 12 * c, 20 + 6 * r, 12, 6), RampColour(v));
        }
        if (r % 2 == 0) dc.TextOut(78, 20 + 6 * r - 2, "GENE_" + std::to_string(r));
    }
    DrawHorizontalAxis({80, 0, 80 + 12 * columns, 18}, dc, -3, 3, ColorRef(0, 0, 0), 9);
}

void BM_HeatMapIntoImage(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
    pq::ImageDC dc(80 + 12 * columns, 20 + 6 * rows);
    for (auto _ : state) {
        DrawHeatMap(dc, rows, columns);
        benchmark::DoNotOptimize(dc.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
// A screenful of a session's matrix: 180 visible genes by 60 arrays.
BENCHMARK(BM_HeatMapIntoImage)->Args({180, 60})->Unit(benchmark::kMillisecond);

void BM_HeatMapAsSvgPicture(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
    for (auto _ : state) {
        pq::PictureRecorder picture({80 + 12 * columns, 20 + 6 * rows});
        DrawHeatMap(picture.Dc(), rows, columns);
        picture.Finish();
        benchmark::DoNotOptimize(picture.ToSvg().size());
    }
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(BM_HeatMapAsSvgPicture)->Args({180, 60})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
