// One node of a dendrogram tree and the tree operations the clustering, the views and scripts use.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A strictly binary tree: an inner node owns both children, a leaf has none. Every walk below is
// iterative, so a tree as deep as its leaf count (a chained single linkage) cannot exhaust the stack.
class DendroNode {
public:
    // Drawing positions: x is set by the views; the y values and depthBelow by Layout.
    std::int32_t x = 0;
    std::int32_t middleY = 0;
    std::int32_t topY = 0;
    std::int32_t bottomY = 0;
    // Within-cluster sum of squares relative to the root's (distance analysis).
    double compactness = 0.0;
    // Largest accumulated branch length of a leaf below (layout).
    std::int32_t depthBelow = 0;
    // Counters of the distance analysis.
    std::int32_t comparable = 0;
    std::int32_t exceeding = 0;
    bool collapsed = false;
    // After layout the accumulated branch length from the root; during clustering the node's slot.
    std::int32_t depth = 0;
    std::unique_ptr<DendroNode> first;
    std::unique_ptr<DendroNode> second;
    DendroNode* parent = nullptr;
    std::int32_t leafCount = 1;
    // Entry + 1 for a leaf, 0 for an inner node.
    std::int32_t leafIndex = 0;
    std::int32_t branchLength = 0;
    // trunc((1 - similarity) * 16000) for an inner node, 0 for a leaf.
    std::int32_t distance = 0;
    // Support in percent, -1 for none.
    std::int32_t bootstrap = -1;

    DendroNode() = default;
    ~DendroNode();
    DendroNode(const DendroNode&) = delete;
    DendroNode& operator=(const DendroNode&) = delete;

    static std::unique_ptr<DendroNode> MakeLeaf(std::int32_t leafIndex);
    // A new inner node over two subtrees: parents set, leaf count summed, branch lengths untouched.
    static std::unique_ptr<DendroNode> Join(std::unique_ptr<DendroNode> a, std::unique_ptr<DendroNode> b,
                                            std::int32_t distance);

    bool IsLeaf() const { return !first; }
    std::int32_t LeafCount() const { return leafCount; }
    std::int32_t LeafIndex() const { return leafIndex; }
    bool IsOpen() const { return !collapsed; }

    // Deletes both subtrees; the node itself belongs to its owner.
    void Free();
    // Copies the fields of `source` (not the parent link, nor the two counters) and, for an inner
    // source, deep copies of both subtrees with their parents set to this node.
    void CopyTree(const DendroNode& source);
    std::unique_ptr<DendroNode> DeepCopy() const;
    void FixParents();
    DendroNode* Root();
    // The leaf whose leaf index is i + 1, first child first; null when absent.
    DendroNode* FindLeaf(std::int32_t i);
    // True when `top` is this node or one of its ancestors.
    bool IsInSubtree(const DendroNode* top) const;
    // Bottom-up: a second child with a smaller distance than the first changes place with it.
    void OrderChildren();
    void SwapChildren();
    // Vertical layout with collapsed blocks compressed (see the source for the units).
    void Layout(bool compress = true);
    // Every leaf index k becomes entries[k - 1] + 1. False, and nothing changed, when a leaf index
    // lies outside 1..entries.size().
    bool MapLeafIndices(std::span<const std::int32_t> entries);
    // Clears `leaves` and appends each leaf's index - 1, first child first.
    void GetLeaves(std::vector<std::int32_t>& leaves) const;
    // Appends the topmost collapsed inner nodes, first child first.
    void CollectCollapsed(std::vector<DendroNode*>& nodes);
    void UncollapseAll();
    // Top-down: an inner node with distance <= threshold is collapsed when it has at least `minimum`
    // leaves, and nothing below it is visited either way.
    void CollapseBelow(std::int32_t threshold, std::uint32_t minimum);
    std::int32_t CountNodes() const;

    struct Hit {
        DendroNode* node = nullptr;
        std::int32_t branchPosition = 0;
    };
    // The node or branch nearest to a click at (px, py); `scale` maps layout y to the view, and
    // `triangleFarX` is the x of the base of the triangles the view draws for collapsed blocks.
    // `bestDistance` comes in as the largest distance accepted and leaves as the one found.
    Hit HitTest(std::int32_t px, std::int32_t py, double scale, std::int32_t triangleFarX,
                std::int32_t& bestDistance);

    // Fills this new node with the rest of the tree as seen from `from` through its parent, for a
    // reroot onto the edge above `from` (the tree of `from` is left as it is).
    void RerootFrom(const DendroNode& from);
};

// Rebuilds a tree stored in preorder, each inner node (leaf index 0) followed by its two subtrees,
// as the session files and the comparison files store it. The caller reads and checks the fields.
class PreorderTreeBuilder {
public:
    // Takes the next node; true once it completes the tree.
    bool Add(std::unique_ptr<DendroNode> node);
    bool Complete() const { return root_ && open_.empty(); }
    std::unique_ptr<DendroNode> Take() {
        open_.clear();
        return std::move(root_);
    }

private:
    std::unique_ptr<DendroNode> root_;
    // Inner nodes still waiting for a child, innermost last.
    std::vector<DendroNode*> open_;
};
