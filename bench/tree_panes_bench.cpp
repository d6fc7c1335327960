// What a scientist does with the tree panes of a data-matrix window: choosing the view of another layer's
// row tree (2,000 genes, three layers with a tree each: the rows are ordered again and every pane
// follows), and one paint of the column information-field view of a flipped window whose 12,625 genes run
// across it at dense cells, with the current column's labels. 60 Hz is 16 ms.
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
#include "script/registration/builtin_registration.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/side_panes.h"

using session::AxisBlockLayout;
using session::KSelection;
using session::Session;

namespace {

struct Window {
    QTemporaryDir settings;
    std::unique_ptr<Session> session;
    std::unique_ptr<views::KDendrFrame> frame;

    // `rows` genes over 8 arrays and layers "a", "b" and "c"; with `trees`, random values (fixed seed) and a
    // row tree on each layer.
    Window(int rows, bool trees) {
        platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        std::string source =
            "CreateSession(" + std::to_string(rows) +
            ", 8, \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n";
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> value(-3.0, 3.0);
        for (const char* name : {"a", "b", "c"}) {
            source += std::string("CreateLayer(\"") + name + "\");\n";
            if (!trees) continue;
            source += std::string("layer *") + name + "_ = LayerByName(\"" + name + "\");\n";
            for (int r = 1; r <= rows; ++r) {
                source += std::string("SetRow(") + name + "_, " + std::to_string(r) + ", MakeVector(";
                for (int c = 0; c < 8; ++c)
                    source += (c ? ", " : "") + std::to_string(value(rng)) + ", 0";
                source += "));\n";
            }
            if (trees)
                source += std::string("CalculateDendro('Complete set', LayerByName(\"") + name +
                          "\"), clustAlgoFunc_2, clustMetricFunc_0);\n";
        }
        script::KProgram p = session->NewProgram();
        p.SetSource(source);
        p.Run(ProgressLink());
        frame = std::make_unique<views::KDendrFrame>(*session, session->FindVariable("a"),
                                                     *session->CompleteSet());
        frame->resize(1920, 1080);
        frame->show();
        QApplication::processEvents();
    }
};

void BM_ShowAnotherLayersRowTree(benchmark::State& state) {
    static Window w(2000, true);
    views::KLeftTabWnd& pane = *w.frame->Side().rowAxis;
    if (pane.Trees().Count() != 3) {
        state.SkipWithError("the layers have no trees");
        return;
    }
    const char* names[] = {"b", "c", "a"};
    int i = 0;
    for (auto _ : state) {
        pane.ShowDendrogram(names[i++ % 3]);
        benchmark::DoNotOptimize(w.frame->Source().rowEntries.data());
    }
    state.counters["rows"] = static_cast<double>(w.frame->Source().rowEntries.size());
}

void BM_DenseColumnFieldView(benchmark::State& state) {
    static Window w(12625, false);
    static bool flipped = false;
    if (!flipped) {
        w.frame->MatrixFlipped();
        flipped = true;
    }
    AxisBlockLayout& layout = w.frame->Repr().GetColBlock();
    layout.block = 1;
    layout.skip = 8;
    w.frame->Refresh();
    if (KSelection* sel = w.session->GetSelection(true))
        for (std::size_t i = 0; i < sel->Size(); i += 5)
            sel->Toggle(i);
    w.frame->SelectionChanged(true);
    w.frame->SetCurrentCell(0, 700, -1, false);
    views::KColTextTabWnd& pane = *w.frame->ColTextPane();
    QWidget* view = pane.CurrentView();
    QImage image(view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (qEnvironmentVariableIsSet("TARVEX_BENCH_PICTURE"))
        image.save(qEnvironmentVariable("TARVEX_BENCH_PICTURE") + "-dense-columns.png");
    state.counters["columns"] = static_cast<double>(w.frame->Source().colEntries.size());
}

BENCHMARK(BM_ShowAnotherLayersRowTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseColumnFieldView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
