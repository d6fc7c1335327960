// The program's folders on the XDG layout, with overrides by the program and by environment variables.
#include "platform/folders.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace platform {
namespace {

// These two names form the last folders of the data and config paths; a change makes the program
// look in new, empty folders.
constexpr const char* kMaker = "Norvane";
constexpr const char* kProduct = "Tarvex Orbo";

// A static inside a function is made on first use, and safely so when threads race, so folders can
// be set and asked for even while other files' globals are being built.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// One slot per Folder value, indexed by the value itself; an empty path means no override. A
// further Folder value needs a larger array.
std::array<std::filesystem::path, 5>& Overrides() {
    static std::array<std::filesystem::path, 5> o;
    return o;
}

// Turns "/a/b" into "/a/b/" and leaves "/a/b/" alone. An empty path stays empty, since callers
// read it as no folder found.
std::filesystem::path WithSeparator(const std::filesystem::path& p) {
    if (p.empty()) return p;
    std::filesystem::path out = p;
    if (out.has_filename()) out /= "";
    return out;
}

// An environment value; relative paths are ignored as the XDG layout asks.
std::filesystem::path AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    std::filesystem::path p(v);
    return p.is_absolute() ? p : std::filesystem::path();
}

std::filesystem::path Home() {
    std::filesystem::path h = AbsoluteEnv("HOME");
    return h;
}

// With the variable unset and HOME=/home/u, ".local/share" gives /home/u/.local/share followed by
// the two names above. Without a usable HOME the result is empty.
std::filesystem::path XdgBase(const char* variable, const char* fallbackUnderHome) {
    std::filesystem::path base = AbsoluteEnv(variable);
    if (base.empty()) {
        const std::filesystem::path home = Home();
        if (home.empty()) return {};
        base = home / fallbackUnderHome;
    }
    return base / kMaker / kProduct;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path.
std::filesystem::path UserDirsDesktop() {
    std::filesystem::path config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty() && !Home().empty()) config = Home() / ".config";
    if (config.empty()) return {};
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        // The key must stand at the very start, so lines commented out with # are passed over. The
        // first match decides, even if its value turns out unusable.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only the five characters of $HOME are replaced: "$HOME/Desktop" becomes /home/u +
        // "/Desktop". Other variables are not expanded.
        if (v.compare(0, 5, "$HOME") == 0)
            return Home().empty() ? std::filesystem::path()
                                  : std::filesystem::path(Home().string() + v.substr(5));
        std::filesystem::path p(v);
        return p.is_absolute() ? p : std::filesystem::path();
    }
    return {};
}

bool IsFolder(const std::filesystem::path& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

std::filesystem::path Default(Folder which) {
    switch (which) {
    case Folder::Startup:
        return XdgBase("XDG_DATA_HOME", ".local/share");
    case Folder::Config:
        return XdgBase("XDG_CONFIG_HOME", ".config");
    case Folder::Program: {
        std::error_code ec;
        // On Linux this link names the running executable, so the result does not depend on the
        // working directory.
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : exe.parent_path();
    }
    case Folder::Temp: {
        std::filesystem::path t = AbsoluteEnv("TMPDIR");
        return IsFolder(t) ? t : std::filesystem::path("/tmp");
    }
    case Folder::Desktop:
        // The user's own setting comes first, then Desktop under the home folder; a candidate that
        // is not an existing folder is passed over.
        for (const std::filesystem::path& p :
             {UserDirsDesktop(), Home().empty() ? std::filesystem::path() : Home() / "Desktop"})
            if (IsFolder(p)) return p;
        return {};
    }
    return {};
}

const char* EnvName(Folder which) {
    switch (which) {
    case Folder::Startup:
        return "TARVEX_STARTUP_DIR";
    case Folder::Program:
        return "TARVEX_PROGRAM_DIR";
    case Folder::Temp:
        return "TARVEX_TEMP_DIR";
    case Folder::Desktop:
        return "TARVEX_DESKTOP_DIR";
    case Folder::Config:
        return "TARVEX_CONFIG_DIR";
    }
    return "";
}

// mkdir -p with the private mode the XDG layout asks for; failures show later when a file is opened.
void Create(const std::filesystem::path& folder) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        // A path with a separator at its end yields an empty last part, which names no folder to
        // make.
        if (part.empty() || IsFolder(built)) continue;
        ::mkdir(built.c_str(), 0700);
    }
}

} // namespace

// An override set by the program wins over the environment variable, and that over the default.
// The lock covers only the copy of the override.
std::filesystem::path GetFolder(Folder which) {
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> lock(Lock());
        folder = Overrides()[static_cast<std::size_t>(which)];
    }
    if (folder.empty()) {
        const char* v = std::getenv(EnvName(which));
        if (v && *v) {
            // Unlike the XDG variables, a relative value is accepted here and taken from the
            // current working directory.
            std::error_code ec;
            folder = std::filesystem::absolute(v, ec);
        }
    }
    if (folder.empty()) folder = Default(which);
    if (!folder.empty() && (which == Folder::Startup || which == Folder::Config)) Create(folder);
    return WithSeparator(folder);
}

// An empty path removes the override. Others are made absolute now, so a later change of working
// directory does not move them.
void SetFolder(Folder which, const std::filesystem::path& folder) {
    std::filesystem::path p = folder;
    if (!p.empty()) {
        std::error_code ec;
        p = std::filesystem::absolute(p, ec);
    }
    std::lock_guard<std::mutex> lock(Lock());
    Overrides()[static_cast<std::size_t>(which)] = p;
}

std::filesystem::path HomeFolder() {
    const std::filesystem::path home = Home();
    if (!IsFolder(home)) return {};
    return home / "";
}

} // namespace platform
