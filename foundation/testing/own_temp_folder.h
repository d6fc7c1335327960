// Test helper: each test program works in a temporary folder of its own. What its tests, the code under test
// and the libraries write to the temporary folder lands there, and the folder goes when the program ends, so
// that a run of the suite leaves the temporary folder as it found it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

class OwnTempFolder {
public:
    OwnTempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            (base && *base == '/' ? std::string(base) : std::string("/tmp")) + "/tarvex-tests-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        owner_ = ::getpid();
        // TMPDIR for the program and Qt, TEST_TMPDIR for GoogleTest, which reads it first.
        ::setenv("TMPDIR", pattern.c_str(), 1);
        ::setenv("TEST_TMPDIR", pattern.c_str(), 1);
    }
    // A child made by fork that ends through exit() leaves the folder to the program that made it.
    ~OwnTempFolder() {
        if (path_.empty() || owner_ != ::getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OwnTempFolder(const OwnTempFolder&) = delete;
    OwnTempFolder& operator=(const OwnTempFolder&) = delete;

private:
    std::filesystem::path path_;
    pid_t owner_ = 0;
};

// Called first in main: the folder is made then and removed with the program's static objects, also when
// the program ends through exit().
inline void UseOwnTempFolder() {
    static OwnTempFolder folder;
}

} // namespace testing_support
