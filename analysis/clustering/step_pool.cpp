// A small pool of threads that run one job together, step after step, with little overhead per step.
#include "analysis/clustering/step_pool.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace clustering {

namespace {

// About 100 microseconds of spinning before a thread sleeps: longer than the serial part of a
// step, shorter than anything a person would notice as load.
constexpr int kSpins = 2048;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

StepPool::StepPool(int threads) {
    for (int i = 1; i < threads; ++i)
        helpers_.emplace_back([this, i] { Loop(i); });
}

StepPool::~StepPool() {
    quit_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (auto& t : helpers_)
        t.join();
}

void StepPool::Start() {
    remaining_.store(static_cast<int>(helpers_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
}

void StepPool::Finish() {
    for (int spin = 0;; ++spin) {
        const int left = remaining_.load(std::memory_order_acquire);
        if (left == 0) return;
        if (spin < kSpins)
            Pause();
        else
            remaining_.wait(left, std::memory_order_acquire);
    }
}

void StepPool::Loop(int index) {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t now;
        for (int spin = 0; (now = generation_.load(std::memory_order_acquire)) == seen; ++spin) {
            if (spin < kSpins)
                Pause();
            else
                generation_.wait(seen, std::memory_order_acquire);
        }
        seen = now;
        if (quit_.load(std::memory_order_relaxed)) return;
        call_(context_, index);
        if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining_.notify_one();
    }
}

} // namespace clustering
