// Import of a merged tab-separated file of 20,000 genes x 200 arrays, each array a value and its error:
// both passes, the row fields and two layers of 4,000,000 cells.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/crt_random.h"
#include "import/engine/import_stage.h"
#include "import/engine/merged_file_source.h"

namespace {

constexpr int kGenes = 20000;
constexpr int kArrays = 200;

std::filesystem::path& BenchFile() {
    static std::filesystem::path path = std::filesystem::temp_directory_path() /
                                        ("tarvex-import-bench-" + std::to_string(::getpid()) + ".txt");
    return path;
}

// Writes the file once per process (and removes it at exit); its size in bytes.
std::uintmax_t MergedFile(std::filesystem::path& path) {
    path = BenchFile();
    if (!std::filesystem::exists(path)) {
        std::atexit([] { std::filesystem::remove(BenchFile()); });
        std::ofstream out(path, std::ios::binary);
        CrtRandom rng(11);
        std::string line = "Probe\tSymbol";
        for (int a = 0; a < kArrays; ++a)
            line += "\tArray" + std::to_string(a) + "\t";
        out << line << '\n';
        line = "Probe\tSymbol";
        for (int a = 0; a < kArrays; ++a)
            line += "\tValue\tError";
        out << line << '\n';
        char cell[64];
        for (int g = 0; g < kGenes; ++g) {
            line = std::to_string(30000 + g) + "_at\tGENE" + std::to_string(g);
            for (int a = 0; a < kArrays; ++a) {
                const double value = 2.0 + 12.0 * rng.Next() / 32767.0;
                const double error = 0.05 + rng.Next() / 65534.0;
                std::snprintf(cell, sizeof cell, "\t%.4f\t%.3f", value, error);
                line += cell;
            }
            out << line << '\n';
        }
    }
    return std::filesystem::file_size(path);
}

void BM_ImportMergedFile(benchmark::State& state) {
    std::filesystem::path path;
    const std::uintmax_t bytes = MergedFile(path);
    import::Format format;
    format.FileType = import::FileKind::Merged;
    format.MergedFieldCounter = 2;
    format.CountQuant = 2;
    format.SkipLine = 2;
    format.LayerField = 1;
    format.ReadGeneTitle = true;
    import::ExperimentDesign design;
    design.Filename = path.string();
    for (auto _ : state) {
        import::ImportStage stage(false, ProgressLink());
        import::ReadMergedFile(stage, format, design);
        benchmark::DoNotOptimize(stage.Layers().back().data.At(kGenes - 1, kArrays - 1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["genes"] = kGenes;
    state.counters["arrays"] = kArrays;
}
BENCHMARK(BM_ImportMergedFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
