// Byte sinks under the writers: memory, a file replaced only when complete, and the stream buffer over them.
#include "foundation/byte_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace {
constexpr std::size_t kBufferSize = 1 << 16;

// The disk is set to work on what a save has written every so many bytes, so that Commit waits only for
// the tail instead of the whole file.
constexpr std::uint64_t kWritebackStep = std::uint64_t(1) << 21;

// An old file of this size or more that a save replaces is let go on a thread of its own: the last close
// of a replaced file frees its storage, some milliseconds for a file of megabytes, which need not hold
// up the save.
constexpr off_t kReleaseAsideBytes = off_t(1) << 20;

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " \"" + path + "\": " + std::strerror(errno);
}

// The temporary file of a save is the target's name, a dot and the six letters or digits that mkstemp puts
// in place of "XXXXXX".
constexpr std::size_t kTempLetters = 6;

bool IsTempLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A save that was killed leaves its temporary file, up to the full size of the document. The next save of
// the same target removes such leftovers: only files named exactly as a save names them, regular files of
// this user, that no running save holds (each save keeps its own locked while it writes).
void RemoveLeftoverTemporaries(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string prefix = target.filename().string() + ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTempLetters || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), IsTempLetter))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}
} // namespace

FileByteSink::FileByteSink(std::filesystem::path target) : target_(std::move(target)) {
    RemoveLeftoverTemporaries(target_);
    std::string pattern = target_.string() + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error_ = ErrnoText("Unable to create", pattern);
        return;
    }
    temp_ = pattern;
    // Held until the file is closed, so that another save of the target does not take it for a leftover.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    // mkstemp makes the file private; a saved document gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

FileByteSink::~FileByteSink() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

bool FileByteSink::Write(const char* data, std::size_t n) {
    if (fd_ < 0 || failed_) return false;
    while (n > 0) {
        const ssize_t w = ::write(fd_, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = ErrnoText("Unable to write", temp_);
            failed_ = true;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
        written_ += static_cast<std::uint64_t>(w);
    }
#if defined(__linux__)
    if (written_ - startedUpTo_ >= kWritebackStep) {
        // Only a start: a file system that cannot do it leaves everything to Commit.
        ::sync_file_range(fd_, static_cast<off64_t>(startedUpTo_),
                          static_cast<off64_t>(written_ - startedUpTo_), SYNC_FILE_RANGE_WRITE);
        startedUpTo_ = written_;
    }
#endif
    return true;
}

bool FileByteSink::Commit(std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (fd_ < 0) return fail(error_);
    if (failed_) return fail(error_);
    // The data and what it takes to read them back (the size), before the name points at them.
    if (::fdatasync(fd_) != 0) {
        const std::string text = ErrnoText("Unable to write", temp_);
        return fail(text);
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        const std::string text = ErrnoText("Unable to write", temp_);
        ::unlink(temp_.c_str());
        return fail(text);
    }
    fd_ = -1;
    // Held open across the rename, so that the replaced file's storage is freed at this descriptor's close.
    int old = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (old >= 0) {
        struct stat info {};
        if (::fstat(old, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kReleaseAsideBytes) {
            ::close(old);
            old = -1;
        }
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const std::string text = ErrnoText("Unable to replace", target_.string());
        ::unlink(temp_.c_str());
        if (old >= 0) ::close(old);
        return fail(text);
    }
    if (old >= 0) {
        try {
            std::thread([old] { ::close(old); }).detach();
        } catch (const std::system_error&) {
            ::close(old);
        }
    }
    return true;
}

SinkStreamBuf::SinkStreamBuf(ByteSink& sink, bool textMode)
    : sink_(&sink), textMode_(textMode), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

SinkStreamBuf::~SinkStreamBuf() {
    Drain();
}

bool SinkStreamBuf::Drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (n == 0 || failed_) return !failed_;
    const char* data = buffer_.data();
    std::size_t size = n;
    if (textMode_) {
        translated_.resize(2 * n);
        char* out = translated_.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (data[i] == '\n') *out++ = '\r';
            *out++ = data[i];
        }
        data = translated_.data();
        size = static_cast<std::size_t>(out - translated_.data());
    }
    if (!sink_->Write(data, size)) failed_ = true;
    return !failed_;
}

SinkStreamBuf::int_type SinkStreamBuf::overflow(int_type ch) {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

std::streamsize SinkStreamBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (failed_) return done;
        // A piece of a buffer or more goes to the sink as it is, once what was buffered before it went.
        if (!textMode_ && pptr() == pbase() && static_cast<std::size_t>(n - done) >= buffer_.size()) {
            if (!sink_->Write(s + done, static_cast<std::size_t>(n - done))) {
                failed_ = true;
                return done;
            }
            return n;
        }
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (!Drain()) return done;
            room = epptr() - pptr();
        }
        const std::streamsize piece = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(piece));
        pbump(static_cast<int>(piece));
        done += piece;
    }
    return done;
}

int SinkStreamBuf::sync() {
    return Drain() ? 0 : -1;
}

bool ProgressByteSink::Write(const char* data, std::size_t n) {
    if (progress_->cancel.load(std::memory_order_relaxed) || !target_->Write(data, n)) return false;
    progress_->written.fetch_add(n, std::memory_order_relaxed);
    return true;
}

bool ProgressByteSink::Commit(std::string* error) {
    // A cancel that came after the last write still keeps the old file.
    if (progress_->cancel.load()) {
        if (error) *error = LastError();
        return false;
    }
    return target_->Commit(error);
}

std::string ProgressByteSink::LastError() const {
    return progress_->cancel.load() ? "The writing was cancelled." : target_->LastError();
}
