// A whole modern chip at the desktop: a session of 54,675 genes x 200 arrays (50 expression patterns plus
// noise, made here) opened through File > Load Session, scrolled and zoomed, a cell clicked, and saved with
// a tree through File > Save Session, once to the end and once cancelled from its progress window, and that
// file loaded again, once to the end and once cancelled.
// Everything runs in the workbench as a person drives it (offscreen); each step is timed from the input to
// the end of the repaint it causes. The tree is made by the script function a person calls: of the arrays,
// or with --gene-tree of all the genes (about 30 s and 13 GB today); --keep=FOLDER keeps the session files.
// Printed: the machine's cores and load, then one line per step.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/crash_handler.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/files/file_progress_dlg.h"
#include "app/workbench/files/session_file_commands.h"
#include "dialogs/entries/data_point_dlg.h"
#include "foundation/message_box.h"
#include "platform/folders.h"
#include "platform/qt/dialogs.h"
#include "platform/profile.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/scroll_model.h"
#include "views/matrix/side_panes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kGenes = 54675;
constexpr std::uint32_t kArrays = 200;
constexpr int kPatterns = 50;
bool geneTree = false;
// --keep=FOLDER: the session files are written there and stay (for a walk at the desktop).
std::string keepFolder;

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Lets every posted event (repaints included) run, and the windows closed meanwhile go, as the event loop
// of the program does between two inputs.
void Settle() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool WaitForCalculations(frame::CMainFrame& frame, int ms) {
    frame::CalculationControl& c = frame.Calculations();
    QElapsedTimer t;
    t.start();
    while ((c.IsBusy() || c.ProgressElementNow()) && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Settle();
    return !c.IsBusy() && !c.ProgressElementNow();
}

std::size_t CellColours(QWidget& pane, int w, int h) {
    const QImage image = pane.grab().toImage();
    std::set<QRgb> colours;
    for (int y = h / 2; y < image.height(); y += std::max(1, h))
        for (int x = w / 2; x < image.width(); x += std::max(1, w))
            colours.insert(image.pixel(x, y));
    return colours.size();
}

std::string GeneName(std::uint32_t r) {
    return std::to_string(200000 + r) + "_at";
}

struct Desk {
    QTemporaryDir folder;
    std::unique_ptr<frame::CTarvexOrboApp> app;
    frame::CMainFrame* frame = nullptr;
    fs::path plain, withTree;
    std::string answer;

    Desk() {
        const std::string base = keepFolder.empty() ? folder.path().toStdString() : keepFolder;
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        app = std::make_unique<frame::CTarvexOrboApp>();
        if (!app->InitInstance("", false)) std::abort();
        frame = app->Frame();
        frame->resize(1600, 1000);
        frame->show();
        plain = base + "/chip.tvs";
        withTree = base + "/chip_tree.tvs";
        frame::SessionFileCommands::SetDialogAnswer(
            [this](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return answer; });
        Generate();
    }
    ~Desk() {
        frame::SessionFileCommands::SetDialogAnswer({});
        app->ExitInstance();
    }
    session::Session& S() { return frame->GetSession(); }
    views::KDendrFrame* Window() { return frame::ActiveMatrixWindow(*frame); }

    // A command as the Add Command dialog gives it: in the background with the calculation dialog.
    void Command(const std::string& text) {
        if (!frame->Calculations().RunCommand(text)) {
            std::fprintf(stderr, "command failed: %.200s\n", text.c_str());
            std::abort();
        }
        WaitForCalculations(*frame, 600000);
    }

    // 50 patterns (a sine of its own frequency and phase each) scaled per gene, with noise; a twentieth of
    // the genes are flat noise, and one value in a thousand is missing.
    void Generate() {
        session::Session& s = S();
        s.RecordCreation("Chip", kGenes, kArrays, "Gene", "Array", true);
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        s.InvalidatePrograms(all);
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        struct Sync : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } sync;
        s.RunningFlag()->store(true);
        s.Recalc(sync, stack);
        s.RunningFlag()->store(false);
        session::KTableInfo& genes = *s.GetTableInfo(true);
        const int key = genes.AddField("ProbeSet") - 1;
        const int description = genes.AddField("Description") - 1;
        for (std::uint32_t r = 0; r < kGenes; ++r) {
            genes.GetField(key).values[r] = GeneName(r);
            genes.GetField(description).values[r] = "pattern " + std::to_string(r % kPatterns) + ", synthetic";
        }
        genes.SetKeyField(key);
        session::KTableInfo& arrays = *s.GetTableInfo(false);
        const int title = arrays.AddField("Array") - 1;
        for (std::uint32_t c = 0; c < kArrays; ++c)
            arrays.GetField(title).values[c] = "GSM" + std::to_string(4000 + c);
        arrays.SetKeyField(title);

        script::VariableRecord* v = s.CreateVariable(script::GetType<session::KLayerAccess>(), "L");
        s.InstallByType(*v);
        session::LayerData& data = static_cast<session::KLayerAccess*>(v->Value())->GetData();
        std::mt19937 rng(54675);
        std::normal_distribution<float> noise(0.0f, 0.35f);
        std::uniform_real_distribution<float> scale(0.5f, 2.0f);
        for (std::uint32_t r = 0; r < kGenes; ++r) {
            const int p = static_cast<int>(r % kPatterns);
            const bool flat = r % 20 == 19;
            const float a = scale(rng);
            for (std::uint32_t c = 0; c < kArrays; ++c) {
                const float shape = std::sin(0.02f * static_cast<float>((p + 1) * (c + 1)) + 0.3f * static_cast<float>(p));
                const float value = (flat ? 0.0f : a * shape) + noise(rng);
                data.At(r, c) = rng() % 1000 == 0 ? KElement::Absent() : KElement(value, 0.1f);
            }
        }
        s.Clear();
        frame->SwitchToSessionMenu();
        frame->RefreshSessionState();
        frame->UpdateCommandUI();
        frame->RunCommand(frame::ID_VIEWS_FIRST);
        Settle();
        answer = plain.string();
        if (!frame->RunCommand(frame::ID_SAVE_AS)) std::abort();
        Settle();
    }
};

std::unique_ptr<Desk> theDesk;

Desk& TheDesk() {
    if (!theDesk) theDesk = std::make_unique<Desk>();
    return *theDesk;
}

// File > Load Session... to the coloured heat map on the screen.
void BM_OpenChipShowsHeatMap(benchmark::State& state) {
    Desk& d = TheDesk();
    for (auto _ : state) {
        state.PauseTiming();
        d.frame->RunCommand(frame::ID_NEW_SESSION);
        Settle();
        Settle();
        d.answer = d.plain.string();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        d.frame->RunCommand(frame::ID_LOAD_SESSION);
        const double command = Ms(t);
        WaitForCalculations(*d.frame, 120000);
        views::KDendrFrame* w = d.Window();
        if (!w) {
            state.SkipWithError("no data-matrix window after the load");
            return;
        }
        w->MatrixPane()->repaint();
        const double shown = Ms(t);
        state.SetIterationTime(shown / 1000.0);
        const std::size_t colours = CellColours(*w->MatrixPane(), w->Source().w, w->Source().h);
        std::printf("open %u x %u: load command %.0f ms, heat map shown %.0f ms (%zu colours)\n", kGenes, kArrays,
                    command, shown, colours);
        if (colours < 20) state.SkipWithError("the heat map is not coloured");
    }
}
BENCHMARK(BM_OpenChipShowsHeatMap)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Steps {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    void Print(const char* what) {
        std::sort(ms.begin(), ms.end());
        std::printf("%s: %zu steps, median %.1f ms, worst %.1f ms\n", what, ms.size(), ms[ms.size() / 2],
                    ms.back());
    }
};

// One step of input to the matrix pane, to the end of the repaint.
template <class F> double Step(F&& input) {
    QElapsedTimer t;
    t.start();
    input();
    Settle();
    return Ms(t);
}

void Wheel(QWidget* pane, int delta) {
    const QPointF at(pane->width() / 2.0, pane->height() / 2.0);
    QWheelEvent e(at, pane->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane, &e);
}

void BM_ScrollSteps(benchmark::State& state) {
    Desk& d = TheDesk();
    views::KDendrFrame* w = d.Window();
    if (!w) {
        state.SkipWithError("no window");
        return;
    }
    QWidget* pane = w->MatrixPane();
    for (auto _ : state) {
        Steps steps;
        w->SendVScroll(views::SB_TOP);
        Settle();
        for (int i = 0; i < 20; ++i) {
            const double ms = Step([&] { Wheel(pane, -120); });
            steps.Add(ms);
        }
        for (int i = 0; i < 20; ++i)
            steps.Add(Step([&] { QTest::keyClick(pane, Qt::Key_PageDown); }));
        for (int i = 0; i < 10; ++i)
            steps.Add(Step([&] { w->SendVScroll(views::SB_LINEDOWN); }));
        for (int i = 0; i < 10; ++i)
            steps.Add(Step([&] { w->SendHScroll(views::SB_PAGEDOWN); }));
        steps.Add(Step([&] { QTest::keyClick(pane, Qt::Key_End); }));
        steps.Add(Step([&] { QTest::keyClick(pane, Qt::Key_Home); }));
        // Dragging the thumb: a jump to the middle of the chip.
        steps.Add(Step([&] { w->ScrollRows(w->ContentHeight() / 2); }));
        for (double v : steps.ms)
            state.SetIterationTime(v / 1000.0);
        steps.Print("scroll (wheel, page, line, columns, end, home, thumb)");
    }
}
BENCHMARK(BM_ScrollSteps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZoomSteps(benchmark::State& state) {
    Desk& d = TheDesk();
    views::KDendrFrame* w = d.Window();
    if (!w) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        Steps steps;
        // Out to a whole chip in the window (Block 1, then Skip up to 64) and back in, on both axes.
        for (int i = 0; i < 10; ++i)
            steps.Add(Step([&] { d.frame->RunCommand(frame::ID_ZOOM_OUT_Y); }));
        for (int i = 0; i < 10; ++i)
            steps.Add(Step([&] { d.frame->RunCommand(frame::ID_ZOOM_IN_Y); }));
        for (int i = 0; i < 4; ++i)
            steps.Add(Step([&] { d.frame->RunCommand(frame::ID_ZOOM_OUT_X); }));
        for (int i = 0; i < 4; ++i)
            steps.Add(Step([&] { d.frame->RunCommand(frame::ID_ZOOM_IN_X); }));
        state.SetIterationTime(steps.ms.back() / 1000.0);
        steps.Print("zoom (rows out 10, in 10; arrays out 4, in 4)");
    }
}
BENCHMARK(BM_ZoomSteps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string FirstLine(const QString& text) {
    return text.section('\n', 0, 0).trimmed().toStdString();
}

// A click on a cell far down the chip: the Data tab names its gene.
void BM_ClickNamesGene(benchmark::State& state) {
    Desk& d = TheDesk();
    views::KDendrFrame* w = d.Window();
    if (!w) {
        state.SkipWithError("no window");
        return;
    }
    views::KRightTopTab* tabs = w->Side().rightTop;
    tabs->ShowView(1); // "Data"
    Settle();
    for (auto _ : state) {
        const views::MatrixPaintSource& s = w->Source();
        const int row = 41234, column = 57;
        w->ScrollRows(row * s.h - 100);
        Settle();
        const QPoint at(column * s.w + s.w / 2 - w->ColPos(), row * s.h + s.h / 2 - w->RowPos());
        const double ms = Step([&] { QTest::mouseClick(w->MatrixPane(), Qt::LeftButton, {}, at); });
        state.SetIterationTime(ms / 1000.0);
        const std::string named =
            FirstLine(tabs->DataTab()->findChild<QPlainTextEdit*>("1065")->toPlainText());
        const std::string wanted = GeneName(w->Source().rowEntries[static_cast<std::size_t>(row)]);
        std::printf("click on row %d: %.1f ms to the repaint; the Data tab names %s (%s)\n", row, ms, named.c_str(),
                    named == wanted ? "right" : "WRONG");
        if (named != wanted) state.SkipWithError("the wrong gene is named");
    }
}
BENCHMARK(BM_ClickNamesGene)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Clustering of the tree's genes through the script functions a person calls (not timed here), then
// File > Save Session to the end.
void BM_SaveWithTree(benchmark::State& state) {
    Desk& d = TheDesk();
    {
        QElapsedTimer t;
        t.start();
        if (geneTree)
            d.Command("CalculateDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
        else
            d.Command("CalculateColDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
        std::printf("tree of the %s made in %.1f s (not part of the figures)\n", geneTree ? "54,675 genes" : "200 arrays",
                    Ms(t) / 1000.0);

    }
    d.answer = d.withTree.string();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        d.frame->RunCommand(frame::ID_SAVE_AS);
        const double ms = Ms(t);
        state.SetIterationTime(ms / 1000.0);
        std::error_code ec;
        const double mb = static_cast<double>(fs::file_size(d.withTree, ec)) / 1e6;
        std::printf("save with the tree: %.2f s, %.0f MB\n", ms / 1000.0, mb);
        // The genes' tree keeps its cells: the file is many times the plain one.
        if (geneTree && fs::file_size(d.withTree, ec) < 4 * fs::file_size(d.plain, ec))
            state.SkipWithError("the file holds no gene tree");
    }
}
BENCHMARK(BM_SaveWithTree)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// File > Save Session of the same session once more, cancelled a second after its progress window came:
// the time from Cancel to the end of the command, and the old file as it was.
void BM_CancelSaveWithTree(benchmark::State& state) {
    Desk& d = TheDesk();
    std::error_code ec;
    const auto size = fs::file_size(d.withTree, ec);
    const auto stamp = fs::last_write_time(d.withTree, ec);
    if (ec) {
        state.SkipWithError("no saved file");
        return;
    }
    for (auto _ : state) {
        session::MarkSessionModified(d.S());
        QElapsedTimer sinceCancel, sinceStart;
        double shownAfter = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<frame::FileProgressDlg*>(QApplication::activeModalWidget());
            if (!window) return;
            if (shownAfter < 0) shownAfter = Ms(sinceStart);
            // A save of the arrays' tree is over in about a second: Cancel goes at once then.
            const double wait = geneTree ? 1000 : 0;
            if (Ms(sinceStart) - shownAfter < wait || sinceCancel.isValid()) return;
            std::printf("  cancel pressed with \"%s\"\n", window->AmountLabel()->text().toStdString().c_str());
            sinceCancel.start();
            QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
        });
        poll.start(20);
        sinceStart.start();
        d.frame->RunCommand(frame::ID_SAVE);
        poll.stop();
        const double afterCancel = sinceCancel.isValid() ? Ms(sinceCancel) : -1;
        state.SetIterationTime(std::max(afterCancel, 0.0) / 1000.0);
        if (!sinceCancel.isValid()) {
            std::printf("cancelled save: the save was over after %.0f ms, before Cancel could be pressed\n",
                        Ms(sinceStart));
            state.SkipWithError("no Cancel was pressed");
            continue;
        }
        const bool same = fs::file_size(d.withTree, ec) == size && fs::last_write_time(d.withTree, ec) == stamp;
        std::size_t others = 0;
        for (const auto& e : fs::directory_iterator(d.withTree.parent_path()))
            others += e.path().filename().string().rfind("chip_tree.tvs.", 0) == 0;
        // A Cancel that came once the new file stood is too late, and the save is told as done.
        const bool told = d.frame->statusBar()->currentMessage().contains("cancelled");
        std::printf("cancelled save: progress window after %.0f ms, command over %.0f ms after Cancel; told %s, "
                    "old file %s, %zu temporary files left\n",
                    shownAfter, afterCancel, told ? "cancelled" : "saved (Cancel too late)",
                    same ? "intact" : "replaced", others);
        if (told != same) state.SkipWithError("the file is not what the window told");
    }
}
BENCHMARK(BM_CancelSaveWithTree)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// File > Load Session of the file with the tree, in a new session, to the coloured heat map; with `cancel`,
// Cancel is pressed a second after the progress window came. Printed: when the window came, the longest
// time the program did not answer meanwhile (between two ticks of a 20 ms timer), and the end.
void LoadWithTree(benchmark::State& state, bool cancel) {
    Desk& d = TheDesk();
    std::error_code ec;
    if (!fs::exists(d.withTree, ec)) {
        state.SkipWithError("no saved file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The cancelled save left the session changed: its prompt is answered No.
        const platform::qt::BoxInterceptor before = platform::qt::SetBoxInterceptor(
            [](const platform::qt::BoxRequest&) -> std::optional<int> { return message_box::IdNo; });
        d.frame->RunCommand(frame::ID_NEW_SESSION);
        platform::qt::SetBoxInterceptor(before);
        Settle();
        d.answer = d.withTree.string();
        state.ResumeTiming();
        QElapsedTimer sinceStart, sinceTick, sinceCancel;
        double shownAfter = -1, deafest = 0;
        std::string amount;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<frame::FileProgressDlg*>(QApplication::activeModalWidget());
            if (!window) return;
            if (shownAfter < 0) shownAfter = Ms(sinceStart);
            else deafest = std::max(deafest, Ms(sinceTick));
            sinceTick.start();
            if (!cancel || sinceCancel.isValid() || Ms(sinceStart) - shownAfter < 1000) return;
            amount = window->AmountLabel()->text().toStdString();
            sinceCancel.start();
            QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
        });
        poll.start(20);
        sinceStart.start();
        d.frame->RunCommand(frame::ID_LOAD_SESSION);
        const double command = Ms(sinceStart);
        poll.stop();
        WaitForCalculations(*d.frame, 120000);
        if (cancel) {
            const double afterCancel = sinceCancel.isValid() ? Ms(sinceCancel) : -1;
            state.SetIterationTime(std::max(afterCancel, 0.0) / 1000.0);
            if (!sinceCancel.isValid()) {
                std::printf("cancelled load: over after %.0f ms, before Cancel could be pressed\n", command);
                state.SkipWithError("no Cancel was pressed");
                continue;
            }
            std::printf("cancelled load: progress window after %.0f ms, longest deaf %.0f ms, cancel pressed with "
                        "\"%s\", command over %.0f ms after Cancel; %d genes left, told %s\n",
                        shownAfter, deafest, amount.c_str(), afterCancel, d.S().RowCount(),
                        d.frame->statusBar()->currentMessage().contains("cancelled") ? "cancelled" : "nothing");
            continue;
        }
        views::KDendrFrame* w = d.Window();
        if (!w) {
            state.SkipWithError("no data-matrix window after the load");
            return;
        }
        w->MatrixPane()->repaint();
        const double shown = Ms(sinceStart);
        state.SetIterationTime(shown / 1000.0);
        std::printf("load with the tree (%.0f MB): progress window after %.0f ms, longest deaf %.0f ms, command "
                    "%.0f ms, heat map shown %.0f ms (%zu colours)\n",
                    static_cast<double>(fs::file_size(d.withTree, ec)) / 1e6, shownAfter, deafest, command, shown,
                    CellColours(*w->MatrixPane(), w->Source().w, w->Source().h));
    }
}
void BM_LoadWithTree(benchmark::State& state) {
    LoadWithTree(state, false);
}
void BM_CancelLoadWithTree(benchmark::State& state) {
    LoadWithTree(state, true);
}
BENCHMARK(BM_LoadWithTree)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelLoadWithTree)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A crash starts the program's question helper, which is this program: it tells where the report is.
    if (argc > 2 && std::strcmp(argv[1], frame::kCrashHelperOption) == 0) {
        std::fprintf(stderr, "The benchmark crashed; its report is %s\n", argv[2]);
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--gene-tree")
            geneTree = true;
        else if (std::string(argv[i]).rfind("--keep=", 0) == 0)
            keepFolder = argv[i] + 7;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The settings and data folders of the run stay in a temporary folder.
    QTemporaryDir folders;
    ::setenv("XDG_CONFIG_HOME", (folders.path().toStdString() + "/qt").c_str(), 1);
    platform::SetFolder(platform::Folder::Config, folders.path().toStdString() + "/config/");
    platform::SetFolder(platform::Folder::Startup, folders.path().toStdString() + "/data/");
    QApplication app(argc, argv);
    double load[3] = {};
    if (getloadavg(load, 3) < 0) load[0] = -1;
    std::printf("machine: %u cores (nproc), load %.2f %.2f %.2f\n", std::thread::hardware_concurrency(), load[0],
                load[1], load[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theDesk.reset();
    if (getloadavg(load, 3) >= 0) std::printf("load at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    return 0;
}
