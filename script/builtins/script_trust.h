// Whether a session's programs may reach beyond the session: start programs, write files, send mail or use
// the network. Programs that the person types or starts are trusted. Programs that came with a file that
// was just opened (a session document, a template) are not, until the person agrees once for that file;
// without anyone to ask (the headless runner) the answer is no, unless the runner was told to trust.
// On the network the answer is per file and host: the programs reach the host of the request the person
// agreed to, and each other host (a redirection's too) only once the person agrees to that one as well.
// Trust belongs to programs: a command the person starts after opening a file is trusted itself and lifts
// nothing for the file's own programs.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class SessionReader;

namespace script {

class Calculator;

class ScriptTrust {
public:
    // The session's programs now come from this file: ask before their first outside action. A file that
    // was refused stays refused until Reset.
    void DocumentOpened(const std::string& file);
    // Every program trusted again (a new, empty session).
    void Reset();
    // The person started this program (by its number): it is trusted whatever file came before.
    void TrustProgram(int number);
    // The program with this number runs what `file` brought; `persons` are the session's programs, which
    // keep their trust when the session held only the person's programs until now.
    void ProgramRunsFile(int number, const std::string& file, const std::vector<int>& persons);
    // The file's programs were allowed to act (or came with no file); hosts are asked for on their own.
    bool IsTrusted() const;
    // The file whose programs are not yet trusted; empty when trusted.
    std::string File() const;

    // Returns when the action may go on: the programs are trusted, or the person agrees now (asked once per
    // file through the question interface, and once per host for an action on the network, whose host is
    // given). Raises KError naming the file and the action otherwise; once refused, later actions of the
    // same file (or on the same host) are refused without asking again.
    // The program is the one the calling thread runs.
    void Require(const std::string& action, const std::string& host = {});

    // Process-wide: every file's programs are trusted without asking (the runner's --trust).
    static void TrustEveryFile(bool on);
    static bool TrustsEveryFile();

private:
    enum class State { Trusted, Unasked, Agreed, Refused };
    std::mutex askMutex_;
    mutable std::mutex mutex_;
    State state_ = State::Trusted;
    std::string file_;
    std::set<int> trustedPrograms_;
    // Once the file's programs may act: the hosts the person let them reach, and those refused.
    std::set<std::string> hosts_;
    std::set<std::string> refusedHosts_;
};

// The trust state of a session: the one its "WaitExecute" function holds; null for a session without one.
std::shared_ptr<ScriptTrust> TrustOf(SessionReader& session);
// Require on the session's trust state; nothing to check for a session without one.
void RequireTrust(SessionReader& session, const std::string& action, const std::string& host = {});
// For whoever opens a session document or applies a template, before the file's programs are read (the
// reader runs them): they must be allowed before their first outside action.
void MarkDocumentOpened(SessionReader& session, const std::string& file);
// The session's programs are the person's own again (a new, empty session).
void MarkProgramsTrusted(SessionReader& session);
// The person started the program with this number (a command, a script they ran).
void MarkProgramTrusted(SessionReader& session, int number);

// A script written from a session whose programs were not allowed to act outside it carries this mark at
// the start of a line, followed by the name of the file they came with: running it asks again.
inline constexpr std::string_view kUntrustedScriptMark = "//#untrusted ";
// The mark for the file, and a line that tells the person what it means.
std::string UntrustedScriptHead(const std::string& file);
bool CarriesUntrustedMark(std::string_view text);
// The program with this number runs a marked script (named `file`): what it does outside the session is
// asked for, or refused, as for the programs of an opened file. The session's other programs keep their
// trust.
void MarkProgramFromFile(Calculator& session, int number, const std::string& file);

} // namespace script
