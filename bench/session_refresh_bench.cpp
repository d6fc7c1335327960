// The frame's follow-up after a command on a session of 20,000 rows x 100 columns whose complete set is
// arranged on both axes by order programs that ran again since the last follow-up (the keys change every
// time), beside the same follow-up with nothing to rearrange.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <random>

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/files/session_file_commands.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "script/builtins/document_hooks.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::Session;
using session::Subset;

namespace {

constexpr std::uint32_t kRows = 20000;
constexpr std::uint32_t kColumns = 100;

// Holds the frame, the key tables of both axes and the programs that order by them. The table
// pointers are borrowed from variables of the frame's session, so they must not be used once main
// has released the frame.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<frame::CMainFrame> frame;
    RefTable* rowKeys = nullptr;
    RefTable* columnKeys = nullptr;
    script::KProgram rowOrder, columnOrder;
    std::mt19937 random{5};

    Fixture() {
        platform::SetFolder(platform::Folder::Config, folder.path().toStdString() + "/config/");
        platform::SetFolder(platform::Folder::Startup, folder.path().toStdString() + "/data/");
        script::InstallBuiltinFunctions();
        script::InstallDocumentHooks();
        frame = std::make_unique<frame::CMainFrame>();
        frame->Create();
        frame->FileCommands().NewSession();
        Session& s = frame->GetSession();
        s.Create(kRows, kColumns, "Gene", "Array");
        Subset& complete = s.CompleteSet()->GetSubsetUnchecked();
        complete.Rows().FromFlags(s.GetTableInfo(true)->EntryFlags());
        complete.Columns().FromFlags(s.GetTableInfo(false)->EntryFlags());
        // The layer is installed without writing any values to it, since the benchmarks change
        // only the order keys.
        script::VariableRecord* layer = s.CreateVariable(script::GetType<KLayerAccess>(), "expr");
        s.InstallLayer(*layer);
        // Keys also fills in the order program passed to it, so both calls must come before
        // SetOrder hands those programs to the axes.
        rowKeys = Keys(s, "rowKeys", rowOrder);
        columnKeys = Keys(s, "columnKeys", columnOrder);
        complete.Rows().SetOrder(rowOrder);
        complete.Columns().SetOrder(columnOrder);
        // Does the first arrangement during setup, so that it is not charged to the first measured
        // follow-up.
        frame->RefreshSessionState();
    }
    // Creates a key variable and a program whose whole source is that variable's name, so running
    // it yields the table. The keys are filled before the run. The first letter of the name picks
    // the length: "rowKeys" gets 20,000 entries, "columnKeys" 100, so a new name has to keep to
    // this.
    RefTable* Keys(Session& s, const char* name, script::KProgram& order) {
        script::VariableRecord* v = s.CreateVariable(script::GetType<RefTable>(), name);
        order = s.NewProgram();
        order.SetSource(name);
        auto* keys = static_cast<RefTable*>(v->Value());
        Shuffle(*keys, name[0] == 'r' ? kRows : kColumns);
        order.Run(ProgressLink());
        return keys;
    }
    // Overwrites entries 0 to n - 1 with fresh draws between 0 and 1 rather than permuting the old
    // keys. The generator carries on from call to call, so each call brings a different order.
    void Shuffle(RefTable& keys, std::uint32_t n) {
        std::uniform_real_distribution<float> key(0.0f, 1.0f);
        for (std::uint32_t i = 0; i < n; ++i)
            keys.Set(i, key(random), 0);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_FrameRefreshRearrangingBothAxes(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // New keys come first and the programs run after them, so the programs' results reflect
        // the new keys. These 20,100 draws and both runs stay outside the timing, which covers the
        // follow-up alone.
        f.Shuffle(*f.rowKeys, kRows);
        f.Shuffle(*f.columnKeys, kColumns);
        f.rowOrder.Run(ProgressLink());
        f.columnOrder.Run(ProgressLink());
        state.ResumeTiming();
        f.frame->RefreshSessionState();
    }
}
BENCHMARK(BM_FrameRefreshRearrangingBothAxes)->Unit(benchmark::kMillisecond);

// The order programs did not run again: their keys are unchanged, the sort finds the axes sorted.
void BM_FrameRefreshNothingNew(benchmark::State& state) {
    // Starts from arranged axes in either case: the fixture's constructor and each iteration of
    // the benchmark above end with a refresh.
    Fixture& f = Shared();
    for (auto _ : state)
        f.frame->RefreshSessionState();
}
BENCHMARK(BM_FrameRefreshNothingNew)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Releases the frame while the QApplication is alive; left to the static fixture, that would
    // happen only after main had returned.
    Shared().frame.reset();
    benchmark::Shutdown();
    return 0;
}
