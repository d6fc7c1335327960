// A small pool of threads that share the chunks of one job, step after step, with little overhead.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace clustering {

// For algorithms that repeat a short parallel phase thousands of times: the helper threads stay
// alive between steps and spin briefly before they sleep. Each thread owns an equal run of the
// chunks of every job, the same run step after step, so the data of a chunk stays in one core's
// cache instead of moving between cores; a thread done with its run takes chunks from the others'.
// The caller works on chunks too, so a helper that the system has not scheduled delays a step only
// by the chunk it holds, not by its whole time slice. Run(job, chunks) calls job(c) once for every c
// in [0, chunks) and returns when all calls are done; writes made by the calls are visible to the
// caller afterwards.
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
        Work(0);
        Close();
    }

private:
    void Publish(void* context, void (*call)(void*, int), int chunks);
    // Thread `self` (0 the caller, helpers from 1) takes chunks, its own first, until none is left;
    // answers how many it ran.
    int Work(int self);
    void Close();
    void Loop(int self);

    // The next chunk of a thread's run and the run's end.
    struct alignas(64) Run_ {
        std::atomic<int> next{0};
        int end = 0;
    };

    std::vector<std::thread> helpers_;
    std::vector<Run_> runs_;
    void* context_ = nullptr;
    void (*call_)(void*, int) = nullptr;
    int chunks_ = 0;
    // Each on a line of its own: the helpers spin on the generation while the threads done with a
    // step count themselves out, and every write to a line the others read costs them a fetch.
    // Even while a job is open, odd while it is being replaced (helpers stay out then).
    alignas(64) std::atomic<std::uint64_t> generation_{1};
    alignas(64) std::atomic<int> done_{0};
    alignas(64) std::atomic<int> active_{0};
    std::atomic<bool> quit_{false};
};

} // namespace clustering
