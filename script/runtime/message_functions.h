// Script functions that talk to the person and the desktop: status text, message and report windows, the
// clipboard, a temporary store of strings, registry values and mail.
#pragma once

#include <string>

#include "script/core/function_table.h"
#include "script/runtime/runtime_function.h"

namespace script {

// The store lives as long as the program and is shared by every session; names compare byte by byte.
void TempStorePut(const std::string& name, const std::string& contents);
std::string TempStoreGet(const std::string& name);
std::size_t TempStoreSize();

// Registry values of the script functions, kept in "registry.ini" of the settings folder under the section
// "root\key". The root word is one of the five registry roots, in any case; KError "Invalid registry root
// key" otherwise.
bool RegistryWrite(const std::string& root, const std::string& key, const std::string& name,
                   const std::string& value);
// False, with `value` empty, when the value is missing or does not fit in 1,999 bytes with its terminator.
bool RegistryLookup(const std::string& root, const std::string& key, const std::string& name,
                    std::string& value);

void RegisterBusyFunction(FunctionTable& table);
// "SendMail" to "RegistryRead", in their registration order.
void RegisterDesktopFunctions(FunctionTable& table, const TrustCheck& trust);
// "ShowReport" and "message".
void RegisterReportAndMessageFunctions(FunctionTable& table);

} // namespace script
