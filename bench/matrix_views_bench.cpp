// One full paint of the data-matrix pane (12,625 genes x 128 arrays, a tenth of the cells absent) into a
// 1920 x 1080 image, at the default cell size and at the size where all rows fit, and one paint of the
// strip of a 12,625-leaf tree. A frame at 60 Hz is 16 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <random>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "platform/qt/dc.h"
#include "session/palette.h"
#include "views/matrix/array_view.h"
#include "views/matrix/dendrogram_strip.h"

using session::KPalette;

namespace {

constexpr int kRows = 12625;
constexpr int kCols = 128;

// Source hands out pointers into this object, so a Layer must stay alive and its vectors unchanged
// while a paint source made from it is in use.
struct Layer {
    std::vector<KElement> pairs;
    std::vector<std::uint32_t> rows, cols;
    KPalette values, errors;
    Layer() {
        std::mt19937 rng(7);
        std::normal_distribution<float> value(0.0f, 1.0f);
        // The cells lie row after row, 1,616,000 in all, with cell (r, c) at r * 128 + c;
        // rowStride in Source has to match this.
        pairs.resize(std::size_t{kRows} * kCols);
        for (auto& p : pairs)
            p = rng() % 10 == 0 ? KElement::Absent() : KElement(value(rng), 0.2f);
        // Rows and columns are listed in storage order, so entry i refers to row or column i.
        for (int r = 0; r < kRows; ++r)
            rows.push_back(r);
        for (int c = 0; c < kCols; ++c)
            cols.push_back(c);
        values.ApplyBuiltIn(KPalette::kGreenRed2);
        errors.ApplyBuiltIn(KPalette::kGrayScale);
    }
    views::MatrixPaintSource Source(int h, int skip) const {
        views::MatrixPaintSource s;
        s.pairs = pairs.data();
        s.pairCount = pairs.size();
        s.rowStride = kCols;
        s.rowEntries = rows;
        s.colEntries = cols;
        s.h = h;
        s.rowSkip = skip;
        // The values are drawn with mean 0 and deviation 1, so -3 to 3 spans nearly all of them.
        s.rangeMin = -3;
        s.rangeMax = 3;
        s.valuePalette = &values;
        s.errorPalette = &errors;
        s.currentRow = 5;
        s.currentCol = 3;
        return s;
    }
};

// Built on the first call, before the timed loop starts, and then shared read-only by both pane
// benchmarks.
const Layer& TheLayer() {
    static const Layer layer;
    return layer;
}

void PaintPane(benchmark::State& state, int h, int skip) {
    const views::MatrixPaintSource s = TheLayer().Source(h, skip);
    platform::qt::ImageDC dc(1920, 1080);
    // Scrolled to the middle of the rows: the position costs nothing extra.
    const int y0 = h == 16 ? 16 * (kRows / 2) : 0;
    // For h = 16 the painted area starts at 16 * 6312 = 100,992 and shows 67.5 rows; any other h
    // starts at row 0.
    for (auto _ : state) {
        views::PaintMatrix(dc, s, views::MatrixViewKind::Values, {0, y0}, {0, y0, 1920, y0 + 1080});
        benchmark::DoNotOptimize(dc.Image().constBits());
    }
}

void BM_MatrixPaneDefaultCells(benchmark::State& state) {
    PaintPane(state, 16, 1);
}
void BM_MatrixPaneAllRowsFit(benchmark::State& state) {
    // Rounds up so that all rows fit in 1080 pixels: 13,704 / 1080 gives 12, and 1080 * 12 =
    // 12,960 covers the 12,625 rows, while 11 would cover only 11,880.
    PaintPane(state, 1, (kRows + 1079) / 1080);
}

// A tree of random joins over 12,625 leaves, as UPGMA gives on noisy data.
std::unique_ptr<DendroNode> RandomTree() {
    std::mt19937 rng(11);
    std::vector<std::unique_ptr<DendroNode>> pool;
    // Leaves are numbered from 1 and enter the pool in order. Since only neighbours are joined
    // below, that order is kept from left to right in the finished tree.
    for (int i = 0; i < kRows; ++i) {
        pool.push_back(DendroNode::MakeLeaf(i + 1));
        pool.back()->branchLength = 1 + rng() % 50;
    }
    while (pool.size() > 1) {
        // The index stops one short of the last element so that i + 1 exists; the loop condition
        // keeps the divisor at 1 or more.
        const std::size_t i = rng() % (pool.size() - 1);
        auto joined = DendroNode::Join(std::move(pool[i]), std::move(pool[i + 1]), 100);
        joined->branchLength = 1 + rng() % 100;
        joined->bootstrap = static_cast<int>(rng() % 101);
        // The joined node takes slot i, and slot i + 1, emptied by the move, is erased. Each pass
        // shortens the pool by one, so 12,624 joins leave the root.
        pool[i] = std::move(joined);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    // The layout is computed once on the finished root, before any strip is painted from it.
    pool[0]->Layout(true);
    return std::move(pool[0]);
}

void PaintStrip(benchmark::State& state, int cell, int skip) {
    // The static pointer owns the tree for both strip benchmarks; the geometry below only borrows
    // it.
    static const std::unique_ptr<DendroNode> root = RandomTree();
    platform::qt::ImageDC dc(185, 1080);
    views::StripGeometry g;
    g.root = root.get();
    g.cellSize = cell;
    g.skip = skip;
    // Depth and clip match the 185 x 1080 image, so change them together with its size.
    g.depthExtent = 185;
    g.clipFirst = 0;
    g.clipLast = 1080;
    for (auto _ : state) {
        views::PaintDendrogramStrip(dc, g);
        benchmark::DoNotOptimize(dc.Image().constBits());
    }
}

void BM_TreeStripDefaultCells(benchmark::State& state) {
    PaintStrip(state, 16, 1);
}
void BM_TreeStripAllLeavesFit(benchmark::State& state) {
    PaintStrip(state, 1, (kRows + 1079) / 1080);
}

BENCHMARK(BM_MatrixPaneDefaultCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixPaneAllRowsFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeStripDefaultCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeStripAllLeavesFit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Set before the application object, which reads it on construction. QGuiApplication is enough
    // here because the painting goes to images, not widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
