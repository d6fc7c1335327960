// The program's folders: its own data (start-up) folder, the program folder, temporary, desktop and
// settings folders, on the XDG layout.
#pragma once

#include <filesystem>

namespace platform {

enum class Folder {
    // Where the user's files live (CustomFunctions.xml, palettes.qxd, toolbar.cnf, stored queries):
    // $XDG_DATA_HOME/Norvane/Tarvex Orbo/. Test override: TARVEX_STARTUP_DIR.
    Startup,
    // The folder of the program file, for read-only files shipped with it; never written. TARVEX_PROGRAM_DIR.
    Program,
    // $TMPDIR or /tmp. TARVEX_TEMP_DIR.
    Temp,
    // The user's desktop folder when one exists, else empty. TARVEX_DESKTOP_DIR.
    Desktop,
    // Where the settings profile lives: $XDG_CONFIG_HOME/Norvane/Tarvex Orbo/. TARVEX_CONFIG_DIR.
    Config,
};

// The folder, ending in a separator so that a bare file name can be appended; empty when it cannot be
// found. A folder set by the program wins over the environment variable, which wins over the default.
// The start-up and settings folders are created (mode 0700) when missing.
std::filesystem::path GetFolder(Folder which);
// Sets the folder for this run; an empty path goes back to the environment and the default.
void SetFolder(Folder which, const std::filesystem::path& folder);

inline std::filesystem::path StartupFolder() {
    return GetFolder(Folder::Startup);
}
inline std::filesystem::path ProgramFolder() {
    return GetFolder(Folder::Program);
}
inline std::filesystem::path TempFolder() {
    return GetFolder(Folder::Temp);
}
inline std::filesystem::path DesktopFolder() {
    return GetFolder(Folder::Desktop);
}
inline std::filesystem::path ConfigFolder() {
    return GetFolder(Folder::Config);
}
// The user's home folder ($HOME when it is an absolute path to a folder), ending in a separator; else empty.
std::filesystem::path HomeFolder();

} // namespace platform
