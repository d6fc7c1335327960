// Script functions on files, folders and programs: listings, copy, rename, delete, folders, the file
// prompt, unpacking archives, starting programs and pausing.
#pragma once

#include <string>

#include "script/core/function_table.h"
#include "script/runtime/runtime_function.h"

namespace script {

// The names matching a wildcard pattern ("*" and "?" in the last part, without regard to case; "*.*"
// matches every name), folders or files, sorted and joined by TAB.
std::string ListFolder(const std::string& pattern, bool folders);

// "FileGetList" to "FileCreateDir", in their registration order.
void RegisterFolderFunctions(FunctionTable& table, const TrustCheck& trust);
void RegisterUnzipFunction(FunctionTable& table, const TrustCheck& trust);
void RegisterSleepFunction(FunctionTable& table);
void RegisterExecuteFunction(FunctionTable& table, const TrustCheck& trust);
// "FilePromptName" and "GetExeDir".
void RegisterPromptAndExeDirFunctions(FunctionTable& table);
// "GetCurrentDir" and "GetStartupDir", which the main frame (and the headless runner) registers.
void RegisterFrameFolderFunctions(FunctionTable& table);

} // namespace script
