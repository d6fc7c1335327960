// A small pool of threads that run one job together, step after step, with little overhead per step.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace clustering {

// For algorithms that repeat a short parallel phase thousands of times: the helper threads stay
// alive between steps and spin briefly before they sleep, so a step costs microseconds, not a
// thread start. Run(job) calls job(i) for i = 0 .. Size() - 1, i = 0 on the calling thread, and
// returns when all are done; writes made by the jobs are visible to the caller afterwards.
class StepPool {
public:
    explicit StepPool(int threads);
    ~StepPool();
    StepPool(const StepPool&) = delete;
    StepPool& operator=(const StepPool&) = delete;

    int Size() const { return static_cast<int>(helpers_.size()) + 1; }

    template <class Job> void Run(Job& job) {
        if (helpers_.empty()) {
            job(0);
            return;
        }
        context_ = &job;
        call_ = [](void* context, int index) { (*static_cast<Job*>(context))(index); };
        Start();
        job(0);
        Finish();
    }

private:
    void Start();
    void Finish();
    void Loop(int index);

    std::vector<std::thread> helpers_;
    void* context_ = nullptr;
    void (*call_)(void*, int) = nullptr;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> remaining_{0};
    std::atomic<bool> quit_{false};
};

} // namespace clustering
