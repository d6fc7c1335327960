// Call resolution: arity filter, the exact pass, then the scoring pass over convertible candidates.
#include "script/core/call_resolution.h"

#include <span>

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

// A parameter without a type matches anything, but only if the function declares exactly n
// parameters; otherwise the candidate is left to the scoring pass. With no arguments the result is
// true at once.
bool ExactMatch(const KFunction& f, std::span<const KType* const> argTypes) {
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

// The first exact match in candidate order wins, and scores are computed only when there is none.
// Either way the result is a call node with the arguments bound, or WrongArguments throws.
Expression ResolveCall(std::string_view name, const FunctionList& candidates,
                       const std::vector<Expression>& arguments, bool isOperator) {
    const std::size_t n = arguments.size();
    // Calls rarely have many arguments: their types are kept on the stack up to a few.
    constexpr std::size_t kFew = 8;
    // Only the first n entries are filled, and the span covers just those. With nine arguments the
    // vector takes over, and it must outlive the span.
    const KType* few[kFew];
    std::vector<const KType*> many;
    const KType** argTypes = few;
    if (n > kFew) {
        many.resize(n);
        argTypes = many.data();
    }
    for (std::size_t i = 0; i < n; ++i)
        argTypes[i] = arguments[i]->ResultType();
    const std::span<const KType* const> types(argTypes, n);

    const KFunction* chosen = nullptr;
    // Points at the list's own element, because the node is built from the FunctionPtr and not
    // from the raw pointer.
    const FunctionPtr* chosenPtr = nullptr;
    bool anyTakes = false;
    for (const auto& f : candidates) {
        if (!f->TakesArguments(n)) continue;
        anyTakes = true;
        if (ExactMatch(*f, types)) {
            chosen = f.get();
            chosenPtr = &f;
            break;
        }
    }
    if (!anyTakes)
        WrongArguments(candidates.empty() ? name : std::string_view(candidates.front()->GetName()));
    if (!chosen) {
        // Starting below zero lets a candidate win whose arguments all need conversion, as it
        // scores 0. Untyped and identical parameters count one each: two identical and one
        // converted give 2 and beat one identical and two converted. On a tie the earlier
        // candidate stays.
        int best = -1;
        for (const auto& f : candidates) {
            if (!f->TakesArguments(n)) continue;
            int score = 0;
            bool ok = true;
            for (std::size_t i = 0; i < n && ok; ++i) {
                const KType* p = f->GetParameter(i);
                if (!p)
                    ++score;
                else if (!p->IsConvertibleFrom(types[i]))
                    ok = false;
                else if (p->IsIdentical(types[i]))
                    ++score;
            }
            if (ok && score > best) {
                best = score;
                chosen = f.get();
                chosenPtr = &f;
            }
        }
        // The list cannot be empty here, since some candidate passed the arity test.
        if (!chosen) WrongArguments(candidates.front()->GetName());
    }

    const FunctionPtr& function = *chosenPtr;
    std::shared_ptr<KFunctionExpr> node = function->shared
                                              ? std::make_shared<KFunctionExpr>(function, isOperator)
                                              : std::make_shared<KFuncCloneExpr>(function, isOperator);
    node->ReserveArguments(n);
    // Bound in call order, the same order in which the types were tested against the parameters.
    for (const auto& a : arguments)
        node->BindArgument(a);
    return Expression(node);
}

} // namespace script::parser
