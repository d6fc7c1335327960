// The view kinds of the clustering results.
#include "analysis/clustering/clustering_kinds.h"

#include <mutex>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "script/core/view_kind_registry.h"

// Registers a factory for each of the two clustering result parts under its type id. The once flag
// makes repeated or concurrent calls harmless, as later callers wait until the first has finished.
void RegisterClusteringViewKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        ViewKindRegistry& registry = ViewKindRegistry::Instance();
        // The lambda delays Create until a part is requested.
        registry.Register(
            Dendrogram::kTypeId,
            ViewKindRecord{{}, [] { return Dendrogram::Create(true, nullptr); }, false, true, "Main"});
        registry.Register(
            Partitioning::kTypeId,
            ViewKindRecord{
                {}, [] { return Partitioning::Create(true, nullptr); }, true, true, "Partitioning"});
    });
}
