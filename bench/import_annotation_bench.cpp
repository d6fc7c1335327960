// The import of a series matrix of 1,000 probes and 4 samples with an annotation file, through the
// "ImportString" call the wizard leaves: the file's one key stands on 20,000 or 200,000 lines, each line with
// a text of its own and one the others repeat; and for comparison a session of 200,000 probes annotated by
// as many lines, one per probe.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/progress_link.h"
#include "foundation/question.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/xml_text.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace {

constexpr int kSamples = 4;

std::filesystem::path Folder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvex-annotation-bench-" + std::to_string(::getpid()));
    return folder;
}

std::string Probe(int i) {
    return std::to_string(200000 + i) + "_at";
}

// The series matrix as the archives serve one: description lines, the begin marker, quoted titles and
// probe ids, the end marker.
std::filesystem::path SeriesMatrix(int probes) {
    const std::filesystem::path path = Folder() / ("series-" + std::to_string(probes) + ".txt");
    if (std::filesystem::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    out << "!Series_title\t\"Annotated probes\"\r\n!Series_geo_accession\t\"GSE9997\"\r\n\r\n"
        << "!series_matrix_table_begin\r\n\"ID_REF\"";
    for (int j = 0; j < kSamples; ++j)
        out << "\t\"GSM" << j + 1 << "\"";
    out << "\r\n";
    char cell[32];
    for (int i = 0; i < probes; ++i) {
        out << "\"" << Probe(i) << "\"";
        for (int j = 0; j < kSamples; ++j) {
            std::snprintf(cell, sizeof cell, "\t%.2f", 5.0 + (i * 7 + j * 3) % 100 / 10.0);
            out << cell;
        }
        out << "\r\n";
    }
    out << "!series_matrix_table_end\r\n";
    return path;
}

// The annotation file: `lines` records of the first probe, or with `distinct` one record per probe.
std::filesystem::path Annotation(int lines, bool distinct) {
    const std::filesystem::path path =
        Folder() / ((distinct ? "distinct-" : "one-key-") + std::to_string(lines) + ".annot");
    if (std::filesystem::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    out << "ID\tGene title\tGene symbol\tGO:Process\r\n";
    for (int n = 0; n < lines; ++n)
        out << Probe(distinct ? n : 0) << "\ttranscript variant " << n << "\tABC1\tGO:" << 1000000 + n % 50000
            << "\r\n";
    return path;
}

// The person reads the message after the import and presses OK.
class ReadAndOk : public QuestionTarget {
public:
    int Ask(const std::string& text, std::uint32_t) override {
        benchmark::DoNotOptimize(text.size());
        return message_box::IdOk;
    }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
};

std::string Design(int probes, int lines, bool distinct) {
    static bool cleanup = false;
    if (!cleanup) {
        cleanup = true;
        std::filesystem::create_directories(Folder());
        std::atexit([] { std::filesystem::remove_all(Folder()); });
    }
    import::Format format;
    format.Name = "Series matrix";
    format.FileType = import::FileKind::Merged;
    format.Extension = "txt";
    format.SkipLine = 1;
    format.MergedFieldCounter = 1;
    format.ReadGeneTitle = true;
    format.ReadArrayTitle = true;
    format.ReadGeneKey = 0;
    format.ReadArrayKey = 0;
    format.SkipDescription = true;
    import::ExperimentDesign design;
    design.Name = "Annotated";
    design.Format = import::WriteXmlText(format);
    design.Filename = SeriesMatrix(probes).string();
    design.GeneAnnotFile = Annotation(lines, distinct).string();
    design.GeneKey = "ID";
    return import::WriteXmlText(design);
}

void ImportWithAnnotation(benchmark::State& state, int probes, int lines, bool distinct) {
    script::InstallBuiltinFunctions();
    ReadAndOk person;
    QuestionTarget* before = SetQuestionTarget(&person);
    const std::string xml = Design(probes, lines, distinct);
    for (auto _ : state) {
        session::Session s;
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("ImportString");
        builder.PushString(xml);
        builder.Finish();
        program.Run(ProgressLink());
        benchmark::DoNotOptimize(s.GetTableInfo(true)->GetField(1).values[0].size());
    }
    SetQuestionTarget(before);
    state.counters["probes"] = probes;
    state.counters["lines"] = lines;
}

void BM_ImportAnnotationKeyOnManyLines(benchmark::State& state) {
    ImportWithAnnotation(state, 1000, static_cast<int>(state.range(0)), false);
}
BENCHMARK(BM_ImportAnnotationKeyOnManyLines)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ImportAnnotationKeyPerLine(benchmark::State& state) {
    ImportWithAnnotation(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), true);
}
BENCHMARK(BM_ImportAnnotationKeyPerLine)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
