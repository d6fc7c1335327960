// Notice of a variable's end for whoever keeps the address of its value beyond the call that gave it (the
// controls of a script-built dialog): once the variable is gone the watcher's flag turns false.
#pragma once

#include <atomic>
#include <memory>

namespace script {

// Whether the watched value still lives, and where it is now: an array element moves when its array grows.
struct ValueWatch {
    std::atomic<bool> alive;
    std::atomic<void*> address;
};
using ValueAliveFlag = std::shared_ptr<ValueWatch>;

// Watches the value at `address`; the flag turns false when the variable holding it ends.
ValueAliveFlag WatchValue(void* address);
// Called when a variable's value is about to be freed.
void ValueGone(const void* address);
// Called when the values in [begin, end) end together: an array's block freed, or elements cut off when the
// array shrinks.
void ValuesGone(const void* begin, const void* end);
// Called when the values in [begin, end) are copied to a block starting at `to`, in the same order and
// spacing, before the old block is freed.
void ValuesMoved(const void* begin, const void* end, void* to);
// Whether anything is watched at all: the cheap test before ValueGone.
bool ValuesWatched();

} // namespace script
