// What a call costs the process beyond its time, read from /proc: the machine's load, the peak resident
// memory, and the fresh memory the call faults in (pages the system zeroes for it), with the user and
// system time it takes on all threads.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace process_meter {

// The three load averages.
inline std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// A line of /proc/self/status in kilobytes.
inline long StatusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
    return 0;
}

// The process's minor page faults so far (/proc/self/stat, field 10). A fault of a huge page counts once.
inline long long MinorFaults() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it start past its closing parenthesis.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int k = 3; k <= 10 && (fields >> field); ++k)
        if (k == 10) return std::atoll(field.c_str());
    return 0;
}

inline long ResidentPages() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident;
}

// From Start to Stop: the growths of the resident set added up, sampled every millisecond, which is the
// fresh memory faulted in (memory given back and faulted in again counts each time; a return and a new
// fault within one millisecond escape it, so it is a lower bound), the minor faults, and the user and
// system seconds of all threads (the system zeroing fresh pages shows in the latter).
class FaultMeter {
public:
    void Start() {
        faults_ = MinorFaults();
        times_ = Times();
        grown_ = 0;
        stop_ = false;
        sampler_ = std::thread([this] {
            long last = ResidentPages();
            while (!stop_.load()) {
                const long now = ResidentPages();
                if (now > last) grown_ += now - last;
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const long now = ResidentPages();
            if (now > last) grown_ += now - last;
        });
    }
    void Stop() {
        stop_ = true;
        sampler_.join();
        faults_ = MinorFaults() - faults_;
        const auto [user, system] = Times();
        times_ = {user - times_.first, system - times_.second};
    }
    double FaultedMb() const { return double(grown_) * double(sysconf(_SC_PAGESIZE)) / 1048576.0; }
    long long Faults() const { return faults_; }
    double UserSeconds() const { return times_.first; }
    double SystemSeconds() const { return times_.second; }

private:
    static std::pair<double, double> Times() {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        return {seconds(use.ru_utime), seconds(use.ru_stime)};
    }

    long long faults_ = 0;
    std::pair<double, double> times_;
    long grown_ = 0;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// "--threads=N" among the arguments, else 0 (every core); the argument is taken out of the list.
inline int TakeThreads(int& argc, char** argv) {
    int threads = 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = std::atoi(argv[i] + 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return threads;
}

} // namespace process_meter
