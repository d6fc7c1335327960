// The program's own folder in the temporary folder, for files it hands to other programs, and the tidying
// of the folders that ended runs left there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// One folder per process, "tarvex-orbo-<pid>-XXXXXX" in the temporary folder, made private (0700) on first
// use and removed with all it holds when the program ends. A file handed to a program started without
// waiting (a viewer) stays readable as long as this program runs. Before the folder is made, the folders of
// this kind that processes no longer running left behind (a crash, a kill) are removed. Empty, with the
// reason, when it cannot be made.
std::filesystem::path ProcessTempFolder(std::string* error = nullptr);

// Removes from `folder` the folders of this kind whose process no longer runs and that belong to this
// user; a folder of a running process, a link or anything else stays. Gives how many went.
std::size_t RemoveEndedProcessFolders(const std::filesystem::path& folder);

} // namespace platform
