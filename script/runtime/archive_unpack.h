// Unpacking zip archives and gzip-compressed files into a folder, refusing items that would land outside it.
#pragma once

#include <string>

class ProgressLink;

namespace script {

// Whether an item name stored in an archive stays inside the folder it is unpacked into: no absolute
// name, no drive, no ".." part ("\" counts as a separator).
bool IsSafeArchiveItemName(const std::string& name);

// Unpacks the zip archive `zipname` into `destdir` (created when missing), or, when it is no zip archive,
// decompresses the gzip file into `destdir` under its name without the last extension, unless a file of
// that name is there. Nothing is written outside `destdir`; the source is never changed. True when every item
// arrived; an item that would leave `destdir`, or fails, is skipped and makes the result false. A file that
// is neither a zip nor a gzip file, or a damaged gzip file, raises "Error reading zip file. Please unzip
// manually.".
bool UnpackArchive(const std::string& zipname, const std::string& destdir, const ProgressLink& progress);

} // namespace script
