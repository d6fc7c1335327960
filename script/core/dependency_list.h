// Dependency lists: variables with the number of steps at which a dependency walk found them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "script/core/variable_record.h"

namespace script {

struct DependencyEntry {
    VariableRecord* variable = nullptr;
    int depth = 0;
};

// The fixed total order of variables: by name, and in the order of creation among those of one name (the
// variables that commands declare). Not by creation alone: a session read from its document makes its
// variables in another order than the person did, and its walks must find what the saved one found.
inline bool VariableOrderLess(const VariableRecord* a, const VariableRecord* b) {
    if (const int c = a->name.compare(b->name); c != 0) return c < 0;
    return a->serial < b->serial;
}

// An ordered list of entries that walks append to while they read it (walks go by index, so entries
// appended on the way are visited too). Membership is answered from an index, not by scanning.
class DependencyList {
public:
    DependencyList() = default;
    DependencyList(std::initializer_list<VariableRecord*> variables);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const DependencyEntry& operator[](std::size_t i) const { return entries_[i]; }
    DependencyEntry& operator[](std::size_t i) { return entries_[i]; }
    const DependencyEntry& back() const { return entries_.back(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<DependencyEntry>& Entries() const { return entries_; }
    // The variables in list order.
    std::vector<VariableRecord*> Variables() const;

    // Appends even when the variable is listed already.
    void Append(VariableRecord* variable, int depth = 0);
    // Appends unless the variable is listed; true when appended.
    bool AppendNew(VariableRecord* variable, int depth = 0);
    bool Contains(const VariableRecord* variable) const { return index_.count(variable) != 0; }
    // The first entry of the variable, or null.
    DependencyEntry* Find(const VariableRecord* variable);

    // Sorts in variable order and removes repeated variables, keeping the first entry of each.
    void SortUnique();
    // Removes the first n entries.
    void EraseFront(std::size_t n);
    void EraseAt(std::size_t i);
    // Removes every entry of a variable that the other list holds.
    void RemoveListed(const DependencyList& other);
    void Clear();

private:
    void Reindex();

    std::vector<DependencyEntry> entries_;
    // Variable -> position of its first entry.
    std::unordered_map<const VariableRecord*, std::size_t> index_;
};

} // namespace script
