// The update messages the frame sends to the windows of the subsets, and their delivery to one subset's
// registered windows.
#pragma once

#include "session/subset.h"

namespace session {

class Updateable;

// One operation of the update interface with its argument byte (for the axis operations true for rows).
struct UpdateMessage {
    enum Operation {
        ValuesChanged,
        SelectionChanged,
        EntriesChanged,
        SubsetChanged,
        ProfilesChanged,
        MatrixFlipped,
        Activate
    };
    Operation operation = ValuesChanged;
    bool argument = true;
};

// The windows registered with one subset: its plain views and its analysis views.
class ViewRegistry {
public:
    explicit ViewRegistry(const KSubsetAccess& subset) : subset_(subset) {}
    // The plain views first, then the analysis views in key order; a window that closes on the message
    // leaves the registry without disturbing the rest of the delivery.
    void Dispatch(const UpdateMessage& message) const;
    static void Deliver(Updateable& view, const UpdateMessage& message);

private:
    const KSubsetAccess& subset_;
};

} // namespace session
