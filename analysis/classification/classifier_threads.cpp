// The threads the classifiers' kernels share their loops over: a pool that lives as long as the program.
#include "analysis/classification/classifier_threads.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

// Set on the threads while they run a part, so that a part that asks for threads runs its own parts.
thread_local bool tInPart = false;

// One job at a time: its parts are taken in turn by the helpers and the caller. A helper that takes the
// job counts as active until it leaves it, and the caller waits for every part done and every helper
// gone before the job ends, so no helper can run a part of one job with the function of another.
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
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
    }

    // False when another thread has the pool.
    bool Run(std::size_t parts, const std::function<void(std::size_t)>& f) {
        std::unique_lock run(running_, std::try_to_lock);
        if (!run.owns_lock()) return false;
        failures_.assign(parts, nullptr);
        {
            std::lock_guard lock(mutex_);
            job_ = &f;
            parts_ = parts;
            next_.store(0);
            finished_ = 0;
            ++generation_;
        }
        wake_.notify_all();
        Work(f, parts);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return finished_ == parts && active_ == 0; });
        job_ = nullptr;
        lock.unlock();
        for (const std::exception_ptr& e : failures_)
            if (e) std::rethrow_exception(e);
        return true;
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        std::uint64_t seen = generation_;
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            if (!job_) continue;
            const std::function<void(std::size_t)>* job = job_;
            const std::size_t parts = parts_;
            ++active_;
            lock.unlock();
            Work(*job, parts);
            lock.lock();
            --active_;
            if (active_ == 0) done_.notify_all();
        }
    }

    void Work(const std::function<void(std::size_t)>& f, std::size_t parts) {
        tInPart = true;
        for (std::size_t p; (p = next_.fetch_add(1)) < parts;) {
            try {
                f(p);
            } catch (...) {
                failures_[p] = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            if (++finished_ == parts) done_.notify_all();
        }
        tInPart = false;
    }

    std::mutex running_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> helpers_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t parts_ = 0, finished_ = 0, active_ = 0;
    std::atomic<std::size_t> next_{0};
    std::uint64_t generation_ = 0;
    bool quit_ = false;
    std::vector<std::exception_ptr> failures_;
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
