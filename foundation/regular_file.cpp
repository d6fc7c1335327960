// Whole-file reads over POSIX descriptors: open without blocking, check the handle, read by blocks.
#include "foundation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "foundation/progress_link.h"

namespace {

// Reads a file through a single descriptor that is opened, checked with fstat and then read block
// by block, so that a path renamed in between cannot swap the file. The shorter ReadRegularFile
// overloads forward to the one that also gives an identity, which does the work. Descriptor closes
// the handle on each way out, exceptions included. IdentityOf turns a stat result into the values
// compared before and after the read.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Large enough that the cancel check costs nothing, small enough that a stop is seen at once.
constexpr std::size_t kBlock = std::size_t{1} << 20;

FileIdentity IdentityOf(const struct stat& info) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    id.size = static_cast<std::uint64_t>(info.st_size);
    id.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    id.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    id.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return id;
}

} // namespace

FileIdentity IdentifyFile(const std::filesystem::path& path) {
    struct stat info {};
    // A failed stat gives the all-zero identity. Two of these compare equal, so equality alone
    // does not show that a file is there; Known() does.
    return ::stat(path.c_str(), &info) == 0 ? IdentityOf(info) : FileIdentity();
}

FileIdentity IdentifyFileDescriptor(int descriptor) {
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 ? IdentityOf(info) : FileIdentity();
}

bool IsRegularFile(const std::filesystem::path& path) {
    // With an error code the query answers false on failure instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool ExistsAsNonRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

FileReadResult ReadRegularFile(const std::filesystem::path& path, std::string& content,
                               const ProgressLink& progress) {
    FileIdentity identity;
    return ReadRegularFile(path, content, progress, identity);
}

FileReadResult ReadRegularFile(const std::filesystem::path& path, std::string& content,
                               const ProgressLink& progress, FileIdentity& identity) {
    // Both outputs are reset before the first return, so a failure leaves nothing from an earlier
    // call.
    identity = FileIdentity();
    content.clear();
    // O_NONBLOCK: a pipe opens at once instead of waiting for a writer; it is refused just below.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return FileReadResult::cannotOpen;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return FileReadResult::readError;
    if (!S_ISREG(info.st_mode)) return FileReadResult::notRegular;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    // Tested before the cast to size_t below, and raised as std::bad_alloc where resize would
    // throw std::length_error.
    if (size > content.max_size()) throw std::bad_alloc();
    content.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < content.size()) {
        if (!progress.KeepGoing()) {
            content.clear();
            return FileReadResult::cancelled;
        }
        // A file of 2.5 MiB is asked for as 1, 1 and 0.5 MiB. A read may give less; `done` then
        // advances by what came and the loop asks for the rest.
        const std::size_t want = std::min(kBlock, content.size() - done);
        const ssize_t got = ::read(file.Get(), content.data() + done, want);
        if (got < 0) {
            // A signal came before any byte was read; the retry passes the cancel check again.
            if (errno == EINTR) continue;
            content.clear();
            return FileReadResult::readError;
        }
        if (got == 0) break; // the file shrank since it was opened
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    // What was read is the file of the first look only if nothing changed it meanwhile.
    const FileIdentity before = IdentityOf(info), after = IdentifyFileDescriptor(file.Get());
    // If the file shrank or grew meanwhile, the result is still ok, but the identity stays
    // unknown.
    if (before == after && after.size == done) identity = after;
    return FileReadResult::ok;
}

FileReadResult ReadRegularFile(const std::filesystem::path& path, std::string& content) {
    return ReadRegularFile(path, content, ProgressLink());
}
