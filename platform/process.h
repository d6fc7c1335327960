// Starting other programs: an argument vector through posix_spawn (never a shell), waiting for the exit
// code, terminating, and opening a file or URL with the desktop's opener.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct StartOptions {
    // Empty: the current folder.
    std::filesystem::path workingFolder;
    // Look the program up on PATH when its name holds no '/'.
    bool searchPath = true;
};

// A started program. Wait and Terminate may be called from different threads (a worker waits while the
// main thread cancels). A program still running when its Process goes away keeps running and is reaped in
// the background; it is never killed for that.
class Process {
public:
    Process();
    ~Process();
    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] with the arguments as given, each one word whatever characters it holds; the
    // environment is inherited, descriptors above stderr are not. Not started (see Started) on failure,
    // with the reason in *error.
    static Process Start(const std::vector<std::string>& argv, std::string* error = nullptr,
                         const StartOptions& options = {});

    bool Started() const;
    pid_t Id() const;
    // Blocks until the program ends: its exit code; 128 + the signal number when a signal ended it; the
    // code given to Terminate when that ended it; -1 when not started.
    int Wait();
    // The exit code when the program has ended, else nothing.
    std::optional<int> TryWait();
    // Ends the program at once; Wait then gives `exitCode`. False when it had already ended.
    bool Terminate(int exitCode = 1);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Every start passes the guard first, when one is set: it sees the argument vector and refuses the start
// by returning false (the start then fails with "Starting programs is switched off"). Tests set one, so
// that a command that would start a program is caught instead of run. Returns the guard it replaces.
using StartGuard = std::function<bool(const std::vector<std::string>& argv)>;
StartGuard SetStartGuard(StartGuard guard);

// Splits a one-text command line into words: blanks separate, double quotes group, a backslash escapes
// a quote (2n backslashes before a quote give n and the quote groups, 2n+1 give n and a literal quote),
// other backslashes are literal. No shell rules: nothing is expanded or substituted.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The words as one text that SplitCommandLine splits back into them: a word is quoted only when it is
// empty or holds a blank, a tab or a double quote.
std::string JoinCommandLine(const std::vector<std::string>& words);

// Starts the program of a one-text command line (split by SplitCommandLine).
Process StartCommandLine(std::string_view commandLine, std::string* error = nullptr);

// Opens a file (made absolute) or a URL ("scheme:...") with xdg-open, without waiting for it.
Process OpenWithDesktop(std::string_view fileOrUrl, std::string* error = nullptr);

// From now on a write beyond the file-size limit (ulimit -f) fails with EFBIG, which every writer tells
// like a full disk, instead of ending the program with SIGXFSZ. Each program calls it as it starts; the
// programs it starts get the signal back as usual.
void KeepRunningAtFileSizeLimit();

} // namespace platform
