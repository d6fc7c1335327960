// Splitting a loop over many independent items across threads, and storage for large cell blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace clustering {

// Threads to use for `threads` = 0: every processor the process may run on.
int DefaultThreadCount();

// Calls f(begin, end) on consecutive ranges that together cover [0, count), on up to `threads`
// threads (the caller's included). Each item must be independent of the others, so the result does
// not depend on the split. Small counts run on the calling thread.
template <class F> void ParallelRanges(int threads, std::size_t count, std::size_t minimumPerThread, F&& f) {
    if (threads <= 0) threads = DefaultThreadCount();
    const std::size_t wanted = std::max<std::size_t>(1, count / std::max<std::size_t>(minimumPerThread, 1));
    const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(threads), wanted);
    if (parts <= 1) {
        f(std::size_t(0), count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(parts - 1);
    for (std::size_t p = 1; p < parts; ++p)
        pool.emplace_back([&f, p, parts, count] { f(count * p / parts, count * (p + 1) / parts); });
    f(std::size_t(0), count / parts);
    for (auto& t : pool)
        t.join();
}

// A block of trivially copyable cells that may be hundreds of megabytes: aligned to 2 MiB and
// marked for huge pages, so touching it costs few page faults, and filled on several threads.
// Raises the out-of-memory error when the block cannot be had. Its cells start with no set values:
// a freed large block is kept (up to a bound) for the next one of about its size, since the system
// zeroes fresh memory at first touch, which costs as much as a clustering step on large sets.
class BigBlock {
public:
    BigBlock() = default;
    BigBlock(std::size_t bytes);
    BigBlock(BigBlock&&) noexcept = default;
    BigBlock& operator=(BigBlock&&) noexcept = default;

    void* Data() { return data_.get(); }
    const void* Data() const { return data_.get(); }
    std::size_t Bytes() const { return bytes_; }

private:
    struct Free {
        Free() noexcept : capacity(0) {}
        explicit Free(std::size_t bytes) noexcept : capacity(bytes) {}
        void operator()(void* p) const;
        // The block's rounded size when it may be kept, else 0.
        std::size_t capacity;
    };
    std::unique_ptr<void, Free> data_;
    std::size_t bytes_ = 0;
};

// Gives the kept blocks back to the system.
void ReleaseKeptBlocks();

// The bytes the process can still take under its limits on address space and data; UINT64_MAX when
// it has none.
std::uint64_t MemoryWithinReach();

// Gives the whole pages within [begin, begin + bytes) of a block back to the system; they read as
// zeros when touched again.
void ReleasePages(void* begin, std::size_t bytes);

// Writes the 32 cells at `from` over the cache line at `to` without reading the line first and past
// the caches, for a line the thread will not read soon (an unaligned `to` is written the plain way);
// FinishLines orders such writes before the thread's later ones.
void WriteLine(std::uint16_t* to, const std::uint16_t* from);
void FinishLines();

// Fills n cells with `value` (threads = 0: every core).
template <class T> void ParallelFill(T* cells, std::size_t n, T value, int threads) {
    static_assert(std::is_trivially_copyable_v<T>);
    ParallelRanges(threads, n, std::size_t(1) << 20,
                   [&](std::size_t b, std::size_t e) { std::fill(cells + b, cells + e, value); });
}

template <class T> void ParallelCopy(T* to, const T* from, std::size_t n, int threads) {
    static_assert(std::is_trivially_copyable_v<T>);
    ParallelRanges(threads, n, std::size_t(1) << 20,
                   [&](std::size_t b, std::size_t e) { std::memcpy(to + b, from + b, (e - b) * sizeof(T)); });
}

} // namespace clustering
