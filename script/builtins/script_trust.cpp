// The trust state of a session's programs and the question that lifts it.
#include "script/builtins/script_trust.h"

#include <atomic>
#include <initializer_list>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/question.h"
#include "resources/string_ids.h"
#include "script/builtins/script_running_functions.h"
#include "script/core/calculator.h"
#include "script/core/error.h"

namespace script {

namespace {

std::atomic<bool> trustEveryFile{false};

// A question or refusal naming the file, the action and the host as they stand.
std::string Told(std::uint32_t id, std::initializer_list<std::string_view> values) {
    return FillArgs(LoadResString(id), values);
}

} // namespace

void ScriptTrust::DocumentOpened(const std::string& file) {
    std::lock_guard lock(mutex_);
    // Told again about the file that was refused (the reader runs its scripts more than once): still no.
    if (state_ == State::Refused && file_ == file) return;
    state_ = State::Unasked;
    file_ = file;
    // The file's programs may carry the numbers of programs trusted before.
    trustedPrograms_.clear();
    hosts_.clear();
    refusedHosts_.clear();
}

void ScriptTrust::Reset() {
    std::lock_guard lock(mutex_);
    state_ = State::Trusted;
    file_.clear();
    trustedPrograms_.clear();
    hosts_.clear();
    refusedHosts_.clear();
}

void ScriptTrust::TrustProgram(int number) {
    std::lock_guard lock(mutex_);
    trustedPrograms_.insert(number);
}

void ScriptTrust::ProgramRunsFile(int number, const std::string& file, const std::vector<int>& persons) {
    std::lock_guard lock(mutex_);
    const bool allowed = state_ == State::Trusted || state_ == State::Agreed;
    // Allowed for this file already (the script runs again in a recalculation): no new question.
    if (allowed && file_ == file) return;
    if (!allowed) {
        // The session holds a file's programs already: this one joins them, under that file's answer.
        trustedPrograms_.erase(number);
        return;
    }
    // The programs already there keep acting: all of them when none came from a file. A file's programs
    // allowed host by host do not become free of their hosts: only those trusted one by one (the person's)
    // keep acting, and the file's are asked again.
    if (state_ == State::Trusted) trustedPrograms_ = std::set<int>(persons.begin(), persons.end());
    state_ = State::Unasked;
    file_ = file;
    trustedPrograms_.erase(number);
    hosts_.clear();
    refusedHosts_.clear();
}

bool ScriptTrust::IsTrusted() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Trusted || state_ == State::Agreed || TrustsEveryFile();
}

std::string ScriptTrust::File() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Trusted || state_ == State::Agreed ? std::string() : file_;
}

void ScriptTrust::Require(const std::string& action, const std::string& host) {
    // One question at a time; the state itself is not locked while the person is asked, so that the
    // thread that shows the question can read or change it meanwhile.
    std::lock_guard asking(askMutex_);
    std::string file;
    State asked = State::Unasked;
    const auto refused = [&] {
        return KError(asked == State::Agreed ? Told(kStrTrustHostRefused, {file, action, host})
                                             : Told(kStrTrustRefused, {file, action}));
    };
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Trusted || TrustsEveryFile()) return;
        if (trustedPrograms_.count(Calculator::ProgramRunningOnThisThread())) return;
        file = file_;
        asked = state_;
        if (state_ == State::Refused) throw refused();
        if (state_ == State::Agreed) {
            if (host.empty() || hosts_.count(host)) return;
            if (refusedHosts_.count(host)) throw refused();
        }
    }
    // The first question is for the file's programs (and the host they ask for); later ones for a host.
    const std::string question = asked == State::Agreed ? Told(kStrTrustHostQuestion, {file, action, host})
                                                        : Told(kStrTrustQuestion, {file, action});
    const bool agreed =
        Questions().Ask(question, message_box::YesNo | message_box::IconWarning) == message_box::IdYes;
    {
        std::lock_guard lock(mutex_);
        // The answer counts only for the file and the state it was given for.
        if (state_ == asked && file_ == file) {
            if (asked == State::Unasked) state_ = agreed ? State::Agreed : State::Refused;
            if (agreed && !host.empty()) hosts_.insert(host);
            if (!agreed && asked == State::Agreed) refusedHosts_.insert(host);
        }
        if (state_ == State::Trusted || (state_ == State::Agreed && (host.empty() || hosts_.count(host))))
            return;
    }
    throw refused();
}

void ScriptTrust::TrustEveryFile(bool on) {
    trustEveryFile.store(on);
}

bool ScriptTrust::TrustsEveryFile() {
    return trustEveryFile.load();
}

std::shared_ptr<ScriptTrust> TrustOf(SessionReader& session) {
    FunctionList functions;
    session.BuiltinScope().CollectOverloads("WaitExecute", functions);
    for (const FunctionPtr& f : functions)
        if (const auto* wait = dynamic_cast<const WaitExecute*>(f.get())) return wait->Trust();
    return nullptr;
}

void RequireTrust(SessionReader& session, const std::string& action, const std::string& host) {
    if (const std::shared_ptr<ScriptTrust> trust = TrustOf(session)) trust->Require(action, host);
}

void MarkDocumentOpened(SessionReader& session, const std::string& file) {
    if (const std::shared_ptr<ScriptTrust> trust = TrustOf(session)) trust->DocumentOpened(file);
}

void MarkProgramsTrusted(SessionReader& session) {
    if (const std::shared_ptr<ScriptTrust> trust = TrustOf(session)) trust->Reset();
}

void MarkProgramTrusted(SessionReader& session, int number) {
    if (const std::shared_ptr<ScriptTrust> trust = TrustOf(session)) trust->TrustProgram(number);
}

std::string UntrustedScriptHead(const std::string& file) {
    return std::string(kUntrustedScriptMark) + file + "\n// " + LoadResString(kStrTrustScriptMarked) + "\n";
}

bool CarriesUntrustedMark(std::string_view text) {
    for (std::size_t at = text.find(kUntrustedScriptMark); at != std::string_view::npos;
         at = text.find(kUntrustedScriptMark, at + 1))
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return true;
    return false;
}

void MarkProgramFromFile(Calculator& session, int number, const std::string& file) {
    const std::shared_ptr<ScriptTrust> trust = TrustOf(session);
    if (!trust) return;
    std::vector<KProgram> programs;
    session.GetAllPrograms(programs);
    std::vector<int> numbers;
    for (const KProgram& p : programs) numbers.push_back(p.Counter());
    trust->ProgramRunsFile(number, file, numbers);
}

} // namespace script
