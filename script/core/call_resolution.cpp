// Call resolution: arity filter, the exact pass, then the scoring pass over convertible candidates.
#include "script/core/call_resolution.h"

#include "foundation/arg_string.h"
#include "script/core/expression_tree.h"
#include "script/core/parser.h"

namespace script::parser {

namespace {

[[noreturn]] void WrongArguments(std::string_view name) {
    ArgString text("Function %1 has wrong argument types.");
    text.Arg(std::string(name));
    throw PlainMessage{text.Text()};
}

bool ExactMatch(const KFunction& f, const std::vector<const KType*>& argTypes) {
    const std::size_t n = argTypes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const KType* p = f.GetParameter(i);
        if (p) {
            if (!p->IsSameType(argTypes[i])) return false;
        } else if (f.ParameterCount() != n) {
            return false;
        }
    }
    return true;
}

} // namespace

Expression ResolveCall(std::string_view name, const FunctionList& candidates,
                       const std::vector<Expression>& arguments, bool isOperator) {
    const std::string reported = candidates.empty() ? std::string(name) : candidates.front()->GetName();
    const std::size_t n = arguments.size();
    std::vector<const KType*> argTypes;
    argTypes.reserve(n);
    for (const auto& a : arguments)
        argTypes.push_back(a->ResultType());

    FunctionList viable;
    for (const auto& f : candidates)
        if (f->TakesArguments(n)) viable.push_back(f);
    if (viable.empty()) WrongArguments(reported);

    FunctionPtr chosen;
    for (const auto& f : viable)
        if (ExactMatch(*f, argTypes)) {
            chosen = f;
            break;
        }
    if (!chosen) {
        int best = -1;
        for (const auto& f : viable) {
            int score = 0;
            bool ok = true;
            for (std::size_t i = 0; i < n && ok; ++i) {
                const KType* p = f->GetParameter(i);
                if (!p)
                    ++score;
                else if (!p->IsConvertibleFrom(argTypes[i]))
                    ok = false;
                else if (p->IsIdentical(argTypes[i]))
                    ++score;
            }
            if (ok && score > best) {
                best = score;
                chosen = f;
            }
        }
        if (!chosen) WrongArguments(reported);
    }

    std::shared_ptr<KFunctionExpr> node = chosen->shared
                                              ? std::make_shared<KFunctionExpr>(chosen, isOperator)
                                              : std::make_shared<KFuncCloneExpr>(chosen, isOperator);
    node->ReserveArguments(n);
    for (const auto& a : arguments)
        node->BindArgument(a);
    return Expression(node);
}

} // namespace script::parser
