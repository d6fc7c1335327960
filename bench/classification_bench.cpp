// Classifiers trained and applied from a script on a session, at the size of a tumour-class study: 128
// samples (the arrays) of 2,000 genes in two groups. Training includes the leave-one-out risk and writing
// the classifier file; applying reads the classifier once and then classifies every sample.
#include <benchmark/benchmark.h>

#include <string>

#include "classification_study.h"

namespace {

struct Study : ClassificationStudy {
    Study(std::uint32_t genes, std::uint32_t samples)
        : ClassificationStudy(genes, samples, "tarvex-classification-bench.CLS") {}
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
