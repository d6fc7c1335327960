// The program's own temporary folder: made on first use, removed as the program ends; what ended runs
// left is removed before it is made.
#include "platform/process_temp_folder.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/folders.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = "tarvex-orbo-";
// mkdtemp's six characters.
constexpr std::size_t kUniqueLength = 6;

// The folder of this run, removed with the program's other static objects. A child made by fork that
// ends through exit() must not take its parent's folder along: only the process that made it removes it.
struct OwnFolder {
    std::filesystem::path path;
    pid_t owner = 0;
    ~OwnFolder() {
        if (path.empty() || owner != ::getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The process a folder of this kind was made by; 0 when the name is not of this kind.
pid_t OwnerOf(const std::string& name) {
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
    std::size_t i = kPrefix.size();
    long long pid = 0;
    const std::size_t digitsFrom = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digitsFrom < 10)
        pid = pid * 10 + (name[i++] - '0');
    if (i == digitsFrom || i >= name.size() || name[i] != '-' || name.size() - i - 1 != kUniqueLength)
        return 0;
    if (pid <= 0 || pid > static_cast<long long>(INT32_MAX)) return 0;
    return static_cast<pid_t>(pid);
}

// A process that exists, also one of another user (which kill may not signal), counts as running.
bool IsRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

std::size_t RemoveEndedProcessFolders(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                           ec);
    if (ec) return 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path path = it->path();
        const pid_t pid = OwnerOf(path.filename().string());
        if (pid == 0 || pid == ::getpid() || IsRunning(pid)) continue;
        // Only a real folder of this user: the temporary folder is shared, and a link there may point at
        // anything.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::error_code gone;
        if (std::filesystem::remove_all(path, gone) > 0 && !gone) ++removed;
    }
    return removed;
}

std::filesystem::path ProcessTempFolder(std::string* error) {
    static std::mutex lock;
    static OwnFolder own;
    std::lock_guard<std::mutex> guard(lock);
    std::error_code ec;
    if (!own.path.empty() && own.owner == ::getpid() && std::filesystem::is_directory(own.path, ec))
        return own.path;
    const std::filesystem::path temp = TempFolder();
    RemoveEndedProcessFolders(temp);
    std::string pattern =
        (temp / (std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::string(kUniqueLength, 'X')))
            .string();
    if (!::mkdtemp(pattern.data())) {
        if (error) *error = "No folder could be made in " + temp.string() + ": " + std::strerror(errno);
        return {};
    }
    own.path = pattern;
    own.owner = ::getpid();
    return own.path;
}

} // namespace platform
