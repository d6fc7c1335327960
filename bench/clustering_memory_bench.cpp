// Rows to tree of a whole gene chip, Pearson similarity and average linkage: the script call
// "CalculateDendro" on a session of 50 expression patterns plus noise, timed, with the peak resident
// memory of the process against the similarity matrix's own size (n (n + 1) bytes) and a fingerprint
// of the tree, so that two builds can be compared. Printed: the machine's cores and load, the time of
// each phase with the longest wait between two of its checks for a stop, the peak, the fingerprint,
// and with --before=SECONDS the time against that of an earlier build on the same machine. Then the
// call is stopped in each phase (the similarities, the start and the middle of the agglomeration, the
// cells' recalculation) and the time from the stop to the call's return is printed, with whether the
// session kept no tree of the stopped run.
//
// By default 20,000 genes x 200 arrays, which `make bench` runs in seconds (a size that works in the
// matrix's own block rather than beside it). A whole modern chip is opt-in, as it takes some 4.5 GB:
//   clustering_memory_bench --genes=54675 --arrays=200
// (--genes and --arrays take any sizes; the peer's 11.6 GB at that size keeps it out of this run;
// --no-stops leaves the stopped runs out).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/clustering/tests/clustering_script_env.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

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

// The phase texts of the calculation in their order; the cells' recalculation after the agglomeration
// says "Calculating similarity values." again.
struct Phase {
    std::string text;
    double begin = 0.0;
    double longestWait = 0.0;
};

// The progress sink: the phases as their status texts name them, the longest time between two checks
// for a stop in each (every check asks for the flag), and a stop once the text of phase `stopPhase`
// reaches `stopPercent`.
class PhaseClock : public CalculationInterfaceBase {
public:
    PhaseClock(bool verbose, int stopPhase = -1, int stopPercent = 0)
        : verbose_(verbose), stopPhase_(stopPhase), stopPercent_(stopPercent) {}

    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override {
        std::lock_guard<std::mutex> hold(lock_);
        const double now = Since(start_);
        if (!phases_.empty()) phases_.back().longestWait = std::max(phases_.back().longestWait, now - lastCheck_);
        lastCheck_ = now;
        return &running_;
    }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        const double at = Since(start_);
        const std::size_t percentAt = text.find('%');
        if (percentAt == std::string::npos) {
            // A phase's first text has no percentage.
            std::lock_guard<std::mutex> hold(lock_);
            phases_.push_back({text, at, 0.0});
            if (verbose_)
                std::printf("  %7.2f s  %s (resident %ld MB)\n", at, text.c_str(), StatusKilobytes("VmRSS:") / 1024);
            if (static_cast<int>(phases_.size()) - 1 == stopPhase_ && stopPercent_ == 0) Stop();
            return;
        }
        const std::size_t colon = text.rfind(": ", percentAt);
        const int percent = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 2);
        std::lock_guard<std::mutex> hold(lock_);
        if (static_cast<int>(phases_.size()) - 1 == stopPhase_ && stopPercent_ > 0 && percent >= stopPercent_)
            Stop();
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    void Start() { start_ = Clock::now(); }
    const std::vector<Phase>& Phases() const { return phases_; }
    // The time of the stop from the start; negative when none was made.
    double StoppedAt() const { return stoppedAt_; }

private:
    void Stop() {
        if (stoppedAt_ >= 0.0) return;
        stoppedAt_ = Since(start_);
        running_ = false;
    }

    const bool verbose_;
    const int stopPhase_, stopPercent_;
    std::atomic<bool> running_{true};
    Clock::time_point start_ = Clock::now();
    mutable std::mutex lock_;
    mutable std::vector<Phase> phases_;
    mutable double lastCheck_ = 0.0;
    double stoppedAt_ = -1.0;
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

const char* Value(int argc, char** argv, const char* name) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0) return argv[i] + length;
    return nullptr;
}

bool Flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

std::vector<std::vector<float>> Rows(int genes, int arrays) {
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
    return rows;
}

constexpr const char* kCall = "CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0)";

} // namespace

int main(int argc, char** argv) {
    const char* genesText = Value(argc, argv, "--genes=");
    const char* arraysText = Value(argc, argv, "--arrays=");
    const char* beforeText = Value(argc, argv, "--before=");
    const int genes = genesText ? std::atoi(genesText) : 20000;
    const int arrays = arraysText ? std::atoi(arraysText) : 200;
    const double before = beforeText ? std::atof(beforeText) : 0.0;
    if (genes < 2 || arrays < 2) {
        std::fprintf(stderr, "usage: %s [--genes=N] [--arrays=M] [--before=SECONDS] [--no-stops]\n", argv[0]);
        return 2;
    }
    std::printf("%u cores, load %s; %d genes x %d arrays, Pearson, average linkage\n",
                std::thread::hardware_concurrency(), Load().c_str(), genes, arrays);
    const std::vector<std::vector<float>> rows = Rows(genes, arrays);
    auto session = std::make_unique<testing_support::ClusteringSession>(rows);
    // The peak from here on: the session's own data and everything the call takes.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long residentBefore = StatusKilobytes("VmRSS:");
    PhaseClock clock(true);
    clock.Start();
    const auto start = Clock::now();
    const std::string error = testing_support::ErrorOf([&] { session->Run(kCall, ProgressLink(&clock)); });
    const double seconds = Since(start);
    const long peak = StatusKilobytes("VmHWM:");
    if (!error.empty()) {
        std::printf("refused after %.2f s: %s\n", seconds, error.c_str());
        return 1;
    }
    const double matrix = double(genes) * (double(genes) + 1.0);
    const DendroNode* root = session->Dendro().Root();
    std::printf("%.2f s", seconds);
    if (before > 0.0) std::printf(" (%.2f s before: %.2f of that time)", before, seconds / before);
    std::printf("; peak resident %.0f MB (%.0f MB before the call), matrix %.0f MB: peak / matrix %.2f\n",
                peak / 1024.0, residentBefore / 1024.0, matrix / 1048576.0, peak * 1024.0 / matrix);
    std::printf("tree of %d leaves, fingerprint %016llx\n", root ? root->leafCount : 0,
                static_cast<unsigned long long>(root ? Fingerprint(root) : 0));
    std::printf("longest wait between two checks for a stop:\n");
    for (const Phase& p : clock.Phases())
        std::printf("  %-34s %8.1f ms\n", p.text.c_str(), p.longestWait * 1000.0);
    if (!root) return 1;
    if (Flag(argc, argv, "--no-stops")) return 0;

    // Stopped runs, each on a session of its own: phase 1 is the similarities, 2 the agglomeration, 3 the
    // cells' recalculation (phase 0 prepares the data).
    struct StopAt {
        const char* name;
        int phase, percent;
    };
    const StopAt stops[] = {{"similarities at 50 %", 1, 50},
                            {"agglomeration at its start", 2, 0},
                            {"agglomeration at 50 %", 2, 50},
                            {"recalculated cells at 50 %", 3, 50}};
    std::printf("stopped runs (time from the stop to the call's return):\n");
    int failures = 0;
    for (const StopAt& s : stops) {
        session.reset();
        session = std::make_unique<testing_support::ClusteringSession>(rows);
        PhaseClock stopper(false, s.phase, s.percent);
        stopper.Start();
        const auto callStart = Clock::now();
        const std::string stoppedError =
            testing_support::ErrorOf([&] { session->Run(kCall, ProgressLink(&stopper)); });
        const double returned = Since(callStart);
        const bool noTree = !session->Dendro().HasTree();
        if (stopper.StoppedAt() < 0.0) {
            std::printf("  %-28s not reached\n", s.name);
            ++failures;
            continue;
        }
        std::printf("  %-28s %8.1f ms (stopped %.2f s into the call)%s%s\n", s.name,
                    (returned - stopper.StoppedAt()) * 1000.0, stopper.StoppedAt(),
                    noTree ? "" : "; a tree was kept", stoppedError.empty() ? "" : ("; " + stoppedError).c_str());
        failures += noTree ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
