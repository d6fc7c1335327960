// Unpacking zip archives and gzip-compressed files into a folder, refusing items that would land outside it.
#include "script/runtime/archive_unpack.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/regular_file.h"
#include "script/core/error.h"

namespace script {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGzipFailure = "Error reading zip file. Please unzip manually.";
constexpr std::size_t kChunk = 1 << 16;

std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Lexically inside `root`, and still inside once links of the folders on the way are followed.
bool StaysInside(const fs::path& root, const fs::path& target) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path real = fs::weakly_canonical(target, ec);
    if (ec) return false;
    auto b = base.begin();
    auto r = real.begin();
    for (; b != base.end() && !b->empty(); ++b, ++r)
        if (r == real.end() || *b != *r) return false;
    return true;
}

// The DOS date of the item, as local time.
void SetItemTime(const fs::path& file, const unz_file_info64& info) {
    std::tm t{};
    t.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
    t.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
    t.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
    t.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
    t.tm_min = static_cast<int>(info.tmu_date.tm_min);
    t.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) return;
    const auto system = std::chrono::system_clock::from_time_t(when);
    std::error_code ec;
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system), ec);
}

// Writes what `read` gives (chunk by chunk: a count, 0 at the end, below 0 on damage) beside the target
// and renames it over the target once complete, so a damaged source never leaves a half file behind.
template <class Read> bool WriteThroughPart(const fs::path& target, Read read) {
    // The rename would put a file in place of a pipe, a device or a folder of the same name.
    if (ExistsAsNonRegularFile(target)) return false;
    fs::path part = target;
    part += ".part~";
    bool ok = true;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        ok = static_cast<bool>(out);
        std::vector<char> buffer(kChunk);
        while (ok) {
            const int n = read(buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n < 0) ok = false;
            if (n <= 0) break;
            out.write(buffer.data(), n);
            ok = static_cast<bool>(out);
        }
        out.close();
        ok = ok && static_cast<bool>(out);
    }
    std::error_code ec;
    if (ok) fs::rename(part, target, ec);
    if (!ok || ec) {
        fs::remove(part, ec);
        return false;
    }
    return true;
}

bool ExtractCurrent(unzFile zip, const fs::path& target, const unz_file_info64& info,
                    const ProgressLink& progress) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    bool crcOk = true;
    const bool ok = WriteThroughPart(target, [&](char* buffer, unsigned size) {
        // A stopped calculation ends a long item too; its half is not kept.
        if (!progress.KeepGoing()) {
            unzCloseCurrentFile(zip);
            crcOk = false;
            return -1;
        }
        const int n = unzReadCurrentFile(zip, buffer, size);
        // The CRC is checked when the item is closed, before the file takes the target's name.
        if (n == 0 && unzCloseCurrentFile(zip) != UNZ_OK) {
            crcOk = false;
            return -1;
        }
        if (n < 0) {
            unzCloseCurrentFile(zip);
            crcOk = false;
        }
        return n;
    });
    if (!ok || !crcOk) return false;
    SetItemTime(target, info);
    return true;
}

bool UnpackZip(unzFile zip, const fs::path& destdir, const ProgressLink& progress) {
    std::error_code ec;
    fs::create_directories(destdir, ec);
    bool all = true;
    for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
        if (!progress.KeepGoing()) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            all = false;
            continue;
        }
        // The stored name length is a 16-bit field, so this buffer is bounded.
        std::vector<char> name(info.size_filename + 1, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            all = false;
            continue;
        }
        const std::string item = Slashed(std::string(name.data()));
        if (!IsSafeArchiveItemName(item)) {
            all = false;
            continue;
        }
        const fs::path target = destdir / fs::path(item);
        if (!StaysInside(destdir, target)) {
            all = false;
            continue;
        }
        if (item.back() == '/') {
            fs::create_directories(target, ec);
            if (ec) all = false;
            continue;
        }
        if (!ExtractCurrent(zip, target, info, progress)) all = false;
    }
    return all;
}

bool IsGzip(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[2] = {};
    in.read(reinterpret_cast<char*>(magic), 2);
    return in.gcount() == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// Decompresses `source` into `target` through a part file beside the target; false on any damage or stop.
bool Gunzip(const std::string& source, const fs::path& target, const ProgressLink& progress) {
    gzFile in = gzopen(source.c_str(), "rb");
    if (!in) return false;
    bool stopped = false;
    const bool ok = WriteThroughPart(target, [&](char* buffer, unsigned size) {
        if (!progress.KeepGoing()) {
            stopped = true;
            return -1;
        }
        const int n = gzread(in, buffer, size);
        int code = Z_OK;
        gzerror(in, &code);
        // A file cut short reads to its end without a read error; the stream's state tells.
        return n == 0 && code != Z_OK && code != Z_STREAM_END ? -1 : n;
    });
    return gzclose(in) == Z_OK && ok && !stopped;
}

// The decompressed file goes straight into the folder the caller allowed, under the archive's name without
// its extension; nothing is written beside the archive.
bool UnpackGzip(const std::string& zipname, const std::string& destdir, const ProgressLink& progress) {
    const std::string slashed = Slashed(zipname);
    const std::size_t slash = slashed.rfind('/');
    const std::size_t dot = zipname.rfind('.');
    // Without an extension the decompressed file would take the archive's own name.
    if (!IsGzip(zipname) || dot == std::string::npos || (slash != std::string::npos && dot < slash))
        throw KError(kGzipFailure);
    const std::string bare = slashed.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string leaf = bare.substr(0, bare.rfind('.'));
    // The folder name is expected to end with a separator; none is added.
    const std::string target = destdir + leaf;
    std::error_code ec;
    // A file of that name in the folder is kept.
    if (fs::exists(target, ec)) return true;
    const fs::path folder = fs::path(target).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (!Gunzip(zipname, target, progress)) {
        if (!progress.KeepGoing()) return false;
        throw KError(kGzipFailure);
    }
    return true;
}
} // namespace

bool IsSafeArchiveItemName(const std::string& name) {
    const std::string s = Slashed(name);
    if (s.empty() || s.front() == '/') return false;
    if (s.size() >= 2 && s[1] == ':') return false;
    std::size_t from = 0;
    while (from <= s.size()) {
        std::size_t to = s.find('/', from);
        if (to == std::string::npos) to = s.size();
        if (s.compare(from, to - from, "..") == 0 && to - from == 2) return false;
        from = to + 1;
    }
    return true;
}

bool UnpackArchive(const std::string& zipname, const std::string& destdir, const ProgressLink& progress) {
    if (unzFile zip = zipname.empty() ? nullptr : unzOpen64(zipname.c_str())) {
        const bool ok = UnpackZip(zip, fs::path(destdir), progress);
        unzClose(zip);
        return ok;
    }
    return UnpackGzip(zipname, destdir, progress);
}

} // namespace script
