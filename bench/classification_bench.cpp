// Classifiers trained and applied from a script on a session, at the size of a tumour-class study: 128
// samples (the arrays) of 2,000 genes in two groups. Training includes the leave-one-out risk and writing
// the classifier file; applying reads the classifier once and then classifies every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/session.h"

namespace {

struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

struct Study : Installed {
    Study(std::uint32_t genes, std::uint32_t samples) {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(genes) + ", " + std::to_string(samples) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); ColGroupAdd(\"tumour\"); ColGroupAdd(\"normal\"); 0");
        LayerData& layer = static_cast<KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
        // The first half of the samples carry a shift in every tenth gene, over deterministic noise.
        for (std::uint32_t r = 0; r < genes; ++r)
            for (std::uint32_t c = 0; c < samples; ++c) {
                const double shift = (c < samples / 2 && r % 10 == 0) ? 1.5 : 0.0;
                const double v = 8.0 + std::sin(0.013 * r) * 2 + shift +
                                 0.5 * std::sin(double(r) * 12.9898 + double(c) * 78.233);
                layer.At(r, c) = KElement(static_cast<float>(v), 0.1f);
            }
        Run("integer c; for c = 0 to " + std::to_string(samples / 2 - 1) +
            " do ColGroupSetIdx(c, \"tumour\"); for c = " + std::to_string(samples / 2) + " to " +
            std::to_string(samples - 1) + " do ColGroupSetIdx(c, \"normal\"); 0");
        file = (std::filesystem::temp_directory_path() / "tarvex-classification-bench.CLS").string();
    }
    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    std::string file;
    Session session;
};

Study& TheStudy() {
    static Study study(2000, 128);
    return study;
}

void KnnLeaveOneOut(benchmark::State& state) {
    Study& study = TheStudy();
    const std::string call =
        "CreateKnnClassif(\"" + study.file +
        "\", GroupByName(GetCurrentGroup(false)), 'Complete set', LayerByName(\"expr\"), 0, 20)";
    for (auto _ : state)
        study.Run(call);
    state.SetLabel("128 samples x 2000 genes, k = 20, two groups");
}
BENCHMARK(KnnLeaveOneOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void KnnClassifySamples(benchmark::State& state) {
    Study& study = TheStudy();
    study.Run("CreateKnnClassif(\"" + study.file +
              "\", GroupByName(GetCurrentGroup(false)), 'Complete set', LayerByName(\"expr\"), 0, 20)");
    const std::string call =
        "BestMatchToClassifier(\"" + study.file + "\", 'Complete set', LayerByName(\"expr\"), 0)";
    for (auto _ : state)
        study.Run(call);
    state.SetLabel("128 samples x 2000 genes against 128 training samples");
}
BENCHMARK(KnnClassifySamples)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
