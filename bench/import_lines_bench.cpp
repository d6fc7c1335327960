// One array file of 50,000 spots (8 tab-separated columns) taken line by line, split, and read into a
// layer column through a value column with one presence criterion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "import/text_line_reader.h"
#include "import/value_column_reader.h"

namespace {

// Times the reading of array text at two depths, on a file built in memory so that no disk access
// is measured. The first benchmark only takes lines and splits them; the second does the same and
// also hands the fields to a value column reader, so the gap between the two shows the cost of
// that last step. Within the loops SplitLine has to follow NextLine, and Fields is read after
// both.
constexpr int kSpots = 50000;

std::string ArrayFile() {
    std::string text = "ID\tName\tX\tY\tF635\tSD635\tFlags\tNote\r\n";
    for (int i = 0; i < kSpots; ++i) {
        // X counts 0 to 299 and Y goes up by one after each 300 spots, so spot 301 stands at X 1,
        // Y 1. Every 17th spot, beginning with spot 0, is flagged -50 and the others 0.
        text += "spot" + std::to_string(i) + "\t\"gene " + std::to_string(i % 977) + "\"\t" +
                std::to_string(i % 300) + "\t" + std::to_string(i / 300) + "\t" +
                std::to_string(100 + i % 5000) + ".25\t" + std::to_string(i % 91) + ".5\t" +
                (i % 17 ? "0" : "-50") + "\tok\r\n";
    }
    return text;
}

// Replicates are not averaged here, so the accumulators are never used.
struct NoMean {
    void Add(float, float) {}
    KElement Result() const { return KElement::Absent(); }
};

void BM_SplitLines(benchmark::State& state) {
    const std::string file = ArrayFile();
    import::TextLineReader reader;
    for (auto _ : state) {
        reader.OpenText(file, "array.txt");
        std::size_t fields = 0;
        while (reader.NextLine()) {
            reader.SplitLine('\t');
            fields += reader.Fields().size();
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * kSpots);
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);

void BM_ReadValueColumn(benchmark::State& state) {
    const std::string file = ArrayFile();
    import::ColumnMap columns{{"ID", 0}, {"F635", 4}, {"SD635", 5}, { "Flags", 6 }};
    import::ValueColumn column;
    // These names must match keys of the map above, whose numbers are field positions counted from
    // 0: F635 is the fifth title of the array file, hence 4.
    column.ValueColumn = "F635";
    column.ErrorColumn = "SD635";
    column.Presences.push_back({});
    column.Presences[0].Column = "Flags";
    // A flag of 0 meets this criterion and a flag of -50 does not, so both outcomes occur in the
    // data.
    column.Presences[0].Criterium = ">=0";
    std::vector<KElement> cells(kSpots);
    import::TextLineReader reader;
    for (auto _ : state) {
        import::ValueColumnReader<NoMean, NoMean> values({cells, kSpots, 1, nullptr}, columns, column, false,
                                                         false);
        reader.OpenText(file, "array.txt");
        int row = 0;
        while (reader.NextLine()) {
            reader.SplitLine('\t');
            values.ReadRow(row++, 0, reader.Fields());
        }
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kSpots);
}
BENCHMARK(BM_ReadValueColumn)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
