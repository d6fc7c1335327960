// The calculator's function tables and the list of user-defined functions to keep.
#include "script/core/calculator.h"

#include <algorithm>

#include "script/core/custom_function.h"

namespace script {

Calculator::Calculator() : userTable_(&globalTable_), scope_(&userTable_) {}

Calculator::~Calculator() {
    scope_.Clear();
    customFunctions_.clear();
    userTable_.Clear();
    globalTable_.Clear();
}

void Calculator::AddFunction(FunctionPtr function, bool user) {
    (user ? userTable_ : globalTable_).Define(std::move(function));
}

void Calculator::RegisterCustomFunction(std::shared_ptr<CustomFunction> function, bool keep) {
    std::erase_if(customFunctions_, [&](const std::shared_ptr<CustomFunction>& kept) {
        return NoCaseEqual(kept->GetName(), function->GetName()) && function->SameSignature(*kept);
    });
    if (keep) customFunctions_.push_back(function);
    globalTable_.Define(std::move(function));
}

} // namespace script
