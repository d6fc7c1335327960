// Rows to tree of a whole gene chip, Pearson similarity and average linkage: the script call
// "CalculateDendro" on a session of 50 expression patterns plus noise, timed, with the peak resident
// memory of the process against the similarity matrix's own size (n (n + 1) bytes) and a fingerprint
// of the tree, so that two builds can be compared. Printed: the machine's cores and load, the time of
// each phase, the peak, and the fingerprint.
//
// By default 20,000 genes x 200 arrays, which `make bench` runs in seconds (a size that works in the
// matrix's own block rather than beside it). A whole modern chip is opt-in, as it takes some 4.5 GB:
//   clustering_memory_bench --genes=54675 --arrays=200
// (--genes and --arrays take any sizes; the peer's 11.6 GB at that size keeps it out of this run).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/clustering/tests/clustering_script_env.h"

namespace {

// A line of /proc/self/status in kilobytes.
long StatusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
    return 0;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The phases of the calculation as its status texts name them, with the time each began.
class PhaseClock : public CalculationInterfaceBase {
public:
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        // A phase's first text has no percentage.
        if (text.find('%') != std::string::npos) return;
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::printf("  %7.2f s  %s (resident %ld MB)\n", at, text.c_str(), StatusKilobytes("VmRSS:") / 1024);
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    void Start() { start_ = std::chrono::steady_clock::now(); }

private:
    std::atomic<bool> running_{true};
    std::chrono::steady_clock::time_point start_;
};

std::uint64_t Fingerprint(const DendroNode* root) {
    std::uint64_t h = 1469598103934665603ull;
    std::vector<const DendroNode*> stack{root};
    while (!stack.empty()) {
        const DendroNode* x = stack.back();
        stack.pop_back();
        for (std::int64_t v : {x->leafIndex, x->distance, x->branchLength, x->leafCount})
            for (int b = 0; b < 8; ++b) {
                h ^= static_cast<std::uint64_t>(v >> (8 * b)) & 0xFF;
                h *= 1099511628211ull;
            }
        if (x->first) {
            stack.push_back(x->second.get());
            stack.push_back(x->first.get());
        }
    }
    return h;
}

int Argument(int argc, char** argv, const char* name, int fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0) return std::atoi(argv[i] + length);
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int genes = Argument(argc, argv, "--genes=", 20000);
    const int arrays = Argument(argc, argv, "--arrays=", 200);
    if (genes < 2 || arrays < 2) {
        std::fprintf(stderr, "usage: %s [--genes=N] [--arrays=M]\n", argv[0]);
        return 2;
    }
    std::printf("%u cores, load %s; %d genes x %d arrays, Pearson, average linkage\n",
                std::thread::hardware_concurrency(), Load().c_str(), genes, arrays);
    std::unique_ptr<testing_support::ClusteringSession> session;
    {
        std::mt19937 rng(54675);
        std::normal_distribution<float> unit(0.0f, 1.0f), noise(0.0f, 0.5f);
        std::vector<std::vector<float>> patterns(50, std::vector<float>(static_cast<std::size_t>(arrays)));
        for (auto& p : patterns)
            for (auto& v : p)
                v = unit(rng);
        std::vector<std::vector<float>> rows(static_cast<std::size_t>(genes),
                                             std::vector<float>(static_cast<std::size_t>(arrays)));
        for (auto& r : rows) {
            const auto& p = patterns[rng() % patterns.size()];
            for (std::size_t c = 0; c < r.size(); ++c)
                r[c] = p[c] + noise(rng);
        }
        session = std::make_unique<testing_support::ClusteringSession>(rows);
    }
    // The peak from here on: the session's own data and everything the call takes.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS:");
    PhaseClock clock;
    clock.Start();
    const auto start = std::chrono::steady_clock::now();
    const std::string error = testing_support::ErrorOf([&] {
        session->Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0)", ProgressLink(&clock));
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKilobytes("VmHWM:");
    if (!error.empty()) {
        std::printf("refused after %.2f s: %s\n", seconds, error.c_str());
        return 1;
    }
    const double matrix = double(genes) * (double(genes) + 1.0);
    const DendroNode* root = session->Dendro().Root();
    std::printf(
        "%.2f s; peak resident %.0f MB (%.0f MB before the call), matrix %.0f MB: peak / matrix %.2f\n",
        seconds, peak / 1024.0, before / 1024.0, matrix / 1048576.0, peak * 1024.0 / matrix);
    std::printf("tree of %d leaves, fingerprint %016llx\n", root ? root->leafCount : 0,
                static_cast<unsigned long long>(root ? Fingerprint(root) : 0));
    return root ? 0 : 1;
}
