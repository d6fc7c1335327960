// The bases of the script functions that read analysis results (ResultFunction) and that compute them
// (KResultCalcFunction), and the error of a result that is not there.
#pragma once

#include <string_view>

#include "script/core/function.h"

namespace session {

class CalculationSession;
class KResultPart;

} // namespace session
class ProgressLink;

namespace script {

class ResultFunction : public KFunction {
public:
    ResultFunction(session::CalculationSession* session, std::string name, std::string help, int kind)
        : KFunction(std::move(name), std::move(help), kind), session_(session) {}

    // Files the part under the running program of the session.
    void RegisterResult(session::KResultPart& part);
    session::CalculationSession* Session() const { return session_; }

protected:
    session::CalculationSession* session_;
};

class KResultCalcFunction : public ResultFunction {
public:
    using ResultFunction::ResultFunction;

    // Whether the part is to be calculated anew: when it is stale.
    virtual bool NeedsRecalc(const session::KResultPart& part) const;
    // Calculates through the session, wanted when NeedsRecalc says so; false when it left the part alone.
    bool Calculate(session::KResultPart& part, const ProgressLink& progress);
};

// Raises string 187 with the part's type name, the layer's and the subset's names and the function name.
[[noreturn]] void ThrowResultNotCalculated(const session::KResultPart& part, std::string_view functionName);

} // namespace script
