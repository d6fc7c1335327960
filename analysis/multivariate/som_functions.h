// The self-organizing map script functions: "CalculateSOM" and "CalculateColSOM" train the row or the
// column map of a subset and a layer; the readers give its presence, grid size, a cell's mean profile, its
// members and a query over them. Cells and members count from 1 in scripts.
#pragma once

#include "script/core/function.h"
#include "session/result_function.h"

namespace session {
class CalculationSession;
} // namespace session

namespace script {

class FunctionTable;

class KCalcSom : public KResultCalcFunction {
public:
    KCalcSom(session::CalculationSession* session, bool rows);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool rows_;
};

// The readers, one class for all, made for each name with its answer and direction.
class SomFunction : public ResultFunction {
public:
    enum class Kind { IsPresent, DimX, DimY, RefVector, EntryCount, Entry, Query };
    SomFunction(session::CalculationSession* session, const char* name, const char* help, Kind kind,
                bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    Kind kind_;
    bool rows_;
};

// Block "Self-organizing maps" of the built-in table.
void RegisterSomFunctions(FunctionTable& table, session::CalculationSession* session);

} // namespace script
