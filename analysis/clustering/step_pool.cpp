// A small pool of threads that share the chunks of one job, step after step, with little overhead.
//
// Protocol: the caller closes the job (generation odd), waits until no helper is inside, writes the
// new job and opens it (generation even). A helper announces itself in `active_` and then checks
// that the generation it saw is still the open one before it reads the job; both sides use
// sequentially consistent operations, so a helper either sees the new job complete or stays out.
#include "analysis/clustering/step_pool.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace clustering {

namespace {

// Some tens of microseconds of spinning before a thread sleeps: longer than the serial part of a
// step, short enough not to steal much from other programs.
constexpr int kSpins = 1024;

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
        helpers_.emplace_back([this] { Loop(); });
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
    next_.store(0);
    done_.store(0);
    generation_.fetch_add(1);
    generation_.notify_all();
}

int StepPool::Work() {
    int ran = 0;
    for (int c = next_.fetch_add(1); c < chunks_; c = next_.fetch_add(1)) {
        call_(context_, c);
        ++ran;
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

void StepPool::Loop() {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t g = generation_.load();
        for (int spin = 0; g == seen || (g & 1) != 0; ++spin) {
            if (quit_.load()) return;
            if (spin < kSpins)
                Pause();
            else
                generation_.wait(g);
            g = generation_.load();
        }
        if (quit_.load()) return;
        active_.fetch_add(1);
        if (generation_.load() == g) Work();
        active_.fetch_sub(1);
        seen = g;
    }
}

} // namespace clustering
