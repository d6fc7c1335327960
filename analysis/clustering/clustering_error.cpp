// The errors that clustering and partitioning raise towards scripts and callers.
#include "analysis/clustering/clustering_error.h"

#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "foundation/arg_string.h"
#include "script/core/error.h"

namespace clustering {

// Turns clustering failures into exceptions of the KError family, so a handler for KError catches
// them all. The plain functions throw a given or fixed text, while ThrowOutOfMemoryFor adds the
// estimated memory to the fixed one.
void ThrowError(const std::string& text) {
    throw KError(text);
}

ClusteringOutOfMemory::ClusteringOutOfMemory(const std::string& text) {
    SetMessage(text);
}
ClusteringOutOfMemory::~ClusteringOutOfMemory() = default;

void ThrowOutOfMemory() {
    throw ClusteringOutOfMemory(kOutOfMemoryText);
}

void ThrowOutOfMemoryFor(std::int64_t n, std::int32_t linkage) {
    // Whole mebibytes, rounded down: 3,500,000 bytes give 3.
    const std::uint64_t mebibytes = ClusteringBytes(n, linkage) / 1048576;
    throw ClusteringOutOfMemory(std::string(kOutOfMemoryText) + "\n" +
                                ArgString(LoadResString(kStrClusteringMemory))
                                    .Arg(std::to_string(n))
                                    .Arg(LinkageName(linkage))
                                    .Arg(std::to_string(mebibytes))
                                    .Arg(LinkageName(kUpgmaLargeN))
                                    .Arg(LinkageName(kUpgmaLargeNp))
                                    .Text());
}

} // namespace clustering
