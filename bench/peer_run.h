// Running a peer library's script in the same benchmark run as our own call, so that the load of a shared
// machine falls on both sides of the ratio alike.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "foundation/process_heap.h"

#include "process_meter.h"

namespace peer_run {

// The first of the commands for which the probe succeeds; "" when none does (the peer is missing).
inline std::string FirstWorking(std::initializer_list<const char*> commands, const std::string& probe) {
    for (const char* c : commands)
        if (std::system((std::string(c) + " " + probe + " >/dev/null 2>&1").c_str()) == 0) return c;
    return "";
}

// A Python interpreter that has numpy, scipy and fastcluster.
inline const std::string& Python() {
    static const std::string found =
        FirstWorking({"python3", "/usr/bin/python3"}, "-c 'import numpy, scipy.spatial, fastcluster'");
    return found;
}

// Rscript with e1071.
inline const std::string& Rscript() {
    static const std::string found = FirstWorking({"Rscript"}, "-e 'suppressMessages(library(e1071))'");
    return found;
}

// Rscript with the R package `name`.
inline const std::string& RscriptWith(const std::string& name) {
    static std::map<std::string, std::string> found;
    auto it = found.find(name);
    if (it == found.end())
        it = found.emplace(name, FirstWorking({"Rscript"}, "-e 'suppressMessages(library(" + name + "))'"))
                 .first;
    return it->second;
}

// A folder of this run's peer files, removed at exit.
struct Folder {
    Folder()
        : path(std::filesystem::temp_directory_path() / ("tarvex-peer-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

inline std::string Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
    return file.string();
}

inline void WriteDoubles(const std::filesystem::path& file, const std::vector<double>& values) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// The command's output; empty when it failed.
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        if (::pclose(p) != 0) out.clear();
    }
    return out;
}

inline double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A benchmark's main: sets up the heap as the programs do, takes "--threads=N" out of the arguments into
// `threads` (0 = every core), prints it with the machine's load, and runs the benchmarks.
inline int RunBenchmarks(int argc, char** argv, int& threads) {
    foundation::KeepHeapForReuse();
    threads = process_meter::TakeThreads(argc, argv);
    std::printf("%s threads, load %s\n", threads > 0 ? std::to_string(threads).c_str() : "all",
                process_meter::Load().c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace peer_run
