// The functions every session starts with: what the script core and the queries offer so far. The
// built-in library adds its families here, in their order.
#include "query/query_functions.h"
#include "script/core/functor.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "session/session.h"

void RegisterSessionFunctions(Session& session) {
    script::FunctionTable& builtins = session.BuiltinScope();
    script::RegisterOperatorFunctions(builtins);
    script::RegisterLogicFunctions(builtins);
    script::RegisterFunctorFunctions(builtins, &session);
    script::RegisterQueryFunctions(builtins, &session);
}
