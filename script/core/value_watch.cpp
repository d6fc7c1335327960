// Notice of a variable's end for those who keep the address of its value.
#include "script/core/value_watch.h"

#include <map>
#include <mutex>
#include <vector>

namespace script {

namespace {

std::mutex watchMutex;
std::multimap<const void*, std::weak_ptr<std::atomic<bool>>>& Watches() {
    static std::multimap<const void*, std::weak_ptr<std::atomic<bool>>> watches;
    return watches;
}
std::atomic<std::size_t> watchCount{0};

} // namespace

ValueAliveFlag WatchValue(const void* address) {
    auto flag = std::make_shared<std::atomic<bool>>(address != nullptr);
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
        if (const auto flag = it->second.lock()) flag->store(false);
    w.erase(first, last);
    watchCount.store(w.size());
}

void ValuesGone(const void* begin, const void* end) {
    std::lock_guard lock(watchMutex);
    auto& w = Watches();
    const auto first = w.lower_bound(begin);
    const auto last = w.lower_bound(end);
    for (auto it = first; it != last; ++it)
        if (const auto flag = it->second.lock()) flag->store(false);
    w.erase(first, last);
    watchCount.store(w.size());
}

bool ValuesWatched() {
    return watchCount.load(std::memory_order_relaxed) != 0;
}

} // namespace script
