// The PCA script functions: the four calculating calls (principal components and discriminant analysis,
// rows and transposed) and the readers of a calculated part (component vectors, component counts and
// selections by component or radius).
#pragma once

#include "script/core/function.h"
#include "session/result_function.h"

namespace session {
class CalculationSession;
} // namespace session
class SessionReader;

namespace script {

class FunctionTable;

// "CalculatePca" and its kin: sub, lyr, quant, meanrow, stddevrow, meancol, stddevcol[, grp, variance,
// covariance]. The result int is left unset.
class CalcPcaFunction : public KResultCalcFunction {
public:
    CalcPcaFunction(session::CalculationSession* session, SessionReader* reader, const char* name,
                    const char* help, bool rows, bool discriminant, bool withGroups);
    bool NeedsRecalc(const session::KResultPart& part) const override;
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    SessionReader* reader_;
    bool rows_;
    bool discriminant_;
    bool withGroups_;
    // Whether the settings of this call differ from the ones the part holds (set while evaluating).
    mutable bool settingsChanged_ = false;
};

class KCalcPca : public CalcPcaFunction {
public:
    KCalcPca(session::CalculationSession* session, SessionReader* reader);
};
class KCalcColPca : public CalcPcaFunction {
public:
    KCalcColPca(session::CalculationSession* session, SessionReader* reader);
};
class KDiscrAnaPca : public CalcPcaFunction {
public:
    KDiscrAnaPca(session::CalculationSession* session, SessionReader* reader, bool withGroups);
};
class KDiscrAnaColPca : public CalcPcaFunction {
public:
    KDiscrAnaColPca(session::CalculationSession* session, SessionReader* reader, bool withGroups);
};

// The readers: one class per kind of answer, made for each name with its direction and items.
class PcaFunction : public ResultFunction {
public:
    enum class Kind { Vector, Count, Component, Radius };
    // rows: the direction of the part read; entries: the items are the part's entries (else characters);
    // large: the largest keys are selected.
    PcaFunction(session::CalculationSession* session, const char* name, const char* help, Kind kind,
                bool rows, bool entries, bool large);
    std::shared_ptr<KFunction> Clone() override;
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    Kind kind_;
    bool rows_;
    bool entries_;
    bool large_;
};

// Block "PCA results" of the built-in table (the selections, vectors and counts).
void RegisterPcaResultFunctions(FunctionTable& table, session::CalculationSession* session);
// Block "PCA and discriminant analysis" (the calculating calls).
void RegisterPcaCalculationFunctions(FunctionTable& table, session::CalculationSession* session,
                                     SessionReader* reader);

} // namespace script
