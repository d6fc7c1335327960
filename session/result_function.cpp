// The result function bases.
#include "session/result_function.h"

#include <string>

#include "foundation/arg_string.h"
#include "script/core/error.h"
#include "session/program_results.h"
#include "session/result_part.h"
#include "session/subset_layer.h"

using session::AddProgramResult;
using session::CalculateResult;
using session::KResultPart;
using session::SubsetLayer;

namespace script {

namespace {
constexpr std::uint32_t kNotCalculatedText = 187;
} // namespace

// Without a session nothing is filed and no error is raised, whereas Calculate raises one in the
// same case.
void ResultFunction::RegisterResult(KResultPart& part) {
    if (session_) AddProgramResult(*session_, part);
}

// An override changes what Calculate passes as `wanted`. That answer counts only while a program
// runs; with none running, CalculateResult calls the part's own Calculate whatever is returned
// here.
bool KResultCalcFunction::NeedsRecalc(const KResultPart& part) const {
    return part.IsStale();
}

bool KResultCalcFunction::Calculate(KResultPart& part, const ProgressLink& progress) {
    if (!session_) ThrowUndefinedReference();
    return CalculateResult(*session_, part, NeedsRecalc(part), progress);
}

void ThrowResultNotCalculated(const KResultPart& part, std::string_view functionName) {
    // A part without an owner still raises the error, with empty texts in place of the layer and
    // subset names.
    const SubsetLayer* owner = part.Owner();
    throw KError(ArgString(LoadResString(kNotCalculatedText))
                     .Arg(part.TypeName())
                     .Arg(owner ? owner->LayerName() : std::string())
                     .Arg(owner ? owner->SubsetName() : std::string())
                     .Arg(std::string(functionName))
                     .Text());
}

} // namespace script
