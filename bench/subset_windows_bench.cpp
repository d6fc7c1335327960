// A study's subsets made by a command typed at the desktop. After a chip of 12,625 probe sets x 24 arrays
// with their gene symbols came in through the import wizard, Script > Add Command... takes
// `integer i; for i = 1 to N do CreateVar("s" + str(i), "SUBSET"); 0` and OK. The time runs from OK to the
// frame at rest: the command run in the background, its undo step, and the follow-up that opens the
// data-matrix window of every new subset, until the event loop is idle with the newest in front. Printed
// besides, with the N windows open, each step to its repaint: a click on the tab of the first new subset,
// the close box of its window, and the next command, which closes the windows of the subsets left empty.
// The import before each run is not timed.
// N filled subsets made by a script, each a CreateVar and a MakeSubset of three genes by four arrays, timed
// on the three roads a scientist takes at 2,500, 5,000 and 10,000: the runner, tarvex-script running the
// script file on a session of the chip's size, until the process ends; Script > Run Script... at the desktop
// after the import, from OK in the file dialog to the frame at rest with the window of every new subset;
// and the same loop typed into Script > Add Command..., from OK to the frame at rest.
// The session of such a study saved and opened again: the command makes N subsets of three genes by four
// arrays each, File > Save Session As... writes it, File > New Session empties the frame, and File > Load
// Session... opens the file; the time runs from OK in the file dialog to the frame at rest with every
// window's tab and the one in front. Also timed: the same Load over a session whose N windows were all
// built (the windows shown side by side once), which closes them first. Printed with the resident memory.
// In MDI view with the window in front restored: the file of such a session as the script runner saves it,
// without a window layout, opened with File > Load Session... over a newly imported chip, from OK to the
// frame at rest with the newest window in front.
// Memory given back: the resident memory of the program started, with the chip imported, with N subsets
// made and their windows all built (shown side by side once), and after File > New Session, which is timed.
// The same over File > Load Session... of a small session (a chip of 100 probe sets x 4 arrays, saved at
// the start), compared with the program started that opened it at once; and File > New Session after N
// subsets whose windows were left unbuilt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/workbench/files/file_progress_dlg.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "foundation/message_box.h"
#include "foundation/process_heap.h"
#include "import/format.h"
#include "import/formats.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "process_meter.h"
#include "script/ide/easy_edit.h"
#include "session/session.h"
#include "session/session_document.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGenes = 12625;
constexpr int kArrays = 24;

double Seconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) * 1e-9;
}

// The program's event loop between two inputs: everything posted (repaints, deferred deletes) has run.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <class Done> bool WaitUntil(Done done, int ms = 1800000) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Settle();
    return done();
}

// A chip as the archives serve its table: description lines, the title row, one row per probe set, an end
// marker, CRLF.
void WriteChip(const fs::path& path, int genes = kGenes, int arrays = kArrays) {
    std::ofstream out(path, std::ios::binary);
    out << "^DATASET = GDS9090\r\n!dataset_title = Subsets of a "
           "study\r\n!dataset_table_begin\r\nID_REF\tIDENTIFIER";
    for (int a = 0; a < arrays; ++a)
        out << "\tGSM" << 5000 + a;
    out << "\r\n";
    char cell[32];
    for (int g = 0; g < genes; ++g) {
        out << 1000 + g << "_at\tGENE" << g % 9000;
        for (int a = 0; a < arrays; ++a) {
            std::snprintf(cell, sizeof cell, "\t%.1f", 150 + 60 * std::sin(0.7 * g + 1.3 * a));
            out << cell;
        }
        out << "\r\n";
    }
    out << "!dataset_table_end\r\n";
}

struct Desk {
    QTemporaryDir folder;
    std::unique_ptr<frame::CTarvexOrboApp> app;
    frame::CMainFrame* frame = nullptr;
    fs::path chip;
    // The resident memory of the program started, before any session.
    long startResident = 0;

    Desk() {
        platform::SetFolder(platform::Folder::Config, folder.path().toStdString() + "/config/");
        platform::SetFolder(platform::Folder::Startup, folder.path().toStdString() + "/data/");
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        app = std::make_unique<frame::CTarvexOrboApp>();
        if (!app->InitInstance("", false)) std::abort();
        frame = app->Frame();
        frame->resize(1400, 900);
        frame->show();
        Settle();
        startResident = process_meter::StatusKilobytes("VmRSS:") / 1024;
        platform::SetFolder(platform::Folder::Program, folder.path().toStdString() + "/program/");
        fs::create_directories(folder.path().toStdString() + "/program/");
        chip = fs::path(folder.path().toStdString()) / "chip.txt";
        WriteChip(chip);
        import::Format format;
        format.Name = "Archive table";
        format.FileType = import::FileKind::Merged;
        format.Extension = "txt";
        format.SkipDescription = true;
        format.SkipLine = 1;
        format.MergedFieldCounter = 2;
        format.ReadGeneTitle = true;
        format.ReadGeneKey = 0;
        format.ReadArrayKey = 0;
        // Kept as the person's own format, which the wizard offers.
        import::Formats formats;
        formats.Load();
        formats.push_back(format);
        if (!formats.SaveCustom()) std::abort();
    }
    bool Idle() const {
        return !frame->Calculations().IsBusy() && !frame->Calculations().ProgressElementNow();
    }

    // File > Import Wizard: one text file of many arrays, the chip (or `chipFile` of `genes` probe sets), the
    // person's format, Finish; the old session is not saved.
    void Import(const fs::path& chipFile = {}, int genes = kGenes) {
        const fs::path& chosen = chipFile.empty() ? chip : chipFile;
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        testing_support::OnNextModal wizard(
            [&chosen](QWidget* w) {
                auto* sheet = static_cast<ImportWizardSheet*>(w);
                sheet->TypePage()->Choose(import::kMergedFile);
                sheet->Next();
                auto* file =
                    platform::qt::FindControl<QLineEdit>(sheet->MergedPage(), ImportWizMerged::kFileId);
                file->setFocus();
                QTest::keyClicks(file, QString::fromStdString(chosen.string()));
                QListWidget* list = sheet->MergedPage()->List();
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->text() == "Archive table") list->setCurrentRow(i);
                sheet->Next();
                sheet->Finish();
            },
            60000);
        frame->RunCommand(frame::ID_IMPORT_WIZARD);
        if (!WaitUntil([this] { return Idle(); }) || frame->GetSession().RowCount() != genes) {
            std::fprintf(stderr, "the import did not come in\n");
            std::abort();
        }
    }
    // The windows the tab strip shows (one per window, built or not).
    int Tabs() const { return frame->Tabs() ? frame->Tabs()->count() : 0; }
    // Script > Add Command..., the command typed, OK; the clock starts at OK.
    void Type(const std::string& command, QElapsedTimer& sinceOk) {
        testing_support::OnNextModal type(
            [&](QWidget* builder) {
                QTest::keyClicks(platform::qt::FindControl<QPlainTextEdit>(builder, KEasyEdit::kExpressionId),
                                 QString::fromStdString(command));
                sinceOk.start();
                QTest::mouseClick(platform::qt::FindControl<QPushButton>(builder, 1), Qt::LeftButton);
            },
            60000);
        frame->RunCommand(frame::ID_ADD_COMMAND);
    }
    QString Front() const {
        const QMdiSubWindow* active = frame->MdiClient()->activeSubWindow();
        return active ? active->windowTitle() : QString();
    }
    // The data-matrix windows built, in the MDI area.
    int Built() const { return static_cast<int>(frame->MdiClient()->subWindowList().size()); }
    // A file command whose file dialog is answered with `file`; the clock starts as the dialog is accepted.
    void FileCommand(int id, const fs::path& file, QElapsedTimer& sinceOk) {
        testing_support::OnNextModal accept(
            [&](QWidget* dialog) {
                sinceOk.start();
                testing_support::AcceptFileDialog(dialog, QString::fromStdString(file.string()));
            },
            60000);
        frame->RunCommand(id);
    }
};

// The progress window of a load, while it shows: the largest share of its bar seen, in thousandths.
struct LoadProgressWatch : QObject {
    int shown = 0, highest = -1;
    QTimer poll;
    LoadProgressWatch() {
        QObject::connect(&poll, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<frame::FileProgressDlg*>(w);
                    window && window->objectName() == frame::FileProgressDlg::kLoadingName &&
                    window->isVisible()) {
                    ++shown;
                    highest = std::max(highest, window->Bar()->value());
                }
        });
        poll.start(20);
    }
};

Desk& Shared() {
    static Desk desk;
    return desk;
}

void BM_CommandMakingSubsets(benchmark::State& state) {
    Desk& d = Shared();
    const int n = static_cast<int>(state.range(0));
    const std::string command =
        "integer i; for i = 1 to " + std::to_string(n) + " do CreateVar(\"s\" + str(i), \"SUBSET\"); 0";
    const QString newest = QString("s%1: expressMatrix").arg(n);
    for (auto _ : state) {
        state.PauseTiming();
        d.Import();
        const int before = d.Tabs();
        const long residentBefore = process_meter::StatusKilobytes("VmRSS:") / 1024;
        state.ResumeTiming();
        QElapsedTimer sinceOk;
        d.Type(command, sinceOk);
        if (!WaitUntil([&] { return d.Idle() && d.Tabs() == before + n && d.Front() == newest; })) {
            state.SkipWithError("the windows of the new subsets did not open");
            break;
        }
        const double seconds = Seconds(sinceOk);
        state.SetIterationTime(seconds);
        std::printf("%d subsets: %.3f s from OK to the frame at rest; resident %ld MB before, %ld MB after\n",
                    n, seconds, residentBefore, process_meter::StatusKilobytes("VmRSS:") / 1024);

        // The frame afterwards, each step to its repaint: a click on the first new subset's tab, the close
        // box of its window, and the next command, which closes the windows of the subsets left empty.
        frame::CMDITabs& tabs = *d.frame->Tabs();
        QElapsedTimer step;
        step.start();
        // The strip scrolled to it with its left button, as far as it takes.
        int clicks = 0;
        while (tabs.tabAt(tabs.tabRect(before).center()) != before && tabs.ScrollButton(false)->isEnabled()) {
            QTest::mouseClick(tabs.ScrollButton(false), Qt::LeftButton);
            ++clicks;
        }
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(before).center());
        Settle();
        std::printf(
            "  the tab of s1 clicked after %d clicks on the strip's scroll button: %.3f s, %s in front\n",
            clicks, Seconds(step), qPrintable(d.Front()));
        step.start();
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.CloseBoxRect().center());
        Settle();
        std::printf("  its window closed: %.3f s, %s in front\n", Seconds(step), qPrintable(d.Front()));
        QElapsedTimer sinceNextOk;
        d.Type("0", sinceNextOk);
        WaitUntil([&] { return d.Idle() && d.Tabs() == before; });
        std::printf("  the next command: %.3f s, %d windows left\n", Seconds(sinceNextOk), d.Tabs());
        std::fflush(stdout);
    }
    state.SetLabel(std::to_string(n) + " subsets");
}

BENCHMARK(BM_CommandMakingSubsets)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The command that makes N subsets of three genes by four arrays each, as a study's would hold.
std::string SubsetsCommand(int n) {
    return "integer i; for i = 1 to " + std::to_string(n) +
           " do { CreateVar(\"s\" + str(i), \"SUBSET\"); MakeSubset(SubsetByName(\"s\" + str(i)), "
           "'Complete set', SetQuery(i, i + 1, i + 2), SetQuery(1, 2, 3, 4)); } 0";
}

// The chip imported, then the command of N subsets typed (the clock starts at its OK); false when the
// windows of the new subsets did not open. `imported`, when given, gets the resident megabytes between.
bool MakeStudy(Desk& d, int n, QElapsedTimer& sinceOk, long* imported = nullptr) {
    d.Import();
    if (imported) *imported = process_meter::StatusKilobytes("VmRSS:") / 1024;
    d.Type(SubsetsCommand(n), sinceOk);
    const QString newest = QString("s%1: expressMatrix").arg(n);
    return WaitUntil([&] { return d.Idle() && d.Tabs() == n + 1 && d.Front() == newest; });
}

// Window > MDI View, the window in front restored: every window can be seen, and is built; then Window >
// Tabbed View again.
void BuildEveryWindow(Desk& d) {
    d.frame->RunCommand(frame::ID_MDI_VIEW);
    d.frame->MdiClient()->activeSubWindow()->showNormal();
    Settle();
    d.frame->RunCommand(frame::ID_TABBED_VIEW);
    Settle();
}

// One run each at 2,500, 5,000 and 10,000 subsets, timed by the road's own clock.
void AtStudySizes(benchmark::internal::Benchmark* b) {
    b->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

void BM_RunnerMakingFilledSubsets(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const fs::path script = fs::path(folder.path().toStdString()) / "subsets.tqs";
    std::ofstream(script) << "CreateSession(" << kGenes << ", " << kArrays
                          << ", \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n"
                          << SubsetsCommand(n) << "\n";
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        platform::Process runner = platform::Process::Start({TARVEX_SCRIPT_RUNNER, script.string()});
        if (!runner.Started() || runner.Wait() != 0) {
            state.SkipWithError("the runner did not run the script");
            break;
        }
        state.SetIterationTime(Seconds(t));
    }
    state.SetLabel(std::to_string(n) + " subsets");
}

BENCHMARK(BM_RunnerMakingFilledSubsets)->Apply(AtStudySizes);

// After the import, the subsets made by Script > Run Script... (`typed` false) or Script > Add Command...
void DesktopMakingFilledSubsets(benchmark::State& state, bool typed) {
    Desk& d = Shared();
    const int n = static_cast<int>(state.range(0));
    const fs::path script =
        fs::path(d.folder.path().toStdString()) / ("subsets" + std::to_string(n) + ".tqs");
    std::ofstream(script) << SubsetsCommand(n) << "\n";
    const QString newest = QString("s%1: expressMatrix").arg(n);
    for (auto _ : state) {
        state.PauseTiming();
        d.Import();
        const int before = d.Tabs();
        state.ResumeTiming();
        QElapsedTimer sinceOk;
        if (typed)
            d.Type(SubsetsCommand(n), sinceOk);
        else
            d.FileCommand(frame::ID_RUN_SCRIPT, script, sinceOk);
        if (!WaitUntil([&] { return d.Idle() && d.Tabs() == before + n && d.Front() == newest; })) {
            state.SkipWithError("the windows of the new subsets did not open");
            break;
        }
        const double seconds = Seconds(sinceOk);
        state.SetIterationTime(seconds);
        std::printf("%d filled subsets by %s: %.3f s from OK to the frame at rest\n", n,
                    typed ? "Add Command" : "Run Script", seconds);
        std::fflush(stdout);
    }
    state.SetLabel(std::to_string(n) + " subsets");
}

void BM_RunScriptMakingFilledSubsets(benchmark::State& state) {
    DesktopMakingFilledSubsets(state, false);
}

void BM_AddCommandMakingFilledSubsets(benchmark::State& state) {
    DesktopMakingFilledSubsets(state, true);
}

BENCHMARK(BM_RunScriptMakingFilledSubsets)->Apply(AtStudySizes);

BENCHMARK(BM_AddCommandMakingFilledSubsets)->Apply(AtStudySizes);

// Import, the command, Save Session As, New Session (when `builtFirst`, the windows are shown side by side
// once before the save, which builds them all, and the Load follows the save at once, over them); then
// Load Session, timed.
void LoadRoad(benchmark::State& state, bool builtFirst) {
    Desk& d = Shared();
    const int n = static_cast<int>(state.range(0));
    const fs::path file = fs::path(d.folder.path().toStdString()) / ("study" + std::to_string(n) + ".tvs");
    const QString newest = QString("s%1: expressMatrix").arg(n);
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer untimed;
        if (!MakeStudy(d, n, untimed)) {
            state.SkipWithError("the windows of the new subsets did not open");
            break;
        }
        std::printf("%d subsets made: %.3f s, %d windows built\n", n, Seconds(untimed), d.Built());
        if (builtFirst) {
            untimed.start();
            BuildEveryWindow(d);
            std::printf("  all built: %.3f s, %d windows built\n", Seconds(untimed), d.Built());
        }
        fs::remove(file);
        d.FileCommand(frame::ID_SAVE_AS, file, untimed);
        WaitUntil([&] { return d.Idle() && fs::exists(file); });
        std::printf("  saved: %.3f s, %.1f MB\n", Seconds(untimed), double(fs::file_size(file)) / 1e6);
        if (!builtFirst) {
            untimed.start();
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            d.frame->RunCommand(frame::ID_NEW_SESSION);
            WaitUntil([&] { return d.Idle() && d.Tabs() == 0; });
            std::printf("  New Session: %.3f s\n", Seconds(untimed));
        }
        const long residentBefore = process_meter::StatusKilobytes("VmRSS:") / 1024;
        state.ResumeTiming();
        QElapsedTimer sinceOk;
        LoadProgressWatch progress;
        {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            d.FileCommand(frame::ID_LOAD_SESSION, file, sinceOk);
            if (!WaitUntil([&] { return d.Idle() && d.Tabs() == n + 1 && d.Front() == newest; })) {
                state.SkipWithError("the windows of the session did not open");
                break;
            }
        }
        const double seconds = Seconds(sinceOk);
        state.SetIterationTime(seconds);
        std::printf(
            "  Load Session%s: %.3f s from OK to the frame at rest, %d windows built; resident %ld MB "
            "before, %ld MB after; progress window seen %d times, up to %d of 1000\n",
            builtFirst ? " over the built windows" : "", seconds, d.Built(), residentBefore,
            process_meter::StatusKilobytes("VmRSS:") / 1024, progress.shown, progress.highest);
        std::fflush(stdout);
    }
    state.SetLabel(std::to_string(n) + " subsets" + (builtFirst ? ", over built windows" : ""));
}

void BM_LoadSessionOfSubsets(benchmark::State& state) {
    LoadRoad(state, false);
}

void BM_LoadOverBuiltWindows(benchmark::State& state) {
    LoadRoad(state, true);
}

BENCHMARK(BM_LoadSessionOfSubsets)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK(BM_LoadOverBuiltWindows)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LoadWithoutLayoutInMdiView(benchmark::State& state) {
    Desk& d = Shared();
    const int n = static_cast<int>(state.range(0));
    const fs::path file = fs::path(d.folder.path().toStdString()) / ("plain" + std::to_string(n) + ".tvs");
    const QString newest = QString("s%1: expressMatrix").arg(n);
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer untimed;
        if (!MakeStudy(d, n, untimed)) {
            state.SkipWithError("the windows of the new subsets did not open");
            break;
        }
        // What the script runner's --save writes: the session alone, without the frame's sections.
        fs::remove(file);
        std::string error;
        if (!session::SaveSessionDocument(d.frame->GetSession(), file, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            d.frame->RunCommand(frame::ID_NEW_SESSION);
            WaitUntil([&] { return d.Idle() && d.Tabs() == 0; });
        }
        // Window > MDI View, and the chip imported again: its window opens as MDI view opens windows, not
        // maximized.
        d.frame->RunCommand(frame::ID_MDI_VIEW);
        d.Import();
        const QMdiSubWindow* front = d.frame->MdiClient()->activeSubWindow();
        if (!front || front->isMaximized()) {
            state.SkipWithError("the window in front is maximized in MDI view");
            break;
        }
        const long residentBefore = process_meter::StatusKilobytes("VmRSS:") / 1024;
        state.ResumeTiming();
        QElapsedTimer sinceOk;
        {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            d.FileCommand(frame::ID_LOAD_SESSION, file, sinceOk);
            if (!WaitUntil([&] { return d.Idle() && d.Tabs() == n + 1 && d.Front() == newest; })) {
                state.SkipWithError("the windows of the session did not open");
                break;
            }
        }
        const double seconds = Seconds(sinceOk);
        state.SetIterationTime(seconds);
        front = d.frame->MdiClient()->activeSubWindow();
        std::printf(
            "  Load Session of %d subsets without a window layout in MDI view: %.3f s from OK to the frame at "
            "rest, %d windows built, the one in front %s; resident %ld MB before, %ld MB after\n",
            n, seconds, d.Built(), front && front->isMaximized() ? "maximized" : "not maximized", residentBefore,
            process_meter::StatusKilobytes("VmRSS:") / 1024);
        std::fflush(stdout);
        d.frame->RunCommand(frame::ID_TABBED_VIEW);
        Settle();
    }
    state.SetLabel(std::to_string(n) + " subsets, MDI view, no window layout");
}

BENCHMARK(BM_LoadWithoutLayoutInMdiView)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// N subsets made and their windows all built (or left unbuilt, as the command leaves them), then File > New
// Session, or File > Load Session... of a small session, timed. Run alone, the program's first benchmark:
// the start it compares with is its own; for the Load, the program started opens the small session first,
// and that is what it compares with.
void AfterManyWindows(benchmark::State& state, bool buildAll, bool loadSmall) {
    Desk& d = Shared();
    const int n = static_cast<int>(state.range(0));
    const fs::path folder(d.folder.path().toStdString());
    const fs::path smallChip = folder / "small chip.txt", small = folder / "small.tvs";
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer untimed;
        long compared = d.startResident;
        int smallTabs = 0;
        if (loadSmall) {
            WriteChip(smallChip, 100, 4);
            d.Import(smallChip, 100);
            fs::remove(small);
            d.FileCommand(frame::ID_SAVE_AS, small, untimed);
            WaitUntil([&] { return d.Idle() && fs::exists(small); });
            smallTabs = d.Tabs();
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            d.frame->RunCommand(frame::ID_NEW_SESSION);
            WaitUntil([&] { return d.Idle() && d.Tabs() == 0; });
            d.FileCommand(frame::ID_LOAD_SESSION, small, untimed);
            WaitUntil([&] { return d.Idle() && d.Tabs() == smallTabs; });
            compared = process_meter::StatusKilobytes("VmRSS:") / 1024;
        }
        long imported = 0;
        if (!MakeStudy(d, n, untimed, &imported)) {
            state.SkipWithError("the windows of the new subsets did not open");
            break;
        }
        if (buildAll) BuildEveryWindow(d);
        const long built = process_meter::StatusKilobytes("VmRSS:") / 1024;
        const int windows = d.Built();
        state.ResumeTiming();
        QElapsedTimer sinceOk;
        {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            if (loadSmall) {
                d.FileCommand(frame::ID_LOAD_SESSION, small, sinceOk);
            } else {
                sinceOk.start();
                d.frame->RunCommand(frame::ID_NEW_SESSION);
            }
            if (!WaitUntil([&] { return d.Idle() && d.Tabs() == smallTabs && d.Built() <= smallTabs; })) {
                state.SkipWithError("the session did not open");
                break;
            }
        }
        const double seconds = Seconds(sinceOk);
        state.SetIterationTime(seconds);
        const long after = process_meter::StatusKilobytes("VmRSS:") / 1024;
        std::printf("  resident at the start %ld MB", d.startResident);
        if (loadSmall) std::printf(", with the small session opened %ld MB", compared);
        std::printf(", with the chip imported %ld MB; with the subsets made and %d windows built %ld MB; "
                    "after %s (%.3f s) %ld MB, %.2f "
                    "times %s\n",
                    imported, windows, built,
                    loadSmall ? "File > Load Session of the small session" : "File > New Session", seconds,
                    after, double(after) / double(std::max(compared, 1L)),
                    loadSmall ? "the program that opened it at once" : "the start");
        std::fflush(stdout);
    }
    state.SetLabel(std::to_string(n) + (buildAll ? " windows built" : " subsets") + ", then " +
                   (loadSmall ? "Load of a small session" : "New Session"));
}

void BM_NewSessionAfterBuiltWindows(benchmark::State& state) {
    AfterManyWindows(state, true, false);
}

void BM_LoadSmallSessionAfterBuiltWindows(benchmark::State& state) {
    AfterManyWindows(state, true, true);
}

void BM_NewSessionAfterSubsets(benchmark::State& state) {
    AfterManyWindows(state, false, false);
}

BENCHMARK(BM_NewSessionAfterBuiltWindows)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK(BM_LoadSmallSessionAfterBuiltWindows)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK(BM_NewSessionAfterSubsets)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The heap as the program sets it up.
    foundation::KeepHeapForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Shared().app->ExitInstance();
    Shared().app.reset();
    benchmark::Shutdown();
    return 0;
}
