// Stored names to files: separators unified, case-blind matching part by part when the exact name fails.
#include "import/engine/local_file.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace import {

namespace {

// Folds case one byte at a time, so it does not pair upper and lower case of multi-byte
// characters.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: std::tolower is undefined for a negative char.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::filesystem::path LocalFile(std::string_view stored) {
    std::string text(stored);
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::filesystem::path path(text);
    std::error_code ec;
    if (text.empty() || std::filesystem::exists(path, ec)) return path;

    // Stored "Data\RUN.txt" with data/run.TXT on disk is rebuilt part by part as "data/run.TXT";
    // an absolute name keeps its root.
    std::filesystem::path resolved = path.has_root_path() ? path.root_path() : std::filesystem::path();
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::string name = part.string();
        std::filesystem::path next = resolved / part;
        // Directory iteration never yields "." or "..", so the search below could not find them.
        if (name == "." || name == ".." || std::filesystem::exists(next, ec)) {
            resolved = std::move(next);
            continue;
        }
        // An empty path cannot be listed, so a relative name's first part is sought in the working
        // directory.
        const std::filesystem::path folder = resolved.empty() ? std::filesystem::path(".") : resolved;
        bool found = false;
        // Listing order is unspecified: of several names differing only in case, any may win. An
        // unreadable folder counts as no match.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string candidate = it->path().filename().string();
            if (SameNoCase(candidate, name)) {
                resolved /= candidate;
                found = true;
                break;
            }
        }
        // One unmatched part drops the whole partial result.
        if (!found) return path;
    }
    return resolved;
}

std::string NamingFile(std::string text, std::string_view stored) {
    if (stored.empty()) return text;
    return text + "\nFile: " + LocalFile(stored).string();
}

} // namespace import
