// The threads the classifiers' kernels share their loops over: the kernel tables of the support vector
// machines, the distances of the k-nearest-neighbour training, and the scores of a classification.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

namespace classification {

// Threads for the kernels (0: every core); no result depends on it.
void SetThreadCount(int threads);
int ThreadCount();

// Runs f(part) for every part in [0, parts) on the pool's threads and the calling one (at most ThreadCount
// threads), and returns when all have ended; the first exception of any part is raised again on the calling
// thread. The pool's threads stay for the next call: starting a dozen threads costs most of a millisecond. A
// call from inside a part, or while another thread has the pool, runs its parts on the calling thread.
void OnThreads(std::size_t parts, const std::function<void(std::size_t)>& f);

// Calls f(begin, end) on consecutive ranges covering [0, n) on several threads when the n items of the
// given cost (multiply-adds each) are worth it; the items must be independent.
template <class F> void ForRanges(std::size_t n, std::size_t itemCost, F&& f) {
    // About a million multiply-adds per thread pay for starting it.
    const double work = double(n) * double(std::max<std::size_t>(itemCost, 1));
    const std::size_t parts =
        std::min<std::size_t>({static_cast<std::size_t>(ThreadCount()),
                               static_cast<std::size_t>(work / 1e6) + 1, std::max<std::size_t>(n, 1)});
    if (parts <= 1) {
        f(std::size_t(0), n);
        return;
    }
    OnThreads(parts, [&](std::size_t p) { f(n * p / parts, n * (p + 1) / parts); });
}

// Calls f(i) for every row i < n of a triangle of rows of the given length, cut into parts of about equal
// area.
template <class F> void ForTriangleRows(std::size_t n, std::size_t rowLength, F&& f) {
    const double work = 0.5 * double(n) * double(n) * double(std::max<std::size_t>(rowLength, 1));
    const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(ThreadCount()),
                                                    static_cast<std::size_t>(work / 1e6) + 1);
    if (parts <= 1) {
        for (std::size_t i = 0; i < n; ++i)
            f(i);
        return;
    }
    auto bound = [&](std::size_t p) {
        return p >= parts ? n : static_cast<std::size_t>(double(n) * std::sqrt(double(p) / double(parts)));
    };
    OnThreads(parts, [&](std::size_t p) {
        for (std::size_t i = bound(p), e = bound(p + 1); i < e; ++i)
            f(i);
    });
}

} // namespace classification
