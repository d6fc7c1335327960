// The value of the script type NODE: a handle on one node of a dendrogram tree, with its enumeration state.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "script/core/type_templates.h"

// The value does not own its nodes: the tree belongs to the dendrogram result. Each node pointer is
// kept with the weak token of the tree it points into, so a handle whose tree was replaced (a new
// calculation, a reroot, a read) or whose result went away is recognised as stale and its pointer is
// never followed.
struct ClusterNode {
    DendroNode* node = nullptr;
    DendroNode* enumRoot = nullptr;
    // Both set by CluEnumSkip: the next step does not descend below the current node.
    std::uint8_t skip[2] = {0, 0};
    std::weak_ptr<const DendrogramTreeToken> nodeTree;
    std::weak_ptr<const DendrogramTreeToken> rootTree;

    // A handle on a node of the tree the token stands for; none for a null node.
    static ClusterNode Of(DendroNode* node, std::weak_ptr<const DendrogramTreeToken> tree);

    bool IsAssigned() const { return node != nullptr; }
    // Assigned, but its tree is gone.
    bool IsStale() const { return node && nodeTree.expired(); }
    // The node; null when unassigned. Raises the script error for a stale handle.
    DendroNode* Live() const;
    // The enumeration root; null when there is none or its tree is gone.
    DendroNode* LiveEnumRoot() const;
    // Points the handle at another node of the same tree (or at none), keeping the enumeration.
    void MoveTo(DendroNode* to) { node = to; }
    void SetNode(DendroNode* to, std::weak_ptr<const DendrogramTreeToken> tree);
};

// "Node simil=<similarity, 2 significant digits> idx=<leaf index field> subct=<leaves>", or
// "Node (unassigned)" for a handle on no node or on a node that is gone.
std::ostream& operator<<(std::ostream& os, const ClusterNode& value);

// The similarity of a node in percent: 100 for a leaf, 100 - distance x 0.00625 for an inner node.
float NodeSimilarity(const DendroNode& node);

namespace script {

class ClusterNodeType : public KConcreteType<ClusterNode> {
public:
    const char* TypeName() const override { return "NODE"; }
};

} // namespace script

// Registers NODE and PARTITION (and the session's types they build on) with the root registry; any
// number of calls, from any thread.
void RegisterClusteringTypes();
