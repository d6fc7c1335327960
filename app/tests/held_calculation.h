// The progress sink of a calculation on a worker thread that stops at one point until the test lets it go
// on: at the first status text holding a marker, or, without a marker, at the first cancel check.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "foundation/progress_link.h"
#include "session/subset_layer.h"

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
    // The calculation ended, held or not: a test waiting for the hold goes on.
    void Finished() {
        std::lock_guard lock(mutex_);
        held_ = true;
        changed_.notify_all();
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

// Runs a calculation on a thread of its own while another calculation holds its pairing, gives the pairing
// back once the run says that it waits for it (or has ended), and waits for the run to end.
inline void RunWhilePairingBusy(session::SubsetLayer& pairing, const std::function<void(const ProgressLink&)>& run) {
    ASSERT_TRUE(pairing.TryBeginCalculation());
    HeldCalculation held("Waiting for the calculation running on");
    std::thread worker([&] {
        try {
            run(ProgressLink(&held));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        held.Finished();
    });
    held.WaitUntilHeld();
    pairing.EndCalculation();
    held.Release();
    worker.join();
}

} // namespace testing_support
