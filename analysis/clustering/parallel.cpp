// Splitting a loop over many independent items across threads, and storage for large cell blocks.
#include "analysis/clustering/parallel.h"

#include <sys/mman.h>

#include <cstdlib>

#include "analysis/clustering/clustering_error.h"

namespace clustering {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

int DefaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

BigBlock::BigBlock(std::size_t bytes) : bytes_(bytes) {
    if (bytes == 0) return;
    const bool huge = bytes >= 2 * kHugePage;
    const std::size_t align = huge ? kHugePage : 64;
    if (bytes > SIZE_MAX - align) ThrowOutOfMemory();
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded);
    if (!p) ThrowOutOfMemory();
    // Only a hint: without transparent huge pages the block works the same, with more page faults.
    if (huge) madvise(p, rounded, MADV_HUGEPAGE);
    data_.reset(p);
}

void BigBlock::Free::operator()(void* p) const {
    std::free(p);
}

} // namespace clustering
