// What background calculations and the result store need of the session they work on.
#pragma once

#include <atomic>
#include <vector>

#include "script/core/program.h"

namespace script {
class RecalcProgress;
} // namespace script

namespace session {

class ProgramResults;

// The session implements it over its calculator; tests use small doubles. Everything but the running
// flag and the running program id is used on the main thread, or on the worker while the main thread
// leaves the session alone.
class CalculationSession {
public:
    virtual ~CalculationSession() = default;

    // The calculator's running flag: set while a calculation may go on, cleared to stop it.
    virtual std::atomic<bool>& CalculationRunningFlag() = 0;
    // The number of the program running now; -1 when none.
    virtual int RunningProgramId() const = 0;
    virtual void SetFailedProgramId(int id) = 0;

    // The recalculation mode in force.
    virtual int GetRecalcMode() const = 0;
    virtual void SetRecalcMode(int mode) = 0;
    // The "Results" setting itself (resultsMode), not the one the initialisation phase uses instead.
    virtual int GetResultsModeSetting() const = 0;
    virtual void SetResultsModeSetting(int mode) = 0;
    // The "Save" setting.
    virtual int GetSaveMode() const = 0;

    // The calculator's recalculation of a program stack (script::Calculator::Recalc), announcing program i
    // through step i of `steps` and attaching each program's progress link to steps.Context().
    virtual void RecalcProgramStack(script::RecalcProgress& steps,
                                    const std::vector<script::KProgram>& programs) = 0;

    // Which result parts each program produced.
    virtual ProgramResults& GetProgramResults() = 0;
};

} // namespace session
