// Leave-one-out of the radial support vector machine on 128 samples x 2,000 genes of two groups, through
// the script functions on a session: per fold one program trains, on the subset without the sample,
// "CreateRbfSvm" with automatic widths into a classifier file and classifies the held-out sample from that
// file with "BestMatchToClassifier"; its group counts towards the risk. Then one machine of 2,999 and of
// 5,000 genes over 128 arrays (the kernel triangle, and kept rows above it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "analysis/classification/svm_classifier.h"
#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset_type.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;

namespace {

struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

constexpr std::uint32_t kGenes = 2000, kSamples = 128;

struct Study : Installed {
    Study() {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(kGenes) + ", " + std::to_string(kSamples) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); "
            "ColGroupAdd(\"tumour\"); ColGroupAdd(\"normal\"); integer i; "
            "for i = 0 to 63 do ColGroupSetIdx(i, \"tumour\"); for i = 64 to 127 do ColGroupSetIdx(i, "
            "\"normal\"); 0");
        LayerData& layer = static_cast<KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
        // A gene level and deterministic noise; the first 60 genes lie a little higher in the tumours, too
        // little to keep every fold right.
        for (std::uint32_t r = 0; r < kGenes; ++r)
            for (std::uint32_t c = 0; c < kSamples; ++c) {
                const double noise = std::sin(double(r) * 12.9898 + double(c) * 78.233) * 43758.5453;
                const double v = 8.0 + std::sin(0.013 * r) * 2 + (noise - std::floor(noise) - 0.5) * 1.6 +
                                 (c < 64 && r < 60 ? 0.3 : 0.0);
                layer.At(r, c) = KElement(static_cast<float>(v), 0.1f);
            }
        // The subsets of every fold, without the sample and of the sample alone, as stored programs.
        for (std::uint32_t f = 0; f < kSamples; ++f) {
            const std::string n = std::to_string(f), q = "SetQuery(" + std::to_string(f + 1) + ")";
            MakeSubset("fold" + n, "not(" + q + ")");
            MakeSubset("held" + n, q);
        }
        folder = std::filesystem::temp_directory_path() / ("tarvex-svm-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~Study() { std::filesystem::remove_all(folder); }

    void MakeSubset(const std::string& name, const std::string& columns) {
        script::VariableRecord* v = session.CreateVariable(script::GetType<KSubsetAccess>(), name);
        session.InstallByType(*v);
        script::KProgram p = session.NewProgram();
        p.SetSource("MakeSubset(" + name + ", 'Complete set', TrivialQuery, " + columns + ")");
        session.AddProgram(p);
        session.RunProgram(p);
    }

    script::KProgram Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        return p;
    }

    // One fold: the held-out sample's group number (0: none).
    int Fold(std::uint32_t sample) {
        const std::string file = (folder / ("fold" + std::to_string(sample) + ".CLS")).string();
        script::KProgram p =
            Run("CreateRbfSvm(\"" + file + "\", GroupByName(\"Array_group\"), fold" + std::to_string(sample) +
                ", LayerByName(\"expr\"), 0, "
                "10.0, 0.001, 0.1, -1.0); BestMatchToClassifier(\"" +
                file + "\", held" + std::to_string(sample) + ", LayerByName(\"expr\"), 0.0)");
        const script::KObject* r = p.GetResultValue();
        return r && r->value ? static_cast<int>(static_cast<const RefTable*>(r->value)->At(sample).value)
                             : -1;
    }

    Session session;
    std::filesystem::path folder;
};

void RbfLeaveOneOut(benchmark::State& state, int threads) {
    static Study study;
    SupportVectorMachine::SetThreadCount(threads);
    int wrong = 0;
    for (auto _ : state) {
        wrong = 0;
        for (std::uint32_t s = 0; s < kSamples; ++s)
            wrong += study.Fold(s) != (s < 64 ? 1 : 2);
    }
    state.counters["risk"] = double(wrong) / kSamples;
    state.SetLabel("128 samples x 2000 genes, 128 folds, threads " +
                   (threads ? std::to_string(threads) : std::string("all")));
    SupportVectorMachine::SetThreadCount(0);
}
BENCHMARK_CAPTURE(RbfLeaveOneOut, OneCore, 1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(RbfLeaveOneOut, AllCores, 0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Genes as the entries: above 2,999 training entries the machine has no kernel cache.
void RbfGenes(benchmark::State& state, int threads) {
    Installed installed;
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    const auto genes = static_cast<std::uint32_t>(state.range(0));
    auto run = [&](const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    };
    run("CreateSession(" + std::to_string(genes) +
        ", 128, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', "
        "'Tarvex Session'); CreateLayer(\"expr\"); GroupAdd(\"high\"); 0");
    LayerData& layer = static_cast<KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
    for (std::uint32_t r = 0; r < genes; ++r) {
        for (std::uint32_t c = 0; c < 128; ++c) {
            const double noise = std::sin(double(r) * 12.9898 + double(c) * 78.233) * 43758.5453;
            layer.At(r, c) =
                KElement(static_cast<float>(std::sin(0.05 * c + r % 7) + noise - std::floor(noise)), 0.1f);
        }
        // Two gene patterns of seven, with one gene in ten given the other label, so that many multipliers
        // end up between the bounds.
        const double flip = std::sin(double(r) * 4.1414) * 9631.17;
        if ((r % 7 < 2) != (flip - std::floor(flip) < 0.1))
            run("GroupSetIdx(" + std::to_string(r) + ", \"high\")");
    }
    const auto file =
        std::filesystem::temp_directory_path() / ("tarvex-svm-genes-" + std::to_string(::getpid()));
    SupportVectorMachine::SetThreadCount(threads);
    for (auto _ : state)
        run("CreateRbfSvm(\"" + file.string() +
            "\", GroupByName(\"Gene_group\"), 'Complete set', "
            "LayerByName(\"expr\"), 0, 10.0, 0.001, 0.1, -1.0)");
    if (std::unique_ptr<Classifier> c = LoadClassifier(file.string() + ".CLS")) {
        const auto& m = static_cast<const SupportVectorMachine&>(*c);
        std::size_t vectors = 0;
        for (std::size_t i = 0; i < m.multipliers.Rows(); ++i)
            vectors += m.multipliers[i][0] > 0.0f;
        state.counters["vectors"] = double(vectors);
    }
    std::filesystem::remove(file.string() + ".CLS");
    state.SetLabel(std::to_string(genes) + " genes x 128 arrays, threads " +
                   (threads ? std::to_string(threads) : std::string("all")));
    SupportVectorMachine::SetThreadCount(0);
}
BENCHMARK_CAPTURE(RbfGenes, OneCore, 1)
    ->Arg(2999)
    ->Arg(5000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(RbfGenes, AllCores, 0)
    ->Arg(2999)
    ->Arg(5000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
