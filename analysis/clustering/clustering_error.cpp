// The errors that clustering and partitioning raise towards scripts and callers.
#include "analysis/clustering/clustering_error.h"

#include "script/core/error.h"

namespace clustering {

void ThrowError(const std::string& text) {
    throw KError(text);
}

void ThrowOutOfMemory() {
    ThrowError(kOutOfMemoryText);
}

} // namespace clustering
