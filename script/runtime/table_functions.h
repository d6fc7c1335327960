// The script table functions: TABLE values made, opened, saved, read, changed, grown and shrunk.
#pragma once

#include "script/core/function_table.h"
#include "script/runtime/runtime_function.h"

namespace script {

// "TableCreate" to "TableSort", registered with the mathematics functions after "bin2int".
void RegisterTableFunctions(FunctionTable& table, const TrustCheck& trust);

} // namespace script
