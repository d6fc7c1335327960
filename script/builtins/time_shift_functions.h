// The time-shift functions: "CalculateTimeShift" starts the time-course analysis of the rows of a layer
// under a subset with a pattern; "RowTimeShift" and "RowTimeCorr" read the shift and the correlation it
// found for each row.
#pragma once

#include <cstdint>

#include "script/core/element.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "session/result_function.h"

class CalculationSession;
class KResultPart;
class KTableInfo;
class RefTable;
class SessionReader;

namespace script {

// The view kind, and so the result type id, of the time-course analysis.
inline constexpr int kTimeAnalysisKind = 4;

// What the time-course analysis result part offers these functions; the analysis implements it.
class TimeShiftAnalysis {
public:
    virtual ~TimeShiftAnalysis() = default;
    virtual const RefTable& Pattern() const = 0;
    // Copies the pattern; a pattern that differs from the one held makes the part's next calculation run.
    virtual void SetPattern(const RefTable& pattern) = 0;
    // The table whose entry times (seconds) the analysis uses; not owned.
    virtual void SetTimeTable(KTableInfo* table) = 0;
    // (value, 0) for an entry (a session index of the analysed axis) that the result covers, else absent.
    virtual KElement GetTimeShift(std::uint32_t entry) const = 0;
    virtual KElement GetCorrelation(std::uint32_t entry) const = 0;
};

// "CalculateTimeShift"(s, l, pattern): always 0. A new pattern counts as a reason to calculate again.
class CalcTimeShift : public KResultCalcFunction {
public:
    CalcTimeShift(CalculationSession* session, SessionReader* reader);
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;

private:
    SessionReader* reader_;
};

// "RowTimeShift" and "RowTimeCorr": (value, 0) at every row of the subset the analysis covered.
class TimeResultFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    explicit TimeResultFunction(bool shift);

private:
    bool shift_;
};
class TimeShift : public TimeResultFunction {
public:
    TimeShift() : TimeResultFunction(true) {}
};
class TimeCorrelation : public TimeResultFunction {
public:
    TimeCorrelation() : TimeResultFunction(false) {}
};

// "RowTimeCorr", "RowTimeShift", "CalculateTimeShift" (the end of the vector block).
void RegisterTimeShiftFunctions(FunctionTable& table, CalculationSession* session, SessionReader* reader);

} // namespace script
