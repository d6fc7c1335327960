// Byte sinks under the writers: memory, a file replaced only when complete, and the stream buffer over them.
#include "foundation/byte_sink.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr std::size_t kBufferSize = 1 << 16;

// The disk is set to work on what a save has written every so many bytes, so that Commit waits only for
// the tail instead of the whole file.
constexpr std::uint64_t kWritebackStep = std::uint64_t(1) << 21;

// The last close of a file that a save replaced frees its storage: a quarter of a millisecond for a file
// of hundreds of kilobytes, some milliseconds for one of megabytes, which need not hold up the save. The
// replaced file is held open across the rename and closed here, on a thread that stays for the next save
// (starting one costs a good part of what it saves).
class ReplacedFileCloser {
public:
    ~ReplacedFileCloser() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        for (int fd : fds_)
            ::close(fd);
    }

    void Close(int fd) {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                lock.unlock();
                ::close(fd);
                return;
            }
        }
        fds_.push_back(fd);
        lock.unlock();
        wake_.notify_one();
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || !fds_.empty(); });
            while (!fds_.empty()) {
                const int fd = fds_.back();
                fds_.pop_back();
                lock.unlock();
                ::close(fd);
                lock.lock();
            }
            if (quit_) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> fds_;
    std::thread thread_;
    bool quit_ = false;
};

ReplacedFileCloser& Closer() {
    static ReplacedFileCloser closer;
    return closer;
}

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " \"" + path + "\": " + std::strerror(errno);
}

// A save writes into a hidden file beside its target: a dot, the target's name, a dot, the six letters or
// digits that mkstemp puts in place of "XXXXXX" and kTempSuffix. While it writes, the file begins with
// kUnfinishedMark in place of the document's first bytes, which go in just before the file takes the
// target's place, so that what a killed save left never reads as a document. Each save holds its file
// locked from its creation until it has the target's name or is gone: a file of that name, of this user,
// that no one holds, was left by a save that never finished, whatever it holds.
constexpr std::string_view kTempSuffix = ".tarvex-saving";
constexpr std::size_t kTempLetters = 6;
constexpr char kMarkBytes[] = "\0\x7f"
                              "Tarvex Orbo: unfinished save\n";
constexpr std::string_view kUnfinishedMark(kMarkBytes, sizeof kMarkBytes - 1);

bool IsTempLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A 64-bit FNV-1a digest: the same for one name in every process, so that saves of one target see each
// other.
std::uint64_t NameDigest(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// What the names of a target's temporary files begin with. A name too long to fit the longest name the
// file system takes is cut and ends in a digest of the whole name: two targets alike in all that fits are
// still two targets.
std::string TempPrefix(const std::filesystem::path& target) {
    std::string name = target.filename().string();
    const std::size_t room = NAME_MAX - 2 - kTempLetters - kTempSuffix.size();
    if (name.size() > room) {
        char digest[18];
        std::snprintf(digest, sizeof digest, "~%016llx", static_cast<unsigned long long>(NameDigest(name)));
        name.resize(room - (sizeof digest - 1));
        name += digest;
    }
    return "." + name + ".";
}

// The file that a save of `path` writes: a symbolic link is followed, link by link, to the file it names (one
// that need not exist yet), so that the save replaces that file and the link stays a link. Empty, with errno
// set, when the links go round or too deep.
std::filesystem::path FileNamedBy(std::filesystem::path path) {
    // As deep as the system itself follows links.
    constexpr int kMaxLinks = 40;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (hops == kMaxLinks) {
            errno = ELOOP;
            return {};
        }
        std::error_code ec;
        const std::filesystem::path named = std::filesystem::read_symlink(path, ec);
        if (ec) {
            errno = ec.value();
            return {};
        }
        path = named.is_absolute() ? named : path.parent_path() / named;
    }
}

bool IsTempName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + kTempLetters + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    const std::string_view letters = name.substr(prefix.size(), kTempLetters);
    return std::all_of(letters.begin(), letters.end(), IsTempLetter);
}

bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool PwriteAll(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t w = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
        at += w;
    }
    return true;
}

std::string NotRegularText(const std::filesystem::path& target, const std::filesystem::path& file) {
    if (file == target) return "Unable to save \"" + target.string() + "\": it is not a regular file.";
    return "Unable to save \"" + target.string() + "\": it is a link to \"" + file.string() +
           "\", which is not a regular file.";
}

// A save's file is empty only between its creation and its lock, which follow each other at once; an
// empty file that no save holds is taken for a save being born unless it is older than this.
constexpr std::int64_t kBirthSeconds = 60;

// Removes the files of the folder named prefix + six letters or digits + suffix that are regular files of
// this user and that no one holds locked: what saves that never finished left, in whatever state they
// were killed (still marked, or complete up to the rename), up to the full size of a document. Folders,
// links and other users' files of such a name are left alone, and so is every other name. True when one
// of them is held: a save of the same target is under way. `now` is the time of the file system's clock
// that the modification time of an empty file is compared with.
bool RemoveUnheldTemporaries(const std::filesystem::path& folder, std::string_view prefix,
                             std::string_view suffix, std::string_view ownName, std::int64_t now) {
    bool running = false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == ownName || !IsTempName(name, prefix, suffix)) continue;
        // Not even opened unless a regular file: opening a device of that name could do anything.
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != std::filesystem::file_type::regular) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                running = running || errno == EWOULDBLOCK;
            } else {
                // Looked at again once locked: the name must still be this file (a save that finished
                // meanwhile has given its file the target's name), and an empty one must be old.
                struct stat named {};
                const bool born =
                    ::fstat(fd, &info) == 0 && info.st_size == 0 && info.st_mtim.tv_sec > now - kBirthSeconds;
                if (!born && ::lstat(it->path().c_str(), &named) == 0 && named.st_dev == info.st_dev &&
                    named.st_ino == info.st_ino)
                    ::unlink(it->path().c_str());
            }
        }
        ::close(fd);
    }
    return running;
}
} // namespace

FileByteSink::FileByteSink(std::filesystem::path target) : target_(std::move(target)) {
    file_ = FileNamedBy(target_);
    if (file_.empty()) {
        error_ = ErrnoText("Unable to create", target_.string());
        return;
    }
    // A rename would put a regular file in place of a pipe, a device or whatever else stands there.
    if (ExistsAsNonRegularFile(file_)) {
        error_ = NotRegularText(target_, file_);
        notRegular_ = true;
        return;
    }
    const std::string prefix = TempPrefix(file_);
    std::string pattern = (file_.parent_path() / (prefix + "XXXXXX" + std::string(kTempSuffix))).string();
    fd_ = ::mkostemps(pattern.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = ErrnoText("Unable to create", target_.string());
        return;
    }
    temp_ = pattern;
    // Held until the file has the target's name or is gone: another save of the target sees that this one
    // is under way, and leaves the file alone. Locked and marked before the others are looked at, so that
    // of two saves starting at once one always sees the other.
    ::flock(fd_, LOCK_EX);
    if (!WriteAll(fd_, kUnfinishedMark.data(), kUnfinishedMark.size())) {
        error_ = ErrnoText("Unable to write", target_.string());
        Drop();
        return;
    }
    // mkstemp makes the file private; a saved document gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    // Two saves of one file at once would both end well and one of them would be lost without a word.
    struct stat own {};
    const std::int64_t now = ::fstat(fd_, &own) == 0 ? own.st_mtim.tv_sec : ::time(nullptr);
    if (RemoveUnheldTemporaries(file_.parent_path(), prefix, kTempSuffix,
                                std::filesystem::path(temp_).filename().string(), now)) {
        error_ = "Another save of \"" + target_.string() + "\" is under way.";
        Drop();
    }
}

FileByteSink::~FileByteSink() {
    Drop();
}

void FileByteSink::Drop() {
    if (fd_ < 0) return;
    // Removed while still locked, so that no other save takes it for a leftover of its own.
    ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool FileByteSink::Write(const char* data, std::size_t n) {
    if (fd_ < 0 || failed_) return false;
    // The document's first bytes wait here while the mark stands in their place.
    if (head_.size() < kUnfinishedMark.size()) {
        const std::size_t taken = std::min(n, kUnfinishedMark.size() - head_.size());
        head_.append(data, taken);
        data += taken;
        n -= taken;
    }
    if (!WriteAll(fd_, data, n)) {
        error_ = ErrnoText("Unable to write", target_.string());
        failed_ = true;
        return false;
    }
    written_ += n;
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
    // A document shorter than the mark leaves none of it behind; then the data and what it takes to read
    // them back (the size), before the name points at them.
    if (!PwriteAll(fd_, head_, 0) ||
        (head_.size() < kUnfinishedMark.size() && ::ftruncate(fd_, static_cast<off_t>(head_.size())) != 0) ||
        ::fdatasync(fd_) != 0) {
        const std::string text = ErrnoText("Unable to write", target_.string());
        return fail(text);
    }
    // Its contents are complete: only the rename changes the file still (its change time).
    const FileIdentity identity = IdentifyFileDescriptor(fd_);
    auto drop = [&](std::string text) {
        Drop();
        return fail(std::move(text));
    };
    // What stands under the name may have changed since the sink was opened.
    if (ExistsAsNonRegularFile(file_)) {
        notRegular_ = true;
        return drop(NotRegularText(target_, file_));
    }
    // Held open across the rename, so that the replaced file's storage is freed at this descriptor's close.
    int old = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (old >= 0) {
        struct stat info {};
        if (::fstat(old, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(old);
            old = -1;
        }
    }
    // Renamed while still locked: until it has the target's name, no other save may take it for a leftover.
    if (std::rename(temp_.c_str(), file_.c_str()) != 0) {
        const std::string text = ErrnoText("Unable to replace", target_.string());
        if (old >= 0) ::close(old);
        return drop(text);
    }
    // The data reached the disk above (fdatasync), so closing can no longer lose them.
    ::close(fd_);
    fd_ = -1;
    // Taken where it now stands, unless another writer has put another file there already.
    const FileIdentity there = IdentifyFile(file_);
    committed_ = there.device == identity.device && there.inode == identity.inode ? there : FileIdentity();
    if (old >= 0) Closer().Close(old);
    return true;
}

void RemoveLeftoverSaves(const std::filesystem::path& target) {
    const std::filesystem::path file = FileNamedBy(target);
    if (file.empty()) return;
    RemoveUnheldTemporaries(file.parent_path(), TempPrefix(file), kTempSuffix, {}, ::time(nullptr));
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
