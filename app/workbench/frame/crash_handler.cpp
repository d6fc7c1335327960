// Fatal signals land in a handler that uses only async-signal-safe calls (open, write, fork, execve,
// waitpid, backtrace after a warm-up call) on a stack of its own; everything that needs the heap or the
// windowing system happens in other processes: the question helper, and a forked copy for the save.
#include "app/workbench/frame/crash_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <regex>
#include <sstream>
#include <typeinfo>

#include "app/workbench/frame/main_frame.h"
#include "foundation/byte_sink.h"
#include "platform/folders.h"
#include "platform/process.h"

#ifndef TARVEX_SUPPORT_ADDRESS
#define TARVEX_SUPPORT_ADDRESS "support@norvane.example"
#endif

extern char** environ;

namespace frame {

namespace {

// Everything the handler needs, laid out before any crash: no allocation happens in the handler.
constexpr std::size_t kPathMax = 4096;
char g_reportPath[kPathMax];
char g_dumpPath[kPathMax];
char g_title[512];
// Filled by OnTerminate just before it aborts. Static storage starts as zeros, so an empty first
// byte tells WriteReport that there is no exception to name.
char g_exception[1024];
std::vector<std::string> g_helperArgs;
// Pointers into the strings of g_helperArgs, ended by the null that execve needs. They hold only
// while that vector stays unchanged, so the two are rebuilt together.
std::vector<char*> g_helperArgv;
std::function<bool(const std::string&)> g_emergencySave;
// Goes from 0 to 1 at the first fault and is not reset. The forked copy that saves the session
// inherits the 1, so a fault during the save cannot start a second report.
std::atomic<int> g_crashing{0};
std::vector<char> g_altStack;

// A write may take only part of the text, so the loop goes on from where the last one stopped. On
// an error the rest is dropped silently.
void Put(int fd, const char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Fills the buffer from its end towards the front, since the digits come out lowest first: -11
// puts down '1', '1' and then '-', and the text starts at the sign.
void PutNumber(int fd, long long v) {
    char buf[32];
    int i = 31;
    buf[i] = '\0';
    const bool negative = v < 0;
    // The negation is done unsigned because the smallest long long has no positive counterpart and
    // negating it as signed would overflow.
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // The test comes after the first digit so that 0 is written as "0"; stopping at i = 1 keeps a
    // place for the sign.
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (negative) buf[--i] = '-';
    Put(fd, buf + i);
}

// The cases match the signals that InstallCrashHandler registers. One added there without a case
// here is reported as plain "signal", with its number after it.
const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
    }
}

// Reads to the end instead of asking for a size, because files under /proc do not report their
// length. A source that cannot be opened simply adds nothing.
void CopyFile(int to, const char* from) {
    const int fd = ::open(from, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        if (::write(to, buf, static_cast<std::size_t>(n)) != n) break;
    }
    ::close(fd);
}

// The result decides whether CrashSignal goes on to the questions: false ends the rescue there.
bool WriteReport(int sig) {
    // Only into a regular file: a pipe would hold the dying program, and a device is no report. Opened
    // without waiting and looked at on the handle before it is emptied.
    struct stat info {};
    // A path that does not exist yet passes, since stat then fails and the open below creates the
    // file.
    if (::stat(g_reportPath, &info) == 0 && !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The type is asked for again because the path could have come to name something else between
    // stat and open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    Put(fd, g_title);
    Put(fd, " crash report\n\nFault: ");
    Put(fd, SignalName(sig));
    Put(fd, ", signal ");
    PutNumber(fd, sig);
    Put(fd, "\nProcess: ");
    PutNumber(fd, ::getpid());
    Put(fd, ", thread ");
    PutNumber(fd, static_cast<long long>(::syscall(SYS_gettid)));
    Put(fd, "\n");
    if (g_exception[0]) {
        Put(fd, "Uncaught exception: ");
        Put(fd, g_exception);
        Put(fd, "\n");
    }
    Put(fd, "\nBack trace:\n");
    void* frames[128];
    // At most 128 frames are kept, innermost first, so a very deep recursion loses its outermost
    // callers. The names go straight to the file, without the allocation that backtrace_symbols
    // would make.
    const int n = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, n, fd);
    Put(fd, "\nLoaded program libraries:\n");
    CopyFile(fd, "/proc/self/maps");
    // A write error may show up only at the close, so its result counts too.
    return ::close(fd) == 0;
}

// The crashed process waits here until the copy has saved, failed or run out of time. How it ended
// is not looked at, because the original ends the same way in each case.
void RunEmergencySave() {
    const pid_t child = ::fork();
    if (child == 0) {
        // A copy of the crashed process with only this thread: a lock some other thread held stays held,
        // so the copy gets a time limit instead of hanging.
        ::alarm(30);
        bool ok = false;
        // No exception may leave this block, or the copy would unwind into the code of the crashed
        // program instead of reaching _exit.
        try {
            ok = g_emergencySave && g_emergencySave(g_dumpPath);
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Gives the exit code of the helper, and 0, meaning no save, for whatever else can happen: no
// helper set, a failed fork or execve, or a helper that was itself killed by a signal.
int AskHelper() {
    if (g_helperArgv.empty() || !g_helperArgv[0]) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(g_helperArgv[0], g_helperArgv.data(), environ);
        ::_exit(0);
    }
    if (child < 0) return 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

void CrashSignal(int sig, siginfo_t*, void*) {
    // The exchange hands the old value to the caller, so exactly one thread sees 0 and does the
    // rescue even when several fault at once.
    if (g_crashing.exchange(1) != 0) {
        // A second fault (another thread, or the handler itself): end without further rescue.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        ::_exit(128 + sig);
    }
    // Without a report there is nothing to mail, and the questions are not asked at all.
    if (WriteReport(sig) && AskHelper() == 1) RunEmergencySave();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    ::_exit(128 + sig);
}

void OnTerminate() {
    // Runs before abort, outside any signal handler: here the exception may still be inspected.
    std::string text;
    // The pointer is null when terminate was called with no exception being handled. Rethrowing is
    // the way to get from the pointer back to a typed object.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            int status = 0;
            const char* mangled = typeid(ex).name();
            // The result is allocated with malloc, hence the free below; it is null on failure,
            // and the mangled name is used then.
            char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
            text = std::string(name ? name : mangled) + ": " + ex.what();
            std::free(name);
        } catch (...) {
            text = "an exception of unknown type";
        }
    } else {
        text = "std::terminate called without an exception";
    }
    // Must be in place before abort raises SIGABRT, whose handler copies it into the report. The
    // last byte of the buffer is not written and stays zero, so a text of more than 1023
    // characters is cut but still ended.
    std::strncpy(g_exception, text.c_str(), sizeof g_exception - 1);
    std::abort();
}

// A path longer than 4095 characters is cut. The zero is set by hand because strncpy leaves it out
// when the source fills the space.
void CopyPath(char* to, const std::string& from) {
    std::strncpy(to, from.c_str(), kPathMax - 1);
    to[kPathMax - 1] = '\0';
}

std::string ReplaceDesktop(std::string text, const std::filesystem::path& folder) {
    const std::filesystem::path desktop = platform::DesktopFolder();
    std::error_code ec;
    // Compares what the two paths lead to and not their spelling. If the comparison fails with an
    // error it counts as different, and the text then names the folder.
    if (!desktop.empty() && std::filesystem::equivalent(desktop, folder, ec)) return text;
    const std::string where = "in the folder " + folder.string();
    for (const char* phrase : {"on your desktop"}) {
        const std::size_t at = text.find(phrase);
        if (at != std::string::npos) text.replace(at, std::strlen(phrase), where);
    }
    return text;
}

// "module(mangled+0x1f) [0x...]" with the mangled name demangled.
std::string Demangle(const std::string& report) {
    // Matches a name that starts with _Z between the bracket and the plus sign:
    // "prog(_Z3foov+0x1f)" becomes "prog(foo()+0x1f)". Lines without such a name, as for C
    // functions, pass unchanged.
    static const std::regex symbol(R"(\((_Z[^+)]+)\+)");
    std::string out;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, symbol)) {
            int status = 0;
            char* name = abi::__cxa_demangle(m[1].str().c_str(), nullptr, nullptr, &status);
            if (name && status == 0) line.replace(static_cast<std::size_t>(m.position(1)), m[1].length(), name);
            std::free(name);
        }
        out += line;
        out += '\n';
    }
    return out;
}

class DesktopAsker : public CrashAsker {
public:
    bool Ask(const std::string& title, const std::string& text) override {
        return QMessageBox::question(nullptr, QString::fromStdString(title), QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool Mail(const std::string& to, const std::string& subject, const std::string& body,
              const std::string& attachment) override {
        // True only if xdg-email started and ended with 0. RunCrashHelper goes on to its second
        // question either way.
        platform::Process p = platform::Process::Start(
            {"xdg-email", "--subject", subject, "--body", body, "--attach", attachment, to});
        return p.Started() && p.Wait() == 0;
    }
};

// Nobody to ask: the answers that change nothing.
class SilentAsker : public CrashAsker {
public:
    bool Ask(const std::string&, const std::string&) override { return false; }
    bool Mail(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

} // namespace

const char* SupportAddress() {
    return TARVEX_SUPPORT_ADDRESS;
}

std::filesystem::path CrashFolder() {
    // Each later choice is tried only while the folder is still empty, so the first one found
    // wins.
    std::filesystem::path folder = platform::DesktopFolder();
    // A desktop without a desktop folder shows the home folder; the temporary folder may be emptied at the
    // next start, and the rescued session with it.
    if (folder.empty()) folder = platform::HomeFolder();
    if (folder.empty()) folder = platform::TempFolder();
    if (folder.empty()) folder = "/tmp/";
    return folder;
}

std::string MailQuestionText(const std::filesystem::path& folder) {
    // ReplaceDesktop searches for "on your desktop" word for word, so that phrase must survive any
    // rewording. The file name is spelled out here and has to follow kCrashReportName.
    return ReplaceDesktop(
        "You just encountered a crash. \nWe're sorry for the inconvenience.\n\n"
        "A crash report called \"TarvexOrbo.dmp\" has been placed on your desktop.\n"
        "It holds the program's version, the kind of fault, the chain of function calls that led to it\n"
        "and the list of program libraries that were loaded, with their folders.\n"
        "It holds none of your measurements or session data.\n\n"
        "Would you like to send this file along with an as detailed as possible description of \n"
        "you activities perceding the crash to Norvane? \n"
        "This will enable the software team to fix the problem as fast as possible.\nMany thanks.",
        folder);
}

std::string SaveQuestionText(const std::filesystem::path& folder) {
    return ReplaceDesktop("Do you want Tarvex Orbo to attempt to save your data on your desktop (dump.tvs)?\n"
                          "There is no garanty the session which will now be created,\n"
                          "will be able to load into Tarvex Orbo again.",
                          folder);
}

void InstallCrashHandler(const char* title) {
    CrashSettings s;
    s.title = title ? title : "";
    s.folder = CrashFolder();
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read the helper stays empty: a crash still writes its report, but
    // nothing is asked and no session is saved.
    if (!ec) s.helper = {self.string(), kCrashHelperOption};
    s.emergencySave = [](const std::string& path) {
        // The main frame is looked up at the time of the save, so the handler can be installed
        // before the frame exists.
        CMainFrame* frame = GetMainFrame();
        return frame && frame->EmergencySave(path);
    };
    InstallCrashHandler(std::move(s));
}

// A later call replaces the title, the paths, the helper and the save function; the alternate
// stack of the first call is kept.
void InstallCrashHandler(CrashSettings s) {
    std::snprintf(g_title, sizeof g_title, "%s", s.title.empty() ? "Application" : s.title.c_str());
    const std::filesystem::path folder = s.folder.empty() ? CrashFolder() : s.folder;
    CopyPath(g_reportPath, (folder / kCrashReportName).string());
    CopyPath(g_dumpPath, (folder / kEmergencySessionName).string());
    g_emergencySave = std::move(s.emergencySave);
    g_helperArgs = s.helper;
    if (!g_helperArgs.empty()) {
        g_helperArgs.push_back(g_reportPath);
        g_helperArgs.push_back(g_dumpPath);
        g_helperArgs.push_back(g_title);
    }
    g_helperArgv.clear();
    // Taken only after the last push_back, because a growing vector moves its strings and pointers
    // taken earlier would dangle.
    for (std::string& a : g_helperArgs) g_helperArgv.push_back(a.data());
    g_helperArgv.push_back(nullptr);

    // The first call loads the unwinder; in the handler it must not need to.
    void* warm[2];
    ::backtrace(warm, 2);

    // With the normal stack exhausted by runaway recursion a handler could not run on it, so 65536
    // bytes are set aside here and SA_ONSTACK below makes use of them.
    if (g_altStack.empty()) {
        g_altStack.resize(1 << 16);
        stack_t ss{};
        ss.ss_sp = g_altStack.data();
        ss.ss_size = g_altStack.size();
        ::sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = CrashSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No other signals are held back while the handler runs, so a different fault inside it enters
    // CrashSignal again and finds g_crashing set.
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
    std::set_terminate(OnTerminate);
}

int RunCrashHelper(const std::string& report, const std::string&, const std::string& title, CrashAsker& asker) {
    // The names of the back trace, readable.
    {
        std::ifstream in(report, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The report is rewritten only if it could be read; otherwise an empty text would take its
        // place.
        if (in) {
            const std::string demangled = Demangle(text.str());
            FileByteSink sink(report);
            std::string error;
            if (sink.IsOpen() && sink.Write(demangled.data(), demangled.size())) sink.Commit(&error);
        }
    }
    // Taken from the report's own path and not from CrashFolder, so the questions name the place
    // where the file really is.
    const std::filesystem::path folder = std::filesystem::path(report).parent_path();
    if (asker.Ask(title, MailQuestionText(folder)))
        asker.Mail(SupportAddress(), title + " Crash",
                   "Please describe in detail what you were doing at the time of the crash:\r\n", report);
    // Only this answer decides the exit code; the one about mailing has no influence on it.
    return asker.Ask(title, SaveQuestionText(folder)) ? 1 : 0;
}

int RunCrashHelperMain(int argc, char** argv) {
    // argv: program, option, report, dump, title.
    if (argc < 5) return 0;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display) {
        SilentAsker silent;
        return RunCrashHelper(argv[2], argv[3], argv[4], silent);
    }
    // Created only on this branch, because constructing a QApplication without a reachable display
    // ends the program.
    QApplication app(argc, argv);
    DesktopAsker asker;
    return RunCrashHelper(argv[2], argv[3], argv[4], asker);
}

} // namespace frame
