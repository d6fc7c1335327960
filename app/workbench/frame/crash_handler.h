// The crash handler: a fatal signal or an uncaught exception on any thread writes a crash report with the
// back trace (only calls that are safe in a signal handler), then a helper process asks whether to mail it
// and whether to save the session as dump.tvs; the save runs in a copy of the crashed process.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace frame {

struct CrashSettings {
    // Caption of the questions and start of the mail subject; "Application" when empty.
    std::string title;
    // Where the report and dump.tvs go: the desktop, else the home folder, else the temporary folder.
    std::filesystem::path folder;
    // The helper program and its first arguments; the report path, the dump path and the title follow.
    std::vector<std::string> helper;
    // Writes the session to the given path (never the session's own file); run in a copy of the process.
    std::function<bool(const std::string& path)> emergencySave;
};

// The folder of the report: the desktop, else the home folder, else the temporary folder, else /tmp; ends in
// a separator.
std::filesystem::path CrashFolder();
inline constexpr const char* kCrashReportName = "TarvexOrbo.dmp";
inline constexpr const char* kEmergencySessionName = "dump.tvs";

// With the program itself as helper and the main frame's emergency save.
void InstallCrashHandler(const char* title);
void InstallCrashHandler(CrashSettings settings);

// The two questions, their texts as shown (with the folder named truthfully).
std::string MailQuestionText(const std::filesystem::path& folder);
std::string SaveQuestionText(const std::filesystem::path& folder);

// How the helper asks and mails; the program shows message boxes and calls xdg-email.
class CrashAsker {
public:
    virtual ~CrashAsker() = default;
    virtual bool Ask(const std::string& title, const std::string& text) = 0;
    virtual bool Mail(const std::string& to, const std::string& subject, const std::string& body,
                      const std::string& attachment) = 0;
};

// The helper's work: the report's names demangled, then the two questions. Exit code 1 asks the crashed
// process for the emergency save, 0 does not.
int RunCrashHelper(const std::string& report, const std::string& dump, const std::string& title, CrashAsker& asker);
// The program's helper: message boxes when a display exists, otherwise no to both.
int RunCrashHelperMain(int argc, char** argv);
inline constexpr const char* kCrashHelperOption = "--crash-helper";

// The support address the report is mailed to (a build setting).
const char* SupportAddress();

} // namespace frame
