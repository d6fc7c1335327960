// Leave-one-out of the linear and the radial support vector machine through the script functions on a
// session, against R's e1071 (svm with cross set to the number of samples) on the same values, in one run.
// The data have the shape of a whole leukaemia chip: 12,625 genes of log2 expression over 128 arrays, 95 of
// B and 33 of T lineage, the machines trained B against T (linear with C = 1; radial with the width equal
// to the number of genes, e1071's default gamma, and C = 2). Per fold one program trains the machine on the
// subset without the array into a classifier file and classifies the held-out array from that file.
// Printed: our seconds, split into the training (up to the machine's last status text) and the rest of
// the fold (writing, reading back and matching the file, and the session's steps), our leave-one-out
// risk, the peer's seconds (its svm call only, timed inside R) and risk, and the ratio peer / ours. Without
// R and e1071 the peer's part is left out, and the line says so.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "peer_run.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset_type.h"

namespace {

constexpr std::uint32_t kGenes = 12625, kArrays = 128, kB = 95;

constexpr const char* kPeerScript = R"(args <- commandArgs(TRUE)
n <- as.integer(args[2]); f <- as.integer(args[3]); b <- as.integer(args[6])
x <- matrix(readBin(args[1], "double", n * f), nrow = n, byrow = TRUE)
y <- factor(c(rep("B", b), rep("T", n - b)))
suppressMessages(library(e1071))
t <- system.time(m <- svm(x, y, type = "C-classification", kernel = args[4], cost = as.numeric(args[5]),
                          gamma = 1 / f, cross = n, scale = FALSE))[["elapsed"]]
cat(t, 1 - m$tot.accuracy / 100, "\n")
)";

// Log2 expression as a chip gives it: gene levels from 2 to 14 and a few programs that the genes follow
// with loadings of their own: the lineage, six subtypes (four among the B arrays, two among the T ones) and
// eight continuous ones of falling weight, over noise. About 2,000 genes vary the full amount, the others a
// fifth of it.
std::vector<float> ChipValues() {
    std::mt19937 rng(12625);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr int kPrograms = 15;
    constexpr double kWeights[8] = {0.55, 0.45, 0.35, 0.3, 0.25, 0.2, 0.15, 0.1};
    std::vector<std::array<double, kPrograms>> programs(kArrays);
    for (std::uint32_t a = 0; a < kArrays; ++a) {
        auto& f = programs[a];
        f.fill(0.0);
        f[0] = a < kB ? 0.0 : 1.0;
        const double u = unit(rng);
        const int subtype = a < kB ? (u < 0.4 ? 0 : u < 0.82 ? 1 : u < 0.93 ? 2 : 3) : (u < 0.5 ? 4 : 5);
        f[1 + subtype] = 1.0;
        for (int k = 7; k < kPrograms; ++k)
            f[k] = normal(rng);
    }
    std::vector<float> values(std::size_t(kGenes) * kArrays);
    std::vector<double> row(kArrays);
    for (std::uint32_t g = 0; g < kGenes; ++g) {
        const double level = 2.0 + 12.0 * std::pow(unit(rng), 1.6);
        const bool varies = unit(rng) < 2000.0 / kGenes;
        const double scale = varies ? 1.0 : 0.22, noise = varies ? 0.25 : 0.1;
        std::array<double, kPrograms> loading{};
        loading[0] = unit(rng) < 0.3 ? 2.2 * normal(rng) : 0.0;
        for (int k = 1; k < 7; ++k)
            loading[k] = unit(rng) < 0.08 ? 0.9 * normal(rng) : 0.0;
        for (int k = 7; k < kPrograms; ++k)
            loading[k] = kWeights[k - 7] * normal(rng);
        double mean = 0.0;
        for (std::uint32_t a = 0; a < kArrays; ++a) {
            double v = 0.0;
            for (int k = 0; k < kPrograms; ++k)
                v += programs[a][k] * loading[k];
            row[a] = scale * v + noise * normal(rng);
            mean += row[a] / kArrays;
        }
        for (std::uint32_t a = 0; a < kArrays; ++a)
            values[std::size_t(g) * kArrays + a] =
                static_cast<float>(std::round((row[a] - mean + level) * 1e4) / 1e4);
    }
    return values;
}

// The time of the last status text the training sent: its end.
class TrainingClock : public CalculationInterfaceBase {
public:
    void SetRunning(bool r) override { running.store(r); }
    const std::atomic<bool>* RunningFlag() const override { return &running; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override { last = std::chrono::steady_clock::now(); }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    std::atomic<bool> running{true};
    std::chrono::steady_clock::time_point last;
};

struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

// The chip in a session, with the subsets of every fold (without the array, and of the array alone).
struct ChipStudy : Installed {
    ChipStudy() {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(kGenes) + ", " + std::to_string(kArrays) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); ColGroupAdd(\"B\"); ColGroupAdd(\"T\"); integer c; for c = 0 to " +
            std::to_string(kB - 1) + " do ColGroupSetIdx(c, \"B\"); for c = " + std::to_string(kB) + " to " +
            std::to_string(kArrays - 1) + " do ColGroupSetIdx(c, \"T\"); 0");
        values = ChipValues();
        session::LayerData& layer =
            static_cast<session::KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
        for (std::uint32_t g = 0; g < kGenes; ++g)
            for (std::uint32_t a = 0; a < kArrays; ++a)
                layer.At(g, a) = KElement(values[std::size_t(g) * kArrays + a], 0.1f);
        for (std::uint32_t f = 0; f < kArrays; ++f) {
            const std::string n = std::to_string(f), q = "SetQuery(" + std::to_string(f + 1) + ")";
            MakeSubset("fold" + n, "not(" + q + ")");
            MakeSubset("held" + n, q);
        }
    }

    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }

    void MakeSubset(const std::string& name, const std::string& columns) {
        script::VariableRecord* v = session.CreateVariable(script::GetType<session::KSubsetAccess>(), name);
        session.InstallByType(*v);
        script::KProgram p = session.NewProgram();
        p.SetSource("MakeSubset(" + name + ", 'Complete set', TrivialQuery, " + columns + ")");
        session.AddProgram(p);
        session.RunProgram(p);
    }

    struct Fold {
        int group = -1;
        double seconds = 0.0, training = 0.0;
    };

    // The held-out array's group number (0: none) from the machine trained without it.
    Fold RunFold(std::uint32_t array, const std::string& call) {
        const std::string n = std::to_string(array);
        script::KProgram p = session.NewProgram();
        p.SetSource(call + "(\"" + file + "\", GroupByName(\"Array_group\"), fold" + n +
                    ", LayerByName(\"expr\"), 0, " + parameters + "); BestMatchToClassifier(\"" + file +
                    "\", held" + n + ", LayerByName(\"expr\"), 0.0)");
        TrainingClock clock;
        Fold fold;
        const auto start = std::chrono::steady_clock::now();
        p.Run(ProgressLink(&clock));
        const auto end = std::chrono::steady_clock::now();
        fold.seconds = std::chrono::duration<double>(end - start).count();
        fold.training = std::chrono::duration<double>(clock.last - start).count();
        const script::KObject* r = p.GetResultValue();
        fold.group =
            r && r->value ? static_cast<int>(static_cast<const RefTable*>(r->value)->At(array).value) : -1;
        return fold;
    }

    // Arrays by genes, as the peer reads them.
    std::vector<double> PeerValues() const {
        std::vector<double> v(std::size_t(kArrays) * kGenes);
        for (std::uint32_t a = 0; a < kArrays; ++a)
            for (std::uint32_t g = 0; g < kGenes; ++g)
                v[std::size_t(a) * kGenes + g] = values[std::size_t(g) * kArrays + a];
        return v;
    }

    session::Session session;
    std::vector<float> values;
    peer_run::Folder folder;
    std::string file = (folder.path / "fold.CLS").string();
    std::string parameters;
};

ChipStudy& Study() {
    static ChipStudy study;
    return study;
}

void LeaveOneOut(benchmark::State& state, bool radial) {
    ChipStudy& study = Study();
    const std::string call = radial ? "CreateRbfSvm" : "CreateLinearSvm";
    const double cost = radial ? 2.0 : 1.0;
    study.parameters = radial ? "2.0, 0.001, 0.1, " + std::to_string(kGenes) + ".0" : "1.0, 0.001, 0.1";
    for (auto _ : state) {
        int wrong = 0;
        double ours = 0.0, training = 0.0;
        for (std::uint32_t a = 0; a < kArrays; ++a) {
            const ChipStudy::Fold f = study.RunFold(a, call);
            wrong += f.group != (a < kB ? 1 : 2);
            ours += f.seconds;
            training += f.training;
        }
        state.SetIterationTime(ours);
        std::printf(
            "%s %u x %u: ours %.3f s (training %.3f s, %.1f ms a fold; the rest %.3f s, %.1f ms a fold; "
            "risk %.3f)",
            radial ? "radial" : "linear", kArrays, kGenes, ours, training, 1e3 * training / kArrays,
            ours - training, 1e3 * (ours - training) / kArrays, double(wrong) / kArrays);
        state.counters["training_ms_per_fold"] = 1e3 * training / kArrays;
        state.counters["rest_ms_per_fold"] = 1e3 * (ours - training) / kArrays;
        if (peer_run::Rscript().empty()) {
            std::printf("; peer (R with e1071) not installed\n");
            continue;
        }
        const auto values = study.folder.path / "values.f64";
        peer_run::WriteDoubles(values, study.PeerValues());
        std::ostringstream command;
        command << peer_run::Rscript() << " " << peer_run::Write(study.folder.path / "peer.R", kPeerScript)
                << " " << values.string() << " " << kArrays << " " << kGenes << " "
                << (radial ? "radial" : "linear") << " " << cost << " " << kB;
        const std::string out = peer_run::Output(command.str());
        double theirs = 0.0, risk = 0.0;
        if (std::sscanf(out.c_str(), "%lf %lf", &theirs, &risk) != 2 || theirs <= 0.0) {
            std::printf("; the peer failed\n");
            continue;
        }
        std::printf(", peer %.3f s (risk %.3f), ratio %.2f\n", theirs, risk, theirs / ours);
        state.counters["ratio"] = theirs / ours;
    }
    state.SetLabel(std::to_string(kArrays) + " arrays x " + std::to_string(kGenes) +
                   " genes, B against T; ratio = peer / ours");
}

void BM_LinearLeaveOneOut_AgainstPeer(benchmark::State& state) {
    LeaveOneOut(state, false);
}
void BM_RadialLeaveOneOut_AgainstPeer(benchmark::State& state) {
    LeaveOneOut(state, true);
}

} // namespace

BENCHMARK(BM_LinearLeaveOneOut_AgainstPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RadialLeaveOneOut_AgainstPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
