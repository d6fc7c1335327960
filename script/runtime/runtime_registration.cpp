// The runtime library's blocks of the built-in tables, in the order the registration lists give them.
#include "script/runtime/runtime_registration.h"

#include "script/runtime/binary_file_functions.h"
#include "script/runtime/dialog_functions.h"
#include "script/runtime/file_functions.h"
#include "script/runtime/folder_functions.h"
#include "script/runtime/internet_functions.h"
#include "script/runtime/message_functions.h"
#include "script/runtime/odbc_functions.h"
#include "script/runtime/print_functions.h"
#include "script/runtime/runtime_math_functions.h"
#include "script/runtime/runtime_string_functions.h"
#include "script/runtime/table_functions.h"
#include "script/runtime/time_functions.h"
#include "script/runtime/xml_functions.h"

namespace script {

// Fills a function table with the runtime library's script functions, one block per call. The
// blocks do no work of their own: they pass the table on to the registrars of the single function
// groups, and the sequence of those calls fixes the sequence in which the groups are added. The
// trust check travels along only to the groups whose registrars ask for it. This first block mixes
// strings, program flow and mathematics, so the string functions reach the table in two separate
// calls.
void RegisterRuntimeStringFlowMathFunctions(FunctionTable& t, const TrustCheck& trust) {
    RegisterStringConversionFunctions(t);
    RegisterSleepFunction(t);
    RegisterBusyFunction(t);
    RegisterExecuteFunction(t, trust);
    RegisterRuntimeMathFunctions(t);
    RegisterStringEditFunctions(t);
}

void RegisterRuntimeTableFunctions(FunctionTable& t, const TrustCheck& trust) {
    RegisterTableFunctions(t, trust);
}

void RegisterRuntimeTimeFunctions(FunctionTable& t) {
    RegisterTimeFunctions(t);
}

// Four groups make up this block, and all of them receive the same trust check. A new group
// belongs at the place its functions should have in the table, since the calls run in that
// sequence.
void RegisterRuntimeFileBlock(FunctionTable& t, const TrustCheck& trust) {
    RegisterFolderFunctions(t, trust);
    RegisterTextFileFunctions(t, trust);
    RegisterDesktopFunctions(t, trust);
    RegisterUnzipFunction(t, trust);
}

void RegisterRuntimeBinaryFileBlock(FunctionTable& t, const TrustCheck& trust) {
    RegisterBinaryFileFunctions(t, trust);
}

void RegisterRuntimeDatabaseBlock(FunctionTable& t, const TrustCheck& trust) {
    RegisterOdbcFunctions(t, trust);
}

void RegisterRuntimeXmlBlock(FunctionTable& t, const TrustCheck& trust) {
    RegisterXmlFunctions(t, trust);
}

void RegisterRuntimeLineReading(FunctionTable& t) {
    RegisterWholeLineRead(t);
}

void RegisterRuntimeInternetFunctions(FunctionTable& t, const TrustCheck& trust) {
    RegisterInternetFunctions(t, trust);
}

void RegisterRuntimeUserInteraction(FunctionTable& t) {
    RegisterReportAndMessageFunctions(t);
    RegisterPromptAndExeDirFunctions(t);
}

void RegisterRuntimePrintFunctions(FunctionTable& t) {
    RegisterPrintFunctions(t);
}

void RegisterRuntimeDialogFunctions(FunctionTable& t) {
    RegisterDialogFunctions(t);
}

} // namespace script
