// Byte sinks under the writers: memory, a file replaced only when complete, and the stream buffer over them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/regular_file.h"

// Where written bytes finally go. A false result is a failed write; the sink stays failed.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const char* data, std::size_t n) = 0;
    // Makes everything written so far permanent; false (with a reason) when that fails.
    virtual bool Commit(std::string* error) {
        (void)error;
        return true;
    }
    // Why the last write or the opening failed; empty when the sink cannot tell.
    virtual std::string LastError() const { return {}; }
};

class StringByteSink : public ByteSink {
public:
    explicit StringByteSink(std::string& target) : target_(&target) {}
    bool Write(const char* data, std::size_t n) override {
        target_->append(data, n);
        return true;
    }

private:
    std::string* target_;
};

// Writes into a temporary file beside the target and renames it over the target on Commit, so the old
// file stays untouched until the new one is complete. A target that is a symbolic link is written through:
// the file the link names is replaced, its temporary file beside it, and the link stays. A target that
// exists and is no regular file (a pipe, a device, a folder, also at the end of a link) is refused with a
// text that names it, and nothing is changed. Without Commit the temporary file is removed; what killed
// saves of the same target left, in whatever state, goes at the next save, and nothing else does. While
// another save of the same target (of any process) is under way the sink does not open and tells so.
class FileByteSink : public ByteSink {
public:
    explicit FileByteSink(std::filesystem::path target);
    ~FileByteSink() override;
    FileByteSink(const FileByteSink&) = delete;
    FileByteSink& operator=(const FileByteSink&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The target was refused because something other than a regular file stands there.
    bool TargetNotRegular() const { return notRegular_; }
    std::string LastError() const override { return error_; }
    bool Write(const char* data, std::size_t n) override;
    bool Commit(std::string* error) override;
    // After a Commit that succeeded: the identity of the file now under the target's name, as it was
    // when it got there (another writer may have replaced it since).
    const FileIdentity& Committed() const { return committed_; }

private:
    void Drop();

    FileIdentity committed_;
    // The path as given, which messages name, and the file it names once links are followed.
    std::filesystem::path target_, file_;
    std::string temp_;
    // The document's first bytes, written in place of the temporary file's mark on Commit.
    std::string head_;
    std::string error_;
    int fd_ = -1;
    bool failed_ = false, notRegular_ = false;
    // Bytes written, and how far the disk has been set to work on them.
    std::uint64_t written_ = 0, startedUpTo_ = 0;
};

// Removes the temporary files that saves of `target` (links followed) left when they were killed, as the
// next save of it does, and nothing else; one that a running save holds stays.
void RemoveLeftoverSaves(const std::filesystem::path& target);

// How far a long write has come, and the request to stop it; shared by the writing thread and the one
// that shows the progress.
struct WriteProgress {
    std::atomic<std::uint64_t> written{0};
    std::atomic<bool> cancel{false};
};

// Passes the bytes on to another sink and counts them; once cancel is asked for, every write fails, so the
// writers above stop at their next write and the target is never committed.
class ProgressByteSink : public ByteSink {
public:
    ProgressByteSink(std::unique_ptr<ByteSink> target, WriteProgress& progress)
        : target_(std::move(target)), progress_(&progress) {}
    bool Write(const char* data, std::size_t n) override;
    bool Commit(std::string* error) override;
    std::string LastError() const override;

private:
    std::unique_ptr<ByteSink> target_;
    WriteProgress* progress_;
};

// A buffered stream buffer over a sink. In text mode every "\n" reaches the sink as "\r\n", the form that
// the stored text files have always had. A failed sink write fails the stream (badbit) and sticks.
class SinkStreamBuf : public std::streambuf {
public:
    SinkStreamBuf(ByteSink& sink, bool textMode);
    ~SinkStreamBuf() override;
    SinkStreamBuf(const SinkStreamBuf&) = delete;
    SinkStreamBuf& operator=(const SinkStreamBuf&) = delete;

    bool Failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool Drain();

    ByteSink* sink_;
    bool textMode_;
    bool failed_ = false;
    std::vector<char> buffer_;
    std::vector<char> translated_;
};
