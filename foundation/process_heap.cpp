#include "foundation/process_heap.h"

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

void KeepHeapForReuse() {
#if defined(__GLIBC__)
    constexpr std::size_t kMappedFrom = std::size_t(4) << 20;
    constexpr std::size_t kKeptAtTop = std::size_t(32) << 20;
    // Only a hint: a refused setting leaves the heap as it was.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptAtTop));
#endif
}

void GiveFreedMemoryBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace foundation
