// Units of background work: a program, a program that announces its result, a result part, a list of
// units, and the stack of programs that a recalculation runs.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "script/core/calculator.h"
#include "script/core/program.h"

class CalculationInterfaceBase;

namespace session {

class CalcGuiElement;
class CalculationInterface;
class CalculationSession;
class KResultPart;

} // namespace session

namespace thread {

// Run executes on the worker thread, Describe on the main thread. The done flag is written by the worker
// and read by the window side.
class Calculation {
public:
    explicit Calculation(session::CalculationInterface* owner) : interface_(owner) {}
    virtual ~Calculation() = default;
    Calculation(const Calculation&) = delete;
    Calculation& operator=(const Calculation&) = delete;

    virtual bool IsDone() const { return done_.load(std::memory_order_acquire); }
    virtual void Run() = 0;
    // Adds the unit's line (or lines) to the progress element.
    virtual void Describe(session::CalcGuiElement& element) = 0;

    void SetDone(bool done) { done_.store(done, std::memory_order_release); }
    session::CalculationInterface* Interface() const { return interface_; }

protected:
    session::CalculationInterface* interface_;

private:
    std::atomic<bool> done_{false};
};

// Runs one program between a step-started and a step-done message; done once the program is up to date.
class ProgramCalculation : public Calculation {
public:
    ProgramCalculation(session::CalculationInterface* owner, script::KProgram program);
    bool IsDone() const override;
    void Run() override;
    // The program's report text (its source) as the step's line.
    void Describe(session::CalcGuiElement& element) override;
    const script::KProgram& Program() const { return program_; }

protected:
    script::KProgram program_;
};

// A program whose run produces a result part: a failing program is left as the session's failed program,
// and a run that was not stopped announces the part to the element's owner (kProgramResultReady).
class NotifyResultCalculation : public ProgramCalculation {
public:
    NotifyResultCalculation(session::CalculationInterface* owner, script::KProgram program,
                            session::KResultPart* part, session::CalculationSession* session);
    void Run() override;
    session::KResultPart* Part() const { return part_; }

private:
    session::KResultPart* part_;
    session::CalculationSession* session_;
};

// Calculates one result part with a progress link to the interface; posts no step messages.
class ResultCalculation : public Calculation {
public:
    ResultCalculation(session::CalculationInterface* owner, session::KResultPart* part);
    void Run() override;
    // "<type name>(<subset>,<layer>)".
    void Describe(session::CalcGuiElement& element) override;
    session::KResultPart* Part() const { return part_; }

protected:
    session::KResultPart* part_;
};

// An ordered list of owned units, run in order while the running flag is set. A unit counts as done only
// when the run was still going on after it, so a stop never shows a cut-off unit as done. As the progress
// element of a recalculation it forwards step i to child i.
class ComposedCalculation : public Calculation, public script::RecalcProgress {
public:
    explicit ComposedCalculation(session::CalculationInterface* owner) : Calculation(owner) {}
    void Add(std::unique_ptr<Calculation> calculation);
    std::size_t Count() const { return children_.size(); }
    Calculation& Child(std::size_t i) const { return *children_[i]; }

    void Run() override;
    // A group line without text holding the children's lines.
    void Describe(session::CalcGuiElement& element) override;

    // The step messages of child i; indices past the children are ignored.
    void StepStarted(std::size_t i) override;
    void StepDone(std::size_t i) override;
    // What the children's progress links attach to: the interface.
    CalculationInterfaceBase* Context() override;

protected:
    bool KeepGoing() const;
    std::vector<std::unique_ptr<Calculation>> children_;
};

// The programs of a program stack, run by the session's recalculation; one ProgramCalculation child per
// program announces that program's steps.
class ProgramStackCalculation : public ComposedCalculation {
public:
    ProgramStackCalculation(session::CalculationInterface* owner, session::CalculationSession* session,
                            std::vector<script::KProgram> programs);
    void Run() override;
    // The children's lines without a group line of its own.
    void Describe(session::CalcGuiElement& element) override;
    const std::vector<script::KProgram>& Programs() const { return programs_; }

private:
    session::CalculationSession* session_;
    std::vector<script::KProgram> programs_;
};

} // namespace thread
