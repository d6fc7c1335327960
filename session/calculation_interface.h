// The owner of a list of background calculations: runs it on one worker thread and reports to the attached
// progress element by posted messages.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/progress_link.h"
#include "session/calc_gui_element.h"
#include "session/calculation.h"

namespace session {

class CalculationSession;

// Built, given calculations and an element, started and finished on the main thread; the worker only
// posts. The lock guards the worker's thread object, the element link, the current step, the external
// process record and every post, so an element that goes away (SetGuiElement(nullptr)) is never posted
// to afterwards. The destructor stops a worker that still runs and waits for it, so whoever owns the
// interface may delete it at any time, also when the element went away before the run ended.
class CalculationInterface : public CalculationInterfaceBase {
public:
    explicit CalculationInterface(CalculationSession* session);
    ~CalculationInterface() override;
    CalculationInterface(const CalculationInterface&) = delete;
    CalculationInterface& operator=(const CalculationInterface&) = delete;

    // CalculationInterfaceBase, used from the worker through progress links.
    void SetRunning(bool running) override;
    const std::atomic<bool>* RunningFlag() const override;
    // Asks through the engine's question interface, which blocks the worker while the GUI thread asks.
    int ShowMessage(const ArgMessageBox& message) override;
    // Posts kStatusText with the current step.
    void StatusText(std::string text) override;
    // Posts kShowProgress.
    void ShowProgress(bool show) override;
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord> record) override;

    // The interface owns the calculation from now on.
    void AddCalculation(std::unique_ptr<thread::Calculation> calculation);
    thread::ComposedCalculation& Calculations() { return calculation_; }
    // Attaches the element and lets the list describe itself to it, so that every step has its line
    // before anything runs. Null detaches the element (an element that goes away calls it).
    void SetGuiElement(CalcGuiElement* element);
    CalcGuiElement* GuiElement() const;
    // The step running now, or null; an element attached mid-run shows it as running.
    thread::Calculation* CurrentStep() const;

    // Keeps the session's recalculation mode and results setting until the interface goes: the mode
    // becomes 0 and the results setting 2 when the session saves results (save mode not 0), else 0.
    void SaveSessionState();

    // Starts the worker; false when the thread cannot be created or a previous worker of this interface
    // is still running. Start only while the session is not running.
    bool Start();
    // Clears the running flag and ends an external process a calculation started.
    void Stop();
    // On kFinished or kFailed: waits for the worker, closes the element's window and lets the element tell
    // its owner that the run is over.
    void Finish();
    // True from Start until the worker's last post.
    bool IsWorking() const { return working_.load(std::memory_order_acquire); }

    // Hands a result notice to the element's owner.
    void Notify(platform::Message message);
    void StepStarted(thread::Calculation* calculation);
    void StepDone(thread::Calculation* calculation);
    void Finished();
    void Failed(std::string text);

    CalculationSession* Session() const { return session_; }

private:
    void WorkerBody();
    // Posts to the element's window while it exists; a failing post leaves the worker running.
    void PostToWindow(platform::Message message);

    mutable std::mutex mutex_;
    CalculationSession* session_;
    std::unique_ptr<ExternalProcessRecord> externalProcess_;
    std::thread worker_;
    std::atomic<bool> working_{false};
    bool restore_ = false;
    int savedRecalcMode_ = 0;
    int savedResultsMode_ = 0;
    thread::ComposedCalculation calculation_;
    CalcGuiElement* element_ = nullptr;
    thread::Calculation* current_ = nullptr;
};

} // namespace session
