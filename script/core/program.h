// Programs: a compiled statement block in its own local scope, with its run bookkeeping.
#pragma once

#include <memory>
#include <string>

#include "script/core/expression.h"
#include "script/core/parser.h"
#include "script/core/scope.h"

class ProgressLink;
class XmlReader;
class XmlWriter;

namespace script {

// A handle sharing one record; copies share it and the last one destroys it.
class KProgram {
public:
    struct KProgramInfo {
        bool UpToDate = false;
        bool IsScript = false;
        long long ExecutionTime = 0; // milliseconds of the last completed run
        int Counter = 0;
        unsigned ExecutionCounter = 0;
        std::unique_ptr<Scope> scope;
        const KType* expected = nullptr;
        bool Blocked = false;
        Expression expression;
        // What the program counted as assigned and used when a document saved it, standing for what its
        // calls name until it runs again, and only for the tree it was kept for.
        VariableList keptAssigned;
        VariableList keptUsed;
        std::weak_ptr<KExpressionImpl> keptFor;
        bool HoldsKeptLists() const {
            return expression && !keptFor.expired() && keptFor.lock() == expression.Node();
        }
    };

    // No parent scope, number 0, no expected type, empty script name and command line.
    KProgram();
    // Declares "commandline" and "GetScriptName" in the new local scope with the given texts.
    static KProgram Create(Scope* parent, int number, const KType* expected, const std::string& scriptName,
                           const std::string& commandLine);

    // A program as this one was made: the same number, enclosing scope, expected type, script name and
    // command line, with nothing compiled or declared in it.
    KProgram Renewed() const;
    // Takes the text that `compiled`, a program renewed from this one, was compiled from: its expression
    // with the local scope it declared its variables in, so that nothing the old text declared stays
    // behind. Every handle to this program sees the new text; `compiled` gets the old one in exchange, so
    // that the old tree and the variables it names go together.
    void TakeCompiled(KProgram& compiled);
    // Compiles a text that Print wrote, as SetStoredSource does, into a renewed program and takes it, so
    // that a text declares afresh what it declared before and a builder's one call comes back as that call.
    // On an error this program stays as it was and the error reaches the caller.
    void Recompile(const std::string& text);

    bool SetSource(const std::string& text, parser::NodePositions* positions = nullptr);
    // Compiles a text that Print wrote, so that the program prints it again: a single statement printed
    // without a command end (the one call a builder made) is compiled to that statement, not a block.
    bool SetStoredSource(const std::string& text);
    // Compiles the range; on an error the previous expression stays and the error reaches the caller.
    bool Compile(const char* begin, const char* end, parser::NodePositions* positions = nullptr);
    // The elapsed milliseconds, or 0 when the run was cancelled. Raises std::runtime_error
    // "Program not compiled." without a complete expression.
    long long Run(const ProgressLink& progress);
    // Run in two halves, for a caller that records the outcome under its own lock: Execute evaluates and
    // gives the elapsed milliseconds, or -1 when the run was cancelled; RecordRun books a completed run.
    long long Execute(const ProgressLink& progress);
    void RecordRun(long long milliseconds);
    bool IsDefined() const;

    void GetUsedVariables(VariableList& list) const;
    void GetAssignedVariables(VariableList& list) const;
    void Reset();
    KExpressionImpl* Step();
    KExpressionImpl* NextStep();
    void CollectPlaceholders(PlaceholderList& list);
    KObject* GetResultValue() const;
    const KType* ResultType() const;
    const char* ResultTypeName() const;

    const Expression& GetExpression() const { return info_->expression; }
    void SetExpression(const Expression& e) { info_->expression = e; }
    void ClearExpression() { info_->expression.reset(); }
    Scope& LocalScope() const { return *info_->scope; }
    KProgramInfo& Info() const { return *info_; }
    int Counter() const { return info_->Counter; }

    // The source text printed back from the tree.
    std::ostream& Print(std::ostream& os) const;
    // The source as a plain-text report (report mode on while it prints, off afterwards).
    std::ostream& PrintReport(std::ostream& os) const;
    // The element "Program": the flags and counters as attributes, the source as text.
    void WriteXml(XmlWriter& writer) const;
    // Reads the element into this record and compiles its text. A text that does not compile writes
    // "Error during compilation of " with the text and the message to syntaxMessages (when given) and the
    // error leaves to the caller; the program keeps no expression then.
    void ReadXml(XmlReader& reader, std::ostream* syntaxMessages = nullptr);
    // Calls of functions that were renamed since the text was stored get their new names; string
    // constants, comments, quoted names and longer names stay as they are.
    static std::string RenameOldCalls(const std::string& text);
    // Removes one trailing "\n", then one trailing ";".
    static std::string StripCommandEnd(std::string text);

    friend bool operator==(const KProgram& a, const KProgram& b) { return a.info_ == b.info_; }
    friend bool operator<(const KProgram& a, const KProgram& b) {
        return a.info_->Counter < b.info_->Counter;
    }

private:
    explicit KProgram(std::shared_ptr<KProgramInfo> info) : info_(std::move(info)) {}
    std::shared_ptr<KProgramInfo> info_;
};

std::ostream& operator<<(std::ostream& os, const KProgram& program);

} // namespace script
