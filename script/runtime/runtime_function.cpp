// What the runtime library's script functions share: the action texts of the trust check.
#include "script/runtime/runtime_function.h"

#include "foundation/arg_string.h"
#include "resources/string_ids.h"

namespace script::rt {

std::string Action(std::uint32_t id, std::initializer_list<std::string_view> things) {
    return FillArgs(LoadResString(id), things);
}

std::string WriteFileAction(const std::string& file) {
    return Action(kStrTrustWriteFile, {file});
}

std::string StartProgramAction(const std::string& command) {
    return Action(kStrTrustStartProgram, {command});
}

} // namespace script::rt
