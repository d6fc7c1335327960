// The progress sink of a calculation on a worker thread that stops at one point until the test lets it go
// on: at the first status text holding a marker, or, without a marker, at the first cancel check.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/progress_link.h"

namespace testing_support {

class HeldCalculation : public CalculationInterfaceBase {
public:
    explicit HeldCalculation(std::string marker = {}) : marker_(std::move(marker)) {}

    void SetRunning(bool) override {}
    const std::atomic<bool>* RunningFlag() const override {
        if (marker_.empty()) Hold();
        return &running_;
    }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        if (!marker_.empty() && text.find(marker_) != std::string::npos) Hold();
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    void WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // Only the first time: the calculation runs freely once released.
    void Hold() const {
        std::unique_lock lock(mutex_);
        if (held_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    std::string marker_;
    std::atomic<bool> running_{true};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool held_ = false;
    bool released_ = false;
};

} // namespace testing_support
