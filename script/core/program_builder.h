// The program builder: dialogs and commands build a script call node by node, in the order the call would be
// written, and store the tree in a program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/expression.h"
#include "script/core/function.h"
#include "script/core/program.h"

namespace script {

// Open calls wait on a stack; a node that is complete drops into the call below it as its next argument, so
// a call closes itself once its last argument arrives. A variadic call stays open until Finish.
//   ProgramBuilder b(program);
//   b.PushFunction("f"); b.PushFunction("g"); b.PushInt(1); b.PushInt(2);   // f(g(1), 2)
//   if (b.Finish()) calculator.AddProgram(program);
class ProgramBuilder {
public:
    // Names resolve in the target's local scope and through it in the calculator's scopes and tables.
    explicit ProgramBuilder(KProgram& target) : target_(&target) {}
    ProgramBuilder(const ProgramBuilder&) = delete;
    ProgramBuilder& operator=(const ProgramBuilder&) = delete;

    // A call of the first visible function of the name (root table first), not the one that fits the
    // arguments. KError "Function name <name> not found." when none is visible.
    void PushFunction(std::string_view name);
    // A call of the first visible function of the name that takes `arguments` arguments (and, when
    // `first` is given, whose first parameter is of that type), for overloaded names whose first form is
    // another; KError "Function name <name> not found." when none is.
    void PushFunctionTaking(std::string_view name, std::size_t arguments, const KType* first = nullptr);
    // A call of the visible function with the pattern's name and signature; the pattern stays the caller's.
    void PushFunctionObject(const KFunction& pattern, bool isOperator);
    void PushFunctionByReturnType(std::string_view name, const KType* type);
    // A reference to the variable visible under the name; KNameNotFound when there is none.
    void PushVariable(std::string_view name);
    void PushVariableExpr(VariableRecord* variable);
    // An assignment: the next two pushes are its target and its source.
    void PushAssign();
    void PushInt(int value);
    void PushFloat(float value);
    void PushString(const std::string& value);
    // The tree the expression parser makes of the text; a text that does not parse leaves an empty node,
    // after which Finish fails.
    void PushText(const std::string& text);
    // The other program's source without its trailing ";" and line end, as PushText.
    void PushProgram(const KProgram& program);
    void PushNode(const Expression& node);
    // Room for n stack entries and n arguments of the top call; changes no result.
    void Reserve(std::size_t n);
    // Closes the open calls and stores the tree in the target; whether the program is complete.
    bool Finish();

    std::size_t Depth() const { return stack_.size(); }

private:
    void PushCall(const FunctionPtr& function, bool isOperator);
    // Binds node into the entry at position i; a node that cannot take arguments breaks the build.
    void Attach(std::size_t i, const Expression& node);

    std::vector<Expression> stack_;
    KProgram* target_;
    bool broken_ = false;
};

} // namespace script
