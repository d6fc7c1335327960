// Stored file names on this system: either folder separator, and names that differ from the file on disk
// only in case, as the systems that wrote the designs never minded case.
#pragma once

#include <filesystem>
#include <string_view>

namespace import {

// The file the stored name means: backslashes read as folder separators, and when no file has exactly
// that name, each part of the path matched without regard to case. The name as given when nothing matches.
std::filesystem::path LocalFile(std::string_view stored);

} // namespace import
