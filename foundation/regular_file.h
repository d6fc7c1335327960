// Reading the files the program is handed: only regular files, never more than their size, with cancel.
#pragma once

#include <filesystem>
#include <string>

class ProgressLink;

// A path that names a regular file, after following links. Devices, pipes, sockets and folders are not:
// reading /dev/zero never ends, and opening a pipe waits for a writer.
bool IsRegularFile(const std::filesystem::path& path);

enum class FileReadResult {
    ok,
    cannotOpen, // missing, or not allowed
    notRegular, // a device, pipe, socket or folder: refused without reading
    cancelled,  // the calculation was stopped while reading
    readError,
};

// Reads the whole file into `content` (emptied first), at most the size it has when opened, checking
// the cancel token between blocks. The file is opened without waiting, then checked on the open handle,
// so what is read is what was checked. Raises std::bad_alloc when the content does not fit.
FileReadResult ReadRegularFile(const std::filesystem::path& path, std::string& content,
                               const ProgressLink& progress);
FileReadResult ReadRegularFile(const std::filesystem::path& path, std::string& content);
