// Dependency lists: appending with a membership index, sorting in variable order, removing.
#include "script/core/dependency_list.h"

#include <algorithm>

namespace script {

// Keeps variable entries in list order beside a hash index that maps each variable to the position
// of its first entry. Appending updates both directly, while sorting and erasing shift positions
// and therefore rebuild the index over the whole list. A variable may be listed more than once,
// and lookups then answer with its first entry.
DependencyList::DependencyList(std::initializer_list<VariableRecord*> variables) {
    for (VariableRecord* v : variables)
        Append(v, 0);
}

std::vector<VariableRecord*> DependencyList::Variables() const {
    std::vector<VariableRecord*> out;
    out.reserve(entries_.size());
    for (const DependencyEntry& e : entries_)
        out.push_back(e.variable);
    return out;
}

void DependencyList::Append(VariableRecord* variable, int depth) {
    // An existing key is left alone, so a variable at positions 0 and 2 stays indexed at 0. The
    // size must be read before push_back to be the new entry's position.
    index_.try_emplace(variable, entries_.size());
    entries_.push_back({variable, depth});
}

bool DependencyList::AppendNew(VariableRecord* variable, int depth) {
    // The insertion doubles as the membership test; a refused one leaves both containers
    // unchanged.
    if (!index_.try_emplace(variable, entries_.size()).second) return false;
    entries_.push_back({variable, depth});
    return true;
}

DependencyEntry* DependencyList::Find(const VariableRecord* variable) {
    auto it = index_.find(variable);
    // Points into the vector, so a later append or erase can invalidate it.
    return it == index_.end() ? nullptr : &entries_[it->second];
}

void DependencyList::SortUnique() {
    // Stability makes the earliest entry of a variable survive: (b,1), (a,2), (b,3) becomes (a,2),
    // (b,1).
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const DependencyEntry& a, const DependencyEntry& b) {
                         return VariableOrderLess(a.variable, b.variable);
                     });
    auto last =
        std::unique(entries_.begin(), entries_.end(), [](const DependencyEntry& a, const DependencyEntry& b) {
            return a.variable == b.variable;
        });
    entries_.erase(last, entries_.end());
    Reindex();
}

void DependencyList::EraseFront(std::size_t n) {
    entries_.erase(entries_.begin(),
                   entries_.begin() + static_cast<std::ptrdiff_t>(std::min(n, entries_.size())));
    Reindex();
}

void DependencyList::EraseAt(std::size_t i) {
    // i must be below size(); there is no range check.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    Reindex();
}

void DependencyList::RemoveListed(const DependencyList& other) {
    // The index is not touched until Reindex, so Contains stays valid during the erasure even if
    // other is this list.
    std::erase_if(entries_, [&](const DependencyEntry& e) { return other.Contains(e.variable); });
    Reindex();
}

void DependencyList::Clear() {
    entries_.clear();
    index_.clear();
}

void DependencyList::Reindex() {
    index_.clear();
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.try_emplace(entries_[i].variable, i);
}

} // namespace script
