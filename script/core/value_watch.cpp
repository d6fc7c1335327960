// Notice of a variable's end for those who keep the address of its value.
#include "script/core/value_watch.h"

#include <map>
#include <mutex>
#include <vector>

namespace script {

namespace {

// Maps the address of each watched value to weak references on its watchers' flags, under one
// mutex, and mirrors the table's size in an atomic that can be read without the lock. WatchValue
// adds an entry, the "gone" calls turn flags false and drop entries, and ValuesMoved files entries
// under their new addresses. Owners must report before they free memory, or an old entry would be
// taken for a later value at the same address.
std::mutex watchMutex;
std::multimap<const void*, std::weak_ptr<ValueWatch>>& Watches() {
    static std::multimap<const void*, std::weak_ptr<ValueWatch>> watches;
    return watches;
}
std::atomic<std::size_t> watchCount{0};

} // namespace

ValueAliveFlag WatchValue(void* address) {
    auto flag = std::make_shared<ValueWatch>();
    flag->alive.store(address != nullptr);
    flag->address.store(address);
    // A null address gives a flag that is false from the start and never enters the table.
    if (!address) return flag;
    std::lock_guard lock(watchMutex);
    auto& w = Watches();
    // Watches whose owners are gone are dropped as new ones come.
    for (auto it = w.begin(); it != w.end();)
        it = it->second.expired() ? w.erase(it) : std::next(it);
    w.emplace(address, flag);
    watchCount.store(w.size());
    return flag;
}

void ValueGone(const void* address) {
    std::lock_guard lock(watchMutex);
    auto& w = Watches();
    const auto [first, last] = w.equal_range(address);
    for (auto it = first; it != last; ++it)
        if (const auto flag = it->second.lock()) flag->alive.store(false);
    w.erase(first, last);
    watchCount.store(w.size());
}

void ValuesGone(const void* begin, const void* end) {
    std::lock_guard lock(watchMutex);
    auto& w = Watches();
    const auto first = w.lower_bound(begin);
    // The entry at end itself stays: for [1000, 1012), watches at 1000 and 1008 end, one at 1012
    // does not.
    const auto last = w.lower_bound(end);
    for (auto it = first; it != last; ++it)
        if (const auto flag = it->second.lock()) flag->alive.store(false);
    w.erase(first, last);
    watchCount.store(w.size());
}

void ValuesMoved(const void* begin, const void* end, void* to) {
    std::lock_guard lock(watchMutex);
    auto& w = Watches();
    const auto first = w.lower_bound(begin);
    const auto last = w.lower_bound(end);
    std::vector<std::pair<const void*, std::weak_ptr<ValueWatch>>> moved;
    for (auto it = first; it != last; ++it) {
        const auto flag = it->second.lock();
        if (!flag) continue;
        const auto offset = static_cast<const char*>(it->first) - static_cast<const char*>(begin);
        void* now = static_cast<char*>(to) + offset;
        flag->address.store(now);
        moved.emplace_back(now, it->second);
    }
    // Erase before inserting: a new address inside the old range would otherwise be erased too.
    w.erase(first, last);
    for (auto& m : moved)
        w.emplace(m.first, std::move(m.second));
    watchCount.store(w.size());
}

bool ValuesWatched() {
    // Expired watches count until they are swept, so true may only cost a needless lookup.
    return watchCount.load(std::memory_order_relaxed) != 0;
}

} // namespace script
