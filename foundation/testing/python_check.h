// Test helper: what a python3 script prints about a file, for the checks that read the program's output
// with a standard library's parser.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// Runs `script` on a file that holds `content` and gives what it printed. A failure to run the script is a
// test failure.
inline std::string PythonCheckOutput(const char* script, const std::string& content,
                                     const std::string& fileName) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("python-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "check.py", file = folder / fileName;
    std::ofstream(program, std::ios::binary) << script;
    std::ofstream(file, std::ios::binary) << content;
    std::string out;
    if (FILE* run = ::popen(("python3 '" + program.string() + "' '" + file.string() + "'").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;)
            out.append(buffer, n);
        EXPECT_EQ(::pclose(run), 0) << "python3 could not check " << fileName;
    } else {
        ADD_FAILURE() << "python3 could not be started";
    }
    std::filesystem::remove_all(folder);
    return out;
}

} // namespace testing_support
