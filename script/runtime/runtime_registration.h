// The runtime library's blocks of the built-in tables, in the order the registration lists give them.
#pragma once

#include "script/core/function_table.h"
#include "script/runtime/runtime_function.h"

namespace script {

// The strings, program flow and mathematics that open the runtime's block of the built-in scope:
// "splitstring" to "bin2int".
void RegisterRuntimeStringFlowMathFunctions(FunctionTable& table, const TrustCheck& trust);
// The text tables that follow the mathematics in that block: "TableCreate" to "TableSort".
void RegisterRuntimeTableFunctions(FunctionTable& table, const TrustCheck& trust);
// The time functions that close that block: "TmFill" to "TmString".
void RegisterRuntimeTimeFunctions(FunctionTable& table);
// The first block of the user scope: files, text files, mail, clipboard, temporary store, registry, unzip.
void RegisterRuntimeFileBlock(FunctionTable& table, const TrustCheck& trust);
// The second block of the user scope: binary files and binary strings.
void RegisterRuntimeBinaryFileBlock(FunctionTable& table, const TrustCheck& trust);
// The third block of the user scope: ODBC databases, "OdbcOpen" to "OdbcGetLastError".
void RegisterRuntimeDatabaseBlock(FunctionTable& table, const TrustCheck& trust);
// The fourth block of the user scope: XML documents, "XMLNodeReadString" to "XMLNodeNonEmptyChild".
void RegisterRuntimeXmlBlock(FunctionTable& table, const TrustCheck& trust);
// The whole-line "FileRead" that opens the reading and internet block of the user scope.
void RegisterRuntimeLineReading(FunctionTable& table);
// The internet and FTP functions that follow it in that block: "UrlGet" to "FtpGetCurrDir".
void RegisterRuntimeInternetFunctions(FunctionTable& table, const TrustCheck& trust);
// "ShowReport", "message", "FilePromptName" and "GetExeDir", after "input" in the user-interaction block.
void RegisterRuntimeUserInteraction(FunctionTable& table);
// The twenty-three Prn functions of script printing.
void RegisterRuntimePrintFunctions(FunctionTable& table);
// The fourteen Dlg functions of the script-built dialogs.
void RegisterRuntimeDialogFunctions(FunctionTable& table);

} // namespace script
