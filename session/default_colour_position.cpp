// The default-colour position.
#include "session/default_colour_position.h"

#include <atomic>

namespace session {

namespace {
std::atomic<int> position{0};
} // namespace

int DefaultColourPosition() {
    return position.load(std::memory_order_relaxed);
}

void SetDefaultColourPosition(int p) {
    position.store(p, std::memory_order_relaxed);
}

int AdvanceDefaultColourPosition() {
    // Returns the position before the step, and does both as one atomic operation, so two threads
    // advancing together get different positions.
    return position.fetch_add(1, std::memory_order_relaxed);
}

} // namespace session
