// The program builder: stacking open calls, closing them as their arguments arrive, and finishing.
#include "script/core/program_builder.h"

#include <sstream>

#include "script/core/error.h"
#include "script/core/expression_parser.h"
#include "script/core/expression_tree.h"
#include "script/core/type_registry.h"

namespace script {

namespace {

[[noreturn]] void ThrowNotFound(std::string_view name) {
    throw KError("Function name " + std::string(name) + " not found.");
}

template <class T> Expression Constant(const T& value) {
    // The storage is created from the type of T, which is what makes the cast below valid. Without
    // storage there is nothing to write to, so it raises first.
    OwnedObject holder(GetType<T>());
    if (!holder.value) ThrowUndefinedReference();
    *static_cast<T*>(holder.value) = value;
    return Expression::Make<KConstantExpr>(holder);
}

bool IsOpenVariadicCall(const Expression& node) {
    const auto* call = dynamic_cast<const KFunctionExpr*>(node.get());
    // Such a call can be complete and still take further arguments, so completeness alone does not
    // tell that it is finished. An empty node gives false.
    return call && !call->Function().fixedArguments;
}

} // namespace

void ProgramBuilder::PushCall(const FunctionPtr& function, bool isOperator) {
    if (function->shared)
        PushNode(Expression::Make<KFunctionExpr>(function, isOperator));
    else
        PushNode(Expression::Make<KFuncCloneExpr>(function, isOperator));
}

void ProgramBuilder::PushFunction(std::string_view name) {
    FunctionList found;
    target_->LocalScope().Functions().CollectOverloads(name, found);
    if (found.empty()) ThrowNotFound(name);
    // The first overload found is taken without regard to the arguments; one that does not fit is
    // refused later in Attach. Names with several overloads are better chosen by
    // PushFunctionTaking.
    PushCall(found.front(), false);
}

void ProgramBuilder::PushFunctionTaking(std::string_view name, std::size_t arguments, const KType* first) {
    FunctionList found;
    target_->LocalScope().Functions().CollectOverloads(name, found);
    // The first match wins. The first parameter must have the very type given, a convertible one
    // does not count; a null type leaves only the number of arguments to decide.
    for (const FunctionPtr& f : found)
        if (f->TakesArguments(arguments) &&
            (!first || (f->ParameterCount() > 0 && first->IsSameType(f->GetParameter(0))))) {
            PushCall(f, false);
            return;
        }
    ThrowNotFound(name);
}

void ProgramBuilder::PushFunctionObject(const KFunction& pattern, bool isOperator) {
    // The pattern only describes the signature; the node is built on the function registered in
    // the target's scope.
    FunctionPtr f = target_->LocalScope().Functions().FindSameSignature(pattern);
    if (!f) ThrowNotFound(pattern.GetName());
    PushCall(f, isOperator);
}

void ProgramBuilder::PushFunctionByReturnType(std::string_view name, const KType* type) {
    FunctionList found;
    target_->LocalScope().Functions().CollectOverloadsByReturnType(name, type, found);
    if (found.empty()) ThrowNotFound(name);
    PushCall(found.front(), false);
}

void ProgramBuilder::PushVariable(std::string_view name) {
    VariableRecord* v = target_->LocalScope().FindVariable(name);
    if (!v) throw KNameNotFound(std::string(name));
    PushVariableExpr(v);
}

void ProgramBuilder::PushVariableExpr(VariableRecord* variable) {
    PushNode(Expression::Make<KVariableExpr>(variable));
}

void ProgramBuilder::PushAssign() {
    PushNode(Expression::Make<KAssignExpr>());
}

void ProgramBuilder::PushInt(int value) {
    PushNode(Constant(value));
}

void ProgramBuilder::PushFloat(float value) {
    PushNode(Constant(value));
}

void ProgramBuilder::PushString(const std::string& value) {
    PushNode(Constant(value));
}

void ProgramBuilder::PushText(const std::string& text) {
    Expression node;
    try {
        parser::ExpressionParser p(text.data(), text.data() + text.size(), target_->LocalScope());
        node = p.Parse();
    } catch (...) {
        // The parse error is not passed on; it shows only as a false result of Finish.
        node.reset();
    }
    // A text without a token parses to nothing: that is no complete argument either.
    if (!node) broken_ = true;
    // The empty node is pushed all the same. It is never complete, so it stays on top, and a later
    // argument meets it in Attach, which binds nothing.
    PushNode(node);
}

void ProgramBuilder::PushProgram(const KProgram& program) {
    // Printing and parsing again resolves the names in the target's scope and keeps the two
    // programs from sharing nodes. The command end is cut off because the text is parsed as a
    // single expression.
    std::ostringstream source;
    program.Print(source);
    PushText(KProgram::StripCommandEnd(source.str()));
}

void ProgramBuilder::Attach(std::size_t i, const Expression& node) {
    auto* composite = dynamic_cast<KCompositeExpr*>(stack_[i].get());
    if (!composite) {
        broken_ = true;
        return;
    }
    // A call converts its arguments only when it runs, and one that cannot be converted would reach the
    // function as a reset value; the parser never builds such a call, so neither does the builder.
    if (auto* call = dynamic_cast<KFunctionExpr*>(composite)) {
        // The number of arguments already bound is the zero-based index of the next one: with two
        // bound, parameter 2 is checked, the third. The throw comes before the binding, so the
        // call is left unchanged.
        const KFunction::Parameter* p = call->Function().ParameterFor(call->Arguments().size());
        if (p && p->type && !p->type->IsConvertibleFrom(node->ResultType()))
            throw KError("Function " + call->Function().GetName() + " has wrong argument types.");
    }
    composite->BindArgument(node);
}

void ProgramBuilder::PushNode(const Expression& node) {
    // The first node and every incomplete one wait on the stack for what follows.
    if (stack_.empty() || !node || !node->IsComplete()) {
        stack_.push_back(node);
        return;
    }
    Attach(stack_.size() - 1, node);
    // Closing one call can complete the one beneath it, hence a loop. With F of two arguments and
    // G of one, pushing F, 1, G, 2 gives the stack F(1), G(2); G is then bound to F, leaving F(1,
    // G(2)).
    while (stack_.size() >= 2 && stack_.back().IsComplete()) {
        // A call with a variable number of arguments would otherwise be closed too early, so it
        // stays open and takes what follows until Finish.
        if (IsOpenVariadicCall(stack_.back())) break;
        // Bound before it is popped, so that a refused argument stays where it was.
        Attach(stack_.size() - 2, stack_.back());
        stack_.pop_back();
    }
}

void ProgramBuilder::Reserve(std::size_t n) {
    stack_.reserve(n);
    if (!stack_.empty())
        if (auto* composite = dynamic_cast<KCompositeExpr*>(stack_.back().get()))
            composite->ReserveArguments(n);
}

bool ProgramBuilder::Finish() {
    // No more arguments can come, so calls with a variable number of arguments are closed here as
    // well. The loop stops at a top node that is still incomplete.
    while (stack_.size() >= 2 && stack_.back().IsComplete()) {
        Attach(stack_.size() - 2, stack_.back());
        stack_.pop_back();
    }
    // With nothing pushed, the target keeps the expression it had.
    if (stack_.empty()) return false;
    // The tree is stored even when it is incomplete or an argument was refused, replacing the old
    // expression; the caller has to look at the result before using the program.
    target_->SetExpression(stack_.back());
    stack_.pop_back();
    return !broken_ && target_->GetExpression().IsComplete();
}

} // namespace script
