// A small pool of threads that share the chunks of one job, step after step, with little overhead.
#pragma once

#include <algorithm>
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

    int Size() const { return static_cast<int>(runs_.size()); }

    template <class Job> void Run(Job& job, int chunks) {
        if (helpers_.empty() || chunks <= 1) {
            for (int c = 0; c < chunks; ++c)
                job(c);
            return;
        }
        // A step's chunks are counted in 24 bits: more are run a step of them at a time.
        for (int from = 0; from < chunks; from += kMostChunks) {
            auto piece = [&job, from](int chunk) { job(from + chunk); };
            using Piece = decltype(piece);
            const Task task{&piece, [](void* context, int chunk) { (*static_cast<Piece*>(context))(chunk); },
                            std::min(chunks - from, kMostChunks)};
            Publish(task);
            Work(0, task, Tag());
            Close(task.chunks);
        }
    }

private:
    struct Task {
        void* context;
        void (*call)(void*, int);
        int chunks;
    };
    // One step's task as the helpers read it: a step writes the slot the step before did not use, so a
    // helper that read the last step's slot late sees its step gone when it looks again (see Loop).
    struct Slot {
        std::atomic<void*> context{nullptr};
        std::atomic<void (*)(void*, int)> call{nullptr};
        std::atomic<int> chunks{0};
    };
    // A thread's run of the chunks: the step it was last taken from (in the high bits) with its next
    // chunk (in the low 24), and the step with how many of its chunks are done, each on a line of its
    // own. The first thread to take from a run in a step starts the run for it; a helper late for its
    // step finds the run ended or belonging to a later step, and takes nothing.
    struct alignas(64) Line {
        std::atomic<std::uint64_t> word{0};
    };
    struct Run_ {
        Line claim;
        Line done;
    };

    static constexpr int kMostChunks = (1 << 24) - 1;

    void Publish(const Task& task);
    // The open step's tag in the runs' words.
    std::uint64_t Tag() const;
    // Thread `self` (0 the caller, helpers from 1) takes chunks of the step tagged `tag`, its own run's
    // first, until none is left.
    void Work(int self, const Task& task, std::uint64_t tag);
    void Close(int chunks);
    void Loop(int self);
    int RunBegin(int chunks, int run) const {
        return static_cast<int>(static_cast<long>(chunks) * run / static_cast<long>(runs_.size()));
    }

    std::vector<std::thread> helpers_;
    std::vector<Run_> runs_;
    // The step last opened (the caller's own copy) and, on a line of its own that the helpers spin on,
    // the open step with the two slots.
    std::uint64_t step_ = 0;
    alignas(64) std::atomic<std::uint64_t> open_{0};
    Slot slots_[2];
    std::atomic<bool> quit_{false};
};

} // namespace clustering
