#include "session/view_registry.h"

#include <algorithm>
#include <vector>

#include "session/session.h"
#include "session/updateable.h"

namespace session {

void ViewRegistry::Deliver(Updateable& view, const UpdateMessage& message) {
    switch (message.operation) {
    case UpdateMessage::ValuesChanged:
        view.ValuesChanged(message.argument);
        break;
    case UpdateMessage::SelectionChanged:
        view.SelectionChanged(message.argument);
        break;
    case UpdateMessage::EntriesChanged:
        view.EntriesChanged(message.argument);
        break;
    case UpdateMessage::SubsetChanged:
        view.SubsetChanged(nullptr);
        break;
    case UpdateMessage::ProfilesChanged:
        view.ProfilesChanged();
        break;
    case UpdateMessage::MatrixFlipped:
        view.MatrixFlipped();
        break;
    case UpdateMessage::Activate:
        view.Activate();
        break;
    }
}

void ViewRegistry::Dispatch(const UpdateMessage& message) const {
    if (subset_.IsEmpty()) return;
    // A snapshot: a window may close on the message and leave the registry while it is walked.
    std::vector<Updateable*> all(subset_.GetViews().begin(), subset_.GetViews().end());
    for (const auto& [key, view] : subset_.Impl().analysisViews)
        all.push_back(view);
    for (Updateable* view : all) {
        if (!view) continue;
        // Only windows still registered hear the message.
        const auto& views = subset_.GetViews();
        bool registered = std::find(views.begin(), views.end(), view) != views.end();
        for (const auto& [key, v] : subset_.Impl().analysisViews)
            registered = registered || v == view;
        if (registered) Deliver(*view, message);
    }
}

void Session::BroadcastUpdate(const UpdateMessage& message) {
    // A copy of the handles: a window's answer may change the subset list.
    const std::vector<KSubsetAccess> subsets = Subsets();
    for (const KSubsetAccess& subset : subsets)
        ViewRegistry(subset).Dispatch(message);
}

} // namespace session
