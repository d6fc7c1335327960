// The print preview of a data-matrix window on a session of 12,625 genes by 128 arrays with a column tree
// and 20 row profiles: the layout's placement and cut into pages (what every drag, zoom and click in the
// object bars runs), and the drawing of one page from the middle of the matrix at the preview's scale
// and at the printer's (recorded as the PDF and clipboard pictures are). A frame at 60 Hz is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>

#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/dc.h"
#include "platform/qt/picture.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"
#include "views/print/page_layout.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/printer_settings.h"

using session::CurveItem;
using session::KLayerAccess;
using session::LayerData;
using session::Session;

namespace {

constexpr std::uint32_t kRows = 12625;
constexpr std::uint32_t kColumns = 128;
constexpr int kProfiles = 20;

// No printer of the system: the PDF printer, A4 at 600 dots per inch, the same on every machine.
class NoPrinters : public views::PrinterSystem {
public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
};

// Members are destroyed from the last to the first: the window, then the printer settings and the
// session it was built with, and at the end the temporary folder, which QTemporaryDir deletes from
// disk.
struct PreviewWindow {
    QTemporaryDir settings;
    std::unique_ptr<Session> session;
    std::unique_ptr<views::PrinterSettings> printer;
    std::unique_ptr<views::KDendrFrame> window;

    PreviewWindow() {
        // The configuration folder is redirected before anything else is made, so the user's own
        // settings neither shape the layout nor get overwritten. QTemporaryDir gives its path
        // without a closing slash, hence the one added.
        platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kColumns) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\")");
        // The fixed seed gives the same matrix on each run with the same standard library, so
        // timings can be compared.
        std::mt19937 random(11);
        std::normal_distribution<float> value(0.0f, 1.0f);
        std::bernoulli_distribution gap(0.05);
        // The cast is unchecked and relies on the program above having made "expr" as a layer of
        // the full size. Writing the cells directly spares 1,616,000 script calls. About one cell
        // in twenty, some 80,800, is left absent.
        LayerData& data = static_cast<KLayerAccess*>(session->FindVariable("expr")->Value())->GetData();
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.2f);
        // The column tree is calculated from the layer's values, so this has to come after the
        // cells are filled.
        Run("CalculateColDendro('Complete set', LayerByName(\"expr\"), clustAlgoFunc_0, clustMetricFunc_0)");
        printer = std::make_unique<views::PrinterSettings>(std::make_unique<NoPrinters>());
        printer->InitDefault();
        // Only a raw pointer is handed over; this struct keeps the ownership and must hold the
        // settings as long as the window may use them.
        views::SetProgramPrinterSettings(printer.get());
        window = std::make_unique<views::KDendrFrame>(*session, session->FindVariable("expr"),
                                                      *session->CompleteSet());
        window->resize(1600, 1000);
        for (int k = 0; k < kProfiles; ++k) {
            script::KProgram p = session->NewProgram();
            // Script columns count from 1: k = 0 asks for column 1 and k = 19 for column 20. The
            // remainder would matter only with more than 128 profiles, when the columns start
            // over.
            p.SetSource("Column(expr, " + std::to_string(k % kColumns + 1) + ")");
            // A program that does not run successfully adds no profile, so kProfiles is the upper
            // limit of what the window shows.
            if (session->RunProfileProgram(p)) window->AddProfile(CurveItem(p, 0, false), true);
        }
        window->show();
        QApplication::processEvents();
        // The preview is switched on last, when the tree, the profiles and the window size are in
        // place. Layout() reaches the page layout through this preview, so it may be called only
        // after this.
        window->SetPrintPreview(true);
    }
    void Run(const std::string& text) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    views::PageLayout& Layout() { return window->Preview()->Layout(); }
};

// Kept apart from TheWindow() so that main can destroy the window without first building one when
// the filter selected no benchmark.
std::unique_ptr<PreviewWindow>& WindowHolder() {
    static std::unique_ptr<PreviewWindow> w;
    return w;
}
// The first benchmark to ask builds the window, and the others share it. Each asks before its
// loop, so the long set-up is not timed.
PreviewWindow& TheWindow() {
    if (!WindowHolder()) WindowHolder() = std::make_unique<PreviewWindow>();
    return *WindowHolder();
}

void BM_PrintLayoutCutIntoPages(benchmark::State& state) {
    views::PageLayout& layout = TheWindow().Layout();
    for (auto _ : state) {
        layout.Layout();
        benchmark::DoNotOptimize(layout.Pages().data());
    }
    state.counters["pages"] = static_cast<double>(layout.Pages().size());
}

// The page in the middle of the row pages of the matrix's first page column.
int MiddlePage(views::PageLayout& layout) {
    // Whole-number division: 9 page rows give page 4, and a single one gives page 0.
    return layout.PageRows() / 2;
}

void BM_PrintPageDrawnInThePreview(benchmark::State& state) {
    views::PageLayout& layout = TheWindow().Layout();
    const int page = MiddlePage(layout);
    const float s = layout.PreviewScale() / 30.0f;
    const views::Rect p = views::ScaleRect(layout.PrintableRect(), s);
    // The image reaches 20 pixels past the right and bottom edges of the scaled printable area. If
    // that area runs from 10 to 210 across, the image is 230 wide.
    platform::qt::ImageDC dc(p.right + 20, p.bottom + 20);
    // With the origin at minus the left and top margins, the point 0, 0 that DrawPage starts from
    // lands at the corner of the printable area.
    dc.SetWindowOrg(-p.left, -p.top);
    for (auto _ : state) {
        layout.DrawPage(page, dc, views::Rect{0, 0, p.Width(), p.Height()}, s, true);
        benchmark::DoNotOptimize(dc.Image().constBits());
    }
}

void BM_PrintPageDrawnForThePrinter(benchmark::State& state) {
    views::PageLayout& layout = TheWindow().Layout();
    const int page = MiddlePage(layout);
    const float s = layout.PrinterScale();
    const views::Rect p = views::ScaleRect(layout.PrintableRect(), s);
    for (auto _ : state) {
        // Each pass needs a recorder of its own, because Finish() ends the recording, so making it
        // is part of the time. Adding left to right repeats the left margin on the other side: an
        // area from 100 to 900 makes a picture 1000 wide.
        platform::qt::PictureRecorder picture({p.right + p.left, p.bottom + p.top});
        picture.Dc().SetWindowOrg(-p.left, -p.top);
        layout.DrawPage(page, picture.Dc(), views::Rect{0, 0, p.Width(), p.Height()}, s, false);
        // The recording must be closed before its picture is read.
        picture.Finish();
        benchmark::DoNotOptimize(picture.Picture().size());
    }
}

BENCHMARK(BM_PrintLayoutCutIntoPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPageDrawnInThePreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPageDrawnForThePrinter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window has to go while the QApplication still exists; the static holder itself would be
    // destroyed only after main returns.
    WindowHolder().reset();
    return 0;
}
