// The thread's current session lookup while a document is read.
#include "script/core/session_lookup.h"

namespace {
thread_local const SessionLookup* t_current = nullptr;
} // namespace

ScopedSessionLookup::ScopedSessionLookup(const SessionLookup& lookup) : previous_(t_current) {
    t_current = &lookup;
}

ScopedSessionLookup::~ScopedSessionLookup() {
    t_current = previous_;
}

const SessionLookup* ScopedSessionLookup::Current() {
    return t_current;
}
