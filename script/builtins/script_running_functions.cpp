// The script-running functions: runscript with its per-call-site program, and WaitExecute.
#include "script/builtins/script_running_functions.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "foundation/arg_string.h"
#include "foundation/latin1_text.h"
#include "foundation/progress_link.h"
#include "platform/process.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/script_source.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"
#include "script/core/function_category.h"
#include "script/core/statements.h"
#include "script/core/tokenizer.h"
#include "session/calculation_cancelled.h"
#include "session/session.h"

using session::Session;

namespace script {

namespace {

// Blanks and tabs only: a name may well end in other white space that belongs to it.
std::string TrimSpacesAndTabs(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A compile error of a script, told with the script's name, the 1-based line and the text it stands at, as
// the person finds it in the file; any other error as it is.
[[noreturn]] void ThrowWhereItIs(const KError& error, const std::string& text, const std::string& name) {
    const auto* syntax = dynamic_cast<const SyntaxError*>(&error);
    if (!syntax) throw error;
    throw KError(SyntaxErrorText(*syntax, text, std::filesystem::path(name).filename().string()));
}

// The program's local scope is where calls of the running script resolve names; the previous table comes
// back however the scope is left.
class CurrentTableScope {
public:
    CurrentTableScope(Calculator& calculator, const KProgram& program)
        : calculator_(calculator), previous_(calculator.CurrentFunctionTable()) {
        calculator.SetCurrentFunctionTable(&program.LocalScope().Functions());
    }
    ~CurrentTableScope() { calculator_.SetCurrentFunctionTable(previous_); }
    CurrentTableScope(const CurrentTableScope&) = delete;
    CurrentTableScope& operator=(const CurrentTableScope&) = delete;

private:
    Calculator& calculator_;
    FunctionTable* previous_;
};

// The most of a statement an error shows.
constexpr std::size_t kLongestExcerpt = 60;

// The 1-based line of an offset of the text.
std::size_t LineAt(const std::string& text, std::ptrdiff_t offset) {
    const std::ptrdiff_t at = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + parser::CountLineEnds(text.data(), text.data() + at);
}

std::vector<Expression> TopLevelStatements(const KProgram& program) {
    if (const auto* block = dynamic_cast<const ExpressionBlock*>(program.GetExpression().get()))
        return block->Statements();
    if (program.GetExpression()) return {program.GetExpression()};
    return {};
}

// The program whose statements run now: a command's on its worker, else the session's.
int RunningNumber(const Session& session) {
    const int here = Calculator::ProgramRunningOnThisThread();
    return here >= 0 ? here : session.RunningProgram();
}

void CheckEntries(const VariableList& list, bool& hidden) {
    for (const VariableEntry& e : list) {
        if (!e.variable) throw KError("This script cannot be run in an empty session.");
        if (IsInternalName(e.variable->name)) {
            hidden = true;
            return;
        }
    }
}

} // namespace

const ScriptRecords::Record* ScriptRecords::Find(int program) const {
    const auto it = records_.find(program);
    return it == records_.end() ? nullptr : &it->second;
}

void ScriptRecords::Give(int program, const std::string& name, std::string text) {
    given_[{program, name}] = std::move(text);
}

const std::string* ScriptRecords::Given(int program, const std::string& name) const {
    const auto it = given_.find({program, name});
    return it == given_.end() ? nullptr : &it->second;
}

KRunScript::KRunScript(Session* sessionIn) : KRunScript(sessionIn, std::make_shared<ScriptRecords>()) {}

KRunScript::KRunScript(Session* sessionIn, std::shared_ptr<ScriptRecords> records)
    : KSessionFunction(sessionIn, "runscript", "Runs a script", 0), records_(std::move(records)) {
    SetReturnType<std::string>();
    AddParameter(GetRefType<std::string>(), "filename");
    AddParameter(GetRefType<std::string>(), "arguments");
    AddCategory(Category(kCategoryProgramFlow));
    BuildSignature();
    shared = false;
}

KRunScript::KRunScript(const KRunScript& other) : KSessionFunction(other), records_(other.records_) {}

FunctionPtr KRunScript::Clone() {
    return std::make_shared<KRunScript>(*this);
}

bool KRunScript::Load(const std::string& fileName, const std::string& arguments) {
    failure_.reset();
    const std::string name = TrimSpacesAndTabs(fileName);
    if (name.empty()) throw KError("Empty script name");
    ScriptSource source;
    const std::optional<std::filesystem::path> file = FindScriptFile(name);
    const std::string stored = StoredScript(*session, name);
    const std::string* given = records_->Given(RunningNumber(*session), name);
    if (given) {
        // The running program carries this script's text: it runs what the program gave, as a session
        // replays what it stored.
        source.text = *given;
        session->AddScriptCode(name, *given);
    } else if (!stored.empty() && (replaysStored_ || session->IsLoading())) {
        // A session read from its file replays what it ran: the text it stored, whether the file has gone
        // or changed since; this call site keeps to that text when its arguments change.
        source.text = stored;
        replaysStored_ = true;
    } else if (file) {
        source.text = ReadScriptFile(*file);
        source.fromFile = true;
        source.file = *file;
    } else {
        source.text = stored;
        if (source.text.empty()) {
            if (session->IsLoading()) return false;
            throw std::runtime_error(FillPrintf(LoadResString(kStrScriptNotFound), name));
        }
    }

    KProgram program = session->NewProgramForCurrent(name, arguments, true);
    const CurrentTableScope scope(*session, program);
    int origin = 0;
    try {
        const StatementOrigin statements(source.text);
        origin = statements.Token();
        program.SetSource(source.text);
    } catch (const KError& e) {
        // A damaged file gives way to the text the session stored under the name when it last compiled.
        if (!source.fromFile || stored.empty()) {
            if (!source.fromFile && session->IsLoading()) return false;
            // The editor of the file marks the line, as it does for an error at run time.
            if (const auto* syntax = dynamic_cast<const SyntaxError*>(&e); syntax && source.fromFile) {
                const std::ptrdiff_t at = syntax->StartOffset(source.text.data());
                if (at >= 0 && static_cast<std::size_t>(at) <= source.text.size())
                    failure_ = ScriptRunFailure{source.file, LineAt(source.text, at), {}};
            }
            ThrowWhereItIs(e, source.text, name);
        }
        source = ScriptSource{stored, false, {}};
        try {
            const StatementOrigin statements(source.text);
            origin = statements.Token();
            program.SetSource(stored);
        } catch (const KError& again) {
            if (session->IsLoading()) return false;
            ThrowWhereItIs(again, stored, name);
        }
    }
    if (source.fromFile) session->AddScriptCode(name, source.text);

    program_ = program;
    text_ = std::make_shared<const std::string>(std::move(source.text));
    name_ = std::filesystem::path(name).filename().string();
    origin_ = origin;
    // The scripts it names are looked for beside its file, also when it runs from the stored text.
    folder_ = file && !given ? file->parent_path() : std::filesystem::path();
    statements_ = TopLevelStatements(program_);
    touchesHidden_.assign(statements_.size(), 0);
    hasRun_ = false;
    markedFrom_.clear();
    if (CarriesUntrustedMark(*text_)) markedFrom_ = source.fromFile ? source.file.string() : name;
    return true;
}

void KRunScript::CheckStatements() {
    for (std::size_t i = 0; i < statements_.size(); ++i) {
        bool hidden = false;
        VariableList used;
        statements_[i]->CollectUsedVariables(used);
        CheckEntries(used, hidden);
        if (!hidden) {
            VariableList assigned;
            statements_[i]->CollectAssignedVariables(assigned, false);
            CheckEntries(assigned, hidden);
        }
        touchesHidden_[i] = hidden ? 1 : 0;
    }
}

void KRunScript::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    const std::string& fileName = Arg<std::string>(a, 0);
    const std::string& arguments = Arg<std::string>(a, 1);
    std::string& r = Result<std::string>(result);
    if (!session) ThrowUndefinedReference();
    if (!program_.IsDefined() || !arguments.empty())
        if (!Load(fileName, arguments)) return;
    CheckStatements();
    // Reading a session compiles the scripts so that their dependencies are known, and runs nothing.
    if (session->IsLoading()) return;

    const CurrentTableScope scope(*session, program_);
    const ScriptFolderScope folder(folder_);
    if (!markedFrom_.empty()) MarkProgramFromFile(*session, program_.Counter(), markedFrom_);
    program_.Reset();
    failure_.reset();
    try {
        program_.Run(progress);
    } catch (const session::CalculationCancelled&) {
        throw;
    } catch (const KOutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (!text_) throw;
        // Told at the innermost statement of this script that the error left, with each call of the
        // script's own functions on the way out and the line that made it.
        const std::vector<FailedStatement> left = FailedStatementsOf(std::current_exception());
        std::ptrdiff_t at = -1;
        ScriptRunFailure failure;
        std::string calling;
        for (const FailedStatement& f : left) {
            if (!f.function.empty()) {
                if (at >= 0) calling = f.function;
                continue;
            }
            if (f.token != origin_) continue;
            if (at < 0) {
                at = f.offset;
            } else if (!calling.empty()) {
                failure.calls.push_back({calling, LineAt(*text_, f.offset)});
                calling.clear();
            }
        }
        if (at < 0) throw;
        failure.file = folder_.empty() ? std::filesystem::path() : folder_ / name_;
        failure.line = LineAt(*text_, at);
        const std::string told = RunErrorText(e.what(), *text_, at, name_, failure.calls);
        failure_ = std::move(failure);
        throw KError(told);
    }
    if (program_.ResultType()->IsSameType(GetType<std::string>()))
        if (const KObject* value = program_.GetResultValue(); value && value->value)
            r = *static_cast<const std::string*>(value->value);
    hasRun_ = true;
}

void KRunScript::Clean(VariableList& list) const {
    if (program_.IsDefined()) {
        const Scope& local = program_.LocalScope();
        // A local that shares its value with a session variable (a reference bound to it) stands for that
        // variable; the other locals are the script's own business.
        std::vector<VariableRecord*> outside;
        if (session) session->ListVariables(nullptr, outside);
        for (VariableEntry& e : list) {
            if (!e.variable || local.FindLocalVariable(e.variable->name) != e.variable) continue;
            const void* value = e.variable->content.value;
            VariableRecord* bound = nullptr;
            for (VariableRecord* v : outside)
                if (value && v->content.value == value) bound = v;
            e.variable = bound;
        }
    }
    // Each variable once, where the script first names it: the order is the script's, the same in every
    // process and after the session is read again (the records' addresses are not).
    std::unordered_set<const VariableRecord*> seen;
    std::erase_if(list,
                  [&seen](const VariableEntry& e) { return !e.variable || !seen.insert(e.variable).second; });
}

void KRunScript::AddRecorded(const std::vector<std::string>& names, VariableList& list) const {
    if (!session) return;
    for (const std::string& name : names)
        if (VariableRecord* v = session->FindVariable(name)) list.push_back({v, 0});
}

void KRunScript::AddAssignedVariables(VariableList& list) const {
    VariableList own;
    if (!hasRun_) {
        if (const ScriptRecords::Record* record = records_->Find(program_.Counter())) AddRecorded(record->writes, own);
    } else {
        program_.GetAssignedVariables(own);
    }
    Clean(own);
    list.insert(list.end(), own.begin(), own.end());
}

void KRunScript::AddUsedVariables(VariableList& list) const {
    VariableList own;
    if (!hasRun_) {
        if (const ScriptRecords::Record* record = records_->Find(program_.Counter())) AddRecorded(record->reads, own);
    } else {
        for (const Expression& statement : statements_)
            if (statement->valid) statement->CollectUsedVariables(own);
    }
    Clean(own);
    list.insert(list.end(), own.begin(), own.end());
}

KStoreScript::KStoreScript(Session* sessionIn, std::shared_ptr<ScriptRecords> records)
    : KSessionFunction(sessionIn, "StoreScript",
                       "Stores the text 'text' as the script 'name' for the runscript calls of this script: "
                       "they run it, whether a file of that name exists or not.",
                       0),
      records_(std::move(records)) {
    SetReturnType<bool>();
    AddParameter(GetRefType<std::string>(), "name");
    AddParameter(GetRefType<std::string>(), "text");
    AddCategory(Category(kCategoryProgramFlow));
    BuildSignature();
}

void KStoreScript::Compute(KObject& result, ArgumentList& a) {
    const std::string name = TrimSpacesAndTabs(Arg<std::string>(a, 0));
    const std::string& text = Arg<std::string>(a, 1);
    bool& stored = Result<bool>(result);
    if (!session) ThrowUndefinedReference();
    if (name.empty()) throw KError("Empty script name");
    records_->Give(RunningNumber(*session), name, text);
    session->AddScriptCode(name, text);
    stored = true;
}

WaitExecute::WaitExecute(std::shared_ptr<ScriptTrust> trust)
    : KFunction("WaitExecute", "Executes an external program and waits for the execution to end.", 0),
      trust_(std::move(trust)) {
    SetReturnType<bool>();
    AddParameter(GetType<std::string>(), "path");
    AddCategory(Category(kCategorySession));
    BuildSignature();
}

void WaitExecute::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    const std::string& path = Arg<std::string>(a, 0);
    bool& r = Result<bool>(result);
    if (trust_) trust_->Require(ArgString(LoadResString(kStrTrustStartProgram)).Arg(path).Text());
    // The command line is split into words here and started directly; no shell sees it.
    platform::Process process = platform::StartCommandLine(path);
    if (!process.Started()) return;
    // Polled rather than handed to the calculation as a process number, so that a stop can never signal
    // a number that the system has already given to another program.
    while (!process.TryWait()) {
        if (!progress.KeepGoing()) {
            process.Terminate(1);
            process.Wait();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r = true;
}

void RegisterRunScriptFunction(FunctionTable& table, Session* session) {
    auto run = std::make_shared<KRunScript>(session);
    table.Add(std::make_shared<KStoreScript>(session, run->Records()));
    table.Add(run);
}

void RegisterWaitExecuteFunction(FunctionTable& table) {
    table.Add(std::make_shared<WaitExecute>(std::make_shared<ScriptTrust>()));
}

KObject* ScriptResultOf(const KProgram& program) {
    const auto* call = dynamic_cast<const KFunctionExpr*>(program.GetExpression().get());
    const auto* run = call ? dynamic_cast<const KRunScript*>(call->FunctionPointer().get()) : nullptr;
    if (!run || !run->HasRun() || !run->Program().IsDefined()) return nullptr;
    KObject* result = run->Program().GetResultValue();
    return result && result->type && result->value ? result : nullptr;
}

std::string SyntaxErrorText(const SyntaxError& error, const std::string& text, const std::string& scriptName) {
    std::ptrdiff_t start = error.StartOffset(text.data());
    std::ptrdiff_t end = error.EndOffset(text.data());
    if (start < 0 || static_cast<std::size_t>(start) > text.size()) return error.what();
    if (end < start || static_cast<std::size_t>(end) > text.size()) end = start;
    // A quoted name is shown with its quotes, as it stands in the script.
    if (start > 0 && static_cast<std::size_t>(end) < text.size() && text[start - 1] == '\'' && text[end] == '\'') {
        --start;
        ++end;
    }
    std::string culprit = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    if (const std::size_t cut = culprit.find_first_of("\r\n"); cut != std::string::npos) culprit.resize(cut);
    culprit = ShortenedUtf8(culprit, kLongestExcerpt);
    std::ostringstream os;
    os << LoadResString(61284) << LineAt(text, start);
    if (!scriptName.empty()) os << " of " << scriptName;
    if (!culprit.empty()) os << ", at " << culprit;
    os << ":\n" << error.what();
    return os.str();
}

std::string RunErrorText(const std::string& message, const std::string& text, std::ptrdiff_t offset,
                         const std::string& scriptName, const std::vector<ScriptCallSite>& calls) {
    if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return message;
    const auto start = static_cast<std::size_t>(offset);
    const std::string_view line =
        std::string_view(text).substr(start, text.find_first_of("\r\n", start) - start);
    const std::string statement = ShortenedUtf8(line, kLongestExcerpt);
    std::ostringstream os;
    os << "Error in line " << LineAt(text, offset);
    if (!scriptName.empty()) os << " of " << scriptName;
    for (const ScriptCallSite& call : calls)
        os << ", in function " << call.function << " called from line " << call.line;
    if (!statement.empty()) os << ", at " << statement;
    os << ":\n" << (!message.empty() && message.back() == '\n' ? message.substr(0, message.size() - 1) : message);
    return os.str();
}

const ScriptRunFailure* ScriptFailureOf(const KProgram& program) {
    const auto* call = dynamic_cast<const KFunctionExpr*>(program.GetExpression().get());
    const auto* run = call ? dynamic_cast<const KRunScript*>(call->FunctionPointer().get()) : nullptr;
    return run ? run->Failure() : nullptr;
}

std::string ScriptResultText(const KObject& result) {
    if (result.type && result.value && result.type->IsSameType(GetType<std::string>()))
        return *static_cast<const std::string*>(result.value);
    std::ostringstream os;
    result.Print(os);
    return os.str();
}

std::shared_ptr<ScriptRecords> ScriptRecordsOf(Session& session) {
    for (FunctionTable* table : {&session.UserScope(), &session.BuiltinScope()}) {
        FunctionList functions;
        table->CollectOverloads("runscript", functions);
        for (const FunctionPtr& f : functions)
            if (const auto* run = dynamic_cast<const KRunScript*>(f.get())) return run->Records();
    }
    return nullptr;
}

} // namespace script
