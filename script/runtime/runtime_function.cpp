// What the runtime library's script functions share: the action texts of the trust check.
#include "script/runtime/runtime_function.h"

#include "foundation/arg_string.h"
#include "resources/string_ids.h"

namespace script::rt {

std::string WriteFileAction(const std::string& file) {
    return ArgString(LoadResString(kStrTrustWriteFile)).Arg(file).Text();
}

std::string StartProgramAction(const std::string& command) {
    return ArgString(LoadResString(kStrTrustStartProgram)).Arg(command).Text();
}

} // namespace script::rt
