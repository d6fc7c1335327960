// Programs: compiling, running with timing and cancelling, and printing the source back.
#include "script/core/program.h"

#include <chrono>
#include <ostream>
#include <stdexcept>

#include "foundation/progress_link.h"
#include "script/core/command_parser.h"
#include "script/core/error.h"

namespace script {

namespace {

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

bool KProgram::SetSource(const std::string& text, parser::NodePositions* positions) {
    return Compile(text.data(), text.data() + text.size(), positions);
}

bool KProgram::Compile(const char* begin, const char* end, parser::NodePositions* positions) {
    parser::CommandParser parser(begin, end, *info_->scope, info_->expected);
    Expression block = parser.Parse(positions);
    if (info_->expected && !block->ResultType()->IsSameType(info_->expected))
        throw SyntaxError(begin, end, "Wrong return type");
    info_->expression = block;
    return true;
}

long long KProgram::Run(const ProgressLink& progress) {
    if (!IsDefined()) throw std::runtime_error("Program not compiled.");
    const auto start = std::chrono::steady_clock::now();
    info_->expression->Evaluate(progress);
    if (!progress.KeepGoing()) return 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ++info_->ExecutionCounter;
    info_->ExecutionTime = ms;
    info_->UpToDate = true;
    return ms;
}

bool KProgram::IsDefined() const {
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
    return info_->expression ? info_->expression->result : nullptr;
}

const KType* KProgram::ResultType() const {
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

std::string KProgram::StripCommandEnd(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == ';') text.pop_back();
    return text;
}

std::ostream& operator<<(std::ostream& os, const KProgram& program) {
    return program.Print(os);
}

} // namespace script
