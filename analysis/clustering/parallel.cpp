// Splitting a loop over many independent items across threads, and storage for large cell blocks.
#include "analysis/clustering/parallel.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include "analysis/clustering/clustering_error.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace clustering {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Freed blocks of at least two huge pages wait here for a request of their size (or up to a quarter
// less), up to this many bytes in all.
constexpr std::size_t kKeptBytes = std::size_t(1) << 30;

struct KeptBlocks {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t bytes = 0;
};

KeptBlocks& Kept() {
    // Never destroyed: blocks still kept when the program ends go back with its memory.
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

void* TakeKept(std::size_t capacity) {
    KeptBlocks& k = Kept();
    std::lock_guard<std::mutex> hold(k.lock);
    auto best = k.blocks.end();
    for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it)
        if (it->second == capacity) {
            best = it;
            break;
        }
    if (best == k.blocks.end()) return nullptr;
    void* p = best->first;
    k.bytes -= best->second;
    k.blocks.erase(best);
    return p;
}

// Maps `bytes` (a multiple of the huge page) at an address aligned to a huge page; null when the
// system has no room. Large blocks are mapped rather than allocated, so that freeing one gives its
// memory back to the system at once instead of to the allocator's heap.
void* MapAligned(std::size_t bytes) {
    void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(p, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

int DefaultThreadCount() {
    // The processors the process may run on, as nproc counts them: started with fewer than the machine has
    // (taskset, a container's processor set), a thread for each of the machine's would make the threads take
    // turns on the few, and a step of the agglomeration would wait for time slices.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

BigBlock::BigBlock(std::size_t bytes) : bytes_(bytes) {
    if (bytes == 0) return;
    const bool huge = bytes >= 2 * kHugePage;
    const std::size_t align = huge ? kHugePage : 64;
    if (bytes > SIZE_MAX - 2 * align) ThrowOutOfMemory();
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* p = huge ? TakeKept(rounded) : nullptr;
    if (!p) {
        const auto get = [&] { return huge ? MapAligned(rounded) : std::aligned_alloc(align, rounded); };
        p = get();
        if (!p) {
            // The kept blocks may be what the system lacks.
            ReleaseKeptBlocks();
            p = get();
        }
        if (!p) ThrowOutOfMemory();
        // Only a hint: without transparent huge pages the block works the same, with more page faults.
        if (huge) madvise(p, rounded, MADV_HUGEPAGE);
    }
    data_ = std::unique_ptr<void, Free>(p, Free(huge ? rounded : 0));
}

void BigBlock::Free::operator()(void* p) const {
    if (capacity == 0) {
        std::free(p);
        return;
    }
    {
        KeptBlocks& k = Kept();
        std::lock_guard<std::mutex> hold(k.lock);
        if (k.bytes + capacity <= kKeptBytes) {
            k.blocks.emplace_back(p, capacity);
            k.bytes += capacity;
            return;
        }
    }
    munmap(p, capacity);
}

void ReleaseKeptBlocks() {
    KeptBlocks& k = Kept();
    std::vector<std::pair<void*, std::size_t>> blocks;
    {
        std::lock_guard<std::mutex> hold(k.lock);
        blocks.swap(k.blocks);
        k.bytes = 0;
    }
    for (const auto& b : blocks)
        munmap(b.first, b.second);
}

std::uint64_t MemoryWithinReach() {
    std::uint64_t reach = UINT64_MAX;
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t size = 0, data = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) size = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
        if (line.rfind("VmData:", 0) == 0) data = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    for (const auto& [resource, used] : {std::pair{RLIMIT_AS, size}, std::pair{RLIMIT_DATA, data}}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
        const std::uint64_t cap = limit.rlim_cur;
        reach = std::min(reach, cap > used ? cap - used : 0);
    }
    return reach;
}

void ReleasePages(void* begin, std::size_t bytes) {
    constexpr std::uintptr_t kPage = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) / kPage * kPage;
    const auto to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / kPage * kPage;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

#if defined(__x86_64__)

void WriteLine(std::uint16_t* to, const std::uint16_t* from) {
    if (reinterpret_cast<std::uintptr_t>(to) % 64 != 0) {
        std::memcpy(to, from, 64);
        return;
    }
    auto* line = reinterpret_cast<__m128i*>(to);
    const auto* cells = reinterpret_cast<const __m128i*>(from);
    for (int q = 0; q < 4; ++q)
        _mm_stream_si128(line + q, _mm_loadu_si128(cells + q));
}

void FinishLines() {
    _mm_sfence();
}

#else

void WriteLine(std::uint16_t* to, const std::uint16_t* from) {
    std::memcpy(to, from, 64);
}

void FinishLines() {}

#endif

} // namespace clustering
