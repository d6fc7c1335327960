// The progress link: a handle on the progress sink of the calculation in which code runs, with its cancel
// token.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "foundation/message_box.h"

// What a started external program leaves behind so that stopping the calculation can end it.
struct ExternalProcessRecord {
    long pid = -1;
};

// The progress sink of a background calculation; the session's calculation interface implements it.
class CalculationInterfaceBase {
public:
    virtual ~CalculationInterfaceBase() = default;
    // Sets or clears the flag that RunningFlag gives.
    virtual void SetRunning(bool running) = 0;
    // Set while the calculation may go on, cleared to stop it; read by worker threads without a lock.
    virtual const std::atomic<bool>* RunningFlag() const = 0;
    // Shows the message to the user and gives the button pressed.
    virtual int ShowMessage(const ArgMessageBox& message) = 0;
    virtual void StatusText(std::string text) = 0;
    // false hides the progress window (around a window of the caller's own), true shows it again.
    virtual void ShowProgress(bool show) = 0;
    // Takes the record of a started process, dropping the one held; null clears it.
    virtual void SetExternalProcess(std::unique_ptr<ExternalProcessRecord> record) = 0;
};

// Empty or attached to one sink, which it does not own. With an empty link every request does the harmless
// default, so the same code runs inside and outside a calculation.
class ProgressLink {
public:
    ProgressLink() = default;
    explicit ProgressLink(CalculationInterfaceBase* sink) : sink_(sink) {}

    void Reset() { sink_ = nullptr; }
    void Attach(CalculationInterfaceBase* sink) { sink_ = sink; }
    void Detach() { sink_ = nullptr; }
    bool IsAttached() const { return sink_ != nullptr; }
    CalculationInterfaceBase* Sink() const { return sink_; }

    // The cancel token: false once the calculation has been stopped. Cheap enough for every loop step.
    bool KeepGoing() const {
        if (!sink_) return true;
        const std::atomic<bool>* flag = sink_->RunningFlag();
        return !flag || flag->load(std::memory_order_relaxed);
    }

    void SetStatusText(std::string text) const {
        if (sink_) sink_->StatusText(std::move(text));
    }
    void ShowProgress(bool show) const {
        if (sink_) sink_->ShowProgress(show);
    }
    // The button pressed; 0 when no sink is attached.
    int ShowMessage(const ArgMessageBox& message) const { return sink_ ? sink_->ShowMessage(message) : 0; }
    void SetProcess(std::unique_ptr<ExternalProcessRecord> record) const {
        if (sink_) sink_->SetExternalProcess(std::move(record));
    }

private:
    CalculationInterfaceBase* sink_ = nullptr;
};
