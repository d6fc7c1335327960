// User-defined functions: a script function whose body is a program compiled from its definition text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/core/function.h"
#include "script/core/program.h"
#include "script/core/scope.h"

namespace script {

class FunctionTable;

class CustomFunction : public KFunction {
public:
    // The function scope holds the parameters; the body's local scope has it as parent.
    CustomFunction(std::unique_ptr<Scope> functionScope, KProgram body,
                   std::vector<VariableRecord*> parameters, std::string name, std::string comment);
    ~CustomFunction() override;

    // Copies the arguments into the parameters, runs the body, copies its result, resets the locals.
    // A call of the function from its own body raises a KError: the body has one set of values.
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;
    void Unlink() override;

    void SetComment(std::string comment) { help_ = std::move(comment); }
    const std::string& Comment() const { return help_; }
    const KProgram& Body() const { return body_; }

    // "function" type name(parameters) {body}, in a form the definition reader reads back.
    void PrintDefinition(std::ostream& os) const;
    void WriteXml(XmlWriter& writer) const;
    // Reads one "CustomFunction" element compiled against the table; errors of the definition propagate.
    static std::shared_ptr<CustomFunction> ReadXml(XmlReader& reader, FunctionTable& table);

private:
    void Filter(VariableList& list) const;

    std::unique_ptr<Scope> scope_;
    KProgram body_;
    std::vector<VariableRecord*> parameterVariables_;
    bool running_ = false;
};

} // namespace script
