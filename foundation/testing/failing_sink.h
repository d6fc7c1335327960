// Test helper: a byte sink that fails from a chosen write on, for walking a writer through every failure.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "foundation/byte_sink.h"

namespace testing_support {

// Write number failAt (from 1) fails and so does every later one, as a real sink stays failed; earlier
// writes reach the inner sink when there is one. Commit is the inner sink's.
class FailingSink : public ByteSink {
public:
    explicit FailingSink(int failAt, std::unique_ptr<ByteSink> inner = nullptr,
                         std::string reason = "injected write failure")
        : inner_(std::move(inner)), reason_(std::move(reason)), failAt_(failAt) {}

    bool Write(const char* data, std::size_t n) override {
        if (++writes_ >= failAt_) return false;
        return !inner_ || inner_->Write(data, n);
    }
    bool Commit(std::string* error) override { return inner_ ? inner_->Commit(error) : true; }
    std::string LastError() const override { return reason_; }
    // Writes attempted so far, the failing ones included.
    int Writes() const { return writes_; }

private:
    std::unique_ptr<ByteSink> inner_;
    std::string reason_;
    int failAt_;
    int writes_ = 0;
};

} // namespace testing_support
