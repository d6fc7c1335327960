// A small pool of threads that share the chunks of one job, step after step, with little overhead.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace clustering {

// For algorithms that repeat a short parallel phase thousands of times: the helper threads stay
// alive between steps, spin briefly before they sleep, and take chunks of the current job from a
// shared counter. The caller works on chunks too, so a helper that the system has not scheduled
// delays a step only by the chunk it holds, not by its whole time slice. Run(job, chunks) calls
// job(c) once for every c in [0, chunks) and returns when all calls are done; writes made by the
// calls are visible to the caller afterwards.
class StepPool {
public:
    explicit StepPool(int threads);
    ~StepPool();
    StepPool(const StepPool&) = delete;
    StepPool& operator=(const StepPool&) = delete;

    int Size() const { return static_cast<int>(helpers_.size()) + 1; }

    template <class Job> void Run(Job& job, int chunks) {
        if (helpers_.empty() || chunks <= 1) {
            for (int c = 0; c < chunks; ++c)
                job(c);
            return;
        }
        Publish(
            &job, [](void* context, int chunk) { (*static_cast<Job*>(context))(chunk); }, chunks);
        Work();
        Close();
    }

private:
    void Publish(void* context, void (*call)(void*, int), int chunks);
    // Takes chunks until none is left; answers how many it ran.
    int Work();
    void Close();
    void Loop();

    std::vector<std::thread> helpers_;
    void* context_ = nullptr;
    void (*call_)(void*, int) = nullptr;
    int chunks_ = 0;
    // Even while a job is open, odd while it is being replaced (helpers stay out then).
    std::atomic<std::uint64_t> generation_{1};
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    std::atomic<int> active_{0};
    std::atomic<bool> quit_{false};
};

} // namespace clustering
