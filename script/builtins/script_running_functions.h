// The script-running functions: "runscript" runs another script inside the session and gives its string
// result; "WaitExecute" starts an external program (an argument vector, never a shell) and waits for it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/program.h"

class SyntaxError;

namespace session {
class Session;
} // namespace session

namespace script {

class ScriptTrust;
class VariableRecord;

// What a session document recorded of each script program (by program number): the names of the variables
// its scripts read and assign. runscript declares those the session still has until it has run its script
// itself (a variable removed or undone since is left out).
class ScriptRecords {
public:
    struct Record {
        std::vector<std::string> reads;
        std::vector<std::string> writes;
    };
    Record& For(int program) { return records_[program]; }
    const Record* Find(int program) const;
    // The text a running program gave for the script of that name (StoreScript): the runscript calls of
    // that program run it, whether a file of the name exists or not. Null when it gave none.
    void Give(int program, const std::string& name, std::string text);
    const std::string* Given(int program, const std::string& name) const;
    void Clear() {
        records_.clear();
        given_.clear();
    }

private:
    std::map<int, Record> records_;
    std::map<std::pair<int, std::string>, std::string> given_;
};

// A call of one of a script's own functions that a run-time error sat in: "in function F called from line L".
struct ScriptCallSite {
    std::string function;
    std::size_t line = 0;
};
// Where the run of a script failed: its file (empty for a text the session stored), the 1-based line of the
// statement that raised the error (or of a syntax error in the file), and the calls it sat in, innermost
// first.
struct ScriptRunFailure {
    std::filesystem::path file;
    std::size_t line = 0;
    std::vector<ScriptCallSite> calls;
};

// One instance per call site (the registered one is the prototype its clones share the records with).
class KRunScript : public KSessionFunction {
public:
    explicit KRunScript(session::Session* session);
    KRunScript(session::Session* session, std::shared_ptr<ScriptRecords> records);
    // A fresh call site: the base data and the shared records, no program.
    KRunScript(const KRunScript& other);
    FunctionPtr Clone() override;
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;

    const std::shared_ptr<ScriptRecords>& Records() const { return records_; }
    // The program this call site holds (empty until its first call).
    const KProgram& Program() const { return program_; }
    bool HasRun() const { return hasRun_; }
    // Where its last run failed at a statement of its script, or where the script file it read did not
    // compile; null after a run that did not fail so.
    const ScriptRunFailure* Failure() const { return failure_ ? &*failure_ : nullptr; }

private:
    // Compiles the named script into a new program of this call site; false when there is nothing to run
    // while the session is loading.
    bool Load(const std::string& name, const std::string& arguments);
    // The variables of the listed statements, checked; an entry without a variable means no session yet.
    void CheckStatements();
    // The recorded variables of these names that the session has.
    void AddRecorded(const std::vector<std::string>& names, VariableList& list) const;
    // Sorted, unique, without empty entries and without the script's own local variables.
    void Clean(VariableList& list) const;

    KProgram program_;
    std::vector<Expression> statements_;
    std::vector<char> touchesHidden_;
    std::shared_ptr<ScriptRecords> records_;
    bool hasRun_ = false;
    // Compiled from the session's stored text while the session was read: it stays with that text.
    bool replaysStored_ = false;
    std::filesystem::path folder_;
    // The script carries the mark of a file whose programs were not allowed outside the session: the
    // name it asks under.
    std::string markedFrom_;
    // The text the program was compiled from, the name it is told by and its statements' origin, for an
    // error at run time.
    std::shared_ptr<const std::string> text_;
    std::string name_;
    int origin_ = 0;
    std::optional<ScriptRunFailure> failure_;
};

// "StoreScript"(name, text): the text stands for the script of that name in the runscript calls of the
// program that runs it (an exported session carries the scripts it ran this way), and the session keeps
// it as that script's text when it has none yet. Nothing runs; the result is true.
class KStoreScript : public KSessionFunction {
public:
    KStoreScript(session::Session* session, std::shared_ptr<ScriptRecords> records);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    std::shared_ptr<ScriptRecords> records_;
};

// "WaitExecute"(path): true once the started program has ended, false when it cannot be started. A
// stopped calculation ends the program (exit code 1). Programs of an untrusted file must be allowed first.
class WaitExecute : public KFunction {
public:
    explicit WaitExecute(std::shared_ptr<ScriptTrust> trust);
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    const std::shared_ptr<ScriptTrust>& Trust() const { return trust_; }

private:
    std::shared_ptr<ScriptTrust> trust_;
};

// "runscript" and "StoreScript", as the frame adds them with its own functions.
void RegisterRunScriptFunction(FunctionTable& table, session::Session* session);
// "WaitExecute" (the end of the block of rows, columns and import), with a trust state of its own.
void RegisterWaitExecuteFunction(FunctionTable& table);

// The result of the script that a program's "runscript" call ran (the call that makes up the program, as
// Run Script writes it); null when the program is no such call or its script has not run.
KObject* ScriptResultOf(const KProgram& program);
// Where the script of such a program failed when it last ran, or where its file did not compile; null when
// it did not fail at a statement or a line of its own.
const ScriptRunFailure* ScriptFailureOf(const KProgram& program);
// A compile error of a script's text as the person finds it: "Syntax Error in line N of NAME, at CULPRIT:"
// and the error's own text on the next line.
std::string SyntaxErrorText(const SyntaxError& error, const std::string& text, const std::string& scriptName);
// An error raised at run time by the statement that starts at `offset` of the script's text, told in the same
// form, with the calls of the script's functions that statement sat in.
std::string RunErrorText(const std::string& message, const std::string& text, std::ptrdiff_t offset,
                         const std::string& scriptName, const std::vector<ScriptCallSite>& calls = {});
// A script's result as a person reads it: a string as its text, any other value in its print form.
std::string ScriptResultText(const KObject& result);

// The records of the session's "runscript" prototype; null when the session has none.
std::shared_ptr<ScriptRecords> ScriptRecordsOf(session::Session& session);

} // namespace script
