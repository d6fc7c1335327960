// A crash in a child process: the report with its back trace, the two questions with their answers, the
// mail only after yes, dump.tvs written through a temporary file and the session's own file untouched.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/tests/crash_test_helper.h"
#include "app/workbench/frame/crash_handler.h"
#include "platform/process.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "session/session_document.h"

using session::DocumentLoadResult;
using session::LoadSessionDocument;
using session::SaveSessionDocument;
using session::Session;

namespace {

// A file that can't be opened gives an empty string, not an error, so a check that some text is
// absent also passes when the file is missing. Pair such a check with one that finds text in the
// same file.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The report folder argument that asks the crashing child for the folder the program itself chooses.
constexpr const char* kProgramsOwnFolder = "programs-own-folder";

// The test binary starts itself again, first as the crashing child and then as its helper, so a
// single executable plays all three parts. The link under /proc ties this to Linux.
std::filesystem::path SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

// Answers from the command line ("yes,no"); the mail is recorded in mail.txt beside the report.
class ScriptedAsker : public frame::CrashAsker {
public:
    // In the helper the folder is the parent of the report's path, so both record files land
    // wherever the report went, which is not always the test folder.
    ScriptedAsker(std::string answers, std::filesystem::path folder) : answers_(std::move(answers)), folder_(std::move(folder)) {}
    bool Ask(const std::string& title, const std::string& text) override {
        // Opened for appending, since a plain open would lose the first question when the second
        // is written.
        std::ofstream(folder_ / "questions.txt", std::ios::app) << title << "|" << text << "\n--\n";
        // Each call uses up one answer. With "yes,no" the first call finds the comma at 3, takes
        // "yes" and keeps "no"; the second finds no comma, takes "no" and leaves nothing. Once the
        // list is empty, further questions count as no.
        const std::size_t comma = answers_.find(',');
        const std::string a = answers_.substr(0, comma);
        answers_ = comma == std::string::npos ? "" : answers_.substr(comma + 1);
        return a == "yes";
    }
    // The body is ignored and success is always reported. Since the file is created by this call
    // alone, its absence shows that no mail was attempted.
    bool Mail(const std::string& to, const std::string& subject, const std::string&, const std::string& attachment) override {
        std::ofstream(folder_ / "mail.txt") << to << "\n" << subject << "\n" << attachment << "\n";
        return true;
    }

private:
    std::string answers_;
    std::filesystem::path folder_;
};

// The folder is left on disk for the checks; each test removes it when done.
struct Result {
    int exitCode;
    std::filesystem::path folder;
};

// `reportIn` is the report's folder below the test folder ("" for the test folder itself).
Result Crash(const std::string& how, const std::string& answers, const std::string& reportIn = "") {
    static int n = 0;
    // The process id keeps parallel test runs apart and the counter keeps calls within one run
    // apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvex-crash-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    // Process ids are reused, so an earlier run may have left a folder of the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The helper leaves a mark here whenever it runs.
    ::setenv("TARVEX_CRASH_TEST_DIR", folder.c_str(), 1);
    // The order after the program must match what RunTestCrashChild reads: option, folder,
    // answers, how, report folder. The report folder is passed on without being created here.
    platform::Process p = platform::Process::Start(
        {SelfPath().string(), kTestCrashChildOption, folder.string(), answers, how, (folder / reportIn).string()});
    return {p.Wait(), folder};
}

TEST(CrashHandler, SignalWritesTheReportAsksTwiceAndSavesTheSessionAside) {
    const Result r = Crash("signal", "yes,yes");
    // 128 plus the signal number, 139 for SIGSEGV on Linux. This can't be confused with the
    // child's own codes 0, 2 and 3.
    EXPECT_EQ(r.exitCode, 128 + SIGSEGV);
    const std::string report = Slurp(r.folder / frame::kCrashReportName);
    EXPECT_NE(report.find("Crash Test crash report"), std::string::npos) << report;
    EXPECT_NE(report.find("Fault: SIGSEGV"), std::string::npos);
    EXPECT_NE(report.find("Back trace:"), std::string::npos);
    // Symbolised and demangled: the function that faulted, by its C++ name.
    EXPECT_NE(report.find("CrashChildFault("), std::string::npos) << report;
    EXPECT_NE(report.find("Loaded program libraries:"), std::string::npos);

    const std::string questions = Slurp(r.folder / "questions.txt");
    EXPECT_NE(questions.find("It holds none of your measurements"), std::string::npos);
    // Means something only because the line above has already found text in the same file.
    EXPECT_EQ(questions.find("NO ACTUAL DATA"), std::string::npos);
    EXPECT_NE(questions.find("dump.tvs"), std::string::npos);
    const std::string mail = Slurp(r.folder / "mail.txt");
    // The asker writes address and subject on lines of their own, so this one search checks both
    // values and their order.
    EXPECT_NE(mail.find(std::string(frame::SupportAddress()) + "\nCrash Test Crash\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find(frame::kCrashReportName), std::string::npos);

    // The emergency session reads back; the session's own file is as it was.
    script::InstallBuiltinFunctions();
    Session loaded;
    const DocumentLoadResult result = LoadSessionDocument(loaded, r.folder / frame::kEmergencySessionName);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_NE(Slurp(r.folder / frame::kEmergencySessionName).find("Crash Test"), std::string::npos);
    // own.copy was taken straight after the first save, before the handler was installed, so any
    // later write to own.tvs that changed it shows up here.
    EXPECT_EQ(Slurp(r.folder / "own.tvs"), Slurp(r.folder / "own.copy"));
    for (const auto& e : std::filesystem::directory_iterator(r.folder))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    std::filesystem::remove_all(r.folder);
}

TEST(CrashHandler, NoToTheMailStillOffersTheSaveAndNoToBothWritesNothingElse) {
    {
        // The first answer goes to the mail question and the second to the save question, so
        // "no,yes" refuses the mail but accepts the rescue.
        const Result r = Crash("exception", "no,yes");
        // An exception that leaves a thread's function ends in std::terminate, which aborts by
        // default: hence SIGABRT, 134 on Linux.
        EXPECT_EQ(r.exitCode, 128 + SIGABRT);
        const std::string report = Slurp(r.folder / frame::kCrashReportName);
        EXPECT_NE(report.find("Uncaught exception: std::runtime_error: worker failed"), std::string::npos) << report;
        EXPECT_FALSE(std::filesystem::exists(r.folder / "mail.txt"));
        EXPECT_TRUE(std::filesystem::exists(r.folder / frame::kEmergencySessionName));
        std::filesystem::remove_all(r.folder);
    }
    {
        const Result r = Crash("signal", "no,no");
        EXPECT_TRUE(std::filesystem::exists(r.folder / frame::kCrashReportName));
        EXPECT_FALSE(std::filesystem::exists(r.folder / "mail.txt"));
        EXPECT_FALSE(std::filesystem::exists(r.folder / frame::kEmergencySessionName));
        std::filesystem::remove_all(r.folder);
    }
}

TEST(CrashHandler, WithoutAReportNeitherQuestionIsAsked) {
    // Crash creates only the test folder, so the report has nowhere to go. The helper's mark would
    // be in the test folder itself, where it could still be written.
    const Result r = Crash("signal", "yes,yes", "missing/folder");
    EXPECT_EQ(r.exitCode, 128 + SIGSEGV);
    EXPECT_FALSE(std::filesystem::exists(r.folder / "helper-ran"));
    EXPECT_FALSE(std::filesystem::exists(r.folder / "missing"));
    std::filesystem::remove_all(r.folder);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The name is kept as a pointer and must outlive the object, as a literal does. The old value
    // is copied, because the pointer from getenv may become invalid once the variable is changed.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty optional means the variable was not set before, which differs from set but
        // empty, so it is removed again.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CrashHandler, WithoutADesktopFolderTheReportAndTheRescueGoHomeNotToTheTemporaryFolder) {
    // Worked out before TMPDIR is changed below, because temp_directory_path reads that variable
    // on each call.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("tarvex-crash-home-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "home");
    std::filesystem::create_directories(base / "tmp");
    std::filesystem::create_directories(base / "config");
    {
        ScopedEnv home("HOME", (base / "home").string());
        // Crash now puts its own test folder below this one too, which is why the later checks
        // look for the files directly in "tmp".
        ScopedEnv tmp("TMPDIR", (base / "tmp").string());
        // An empty folder keeps settings from the real user's configuration out of the test.
        ScopedEnv config("XDG_CONFIG_HOME", (base / "config").string());
        ::unsetenv("TARVEX_DESKTOP_DIR");
        // The folder the program itself chooses, as at start-up.
        const Result r = Crash("signal", "no,yes", kProgramsOwnFolder);
        EXPECT_EQ(r.exitCode, 128 + SIGSEGV);
        EXPECT_TRUE(std::filesystem::exists(base / "home" / frame::kCrashReportName));
        EXPECT_TRUE(std::filesystem::exists(base / "home" / frame::kEmergencySessionName));
        EXPECT_FALSE(std::filesystem::exists(base / "tmp" / frame::kCrashReportName));
        EXPECT_FALSE(std::filesystem::exists(base / "tmp" / frame::kEmergencySessionName));
        // The question names the folder it means.
        const std::string questions = Slurp(base / "home" / "questions.txt");
        EXPECT_NE(questions.find("in the folder " + (base / "home").string()), std::string::npos)
            << questions;
        std::filesystem::remove_all(r.folder);
    }
    {
        // With a desktop folder it is the desktop, as the questions say.
        std::filesystem::create_directories(base / "home" / "Desktop");
        ScopedEnv home("HOME", (base / "home").string());
        ScopedEnv config("XDG_CONFIG_HOME", (base / "config").string());
        const Result r = Crash("signal", "no,no", kProgramsOwnFolder);
        EXPECT_TRUE(std::filesystem::exists(base / "home" / "Desktop" / frame::kCrashReportName));
        EXPECT_NE(Slurp(base / "home" / "Desktop" / "questions.txt").find("on your desktop"),
                  std::string::npos);
        std::filesystem::remove_all(r.folder);
    }
    std::filesystem::remove_all(base);
}

TEST(CrashHandler, QuestionsNameTheFolderTruthfully) {
    const std::string text = frame::MailQuestionText("/var/tmp/somewhere");
    EXPECT_NE(text.find("in the folder /var/tmp/somewhere"), std::string::npos) << text;
    EXPECT_EQ(text.find("on your desktop"), std::string::npos);
    EXPECT_NE(frame::SaveQuestionText("/var/tmp/somewhere").find("in the folder /var/tmp/somewhere (dump.tvs)"),
              std::string::npos);
}

} // namespace

// A function of its own, never inlined, so that the back trace has a name to show. Its fault is the point,
// so the checked build's null-pointer check must let it happen.
__attribute__((no_sanitize("null"), noinline)) void CrashChildFault(volatile int* p) {
    *p = 42;
}

// Runs in the helper process. The first three arguments come from the command set in
// RunTestCrashChild; report, dump and title follow them.
int RunTestCrashHelper(int argc, char** argv) {
    // program, option, answers, report, dump, title
    if (argc < 6) return 0;
    // Written before any question is put, so the mark shows that the helper started even if
    // nothing was asked.
    if (const char* dir = std::getenv("TARVEX_CRASH_TEST_DIR")) std::ofstream(std::filesystem::path(dir) / "helper-ran") << "1";
    ScriptedAsker asker(argv[2], std::filesystem::path(argv[3]).parent_path());
    return frame::RunCrashHelper(argv[3], argv[4], argv[5], asker);
}

// Return codes 2 and 3 mean the setup failed before any crash, and 0 that the crash did not end
// the process.
int RunTestCrashChild(int argc, char** argv) {
    // program, option, folder, answers, how, report folder
    if (argc < 6) return 2;
    const std::filesystem::path folder = argv[2];
    const std::string how = argv[4];
    script::InstallBuiltinFunctions();
    // Static, so the save lambda below can use it without a capture.
    static Session session;
    session.RecordCreation("Crash Test", 0, 0, "Gene", "Array", false);
    if (!SaveSessionDocument(session, folder / "own.tvs")) return 3;
    // Must come before the crash, as it is the reference for proving the session's own file
    // unchanged.
    std::filesystem::copy_file(folder / "own.tvs", folder / "own.copy");
    frame::CrashSettings s;
    s.title = "Crash Test";
    // Crash joins the marker to the test folder, so only the end of the argument is compared.
    s.folder = std::string(argv[5]).ends_with(kProgramsOwnFolder) ? frame::CrashFolder()
                                                                  : std::filesystem::path(argv[5]);
    s.helper = {SelfPath().string(), kTestCrashHelperOption, argv[3]};
    s.emergencySave = [](const std::string& path) { return SaveSessionDocument(session, path); };
    // Installed after the session and its two files are ready, so the crash finds everything the
    // test later compares.
    frame::InstallCrashHandler(std::move(s));
    if (how == "exception") {
        std::thread worker([] { throw std::runtime_error("worker failed"); });
        // Keeps the main thread waiting, so the child can't return 0 before the worker's exception
        // ends it.
        worker.join();
    } else {
        CrashChildFault(nullptr);
    }
    return 0;
}
