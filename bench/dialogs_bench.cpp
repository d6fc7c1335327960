// The dialog kit's lists: filling, painting and scrolling an entry list of 50,000 entries, and adding
// 2,000 profiles one by one to a profile list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "dialogs/curve_list_box.h"
#include "dialogs/entry_list_ctrl.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/table_info.h"

using session::CurveItem;
using session::CurveList;
using session::KTableInfo;
using session::Session;

namespace {
// Each benchmark declares its Fixture before the list control, so the control, which is handed the
// table pointer, is destroyed before the session that the pointer came from.
struct Fixture {
    Fixture() {
        table = session.GetTableInfo(true);
        table->SetEntryCount(kEntries);
        table->AddField("Name");
        auto& names = table->GetField(0).values;
        names.resize(kEntries);
        for (std::uint32_t i = 0; i < kEntries; ++i)
            names[i] = "YAL" + std::to_string(100000 + i) + "W";
        table->SetKeyField(0);
        entries.resize(kEntries);
        for (std::uint32_t i = 0; i < kEntries; ++i)
            entries[i] = static_cast<int>(i);
    }
    static constexpr std::uint32_t kEntries = 50000;
    Session session;
    KTableInfo* table;
    std::vector<int> entries;
};

void BM_EntryList_Fill50000AndPaint(benchmark::State& state) {
    Fixture f;
    EntryListCtrl list;
    list.resize(300, 600);
    list.SetFieldTable(f.table);
    list.show();
    for (auto _ : state) {
        // A changed key field is measured again, as after an edit of the table.
        f.table->GetField(0).state = 0;
        list.SetEntries(f.entries);
        // No event loop runs here, so grab() renders the viewport at once and brings the painting
        // into the measured time.
        benchmark::DoNotOptimize(list.viewport()->grab());
    }
}
BENCHMARK(BM_EntryList_Fill50000AndPaint)->Unit(benchmark::kMillisecond);

// The list is filled once before the loop, which leaves only scrolling and painting to be timed.
void BM_EntryList_ScrollPages50000(benchmark::State& state) {
    Fixture f;
    EntryListCtrl list;
    list.resize(300, 600);
    list.SetFieldTable(f.table);
    list.SetEntries(f.entries);
    list.show();
    QScrollBar* bar = list.verticalScrollBar();
    for (auto _ : state) {
        // Forty page steps spread over the whole list, each painted.
        for (int i = 0; i < 40; ++i) {
            // Step 0 gives 0 and step 39 exactly the maximum; with a maximum of 3900, step 1 goes
            // to 100. The next iteration starts with a jump from the end back to the top.
            bar->setValue(bar->maximum() * i / 39);
            benchmark::DoNotOptimize(list.viewport()->grab());
        }
    }
}
BENCHMARK(BM_EntryList_ScrollPages50000)->Unit(benchmark::kMillisecond);

void BM_CurveList_Add2000OneByOne(benchmark::State& state) {
    CurveList profiles;
    for (int i = 0; i < 2000; ++i)
        profiles.Items().emplace_back().SetColour(i);
    for (auto _ : state) {
        // A new box per iteration makes every run start empty; its construction and destruction
        // count in the time.
        CurveListBox box;
        for (CurveItem& c : profiles.Items())
            box.AddItem(&c);
        benchmark::DoNotOptimize(box.count());
    }
}
BENCHMARK(BM_CurveList_Add2000OneByOne)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is constructed, so the default must be set
    // before that; a value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
