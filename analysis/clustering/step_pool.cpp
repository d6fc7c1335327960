// A small pool of threads that share the chunks of one job, step after step, with little overhead.
//
// Protocol: the caller closes the job (generation odd), waits until no helper is inside, writes the
// new job and opens it (generation even). A helper announces itself in `active_` and then checks
// that the generation it saw is still the open one before it reads the job; both sides use
// sequentially consistent operations, so a helper either sees the new job complete or stays out.
#include "analysis/clustering/step_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace clustering {

namespace {

// Spins of a waiting caller before it yields its core.
constexpr int kSpins = 1024;
// How long a helper spins before it sleeps: well beyond the serial part of a step and the longer
// serial passes between steps (a wake-up from sleep costs tens of microseconds, more on a busy
// machine, and the step waits for it), short enough not to take much from other programs once the
// steps stop coming.
constexpr auto kHelperSpin = std::chrono::microseconds(250);
// Spins between two looks at the clock.
constexpr int kSpinsPerLook = 64;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

StepPool::StepPool(int threads) : runs_(static_cast<std::size_t>(std::max(threads, 1))) {
    for (int i = 1; i < threads; ++i)
        helpers_.emplace_back([this, i] { Loop(i); });
}

StepPool::~StepPool() {
    quit_.store(true);
    generation_.fetch_add(2);
    generation_.notify_all();
    for (auto& t : helpers_)
        t.join();
}

void StepPool::Publish(void* context, void (*call)(void*, int), int chunks) {
    // generation_ is odd here: closed since the last step (or since construction).
    for (int spin = 0; active_.load() != 0; ++spin)
        if (spin < kSpins)
            Pause();
        else
            std::this_thread::yield();
    context_ = context;
    call_ = call;
    chunks_ = chunks;
    // Plain stores: the opening of the generation below publishes them, and a sequentially consistent
    // store would wait for each run's line to come back from its helper.
    const auto threads = static_cast<long>(runs_.size());
    for (long t = 0; t < threads; ++t) {
        runs_[static_cast<std::size_t>(t)].next.store(static_cast<int>(chunks * t / threads),
                                                      std::memory_order_relaxed);
        runs_[static_cast<std::size_t>(t)].end = static_cast<int>(chunks * (t + 1) / threads);
    }
    done_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1);
    generation_.notify_all();
}

int StepPool::Work(int self) {
    int ran = 0;
    const auto threads = static_cast<int>(runs_.size());
    for (int k = 0; k < threads; ++k) {
        Run_& run = runs_[static_cast<std::size_t>((self + k) % threads)];
        // A run already taken is only read: taking a chunk from it would fetch its line for writing.
        if (run.next.load(std::memory_order_relaxed) >= run.end) continue;
        for (int c = run.next.fetch_add(1); c < run.end; c = run.next.fetch_add(1)) {
            call_(context_, c);
            ++ran;
        }
    }
    if (ran) done_.fetch_add(ran);
    return ran;
}

void StepPool::Close() {
    for (int spin = 0; done_.load() < chunks_; ++spin)
        if (spin < kSpins)
            Pause();
        else
            std::this_thread::yield();
    generation_.fetch_add(1);
}

void StepPool::Loop(int self) {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t g = generation_.load();
        auto until = std::chrono::steady_clock::time_point::min();
        for (int spin = 0; g == seen || (g & 1) != 0; ++spin) {
            if (quit_.load()) return;
            if (spin % kSpinsPerLook != 0) {
                Pause();
            } else {
                const auto now = std::chrono::steady_clock::now();
                if (spin == 0) until = now + kHelperSpin;
                if (now < until)
                    Pause();
                else
                    generation_.wait(g);
            }
            g = generation_.load();
        }
        if (quit_.load()) return;
        active_.fetch_add(1);
        if (generation_.load() == g) Work(self);
        active_.fetch_sub(1);
        seen = g;
    }
}

} // namespace clustering
