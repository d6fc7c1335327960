// The calculation interface: the worker thread, its messages, stop and clean-up.
#include "session/calculation_interface.h"

#include <signal.h>

#include <exception>
#include <system_error>

#include "foundation/arg_string.h"
#include "foundation/question.h"
#include "session/calculation_cancelled.h"
#include "session/calculation_session.h"

namespace session {

namespace {
constexpr std::uint32_t kUnknownErrorText = 36001;
} // namespace

CalculationInterface::CalculationInterface(CalculationSession* session)
    : session_(session), calculation_(this) {}

CalculationInterface::~CalculationInterface() {
    // The owner may drop the interface while the worker still runs (its element went away early): the
    // worker is stopped and waited for, never left running on a destroyed interface.
    if (IsWorking()) Stop();
    if (worker_.joinable()) worker_.join();
    if (restore_ && session_) {
        session_->SetRecalcMode(savedRecalcMode_);
        session_->SetResultsModeSetting(savedResultsMode_);
    }
}

void CalculationInterface::SetRunning(bool running) {
    if (session_) session_->CalculationRunningFlag().store(running);
}

const std::atomic<bool>* CalculationInterface::RunningFlag() const {
    return session_ ? &session_->CalculationRunningFlag() : nullptr;
}

int CalculationInterface::ShowMessage(const ArgMessageBox& message) {
    return ShowMessageBox(message);
}

void CalculationInterface::StatusText(std::string text) {
    std::lock_guard lock(mutex_);
    PostToWindow(platform::MakeTextMessage(calc_message::kStatusText, current_, std::move(text)));
}

void CalculationInterface::ShowProgress(bool show) {
    std::lock_guard lock(mutex_);
    PostToWindow(platform::MakeMessage(calc_message::kShowProgress, nullptr, show ? 1 : 0));
}

void CalculationInterface::SetExternalProcess(std::unique_ptr<ExternalProcessRecord> record) {
    std::lock_guard lock(mutex_);
    externalProcess_ = std::move(record);
}

void CalculationInterface::AddCalculation(std::unique_ptr<thread::Calculation> calculation) {
    calculation_.Add(std::move(calculation));
}

void CalculationInterface::SetGuiElement(CalcGuiElement* element) {
    {
        std::lock_guard lock(mutex_);
        element_ = element;
    }
    if (element) calculation_.Describe(*element);
}

CalcGuiElement* CalculationInterface::GuiElement() const {
    std::lock_guard lock(mutex_);
    return element_;
}

void CalculationInterface::SaveSessionState() {
    if (!session_) return;
    if (!restore_) {
        savedRecalcMode_ = session_->GetRecalcMode();
        savedResultsMode_ = session_->GetResultsModeSetting();
        restore_ = true;
    }
    session_->SetRecalcMode(0);
    session_->SetResultsModeSetting(session_->GetSaveMode() != 0 ? 2 : 0);
}

bool CalculationInterface::Start() {
    std::lock_guard lock(mutex_);
    // Two workers on one list would race; a worker that has made its last post only needs to be joined.
    if (IsWorking()) return false;
    if (worker_.joinable()) worker_.join();
    working_.store(true, std::memory_order_release);
    // The session runs before the worker can touch a result: windows read results only while it does not,
    // and a stop asked before the worker gets going must not be undone by it.
    SetRunning(true);
    try {
        worker_ = std::thread([this] { WorkerBody(); });
    } catch (...) {
        SetRunning(false);
        working_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

thread::Calculation* CalculationInterface::CurrentStep() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void CalculationInterface::Stop() {
    SetRunning(false);
    std::unique_ptr<ExternalProcessRecord> process;
    {
        std::lock_guard lock(mutex_);
        process = std::move(externalProcess_);
    }
    // Only a real child id: 0 and negative ids would signal whole process groups.
    if (process && process->pid > 0) ::kill(static_cast<pid_t>(process->pid), SIGKILL);
}

void CalculationInterface::Finish() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    CalcGuiElement* element = GuiElement();
    if (!element) return;
    element->DestroyWindow();
    element->EndNotice();
}

void CalculationInterface::Notify(platform::Message message) {
    std::lock_guard lock(mutex_);
    if (!element_) return;
    try {
        element_->PostToOwner(std::move(message));
    } catch (...) {
        // A result notice that cannot be delivered is lost; the worker goes on.
    }
}

void CalculationInterface::StepStarted(thread::Calculation* calculation) {
    std::lock_guard lock(mutex_);
    current_ = calculation;
    PostToWindow(platform::MakeMessage(calc_message::kStepStarted, calculation));
}

void CalculationInterface::StepDone(thread::Calculation* calculation) {
    std::lock_guard lock(mutex_);
    current_ = nullptr;
    PostToWindow(platform::MakeMessage(calc_message::kStepDone, calculation));
}

void CalculationInterface::Finished() {
    std::lock_guard lock(mutex_);
    PostToWindow(platform::MakeMessage(calc_message::kFinished));
}

void CalculationInterface::Failed(std::string text) {
    std::lock_guard lock(mutex_);
    PostToWindow(platform::MakeTextMessage(calc_message::kFailed, nullptr, std::move(text)));
}

void CalculationInterface::PostToWindow(platform::Message message) {
    if (!element_) return;
    try {
        platform::MessageTarget* window = element_->GetWindow();
        if (window && window->IsAlive()) window->Post(std::move(message));
    } catch (...) {
        // Reporting must never end the worker.
    }
}

void CalculationInterface::WorkerBody() {
    try {
        calculation_.Run();
        // A stopped list is not done, so its group line does not show it as complete.
        const std::atomic<bool>* running = RunningFlag();
        if (!running || running->load()) calculation_.SetDone(true);
        SetRunning(false);
        Finished();
    } catch (const CalculationCancelled&) {
        // A calculation that noticed the stop and gave up: the run ends as a stop, not as a failure.
        SetRunning(false);
        Finished();
    } catch (const std::exception& e) {
        SetRunning(false);
        Failed(e.what());
    } catch (...) {
        SetRunning(false);
        Failed(LoadResString(kUnknownErrorText));
    }
    working_.store(false, std::memory_order_release);
}

} // namespace session
