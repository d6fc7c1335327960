// A progress sink for tests: records status texts and stops the run after a chosen number of them, or
// at a chosen check for a stop.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/progress_link.h"

class RecordingProgress : public CalculationInterfaceBase {
public:
    // stopAfter < 0: never stop; otherwise the run is cancelled once that many texts arrived.
    // stopAtCheck > 0: cancelled at that check (counting from 1).
    explicit RecordingProgress(int stopAfter = -1, long stopAtCheck = 0)
        : stopAfter_(stopAfter), stopAtCheck_(stopAtCheck) {}

    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override {
        if (++checks_ == stopAtCheck_) running_ = false;
        return &running_;
    }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        texts.push_back(std::move(text));
        if (stopAfter_ >= 0 && static_cast<int>(texts.size()) >= stopAfter_) running_ = false;
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    ProgressLink Link() { return ProgressLink(this); }

    std::vector<std::string> texts;

private:
    int stopAfter_;
    long stopAtCheck_;
    mutable std::atomic<bool> running_{true};
    mutable std::atomic<long> checks_{0};
};
