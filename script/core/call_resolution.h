// Call resolution: picks one function among the overloads of a name for a list of arguments.
#pragma once

#include <string_view>
#include <vector>

#include "script/core/expression.h"
#include "script/core/function.h"

namespace script::parser {

// Builds the call node with its arguments bound; raises PlainMessage "Function %1 has wrong argument types."
// (name: of the first candidate, or the given name when there is none).
Expression ResolveCall(std::string_view name, const FunctionList& candidates,
                       const std::vector<Expression>& arguments, bool isOperator);

} // namespace script::parser
