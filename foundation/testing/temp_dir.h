// Test helper: a temporary folder of the running test's own, since CTest runs tests in parallel processes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A folder named after this process and the running test, created when missing.
inline std::filesystem::path TestTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "tarvex-" + std::to_string(::getpid());
    if (info)
        name += std::string("-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const auto dir = std::filesystem::path(::testing::TempDir()) / name;
    // Process ids come back: a folder left by an earlier run under the same id starts empty again.
    static std::string cleared;
    if (cleared != name) {
        std::filesystem::remove_all(dir);
        cleared = name;
    }
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace testing_support
