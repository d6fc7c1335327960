// The neural-network classifier trained from a script on a session, at the size of a tumour-class study:
// 128 samples (the arrays) of 2,000 genes in two groups, with the training settings a person starts from
// (2,000 cycles, learning rate 0.3, momentum 0.3, no hidden layer) and with one hidden neuron per group.
// Each call trains, takes the training risk and writes the classifier file; then the samples are
// classified by the file.
#include <benchmark/benchmark.h>

#include <string>

#include "classification_study.h"

namespace {

struct Study : ClassificationStudy {
    Study(std::uint32_t genes, std::uint32_t samples)
        : ClassificationStudy(genes, samples, "tarvex-neural-bench.CLS") {}
    std::string Training(int hidden) const {
        return "CreateNeuralNetwork(\"" + file +
               "\", GroupByName(GetCurrentGroup(false)), 'Complete set', "
               "LayerByName(\"expr\"), 0, 2000, " +
               std::to_string(hidden) + ", 0.3, 0.3)";
    }
};

Study& TheStudy() {
    static Study study(2000, 128);
    return study;
}

void NeuralTraining(benchmark::State& state) {
    Study& study = TheStudy();
    const int hidden = static_cast<int>(state.range(0));
    const std::string call = study.Training(hidden);
    for (auto _ : state)
        study.Run(call);
    state.SetLabel("128 samples x 2000 genes, two groups, 2000 cycles, hidden " + std::to_string(hidden));
}
BENCHMARK(NeuralTraining)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

void NeuralClassifySamples(benchmark::State& state) {
    Study& study = TheStudy();
    study.Run(study.Training(0));
    const std::string call =
        "BestMatchToClassifier(\"" + study.file + "\", 'Complete set', LayerByName(\"expr\"), 0)";
    for (auto _ : state)
        study.Run(call);
    state.SetLabel("128 samples x 2000 genes");
}
BENCHMARK(NeuralClassifySamples)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
