// The functions every session starts with: the built-in library's registration when the program has
// installed it, else what the script core and the installed query functions offer.
#include <atomic>

#include "script/core/functor.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "session/session.h"

namespace session {

namespace {
std::atomic<SessionFunctionRegistration> installedRegistration{nullptr};
std::atomic<SessionQueryFunctions> installedQueryFunctions{nullptr};
} // namespace

void InstallSessionQueryFunctions(SessionQueryFunctions functions) {
    installedQueryFunctions.store(functions);
}

void SetSessionFunctionRegistration(SessionFunctionRegistration registration) {
    installedRegistration.store(registration);
}

void RegisterSessionFunctions(Session& session) {
    if (const SessionFunctionRegistration registration = installedRegistration.load()) {
        registration(session);
        return;
    }
    script::FunctionTable& builtins = session.BuiltinScope();
    script::RegisterOperatorFunctions(builtins);
    script::RegisterLogicFunctions(builtins);
    script::RegisterFunctorFunctions(builtins, &session);
    if (const SessionQueryFunctions queries = installedQueryFunctions.load()) queries(builtins, &session);
}

} // namespace session
