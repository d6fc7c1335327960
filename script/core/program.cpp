// Programs: compiling, running with timing and cancelling, and printing the source back.
#include "script/core/program.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "foundation/format_stream.h"
#include "foundation/latin1_text.h"
#include "foundation/progress_link.h"
#include "foundation/string_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/command_parser.h"
#include "script/core/error.h"
#include "script/core/parser.h"
#include "script/core/statements.h"
#include "script/core/tokenizer.h"
#include "script/core/type_registry.h"

namespace script {

namespace {

// The two variables are declared before any text is compiled, so a script finds them as ordinary
// string variables of its own scope. Renewed reads them back by the same two names, so a name
// changed here must be changed there as well.
std::shared_ptr<KProgram::KProgramInfo> NewInfo(Scope* parent, int number, const KType* expected,
                                                const std::string& scriptName,
                                                const std::string& commandLine) {
    auto info = std::make_shared<KProgram::KProgramInfo>();
    info->scope = std::make_unique<Scope>(parent);
    info->Counter = number;
    info->expected = expected;
    const KType* text = GetType<std::string>();
    VariableRecord* line = info->scope->DeclareVariable(text, "commandline");
    VariableRecord* name = info->scope->DeclareVariable(text, "GetScriptName");
    *static_cast<std::string*>(line->Value()) = commandLine;
    *static_cast<std::string*>(name->Value()) = scriptName;
    return info;
}

} // namespace

KProgram::KProgram() : info_(NewInfo(nullptr, 0, nullptr, "", "")) {}

KProgram KProgram::Create(Scope* parent, int number, const KType* expected, const std::string& scriptName,
                          const std::string& commandLine) {
    return KProgram(NewInfo(parent, number, expected, scriptName, commandLine));
}

KProgram KProgram::Renewed() const {
    const Scope& local = *info_->scope;
    // The texts are not kept in the record; they are read from the variables, so the renewed
    // program starts with the values these hold now. A variable that is missing or has no value
    // gives an empty string.
    const auto text = [&local](const char* name) {
        const VariableRecord* v = local.FindLocalVariable(name);
        return v && v->Value() ? *static_cast<const std::string*>(v->Value()) : std::string();
    };
    return Create(local.Parent(), info_->Counter, info_->expected, text("GetScriptName"),
                  text("commandline"));
}

void KProgram::TakeCompiled(KProgram& compiled) {
    if (compiled.info_ == info_) return;
    // The contents of the two records are exchanged, not the info_ pointers, because other handles
    // share this record. Scope and tree must move together: variable nodes are built on records of
    // the scope. Flags, counters and the expected type stay where they are.
    std::swap(info_->scope, compiled.info_->scope);
    std::swap(info_->expression, compiled.info_->expression);
}

void KProgram::Recompile(const std::string& text) {
    // The old tree and scope end up in this local program and the scope is destroyed with it on
    // return, so a reference obtained earlier from LocalScope must not be used after this call.
    KProgram fresh = Renewed();
    fresh.SetStoredSource(text);
    TakeCompiled(fresh);
}

bool KProgram::SetSource(const std::string& text, parser::NodePositions* positions) {
    // Collected positions point into the characters of this text, so a caller that passes
    // positions has to keep the text alive as long as it uses them.
    return Compile(text.data(), text.data() + text.size(), positions);
}

bool KProgram::Compile(const char* begin, const char* end, parser::NodePositions* positions) {
    parser::CommandParser parser(begin, end, *info_->scope, info_->expected);
    Expression block = parser.Parse(positions);
    // The types must be the same, convertible is not enough: with float expected, a block whose
    // result is int is refused over the whole range. The test stands before the assignment below,
    // which is what keeps the previous expression on an error.
    if (info_->expected && !block->ResultType()->IsSameType(info_->expected))
        throw SyntaxError(begin, end, "Wrong return type");
    info_->expression = block;
    return true;
}

bool KProgram::SetStoredSource(const std::string& text) {
    SetSource(text);
    // A program the builder made is its one call, printed without the command end that every statement of
    // a compiled block gets; compiled again, it is that one statement, so that it prints and is looked at
    // as it was made.
    if (!text.empty() && text.back() != '\n')
        if (const auto* block = dynamic_cast<const ExpressionBlock*>(info_->expression.get());
            block && block->Statements().size() == 1)
            info_->expression = block->Statements().front();
    return true;
}

long long KProgram::Run(const ProgressLink& progress) {
    const long long ms = Execute(progress);
    // A cancelled run is not booked, so UpToDate, the time and the counter keep their earlier
    // values. A completed run shorter than a millisecond also returns 0; a caller that must tell
    // the two apart uses Execute, which gives -1 for cancelled.
    if (ms < 0) return 0;
    RecordRun(ms);
    return ms;
}

long long KProgram::Execute(const ProgressLink& progress) {
    if (!IsDefined()) throw std::runtime_error("Program not compiled.");
    // A steady clock cannot be set back during the run, so the difference is never negative and
    // cannot be mistaken for the -1 of a cancelled run.
    const auto start = std::chrono::steady_clock::now();
    // A program started from a running one (runscript, an import's scripts) stacks another evaluator: a
    // script that runs itself stops at the nesting limit.
    const parser::ScriptRunNesting nesting;
    // Other exceptions pass through unchanged, and unwinding destroys the nesting object on that
    // path too.
    try {
        info_->expression->Evaluate(progress);
    } catch (const std::bad_alloc&) {
        // What failed to grow is left as it was (the containers give that guarantee); the person reads
        // why in the program's words.
        throw KOutOfMemory();
    }
    // Evaluate may also return normally after a cancel request, so the link is asked once more. A
    // request that arrives just as the evaluation ends still makes the run count as cancelled.
    if (!progress.KeepGoing()) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

void KProgram::RecordRun(long long milliseconds) {
    ++info_->ExecutionCounter;
    // The time is that of the latest run and replaces the earlier one; only the counter
    // accumulates.
    info_->ExecutionTime = milliseconds;
    info_->UpToDate = true;
}

bool KProgram::IsDefined() const {
    // Having an expression is not enough, since ProgramBuilder::Finish can store a tree that still
    // lacks arguments. Execute relies on this test to refuse both cases.
    return info_->expression.IsComplete();
}

void KProgram::GetUsedVariables(VariableList& list) const {
    if (info_->expression) info_->expression->CollectUsedVariables(list);
}

void KProgram::GetAssignedVariables(VariableList& list) const {
    if (info_->expression) info_->expression->CollectAssignedVariables(list, false);
}

void KProgram::Reset() {
    if (info_->expression) info_->expression->Reset();
}

KExpressionImpl* KProgram::Step() {
    return info_->expression ? info_->expression->Step() : nullptr;
}
KExpressionImpl* KProgram::NextStep() {
    return info_->expression ? info_->expression->NextStep() : nullptr;
}

void KProgram::CollectPlaceholders(PlaceholderList& list) {
    if (info_->expression) info_->expression->CollectPlaceholders(list);
}

KObject* KProgram::GetResultValue() const {
    // This is the root node's own result, not a copy. It has to be fetched again after a
    // recompile, which puts another tree in place.
    return info_->expression ? info_->expression->result : nullptr;
}

const KType* KProgram::ResultType() const {
    // The expected type wins even before anything is compiled. With neither an expected type nor
    // an expression the answer is int, so ResultTypeName always has a type to ask.
    if (info_->expected) return info_->expected;
    return info_->expression ? info_->expression->ResultType() : GetType<int>();
}

const char* KProgram::ResultTypeName() const {
    return ResultType()->TypeName();
}

std::ostream& KProgram::Print(std::ostream& os) const {
    if (info_->expression) info_->expression->PrintSource(os);
    return os;
}

std::ostream& KProgram::PrintReport(std::ostream& os) const {
    os << format_stream::UseFormat{&format_stream::PlainFormat()} << format_stream::BeginDocument;
    Print(os);
    os << format_stream::EndDocument;
    // The mode word belongs to the stream and would outlast this call, so it is cleared for
    // whatever is printed next.
    format_stream::ReportModeWord(os) = 0;
    return os;
}

void KProgram::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Program");
    node.Attribute("Blocked", info_->Blocked)
        .Attribute("UpToDate", info_->UpToDate)
        .Attribute("ExecutionTime", info_->ExecutionTime)
        .Attribute("ExecutionCounter", info_->ExecutionCounter)
        .Attribute("Counter", static_cast<unsigned>(info_->Counter))
        .Attribute("IsScript", info_->IsScript);
    stringstr source;
    // The source is printed into a buffer first because its length is needed for an attribute, and
    // attributes go out before the text.
    Print(source);
    const std::string& text = source.Text();
    // A text of 101 characters gets the hint 96, one of 100 gets none and is read with the hint 0.
    // The limit also keeps the subtraction from going below zero.
    if (text.size() > 100) node.WriteAttribute("SizeHint", static_cast<unsigned long>(text.size() - 5));
    node.WriteText(text);
}

void KProgram::ReadXml(XmlReader& reader, std::ostream* syntaxMessages) {
    // The hint only reserves room; a damaged one must not reserve gigabytes.
    constexpr unsigned long kMaxSizeHint = 1ul << 20;
    std::string text;
    {
        XmlReadNode node(reader, "Program");
        // An absent element is no error: the program keeps its flags and its expression.
        if (!node.Found() || !reader.Ok()) return;
        // The number is written as unsigned and converted back below, so a negative number
        // survives the trip: -1 is stored as 4294967295 and read as -1 again.
        unsigned counter = 0;
        node.ReadAttribute("Blocked", info_->Blocked);
        node.ReadAttribute("UpToDate", info_->UpToDate);
        node.ReadAttribute("ExecutionTime", info_->ExecutionTime);
        node.ReadAttribute("ExecutionCounter", info_->ExecutionCounter);
        node.ReadAttribute("Counter", counter);
        node.ReadAttribute("IsScript", info_->IsScript);
        info_->Counter = static_cast<int>(counter);
        unsigned long hint = 0;
        if (reader.HasAttribute("SizeHint")) node.ReadAttribute("SizeHint", hint);
        // A hint of 4000000000 is cut to 1048576 here. Renaming comes before compiling, because
        // the old names would otherwise be looked up as they were stored.
        text = RenameOldCalls(node.ReadText(std::min(hint, kMaxSizeHint)));
        // Text from a failed read is not compiled. Past this point the node object is gone, so a
        // compile error is thrown only after the element has been left.
        if (!reader.Ok()) return;
    }
    try {
        SetStoredSource(text);
    } catch (const std::exception& e) {
        // Compile keeps the previous expression on an error, but that tree does not belong to the
        // flags and counters just read, so it is dropped.
        info_->expression.reset();
        if (syntaxMessages)
            // The start of the text only: a box that lays out megabytes of text holds the workbench.
            *syntaxMessages << "Error during compilation of " << ShortenedUtf8(text, 300) << ":\n"
                            << e.what() << std::endl;
        throw;
    }
}

std::string KProgram::RenameOldCalls(const std::string& text) {
    static constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
        {"StandardizeRow", "NormalizeRow"},
        {"StandardizeColumn", "NormalizeColumn"},
    };
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    // Each pass consumes one piece, from `from` to p, and copies it unchanged unless it is a
    // renamed call. Every branch moves p forward, which ends the loop.
    while (p < end) {
        const char* from = p;
        // Without a closing quote the rest of the text counts as the string and is copied as it
        // is.
        if (*p == '"') {
            const char* close = parser::FindClosingQuote(p + 1, end);
            p = close ? close + 1 : end;
        } else if (*p == '/' && p + 1 < end && p[1] == '/') {
            p = parser::LineEnd(p, end);
        } else if (*p == '\'') {
            const char* close = std::find(p + 1, end, '\'');
            p = close < end ? close + 1 : end;
        } else if (parser::IsWordChar(*p)) {
            // The word is taken whole before it is compared, so MyStandardizeRow( does not match
            // on its tail.
            while (p < end && parser::IsWordChar(*p))
                ++p;
            const std::string_view word(from, static_cast<std::size_t>(p - from));
            const char* next = p;
            // Only the look-ahead pointer skips the blanks; p stays behind the word, so later
            // passes copy them. "StandardizeRow (x)" becomes "NormalizeRow (x)", while a variable
            // of that name, with no parenthesis after it, is left alone.
            while (next < end && (*next == ' ' || *next == '\t' || *next == '\r' || *next == '\n'))
                ++next;
            if (next < end && *next == '(') {
                auto it = std::find_if(std::begin(kRenamed), std::end(kRenamed),
                                       [&](const auto& r) { return NoCaseEqual(r.first, word); });
                if (it != std::end(kRenamed)) {
                    // The table's spelling is written whatever the case of the stored word, and
                    // `continue` skips the append below, which would add the old word too.
                    out += it->second;
                    continue;
                }
            }
        } else {
            ++p;
        }
        out.append(from, p);
    }
    return out;
}

std::string KProgram::StripCommandEnd(std::string text) {
    // The order matters: in "F(1);\n" the semicolon is last only once the newline is gone. Each is
    // removed once, so "a;;" becomes "a;".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == ';') text.pop_back();
    return text;
}

std::ostream& operator<<(std::ostream& os, const KProgram& program) {
    return program.Print(os);
}

} // namespace script
