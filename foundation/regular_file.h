// Reading the files the program is handed: only regular files, never more than their size, with cancel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class ProgressLink;

// A path that names a regular file, after following links. Devices, pipes, sockets and folders are not:
// reading /dev/zero never ends, and opening a pipe waits for a writer.
bool IsRegularFile(const std::filesystem::path& path);
// Something other than a regular file stands under the path, after following links (a pipe, a device, a
// socket, a folder); false where nothing is. A save must not put a file in its place.
bool ExistsAsNonRegularFile(const std::filesystem::path& path);

// What tells one state of a file from another: its device, inode, size, the time of the last change of its
// contents and the time of the last change of the file itself, to the nanosecond. A file replaced by a
// rename has another inode; one written in place has another change time, even where the writer keeps its
// size and sets its modification time back (a copy that keeps times, touch -r), as no program can set the
// change time. All 0 (unknown) where there is no file.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;

    bool Known() const { return inode != 0 || device != 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file a path names now (links followed), or of an open descriptor; unknown when
// there is none.
FileIdentity IdentifyFile(const std::filesystem::path& path);
FileIdentity IdentifyFileDescriptor(int descriptor);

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
// Also gives the identity of the file read; unknown when it changed while it was read.
FileReadResult ReadRegularFile(const std::filesystem::path& path, std::string& content,
                               const ProgressLink& progress, FileIdentity& identity);
