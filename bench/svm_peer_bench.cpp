// Leave-one-out of the linear and the radial support vector machine through the script functions on a
// session, against R's e1071 (svm with cross set to the number of samples) on the same values, in one run.
// Per fold one program trains the machine on the subset without the sample into a classifier file and
// classifies the held-out sample from that file. Printed: our seconds and leave-one-out risk, the peer's
// (its svm call only, timed inside R) and the ratio peer / ours. Without R and e1071 the peer's part is
// left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classification_study.h"
#include "peer_run.h"
#include "script/core/ref_table.h"
#include "session/subset_type.h"

namespace {

constexpr const char* kPeerScript = R"(args <- commandArgs(TRUE)
n <- as.integer(args[2]); f <- as.integer(args[3])
x <- matrix(readBin(args[1], "double", n * f), nrow = n, byrow = TRUE)
y <- factor(c(rep("tumour", n %/% 2), rep("normal", n - n %/% 2)))
suppressMessages(library(e1071))
t <- system.time(m <- svm(x, y, type = "C-classification", kernel = args[4], cost = as.numeric(args[5]),
                          cross = n, scale = FALSE))[["elapsed"]]
cat(t, 1 - m$tot.accuracy / 100, "\n")
)";

// The study with the subsets of every fold (without the sample, and of the sample alone).
struct FoldStudy : ClassificationStudy {
    FoldStudy(std::uint32_t genes, std::uint32_t samples)
        : ClassificationStudy(genes, samples, "tarvex-svm-peer-bench.CLS"), samples_(samples), genes_(genes) {
        for (std::uint32_t f = 0; f < samples; ++f) {
            const std::string n = std::to_string(f), q = "SetQuery(" + std::to_string(f + 1) + ")";
            MakeSubset("fold" + n, "not(" + q + ")");
            MakeSubset("held" + n, q);
        }
    }

    void MakeSubset(const std::string& name, const std::string& columns) {
        script::VariableRecord* v = session.CreateVariable(script::GetType<session::KSubsetAccess>(), name);
        session.InstallByType(*v);
        script::KProgram p = session.NewProgram();
        p.SetSource("MakeSubset(" + name + ", 'Complete set', TrivialQuery, " + columns + ")");
        session.AddProgram(p);
        session.RunProgram(p);
    }

    // The held-out sample's group number (0: none) from the machine trained without it.
    int Fold(std::uint32_t sample, const std::string& training) {
        const std::string n = std::to_string(sample);
        script::KProgram p = session.NewProgram();
        p.SetSource(training + "(\"" + file + "\", GroupByName(\"Array_group\"), fold" + n +
                    ", LayerByName(\"expr\"), 0, " + parameters + "); BestMatchToClassifier(\"" + file +
                    "\", held" + n + ", LayerByName(\"expr\"), 0.0)");
        p.Run(ProgressLink());
        const script::KObject* r = p.GetResultValue();
        return r && r->value ? static_cast<int>(static_cast<const RefTable*>(r->value)->At(sample).value)
                             : -1;
    }

    // Samples by genes, as the peer reads them.
    std::vector<double> Values() {
        const session::LayerData& layer =
            static_cast<session::KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
        std::vector<double> v;
        v.reserve(std::size_t(samples_) * genes_);
        for (std::uint32_t c = 0; c < samples_; ++c)
            for (std::uint32_t r = 0; r < genes_; ++r)
                v.push_back(layer.At(r, c).value);
        return v;
    }

    std::uint32_t samples_, genes_;
    std::string parameters;
};

void LeaveOneOut(benchmark::State& state, bool radial) {
    const auto samples = static_cast<std::uint32_t>(state.range(0));
    const auto genes = static_cast<std::uint32_t>(state.range(1));
    FoldStudy study(genes, samples);
    const std::string training = radial ? "CreateRbfSvm" : "CreateLinearSvm";
    const double cost = radial ? 10.0 : 1.0;
    study.parameters = radial ? "10.0, 0.001, 0.1, -1.0" : "1.0, 0.001, 0.1";
    peer_run::Folder folder;
    for (auto _ : state) {
        int wrong = 0;
        const double ours = peer_run::Seconds([&] {
            for (std::uint32_t s = 0; s < samples; ++s)
                wrong += study.Fold(s, training) != (s < samples / 2 ? 1 : 2);
        });
        state.SetIterationTime(ours);
        std::printf("%s %u x %u: ours %.3f s (risk %.3f)", radial ? "radial" : "linear", samples, genes, ours,
                    double(wrong) / samples);
        if (peer_run::Rscript().empty()) {
            std::printf("; peer (R with e1071) not installed\n");
            continue;
        }
        peer_run::WriteDoubles(folder.path / "values.f64", study.Values());
        std::ostringstream command;
        command << peer_run::Rscript() << " " << peer_run::Write(folder.path / "peer.R", kPeerScript) << " "
                << (folder.path / "values.f64").string() << " " << samples << " " << genes << " "
                << (radial ? "radial" : "linear") << " " << cost;
        const std::string out = peer_run::Output(command.str());
        double theirs = 0.0, risk = 0.0;
        if (std::sscanf(out.c_str(), "%lf %lf", &theirs, &risk) != 2 || theirs <= 0.0) {
            std::printf("; the peer failed\n");
            continue;
        }
        std::printf(", peer %.3f s (risk %.3f), ratio %.2f\n", theirs, risk, theirs / ours);
        state.counters["ratio"] = theirs / ours;
    }
    std::remove(study.file.c_str());
    state.SetLabel(std::to_string(samples) + " samples x " + std::to_string(genes) +
                   " genes; ratio = peer / ours");
}

void BM_LinearLeaveOneOut_AgainstPeer(benchmark::State& state) {
    LeaveOneOut(state, false);
}
void BM_RadialLeaveOneOut_AgainstPeer(benchmark::State& state) {
    LeaveOneOut(state, true);
}

} // namespace

BENCHMARK(BM_LinearLeaveOneOut_AgainstPeer)
    ->Args({38, 3051})
    ->Args({128, 12625})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RadialLeaveOneOut_AgainstPeer)
    ->Args({38, 3051})
    ->Args({128, 12625})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
