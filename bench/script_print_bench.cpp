// A script that prints a report as a scientist writes one: pages of bars with labels and an axis, sent to
// a PDF file, and the same drawing as a clipboard picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <string>

#include "script/builtins/family_registration.h"
#include "script/core/tests/script_test_support.h"
#include "script/ui/script_print_host.h"

namespace {

// `pages` pages of `bars` bars, each with its label, in printer pixels.
std::string ReportScript(int pages, int bars, bool toPdf) {
    std::string s = toPdf ? "PrnStartPage(); " : "PrnStartClipboard(20, 28); ";
    s += "PrnTextstyle(\"Arial\", 40, 0, 0, 0, 0); PrnLinestyle(2, 0, 0, 0); ";
    for (int p = 0; p < pages; ++p) {
        if (p > 0) s += "PrnStartPage(); ";
        s += "PrnMoveto(100, 3000); PrnLineto(4500, 3000); ";
        for (int b = 0; b < bars; ++b) {
            const int x = 100 + b * 4400 / bars, h = 200 + (b * 37 + p * 11) % 2500;
            s += "PrnFillRect(" + std::to_string(x) + ", " + std::to_string(3000 - h) + ", " +
                 std::to_string(x + 4400 / bars - 4) + ", 3000, " + std::to_string(b % 100) + ", 40, 60); ";
            if (b % 10 == 0) s += "PrnText(" + std::to_string(x) + ", 3100, \"G" + std::to_string(b) + "\"); ";
        }
    }
    return s + "PrnEnd()";
}

void BM_PrintReport(benchmark::State& state, bool toPdf) {
    const int pages = static_cast<int>(state.range(0)), bars = static_cast<int>(state.range(1));
    testing_support::ScriptEnvironment env;
    script::RegisterNamedConstants(env.builtins);
    script::RegisterPrintFunctions(env.builtins);
    script::ScopedScriptPrintHost host;
    const std::string file = QDir::temp().filePath("tarvex_script_print_bench.pdf").toStdString();
    host.Get().SetChooser([&](script::QtPrinterChoice& choice, QWidget*) {
        choice.pdf = true;
        choice.outputFile = file;
        return true;
    });
    const std::string text = ReportScript(toPdf ? pages : 1, bars, toPdf);
    script::KProgram program = env.Compile(text);
    for (auto _ : state)
        program.Run(ProgressLink());
    state.SetItemsProcessed(state.iterations() * (toPdf ? pages : 1) * bars);
    QDir().remove(QString::fromStdString(file));
}

void BM_PrintReportToPdf(benchmark::State& state) {
    BM_PrintReport(state, true);
}
void BM_PrintReportToClipboard(benchmark::State& state) {
    BM_PrintReport(state, false);
}
// Ten pages of 500 bars; one picture of 2000.
BENCHMARK(BM_PrintReportToPdf)->Args({10, 500})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintReportToClipboard)->Args({1, 2000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
