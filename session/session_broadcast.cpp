// Delivery of a session change to the windows of every subset.
#include "session/session.h"
#include "session/updateable.h"

namespace session {

void Session::BroadcastUpdate(void (Updateable::*operation)(bool), bool rows) const {
    // Copies of the handles: a window that closes on the notice leaves its subset's registry.
    const std::vector<KSubsetAccess> subsets = subsets_;
    for (const KSubsetAccess& subset : subsets)
        if (!subset.IsEmpty()) subset.ForEachView([&](Updateable& view) { (view.*operation)(rows); });
}

void Session::BroadcastUpdate(void (Updateable::*operation)()) const {
    const std::vector<KSubsetAccess> subsets = subsets_;
    for (const KSubsetAccess& subset : subsets)
        if (!subset.IsEmpty()) subset.ForEachView([&](Updateable& view) { (view.*operation)(); });
}

void Session::BroadcastRename(const script::VariableRecord& variable, const std::string& oldName) const {
    const std::vector<KSubsetAccess> subsets = subsets_;
    for (const KSubsetAccess& subset : subsets)
        if (!subset.IsEmpty())
            subset.ForEachView([&](Updateable& view) { view.VariableRenamed(variable, oldName); });
}

} // namespace session
