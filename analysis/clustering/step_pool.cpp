// A small pool of threads that share the chunks of one job, step after step, with little overhead.
//
// Protocol: the caller writes a step's task into the slot the step before did not use and opens the
// step. A helper reads the open step's slot and then looks at the open step again: if it is still the
// same, what it read is that step's task (a later step writes that slot only after opening the step
// between). A chunk is taken by advancing a run's claim for the taker's step, which fails once the claim
// belongs to a later one; and a step cannot end while a chunk taken of it runs, so its job is alive
// whenever a chunk of it is taken. Nothing waits for a helper that is late: it finds no chunk of its
// step left and waits for the next. The caller writes one line a step; the runs' lines are written by
// the threads that take from them.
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
    open_.store(step_ + 1);
    open_.notify_all();
    for (auto& t : helpers_)
        t.join();
}

namespace {

// A run's word: a step's tag in the high bits, a chunk or a count in the low ones.
constexpr int kLowBits = 24;
constexpr std::uint64_t kLow = (std::uint64_t(1) << kLowBits) - 1;
constexpr std::uint64_t kTags = std::uint64_t(1) << (64 - kLowBits);

std::uint64_t Tagged(std::uint64_t tag, std::uint64_t low) {
    return tag << kLowBits | low;
}
std::uint64_t TagOf(std::uint64_t word) {
    return word >> kLowBits;
}
std::uint32_t LowOf(std::uint64_t word) {
    return static_cast<std::uint32_t>(word & kLow);
}
std::uint64_t StepTag(std::uint64_t step) {
    return step & (kTags - 1);
}
// Whether a word's tag is of a step before `tag`: tags wrap, and no pool takes half of 2^40 steps.
bool Before(std::uint64_t word, std::uint64_t tag) {
    const std::uint64_t behind = (tag - TagOf(word)) & (kTags - 1);
    return behind != 0 && behind < kTags / 2;
}

} // namespace

void StepPool::Publish(const Task& task) {
    ++step_;
    // Orders the last step's opening before the writes of this one's slot, which a helper late for the
    // step two back may be reading: if it sees any of them, it sees that step gone.
    std::atomic_thread_fence(std::memory_order_release);
    Slot& slot = slots_[step_ & 1];
    slot.context.store(task.context, std::memory_order_relaxed);
    slot.call.store(task.call, std::memory_order_relaxed);
    slot.chunks.store(task.chunks, std::memory_order_relaxed);
    open_.store(step_, std::memory_order_release);
    open_.notify_all();
}

std::uint64_t StepPool::Tag() const {
    return StepTag(step_);
}

void StepPool::Work(int self, const Task& task, std::uint64_t tag) {
    const auto threads = static_cast<int>(runs_.size());
    for (int k = 0; k < threads; ++k) {
        const int r = (self + k) % threads;
        Run_& run = runs_[static_cast<std::size_t>(r)];
        const auto begin = static_cast<std::uint32_t>(RunBegin(task.chunks, r));
        const auto end = static_cast<std::uint32_t>(RunBegin(task.chunks, r + 1));
        if (begin == end) continue;
        // Every run with chunks in a step is taken from in it, so a run of an earlier step is one not yet
        // started in this one. A run already taken is only read: taking a chunk from it would fetch its
        // line for writing.
        std::uint64_t claim = run.claim.word.load(std::memory_order_relaxed);
        std::uint32_t ran = 0;
        for (;;) {
            std::uint32_t chunk;
            if (Before(claim, tag))
                chunk = begin;
            else if (TagOf(claim) == tag && LowOf(claim) < end)
                chunk = LowOf(claim);
            else
                break;
            if (!run.claim.word.compare_exchange_weak(claim, Tagged(tag, chunk + 1),
                                                      std::memory_order_relaxed))
                continue;
            task.call(task.context, static_cast<int>(chunk));
            ++ran;
            claim = Tagged(tag, chunk + 1);
        }
        if (ran == 0) continue;
        // The step cannot end before this count is in, so the word is of this step or an earlier one.
        std::uint64_t done = run.done.word.load(std::memory_order_relaxed);
        while (!run.done.word.compare_exchange_weak(done,
                                                    Tagged(tag, (TagOf(done) == tag ? LowOf(done) : 0) + ran),
                                                    std::memory_order_release, std::memory_order_relaxed)) {
        }
    }
}

void StepPool::Close(int chunks) {
    const std::uint64_t tag = Tag();
    const auto threads = static_cast<int>(runs_.size());
    // All runs' counts at once, in one pass: their lines are fetched side by side.
    for (int spin = 0;; ++spin) {
        bool all = true;
        for (int r = 0; r < threads; ++r) {
            const auto want = static_cast<std::uint32_t>(RunBegin(chunks, r + 1) - RunBegin(chunks, r));
            if (want != 0 && runs_[static_cast<std::size_t>(r)].done.word.load(std::memory_order_acquire) !=
                                 Tagged(tag, want))
                all = false;
        }
        if (all) return;
        if (spin < kSpins)
            Pause();
        else
            std::this_thread::yield();
    }
}

void StepPool::Loop(int self) {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t step = open_.load(std::memory_order_acquire);
        auto until = std::chrono::steady_clock::time_point::min();
        for (int spin = 0; step == seen; ++spin) {
            if (spin % kSpinsPerLook != 0) {
                Pause();
            } else {
                const auto now = std::chrono::steady_clock::now();
                if (spin == 0) until = now + kHelperSpin;
                if (now >= until) open_.wait(step, std::memory_order_acquire);
            }
            step = open_.load(std::memory_order_acquire);
        }
        if (quit_.load()) return;
        const Slot& slot = slots_[step & 1];
        const Task task{slot.context.load(std::memory_order_relaxed),
                        slot.call.load(std::memory_order_relaxed),
                        slot.chunks.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (open_.load(std::memory_order_relaxed) == step) Work(self, task, StepTag(step));
        seen = step;
    }
}

} // namespace clustering
