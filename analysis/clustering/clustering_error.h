// The errors that clustering and partitioning raise towards scripts and callers.
#pragma once

#include <cstdint>
#include <string>

#include "script/core/error.h"

namespace clustering {

// Raises the data error of the script layer with `text` as the message the user sees.
[[noreturn]] void ThrowError(const std::string& text);

// The out-of-memory error of the clustering, with the common text or one that says more.
class ClusteringOutOfMemory : public KError {
public:
    explicit ClusteringOutOfMemory(const std::string& text);
    ~ClusteringOutOfMemory() override;
};

// Raises the out-of-memory error; used when a run cannot get the memory it needs before it starts.
[[noreturn]] void ThrowOutOfMemory();

// Raises the out-of-memory error of a clustering of n entries with a linkage: the common text, the
// memory the run needs and the linkages that need less.
[[noreturn]] void ThrowOutOfMemoryFor(std::int64_t n, std::int32_t linkage);

// The texts.
inline constexpr const char* kOutOfMemoryText = KOutOfMemory::kText;

} // namespace clustering
