// Balanced tree: AVL insertion with the balance-factor bookkeeping of Wirth's scheme.
#include "foundation/tbaltree.h"

namespace quon {
namespace {

// Keeps string keys in a height-balanced search tree that ignores ASCII letter case. Insert and
// Find share the recursive Search, which descends by Compare and, on the way back up, learns from
// `grown` whether the subtree below became taller. A node's balance_ is its right height minus its
// left, kept within -1 to 1 by BalanceLeft and BalanceRight. These move the owning slots, not the
// items, so item pointers outlast a rotation.
int Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

} // namespace

int Tbaltree::Compare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int d = Lower(static_cast<unsigned char>(a[i])) - Lower(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    // With an equal common part the shorter key sorts first: "ab" comes before "ABC".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

Tbaltree_item* Tbaltree::Search(Slot& slot, std::string_view key, bool& grown, bool insert) {
    if (!slot) {
        if (!insert) {
            grown = false;
            return nullptr;
        }
        slot = std::make_unique<Tbaltree_item>(key);
        grown = true;
        return slot.get();
    }
    const int c = Compare(key, slot->key_);
    if (c == 0) {
        grown = false;
        return slot.get();
    }
    Tbaltree_item* result = nullptr;
    if (c < 0) {
        result = Search(slot->left_, key, grown, insert);
        if (grown) {
            // The left side grew: a right-leaning node evens out and growth stops here; an even
            // one now leans left and is itself taller, so `grown` stays true; a left-leaning one
            // must be rotated.
            if (slot->balance_ == 1) {
                slot->balance_ = 0;
                grown = false;
            } else if (slot->balance_ == 0) {
                slot->balance_ = -1;
            } else {
                BalanceLeft(slot, grown);
            }
        }
    } else {
        result = Search(slot->right_, key, grown, insert);
        if (grown) {
            if (slot->balance_ == -1) {
                slot->balance_ = 0;
                grown = false;
            } else if (slot->balance_ == 0) {
                slot->balance_ = 1;
            } else {
                BalanceRight(slot, grown);
            }
        }
    }
    return result;
}

// The left subtree of the slot's node has grown two higher than its right one.
void Tbaltree::BalanceLeft(Slot& slot, bool& grown) {
    Slot p = std::move(slot);
    Slot l = std::move(p->left_);
    // Keys c, b, a in this order take the single rotation, and b rises. Keys c, a, b take the
    // double one below, where the inner grandchild b rises above both.
    if (l->balance_ == -1) {
        p->left_ = std::move(l->right_);
        p->balance_ = 0;
        l->right_ = std::move(p);
        slot = std::move(l);
    } else {
        Slot s = std::move(l->right_);
        l->right_ = std::move(s->left_);
        p->left_ = std::move(s->right_);
        // The two subtrees of `s` are shared out, left to `l` and right to `p`. Whichever receives
        // the shorter one leans away from it; the other is even.
        p->balance_ = s->balance_ == -1 ? 1 : 0;
        l->balance_ = s->balance_ == 1 ? -1 : 0;
        s->left_ = std::move(l);
        s->right_ = std::move(p);
        slot = std::move(s);
    }
    // The subtree is back to its height before the insertion, so no ancestor has to adjust.
    slot->balance_ = 0;
    grown = false;
}

// Mirror image of BalanceLeft: a, b, c rotates once, a, c, b twice.
void Tbaltree::BalanceRight(Slot& slot, bool& grown) {
    Slot p = std::move(slot);
    Slot r = std::move(p->right_);
    if (r->balance_ == 1) {
        p->right_ = std::move(r->left_);
        p->balance_ = 0;
        r->left_ = std::move(p);
        slot = std::move(r);
    } else {
        Slot s = std::move(r->left_);
        r->left_ = std::move(s->right_);
        p->right_ = std::move(s->left_);
        p->balance_ = s->balance_ == 1 ? -1 : 0;
        r->balance_ = s->balance_ == -1 ? 1 : 0;
        s->right_ = std::move(r);
        s->left_ = std::move(p);
        slot = std::move(s);
    }
    slot->balance_ = 0;
    grown = false;
}

Tbaltree_item* Tbaltree::Insert(std::string_view key) {
    bool grown = false;
    return Search(root_, key, grown, true);
}

Tbaltree_item* Tbaltree::Find(std::string_view key) {
    bool grown = false;
    return Search(root_, key, grown, false);
}

Tbaltree_item* Tbaltree::SetValue(std::string_view key, std::int32_t value) {
    Tbaltree_item* item = Insert(key);
    // Stored one higher, in unsigned arithmetic so that the largest value wraps instead of
    // overflowing; GetValue takes the one off again.
    item->data_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
    return item;
}

std::int32_t Tbaltree::GetValue(std::string_view key) {
    const Tbaltree_item* item = Find(key);
    // An absent key gives -1, the same as a stored -1; only Find tells them apart.
    return item ? static_cast<std::int32_t>(static_cast<std::uint32_t>(item->data_) - 1u) : -1;
}

} // namespace quon
