// The string script functions of the runtime library: substrings by position, approximate search, case,
// reversal, integers as binary strings, number formatting and parsing, and splitting.
#pragma once

#include <string>

#include "script/core/function_table.h"

namespace script {

// "str" with a width and a number of decimals, each clamped to 0..20.
std::string FormatFloat(float f, int width, int decimals);
// "str" with one argument: as an output stream writes a float by default.
std::string FormatFloat(float f);

// The two "splitstring", both "str" and "val".
void RegisterStringConversionFunctions(FunctionTable& table);
// "substring", "similar", "upcase", "invert", "int2bin" and "bin2int".
void RegisterStringEditFunctions(FunctionTable& table);

} // namespace script
