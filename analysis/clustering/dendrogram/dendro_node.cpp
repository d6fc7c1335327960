// One node of a dendrogram tree and the tree operations the clustering, the views and scripts use.
#include "analysis/clustering/dendrogram/dendro_node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Deletes a subtree without recursion and without allocating: rotating the first child up turns
// the tree into a chain along the second children, which is then deleted node by node.
void DestroyTree(std::unique_ptr<DendroNode> root) {
    // From here the loop owns the nodes through raw pointers; every node it reaches is either
    // rotated down or deleted.
    DendroNode* cur = root.release();
    while (cur) {
        if (cur->first) {
            // One rotation: the first child takes the place of its parent, hands over its second
            // subtree as the parent's new first, and gets the parent as its second. With
            // R(A(a,b),C) this gives A(a,R(b,C)). Releasing before each reset keeps the
            // unique_ptrs from deleting anything.
            DendroNode* up = cur->first.release();
            cur->first.reset(up->second.release());
            up->second.reset(cur);
            cur = up;
        } else {
            // The rest of the chain is detached before the delete. The dying node then has no
            // children, so its destructor's Free finds nothing and the calls do not nest.
            DendroNode* next = cur->second.release();
            delete cur;
            cur = next;
        }
    }
}

// Copies the values but not first, second and parent, which the caller has to link. A field added
// to the node must be added here too, or copied trees lose it.
void CopyFields(DendroNode& to, const DendroNode& from) {
    to.x = from.x;
    to.middleY = from.middleY;
    to.topY = from.topY;
    to.bottomY = from.bottomY;
    to.compactness = from.compactness;
    to.depthBelow = from.depthBelow;
    to.collapsed = from.collapsed;
    to.depth = from.depth;
    to.leafCount = from.leafCount;
    to.leafIndex = from.leafIndex;
    to.branchLength = from.branchLength;
    to.distance = from.distance;
    to.bootstrap = from.bootstrap;
}

// Calls visit(node) for every node of the subtree in preorder, first child first.
template <class Node, class Visit> void Preorder(Node* top, Visit visit) {
    // The second child is pushed before the first so that the first is popped next. The children
    // are read after the visit, so a visitor may swap them.
    std::vector<Node*> stack{top};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        visit(n);
        if (n->second) stack.push_back(n->second.get());
        if (n->first) stack.push_back(n->first.get());
    }
}

} // namespace

DendroNode::~DendroNode() {
    // Without this the unique_ptr members would delete their subtrees recursively, and a deep,
    // chain-like tree could exhaust the stack.
    Free();
}

std::unique_ptr<DendroNode> DendroNode::MakeLeaf(std::int32_t leafIndex) {
    auto leaf = std::make_unique<DendroNode>();
    leaf->leafIndex = leafIndex;
    leaf->leafCount = 1;
    return leaf;
}

// Both children must be given. Leaf index 0 marks the result as an inner node, and the leaf counts
// are added up from the children, not recounted.
std::unique_ptr<DendroNode> DendroNode::Join(std::unique_ptr<DendroNode> a, std::unique_ptr<DendroNode> b,
                                             std::int32_t distance) {
    auto node = std::make_unique<DendroNode>();
    node->leafIndex = 0;
    node->leafCount = a->leafCount + b->leafCount;
    node->distance = distance;
    a->parent = node.get();
    b->parent = node.get();
    node->first = std::move(a);
    node->second = std::move(b);
    return node;
}

void DendroNode::Free() {
    DestroyTree(std::move(first));
    DestroyTree(std::move(second));
}

void DendroNode::CopyTree(const DendroNode& source) {
    // Copying onto itself has to stop here, because Free would delete the children about to be
    // copied. For the same reason the source must not lie below this node.
    if (&source == this) return;
    Free();
    CopyFields(*this, source);
    std::vector<std::pair<const DendroNode*, DendroNode*>> stack{{&source, this}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        // Only the first child is tested: a node has either both children or none.
        if (!from->first) continue;
        to->first = std::make_unique<DendroNode>();
        to->second = std::make_unique<DendroNode>();
        CopyFields(*to->first, *from->first);
        CopyFields(*to->second, *from->second);
        to->first->parent = to;
        to->second->parent = to;
        stack.emplace_back(from->second.get(), to->second.get());
        stack.emplace_back(from->first.get(), to->first.get());
    }
}

// The copy has no parent, so it stands as a root of its own, but it keeps the branch length of the
// node it was made from.
std::unique_ptr<DendroNode> DendroNode::DeepCopy() const {
    auto copy = std::make_unique<DendroNode>();
    copy->CopyTree(*this);
    return copy;
}

void DendroNode::FixParents() {
    Preorder(this, [](DendroNode* n) {
        if (n->first) n->first->parent = n;
        if (n->second) n->second->parent = n;
    });
}

DendroNode* DendroNode::Root() {
    DendroNode* n = this;
    while (n->parent)
        n = n->parent;
    return n;
}

DendroNode* DendroNode::FindLeaf(std::int32_t i) {
    std::vector<DendroNode*> stack{this};
    while (!stack.empty()) {
        DendroNode* n = stack.back();
        stack.pop_back();
        if (!n->first) {
            // The argument is zero-based while the leaves store position + 1: a search for 4 finds
            // the leaf with index 5.
            if (n->leafIndex == i + 1) return n;
            continue;
        }
        stack.push_back(n->second.get());
        stack.push_back(n->first.get());
    }
    return nullptr;
}

bool DendroNode::IsInSubtree(const DendroNode* top) const {
    // Climbs the parent links, so these must be set. A node counts as inside its own subtree.
    for (const DendroNode* n = this; n; n = n->parent)
        if (n == top) return true;
    return false;
}

void DendroNode::OrderChildren() {
    // A swap depends only on the two children's distances, which it does not change, so the order
    // of the walk does not matter.
    Preorder(this, [](DendroNode* n) {
        // Puts the child with the smaller distance first; equal distances keep their order, so a
        // second run changes nothing.
        if (n->first && n->second->distance < n->first->distance) n->SwapChildren();
    });
}

void DendroNode::SwapChildren() {
    std::swap(first, second);
}

// Leaves take 100 units (20 inside a collapsed block): top at the running counter, middle at +50
// (+10), bottom at +100 (+20). An inner node lies halfway between its children's middles; the top
// node of a collapsed block lies halfway between the block's top and bottom.
void DendroNode::Layout(bool compress) {
    struct Frame {
        DendroNode* node;
        bool inherit;
        bool expanded;
    };
    std::int32_t counter = 0;
    depth = branchLength;
    std::vector<Frame> stack{{this, false, false}};
    while (!stack.empty()) {
        // The frame is addressed by index because the pushes below may move the stack's storage.
        const std::size_t top = stack.size() - 1;
        DendroNode* n = stack[top].node;
        const bool inherit = stack[top].inherit;
        // The top of the whole tree is exempt: collapsing the root does not compress its leaves.
        // Below a compressed node, inherit carries the state down to every leaf.
        const bool compressed = compress && (inherit || (n->collapsed && n->parent != nullptr));
        if (!n->first) {
            const std::int32_t spacing = compressed ? 10 : 50;
            n->topY = counter;
            n->middleY = counter + spacing;
            n->bottomY = counter + 2 * spacing;
            n->depthBelow = n->depth;
            counter += compressed ? 20 : 100;
            stack.pop_back();
            continue;
        }
        // First visit: depths run from the top down, so the children get theirs before they are
        // laid out. The node stays on the stack for a second visit.
        if (!stack[top].expanded) {
            stack[top].expanded = true;
            n->first->depth = n->depth + n->first->branchLength;
            n->second->depth = n->depth + n->second->branchLength;
            stack.push_back({n->second.get(), compressed, false});
            stack.push_back({n->first.get(), compressed, false});
            continue;
        }
        // Second visit: both children now have their positions. Two plain leaves with middles 50
        // and 150 put their parent at 100.
        n->middleY = (n->first->middleY + n->second->middleY) / 2;
        n->topY = n->first->topY;
        n->bottomY = n->second->bottomY;
        n->depthBelow = std::max(n->first->depthBelow, n->second->depthBelow);
        // Applies to the block's top node only. For ((a,b),c) compressed from 0, the children's
        // middles 20 and 50 would give 35, while the block's extent 0 to 60 gives 30.
        if (compressed && !inherit) n->middleY = (n->topY + n->bottomY) / 2;
        stack.pop_back();
    }
}

bool DendroNode::MapLeafIndices(std::span<const std::int32_t> entries) {
    std::vector<DendroNode*> leaves;
    bool fits = true;
    Preorder(this, [&](DendroNode* n) {
        if (n->first) return;
        // Leaf indices are one-based positions in entries. With entries {4, 7, 9}, index 2 becomes
        // 7 + 1 = 8.
        if (n->leafIndex < 1 || static_cast<std::size_t>(n->leafIndex) > entries.size()) fits = false;
        leaves.push_back(n);
    });
    // Nothing is changed until every leaf has passed, so a false result leaves the tree as it was.
    if (!fits) return false;
    for (DendroNode* leaf : leaves)
        leaf->leafIndex = entries[static_cast<std::size_t>(leaf->leafIndex - 1)] + 1;
    return true;
}

void DendroNode::GetLeaves(std::vector<std::int32_t>& leaves) const {
    // Replaces the caller's contents with zero-based indices, in the same top to bottom order in
    // which Layout places the leaves.
    leaves.clear();
    Preorder(this, [&](const DendroNode* n) {
        if (!n->first) leaves.push_back(n->leafIndex - 1);
    });
}

void DendroNode::CollectCollapsed(std::vector<DendroNode*>& nodes) {
    std::vector<DendroNode*> stack{this};
    while (!stack.empty()) {
        DendroNode* n = stack.back();
        stack.pop_back();
        if (!n->first) continue;
        if (n->collapsed) {
            // Appends without clearing the list. The walk stops at a collapsed node, so blocks
            // nested inside it are not reported.
            nodes.push_back(n);
            continue;
        }
        stack.push_back(n->second.get());
        stack.push_back(n->first.get());
    }
}

void DendroNode::UncollapseAll() {
    Preorder(this, [](DendroNode* n) {
        if (n->first) n->collapsed = false;
    });
}

void DendroNode::CollapseBelow(std::int32_t threshold, std::uint32_t minimum) {
    std::vector<DendroNode*> stack{this};
    while (!stack.empty()) {
        DendroNode* n = stack.back();
        stack.pop_back();
        if (!n->first) continue;
        // The first node on the way down that is within the threshold decides for its whole
        // subtree. If it has too few leaves it stays as it is, and nothing below it is collapsed
        // either. Flags already set are not cleared.
        if (n->distance <= threshold) {
            // The sign is tested before the cast, since a count of -1 would turn into a huge
            // unsigned value and pass any minimum.
            if (n->leafCount >= 0 && static_cast<std::uint32_t>(n->leafCount) >= minimum) n->collapsed = true;
            continue;
        }
        stack.push_back(n->second.get());
        stack.push_back(n->first.get());
    }
}

std::int32_t DendroNode::CountNodes() const {
    std::int32_t count = 0;
    Preorder(this, [&](const DendroNode*) { ++count; });
    return count;
}

// The caller's bestDistance is the tolerance to start with: only something strictly closer is a
// hit, and the value shrinks with each one. Without a hit the result stays at its default.
DendroNode::Hit DendroNode::HitTest(std::int32_t px, std::int32_t py, double scale, std::int32_t triangleFarX,
                                    std::int32_t& bestDistance) {
    Hit hit;
    auto test = [&](DendroNode* n) {
        const auto ym = static_cast<std::int64_t>(std::trunc(n->middleY * scale));
        const std::int64_t dy = std::llabs(py - ym);
        const std::int64_t d = dy + std::llabs(std::int64_t(px) - n->x);
        if (d < bestDistance && px >= n->x - 5) {
            bestDistance = static_cast<std::int32_t>(d);
            hit = {n, 0};
        }
        // Tests the horizontal branch towards the parent. The position is measured from the node
        // in branch length units: node at x 200, parent at 100, length 40 and px 175 give 25 / 100
        // * 40 = 10.
        if (n->parent && n->parent->x <= px && px <= n->x && dy < bestDistance) {
            bestDistance = static_cast<std::int32_t>(dy);
            const std::int32_t span = n->x - n->parent->x;
            const std::int32_t position =
                span < 2 ? 0
                         : static_cast<std::int32_t>(
                               std::trunc(static_cast<double>(n->x - px) / span * n->branchLength));
            hit = {n, position};
        }
        if (n->first && n->collapsed) {
            // Apex at the node, base at triangleFarX from top to bottom of the block (inset by 2).
            const std::int64_t ax = n->x, ay = ym;
            const std::int64_t top = static_cast<std::int64_t>(std::trunc(n->topY * scale + 2));
            const std::int64_t bottom = static_cast<std::int64_t>(std::trunc(n->bottomY * scale - 2));
            const std::int64_t bx = triangleFarX;
            const std::int64_t lo = std::min(ax, bx), hi = std::max(ax, bx);
            if (px >= lo && px <= hi && bx != ax) {
                // Each product tells on which side of an edge through the apex the point lies;
                // opposite signs mean between the edges. Apex (100, 50), base x 200 from 20 to 80
                // and point (150, 50) give 1500 and -1500, so inside. Accepting both sign orders
                // covers a base on either side of the apex.
                const std::int64_t upper = (bx - ax) * (py - ay) - (top - ay) * (px - ax);
                const std::int64_t lower = (bx - ax) * (py - ay) - (bottom - ay) * (px - ax);
                if ((upper >= 0 && lower <= 0) || (upper <= 0 && lower >= 0)) {
                    // With zero the strict comparisons fail for every node tested later, so only
                    // another triangle could still replace this hit.
                    bestDistance = 0;
                    hit = {n, 0};
                }
            }
        }
    };
    struct Frame {
        DendroNode* node;
        bool expanded;
    };
    std::vector<Frame> stack{{this, false}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        DendroNode* n = f.node;
        // A collapsed node is tested without its children, so hidden nodes cannot be hit.
        // Otherwise the children are tested before their parent and win a tie.
        if (n->first && !n->collapsed && !f.expanded) {
            f.expanded = true;
            stack.push_back({n->second.get(), false});
            stack.push_back({n->first.get(), false});
            continue;
        }
        stack.pop_back();
        test(n);
    }
    return hit;
}

// Fills this node with the tree as seen from the given node looking up through its parent. The
// given node needs a parent, and the tree read stays unchanged, so this node must not be part of
// it.
void DendroNode::RerootFrom(const DendroNode& from) {
    DendroNode* target = this;
    const DendroNode* child = &from;
    for (;;) {
        const DendroNode* q = child->parent;
        const DendroNode* sibling = q->first.get() == child ? q->second.get() : q->first.get();
        if (!q->parent) {
            // The old root disappears: its two edges become one.
            target->CopyTree(*sibling);
            // CopyTree has just written the sibling's own length, so the sum must follow it:
            // lengths 30 and 20 become one edge of 50.
            target->branchLength = sibling->branchLength + child->branchLength;
            return;
        }
        target->Free();
        target->leafIndex = 0;
        target->distance = 0;
        target->first = sibling->DeepCopy();
        target->first->parent = target;
        // The edge from q to its parent is now walked the other way, so its length and bootstrap
        // move to the new node below target. The next round fills in that node's children.
        auto up = std::make_unique<DendroNode>();
        up->branchLength = q->branchLength;
        up->bootstrap = q->bootstrap;
        up->parent = target;
        target->second = std::move(up);
        target = target->second.get();
        child = q;
    }
}

// open_ holds the inner nodes still waiting for children, the deepest last. True means the tree is
// complete, at once if the first node is a leaf; no node may be added after that.
bool PreorderTreeBuilder::Add(std::unique_ptr<DendroNode> node) {
    DendroNode* raw = node.get();
    if (!root_) {
        root_ = std::move(node);
    } else {
        DendroNode* parent = open_.back();
        raw->parent = parent;
        if (!parent->first) {
            parent->first = std::move(node);
        } else {
            parent->second = std::move(node);
            // The parent is complete and leaves the stack before the new node may enter it below;
            // the other way round, the pop would remove the new node.
            open_.pop_back();
        }
    }
    if (raw->leafIndex == 0) open_.push_back(raw);
    return open_.empty();
}
