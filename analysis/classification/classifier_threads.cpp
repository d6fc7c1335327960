// The threads the classifiers' kernels share their loops over: a pool that lives as long as the program.
#include "analysis/classification/classifier_threads.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace classification {

namespace {

std::atomic<int> gThreadCount{0};

int Cores() {
    // Asked once: the system answers from a file.
    static const int cores = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(n);
    }();
    return cores;
}

void Relax() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Sleeping and waking on a word: the standard library's waits give up the processor with sched_yield while
// they spin, and on a busy machine a thread that yields comes back only after others have had their turn.
void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr,
              0);
}

void WakeSleepers(std::atomic<std::uint32_t>& word, int count) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr,
              0);
}

// Set on the threads while they run a part, so that a part that asks for threads runs its own parts.
thread_local bool tInPart = false;

// One job at a time. The caller wakes only as many helpers as the job has parts beside its own, and takes
// parts itself; each part is claimed once. A job ends when its parts are done, not when every helper woken
// for it has come and gone: on a busy machine a woken helper may get a processor only milliseconds later,
// and then finds its job ended. A helper holds the job it found, so a late one can only see that every part
// is taken; it never runs the function of a job that ended.
class Pool {
public:
    Pool() {
        try {
            for (int i = 1; i < Cores(); ++i)
                helpers_.emplace_back([this] { Loop(); });
        } catch (const std::exception&) {
            // Fewer helpers: the caller runs what they do not.
        }
    }
    ~Pool() {
        quit_.store(true);
        calls_.fetch_add(static_cast<std::uint32_t>(helpers_.size()));
        WakeSleepers(calls_, INT_MAX);
        for (std::thread& t : helpers_)
            t.join();
    }

    // False when another thread has the pool.
    bool Run(std::size_t parts, const std::function<void(std::size_t)>& f) {
        std::unique_lock run(running_, std::try_to_lock);
        if (!run.owns_lock()) return false;
        std::shared_ptr<Job> job;
        try {
            job = std::make_shared<Job>(f, parts);
        } catch (const std::bad_alloc&) {
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            current_ = job;
        }
        // No more threads than the setting allows, the caller one of them.
        const std::size_t allowed = static_cast<std::size_t>(std::max(ThreadCount(), 1)) - 1;
        job->unwoken.store(static_cast<std::uint32_t>(std::min({parts - 1, helpers_.size(), allowed})));
        CallHelpers(*job);
        job->Work();
        job->Wait();
        {
            std::lock_guard lock(mutex_);
            current_.reset();
        }
        // The calls no helper took up yet would only wake one for nothing.
        calls_.store(0);
        for (const std::exception_ptr& e : job->failures)
            if (e) std::rethrow_exception(e);
        return true;
    }

private:
    struct Job {
        Job(const std::function<void(std::size_t)>& function, std::size_t n)
            : f(&function), parts(n), failures(n) {}

        void Work() {
            tInPart = true;
            for (std::size_t p; (p = next.fetch_add(1)) < parts;) {
                try {
                    (*f)(p);
                } catch (...) {
                    failures[p] = std::current_exception();
                }
                if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == parts)
                    WakeSleepers(finished, INT_MAX);
            }
            tInPart = false;
        }

        // The last parts are usually under way on the helpers: a short spin before sleeping.
        void Wait() {
            for (int spin = 0; spin < 4000 && finished.load(std::memory_order_acquire) != parts; ++spin)
                Relax();
            for (std::uint32_t done; (done = finished.load(std::memory_order_acquire)) != parts;)
                SleepWhile(finished, done);
        }

        const std::function<void(std::size_t)>* f;
        const std::size_t parts;
        std::atomic<std::size_t> next{0};
        std::atomic<std::uint32_t> finished{0};
        // Helpers still to be called for the job.
        std::atomic<std::uint32_t> unwoken{0};
        std::vector<std::exception_ptr> failures;
    };

    // A call taken, or asleep until there is one.
    void TakeCall() {
        for (;;) {
            std::uint32_t c = calls_.load();
            if (c == 0) {
                SleepWhile(calls_, 0);
                continue;
            }
            if (calls_.compare_exchange_weak(c, c - 1)) return;
        }
    }

    void Loop() {
        for (;;) {
            TakeCall();
            if (quit_.load()) return;
            std::shared_ptr<Job> job;
            {
                std::lock_guard lock(mutex_);
                job = current_;
            }
            if (job) {
                CallHelpers(*job);
                job->Work();
            }
        }
    }

    // Waking a thread costs the waker some microseconds: the caller and every helper it wakes call up to
    // two more while the job has parts left, so the calls spread as a tree and none waits for them all.
    void CallHelpers(Job& job) {
        std::uint32_t called = 0;
        for (std::uint32_t u = job.unwoken.load(); called < 2 && u > 0 && job.next.load() < job.parts;)
            if (job.unwoken.compare_exchange_weak(u, u - 1)) ++called;
        if (called == 0) return;
        calls_.fetch_add(called);
        WakeSleepers(calls_, static_cast<int>(called));
    }

    std::mutex running_;
    std::mutex mutex_;
    // Calls for helpers not taken up yet.
    std::atomic<std::uint32_t> calls_{0};
    std::vector<std::thread> helpers_;
    std::shared_ptr<Job> current_;
    std::atomic<bool> quit_{false};
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

} // namespace

void SetThreadCount(int threads) {
    gThreadCount.store(std::max(threads, 0));
}

int ThreadCount() {
    const int t = gThreadCount.load();
    return t > 0 ? t : Cores();
}

void OnThreads(std::size_t parts, const std::function<void(std::size_t)>& f) {
    if (parts > 1 && !tInPart && ThePool().Run(parts, f)) return;
    std::exception_ptr failure;
    for (std::size_t p = 0; p < parts; ++p) {
        try {
            f(p);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace classification
