// Principal components and discriminant analysis as a script calls them on a session, against R's prcomp and
// MASS::lda on the same values in one run: the leukaemia study's 38 arrays over 3,051 genes, a study of 121
// samples over 20 markers in three groups, and the large shapes of a gene study (12,625 x 128 both ways,
// 5,000 samples over 100 genes in four groups). Printed per shape: the median of our calls (each a fresh
// script on the session that finds the part to calculate), the peer's median (timed inside R, the matrix
// already in hand), the ratio peer / ours and the machine's load. Without Rscript and MASS the peer's part is
// left out.
// --threads=N calculates on N threads instead of every core (R runs on one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analysis/multivariate/pca.h"
#include "foundation/progress_link.h"
#include "peer_run.h"
#include "process_meter.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;

namespace {

int threads = 0;

struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

// A session of `rows` x `columns` expression-like values (a gene level, array effects and noise); with
// `groups` > 0 the rows fall into that many row groups in turn, each with a shift of its own in every fifth
// column.
struct Study : Installed {
    Study(std::uint32_t rows, std::uint32_t columns, int groups = 0) : rows(rows), columns(columns) {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(rows) + ", " + std::to_string(columns) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); 0");
        LayerData& layer = Layer().GetData();
        values.resize(std::size_t(rows) * columns);
        std::mt19937 rng(rows * 131u + columns);
        std::normal_distribution<double> noise(0.0, 0.3);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c) {
                const int g = groups > 0 ? GroupOf(r, groups) : 0;
                const double shift = c % 5 == 0 ? 0.8 * g : 0.0;
                const double v =
                    8.0 + std::sin(0.013 * r) * 2 + std::cos(0.7 * c + 0.002 * r) + shift + noise(rng);
                layer.At(r, c) = KElement(static_cast<float>(v), 0.1f);
                values[std::size_t(r) * columns + c] = static_cast<float>(v);
            }
        if (groups > 0) {
            std::string text;
            for (int g = 0; g < groups; ++g)
                text += "GroupAdd(\"g" + std::to_string(g) + "\"); ";
            text += "integer i; ";
            for (int g = 0; g < groups; ++g)
                text += "for i = " + std::to_string(GroupBegin(g, groups)) + " to " +
                        std::to_string(GroupBegin(g + 1, groups) - 1) + " do GroupSetIdx(i, \"g" +
                        std::to_string(g) + "\"); ";
            Run(text + "0");
            for (std::uint32_t r = 0; r < rows; ++r)
                labels.push_back(static_cast<double>(GroupOf(r, groups)));
        }
    }
    // The groups take consecutive runs of rows.
    std::uint32_t GroupBegin(int g, int groups) const {
        return static_cast<std::uint32_t>(std::uint64_t(rows) * static_cast<std::uint64_t>(g) /
                                          static_cast<std::uint64_t>(groups));
    }
    int GroupOf(std::uint32_t r, int groups) const {
        int g = 0;
        while (g + 1 < groups && GroupBegin(g + 1, groups) <= r)
            ++g;
        return g;
    }
    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    KSubsetAccess& Subset() {
        return *static_cast<KSubsetAccess*>(session.FindVariable("Complete set")->Value());
    }
    KLayerAccess& Layer() { return *static_cast<KLayerAccess*>(session.FindVariable("expr")->Value()); }

    const std::uint32_t rows, columns;
    // The layer's values, row by row, as the peer reads them (single precision, as the layer holds them).
    std::vector<float> values;
    std::vector<double> labels;
    Session session;
};

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// In R: the matrix of the layer (rows x columns), the call `what` repeated `reps` times after one to warm up;
// prints the median seconds of one call.
constexpr const char* kPeerScript = R"(args <- commandArgs(TRUE)
suppressMessages(library(MASS))
r <- as.integer(args[2]); cc <- as.integer(args[3])
x <- matrix(readBin(args[1], "double", n = r * cc), nrow = r, ncol = cc, byrow = TRUE)
what <- args[4]; reps <- as.integer(args[5])
tx <- t(x)
g <- if (length(args) > 5) factor(readBin(args[6], "double", n = r)) else NULL
f <- switch(what, rows = function() prcomp(x), columns = function() prcomp(tx), lda = function() lda(x, g))
invisible(f())
times <- numeric(reps)
for (i in seq_len(reps)) {
  start <- Sys.time(); invisible(f()); times[i] <- as.numeric(Sys.time() - start, units = "secs")
}
cat(median(times), "\n")
)";

// what: "rows" (the rows are the entries), "columns" (the columns are), "lda" (a discriminant analysis of the
// rows by their groups).
void Compare(benchmark::State& state, Study& study, const std::string& what, int reps) {
    const bool rows = what != "columns";
    const std::string settings = "('Complete set', LayerByName(\"expr\"), true, false, false, true, false";
    const std::string call = what == "lda"
                                 ? "GROUP g = GroupByName(GetCurrentGroup(true)); CalculateDiscrAna" +
                                       settings + ", g, false, true); 0"
                             : what == "rows" ? "CalculatePca" + settings + "); 0"
                                              : "CalculateTransPca" + settings + "); 0";
    Pca::SetThreadCount(threads);
    double ours = 0.0;
    for (auto _ : state) {
        std::vector<double> times;
        for (int k = 0; k <= reps; ++k) {
            state.PauseTiming();
            if (Pca* part = Pca::Find(study.Subset(), study.Layer(), rows)) part->Clear();
            state.ResumeTiming();
            const double t = peer_run::Seconds([&] { study.Run(call); });
            // The first call warms up, as the peer's does.
            if (k > 0) times.push_back(t);
        }
        ours = Median(times);
        state.SetIterationTime(ours);
    }
    Pca::SetThreadCount(0);
    const Pca* part = Pca::Find(study.Subset(), study.Layer(), rows);
    if (!part || !part->IsValid()) {
        state.SkipWithError("no result");
        return;
    }
    const std::string shape = std::to_string(rows ? study.rows : study.columns) + " x " +
                              std::to_string(rows ? study.columns : study.rows);
    state.SetLabel((what == "lda" ? "discriminant analysis " : "PCA ") + shape);
    if (peer_run::RscriptWith("MASS").empty()) {
        std::printf("%s %s: ours %.2f ms; peer (R with MASS) not installed; load %s\n",
                    what == "lda" ? "lda" : "pca", shape.c_str(), ours * 1e3, process_meter::Load().c_str());
        return;
    }
    peer_run::Folder folder;
    peer_run::WriteDoubles(folder.path / "values.f64",
                           std::vector<double>(study.values.begin(), study.values.end()));
    std::string command = peer_run::RscriptWith("MASS") + " " +
                          peer_run::Write(folder.path / "peer.R", kPeerScript) + " " +
                          (folder.path / "values.f64").string() + " " + std::to_string(study.rows) + " " +
                          std::to_string(study.columns) + " " + what + " " + std::to_string(reps);
    if (what == "lda") {
        peer_run::WriteDoubles(folder.path / "groups.f64", study.labels);
        command += " " + (folder.path / "groups.f64").string();
    }
    const std::string out = peer_run::Output(command);
    const double theirs = out.empty() ? 0.0 : std::atof(out.c_str());
    if (theirs <= 0.0) {
        std::printf("%s: ours %.2f ms; the peer failed\n", shape.c_str(), ours * 1e3);
        return;
    }
    state.counters["ratio"] = theirs / ours;
    std::printf("%s %s: ours %.2f ms, peer %.2f ms, ratio %.2f; load %s\n", what == "lda" ? "lda" : "pca",
                shape.c_str(), ours * 1e3, theirs * 1e3, theirs / ours, process_meter::Load().c_str());
    std::fflush(stdout);
}

void BM_Pca_38Arrays_3051Genes(benchmark::State& state) {
    static Study study(3051, 38);
    Compare(state, study, "columns", 50);
}
void BM_DiscriminantAnalysis_121Samples_20Markers(benchmark::State& state) {
    static Study study(121, 20, 3);
    Compare(state, study, "lda", 50);
}
void BM_Pca_12625Genes_128Arrays(benchmark::State& state) {
    static Study study(12625, 128);
    Compare(state, study, "rows", 5);
}
void BM_Pca_128Arrays_12625Genes(benchmark::State& state) {
    static Study study(12625, 128);
    Compare(state, study, "columns", 5);
}
void BM_DiscriminantAnalysis_5000Samples_100Genes(benchmark::State& state) {
    static Study study(5000, 100, 4);
    Compare(state, study, "lda", 5);
}

} // namespace

BENCHMARK(BM_Pca_38Arrays_3051Genes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscriminantAnalysis_121Samples_20Markers)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pca_12625Genes_128Arrays)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pca_128Arrays_12625Genes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscriminantAnalysis_5000Samples_100Genes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return peer_run::RunBenchmarks(argc, argv, threads);
}
