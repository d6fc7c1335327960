// Import of a merged tab-separated file of 20,000 genes x 200 arrays, each array a value and its error:
// both passes, the row fields and two layers of 4,000,000 cells. And the import of a series' 17 sample
// files of 22,645 probes each, one file per array, through the "ImportString" call the wizard leaves: the
// files as the archives serve them, all in the first file's order, or with four of them differing a little
// (another order, 100 probes fewer, a value left empty, a note line above the title row).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/crt_random.h"
#include "foundation/progress_link.h"
#include "import/engine/import_stage.h"
#include "import/engine/merged_file_source.h"
#include "import/experiment_design.h"
#include "import/tests/archive_file.h"
#include "import/xml_text.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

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

constexpr int kProbes = 22645;
constexpr int kSamples = 17;

std::filesystem::path SampleFolder(bool differing) {
    return std::filesystem::temp_directory_path() /
           ("tarvex-samples-bench-" + std::to_string(::getpid()) + (differing ? "-differing" : "-alike"));
}

// The design of the series: its files written once per process (and removed at exit), the delivered
// format and mapping of sample files carried in the design as their texts.
std::string SampleDesign(bool differing) {
    const std::filesystem::path folder = SampleFolder(differing);
    std::vector<testing_support::SampleFile> files = testing_support::SeriesOfSamples(kProbes, kSamples);
    if (!differing)
        for (testing_support::SampleFile& f : files)
            f = testing_support::SampleFile{kProbes, f.sample};
    import::ExperimentDescript data, ids;
    data.Type = import::ExperimentColumnType::Quantitation;
    data.Name = "Data";
    ids.Type = import::ExperimentColumnType::Id;
    ids.Name = "ID";
    const bool write = !std::filesystem::exists(folder);
    if (write) {
        std::filesystem::create_directories(folder);
        static bool cleanup = false;
        if (!cleanup) {
            cleanup = true;
            std::atexit([] {
                std::filesystem::remove_all(SampleFolder(false));
                std::filesystem::remove_all(SampleFolder(true));
            });
        }
    }
    for (const testing_support::SampleFile& f : files) {
        const std::string id = testing_support::SeriesMatrixFile::Sample(f.sample);
        if (write) f.Write(folder / (id + ".txt"));
        data.Contents.push_back(id + ".txt");
        ids.Contents.push_back(id);
    }
    import::Format format;
    format.Name = "Array files: ID_REF and VALUE, with titles";
    format.FileType = import::FileKind::Raw;
    format.Extension = "txt";
    format.ReadTitles = true;
    format.SkipDescription = true;
    format.DataColumns.resize(2);
    format.DataColumns[0].Name = "ID_REF";
    format.DataColumns[0].TextType = import::TextKind::GeneId;
    format.DataColumns[1].Name = "VALUE";
    format.DataColumns[1].Type = import::ColumnType::Quantitation;
    import::Mapping mapping;
    mapping.Name = "default";
    mapping.Format = format.Name;
    mapping.ValueColumns.resize(1);
    mapping.ValueColumns[0].Name = "Signal";
    mapping.ValueColumns[0].ValueColumn = "VALUE";
    import::ExperimentDesign design;
    design.Name = "Samples";
    design.Format = import::WriteXmlText(format);
    design.Mapping = import::WriteXmlText(mapping);
    design.DataDir = folder.string();
    design.Descriptions = {data, ids};
    return import::WriteXmlText(design);
}

void BM_ImportSampleFiles(benchmark::State& state) {
    script::InstallBuiltinFunctions();
    const bool differing = state.range(0) != 0;
    const std::string xml = SampleDesign(differing);
    for (auto _ : state) {
        session::Session s;
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("ImportString");
        builder.PushString(xml);
        builder.Finish();
        program.Run(ProgressLink());
        benchmark::DoNotOptimize(s.RowCount());
    }
    state.counters["probes"] = kProbes;
    state.counters["files"] = kSamples;
    state.SetLabel(differing ? "four files differ" : "all files alike");
}
BENCHMARK(BM_ImportSampleFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
