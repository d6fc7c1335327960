// NODE values: stale detection, the printed form and the registration of the clustering value types.
#include "analysis/clustering/dendrogram/cluster_node.h"

#include <mutex>
#include <ostream>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_kinds.h"
#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/partitioning/partition_handle.h"
#include "foundation/arg_string.h"
#include "foundation/string_stream.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/core/type_registry.h"

ClusterNode ClusterNode::Of(DendroNode* node, std::weak_ptr<const DendrogramTreeToken> tree) {
    ClusterNode v;
    v.SetNode(node, std::move(tree));
    return v;
}

// Assigns only the node handle; the enumeration root and skip flags stay as they are. A null node
// also drops the token, so an unassigned handle refers to no tree.
void ClusterNode::SetNode(DendroNode* to, std::weak_ptr<const DendrogramTreeToken> tree) {
    node = to;
    nodeTree = to ? std::move(tree) : std::weak_ptr<const DendrogramTreeToken>();
}

DendroNode* ClusterNode::Live() const {
    if (!node) return nullptr;
    // The token is tested before the pointer leaves the handle, and only for an assigned one:
    // unassigned yields null without an error.
    if (nodeTree.expired()) clustering::ThrowError(LoadResString(clustering::kStrStaleNode));
    return node;
}

DendroNode* ClusterNode::LiveEnumRoot() const {
    // Unlike Live, a tree that is gone counts here as no enumeration and raises nothing.
    if (!enumRoot || rootTree.expired()) return nullptr;
    return enumRoot;
}

float NodeSimilarity(const DendroNode& node) {
    // The factor is 100 / 16000, so distance 4000 gives 75 and 16000 gives 0; larger distances
    // give negative values.
    return node.IsLeaf() ? 100.0f : static_cast<float>(100.0 - node.distance * 0.00625);
}

std::ostream& operator<<(std::ostream& os, const ClusterNode& value) {
    // Staleness is tested before the node is read, so printing a stale handle neither follows its
    // pointer nor raises the error Live would.
    if (!value.node || value.nodeTree.expired()) return os << "Node (unassigned)";
    const DendroNode& n = *value.node;
    return os << "Node simil=" << SignificantDigits(NodeSimilarity(n), 2) << " idx=" << n.leafIndex
              << " subct=" << n.leafCount;
}

void RegisterClusteringTypes() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so none returns before the types
    // are registered.
    std::call_once(once, [] {
        RegisterQueryType();
        script::TypeRegistry& root = script::TypeRegistry::Root();
        root.Register(std::make_shared<script::ClusterNodeType>(), 1)->Registered();
        root.Register(std::make_shared<script::PartitioningType>(), 1)->Registered();
        RegisterClusteringViewKinds();
    });
}
