// The mathematics script functions of the runtime library: angle, factorials, random deviates, special
// functions and the distribution values of the chi-square, t and F tests.
#pragma once

#include "script/core/function_table.h"

namespace script {

// Entry n (1..99) of the shared factorial table; entries 35 and above are +inf in single precision.
float FactorialEntry(int n);

void RegisterRuntimeMathFunctions(FunctionTable& table);

} // namespace script
