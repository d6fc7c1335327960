// The units of background work.
#include "session/calculation.h"

#include "foundation/progress_link.h"
#include "foundation/string_stream.h"
#include "script/core/calculator.h"
#include "session/calculation_interface.h"
#include "session/calculation_session.h"
#include "session/result_part.h"
#include "session/subset_layer.h"

using session::CalcGuiElement;
using session::CalculationInterface;
using session::CalculationSession;
using session::KResultPart;
using session::SubsetLayer;

namespace thread {

// Work runs through Run on the worker, while Describe lays out matching lines in the progress
// element. A list runs its children in order and looks at the session's running flag around each
// one; a program reports its start and end through the interface. A program stack instead hands
// its programs to the session's recalculation and acts as its progress object, turning step
// numbers back into children. Exceptions leave Run and end the whole list.
ProgramCalculation::ProgramCalculation(CalculationInterface* owner, script::KProgram program)
    : Calculation(owner), program_(std::move(program)) {}

// Reads the program's own state, so SetDone from a surrounding list does not affect the answer.
bool ProgramCalculation::IsDone() const {
    return program_.Info().UpToDate;
}

void ProgramCalculation::Run() {
    interface_->StepStarted(this);
    // What the program may do outside the session is decided by the program this thread runs.
    const script::Calculator::ThreadRunsProgram runs(program_);
    program_.Run(ProgressLink(interface_));
    // Skipped when the program throws, so the interface still names this step as the current one.
    interface_->StepDone(this);
}

void ProgramCalculation::Describe(CalcGuiElement& element) {
    stringstr text;
    program_.PrintReport(text);
    element.AddStep(this, text.Text());
}

NotifyResultCalculation::NotifyResultCalculation(CalculationInterface* owner, script::KProgram program,
                                                 KResultPart* part, CalculationSession* session)
    : ProgramCalculation(owner, std::move(program)), part_(part), session_(session) {}

void NotifyResultCalculation::Run() {
    try {
        ProgramCalculation::Run();
    } catch (...) {
        // The id is stored before the rethrow, so the session knows the failed program by the time
        // the failure is reported.
        if (session_) session_->SetFailedProgramId(program_.Counter());
        throw;
    }
    // Without a session there is no flag and no notice is sent, unlike KeepGoing, which takes a
    // missing flag as permission to go on.
    const std::atomic<bool>* running = interface_->RunningFlag();
    if (running && running->load())
        interface_->Notify(platform::MakeMessage(calc_message::kProgramResultReady, part_));
}

ResultCalculation::ResultCalculation(CalculationInterface* owner, KResultPart* part)
    : Calculation(owner), part_(part) {}

void ResultCalculation::Run() {
    if (part_) part_->Calculate(ProgressLink(interface_));
}

// A part of type T on subset S and layer L gives "T(S,L)", one without an owner "T(,)"; with no
// part the text stays empty.
void ResultCalculation::Describe(CalcGuiElement& element) {
    std::string text;
    if (part_) {
        const SubsetLayer* owner = part_->Owner();
        text = part_->TypeName();
        text += '(';
        if (owner) text += owner->SubsetName();
        text += ',';
        if (owner) text += owner->LayerName();
        text += ')';
    }
    element.AddStep(this, text);
}

void ComposedCalculation::Add(std::unique_ptr<Calculation> calculation) {
    if (calculation) children_.push_back(std::move(calculation));
}

bool ComposedCalculation::KeepGoing() const {
    const std::atomic<bool>* running = interface_ ? interface_->RunningFlag() : nullptr;
    return !running || running->load();
}

void ComposedCalculation::Run() {
    for (const std::unique_ptr<Calculation>& child : children_) {
        if (!KeepGoing()) break;
        child->Run();
        // The flag is read again because a stop may come during the child. With three children and
        // a stop in the second, the first is marked done, the second is not and the third never
        // starts.
        if (KeepGoing()) child->SetDone(true);
    }
}

void ComposedCalculation::Describe(CalcGuiElement& element) {
    element.AddStep(this, std::string());
    // Entering and leaving must stay paired, or lines added after this list would land inside its
    // group.
    element.EnterLastStep();
    for (const std::unique_ptr<Calculation>& child : children_)
        child->Describe(element);
    element.LeaveGroup();
}

void ComposedCalculation::StepStarted(std::size_t i) {
    if (i < children_.size()) interface_->StepStarted(children_[i].get());
}

void ComposedCalculation::StepDone(std::size_t i) {
    if (i < children_.size()) interface_->StepDone(children_[i].get());
}

CalculationInterfaceBase* ComposedCalculation::Context() {
    return interface_;
}

ProgramStackCalculation::ProgramStackCalculation(CalculationInterface* owner, CalculationSession* session,
                                                 std::vector<script::KProgram> programs)
    : ComposedCalculation(owner), session_(session), programs_(std::move(programs)) {
    // Child i must stand for program i, since the recalculation reports steps by number. The loop
    // reads the member because the parameter has already been moved from.
    for (const script::KProgram& p : programs_)
        children_.push_back(std::make_unique<ProgramCalculation>(owner, p));
}

void ProgramStackCalculation::Run() {
    // The children's own Run is not called here; they serve as the subjects of the step messages,
    // and their IsDone follows the programs' UpToDate.
    if (session_) session_->RecalcProgramStack(*this, programs_);
}

void ProgramStackCalculation::Describe(CalcGuiElement& element) {
    for (const std::unique_ptr<Calculation>& child : children_)
        child->Describe(element);
}

} // namespace thread
