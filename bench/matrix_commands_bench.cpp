// The tree and branch commands of the data-matrix window as a scientist runs them, through the main
// frame's command routing, on 12,625 genes x 128 arrays with a 12,625-leaf row tree: swapping the root's
// branches (undo record, new order, window refresh), abridging and opening a large branch (its strip of
// means), and the root branch to the selection and back (each a recorded selection program).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;

namespace {

// Measures three window commands on one Workbench, which holds the application, its main frame, a
// random layer with a row tree, and the open matrix window. Each benchmark puts the cursor on a
// tree node and calls the frame's RunCommand, so routing is part of the measured time. The
// workbench is shared and never reset, so what a command changes is still there for the next
// iteration and the next benchmark. main closes the application once all of them have run.
constexpr int kRows = 12625;
constexpr int kCols = 128;

// Random joins, as UPGMA gives on noisy data; leaves hold the entry + 1.
std::unique_ptr<DendroNode> RandomTree() {
    // The fixed seed gives the same tree in each run.
    std::mt19937 rng(11);
    std::vector<std::unique_ptr<DendroNode>> pool;
    for (int i = 0; i < kRows; ++i) {
        pool.push_back(DendroNode::MakeLeaf(i + 1));
        pool.back()->branchLength = 1 + rng() % 50;
    }
    while (pool.size() > 1) {
        // The index stops one short of the last entry, so i + 1 always exists: with three entries
        // left, i is 0 or 1. The loop ends at one entry, before the divisor could become 0.
        const std::size_t i = rng() % (pool.size() - 1);
        auto joined = DendroNode::Join(std::move(pool[i]), std::move(pool[i + 1]), 100 + rng() % 8000);
        joined->branchLength = 1 + rng() % 100;
        pool[i] = std::move(joined);
        // Both partners were moved from. Slot i has received the joined node, and slot i + 1 must
        // go, or an empty pointer would be joined later. The pool shrinks by one each time, so
        // 12,625 leaves take 12,624 joins.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    return std::move(pool[0]);
}

// The settings folder is declared before the application and so outlives it. The frame and window
// pointers are not deleted here and are usable only while the application keeps those objects.
struct Workbench {
    QTemporaryDir settings;
    std::unique_ptr<frame::CTarvexOrboApp> app;
    frame::CMainFrame* frame = nullptr;
    views::KDendrFrame* window = nullptr;

    Workbench() {
        // The configuration folder is redirected and the StartWizard setting written before the
        // application is created, so that both are in place when InitInstance runs.
        platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        app = std::make_unique<frame::CTarvexOrboApp>();
        app->InitInstance("", false);
        frame = app->Frame();
        Session& s = frame->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram p = s.NewProgram();
        p.SetSource("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kCols) +
                    ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
                    "CreateLayer(\"expr\");");
        p.Run(ProgressLink());
        script::VariableRecord* layer = s.FindVariable("expr");
        LayerData& data = static_cast<KLayerAccess*>(layer->Value())->GetData();
        std::mt19937 rng(7);
        std::normal_distribution<float> value(0.0f, 1.0f);
        // About one cell in ten is absent. The others get a normally distributed value, drawn only
        // when the cell is present, and the constant 0.2.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                data.At(r, c) = rng() % 10 == 0 ? KElement::Absent() : KElement(value(rng), 0.2f);
        KSubsetAccess complete = *s.CompleteSet();
        Dendrogram* tree = GetDendrogram(complete, *static_cast<KLayerAccess*>(layer->Value()), true);
        // The tree has to fit the session's rows, which is why kRows sets both the number of
        // leaves and the row count in the script.
        tree->SetTree(*RandomTree());
        frame::OpenView(*frame, Dendrogram::kTypeId, complete, layer, true);
        window = frame::ActiveMatrixWindow(*frame);
        window->resize(1920, 1080);
    }
    Dendrogram& Tree() { return *window->RowDendrogram(); }
    void Cursor(DendroNode* node) { window->RowStrip()->SetCursor(&Tree(), node, 0); }
};

Workbench& Shared() {
    // Built on the first call, which comes from a benchmark after main has made the QApplication,
    // so the setup stays outside the measured loops.
    static Workbench w;
    return w;
}

void BM_SwapRootBranches12625(benchmark::State& state) {
    Workbench& w = Shared();
    for (auto _ : state) {
        // The root is fetched and the cursor set again each time, so the command does not depend
        // on where the previous run left the cursor. The swaps accumulate: each iteration starts
        // from the order the last one produced.
        w.Cursor(w.Tree().Root());
        w.frame->RunCommand(views::ID_SWAP_BRANCHES);
        benchmark::DoNotOptimize(w.window->Source().rowEntries.data());
    }
}

void BM_AbridgeAndOpenLargeBranch12625(benchmark::State& state) {
    Workbench& w = Shared();
    DendroNode* root = w.Tree().Root();
    // Takes the child of the root with more leaves, the first one on a tie. With 9,000 and 3,625
    // leaves it would be the 9,000 side, and the counter reports that number.
    DendroNode* big =
        root->first->LeafCount() >= root->second->LeafCount() ? root->first.get() : root->second.get();
    state.counters["leaves"] = big->LeafCount();
    for (auto _ : state) {
        w.Cursor(big);
        w.frame->RunCommand(views::ID_ABRIDGE);
        // The same command is sent a second time for the same branch, so one iteration covers both
        // directions and the next starts again from the first.
        w.Cursor(big);
        w.frame->RunCommand(views::ID_ABRIDGE);
    }
}

void BM_RootBranchToSelectionAndBack12625(benchmark::State& state) {
    Workbench& w = Shared();
    for (auto _ : state) {
        w.Cursor(w.Tree().Root());
        w.frame->RunCommand(views::ID_BRANCH_TO_SELECTION);
        w.Cursor(w.Tree().Root());
        w.frame->RunCommand(views::ID_BRANCH_TO_SELECTION);
    }
}

BENCHMARK(BM_SwapRootBranches12625)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbridgeAndOpenLargeBranch12625)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootBranchToSelectionAndBack12625)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The application is closed while the QApplication still exists. If a filter selected no
    // benchmark, this call is the first to build the workbench.
    Shared().app->ExitInstance();
    return 0;
}
