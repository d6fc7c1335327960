// Test helpers: a private scratch folder removed afterwards, file text, and a sink that fails on purpose.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/byte_sink.h"

namespace testing_support {

// Owns one folder under the system's temporary path for the lifetime of the object. Copying is off
// because two owners would both delete the same folder.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvex_import_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. If it
        // fails, the path stays empty.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The empty check skips removal when no folder was made, and the error code overload keeps
        // the destructor from throwing on file system errors.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Creates a sub-folder and gives its path.
    std::filesystem::path Folder(const std::string& name) const {
        std::filesystem::create_directories(path_ / name);
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// Binary mode leaves line ends untouched. A file that cannot be opened gives an empty string.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content, which lets a test change a file behind a reader's back.
inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace testing_support
