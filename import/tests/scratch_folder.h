// Test helpers: a private scratch folder removed afterwards, file text, and a sink that fails on purpose.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/byte_sink.h"

namespace import_test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvex_import_XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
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

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Passes writes on to another sink until the failAt-th, which fails (1-based).
class FailingSink : public ByteSink {
public:
    FailingSink(std::unique_ptr<ByteSink> inner, int failAt) : inner_(std::move(inner)), failAt_(failAt) {}
    bool Write(const char* data, std::size_t n) override {
        if (++writes_ == failAt_) return false;
        return inner_->Write(data, n);
    }
    bool Commit(std::string* error) override { return inner_->Commit(error); }
    std::string LastError() const override { return "injected write failure"; }

private:
    std::unique_ptr<ByteSink> inner_;
    int failAt_;
    int writes_ = 0;
};

} // namespace import_test
