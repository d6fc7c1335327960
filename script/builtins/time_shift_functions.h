// The time-shift functions: "CalculateTimeShift" starts the time-course analysis of the rows of a layer
// under a subset with a pattern; "RowTimeShift" and "RowTimeCorr" read the shift and the correlation it
// found for each row. "CalculateTimeShiftCol", "ColTimeShift" and "ColTimeCorr" do the same for the
// columns (the course of a column runs over the rows' times).
#pragma once

#include <cstdint>
#include <mutex>

#include "script/core/element.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "session/result_function.h"

namespace session {
class CalculationSession;
class KResultPart;
class KTableInfo;
} // namespace session
class RefTable;
class SessionReader;

namespace script {

// The view kind, and so the result type id, of the time-course analysis.
inline constexpr int kTimeAnalysisKind = 4;

// What the time-course analysis result part offers these functions; the analysis implements it. A
// calculation on the worker thread publishes its result under the part's lock; whoever reads several
// entries while a calculation may run holds ReadLock for the span of the reading.
class TimeShiftAnalysis {
public:
    virtual ~TimeShiftAnalysis() = default;
    virtual std::unique_lock<std::recursive_mutex> ReadLock() const = 0;
    virtual RefTable Pattern() const = 0;
    // Copies the pattern; a pattern that differs from the one held makes the part's next calculation run.
    virtual void SetPattern(const RefTable& pattern) = 0;
    // The table whose entry times (seconds) the analysis uses; not owned.
    virtual void SetTimeTable(session::KTableInfo* table) = 0;
    // (value, 0) for an entry (a session index of the analysed axis) that the result covers, else absent.
    virtual KElement GetTimeShift(std::uint32_t entry) const = 0;
    virtual KElement GetCorrelation(std::uint32_t entry) const = 0;
};

// "CalculateTimeShift"(s, l, pattern): always 0. A new pattern counts as a reason to calculate again.
class CalcTimeShift : public KResultCalcFunction {
public:
    CalcTimeShift(session::CalculationSession* session, SessionReader* reader)
        : CalcTimeShift(session, reader, true) {}
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;

protected:
    CalcTimeShift(session::CalculationSession* session, SessionReader* reader, bool rows);

private:
    SessionReader* reader_;
    bool rows_;
};
// "CalculateTimeShiftCol"(s, l, pattern): the analysis of the columns.
class ColCalcTimeShift : public CalcTimeShift {
public:
    ColCalcTimeShift(session::CalculationSession* session, SessionReader* reader)
        : CalcTimeShift(session, reader, false) {}
};

// "RowTimeShift" and "RowTimeCorr": (value, 0) at every row of the subset the analysis covered;
// "ColTimeShift" and "ColTimeCorr" at every column.
class TimeResultFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    TimeResultFunction(bool shift, bool rows);

private:
    bool shift_;
    bool rows_;
};
class TimeShift : public TimeResultFunction {
public:
    TimeShift() : TimeResultFunction(true, true) {}
};
class TimeCorrelation : public TimeResultFunction {
public:
    TimeCorrelation() : TimeResultFunction(false, true) {}
};
class ColTimeShift : public TimeResultFunction {
public:
    ColTimeShift() : TimeResultFunction(true, false) {}
};
class ColTimeCorrelation : public TimeResultFunction {
public:
    ColTimeCorrelation() : TimeResultFunction(false, false) {}
};

// "RowTimeCorr", "RowTimeShift", "CalculateTimeShift" (the end of the vector block), then their column
// twins "ColTimeCorr", "ColTimeShift", "CalculateTimeShiftCol", which the time analysis dialog and window
// write for a column analysis.
void RegisterTimeShiftFunctions(FunctionTable& table, session::CalculationSession* session,
                                SessionReader* reader);

} // namespace script
