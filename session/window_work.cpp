/*
 * Keeps one process-wide runner behind a mutex and passes window work to it, or runs the work on
 * the calling thread while no runner is installed.
 */
#include "session/window_work.h"

#include <mutex>
#include <utility>

namespace session {
namespace {

std::mutex& RunnerMutex() {
    static std::mutex mutex;
    return mutex;
}
WindowWorkRunner& Runner() {
    static WindowWorkRunner runner;
    return runner;
}

} // namespace

WindowWorkRunner SetWindowWorkRunner(WindowWorkRunner runner) {
    std::lock_guard lock(RunnerMutex());
    // Hands back the previous runner, so that a caller can put it back later.
    return std::exchange(Runner(), std::move(runner));
}

bool RunWindowWork(const std::function<void()>& work) {
    WindowWorkRunner runner;
    {
        // The runner is copied under the lock and called after it is released: work that itself
        // calls into this module would otherwise block on the mutex.
        std::lock_guard lock(RunnerMutex());
        runner = Runner();
    }
    if (!runner) {
        work();
        return true;
    }
    return runner(work);
}

} // namespace session
