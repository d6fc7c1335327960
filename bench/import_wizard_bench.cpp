// What the import wizard runs on a merged file of 12,625 probe sets x 128 arrays (the size of a full chip
// study): the preview and kind proposal of the column page, and the "ImportString" call the frame runs in
// the background on the design the wizard leaves.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/crt_random.h"
#include "foundation/progress_link.h"
#include "import/experiment_design.h"
#include "import/wizards/column_proposal.h"
#include "import/xml_text.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace {

// Measures two stages of the wizard separately on one generated file. MergedFile writes that file
// on its first call, and later calls find it on disk and only return its path. The column page
// benchmark works on a preview of the file, while the import benchmark passes the whole design as
// a string to a script call and runs it on a new session each time.
constexpr int kGenes = 12625;
constexpr int kArrays = 128;

// The process ID in the name keeps benchmark processes that run side by side from sharing or
// deleting each other's file.
std::filesystem::path& BenchFile() {
    static std::filesystem::path path = std::filesystem::temp_directory_path() /
                                        ("tarvex-wizard-bench-" + std::to_string(::getpid()) + ".txt");
    return path;
}

const std::filesystem::path& MergedFile() {
    const std::filesystem::path& path = BenchFile();
    if (!std::filesystem::exists(path)) {
        // The path's static object was constructed by the call above, before this handler is
        // registered. At exit the handler therefore runs first and still finds the path alive.
        std::atexit([] { std::filesystem::remove(BenchFile()); });
        std::ofstream out(path, std::ios::binary);
        CrtRandom rng(7);
        std::string line = "ProbeID";
        for (int a = 0; a < kArrays; ++a)
            line += "\tP" + std::to_string(a);
        out << line << '\n';
        char cell[32];
        for (int g = 0; g < kGenes; ++g) {
            line = std::to_string(30000 + g) + "_at";
            for (int a = 0; a < kArrays; ++a) {
                // A draw of 0 gives 2.0000 and a draw of 32767 gives 14.0000. With the tab that is
                // at most 8 characters, well within the buffer.
                std::snprintf(cell, sizeof cell, "\t%.4f", 2.0 + 12.0 * rng.Next() / 32767.0);
                line += cell;
            }
            out << line << '\n';
        }
    }
    return path;
}

void BM_ColumnPageProposal(benchmark::State& state) {
    const std::filesystem::path& path = MergedFile();
    for (auto _ : state) {
        import::Format format;
        const import::TextPreview preview = import::ReadTextPreview(path);
        const import::ColumnPageState page = import::TextColumnPage(format, preview, false);
        // One entry per column of the page has to exist before the kinds are proposed, and back()
        // below needs at least one.
        format.DataColumns.resize(page.Columns());
        import::ProposeColumnKinds(format, page);
        benchmark::DoNotOptimize(format.DataColumns.back().Type);
    }
    state.counters["columns"] = kArrays + 1;
}
BENCHMARK(BM_ColumnPageProposal)->Unit(benchmark::kMillisecond);

void BM_WizardImportString(benchmark::State& state) {
    script::InstallBuiltinFunctions();
    import::Format format;
    format.Name = "Merged";
    format.FileType = import::FileKind::Merged;
    format.SkipLine = 1;
    format.MergedFieldCounter = 1;
    format.ReadGeneTitle = true;
    format.ReadGeneKey = 0;
    format.ReadArrayKey = 0;
    import::ExperimentDesign design;
    // The format travels as XML text inside the design, which is itself turned into XML below.
    // Later changes to format or design would not reach the string that is imported.
    design.Format = import::WriteXmlText(format);
    design.Filename = MergedFile().string();
    const std::string xml = import::WriteXmlText(design);
    for (auto _ : state) {
        // A new session in each iteration keeps one import from adding to the last; creating and
        // destroying it is part of the measured time.
        session::Session s;
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("ImportString");
        builder.PushString(xml);
        builder.Finish();
        program.Run(ProgressLink());
        benchmark::DoNotOptimize(s.RowCount());
    }
    state.counters["genes"] = kGenes;
    state.counters["arrays"] = kArrays;
}
BENCHMARK(BM_WizardImportString)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
