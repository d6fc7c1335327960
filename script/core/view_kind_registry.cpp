// The registry of result-view kinds.
#include "script/core/view_kind_registry.h"

#include <ostream>

// Keeps one program-wide table of view kinds by id, with the subset window factories in a second
// map. A kind is registered first, and its window factory may be set later. The registry's
// operations share one mutex, and lookups return copies, so a caller can use a factory after the
// lock is released or the kind is removed.
ViewKindId& ViewKindId::Register(int id, ViewKindRecord::WindowFactory window,
                                 ViewKindRecord::ResultPartFactory part, std::string name, bool transposed,
                                 bool menu) {
    id_ = id;
    ViewKindRegistry::Instance().Register(
        id, ViewKindRecord{std::move(window), std::move(part), transposed, menu, std::move(name)});
    return *this;
}

std::ostream& operator<<(std::ostream& os, const ViewKindId& id) {
    return os << id.Id();
}

ViewKindRegistry& ViewKindRegistry::Instance() {
    static ViewKindRegistry registry;
    return registry;
}

bool ViewKindRegistry::Register(int id, ViewKindRecord record) {
    std::lock_guard lock(mutex_);
    if (id < 0) return false;
    // Ids may have gaps: kind 7 alone makes the count 8, so an id below the count can still be
    // unknown to Find.
    if (id + 1 > count_) count_ = id + 1;
    return kinds_.try_emplace(id, std::move(record)).second;
}

std::optional<ViewKindRecord> ViewKindRegistry::Find(int id) const {
    std::lock_guard lock(mutex_);
    auto it = kinds_.find(id);
    if (it == kinds_.end()) return std::nullopt;
    return it->second;
}

int ViewKindRegistry::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void ViewKindRegistry::Clear() {
    std::lock_guard lock(mutex_);
    kinds_.clear();
    subsetFactories_.clear();
    count_ = 0;
}

void ViewKindRegistry::Unregister(int id) {
    std::lock_guard lock(mutex_);
    kinds_.erase(id);
    subsetFactories_.erase(id);
    // The map is ordered, so its last key is the highest: of kinds 0, 3 and 7, removing 7 gives 4,
    // while removing 3 leaves 8.
    count_ = kinds_.empty() ? 0 : kinds_.rbegin()->first + 1;
}

void ViewKindRegistry::SetWindowFactory(int id, ViewKindRecord::WindowFactory factory) {
    std::lock_guard lock(mutex_);
    const auto it = kinds_.find(id);
    // An id not yet registered is ignored, and the factory is lost.
    if (it != kinds_.end()) it->second.windowFactory = std::move(factory);
}

void ViewKindRegistry::SetSubsetWindowFactory(int id, SubsetWindowFactory factory) {
    std::lock_guard lock(mutex_);
    // Needs no registered kind, and replaces an earlier factory.
    subsetFactories_[id] = std::move(factory);
}

SubsetWindowFactory ViewKindRegistry::FindSubsetWindowFactory(int id) const {
    std::lock_guard lock(mutex_);
    const auto it = subsetFactories_.find(id);
    // An unknown id gives an empty function, which must be tested before it is called.
    return it == subsetFactories_.end() ? SubsetWindowFactory() : it->second;
}
