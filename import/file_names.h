// File names as the import stores them: folder separators may be backslashes or slashes.
#pragma once

#include <string>
#include <string_view>

namespace import {

// The text after the last folder separator, extension included (C:\data\run1.txt gives run1.txt); the
// whole text when there is no separator.
std::string FileTitle(std::string_view path);
// The text after the last dot that has at least one character before it; empty when there is none, so
// ".x" and "x." have no extension.
std::string FileExtension(std::string_view path);
// The text before the last separator that a character other than a dot follows (C:\data\run1.txt gives
// C:\data); empty when there is none.
std::string FileFolder(std::string_view path);
// FileExtension compared with `extension` without regard to case (classic locale).
bool HasExtension(std::string_view path, std::string_view extension);
// The same with the text after the last dot of the whole path (empty when it holds no dot).
bool HasDotExtension(std::string_view path, std::string_view extension);

} // namespace import
