// Starting other programs through posix_spawn with an argument vector, waiting and terminating safely.
//
// The pid is only signalled while the child is known not to be reaped: Wait first blocks with WNOWAIT,
// then reaps under the lock that Terminate also takes, so a reused pid is never killed.
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

struct Process::State {
    std::mutex mutex;
    pid_t pid = -1;
    bool reaped = false;
    int exitCode = -1;
    std::optional<int> terminatedWith;

    // Under the mutex: reaps the ended child; false when it is still running (and not blocking).
    bool ReapLocked(bool block) {
        if (reaped) return true;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        reaped = true;
        if (r < 0)
            exitCode = -1;
        else if (WIFEXITED(status))
            exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exitCode =
                terminatedWith && WTERMSIG(status) == SIGKILL ? *terminatedWith : 128 + WTERMSIG(status);
        return true;
    }
};

Process::Process() = default;
Process::Process(Process&&) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Process old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

Process::~Process() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->pid <= 0 || state_->ReapLocked(false)) return;
    }
    // Still running: a background waiter reaps it, so no zombie is left behind.
    std::thread([s = state_] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(s->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(s->mutex);
        s->ReapLocked(true);
    }).detach();
}

namespace {
std::mutex gStartGuardMutex;
StartGuard gStartGuard;
} // namespace

StartGuard SetStartGuard(StartGuard guard) {
    std::lock_guard<std::mutex> lock(gStartGuardMutex);
    std::swap(gStartGuard, guard);
    return guard;
}

Process Process::Start(const std::vector<std::string>& argv, std::string* error,
                       const StartOptions& options) {
    Process p;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::move(p);
    };
    if (argv.empty() || argv[0].empty()) return fail("No program to start");
    {
        std::lock_guard<std::mutex> lock(gStartGuardMutex);
        if (gStartGuard && !gStartGuard(argv)) return fail("Starting programs is switched off");
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child gets no descriptor of ours beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    // Signals we ignore or block (SIGPIPE, say) go back to their defaults in the child.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = options.searchPath ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                                      : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("Cannot start " + argv[0] + ": " + std::strerror(rc));
    p.state_ = std::make_shared<State>();
    p.state_->pid = pid;
    return p;
}

bool Process::Started() const {
    return state_ && state_->pid > 0;
}
pid_t Process::Id() const {
    return state_ ? state_->pid : -1;
}

int Process::Wait() {
    if (!Started()) return -1;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->reaped) return state_->exitCode;
    }
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ReapLocked(true);
    return state_->exitCode;
}

std::optional<int> Process::TryWait() {
    if (!Started()) return -1;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->ReapLocked(false)) return std::nullopt;
    return state_->exitCode;
}

bool Process::Terminate(int exitCode) {
    if (!Started()) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->reaped) return false;
    // Not reaped yet, so the pid is still ours even if the program has just ended.
    state_->terminatedWith = exitCode;
    return ::kill(state_->pid, SIGKILL) == 0;
}

std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size()) break;
        std::string word;
        bool quoted = false;
        while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
            if (s[i] == '\\') {
                std::size_t n = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < s.size() && s[i] == '"') {
                    word.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(n, '\\');
                }
            } else if (s[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                word += s[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
            // Backslashes are literal unless a quote follows them, which an unquoted word never has.
            line += word;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (char c : word) {
            if (c == '\\') {
                ++backslashes;
            } else {
                // Backslashes before a quote are doubled and the quote escaped; elsewhere they stay.
                if (c == '"') line.append(backslashes + 1, '\\');
                backslashes = 0;
            }
            line += c;
        }
        // The closing quote follows: the backslashes before it are doubled.
        line.append(backslashes, '\\');
        line += '"';
    }
    return line;
}

Process StartCommandLine(std::string_view commandLine, std::string* error) {
    return Process::Start(SplitCommandLine(commandLine), error);
}

namespace {

// "scheme:" as URLs start: a letter, then letters, digits, '+', '-' or '.'.
bool LooksLikeUrl(std::string_view s) {
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return i > 1; // one letter would be a drive name, not a scheme
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.'))
            return false;
    }
    return false;
}

} // namespace

Process OpenWithDesktop(std::string_view target, std::string* error) {
    if (target.empty()) {
        if (error) *error = "Nothing to open";
        return Process();
    }
    std::string arg(target);
    // An absolute path never starts with '-', so the opener cannot take it for an option.
    if (!LooksLikeUrl(arg)) {
        std::error_code ec;
        arg = std::filesystem::absolute(std::filesystem::path(arg), ec).string();
    }
    return Process::Start({"xdg-open", arg}, error);
}

void KeepRunningAtFileSizeLimit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace platform
