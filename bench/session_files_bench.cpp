// Saving and opening a session of 12,625 rows x 128 columns with two layers through the main frame's
// commands (Save, Load Session: the document, the graphic parameters and the window layout, then the
// recalculation), beside the engine's own read of the same document for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/files/session_file_commands.h"
#include "platform/folders.h"
#include "script/registration/builtin_registration.h"
#include "script/builtins/document_hooks.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"

using session::DocumentLoadResult;
using session::KLayerAccess;
using session::LayerData;
using session::LoadSessionDocument;
using session::Session;
using session::Subset;

namespace {

constexpr std::uint32_t kRows = 12625;
constexpr std::uint32_t kColumns = 128;
constexpr int kLayers = 2;

// The state the three benchmarks share: one frame with its session, and the file that session is
// saved to. Members are destroyed in reverse order, so the temporary folder, declared first, goes
// last, after the frame that has its folders inside it.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<frame::CMainFrame> frame;
    std::filesystem::path file;

    Fixture() {
        // Both folders are redirected before the frame exists, so that what it looks up there
        // while being created is found under the temporary folder.
        platform::SetFolder(platform::Folder::Config, folder.path().toStdString() + "/config/");
        platform::SetFolder(platform::Folder::Startup, folder.path().toStdString() + "/data/");
        script::InstallBuiltinFunctions();
        script::InstallDocumentHooks();
        frame = std::make_unique<frame::CMainFrame>();
        frame->Create();
        file = folder.path().toStdString() + "/bench.tvs";
        // Answers every file dialog with the same path, whatever the request, so saving and
        // loading meet in one file with nobody at the screen. The lambda holds this fixture's
        // address, which is why main takes the answer back.
        frame::SessionFileCommands::SetDialogAnswer(
            [this](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return file.string(); });
        frame->FileCommands().NewSession();
        Session& s = frame->GetSession();
        s.Create(kRows, kColumns, "Gene", "Array");
        Subset& complete = s.CompleteSet()->GetSubsetUnchecked();
        complete.Rows().FromFlags(s.GetTableInfo(true)->EntryFlags());
        complete.Columns().FromFlags(s.GetTableInfo(false)->EntryFlags());
        // The fixed seed repeats the same cell values in each run, which keeps timings and file
        // size comparable. The two layers hold 2 x 12,625 x 128 = 3,232,000 cells.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(0.0f, 1000.0f);
        for (int l = 0; l < kLayers; ++l) {
            script::VariableRecord* v = s.CreateVariable(script::GetType<KLayerAccess>(), "layer" + std::to_string(l));
            LayerData& data = s.InstallLayer(*v).GetData();
            for (std::uint32_t r = 0; r < kRows; ++r)
                for (std::uint32_t c = 0; c < kColumns; ++c) data.At(r, c) = KElement(value(random), 0.1f);
        }
        // Writes the file once during setup, so the two reading benchmarks have something to open
        // even when a filter leaves the saving one out.
        frame->FileCommands().SaveSessionAs();
    }
};

// The local static is built on the first call, which comes after main has made the QApplication
// and before a benchmark enters its timed loop.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_FrameSaveSession(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        // Set before every save, so that no iteration depends on the state the previous save left
        // behind.
        f.frame->GetSession().SetIncompleteLoad(true); // something to save
        if (!f.frame->FileCommands().SaveSession()) state.SkipWithError("save failed");
    }
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(f.file)) / 1e6;
}
BENCHMARK(BM_FrameSaveSession)->Unit(benchmark::kMillisecond);

// Opens the file through the command, with the path coming from the dialog answer. The row count
// is checked as well as the command's result, so a load that leaves a session of another size also
// counts as failed.
void BM_FrameLoadSession(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        if (!f.frame->RunCommand(frame::ID_LOAD_SESSION) || f.frame->GetSession().RowCount() != int(kRows))
            state.SkipWithError("load failed");
}
BENCHMARK(BM_FrameLoadSession)->Unit(benchmark::kMillisecond);

// The engine's read alone, the measure the frame's load is held to.
void BM_EngineReadDocument(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        // A new session for each read; its construction and destruction fall inside the measured
        // time.
        Session s;
        const DocumentLoadResult r = LoadSessionDocument(s, f.file);
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
}
BENCHMARK(BM_EngineReadDocument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    frame::SessionFileCommands::SetDialogAnswer({});
    // The static fixture outlives main's locals, so the frame is released here while the
    // QApplication its widgets need still exists.
    Shared().frame.reset();
    benchmark::Shutdown();
    return 0;
}
