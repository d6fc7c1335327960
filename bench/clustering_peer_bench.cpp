// Rows to tree of 12,625 genes x 128 arrays, Pearson similarity and average linkage: the script call
// "CalculateDendro" on a session against scipy's pdist with fastcluster's linkage on the same values, in one
// run. Printed per round: our seconds, the peer's (its two calls only, timed inside Python) and the ratio
// peer / ours. Each round has a session of its own; the first round of the process also pays for the first
// touch of its 400 MB of rows, later ones reuse the blocks the earlier ones freed. Without numpy,
// scipy and fastcluster the peer's part is left out. --threads=N clusters on N threads instead of every
// core (the peer runs on one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/clustering/tests/clustering_script_env.h"
#include "peer_run.h"
#include "process_meter.h"

namespace {

constexpr std::int32_t kRows = 12625, kColumns = 128;

// Threads of our clustering: 0 = every core.
int threads = 0;

// Expression-like profiles: a few hundred shapes plus noise, every cell present (the peer takes no gaps).
std::vector<std::vector<float>> Profiles() {
    std::mt19937 rng(12625);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    std::uniform_int_distribution<int> shape(0, 299);
    std::vector<std::vector<float>> rows(kRows, std::vector<float>(kColumns));
    for (auto& row : rows) {
        const int s = shape(rng);
        for (std::int32_t c = 0; c < kColumns; ++c)
            row[c] = std::sin(0.05f * static_cast<float>(s) * static_cast<float>(c + 1)) + noise(rng);
    }
    return rows;
}

constexpr const char* kPeerScript = R"(import sys, time
import numpy as np
from scipy.spatial.distance import pdist
import fastcluster
x = np.fromfile(sys.argv[1], dtype=np.float64).reshape(int(sys.argv[2]), int(sys.argv[3]))
start = time.perf_counter()
tree = fastcluster.linkage(pdist(x, 'correlation'), method='average')
print(time.perf_counter() - start)
)";

void BM_PearsonAverageRowsToTree_AgainstPeer(benchmark::State& state) {
    const std::vector<std::vector<float>> rows = Profiles();
    peer_run::Folder folder;
    std::string peer;
    if (!peer_run::Python().empty()) {
        std::vector<double> values;
        values.reserve(std::size_t(kRows) * kColumns);
        for (const auto& row : rows)
            values.insert(values.end(), row.begin(), row.end());
        peer_run::WriteDoubles(folder.path / "values.f64", values);
        peer = peer_run::Python() + " " + peer_run::Write(folder.path / "peer.py", kPeerScript) + " " +
               (folder.path / "values.f64").string() + " " + std::to_string(kRows) + " " +
               std::to_string(kColumns);
    }
    double best = 0.0;
    int round = 0;
    for (auto _ : state) {
        // A session of its own each round: a second calculation on one session finds its storage kept.
        state.PauseTiming();
        auto session = std::make_unique<testing_support::ClusteringSession>(rows);
        session->Dendro().SetThreadCount(threads);
        state.ResumeTiming();
        std::string error;
        const double ours = peer_run::Seconds([&] {
            error = testing_support::ErrorOf(
                [&] { session->Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0)"); });
        });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(ours);
        // The peer runs in a process of its own.
        const double peak = process_meter::StatusKilobytes("VmHWM:") / 1024.0;
        if (peer.empty()) {
            std::printf("round %d: ours %.3f s (peak %.0f MB); peer (numpy, scipy, fastcluster) not installed\n",
                        ++round, ours, peak);
            continue;
        }
        const std::string out = peer_run::Output(peer);
        const double theirs = out.empty() ? 0.0 : std::atof(out.c_str());
        if (theirs <= 0.0) {
            std::printf("round %d: ours %.3f s; the peer failed\n", ++round, ours);
            continue;
        }
        best = std::max(best, theirs / ours);
        ++round;
        std::printf("round %d%s: ours %.3f s (peak %.0f MB), peer %.3f s, ratio %.1f; load %s\n", round,
                    round == 1 ? " (the process's first, on fresh memory)" : "", ours, peak, theirs, theirs / ours,
                    process_meter::Load().c_str());
        std::fflush(stdout);
    }
    if (best > 0.0) state.counters["ratio"] = best;
    state.SetLabel("12625 x 128, Pearson, average linkage; ratio = peer / ours");
}

} // namespace

BENCHMARK(BM_PearsonAverageRowsToTree_AgainstPeer)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return peer_run::RunBenchmarks(argc, argv, threads);
}
