// Rows to tree of a whole gene chip, Pearson similarity and average linkage: the script call
// "CalculateDendro" on a session of 50 expression patterns plus noise, timed, with the peak resident
// memory of the process against the similarity matrix's own size (n (n + 1) bytes) and a fingerprint
// of the tree, so that two builds can be compared. Printed: the machine's cores and load, the time of
// each phase with the longest wait between two of its checks for a stop, the peak, the fresh memory
// the call faults in with its user and system time, the fingerprint, with --before=SECONDS the time
// against that of an earlier build on the same machine, and the time the cells take when first read
// after a call that left them to be made. Then the call is stopped in each phase (in
// its middle, and the agglomeration also at its start) and the time from the stop to the call's return
// is printed, with whether the session kept no tree of the stopped run.
//
// By default 20,000 genes x 200 arrays, which `make bench` runs in seconds (a size that works in the
// matrix's own block rather than beside it). A whole modern chip is opt-in, as it takes some 4.5 GB:
//   clustering_memory_bench --genes=54675 --arrays=200
// (--genes and --arrays take any sizes; the peer's 11.6 GB at that size keeps it out of this run;
// --threads=N clusters on N threads instead of every core; --linkage=N takes linkage N, 0 to 3, instead of
// average linkage; --missing=PERCENT leaves that share of the cells absent, as in a study of sparse
// measurements: `--genes=20000 --arrays=50 --missing=90` against `--missing=30`; --no-stops leaves the
// stopped runs out).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "process_meter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The phase texts of the calculation in their order.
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
        if (!phases_.empty())
            phases_.back().longestWait = std::max(phases_.back().longestWait, now - lastCheck_);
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
                std::printf("  %7.2f s  %s (resident %ld MB)\n", at, text.c_str(),
                            process_meter::StatusKilobytes("VmRSS:") / 1024);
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

// `missing` percent of the cells absent, drawn apart from the values, so the present ones stay as they are.
std::vector<std::vector<float>> Rows(int genes, int arrays, double missing) {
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
    if (missing > 0.0) {
        std::mt19937 gaps(50);
        std::uniform_real_distribution<double> draw(0.0, 100.0);
        for (auto& r : rows)
            for (auto& v : r)
                if (draw(gaps) < missing) v = NAN;
    }
    return rows;
}

std::string Call(int linkage) {
    return "CalculateDendro(S, L, clustAlgoFunc_" + std::to_string(linkage) + ", clustMetricFunc_0)";
}

const char* const kLinkageNames[] = {"average linkage", "Ward", "single linkage", "complete linkage"};

} // namespace

int main(int argc, char** argv) {
    const int threads = process_meter::TakeThreads(argc, argv);
    const char* genesText = Value(argc, argv, "--genes=");
    const char* arraysText = Value(argc, argv, "--arrays=");
    const char* beforeText = Value(argc, argv, "--before=");
    const char* linkageText = Value(argc, argv, "--linkage=");
    const char* missingText = Value(argc, argv, "--missing=");
    const double missing = missingText ? std::atof(missingText) : 0.0;
    const int linkage = linkageText ? std::atoi(linkageText) : 0;
    const int genes = genesText ? std::atoi(genesText) : 20000;
    const int arrays = arraysText ? std::atoi(arraysText) : 200;
    const double before = beforeText ? std::atof(beforeText) : 0.0;
    if (genes < 2 || arrays < 2 || threads < 0 || linkage < 0 || linkage > 3 || missing < 0.0 ||
        missing > 100.0) {
        std::fprintf(stderr,
                     "usage: %s [--genes=N] [--arrays=M] [--threads=N] [--linkage=0..3] [--missing=PERCENT] "
                     "[--before=SECONDS] [--no-stops]\n",
                     argv[0]);
        return 2;
    }
    std::printf(
        "%u cores, %s threads, load %s; %d genes x %d arrays, %g %% of the cells missing, Pearson, %s\n",
        std::thread::hardware_concurrency(), threads > 0 ? std::to_string(threads).c_str() : "all",
        process_meter::Load().c_str(), genes, arrays, missing, kLinkageNames[linkage]);
    const std::string call = Call(linkage);
    const std::vector<std::vector<float>> rows = Rows(genes, arrays, missing);
    auto session = std::make_unique<testing_support::ClusteringSession>(rows);
    session->Dendro().SetThreadCount(threads);
    // The peak from here on: the session's own data and everything the call takes.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long residentBefore = process_meter::StatusKilobytes("VmRSS:");
    PhaseClock clock(true);
    process_meter::FaultMeter meter;
    meter.Start();
    clock.Start();
    const auto start = Clock::now();
    const std::string error = testing_support::ErrorOf([&] { session->Run(call, ProgressLink(&clock)); });
    const double seconds = Since(start);
    meter.Stop();
    const long peak = process_meter::StatusKilobytes("VmHWM:");
    if (!error.empty()) {
        std::printf("refused after %.2f s: %s\n", seconds, error.c_str());
        return 1;
    }
    const double matrix = double(genes) * (double(genes) + 1.0);
    const DendroNode* root = session->Dendro().Root();
    std::printf("%.2f s", seconds);
    if (before > 0.0) std::printf(" (%.2f s before: %.2f of that time)", before, seconds / before);
    std::printf(" at load %s\n", process_meter::Load().c_str());
    std::printf("peak resident %.0f MB (%.0f MB before the call), matrix %.0f MB: peak / matrix %.2f\n",
                peak / 1024.0, residentBefore / 1024.0, matrix / 1048576.0, peak * 1024.0 / matrix);
    std::printf("fresh memory faulted in %.0f MB (%.2f times the matrix) in %lld faults; %.1f s user, %.1f s "
                "system\n",
                meter.FaultedMb(), meter.FaultedMb() * 1048576.0 / matrix, meter.Faults(),
                meter.UserSeconds(), meter.SystemSeconds());
    std::printf("tree of %d leaves, fingerprint %016llx\n", root ? root->leafCount : 0,
                static_cast<unsigned long long>(root ? Fingerprint(root) : 0));
    std::printf("phases (time, longest wait between two checks for a stop):\n");
    const std::vector<Phase>& phases = clock.Phases();
    for (std::size_t p = 0; p < phases.size(); ++p) {
        const double end = p + 1 < phases.size() ? phases[p + 1].begin : seconds;
        std::printf("  %-34s %7.2f s %8.1f ms\n", phases[p].text.c_str(), end - phases[p].begin,
                    phases[p].longestWait * 1000.0);
    }
    if (!root) return 1;
    // The call leaves the cells to be made when something first reads them (the similarity view, a
    // save): their cost, apart from the call's.
    if (session->Dendro().CellsToMake()) {
        const auto read = Clock::now();
        const bool made = session->Dendro().Matrix().HasCells();
        std::printf("the cells read after the call: %.2f s%s\n", Since(read), made ? "" : " (no cells)");
    }
    if (Flag(argc, argv, "--no-stops")) return 0;

    // Stopped runs, each on a session of its own: every phase after the data's preparation at its middle,
    // and the agglomeration also at its start.
    struct StopAt {
        std::string name;
        int phase, percent;
    };
    std::vector<StopAt> stops;
    for (std::size_t p = 1; p < phases.size(); ++p) {
        const std::string& text = phases[p].text;
        const std::string name = text.substr(0, text.find_last_not_of(".") + 1);
        if (text.rfind("Calculating dendrogram", 0) == 0)
            stops.push_back({name + " at its start", static_cast<int>(p), 0});
        stops.push_back({name + " at 50 %", static_cast<int>(p), 50});
    }
    std::printf("stopped runs (time from the stop to the call's return):\n");
    int failures = 0;
    for (const StopAt& s : stops) {
        session.reset();
        session = std::make_unique<testing_support::ClusteringSession>(rows);
        session->Dendro().SetThreadCount(threads);
        PhaseClock stopper(false, s.phase, s.percent);
        stopper.Start();
        const auto callStart = Clock::now();
        const std::string stoppedError =
            testing_support::ErrorOf([&] { session->Run(call, ProgressLink(&stopper)); });
        const double returned = Since(callStart);
        const bool noTree = !session->Dendro().HasTree();
        if (stopper.StoppedAt() < 0.0) {
            std::printf("  %-44s not reached\n", s.name.c_str());
            ++failures;
            continue;
        }
        std::printf("  %-44s %8.1f ms (stopped %.2f s into the call)%s%s\n", s.name.c_str(),
                    (returned - stopper.StoppedAt()) * 1000.0, stopper.StoppedAt(),
                    noTree ? "" : "; a tree was kept",
                    stoppedError.empty() ? "" : ("; " + stoppedError).c_str());
        failures += noTree ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
