// Stored file names on this system: either folder separator, and names that differ from the file on disk
// only in case, as the systems that wrote the designs never minded case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace import {

// The file the stored name means: backslashes read as folder separators, and when no file has exactly
// that name, each part of the path matched without regard to case. The name as given when nothing matches.
std::filesystem::path LocalFile(std::string_view stored);

// A refusal's own text with the file it refuses named on a line after it, so that one file of many is
// found; the text alone when no file is named.
std::string NamingFile(std::string text, std::string_view stored);

} // namespace import
